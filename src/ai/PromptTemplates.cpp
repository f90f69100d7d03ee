/*
 * Finds a prompt's text by name, trying the user's override folder first and the bundled resources
 * second, then fills its placeholders from a map. Both places go through the same reader, whose
 * three-way result decides between a silent fallback, a logged one and an empty return. A separate
 * helper cuts text by what a reader perceives as characters, not by code units.
 */
#include "ai/PromptTemplates.h"

#include "platform/BundledResources.h"
#include "platform/StandardFolders.h"

#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <optional>

Q_LOGGING_CATEGORY(lcPrompts, "tarnwick.prompts")

namespace {

// An absent override is normal and passes silently, while an unreadable one earns a warning.
enum class Read { ok, missing, unreadable };

Read readUtf8(const QString& path, QString& text) {
  QFile file(path);
  if (!file.exists()) return Read::missing;
  if (!file.open(QIODevice::ReadOnly)) return Read::unreadable;
  const QByteArray bytes = file.readAll();
  // Checked after reading, since a read can fail midway and still hand back bytes.
  if (file.error() != QFileDevice::NoError) return Read::unreadable;
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  text = decoder(bytes);
  // `text` has been overwritten even when decoding failed, so callers must go by the result.
  return decoder.hasError() ? Read::unreadable : Read::ok;
}

}  // namespace

QString promptOverrideFolder() { return StandardFolders::home() + QStringLiteral("/.tarnwick/prompts"); }

QString loadPromptTemplate(const QString& name, const QMap<QString, QString>& substitutions) {
  // The name becomes part of a path.
  static const QRegularExpression safeName(QStringLiteral("^[A-Za-z0-9_-]+$"));
  if (!safeName.match(name).hasMatch()) {
    qCWarning(lcPrompts) << "Refused a prompt template name that is not a plain word.";
    return {};
  }

  QString text;
  const Read fromUser = readUtf8(promptOverrideFolder() + QLatin1Char('/') + name + QStringLiteral(".md"), text);
  if (fromUser != Read::ok) {
    if (fromUser == Read::unreadable) {
      qCWarning(lcPrompts).noquote() << "The prompt override" << name
                                     << "could not be read as UTF-8 text; using the built-in template.";
    }
    ensureBundledResources();
    if (readUtf8(QStringLiteral(":/Prompts/") + name + QStringLiteral(".md"), text) != Read::ok) {
      qCWarning(lcPrompts).noquote() << "No prompt template named" << name;
      return {};
    }
  }

  // One pass over the template: an inserted value (document text) is never searched for
  // placeholders itself.
  if (substitutions.isEmpty()) return text;
  static const QRegularExpression placeholder(QStringLiteral("\\{\\{([^{}]*)\\}\\}"));
  QString filled;
  filled.reserve(text.size());
  // Everything before `copied` is already in `filled`. With X=1, "a{{X}}b{{Y}}" copies "a", adds
  // "1" and sets `copied` to 6; the unknown {{Y}} is skipped and stays as written in the final
  // copy of "b{{Y}}".
  qsizetype copied = 0;
  for (QRegularExpressionMatchIterator it = placeholder.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    const auto value = substitutions.constFind(match.captured(1));
    if (value == substitutions.cend()) continue;
    filled += QStringView(text).mid(copied, match.capturedStart() - copied);
    filled += *value;
    copied = match.capturedEnd();
  }
  filled += QStringView(text).mid(copied);
  return filled;
}

QString prefixOfCharacters(const QString& text, qsizetype count) {
  if (count <= 0) return {};
  if (text.size() <= count) return text;  // never more characters than UTF-16 units
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype seen = 0;
  // Each boundary closes one grapheme: for "e", a combining accent and "x", a count of 1 stops at
  // position 2, so the accent stays with its letter.
  while (finder.toNextBoundary() != -1) {
    if (++seen == count) return text.left(finder.position());
  }
  return text;
}
