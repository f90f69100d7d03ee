#include "DatabaseFixture.h"

#include <gtest/gtest.h>

class VoiceSessionStorageTest : public DatabaseTest {
 protected:
  // Nothing in the application writes these rows yet; the test writes them as narration would.
  void recording(const char* id, const char* doc, int start, int end, const char* provider, const char* voice,
                 std::optional<QString> audio, double createdAt) {
    Statement insert = db->prepare(
        "INSERT INTO voice_session (id, doc_id, doc_title, page_start, page_end, provider, voice_name, "
        "estimated_cost_usd, audio_path, created_at) VALUES (?, ?, 'Book', ?, ?, ?, ?, NULL, ?, ?);");
    insert.bindAll(QString(id), QString(doc), start, end, QString(provider), QString(voice), audio, createdAt);
    ASSERT_TRUE(insert.run());
  }
  void SetUp() override {
    DatabaseTest::SetUp();
    recording("p3-old", "doc", 3, 3, "kokoro", "af_heart", "/a/p3-old.wav", 100);
    recording("p3-new", "doc", 3, 3, "elevenlabs", "Rachel", "/a/p3-new.mp3", 300);
    recording("p3-5", "doc", 3, 5, "kokoro", "af_heart", "/a/p3-5.wav", 400);
    recording("p3-noaudio", "doc", 3, 3, "kokoro", "af_heart", std::nullopt, 500);
    recording("p3-empty", "doc", 3, 3, "kokoro", "af_heart", QString(""), 600);
    recording("p1", "doc", 1, 1, "kokoro", "af_heart", "/a/p1.wav", 200);
    recording("other", "other", 3, 3, "kokoro", "af_heart", "/a/o.wav", 700);
  }
  static QStringList ids(const QList<PersistedVoiceSession>& sessions) {
    QStringList result;
    for (const auto& s : sessions) result << s.id;
    return result;
  }
};

TEST_F(VoiceSessionStorageTest, ListsAreNewestFirstOrByPageRange) {
  EXPECT_EQ(ids(db->recentVoiceSessions(3)), QStringList({"other", "p3-empty", "p3-noaudio"}));
  EXPECT_EQ(ids(db->recentVoiceSessions(0)), QStringList({"other"}));
  EXPECT_EQ(ids(db->voiceSessions("doc", 10)),
            QStringList({"p1", "p3-empty", "p3-noaudio", "p3-new", "p3-old", "p3-5"}));
  const auto p1 = db->voiceSessions("doc", 1).first();
  EXPECT_EQ(p1.audioPath, "/a/p1.wav");
  EXPECT_EQ(p1.estimatedCostUSD, std::nullopt);
  EXPECT_EQ(p1.createdAt, Statement::instantFromSeconds(200));
  EXPECT_EQ(ids(db->voiceSessions("doc", 10)).count("p3-noaudio"), 1) << "lists include rows without audio";
}

TEST_F(VoiceSessionStorageTest, SinglePageLookupNeedsAudioAndMatchesGivenProviderAndVoice) {
  const struct {
    int page;
    std::optional<QString> provider, voice;
    std::optional<QString> expected;
  } cases[] = {
      {3, std::nullopt, std::nullopt, "p3-new"},  // newest with audio; 3-5 and audio-less rows never
      {3, "   ", "\n", "p3-new"},                 // blank counts as absent
      {3, " kokoro ", std::nullopt, "p3-old"},    // trimmed, then exact
      {3, "Kokoro", std::nullopt, std::nullopt},
      {3, "kokoro", "Rachel", std::nullopt},
      {4, std::nullopt, std::nullopt, std::nullopt},
      {1, "kokoro", "af_heart", "p1"},
  };
  for (const auto& c : cases) {
    const auto found = db->savedVoiceSession("doc", c.page, c.provider, c.voice);
    EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.expected)
        << c.page << " " << c.provider.value_or("-").toStdString() << " " << c.voice.value_or("-").toStdString();
  }
}

TEST_F(VoiceSessionStorageTest, DeletingByIds) {
  ASSERT_TRUE(db->deleteVoiceSessions({"p3-old", "missing", "p1"}));
  ASSERT_TRUE(db->deleteVoiceSessions({}));
  EXPECT_EQ(ids(db->voiceSessions("doc", 10)), QStringList({"p3-empty", "p3-noaudio", "p3-new", "p3-5"}));
  EXPECT_EQ(db->recentVoiceSessions(10).size(), 5);
}
