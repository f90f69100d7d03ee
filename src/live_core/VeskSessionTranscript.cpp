/*
 * Turns a session's entries into Markdown, JSON lines or plain text, each built in one pass over
 * the list. The two forms for people share the helpers for time stamps and for deciding whether a
 * translation is shown, while jsonl writes the stored fields directly. Line ends differ by form:
 * markdown and plainText join their pieces with separators, whereas jsonl ends each object itself.
 */
#include "live_core/VeskSessionTranscript.h"

#include "base/OrderedJsonWriter.h"
#include "live_core/VeskLanguageTag.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace {

// Minutes are never folded into hours: a long session reads 62:05.
QString transcriptStamp(qint64 startMs) {
  // A negative start is shown as 0:00; without the clamp the division and remainder could give
  // negative parts.
  const qint64 t = std::max<qint64>(startMs, 0);
  // Milliseconds are cut off, not rounded: 65999 gives 1 minute and 65 % 60 = 5 seconds, padded to
  // "1:05".
  return QStringLiteral("%1:%2").arg(t / 60000).arg((t / 1000) % 60, 2, 10, QLatin1Char('0'));
}

QString transcriptLanguageTag(const QString& code) {
  // The trailing space separates the tag from the text that callers append directly.
  return QStringLiteral("(%1) ").arg(VeskLanguageTag::base(code).toUpper());
}

// An empty translation counts as none here, so no bare arrow or indented blank line appears; jsonl
// checks only whether the optional is set.
bool transcriptHasTranslation(const VeskTranscriptEntry& entry) {
  return entry.translation && !entry.translation->isEmpty();
}

}  // namespace

namespace VeskSessionTranscript {

QString markdown(const QList<VeskTranscriptEntry>& entries, const std::optional<QDateTime>& startedAt,
                 const std::optional<QString>& pair, const std::optional<QString>& recognizer) {
  QStringList lines{QStringLiteral("# Vesk session")};
  if (startedAt) {
    // In the system's locale and time zone, as the person who recorded it reads dates.
    const QString recorded = QLocale::system().toString(startedAt->toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm"));
    lines << QString() << QStringLiteral("**Recorded** ") + recorded;
  }
  if (pair) lines << QStringLiteral("**Languages** ") + *pair;
  if (recognizer) lines << QStringLiteral("**Recognizer** ") + *recognizer;
  lines << QString();
  if (entries.isEmpty()) {
    lines << QStringLiteral("_No speech was transcribed in this session._");
    // The list ends in text here, not in an empty string, so join leaves no final line feed and it
    // is added by hand.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
  }
  for (const VeskTranscriptEntry& entry : entries) {
    QString line = QStringLiteral("**[%1]** ").arg(transcriptStamp(entry.startMs));
    if (entry.sourceLanguage) line += transcriptLanguageTag(*entry.sourceLanguage);
    lines << line + entry.text;
    if (transcriptHasTranslation(entry)) {
      QString translation = QStringLiteral("  \u21B3 ");
      if (entry.targetLanguage) translation += transcriptLanguageTag(*entry.targetLanguage);
      lines << translation + *entry.translation;
    }
    lines << QString();
  }
  // The last entry's empty line makes the one final line feed.
  return lines.join(QLatin1Char('\n'));
}

QString jsonl(const QList<VeskTranscriptEntry>& entries) {
  const OrderedJsonWriter::Options options{.format = OrderedJsonWriter::Format::compact,
                                           .keyOrder = OrderedJsonWriter::KeyOrder::sorted,
                                           .escapeSlashes = true};
  QByteArray out;
  for (const VeskTranscriptEntry& entry : entries) {
    // The order of insertion has no effect on the output, because the options sort the keys.
    OrderedJsonValue object =
        OrderedJsonValue::object({{QStringLiteral("startMs"), entry.startMs}, {QStringLiteral("text"), entry.text}});
    if (entry.translation) object.insert(QStringLiteral("translation"), *entry.translation);
    if (entry.sourceLanguage) object.insert(QStringLiteral("sourceLanguage"), *entry.sourceLanguage);
    if (entry.targetLanguage) object.insert(QStringLiteral("targetLanguage"), *entry.targetLanguage);
    out += OrderedJsonWriter::write(object, options);
    out += '\n';
  }
  // The loop has added nothing in this case, so the lone line feed comes from here.
  if (entries.isEmpty()) out = "\n";
  return QString::fromUtf8(out);
}

QString plainText(const QList<VeskTranscriptEntry>& entries) {
  QStringList blocks;
  for (const VeskTranscriptEntry& entry : entries) {
    QString block = QStringLiteral("[%1] ").arg(transcriptStamp(entry.startMs)) + entry.text;
    if (transcriptHasTranslation(entry)) block += QStringLiteral("\n    ") + *entry.translation;
    blocks << block;
  }
  // The separator goes only between blocks, so no entries give an empty string.
  return blocks.join(QStringLiteral("\n\n"));
}

}  // namespace VeskSessionTranscript
