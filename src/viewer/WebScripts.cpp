#include "viewer/WebScripts.h"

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
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  QString text = QString::fromLatin1(buffer.data(), int(result.ptr - buffer.data()));
  if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
  return text;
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
