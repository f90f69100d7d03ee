/*
 * Checks the three text forms of a session transcript, Markdown, JSON lines and plain text, and
 * the function that cuts committed words off a partial result. Entries are built with one helper
 * and the output is compared as whole strings, so blank lines and final newlines are part of what
 * is fixed. The forms treat optional fields differently: JSON lines keep a translation that is set
 * but empty, while the other two skip it.
 */
#include "live_core/VeskSessionTranscript.h"
#include "live_core/VeskTranscriptTail.h"

#include <gtest/gtest.h>

namespace {

// The optional fields stay unset unless given, which is not the same as passing an empty string:
// several expectations turn on that difference.
VeskTranscriptEntry entry(qint64 startMs, const QString& text, std::optional<QString> translation = std::nullopt,
                          std::optional<QString> source = std::nullopt, std::optional<QString> target = std::nullopt) {
  return {startMs, text, std::move(translation), std::move(source), std::move(target)};
}

const QString heading = QStringLiteral("# Vesk session\n");

}  // namespace

TEST(VeskSessionTranscriptTest, EmptySessionsHaveTheirOwnForms) {
  EXPECT_EQ(VeskSessionTranscript::markdown({}, std::nullopt, std::nullopt, std::nullopt),
            heading + "\n_No speech was transcribed in this session._\n");
  // Even without entries the JSON form ends in a newline, while plain text is truly empty.
  EXPECT_EQ(VeskSessionTranscript::jsonl({}), "\n");
  EXPECT_EQ(VeskSessionTranscript::plainText({}), "");
}

TEST(VeskSessionTranscriptTest, MarkdownMatchesTheWorkedExampleLineForLine) {
  const QDateTime startedAt(QDate(2025, 1, 31), QTime(9, 15, 42));  // local time
  const QString markdown = VeskSessionTranscript::markdown(
      {entry(65400, "Hello", QStringLiteral("Bonjour"), QStringLiteral("en-US"), QStringLiteral("fr"))}, startedAt,
      std::nullopt, std::nullopt);
  // 65400 ms is 65 whole seconds, shown as 1:05, and "en-US" is cut to EN. The last empty string
  // in the list stands for the newline that ends the document.
  EXPECT_EQ(markdown.split('\n'), (QStringList{"# Vesk session", "", "**Recorded** 2025-01-31 09:15", "",
                                               "**[1:05]** (EN) Hello", "  \u21B3 (FR) Bonjour", ""}));
  // The recording time is shown in the local zone whatever zone the instant came in.
  EXPECT_EQ(VeskSessionTranscript::markdown({}, startedAt.toUTC(), std::nullopt, std::nullopt),
            VeskSessionTranscript::markdown({}, startedAt, std::nullopt, std::nullopt));
}

TEST(VeskSessionTranscriptTest, MetadataLinesFollowTheHeadingWithoutGaps) {
  struct Case {
    const char* name;
    std::optional<QString> pair, recognizer;
    QString expectedHead;
  };
  // One blank line parts the metadata from the entries, whichever lines are present. A line
  // appears when its value is set, not when it has text, so an empty pair still prints its label.
  // Values go in as they are, without Markdown escaping.
  const Case cases[] = {
      {"nothing", std::nullopt, std::nullopt, heading + "\n"},
      {"pair", QStringLiteral("en \u2192 fr"), std::nullopt, heading + "**Languages** en \u2192 fr\n\n"},
      {"empty pair", QString(), std::nullopt, heading + "**Languages** \n\n"},
      {"recognizer", std::nullopt, QStringLiteral("Whisper"), heading + "**Recognizer** Whisper\n\n"},
      {"both, verbatim", QStringLiteral("*en*"), QStringLiteral("_x_"),
       heading + "**Languages** *en*\n**Recognizer** _x_\n\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VeskSessionTranscript::markdown({entry(0, "Hi")}, std::nullopt, c.pair, c.recognizer),
              c.expectedHead + "**[0:00]** Hi\n")
        << c.name;
  }
}

TEST(VeskSessionTranscriptTest, StampsAndLanguageTags) {
  struct Case {
    qint64 startMs;
    const char* stamp;
  };
  // Milliseconds are cut, not rounded, so 59999 stays at 0:59, and a negative start shows as 0:00.
  // Minutes never turn into hours: 3725999 ms is 3725 s, or 62 * 60 + 5, hence 62:05.
  const Case stamps[] = {{-5, "0:00"},    {5, "0:00"},     {59999, "0:59"},
                         {60000, "1:00"}, {65400, "1:05"}, {3725999, "62:05"}};
  for (const Case& c : stamps) {
    EXPECT_EQ(VeskSessionTranscript::plainText({entry(c.startMs, "x")}), QStringLiteral("[%1] x").arg(c.stamp))
        << c.startMs;
  }

  struct Tag {
    const char* code;
    const char* shown;
  };
  // The tag is the first non-empty piece between hyphens in upper case. A code that is set but
  // empty still prints its brackets, and one made only of hyphens is shown whole.
  const Tag tags[] = {{"en-US", "(EN)"}, {"zh-Hant-TW", "(ZH)"}, {"pt_BR", "(PT_BR)"},
                      {"", "()"},        {"--", "(--)"},         {"-fr", "(FR)"}};
  for (const Tag& t : tags) {
    const QString markdown =
        VeskSessionTranscript::markdown({entry(0, "Hi", "Salut", QString::fromUtf8(t.code), QString::fromUtf8(t.code))},
                                        std::nullopt, std::nullopt, std::nullopt);
    // One arg call fills both %1 markers, so the spoken line and the translation are checked for
    // the same code together.
    EXPECT_TRUE(markdown.endsWith(QStringLiteral("**[0:00]** %1 Hi\n  \u21B3 %1 Salut\n").arg(t.shown))) << t.code;
  }
}

TEST(VeskSessionTranscriptTest, EmptyTranslationIsSkippedExceptInJsonLines) {
  const QList<VeskTranscriptEntry> entries{
      entry(65400, "Hello", QStringLiteral("Bonjour"), QStringLiteral("en-US"), QStringLiteral("fr")),
      entry(-5, QStringLiteral("a/b \u00ABü\u00BB \"q\"\n")),
      entry(3725999, "x", QString(), std::nullopt, QStringLiteral("de")),
  };
  // Keys are sorted and unset fields left out. The start keeps its raw value of -5, unlike the
  // stamps, which stop at zero.
  EXPECT_EQ(VeskSessionTranscript::jsonl(entries),
            QStringLiteral("{\"sourceLanguage\":\"en-US\",\"startMs\":65400,\"targetLanguage\":\"fr\",\"text\":"
                           "\"Hello\",\"translation\":\"Bonjour\"}\n"
                           "{\"startMs\":-5,\"text\":\"a\\/b \u00ABü\u00BB \\\"q\\\"\\n\"}\n"
                           "{\"startMs\":3725999,\"targetLanguage\":\"de\",\"text\":\"x\",\"translation\":\"\"}\n"));
  // Entries are joined by a blank line with none after the last. The second text brings its own
  // newline, which is kept, so three newlines follow it.
  EXPECT_EQ(VeskSessionTranscript::plainText(entries),
            QStringLiteral("[1:05] Hello\n    Bonjour\n\n[0:00] a/b \u00ABü\u00BB \"q\"\n\n\n[62:05] x"));
  // The third entry names a target language, but its translation is empty, so neither the arrow
  // line nor a DE tag appears.
  EXPECT_EQ(VeskSessionTranscript::markdown(entries, std::nullopt, std::nullopt, std::nullopt),
            heading + "\n**[1:05]** (EN) Hello\n  \u21B3 (FR) Bonjour\n\n**[0:00]** a/b \u00ABü\u00BB \"q\"\n\n\n" +
                "**[62:05]** x\n");
}

TEST(VeskSessionTranscriptTest, UnfiredTailDropsWhatIsCommitted) {
  struct Case {
    const char* name;
    QString partial, finalized, expected;
  };
  // The partial is trimmed, then an exact prefix is tried before a loose one that ignores case and
  // punctuation. The exact "Hello world," takes its comma away, while the loose "hello world"
  // stops after the last matched letter and leaves ", how are you". Without a match the whole
  // trimmed partial remains. Matching goes by visible characters: "Cafe" is no prefix of "Cafe"
  // plus a combining accent, because the cut would split the last letter from its accent.
  const Case cases[] = {
      {"exact prefix", " Hello world, how are you ", "Hello world,", "how are you"},
      {"loose prefix keeps the punctuation after it", " Hello world, how are you ", "hello world", ", how are you"},
      {"no match", " Hello world, how are you ", "good morning", "Hello world, how are you"},
      {"nothing finalized", "  Hello \n", "", "Hello"},
      {"only punctuation finalized", " Hello, world ", "?!", "Hello, world"},
      {"punctuation after a loose match remains", "Hello, world!", "hello world", "!"},
      {"loose match consumes everything", "Hello, world", "hello world", ""},
      {"exact match consumes everything", "Hello", "Hello", ""},
      {"partial shorter than finalized", "Hello", "hello world", "Hello"},
      {"composed and decomposed accents are the same", QStringLiteral("Cafe\u0301 au lait"),
       QStringLiteral("Caf\u00E9"), "au lait"},
      {"loosely too", QStringLiteral("CAFE\u0301, au lait"), QStringLiteral("caf\u00E9"), ", au lait"},
      {"a prefix ending inside a character is none", QStringLiteral("Cafe\u0301 au lait"), "Cafe",
       QStringLiteral("Cafe\u0301 au lait")},
      {"an emoji with its skin tone is one character", QStringLiteral("\U0001F44D\U0001F3FD OK then"),
       QStringLiteral("\U0001F44D\U0001F3FD ok"), "then"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VeskTranscriptTail::unfired(c.partial, c.finalized), c.expected) << c.name;
  }
}
