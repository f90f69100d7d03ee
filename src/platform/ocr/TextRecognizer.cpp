#include "platform/ocr/TextRecognizer.h"

#include <QHash>
#include <QPainter>
#include <QRegularExpression>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <memory>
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

// The engine's parallel regions run on the calling thread alone. Its OpenMP worker threads spin
// while they wait, so on a machine busy with other work a page took minutes instead of seconds;
// OMP_THREAD_LIMIT would cure that only if set before the runtime loads, which a program started
// from a desktop file cannot arrange. Callers that want pages read at once run several calls.
// The runtime is looked up rather than linked: it is loaded whenever the engine is.
void recognizerKeepsToCallingThread() {
  using SetMaxActiveLevels = void (*)(int);
  static const auto setMaxActiveLevels =
      reinterpret_cast<SetMaxActiveLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
  // No level may be active: every region is run by the thread that meets it.
  if (setMaxActiveLevels) setMaxActiveLevels(0);
}

struct ApiDeleter {
  void operator()(tesseract::TessBaseAPI* api) const {
    api->End();
    delete api;
  }
};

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
  recognizerKeepsToCallingThread();
  const std::unique_ptr<tesseract::TessBaseAPI, ApiDeleter> api(new tesseract::TessBaseAPI);
  // Word lists are read when the engine starts, so they are switched there; the engine's
  // debugging output goes nowhere.
  const std::string lists = options.usesLanguageCorrection ? "1" : "0";
  const std::vector<std::string> names = {"load_system_dawg", "load_freq_dawg", "debug_file"};
  const std::vector<std::string> values = {lists, lists, "/dev/null"};
  const std::string language = engineLanguages(options.languages).toStdString();
  const tesseract::OcrEngineMode mode =
      options.level == Level::accurate ? tesseract::OEM_LSTM_ONLY : tesseract::OEM_DEFAULT;
  if (api->Init(nullptr, language.c_str(), mode, nullptr, 0, &names, &values, false) != 0) {
    return fail(
        QStringLiteral("Text recognition data for \"%1\" is not installed").arg(QString::fromStdString(language)));
  }
  api->SetPageSegMode(tesseract::PSM_AUTO);

  const QImage grey = greyOnWhite(image);
  api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
  // A rendered page region says how many pixels it has per point; the engine wants dots per inch.
  const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
  api->SetSourceResolution(std::max(70, int(std::lround(72 * ratio))));
  if (api->Recognize(nullptr) != 0) return fail(QStringLiteral("The image could not be read"));

  QList<Line> lines;
  const std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
  if (!it) return lines;
  const double width = grey.width();
  const double height = grey.height();
  do {
    const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
    if (!text) continue;
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) continue;
    const QRectF box(left / width, (height - bottom) / height, (right - left) / width, (bottom - top) / height);
    lines.append(Line{QString::fromUtf8(text.get()), box});
  } while (it->Next(tesseract::RIL_TEXTLINE));
  return lines;
}

}  // namespace TextRecognizer
