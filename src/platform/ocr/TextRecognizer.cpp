#include "platform/ocr/TextRecognizer.h"

#include <QHash>
#include <QPainter>
#include <QRegularExpression>

#include "base/RuntimeLibrary.h"

#include <tesseract/capi.h>
#include <tesseract/version.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace TextRecognizer {
namespace {

// Language identifiers (the part before any region) to the engine's codes.
const QHash<QString, QString>& languageTable() {
  static const QHash<QString, QString> table = {
      {QStringLiteral("en"), QStringLiteral("eng")},          {QStringLiteral("de"), QStringLiteral("deu")},
      {QStringLiteral("fr"), QStringLiteral("fra")},          {QStringLiteral("es"), QStringLiteral("spa")},
      {QStringLiteral("it"), QStringLiteral("ita")},          {QStringLiteral("pt"), QStringLiteral("por")},
      {QStringLiteral("nl"), QStringLiteral("nld")},          {QStringLiteral("sv"), QStringLiteral("swe")},
      {QStringLiteral("da"), QStringLiteral("dan")},          {QStringLiteral("nb"), QStringLiteral("nor")},
      {QStringLiteral("fi"), QStringLiteral("fin")},          {QStringLiteral("pl"), QStringLiteral("pol")},
      {QStringLiteral("cs"), QStringLiteral("ces")},          {QStringLiteral("ru"), QStringLiteral("rus")},
      {QStringLiteral("uk"), QStringLiteral("ukr")},          {QStringLiteral("tr"), QStringLiteral("tur")},
      {QStringLiteral("ja"), QStringLiteral("jpn")},          {QStringLiteral("ko"), QStringLiteral("kor")},
      {QStringLiteral("zh-hans"), QStringLiteral("chi_sim")}, {QStringLiteral("zh-hant"), QStringLiteral("chi_tra")},
  };
  return table;
}

QString engineCode(const QString& identifier) {
  const QString lower = identifier.trimmed().toLower().replace(u'_', u'-');
  if (lower.isEmpty()) return {};
  const auto& table = languageTable();
  if (const auto found = table.constFind(lower); found != table.constEnd()) return *found;
  // Chinese scripts keep their script subtag; everything else is looked up without its region.
  if (lower.startsWith(QStringLiteral("zh-"))) {
    const bool traditional = lower.contains(QStringLiteral("hant")) || lower.endsWith(QStringLiteral("-tw")) ||
                             lower.endsWith(QStringLiteral("-hk"));
    return traditional ? QStringLiteral("chi_tra") : QStringLiteral("chi_sim");
  }
  const QString base = lower.section(u'-', 0, 0);
  if (const auto found = table.constFind(base); found != table.constEnd()) return *found;
  // The engine's own codes pass through; anything else could name a file outside the data folder.
  static const QRegularExpression engineLike(QStringLiteral("^[a-z]{3}$"));
  return engineLike.match(lower).hasMatch() ? lower : QString();
}

// The image as 8-bit grey on white: transparent parts become paper, not black.
QImage greyOnWhite(const QImage& image) {
  QImage flat(image.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  {
    QPainter painter(&flat);
    QImage source = image;
    source.setDevicePixelRatio(1);
    painter.drawImage(0, 0, source);
  }
  return flat.convertToFormat(QImage::Format_Grayscale8);
}

#define TARNWICK_TESSERACT_TEXT_(value) #value
#define TARNWICK_TESSERACT_TEXT(value) TARNWICK_TESSERACT_TEXT_(value)

// The engine and the 50 libraries it pulls in cost every start some 25 ms; most starts read no
// image, so it is opened the first time one is read and called through its C functions.
struct Engine {
  decltype(&::TessBaseAPICreate) create = nullptr;
  decltype(&::TessBaseAPIDelete) destroy = nullptr;
  decltype(&::TessBaseAPIInit4) init = nullptr;
  decltype(&::TessBaseAPIEnd) end = nullptr;
  decltype(&::TessBaseAPISetPageSegMode) setPageSegMode = nullptr;
  decltype(&::TessBaseAPISetImage) setImage = nullptr;
  decltype(&::TessBaseAPISetSourceResolution) setSourceResolution = nullptr;
  decltype(&::TessBaseAPIRecognize) recognize = nullptr;
  decltype(&::TessBaseAPIGetIterator) iterator = nullptr;
  decltype(&::TessResultIteratorDelete) deleteIterator = nullptr;
  decltype(&::TessResultIteratorGetPageIterator) pageIterator = nullptr;
  decltype(&::TessResultIteratorGetUTF8Text) text = nullptr;
  decltype(&::TessResultIteratorNext) next = nullptr;
  decltype(&::TessPageIteratorBoundingBox) boundingBox = nullptr;
  decltype(&::TessDeleteText) deleteText = nullptr;
  // OpenMP's, loaded with the engine; absent when the engine was built without it.
  void (*setMaxActiveLevels)(int) = nullptr;
};

constexpr const char* engineFile = "libtesseract.so." TARNWICK_TESSERACT_TEXT(TESSERACT_MAJOR_VERSION);

// Opened once, from whichever thread reads first.
Result<const Engine*> engine() {
  static Engine functions;
  static QString error;
  static std::once_flag once;
  std::call_once(once, [] {
    const Result<void*> handle = RuntimeLibrary::open(engineFile);
    if (!handle) {
      error = handle.error().message;
      return;
    }
    using RuntimeLibrary::slot;
    const Result<void> resolved =
        RuntimeLibrary::resolve(*handle, engineFile,
                                {{"TessBaseAPICreate", slot(functions.create)},
                                 {"TessBaseAPIDelete", slot(functions.destroy)},
                                 {"TessBaseAPIInit4", slot(functions.init)},
                                 {"TessBaseAPIEnd", slot(functions.end)},
                                 {"TessBaseAPISetPageSegMode", slot(functions.setPageSegMode)},
                                 {"TessBaseAPISetImage", slot(functions.setImage)},
                                 {"TessBaseAPISetSourceResolution", slot(functions.setSourceResolution)},
                                 {"TessBaseAPIRecognize", slot(functions.recognize)},
                                 {"TessBaseAPIGetIterator", slot(functions.iterator)},
                                 {"TessResultIteratorDelete", slot(functions.deleteIterator)},
                                 {"TessResultIteratorGetPageIterator", slot(functions.pageIterator)},
                                 {"TessResultIteratorGetUTF8Text", slot(functions.text)},
                                 {"TessResultIteratorNext", slot(functions.next)},
                                 {"TessPageIteratorBoundingBox", slot(functions.boundingBox)},
                                 {"TessDeleteText", slot(functions.deleteText)}});
    if (!resolved) {
      error = resolved.error().message;
      return;
    }
    // Looked up through the engine's own handle: the runtime came in with it, not into the
    // program's global scope.
    functions.setMaxActiveLevels = reinterpret_cast<void (*)(int)>(dlsym(*handle, "omp_set_max_active_levels"));
  });
  if (!error.isEmpty()) return fail(QStringLiteral("Text recognition is not available: %1.").arg(error));
  return &functions;
}

// The engine's parallel regions run on the calling thread alone. Its OpenMP worker threads spin
// while they wait, so on a machine busy with other work a page took minutes instead of seconds;
// OMP_THREAD_LIMIT would cure that only if set before the runtime loads, which a program started
// from a desktop file cannot arrange. Callers that want pages read at once run several calls.
void recognizerKeepsToCallingThread(const Engine& functions) {
  // No level may be active: every region is run by the thread that meets it.
  if (functions.setMaxActiveLevels) functions.setMaxActiveLevels(0);
}

}  // namespace

QString engineLanguages(const QStringList& languages) {
  QStringList codes;
  for (const QString& identifier : languages) {
    const QString code = engineCode(identifier);
    if (!code.isEmpty() && !codes.contains(code)) codes.append(code);
  }
  return codes.isEmpty() ? QStringLiteral("eng") : codes.join(u'+');
}

Result<QList<Line>> recognizeLines(const QImage& image, const Options& options) {
  if (image.isNull() || image.width() < 1 || image.height() < 1) return fail(QStringLiteral("No image to read"));
  const Result<const Engine*> loaded = engine();
  if (!loaded) return std::unexpected(loaded.error());
  const Engine& tess = **loaded;
  recognizerKeepsToCallingThread(tess);
  const auto deleteApi = [&tess](TessBaseAPI* api) {
    tess.end(api);
    tess.destroy(api);
  };
  const std::unique_ptr<TessBaseAPI, decltype(deleteApi)> api(tess.create(), deleteApi);
  // Word lists are read when the engine starts, so they are switched there; the engine's
  // debugging output goes nowhere.
  const std::string lists = options.usesLanguageCorrection ? "1" : "0";
  std::array<char*, 3> names = {const_cast<char*>("load_system_dawg"), const_cast<char*>("load_freq_dawg"),
                                const_cast<char*>("debug_file")};
  std::array<char*, 3> values = {const_cast<char*>(lists.c_str()), const_cast<char*>(lists.c_str()),
                                 const_cast<char*>("/dev/null")};
  const std::string language = engineLanguages(options.languages).toStdString();
  const tesseract::OcrEngineMode mode =
      options.level == Level::accurate ? tesseract::OEM_LSTM_ONLY : tesseract::OEM_DEFAULT;
  if (tess.init(api.get(), nullptr, language.c_str(), mode, nullptr, 0, names.data(), values.data(), names.size(), 0) !=
      0) {
    return fail(
        QStringLiteral("Text recognition data for \"%1\" is not installed").arg(QString::fromStdString(language)));
  }
  tess.setPageSegMode(api.get(), tesseract::PSM_AUTO);

  const QImage grey = greyOnWhite(image);
  tess.setImage(api.get(), grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
  // A rendered page region says how many pixels it has per point; the engine wants dots per inch.
  const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
  tess.setSourceResolution(api.get(), std::max(70, int(std::lround(72 * ratio))));
  if (tess.recognize(api.get(), nullptr) != 0) return fail(QStringLiteral("The image could not be read"));

  QList<Line> lines;
  const auto deleteIterator = [&tess](TessResultIterator* it) { tess.deleteIterator(it); };
  const std::unique_ptr<TessResultIterator, decltype(deleteIterator)> it(tess.iterator(api.get()), deleteIterator);
  if (!it) return lines;
  const double width = grey.width();
  const double height = grey.height();
  const auto deleteText = [&tess](char* text) { tess.deleteText(text); };
  do {
    const std::unique_ptr<char, decltype(deleteText)> text(tess.text(it.get(), tesseract::RIL_TEXTLINE), deleteText);
    if (!text) continue;
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!tess.boundingBox(tess.pageIterator(it.get()), tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) continue;
    const QRectF box(left / width, (height - bottom) / height, (right - left) / width, (bottom - top) / height);
    lines.append(Line{QString::fromUtf8(text.get()), box});
  } while (tess.next(it.get(), tesseract::RIL_TEXTLINE));
  return lines;
}

}  // namespace TextRecognizer
