#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// What Escape can close, one thing at a time: the surface that opened most recently. Each
// surface is a name, a test of whether it is open and the step that closes it. Opening is noticed
// at key presses: every key press stamps the surfaces that are open and have no stamp yet, in
// registration order, and drops the stamps of closed ones. Escape then closes the one with the
// highest stamp. Main thread only.
class DismissibleSurfaces {
 public:
  void registerSurface(const QString& name, std::function<bool()> isActive, std::function<void()> dismiss);

  // Call for every key press before it is handled.
  void noteKeyDown();
  // Stamps first, then closes the latest open surface; its name, or none when nothing is open.
  std::optional<QString> dismissLatest();

 private:
  struct Surface {
    QString name;
    std::function<bool()> isActive;
    std::function<void()> dismiss;
    std::optional<int> stamp;
  };
  QList<Surface> surfaces_;
  int stampCounter_ = 0;
};
