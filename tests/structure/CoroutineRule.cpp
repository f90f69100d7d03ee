#include "structure/CoroutineRule.h"

#include "structure/SourceText.h"

#include <QRegularExpression>

namespace CoroutineRule {

QList<int> violations(const QString& source) {
  // A name, or member access through . and -> with no call on the way; after it the expression
  // must end (a semicolon, a closing bracket, a comma, or the ? and : of a condition).
  static const QRegularExpression keyword(QStringLiteral(R"(\bco_await\b)"));
  static const QRegularExpression plainOperand(
      QStringLiteral(R"(\s*(?:this\s*->\s*)?[A-Za-z_]\w*(?:\s*(?:\.|->)\s*[A-Za-z_]\w*)*\s*(?:[;),\]}?]|:(?!:)))"));
  const QString code = SourceText::blanked(source);
  QList<int> lines;
  for (auto it = keyword.globalMatch(code); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    if (plainOperand
            .match(code, match.capturedEnd(), QRegularExpression::NormalMatch,
                   QRegularExpression::AnchorAtOffsetMatchOption)
            .hasMatch()) {
      continue;
    }
    const int line = SourceText::lineAt(code, match.capturedStart());
    if (lines.isEmpty() || lines.last() != line) lines.append(line);
  }
  return lines;
}

}  // namespace CoroutineRule
