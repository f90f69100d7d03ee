/*
 * Checks the small value types that decide how a capture starts, which way a translation runs and
 * which recognizer handles a session. Most tests are tables: each row holds an input and its
 * expected answer, and one loop feeds the rows to the function and streams the row's text into the
 * failure message. Language tags run through several of the tests, which hold the functions to one
 * reading: case is ignored, and only a hyphen ends the base code.
 */
#include "live_core/VeskCaptureTrigger.h"
#include "live_core/VeskLanguageDirection.h"
#include "live_core/VeskParakeetV3Coverage.h"
#include "live_core/VeskRecognizerChoice.h"

#include <QSet>

#include <gtest/gtest.h>

#include <optional>

namespace VeskLanguageDirection {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of Direction. Moved into the unnamed namespace below, it would no longer be found, and a failed
// comparison would lose its readable pair of tags.
void PrintTo(const Direction& direction, std::ostream* out) {
  *out << direction.from.toStdString() << " -> " << direction.to.toStdString();
}

}  // namespace VeskLanguageDirection

namespace {

using Direction = VeskLanguageDirection::Direction;

}  // namespace

TEST(VeskCaptureChoicesTest, TriggersReadTheirExactRawValuesAndStoredTalkAsPhrase) {
  struct Case {
    const char* text;
    // The two readers differ in one word: "talk" is no raw value, yet a stored "talk" still loads
    // as phrase. Both are case sensitive, so "Live" gives nothing either way.
    std::optional<VeskCaptureTrigger> raw, stored;
  };
  const Case cases[] = {
      {"live", VeskCaptureTrigger::live, VeskCaptureTrigger::live},
      {"phrase", VeskCaptureTrigger::phrase, VeskCaptureTrigger::phrase},
      {"talk", std::nullopt, VeskCaptureTrigger::phrase},
      {"Live", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VeskCaptureTrigger::fromRawValue(QString::fromUtf8(c.text)), c.raw) << c.text;
    EXPECT_EQ(VeskCaptureTrigger::fromStoredValue(QString::fromUtf8(c.text)), c.stored) << c.text;
  }
  // Arrays compare position by position, so this fixes the order, live before phrase, as well as
  // the content.
  EXPECT_EQ(VeskCaptureTrigger::allCases(),
            (std::array<VeskCaptureTrigger, 2>{VeskCaptureTrigger::live, VeskCaptureTrigger::phrase}));
  const VeskCaptureTrigger phrase = VeskCaptureTrigger::phrase;
  EXPECT_EQ(phrase.rawValue(), "phrase");
  EXPECT_EQ(phrase.id(), "phrase");
  EXPECT_EQ(phrase.title(), "Phrase");
  EXPECT_EQ(VeskCaptureTrigger(VeskCaptureTrigger::live).title(), "Live");
  // Live is put in twice. A size of 2 needs equal triggers to hash alike as well as compare equal.
  const QSet<VeskCaptureTrigger> seen{VeskCaptureTrigger::live, VeskCaptureTrigger::phrase, VeskCaptureTrigger::live};
  EXPECT_EQ(seen.size(), 2);
}

TEST(VeskCaptureChoicesTest, DirectionFollowsTheDetectedSecondLanguageOnly) {
  struct Case {
    const char* name;
    std::optional<QString> detected;
    QString first, second;
    Direction expected;
  };
  // The direction turns round only when the detection matches the second language and not the
  // first. With "de" detected for "en" and "de-AT", it becomes "de-AT" to "en": the result carries
  // the configured tag, not the detected one. No detection, an empty one or one matching neither
  // keeps first to second.
  const Case cases[] = {
      {"speaker used the second language", QStringLiteral("de"), "en", "de-AT", {"de-AT", "en"}},
      {"detection matching neither", QStringLiteral("fr"), "en", "de-AT", {"en", "de-AT"}},
      {"detection matching first", QStringLiteral("en-GB"), "en", "de-AT", {"en", "de-AT"}},
      {"same pair twice", QStringLiteral("de"), "en", "en", {"en", "en"}},
      {"same pair, detection matching", QStringLiteral("en"), "en", "en", {"en", "en"}},
      {"nothing detected", std::nullopt, "en", "de", {"en", "de"}},
      {"empty detection", QString(), "en", "de", {"en", "de"}},
      {"case and region ignored", QStringLiteral("PT-br"), "en", "pt-PT", {"pt-PT", "en"}},
      {"leading hyphen dropped", QStringLiteral("-de"), "en", "de", {"de", "en"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VeskLanguageDirection::resolve(c.detected, c.first, c.second), c.expected) << c.name;
  }
  EXPECT_TRUE(VeskLanguageDirection::matches("EN-gb", "en"));
  // An underscore does not end the base code, so "en_US" is compared as a whole and differs from
  // "en".
  EXPECT_FALSE(VeskLanguageDirection::matches("en_US", "en"));
  EXPECT_TRUE(VeskLanguageDirection::matches("--", "--"));
}

TEST(VeskCaptureChoicesTest, CoverageAndCodesSplitOnlyAtHyphens) {
  EXPECT_EQ(VeskParakeetV3Coverage::languages().size(), 25);
  EXPECT_TRUE(VeskParakeetV3Coverage::covers("PT-br"));
  EXPECT_TRUE(VeskParakeetV3Coverage::covers("uk"));
  EXPECT_FALSE(VeskParakeetV3Coverage::covers("ar"));
  EXPECT_FALSE(VeskParakeetV3Coverage::covers(""));
  EXPECT_FALSE(VeskParakeetV3Coverage::covers("pt_BR"));

  struct Case {
    const char* tag;
    const char* base;
    bool english, arabic;
  };
  // The base code is the first non-empty piece between hyphens, in lower case: "-fr" gives "fr". A
  // tag made of hyphens alone has no such piece and comes back whole, while "EN_us" stays one
  // piece and so is not English.
  const Case cases[] = {
      {"EN_us", "en_us", false, false}, {"En", "en", true, false},    {"en-US", "en", true, false},
      {"AR-eg", "ar", false, true},     {"-fr", "fr", false, false},  {"zh-Hant-TW", "zh", false, false},
      {"", "", false, false},           {"---", "---", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VeskRecognizerChoice::baseCode(QString::fromUtf8(c.tag)), QString::fromUtf8(c.base)) << c.tag;
    EXPECT_EQ(VeskRecognizerChoice::isEnglish(QString::fromUtf8(c.tag)), c.english) << c.tag;
    EXPECT_EQ(VeskRecognizerChoice::isArabic(QString::fromUtf8(c.tag)), c.arabic) << c.tag;
  }
}

TEST(VeskCaptureChoicesTest, RecognizerChoiceTakesTheFirstStepThatApplies) {
  struct Case {
    const char* name;
    bool translation;
    QStringList languages;
    bool moonshine;
    VeskRecognizerChoice expected;
  };
  // Rows are chosen so that a wrong order of steps shows. Translation off wins even over Japanese,
  // and English alone streams before the covered languages reach the multilingual model. Arabic
  // gets its own model only when that is available and no other language stands beside it. A
  // single uncovered tag, such as "ko" among "fr" and "de", sends the whole list to Whisper.
  const Case cases[] = {
      {"translation off", false, {"ja"}, true, VeskRecognizerChoice::englishStreaming},
      {"English and German", true, {"en-US", "de-DE"}, false, VeskRecognizerChoice::multilingual},
      {"Japanese", true, {"ja"}, true, VeskRecognizerChoice::whisperChunked},
      {"Arabic with the Arabic model", true, {"ar"}, true, VeskRecognizerChoice::moonshineArabic},
      {"Arabic without it", true, {"ar"}, false, VeskRecognizerChoice::whisperChunked},
      {"English beside Arabic", true, {"en", "ar"}, true, VeskRecognizerChoice::whisperChunked},
      {"two Arabic tags", true, {"ar-EG", "AR"}, true, VeskRecognizerChoice::moonshineArabic},
      {"English only", true, {"en", "EN-gb"}, false, VeskRecognizerChoice::englishStreaming},
      {"no languages", true, {}, true, VeskRecognizerChoice::englishStreaming},
      {"one uncovered among covered", true, {"fr", "de", "ko"}, false, VeskRecognizerChoice::whisperChunked},
      {"an underscore tag is not covered", true, {"pt_BR"}, false, VeskRecognizerChoice::whisperChunked},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VeskRecognizerChoice::resolve(c.translation, c.languages, c.moonshine).rawValue(), c.expected.rawValue())
        << c.name;
  }
}

TEST(VeskCaptureChoicesTest, RecognizersReadTheirRawValuesAndNameTheirModels) {
  struct Case {
    const char* raw;
    const char* model;
  };
  const Case cases[] = {
      {"englishStreaming", "Parakeet"},
      {"multilingual", "Multilingual Parakeet"},
      {"moonshineArabic", "Moonshine Arabic"},
      {"whisperChunked", "Whisper"},
  };
  for (const Case& c : cases) {
    const auto choice = VeskRecognizerChoice::fromRawValue(QString::fromUtf8(c.raw));
    // The assertion must stop the test here, since the next lines dereference the optional.
    ASSERT_TRUE(choice) << c.raw;
    EXPECT_EQ(choice->rawValue(), QString::fromUtf8(c.raw));
    EXPECT_EQ(choice->modelName(), QString::fromUtf8(c.model));
  }
  EXPECT_FALSE(VeskRecognizerChoice::fromRawValue("whisper"));
  EXPECT_FALSE(VeskRecognizerChoice::fromRawValue("Multilingual"));
}
