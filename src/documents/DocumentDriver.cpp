#include "documents/DocumentDriver.h"

#include <QRegularExpression>

#include <algorithm>

QString DocumentDriver::joinPageTexts(int pageCount, int fromPage, int toPage,
                                      const std::function<QString(int)>& pageText) {
  if (pageCount <= 0) return {};
  const int first = std::clamp(fromPage, 0, pageCount - 1);
  const int last = std::clamp(toPage, 0, pageCount - 1);
  QStringList parts;
  for (int page = first; page <= last; ++page) {
    const QString text = pageText(page);
    if (!text.trimmed().isEmpty()) parts << text;
  }
  return parts.join(QStringLiteral("\n\n"));
}

QString DocumentDriver::cleanReadableText(const QString& text) {
  static const QRegularExpression hyphenatedBreak(QStringLiteral("(\\p{L})-[ \\t]*\\n[ \\t]*(\\p{L})"),
                                                  QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression paragraphBreak(QStringLiteral("\\n[ \\t]*\\n\\s*"));
  static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));

  QString normalized = text;
  normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  normalized.replace(hyphenatedBreak, QStringLiteral("\\1\\2"));

  QStringList paragraphs;
  for (QString paragraph : normalized.split(paragraphBreak)) {
    paragraph.replace(QLatin1Char('\n'), QLatin1Char(' '));
    paragraph.replace(blanks, QStringLiteral(" "));
    paragraph = paragraph.trimmed();
    if (!paragraph.isEmpty()) paragraphs << paragraph;
  }
  return paragraphs.join(QStringLiteral("\n\n"));
}
