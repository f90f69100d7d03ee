#include "viewer/WebScripts.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <array>
#include <charconv>
#include <cmath>

namespace {
const QString ratioPrefix = QStringLiteral(
    "(() => {\n  const root = document.scrollingElement || document.documentElement;\n"
    "  const maxScroll = Math.max(0, root.scrollHeight - window.innerHeight);\n"
    "  window.scrollTo({top: maxScroll * ");
}  // namespace

QString WebScripts::number(double value) {
  // A value that is not a number would break the script: it reads as 0.
  if (!std::isfinite(value)) value = 0;
  std::array<char, 400> buffer{};
  // Very small and very large magnitudes read better with an exponent ("5e-05", "1e+21").
  const double magnitude = std::abs(value);
  const bool exponent = (value != 0 && magnitude < 0.0001) || magnitude >= 1e16;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    exponent ? std::chars_format::scientific : std::chars_format::fixed);
  QString text = QString::fromLatin1(buffer.data(), int(result.ptr - buffer.data()));
  if (!exponent && !text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
  return text;
}

QString WebScripts::javaScriptStringLiteral(const QString& text) {
  const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  // "[" + literal + "]"
  if (array.size() < 4 || !array.startsWith("[\"") || !array.endsWith("\"]")) return QStringLiteral("\"\"");
  return QString::fromUtf8(array.mid(1, array.size() - 2));
}

std::optional<double> WebScripts::resultNumber(const QVariant& result) {
  bool isNumber = false;
  const double value = result.toDouble(&isNumber);
  const bool numeric = result.isValid() && isNumber && std::isfinite(value) && result.typeId() != QMetaType::QString &&
                       result.typeId() != QMetaType::Bool;
  return numeric ? std::optional<double>(value) : std::nullopt;
}

QString WebScripts::pageStep(double factor, double direction) {
  return QStringLiteral("window.scrollBy({top: window.innerHeight * ") + number(factor) + QStringLiteral(" * ") +
         number(direction) + QStringLiteral(", left: 0, behavior: 'smooth'});");
}

QString WebScripts::scrollToRatio(double ratio, bool smooth) {
  return ratioPrefix + number(ratio) +
         (smooth ? QStringLiteral(", behavior: 'smooth'});\n})();") : QStringLiteral(", behavior: 'auto'});\n})();"));
}

QString WebScripts::restoreScrollRatio(double ratio) {
  return ratioPrefix + number(ratio) +
         QStringLiteral(
             ", behavior: 'auto'});\n"
             "  const actualMax = Math.max(0, root.scrollHeight - window.innerHeight);\n"
             "  return actualMax > 0 ? root.scrollTop / actualMax : 0;\n})();");
}

QString WebScripts::scrollByDistance(double top, bool smooth) {
  return QStringLiteral("window.scrollBy({top: ") + number(top) + QStringLiteral(", left: 0, behavior: '") +
         (smooth ? QStringLiteral("smooth") : QStringLiteral("auto")) + QStringLiteral("'});");
}

QString WebScripts::scrollToTop() { return QStringLiteral("window.scrollTo({top: 0, behavior: 'smooth'});"); }

QString WebScripts::scrollToCodeLine(int line) {
  const QString n = QString::number(line);
  return QStringLiteral("(() => {\n  const target = document.getElementById('L") + n +
         QStringLiteral(
             "');\n  if (!target) return false;\n"
             "  target.scrollIntoView({block: 'center', behavior: 'smooth'});\n"
             "  history.replaceState(null, '', '#L") +
         n + QStringLiteral("');\n  return true;\n})();");
}

QString WebScripts::revealAnchor(const QString& id) {
  return QStringLiteral(
             "(function (id) {\n"
             "  if (!window.__tarnwickReady) return null;\n"
             "  const target = document.getElementById(id) || document.getElementsByName(id)[0];\n"
             "  if (!target) return false;\n"
             "  target.dispatchEvent(new CustomEvent('tarnwick-reveal', {bubbles: true}));\n"
             "  target.scrollIntoView({block: 'start', inline: 'nearest', behavior: 'auto'});\n"
             "  return true;\n"
             "})(") +
         javaScriptStringLiteral(id) + QStringLiteral(");");
}

QString WebScripts::markedPageStep(double factor, double direction) {
  return QStringLiteral("if (!(window.tarnwickPageStep && window.tarnwickPageStep(") + number(factor) +
         QStringLiteral(", ") + number(direction) + QStringLiteral("))) ") + pageStep(factor, direction);
}

QString WebScripts::markedGoToPage(int pageIndex) {
  return QStringLiteral("window.tarnwickGoToPage && window.tarnwickGoToPage(") + QString::number(pageIndex) +
         QStringLiteral(");");
}

QString WebScripts::markedScrollToRatio(double ratio) {
  return QStringLiteral("if (window.tarnwickScrollToRatio) window.tarnwickScrollToRatio(") + number(ratio) +
         QStringLiteral("); else ") + scrollToRatio(ratio, false);
}

QString WebScripts::markedRestoreScrollRatio(double ratio) {
  return QStringLiteral("window.tarnwickScrollToRatio ? window.tarnwickScrollToRatio(") + number(ratio) +
         QStringLiteral(") : ") + restoreScrollRatio(ratio).chopped(1);
}
