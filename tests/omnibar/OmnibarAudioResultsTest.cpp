/*
 * Checks how the omnibar model turns live sessions and a document's narrations into rows. The
 * fixture hands the model callbacks that return its own lists and note what they were asked for,
 * so a test fills the lists, calls for a refresh, and reads both the rows and the requests. Rows
 * are compared in order, since live sessions must stand above narrations and use up the shared
 * room first. The label test at the end needs no fixture, as it calls the model's static function.
 */
#include "omnibar/OmnibarModel.h"
#include "platform/DateFormatting.h"

#include <gtest/gtest.h>

namespace {

LiveSessionSummary liveSession(const QString& id, const QString& documentTitle, qint64 durationMs,
                               std::optional<QString> intent = std::nullopt) {
  LiveSessionSummary session;
  session.folder = QUrl::fromLocalFile("/sessions/" + id);
  session.manifest.id = id;
  session.manifest.documentTitle = documentTitle;
  session.manifest.durationMs = durationMs;
  session.manifest.startedAt = QDateTime(QDate(2025, 3, 4), QTime(9, 30));
  // Without an intent the row falls back to the document's title, which the tests below rely on.
  if (intent) session.intent = LiveSessionIntent{*intent, {}, {}};
  return session;
}

PersistedVoiceSession narration(const QString& id, int pageStart, int pageEnd, const QString& provider = "kokoro",
                                const QString& voice = "af_heart") {
  return {id,       "doc-1", "Manual",     pageStart,    pageEnd,
          provider, voice,   std::nullopt, std::nullopt, QDateTime(QDate(2025, 3, 5), QTime(14, 0))};
}

}  // namespace

class OmnibarAudioResultsTest : public ::testing::Test {
 protected:
  OmnibarAudioResultsTest() {
    OmnibarRuntime runtime;
    runtime.currentDocumentId = [] { return QString("doc-1"); };
    // The callback reads `live` when it is called, so a test may fill the list after the model is
    // built.
    runtime.recentLiveSessions = [this](int limit) {
      asked.append(QStringLiteral("live %1").arg(limit));
      return live;
    };
    runtime.voiceSessions = [this](const QString& documentId, int limit) {
      asked.append(QStringLiteral("voice %1 %2").arg(documentId).arg(limit));
      return narrations;
    };
    model = std::make_unique<OmnibarModel>(runtime);
  }
  QStringList titles(const QString& query) {
    model->refreshAudioResults(query);
    QStringList titles;
    for (const OmnibarResult& row : model->results()) titles.append(row.title);
    return titles;
  }

  QList<LiveSessionSummary> live;
  QList<PersistedVoiceSession> narrations;
  QStringList asked;
  // Declared last and so destroyed first, while the fields its callbacks read still exist.
  std::unique_ptr<OmnibarModel> model;
};

TEST_F(OmnibarAudioResultsTest, LiveSessionsComeFirstThenTheDocumentsNarrations) {
  // 61'000 ms is 61 s, shown as 1:01. 3'599'999 ms is a millisecond short of an hour and must read
  // 59:59: the fraction is dropped, not rounded up.
  live = {liveSession("s2", "Physics", 61'000, QString("  Lecture 3  ")), liveSession("s1", "Physics", 3'599'999)};
  narrations = {narration("n1", 4, 6)};

  EXPECT_EQ(titles(""), QStringList({"Lecture 3", "Physics", "p.4-6"}));
  // The narrations are still asked for with 100, though two live rows are already there.
  EXPECT_EQ(asked, QStringList({"live 100", "voice doc-1 100"}));
  const QList<OmnibarResult>& rows = model->results();
  const QString started = DateFormatting::abbreviatedDateShortTime(live[0].manifest.startedAt);
  EXPECT_EQ(rows[0].id, "live-audio:s2");
  EXPECT_EQ(rows[0].detail, "Live · 1:01 · " + started);
  EXPECT_EQ(rows[1].detail, "Live · 59:59 · " + started);
  EXPECT_EQ(rows[0].icon, "waveform.circle");
  EXPECT_EQ(rows[0].badge, "OPEN");
  ASSERT_TRUE(rows[0].as<OmnibarResult::LiveAudio>());
  EXPECT_EQ(rows[0].as<OmnibarResult::LiveAudio>()->session, live[0]);
  EXPECT_EQ(rows[2].id, "voice-audio:n1");
  EXPECT_EQ(rows[2].detail, "kokoro · af_heart · " + DateFormatting::abbreviatedDateShortTime(narrations[0].createdAt));
  EXPECT_EQ(rows[2].icon, "waveform");
  EXPECT_EQ(rows[2].badge, "PLAY");
  EXPECT_EQ(rows[2].as<OmnibarResult::VoiceAudio>()->session, narrations[0]);
}

TEST_F(OmnibarAudioResultsTest, TheQueryKeepsRowsWhoseNameOrLabelsContainIt) {
  live = {liveSession("a", "Reading p.1 aloud", 1000), liveSession("b", "Other", 1000, QString(" ")),
          liveSession("c", "Other", 1000, QString("Review P.1"))};
  narrations = {narration("n1", 1, 1), narration("n12", 12, 12), narration("n13", 1, 3), narration("n21", 21, 21),
                narration("voice", 30, 30, "elevenlabs", "Rachel")};
  // The query is trimmed, then looked for inside the name with case ignored: p.12 and p.1-3
  // contain "p.1", p.21 does not.
  EXPECT_EQ(titles("  p.1 "), QStringList({"Reading p.1 aloud", "Review P.1", "p.1", "p.12", "p.1-3"}));
  EXPECT_EQ(titles("RACHEL"), QStringList({"p.30"})) << "the voice label counts too";
  // One row, not two: session c also belongs to the document Other, but its intent took over the
  // name and the document's title no longer counts.
  EXPECT_EQ(titles("other"), QStringList({"Other"})) << "a blank intent names the session after its document";
}

TEST_F(OmnibarAudioResultsTest, AHundredLiveSessionsLeaveNoRoomForNarrations) {
  for (int i = 0; i < 100; ++i) live.append(liveSession(QString::number(i), "Talk", 1000));
  narrations = {narration("n1", 1, 1)};
  model->refreshAudioResults("");
  EXPECT_EQ(model->results().size(), 100);
  EXPECT_TRUE(model->results().last().is<OmnibarResult::LiveAudio>());
}

TEST(OmnibarAudioLabels, NarrationVoicesAreDescribedByWhatIsKnown) {
  // Both parts are trimmed, blank ones are left out, and the separator appears when two remain;
  // with neither, a fixed label stands in.
  const struct {
    const char* provider;
    const char* voice;
    const char* label;
  } cases[] = {
      {"kokoro", "af_heart", "kokoro · af_heart"},
      {"", " slt ", "slt"},
      {" flite ", "", "flite"},
      {" ", "", "Voice audio"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OmnibarModel::voiceSessionLabel(narration("x", 1, 1, c.provider, c.voice)), c.label) << c.provider;
  }
}
