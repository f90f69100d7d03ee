// Launches a reader on an X display of its own (run it under xvfb-run) and watches the
// screen: when a window first shows, when a page with text first shows, and the reader's
// resident memory after a settle time. One line of figures on standard output:
//   window_ms=… first_page_ms=… rss_mb=… anon_mb=…
// A figure that was never reached is "-". Used by bench/compare-readers.sh.
//
// Usage: tarnwick_reader_probe SETTLE_SECONDS TIMEOUT_SECONDS PROGRAM [ARGUMENTS…]

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <optional>

namespace {
// The root window before anything is mapped is one colour; anything else means a window.
bool anythingShown(const QImage& screen) {
  const QRgb first = screen.pixel(0, 0);
  for (int y = 0; y < screen.height(); y += 4) {
    const auto* row = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
    for (int x = 0; x < screen.width(); x += 4) {
      if (row[x] != first) return true;
    }
  }
  return false;
}

// A page with text: rows that are mostly paper white and also hold dark ink. An empty page
// (paper drawn, text still rendering) or a window's own chrome does not count.
bool pageWithTextShown(const QImage& screen) {
  int inkedRows = 0;
  for (int y = 0; y < screen.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
    int paper = 0;
    int ink = 0;
    for (int x = 0; x < screen.width(); ++x) {
      const int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
      if (r >= 235 && g >= 235 && b >= 235) {
        ++paper;
      } else if (r < 110 && g < 110 && b < 110) {
        ++ink;
      }
    }
    if (paper >= screen.width() / 5 && ink >= 3) ++inkedRows;
  }
  return inkedRows >= 40;
}

// VmRSS and RssAnon of a process, in MB.
std::pair<double, double> residentMemory(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  double rss = -1, anon = -1;
  if (!status.open(QIODevice::ReadOnly)) return {rss, anon};
  for (const QByteArray& line : status.readAll().split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 2) continue;
    if (fields[0] == "VmRSS:") rss = fields[1].toDouble() / 1024;
    if (fields[0] == "RssAnon:") anon = fields[1].toDouble() / 1024;
  }
  return {rss, anon};
}

QString figure(std::optional<qint64> ms) { return ms ? QString::number(*ms) : QStringLiteral("-"); }
}  // namespace

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 4) {
    std::fprintf(stderr, "usage: %s SETTLE_SECONDS TIMEOUT_SECONDS PROGRAM [ARGUMENTS...]\n", argv[0]);
    return 2;
  }
  const qint64 settleMs = qint64(args[1].toDouble() * 1000);
  const qint64 timeoutMs = qint64(args[2].toDouble() * 1000);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    std::fprintf(stderr, "no screen: run under xvfb-run\n");
    return 2;
  }

  QProcess reader;
  reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // The reader's own output (Tarnwick's start-up trace) goes where PROBE_READER_STDOUT says.
  const QString output = qEnvironmentVariable("PROBE_READER_STDOUT");
  reader.setStandardOutputFile(output.isEmpty() ? QProcess::nullDevice() : output);
  QElapsedTimer clock;
  clock.start();
  reader.start(args[3], args.mid(4));
  if (!reader.waitForStarted(10000)) {
    std::fprintf(stderr, "could not start %s\n", qPrintable(args[3]));
    return 1;
  }

  std::optional<qint64> windowMs;
  std::optional<qint64> pageMs;
  while (!pageMs && clock.elapsed() < timeoutMs && reader.state() == QProcess::Running) {
    const QImage shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    // Counted from the end of the grab: what it shows was there by then at the latest.
    const qint64 at = clock.elapsed();
    if (!windowMs && anythingShown(shot)) windowMs = at;
    if (windowMs && pageWithTextShown(shot)) pageMs = at;
    QThread::msleep(5);
  }
  while (clock.elapsed() < settleMs && reader.state() == QProcess::Running) QThread::msleep(20);
  const auto [rss, anon] = residentMemory(reader.processId());

  reader.terminate();
  if (!reader.waitForFinished(5000)) {
    reader.kill();
    reader.waitForFinished(5000);
  }
  std::printf("window_ms=%s first_page_ms=%s rss_mb=%.0f anon_mb=%.0f\n", qPrintable(figure(windowMs)),
              qPrintable(figure(pageMs)), rss, anon);
  return windowMs ? 0 : 1;
}
