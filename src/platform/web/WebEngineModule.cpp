#include "platform/web/WebEngineModule.h"

#include "base/ProgramFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QScopeGuard>

#include <optional>

#include <dlfcn.h>
#include <unistd.h>

namespace {
struct Module {
  QHash<QString, void*> entries;
  QString pathForTesting;
  void* handle = nullptr;
  // A failed load is not retried: the file does not change while the program runs.
  std::optional<Error> loadError;
  bool sandboxTurnedOffForRoot = false;
  bool windowGLTurnedOff = false;  // QT_XCB_GL_INTEGRATION set here, until the window has read it
};

Module& module() {
  static Module instance;
  return instance;
}

// Loaded after the application object is made, the engine warns twice that it would rather have
// set up GL sharing before it: once on loading, once when the start function does that set-up
// for it. Both are expected here, so they are noise for the reader; every other message passes.
QtMessageHandler previousHandler = nullptr;
void quietLateStartWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg &&
      (message.startsWith(QLatin1String("Qt WebEngine seems to be initialized from a plugin")) ||
       message.startsWith(QLatin1String("Attribute Qt::AA_ShareOpenGLContexts must be set")))) {
    return;
  }
  if (previousHandler) previousHandler(type, context, message);
}

Result<void> loadLibrary() {
  Module& state = module();
  if (state.handle) return {};
  if (state.loadError) return std::unexpected(*state.loadError);
  const QString path = WebEngineModule::libraryPath();
  // The engine describes its graphics set-up in twenty lines on the terminal whenever it starts;
  // QT_LOGGING_RULES still shows them to whoever asks.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
  previousHandler = qInstallMessageHandler(quietLateStartWarnings);
  const auto restoreHandler = qScopeGuard([] { qInstallMessageHandler(previousHandler); });
  void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    state.loadError = Error{QStringLiteral("Web pages cannot be shown: the web engine could not be loaded (%1).")
                                .arg(QString::fromLocal8Bit(reason ? reason : "unknown reason"))};
    return std::unexpected(*state.loadError);
  }
  auto* start = reinterpret_cast<void (*)()>(dlsym(handle, WebEngineModule::startFunction));
  if (!start) {
    dlclose(handle);
    state.loadError = Error{QStringLiteral("Web pages cannot be shown: %1 is not the web engine library.").arg(path)};
    return std::unexpected(*state.loadError);
  }
  state.handle = handle;
  start();
  if (state.sandboxTurnedOffForRoot) qWarning("Running as root: web pages are shown without the web engine's sandbox.");
  return {};
}
}  // namespace

namespace WebEngineModule {
void provide(const QString& name, void* entry) { module().entries.insert(name, entry); }

Result<void*> entry(const QString& name) {
  if (void* found = module().entries.value(name)) return found;
  if (Result<void> loaded = loadLibrary(); !loaded) return std::unexpected(loaded.error());
  if (void* found = module().entries.value(name)) return found;
  return fail(QStringLiteral("Web pages cannot be shown: the web engine library has no “%1”.").arg(name));
}

QString libraryPath() {
  if (!module().pathForTesting.isEmpty()) return module().pathForTesting;
  const QString folder = QCoreApplication::applicationDirPath();
  const QString name = QStringLiteral("libtarnwick_web_engine.so");
  // Beside the program in a build tree, in lib/tarnwick/ once installed; the failure to load names
  // the first place looked.
  const QString found = ProgramFiles::locate(folder, name);
  return found.isEmpty() ? ProgramFiles::candidates(folder, name).constFirst() : found;
}

void setLibraryPathForTesting(const QString& path) {
  module().pathForTesting = path;
  module().loadError.reset();
}

bool isLoaded() { return module().handle != nullptr; }

void allowRootWithoutSandbox() {
  if (geteuid() != 0 || !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) return;
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  module().sandboxTurnedOffForRoot = true;
}

void shareRenderersBetweenDocuments() {
  const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").trimmed();
  // The reader's own choice of process model stands.
  for (const char* model :
       {"--process-per-site", "--process-per-tab", "--single-process", "--renderer-process-limit"}) {
    if (flags.contains(model)) return;
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
          flags.isEmpty() ? QByteArray("--process-per-site") : flags + " --process-per-site");
}

void drawPagesInSoftwareWithoutGraphicsDevice(const QString& deviceFolder) {
  const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").trimmed();
  if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION") ||
      flags.contains("gpu") || flags.contains("--use-gl")) {
    return;
  }
  const QByteArray forced = qgetenv("LIBGL_ALWAYS_SOFTWARE").toLower();
  const bool softwareForced = !forced.isEmpty() && forced != "0" && forced != "false";
  const bool renderNode =
      !QDir(deviceFolder).entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files).isEmpty();
  if (renderNode && !softwareForced) return;
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? QByteArray("--disable-gpu") : flags + " --disable-gpu");
  qputenv("QT_XCB_GL_INTEGRATION", "none");
  module().windowGLTurnedOff = true;
}

void keepWindowGLChoiceFromChildren() {
  if (!module().windowGLTurnedOff) return;
  // The window system reads the variable the first time it is asked about GL, not when the
  // application object is made: asked here, it has read it before it goes.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) (void)QOpenGLContext::supportsThreadedOpenGL();
  qunsetenv("QT_XCB_GL_INTEGRATION");
  module().windowGLTurnedOff = false;
}

bool pagesDrawnInSoftware() { return qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ').contains("--disable-gpu"); }
}  // namespace WebEngineModule
