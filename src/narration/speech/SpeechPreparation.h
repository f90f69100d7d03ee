#pragma once

#include "platform/language/TextRange.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// What the narrator does to text before a speech engine gets it: speakable text, Kokoro-sized
// chunks, engine and voice names, per-page character totals. VoiceNarrator inherits it, so callers
// above the narrator write VoiceNarrator::normalizeForSpeech; it sits below the narrator so that
// code on lower floors (the quiz's spoken questions, the settings) can use it too. Type-level
// operations only; none fails.
class SpeechPreparation {
 public:
  // One chunk of narration: the text the engine speaks and where it came from in its page text.
  struct ChunkDescriptorWithRange {
    std::optional<int> page;  // 1-based
    QString text;
    std::optional<TextRange> rawRange;  // in the page's text, UTF-16 units
    std::optional<QString> rawText;

    bool operator==(const ChunkDescriptorWithRange&) const = default;
  };

  // The longest chunk Kokoro is given, in characters.
  static constexpr qsizetype kokoroChunkLength = 280;

  // Plain speakable English: Markdown markup, code blocks, link targets, web addresses and long
  // machine tokens removed, accents stripped, decades and numbers spelled out, characters outside
  // a small safe set dropped, spacing and punctuation tidied, trimmed. Any thread.
  static QString normalizeForSpeech(const QString& text);
  // The same for text in `language` (a tag from speechLanguage): English as above; any other
  // language keeps its own letters, accents and digits, which its voice reads in that language,
  // and loses the markup, addresses, junk tokens and symbols as English does.
  static QString normalizeForSpeech(const QString& text, const QString& language);
  // The language a local voice should read `text` in: "en", or the tag of the language it is
  // plainly written in ("de", "ru"). Guessed from the text as the document has it, before
  // normalising, which keeps only English letters.
  static QString speechLanguage(const QString& text);
  // "1990s" becomes "nineteen nineties", "2000s" "two thousands", "1900s" "nineteen hundreds".
  static QString spellDecades(const QString& text);
  // Every number not touching a letter or digit, in words; a comma right after it goes with it, and
  // a section number's parts are joined by "point" ("1.2.1" is "one point two point one").
  static QString spellNumbers(const QString& text);

  // "kokoro", "supertonic" or "elevenlabs"; anything unknown is "kokoro".
  static QString normalizedEngineName(const QString& engine);
  // The Kokoro voice, trimmed; the default voice when blank.
  static QString normalizedVoiceName(const QString& voice);
  // The text cut into sentence-aware chunks, then packed by words, of at most kokoroChunkLength.
  static QStringList speechChunks(const QString& text);
  // The characters of the chunk texts summed per page; chunks without a page are left out.
  static QMap<int, qsizetype> pageCharacterTotals(const QList<ChunkDescriptorWithRange>& descriptors);

 protected:
  SpeechPreparation() = default;
};
