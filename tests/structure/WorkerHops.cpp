#include "structure/WorkerHops.h"

#include "structure/SourceText.h"

#include <QRegularExpression>

namespace WorkerHops {

QList<int> unwrapped(const QString& source) {
  // QtConcurrent::run( and a thread pool's start( (a member named pool or worker, or one ending in
  // Pool); what follows up to the matching bracket must name the wrapper.
  static const QRegularExpression hop(
      QStringLiteral(R"(\bQtConcurrent\s*::\s*run\s*\(|\b(?:\w*[pP]ool\w*|worker_)\s*(?:\.|->)\s*start\s*\()"));
  const QString code = SourceText::blanked(source);
  QList<int> lines;
  for (auto it = hop.globalMatch(code); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    int depth = 0;
    qsizetype end = match.capturedEnd();
    for (; end < code.size(); ++end) {
      const QChar c = code.at(end);
      if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) ++depth;
      if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
        if (depth == 0) break;
        --depth;
      }
    }
    const QString arguments = code.mid(match.capturedEnd(), end - match.capturedEnd());
    static const QRegularExpression wrapped(QStringLiteral(R"(^\s*(?:[^,]*,\s*)?HopJitter\s*::\s*around\s*\()"));
    if (wrapped.match(arguments).hasMatch()) continue;
    lines.append(SourceText::lineAt(code, match.capturedStart()));
  }
  return lines;
}

}  // namespace WorkerHops
