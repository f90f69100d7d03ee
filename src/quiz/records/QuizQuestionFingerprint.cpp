/*
 * Reduces a question's prompt to a key that ignores case and spacing, then hashes that key, so
 * prompts that differ only in those two ways get the same fingerprint.
 */
#include "quiz/records/QuizQuestionFingerprint.h"

#include <QRegularExpression>

QString normalizedQuizPromptKey(const QString& prompt) {
  static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  QString key = prompt.toLower();
  key.replace(whiteSpace, QStringLiteral(" "));
  // Trimming comes last, when each outer run is already one space: "  What\n is X? " becomes "what
  // is x?".
  return key.trimmed();
}

QString stableQuizHash(const QString& text) {
  quint64 hash = 0xcbf29ce484222325ULL;
  for (const char byte : text.toUtf8()) {
    // The cast keeps a byte of 0x80 or more from sign-extending into the upper bits of the hash.
    hash ^= static_cast<quint8>(byte);
    hash *= 0x100000001b3ULL;
  }
  return QString::number(hash, 16);
}

QString quizQuestionFingerprint(const QuizQuestionState& question) {
  return stableQuizHash(normalizedQuizPromptKey(question.prompt));
}
