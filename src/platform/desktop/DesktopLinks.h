#pragma once

#include <QUrl>

#include <functional>
#include <optional>

// The one way the application hands a web or mail address to the desktop's own program. The
// address goes to xdg-open as one argument, never through a shell, and whether a program took it
// is told back once, on the main thread: not taken when xdg-open is missing or ends in failure, as
// it does when no program on the computer opens such addresses. A program that keeps xdg-open
// running (a browser started in its foreground) has taken it once a moment has passed. Without
// xdg-open, Qt's own desktop services are asked.
namespace DesktopLinks {
using Answer = std::function<void(bool taken)>;
void open(const QUrl& url, Answer answer);

// How long xdg-open's verdict is waited for, on the shared clock.
inline constexpr int verdictWaitMs = 3000;

// How an address reaches the desktop; tests put a fake in place of xdg-open.
using Opener = std::function<void(const QUrl& url, Answer answer)>;
// Replaces the real desktop until called again with nothing.
void setOpener(std::optional<Opener> opener);
}  // namespace DesktopLinks
