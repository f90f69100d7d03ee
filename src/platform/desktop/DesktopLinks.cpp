/*
 * Opens an address by running xdg-open and turns its exit, its failure to start or its silence
 * into one answer. open() picks the installed opener or the xdg-open one; three callbacks in the
 * latter share a single answer, and the first to fire uses it up.
 */
#include "platform/desktop/DesktopLinks.h"

#include "base/Clock.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <memory>
#include <utility>

namespace {
void openWithXdgOpen(const QUrl& url, DesktopLinks::Answer answer) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (program.isEmpty()) {
    answer(QDesktopServices::openUrl(url));
    return;
  }
  // Not parented and never destroyed while it runs: a browser it started in its foreground lives
  // on when the application quits.
  auto* process = new QProcess;
  const auto once = std::make_shared<DesktopLinks::Answer>(std::move(answer));
  const auto tell = [once](bool taken) {
    if (!*once) return;
    // Emptied before the call, so whatever fires later, or during the answer itself, finds nothing
    // to call.
    const DesktopLinks::Answer answering = std::exchange(*once, {});
    answering(taken);
  };
  QObject::connect(process, &QProcess::finished, process, [process, tell](int code, QProcess::ExitStatus status) {
    tell(status == QProcess::NormalExit && code == 0);
    process->deleteLater();
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [process, tell](QProcess::ProcessError error) {
    // Other errors, such as a crash, are followed by finished(), which answers and cleans up; a
    // failed start is not.
    if (error != QProcess::FailedToStart) return;
    tell(false);
    process->deleteLater();
  });
  process->setProgram(program);
  process->setArguments({QString::fromUtf8(url.toEncoded())});
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  process->start();
  // Only answers: the process runs on, and its later exit just deletes it.
  Clock::shared().schedule(std::chrono::milliseconds(DesktopLinks::verdictWaitMs), process, [tell] { tell(true); });
}

std::optional<DesktopLinks::Opener>& installedOpener() {
  static std::optional<DesktopLinks::Opener> opener;
  return opener;
}
}  // namespace

namespace DesktopLinks {
void open(const QUrl& url, Answer answer) {
  const Opener opener = installedOpener().value_or(Opener(openWithXdgOpen));
  opener(url, std::move(answer));
}

void setOpener(std::optional<Opener> opener) { installedOpener() = std::move(opener); }
}  // namespace DesktopLinks
