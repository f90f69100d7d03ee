#include "platform/web/WebEngineModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QScopeGuard>

#include <optional>

#include <dlfcn.h>

namespace {
struct Module {
  QHash<QString, void*> entries;
  QString pathForTesting;
  void* handle = nullptr;
  // A failed load is not retried: the file does not change while the program runs.
  std::optional<Error> loadError;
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
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libtarnwick_web_engine.so"));
}

void setLibraryPathForTesting(const QString& path) {
  module().pathForTesting = path;
  module().loadError.reset();
}

bool isLoaded() { return module().handle != nullptr; }
}  // namespace WebEngineModule
