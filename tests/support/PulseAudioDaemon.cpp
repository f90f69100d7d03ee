#include "support/PulseAudioDaemon.h"

#include "support/TestEnvironment.h"
#include "support/Waiting.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>
#include <sys/prctl.h>

PulseAudioDaemon::PulseAudioDaemon() = default;

PulseAudioDaemon::~PulseAudioDaemon() {
  if (!process_ || process_->state() == QProcess::NotRunning) return;
  process_->terminate();  // SIGTERM to the daemon's pid
  if (!process_->waitForFinished(hangBoundMs)) {
    process_->kill();
    process_->waitForFinished(hangBoundMs);
  }
}

bool PulseAudioDaemon::installed() { return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty(); }

qint64 PulseAudioDaemon::pid() const { return process_ ? process_->processId() : 0; }

Result<void> PulseAudioDaemon::start(const QString& moreScript) {
  folder_ = TestEnvironment::runtimeDir() + QStringLiteral("/pulse-test");
  if (!QDir().mkpath(folder_)) return fail(QStringLiteral("Could not create %1").arg(folder_));
  const QString socket = folder_ + QStringLiteral("/native");
  const QString script = folder_ + QStringLiteral("/daemon.pa");
  QFile file(script);
  if (!file.open(QIODevice::WriteOnly)) return fail(QStringLiteral("Could not write %1").arg(script));
  file.write(QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n"
                            "load-module module-null-sink sink_name=%2\n"
                            "set-default-sink %2\n")
                 .arg(socket, QLatin1String(sinkName))
                 .toUtf8());
  file.write(moreScript.toUtf8());
  file.write("\n");
  file.close();

  process_ = std::make_unique<QProcess>();
  process_->setProcessChannelMode(QProcess::MergedChannels);
  // Should the test process die before it can end the daemon, the daemon goes with it.
  process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  process_->start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                   QStringLiteral("-F"), script, QStringLiteral("--use-pid-file=no"), QStringLiteral("--system=no"),
                   QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
                   QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=info")});
  if (!process_->waitForStarted(hangBoundMs)) return fail(QStringLiteral("pulseaudio did not start"));
  // The daemon says when it is ready; its log is read rather than polled for the socket.
  QByteArray log;
  while (!log.contains("Daemon startup complete")) {
    if (process_->state() == QProcess::NotRunning || !process_->waitForReadyRead(hangBoundMs)) {
      return fail(QStringLiteral("pulseaudio did not come up:\n%1").arg(QString::fromUtf8(log + process_->readAll())));
    }
    log += process_->readAll();
  }
  server_ = QStringLiteral("unix:") + socket;
  environment_.set(QStringLiteral("PULSE_SERVER"), server_);
  return {};
}

Result<void> PulseAudioDaemon::pactl(const QStringList& arguments) const {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral("pactl"), QStringList{QStringLiteral("--server=") + server_} + arguments);
  if (!process.waitForFinished(hangBoundMs) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    return fail(QStringLiteral("pactl %1 failed: %2")
                    .arg(arguments.join(QLatin1Char(' ')), QString::fromUtf8(process.readAll())));
  }
  return {};
}

Result<std::unique_ptr<PulseAudioDaemon::Recording>> PulseAudioDaemon::record(int sampleRate) {
  const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, uint32_t(sampleRate), 1};
  int error = 0;
  const QByteArray server = server_.toUtf8();
  const QByteArray monitor = QByteArray(sinkName) + ".monitor";
  pa_simple* stream = pa_simple_new(server.constData(), "Tarnwick tests", PA_STREAM_RECORD, monitor.constData(),
                                    "Monitor", &sampleFormat, nullptr, nullptr, &error);
  if (!stream)
    return fail(QStringLiteral("Could not record the monitor: %1").arg(QString::fromUtf8(pa_strerror(error))));
  auto recording = std::unique_ptr<Recording>(new Recording);
  Recording* target = recording.get();
  target->thread_ = std::thread([target, stream, sampleRate] {
    std::vector<float> block(size_t(sampleRate / 50));  // 20 ms
    while (!target->stop_) {
      int readError = 0;
      if (pa_simple_read(stream, block.data(), block.size() * sizeof(float), &readError) < 0) {
        std::lock_guard lock(target->mutex_);
        target->error_ = QString::fromUtf8(pa_strerror(readError));
        break;
      }
      std::lock_guard lock(target->mutex_);
      target->samples_.insert(target->samples_.end(), block.begin(), block.end());
    }
    pa_simple_free(stream);
  });
  return recording;
}

PulseAudioDaemon::Recording::~Recording() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

Result<std::vector<float>> PulseAudioDaemon::Recording::finish() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  if (!error_.isEmpty()) return fail(QStringLiteral("The recording broke off: %1").arg(error_));
  return samples_;
}
