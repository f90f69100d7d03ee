// Launches a reader on an X display of its own (run it under xvfb-run) and watches the
// screen: when a window first shows, when a page with text first shows, and the reader's
// resident memory after a settle time: of its main process, and of the whole tree of processes
// it started (the main one and every child, each counted in full), then and at its highest over
// the first ten seconds (sampled every 100 ms). One line of figures on standard output:
//   window_ms=… first_page_ms=… rss_mb=… anon_mb=… tree_rss_mb=… peak_rss_mb=… peak_tree_rss_mb=…
// A figure that was never reached is "-". Used by bench/compare-readers.sh.
//
// With PROBE_END_KEYS (keys as xdotool names them, "ctrl+End"), a second after the first page
// the pointer clicks into the middle of the window and the keys are pressed; end_ms= is how long
// the screen then took to settle on a page with text other than the one before (unchanged for
// 300 ms). PROBE_END_SCREENSHOT names a file for that screen. Used by bench/large-text-open.sh.
//
// Usage: tarnwick_reader_probe SETTLE_SECONDS TIMEOUT_SECONDS PROGRAM [ARGUMENTS…]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {
// A top-level window is mapped and viewable. Asked of the X server directly, which costs it
// next to nothing, so polling often does not slow the reader being watched.
class WindowWatch {
 public:
  WindowWatch() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_) == 0) {
      root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
  }
  ~WindowWatch() { xcb_disconnect(connection_); }
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  bool ok() const { return root_ != 0; }

  bool anyViewable() const {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
    if (!tree) return false;
    bool viewable = false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !viewable; ++i) {
      xcb_get_window_attributes_reply_t* attributes =
          xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
      viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(attributes);
    }
    std::free(tree);
    return viewable;
  }

 private:
  xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
};

// The whole screen, copied by the X server into memory shared with it: the server does one copy
// and goes back to its clients, where a plain image request would keep it writing the screen into
// the socket while the watched reader waits behind it.
class ScreenGrab {
 public:
  ScreenGrab() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_) != 0) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    if (screen->root_depth != 24 && screen->root_depth != 32) return;
    xcb_shm_query_version_reply_t* version =
        xcb_shm_query_version_reply(connection_, xcb_shm_query_version(connection_), nullptr);
    if (!version) return;
    std::free(version);
    const int id =
        shmget(IPC_PRIVATE, size_t(screen->width_in_pixels) * screen->height_in_pixels * 4, IPC_CREAT | 0600);
    if (id < 0) return;
    void* memory = shmat(id, nullptr, 0);
    // Removed now, kept until both sides detach: nothing is left behind however the probe ends.
    shmctl(id, IPC_RMID, nullptr);
    if (memory == reinterpret_cast<void*>(-1)) return;
    segment_ = xcb_generate_id(connection_);
    xcb_generic_error_t* error = xcb_request_check(connection_, xcb_shm_attach_checked(connection_, segment_, id, 0));
    if (error) {
      std::free(error);
      shmdt(memory);
      return;
    }
    memory_ = static_cast<uchar*>(memory);
    root_ = screen->root;
    width_ = screen->width_in_pixels;
    height_ = screen->height_in_pixels;
  }
  ~ScreenGrab() {
    if (memory_) {
      xcb_shm_detach(connection_, segment_);
      xcb_flush(connection_);
      shmdt(memory_);
    }
    xcb_disconnect(connection_);
  }
  ScreenGrab(const ScreenGrab&) = delete;
  ScreenGrab& operator=(const ScreenGrab&) = delete;

  bool ok() const { return memory_ != nullptr; }

  // The screen as it is now; it shares the grab's memory, so it is read before the next grab.
  std::optional<QImage> grab() {
    xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
        connection_,
        xcb_shm_get_image(connection_, root_, 0, 0, width_, height_, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0),
        nullptr);
    if (!reply) return std::nullopt;
    std::free(reply);
    return QImage(memory_, width_, height_, width_ * 4, QImage::Format_RGB32);
  }

 private:
  xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
  xcb_shm_seg_t segment_ = 0;
  uchar* memory_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

// A page with text: rows mostly of one paper colour, white or (in a dark look) black, that
// also hold ink of the opposite extreme. An empty page (paper drawn, text still rendering) or
// a window's own labels do not make enough of them.
bool pageWithTextShown(const QImage& screen) {
  int inkedRows = 0;
  for (int y = 0; y < screen.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
    int light = 0;
    int dark = 0;
    for (int x = 0; x < screen.width(); ++x) {
      const int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
      if (r >= 225 && g >= 225 && b >= 225) {
        ++light;
      } else if (r < 40 && g < 40 && b < 40) {
        ++dark;
      }
    }
    const int paper = std::max(light, dark);
    const int ink = std::min(light, dark);
    if (paper >= screen.width() / 5 && ink >= 3) ++inkedRows;
  }
  return inkedRows >= 30;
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

// The process and all its descendants, found through each thread's list of children.
QList<qint64> processTree(qint64 pid) {
  QList<qint64> tree{pid};
  for (qsizetype next = 0; next < tree.size(); ++next) {
    const QString tasks = QStringLiteral("/proc/%1/task").arg(tree[next]);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile children(tasks + QLatin1Char('/') + task + QStringLiteral("/children"));
      if (!children.open(QIODevice::ReadOnly)) continue;
      for (const QByteArray& child : children.readAll().simplified().split(' ')) {
        bool ok = false;
        const qint64 id = child.toLongLong(&ok);
        if (ok && !tree.contains(id)) tree.append(id);
      }
    }
  }
  return tree;
}

// VmRSS summed over the process tree, in MB.
double treeResidentMemory(qint64 pid) {
  double total = 0;
  for (qint64 id : processTree(pid)) total += std::max(0.0, residentMemory(id).first);
  return total;
}

QString figure(std::optional<qint64> ms) { return ms ? QString::number(*ms) : QStringLiteral("-"); }

// The pixels of the screen's left part (the document; the side bar has buttons that light up).
QImage documentArea(const QImage& screen) { return screen.copy(0, 0, screen.width() * 3 / 4, screen.height()); }

// The highest readings so far, and the readings at the settle time.
struct MemoryWatch {
  static constexpr qint64 peakWindowMs = 10'000;
  static constexpr qint64 intervalMs = 100;
  qint64 lastSampleMs = -intervalMs;
  double peakRss = -1, peakTree = -1;
  std::optional<std::pair<double, double>> settled;  // rss, anon
  double settledTree = -1;

  void sample(qint64 pid, qint64 elapsedMs, qint64 settleMs) {
    const bool settling = !settled && elapsedMs >= settleMs;
    if (!settling && (elapsedMs - lastSampleMs < intervalMs || elapsedMs > peakWindowMs)) return;
    lastSampleMs = elapsedMs;
    const std::pair<double, double> main = residentMemory(pid);
    const double tree = treeResidentMemory(pid);
    if (elapsedMs <= peakWindowMs) {
      peakRss = std::max(peakRss, main.first);
      peakTree = std::max(peakTree, tree);
    }
    if (settling) {
      settled = main;
      settledTree = tree;
    }
  }
};
}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 4) {
    std::fprintf(stderr, "usage: %s SETTLE_SECONDS TIMEOUT_SECONDS PROGRAM [ARGUMENTS...]\n", argv[0]);
    return 2;
  }
  const qint64 settleMs = qint64(args[1].toDouble() * 1000);
  const qint64 timeoutMs = qint64(args[2].toDouble() * 1000);
  ScreenGrab screen;
  if (!screen.ok()) {
    std::fprintf(stderr, "no X display with shared-memory images: run under xvfb-run\n");
    return 2;
  }

  // The server's first copy into the shared memory touches every page of it for the first time,
  // which keeps it from its other clients for several milliseconds (the later copies take well
  // under one): made now, not as the watched reader's window first shows and needs the server.
  if (!screen.grab()) {
    std::fprintf(stderr, "the X server did not copy the screen into shared memory\n");
    return 2;
  }

  const WindowWatch windows;
  if (!windows.ok()) {
    std::fprintf(stderr, "no X display: run under xvfb-run\n");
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
  MemoryWatch memory;
  const qint64 pid = reader.processId();
  qint64 lastGrab = -1000;
  while (!pageMs && clock.elapsed() < timeoutMs && reader.state() == QProcess::Running) {
    memory.sample(pid, clock.elapsed(), settleMs);
    if (!windowMs && windows.anyViewable()) windowMs = clock.elapsed();
    // A screen grab keeps the X server busy for a while: a few a second at most.
    if (windowMs && clock.elapsed() - lastGrab >= 40) {
      const std::optional<QImage> shot = screen.grab();
      // Counted from the end of the grab: what it shows was there by then at the latest.
      lastGrab = clock.elapsed();
      if (shot && pageWithTextShown(*shot)) pageMs = lastGrab;
    }
    QThread::msleep(3);
  }
  std::optional<qint64> endMs;
  const QString endKeys = qEnvironmentVariable("PROBE_END_KEYS");
  if (pageMs && !endKeys.isEmpty()) {
    while (clock.elapsed() < *pageMs + 1000) {
      memory.sample(pid, clock.elapsed(), settleMs);
      QThread::msleep(10);
    }
    const std::optional<QImage> before = screen.grab();
    const QImage shown = before ? documentArea(*before) : QImage();
    const QSize size = before ? before->size() : QSize(1000, 800);
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(size.width() * 2 / 5),
                                                  QString::number(size.height() * 9 / 20), QStringLiteral("click"),
                                                  QStringLiteral("1"), QStringLiteral("key"), endKeys});
    const qint64 keyMs = clock.elapsed();
    QImage candidate;
    qint64 candidateMs = 0;
    while (!endMs && clock.elapsed() < keyMs + 10000 && reader.state() == QProcess::Running) {
      memory.sample(pid, clock.elapsed(), settleMs);
      const std::optional<QImage> shot = screen.grab();
      const qint64 at = clock.elapsed();
      if (shot && pageWithTextShown(*shot)) {
        const QImage area = documentArea(*shot);
        if (area == shown) {
          candidate = QImage();
        } else if (area != candidate) {
          candidate = area;
          candidateMs = at;
        } else if (at - candidateMs >= 300) {
          endMs = candidateMs - keyMs;
          const QString file = qEnvironmentVariable("PROBE_END_SCREENSHOT");
          if (!file.isEmpty()) shot->save(file);
        }
      }
      QThread::msleep(40);
    }
  }
  while ((!memory.settled || clock.elapsed() <= MemoryWatch::peakWindowMs) && reader.state() == QProcess::Running) {
    memory.sample(pid, clock.elapsed(), settleMs);
    QThread::msleep(10);
  }
  const auto [rss, anon] = memory.settled.value_or(std::pair(-1.0, -1.0));
  // The children go with the reader, also those it would leave behind.
  const QList<qint64> tree = processTree(pid);

  reader.terminate();
  if (!reader.waitForFinished(5000)) {
    reader.kill();
    reader.waitForFinished(5000);
  }
  for (qint64 id : tree.mid(1)) ::kill(pid_t(id), SIGKILL);
  std::printf(
      "window_ms=%s first_page_ms=%s rss_mb=%.0f anon_mb=%.0f tree_rss_mb=%.0f peak_rss_mb=%.0f "
      "peak_tree_rss_mb=%.0f%s\n",
      qPrintable(figure(windowMs)), qPrintable(figure(pageMs)), rss, anon, memory.settledTree, memory.peakRss,
      memory.peakTree, endKeys.isEmpty() ? "" : qPrintable(QStringLiteral(" end_ms=") + figure(endMs)));
  return windowMs ? 0 : 1;
}
