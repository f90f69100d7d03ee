/*
 * Drives the narrator's local speech generation from request to loaded audio and checks chunking,
 * engine, voice and language choice, recovery from failures and the bookkeeping that playback
 * uses. The GenerationTest cases script a fake speech service, start a run, step the clock until
 * its task is ready, then compare the recorded calls, the published snapshots and the narrator's
 * sync lists. A script must be in place before its run starts, and pages that a run appends to
 * must be loaded first. The ServiceNarrationTest cases use the real model service and wait on the
 * event loop instead, so they judge measured audio.
 */
#include "LocalSpeechFake.h"
#include "NarratorFixture.h"
#include "documents/text/PDFDriver.h"
#include "model_service/ModelServicePaths.h"
#include "model_service/TarnwickModelServiceClient.h"
#include "platform/audio/AudioFileReader.h"
#include "platform/language/Characters.h"

#include <QCoroTask>

using namespace std::chrono_literals;

namespace {

using Step = std::pair<QString, std::optional<double>>;

// Letters, spaces and a closing full stop, exactly `length` characters; `seed` varies the words.
QString prose(int length, int seed = 0) {
  // Neighbouring words differ, so prose with different seeds starts with different words; seeds 15
  // apart give the same text.
  static const QStringList words{"amber",  "bright", "cedar", "dune",    "ember",  "fern",  "grove",  "harbor",
                                 "island", "jade",   "kelp",  "lantern", "meadow", "north", "orchard"};
  QString text;
  // Overshoots on purpose, then cuts back: for length 12 the loop stops at "amber bright ", which
  // is cut to 11 characters and ends as "Amber brigh." with the full stop.
  for (int k = seed; text.size() < length; ++k) text += words[k % words.size()] + QLatin1Char(' ');
  // One place is kept for the full stop. The length must be at least 2, because the first letter
  // is written below.
  text.truncate(length - 1);
  // A cut that lands just after a word leaves a trailing space, which trimming would lose from the
  // count. Length 7 gives "amber " and so "Ambera.", still exactly 7.
  if (text.endsWith(QLatin1Char(' '))) text[text.size() - 1] = QLatin1Char('a');
  text[0] = text[0].toUpper();
  return text + QLatin1Char('.');
}

// Fills both fields of a failure the way the service client's errors fill them: a debug
// description that wraps the message, then the bare message. Tests expect the bare message to
// reach the user.
LocalSpeechFailure serviceFailure(const QString& message) {
  return {QStringLiteral("ClientError(message: \"%1\", retryable: true, code: none)").arg(message), message};
}

// Counts the voice-* folders directly under the model service's output folder. It gives 0 when
// that folder cannot be determined, and it counts whatever is there, so a leftover from an earlier
// test shows up in a later one.
int leftoverGenerationWorkFolders() {
  const auto root = ModelServicePaths::outputFolder();
  if (!root) return 0;
  return int(QDir(*root).entryList({"voice-*"}, QDir::Dirs | QDir::NoDotAndDotDot).size());
}

}  // namespace

// Puts a scripted speech service behind the narrator and adds helpers to start a local run, finish
// it on the test clock and read back what was published.
class GenerationTest : public NarratorTest {
 protected:
  // The raw pointer is taken before the fake is moved into the narrator, because the tests still
  // need to script it and read its calls afterwards.
  GenerationTest() {
    auto fake = std::make_unique<LocalSpeechFake>(clock);
    speech = fake.get();
    narrator->setLocalSpeechService(std::move(fake));
  }

  // Runs the clock in look-ahead steps until the task is done.
  template <typename T>
  T settle(QCoro::Task<T>& task) {
    // The bound of 400 steps is 48 seconds of clock time, so a run that never ends fails the test
    // instead of looping for good. Events are processed after each step so that work queued by the
    // clock can go on before the next one.
    for (int i = 0; i < 400 && !task.isReady(); ++i) {
      advance(0.12);
      QCoreApplication::processEvents();
    }
    EXPECT_TRUE(task.isReady());
    // The task is moved from, so the caller must not use it again after settling it.
    return QCoro::waitFor(std::move(task));
  }

  // Starts a local run and settles it before returning, so the calls and snapshots are complete
  // when a test looks at them. When pages are given they are what is spoken, which is why such
  // tests pass "unused" as the text.
  Result<void> local(const QString& text, const QString& voice = "af_heart", const QString& engine = "kokoro",
                     const QList<VoiceNarrator::PageText>& pages = {}, bool appending = false) {
    auto running = narrator->synthesizeLocally(text, voice, "default", engine, pages, appending);
    return settle(running);
  }

  // The (status, progress) steps the player showed, repeats folded.
  QList<Step> steps(qsizetype from = 0) const {
    // Only neighbouring repeats are folded: a step that comes back after a different one is listed
    // again, so the result still shows the order of changes. `from` skips snapshots published
    // before a given point.
    QList<Step> seen;
    for (qsizetype i = from; i < published.size(); ++i) {
      const Step step{published[i].generationStatus, published[i].generationProgress};
      if (seen.isEmpty() || seen.last() != step) seen.append(step);
    }
    return seen;
  }

  // Looks at the raw snapshots, so a status that was up for a single publication still counts.
  // Pass the size of `published` at some moment as `from` to ask only about what came later.
  bool showed(const QString& status, qsizetype from = 0) const {
    return std::any_of(published.begin() + from, published.end(),
                       [&](const VoicePlaybackSnapshot& snapshot) { return snapshot.generationStatus == status; });
  }

  // Not owned: it points at the service handed to the narrator, and is usable as long as the
  // narrator keeps that service.
  LocalSpeechFake* speech = nullptr;
};

TEST_F(GenerationTest, ALocalRunShowsEachChunkAndPlaysThemInOrderLeavingNoWorkFolder) {
  // Three sentences of 200 characters, the last in a paragraph of its own. They make four chunks,
  // since the first sentence is spoken in two parts.
  const QString text = prose(200, 0) + " " + prose(200, 3) + "\n\n" + prose(200, 6);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(local(text));
  const QString log = QString::fromStdString(testing::internal::GetCapturedStdout());

  // The first chunk, which playback waits for, is cut short; the rest of it follows.
  ASSERT_EQ(speech->calls.size(), 4);
  for (const auto& call : speech->calls) {
    EXPECT_EQ(call.voice, "af_heart");
    EXPECT_EQ(call.speed, 1.0f);
    EXPECT_LE(Characters::count(call.text), VoiceNarrator::kokoroChunkLength);
  }
  // The cut point is read from the first call rather than fixed here, so the test holds for any
  // break within the limit.
  const int lead = int(Characters::count(speech->calls[0].text));
  EXPECT_LE(lead, VoiceNarrator::firstChunkLength);
  // The two parts joined by one space give the sentence back, so the cut dropped just the space it
  // was made at.
  EXPECT_EQ(speech->calls[0].text + " " + speech->calls[1].text, prose(200, 0));
  EXPECT_EQ(speech->calls[2].text, prose(200, 3));
  // Progress is finished chunks over all chunks, so a chunk shows its status first with the old
  // fraction and then with the new one: chunk 2 goes from 1/4 to 2/4. The first chunk differs, as
  // its status gives way to "Preparing first audio…" while progress is still 0. The empty status
  // without progress marks the end of the run.
  const QList<Step> expected{{"Generating chunk 1 of 4...", 0.0},     {"Preparing first audio…", 0.0},
                             {"Preparing first audio…", 1.0 / 4},     {"Generating chunk 2 of 4...", 1.0 / 4},
                             {"Generating chunk 2 of 4...", 2.0 / 4}, {"Generating chunk 3 of 4...", 2.0 / 4},
                             {"Generating chunk 3 of 4...", 3.0 / 4}, {"Generating chunk 4 of 4...", 3.0 / 4},
                             {"Generating chunk 4 of 4...", 1.0},     {"", std::nullopt}};
  EXPECT_EQ(steps(), expected);
  EXPECT_EQ(narrator->snapshot().engineDescription, "Kokoro · af_heart");
  EXPECT_EQ(narrator->chunkDurations().size(), 4u);
  // The space at the cut belongs to neither part, so the first sentence counts 199 characters:
  // lead plus 199 - lead. With two whole sentences of 200 the total is 599; separators between
  // chunks are not counted either.
  EXPECT_EQ(narrator->syncChunkChars(), (QList<int>{lead, 199 - lead, 200, 200}));
  EXPECT_EQ(narrator->syncTotalChars(), 599);
  EXPECT_EQ(leftoverGenerationWorkFolders(), 0);

  // The log text is compared literally, including the space before the first line break. The match
  // stops at "genID=" because the number after it differs from run to run.
  EXPECT_TRUE(
      log.startsWith("[Speech:Kokoro] local synthesis entered, engine=default\n"
                     "[Speech:Kokoro] sanitized text: '" +
                     text.left(80) + "' \n[Speech:Kokoro] starting synthesis loop, 4 chunk(s), genID="))
      << log.toStdString();
  // Log indexes start at 0 while the shown status starts at 1. Index 2 is the second sentence,
  // because the first one took up indexes 0 and 1, and the same index names the file
  // chunk-002.wav.
  EXPECT_TRUE(log.contains("[Speech:Kokoro] loop iteration idx=2, chunk='" + prose(200, 3).left(40) +
                           "'\n"
                           "[Speech:Kokoro] synthesizeKokoroAudioFile called, index=2 voice=af_heart\n"
                           "[KokoroLocal] synthesizeFile idx=2 voice=af_heart text='" +
                           prose(200, 3).left(40) + "'\n[KokoroLocal] service wrote chunk-002.wav\n"));
}

TEST_F(GenerationTest, APageRunCountsChunksWithinThePageAndCarriesTheirPlaceInThePageText) {
  // The number in the heading makes the spoken text longer than the raw text: "12" becomes
  // "twelve", so 18 characters on the page are spoken as 22. This keeps spoken counts and page
  // positions from agreeing by accident.
  const QString page = "Chapter 12 begins. " + prose(200, 1) + " " + prose(150, 4);
  ASSERT_TRUE(local("unused", "af_heart", "kokoro", {{12, page}}));
  EXPECT_TRUE(showed("Generating p.12, chunk 3..."));
  EXPECT_EQ(narrator->syncChunkPages(), (QList<std::optional<int>>{12, 12, 12}));
  // The short first chunk is its first sentence, spoken as normalised and placed in the page.
  ASSERT_EQ(speech->calls.size(), 3);
  EXPECT_EQ(speech->calls[0].text, "Chapter twelve begins.");
  EXPECT_EQ(speech->calls[1].text, prose(200, 1));
  // Totals count spoken characters: 22 for the normalised heading, then 200 and 150 for the two
  // sentences.
  EXPECT_EQ(narrator->syncPageTotalChars().value(12), 22 + 350);
  ASSERT_EQ(narrator->syncChunkRawRanges().size(), 3);
  // The raw range indexes the page as written, not as spoken, so it has to give back "12" rather
  // than "twelve". Highlighting by spoken length would drift by four characters from here on.
  EXPECT_EQ(narrator->syncChunkRawRanges()[0]->in(page), u"Chapter 12 begins.");
  EXPECT_EQ(narrator->syncChunkRawTexts()[0], QString("Chapter 12 begins."));
  EXPECT_EQ(narrator->syncChunkRawRanges()[1]->in(page), prose(200, 1));
  EXPECT_EQ(narrator->syncChunkRawRanges()[2]->in(page), prose(150, 4));
  EXPECT_EQ(narrator->snapshot().pageEnd, 12);
}

TEST(ShortFirstChunkTest, OnlyALongFirstChunkIsCutAtItsBestBreakWithinTheLimit) {
  using Chunk = VoiceNarrator::ChunkDescriptorWithRange;
  // Builds a chunk the way a page run would hold it: the normalised text to speak, the range in
  // the page and the raw text of that range, all taken from one slice so that they agree at the
  // start.
  const auto onPage = [](const QString& page, qsizetype start, qsizetype length) {
    const QString raw = page.mid(start, length);
    return Chunk{3, VoiceNarrator::normalizeForSpeech(raw), TextRange{start, length}, raw};
  };
  // The comma takes the place of the first sentence's full stop, so the first clause is 90
  // characters including the comma and the whole text is 181. The comma is then the only
  // punctuation inside the text where it can be broken.
  const QString clause = prose(90, 2).chopped(1) + ", " + prose(90, 5);
  // The symbols end in a full stop, which would be a tempting break, but a piece made of them
  // alone would have nothing to speak. The text is therefore expected to stay one chunk.
  const QString symbols = "★ ☆ ♫ ★ ☆ ♫. " + prose(150, 1);
  struct Case {
    const char* name;
    QString page;
    QStringList spoken;  // what each resulting chunk says
  };
  // An empty `spoken` list means the pieces are not named in advance; such a case is held just to
  // the general checks in the loop.
  const QList<Case> cases{
      {"short enough", prose(120), {prose(120)}},
      {"at a clause", clause, {prose(90, 2).chopped(1) + ",", prose(90, 5)}},
      {"at words", prose(250, 7), {}},
      {"a piece with nothing to say", symbols, {VoiceNarrator::normalizeForSpeech(symbols)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A second chunk goes along to show that it comes back unchanged; the loop below leaves it out
    // by stopping one short of the end.
    const Chunk second = onPage("Next.", 0, 5);
    const QList<Chunk> cut = VoiceNarrator::withShortFirstChunk({onPage(c.page, 0, c.page.size()), second});
    ASSERT_GE(cut.size(), 2);
    EXPECT_EQ(cut.last(), second) << "only the first chunk is cut";
    QStringList spoken;
    for (qsizetype k = 0; k + 1 < cut.size(); ++k) {
      spoken.append(cut[k].text);
      // Each piece keeps its place in the page and says its own text.
      EXPECT_EQ(cut[k].rawRange->in(c.page), *cut[k].rawText);
      EXPECT_EQ(cut[k].text, VoiceNarrator::normalizeForSpeech(*cut[k].rawText));
      EXPECT_EQ(cut[k].page, 3);
    }
    if (!c.spoken.isEmpty()) {
      EXPECT_EQ(spoken, c.spoken);
    }
    // Three or more chunks mean that the first was really cut, and just then must it fit the
    // limit. An uncut chunk may be longer, as the one with symbols is.
    if (cut.size() > 2) {
      EXPECT_LE(Characters::count(spoken.first()), VoiceNarrator::firstChunkLength);
    }
    // The pieces joined by single spaces must equal the whole page normalised in one go, so
    // cutting first and normalising each piece later changes nothing that is heard.
    EXPECT_EQ(spoken.join(' '), VoiceNarrator::normalizeForSpeech(c.page)) << "nothing is lost or said twice";
  }
  EXPECT_TRUE(VoiceNarrator::withShortFirstChunk({}).isEmpty());
}

TEST_F(GenerationTest, TextWithNothingSpeakableFailsBeforeAnyFolderOrReset) {
  loadPages({{1.0, 1, 40}}, false);
  // The loaded page is there to be lost: a run that reset the player before checking its text
  // would change these durations.
  const auto before = narrator->chunkDurations();
  const Result<void> ran = local("★ ☆ ♫");
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().domain, "VoiceNarrator.Kokoro");
  EXPECT_EQ(ran.error().code, 22);
  EXPECT_EQ(ran.error().message, "No Kokoro-compatible text to synthesize");
  EXPECT_EQ(narrator->chunkDurations(), before);
  EXPECT_EQ(leftoverGenerationWorkFolders(), 0);
  EXPECT_TRUE(speech->calls.isEmpty());
}

TEST_F(GenerationTest, BlankChunksFailAFreshRunButEndAnAppendingOneNormally) {
  // The page holds whitespace only while the text argument has words, so the run gets past the
  // check for speakable text and fails for having no chunks.
  const QList<VoiceNarrator::PageText> blank{{2, "   \n  "}};
  const Result<void> fresh = local("Some words.", "af_heart", "supertonic", blank);
  ASSERT_FALSE(fresh);
  EXPECT_EQ(fresh.error(), (Error{"Supertonic-3 returned no playable audio", "VoiceNarrator", 21}));

  // With audio already loaded, an appending run that finds nothing to add is a normal end: it
  // succeeds, leaves the one loaded chunk alone and turns `generating` off.
  loadPages({{1.0, 1, 40}}, false);
  EXPECT_TRUE(local("Some words.", "af_heart", "kokoro", blank, true));
  EXPECT_EQ(narrator->chunkDurations().size(), 1u);
  EXPECT_FALSE(narrator->snapshot().generating);
}

TEST_F(GenerationTest, EngineAndVoiceChoices) {
  struct Case {
    QString engine, voice, sentEngine, sentVoice;
    QStringList checks;
  };
  // One voice counts as installed, so the table can tell a voice that is merely checked from one
  // that must also be fetched.
  speech->installed = {"bf_emma"};
  // Only the exact name "supertonic" selects that engine; "Supertonic" and "supertonic-3" go to
  // Kokoro. Supertonic voices are trimmed and upper-cased, so " f2 " becomes F2, and unknown ones
  // become M1. Kokoro voices are matched as they stand, so " am_adam" with its space falls back to
  // af_heart. A fallback to af_heart is sent without an installation check.
  const QList<Case> cases{
      {"supertonic", " f2 ", "supertonic", "F2", {}},
      {"supertonic", "X1", "supertonic", "M1", {}},
      {"supertonic", "", "supertonic", "M1", {}},
      {"Supertonic", "F2", "kokoro", "af_heart", {}},
      {"supertonic-3", "af_bella", "kokoro", "af_bella", {"af_bella"}},
      {"kokoro", "af_unknown", "kokoro", "af_heart", {}},
      {"kokoro", " am_adam", "kokoro", "af_heart", {}},
      {"kokoro", "bf_emma", "kokoro", "bf_emma", {"bf_emma"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.engine + "/" + c.voice).toStdString());
    // Calls and checks are cleared for each case, but `downloads` is kept, so the check after the
    // loop covers the whole table.
    speech->calls.clear();
    speech->voiceChecks.clear();
    ASSERT_TRUE(local("Hello there.", c.voice, c.engine));
    ASSERT_EQ(speech->calls.size(), 1);
    EXPECT_EQ(speech->calls[0].engine, c.sentEngine);
    EXPECT_EQ(speech->calls[0].voice, c.sentVoice);
    EXPECT_EQ(speech->voiceChecks, c.checks);
    if (c.sentEngine == "supertonic") {
      EXPECT_EQ(speech->calls[0].speed, 1.05f);
      EXPECT_EQ(speech->calls[0].language, "en");
      EXPECT_EQ(speech->calls[0].totalSteps, 8);
    }
  }
  EXPECT_EQ(speech->downloads, QStringList{"af_bella"}) << "only a missing voice is fetched";
}

// A page in another language goes to that language's voice with its own letters; English text,
// and a page only sprinkled with foreign names, to the English voice as always.
TEST_F(GenerationTest, EachRunIsSpokenInTheLanguageItsTextIsWrittenIn) {
  const QString german = QString::fromUtf8(
      "Die Funktion gibt die Summe der Elemente zurück und wird in den meisten Beispielen verwendet. "
      "Sie ist für große Matrizen nicht geeignet.");
  const QString english = "Johannes Zarl and Michael Zeising wrote the function, and it is used in the examples.";
  struct Case {
    QString engine;
    QString text;
    QList<VoiceNarrator::PageText> pages;
    QString language;
    QString firstWords;
  };
  // English is sent to Kokoro as an empty language and to Supertonic as "en", while German is "de"
  // for both. The case with "unused" shows that the language is judged from the pages when there
  // are any. The first words include "zurück", so a lost umlaut would fail the test.
  const QList<Case> cases{
      {"kokoro", german, {}, "de", QString::fromUtf8("Die Funktion gibt die Summe der Elemente zurück")},
      {"kokoro", "unused", {{3, german}}, "de", QString::fromUtf8("Die Funktion gibt die Summe der Elemente zurück")},
      {"supertonic", german, {}, "de", QString::fromUtf8("Die Funktion gibt die Summe der Elemente zurück")},
      {"kokoro", english, {}, "", "Johannes Zarl and Michael Zeising wrote"},
      {"supertonic", english, {}, "en", "Johannes Zarl and Michael Zeising wrote"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.engine + " " + c.text.left(20)).toStdString());
    speech->calls.clear();
    ASSERT_TRUE(local(c.text, "af_heart", c.engine, c.pages));
    ASSERT_FALSE(speech->calls.isEmpty());
    for (const auto& call : speech->calls) EXPECT_EQ(call.language, c.language);
    EXPECT_TRUE(speech->calls[0].text.startsWith(c.firstWords)) << speech->calls[0].text.toStdString();
  }
}

TEST_F(GenerationTest, SupertonicCommaRule) {
  struct Case {
    QString text;
    bool nextOnSamePage;
    QString sent;
  };
  const QString seventy = prose(70);
  // 68 characters and an "x" make 69, one below the length at which the comma stops being added.
  // The "x" also hides the full stop, as text that already ends in punctuation gets no comma.
  const QString sixtyNine = prose(68) + "x";
  // A comma is added just when the trimmed text is shorter than 70 characters, has no closing mark
  // and is followed by more on its page. The two long cases sit on either side of that limit: 69
  // characters get the comma and 70 do not.
  const QList<Case> cases{
      {"  Chapter 1 ", true, "Chapter 1,"},
      {"Chapter 1.", true, "Chapter 1."},
      {"Chapter 1:", true, "Chapter 1:"},
      {"Chapter 1", false, "Chapter 1"},
      {seventy.chopped(1) + "x", true, seventy.chopped(1) + "x"},
      {sixtyNine, true, sixtyNine + ","},
      {"Quoted «", true, "Quoted «"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VoiceNarrator::supertonicChunkText(c.text, c.nextOnSamePage), c.sent) << c.text.toStdString();
  }

  // The comma is sent, not counted: a heading followed on its page by more text.
  ASSERT_TRUE(local("unused", "F1", "supertonic", {{3, "Chapter 1\n\n" + prose(60)}}));
  ASSERT_EQ(speech->calls.size(), 2);
  EXPECT_EQ(speech->calls[0].text, "Chapter 1,");
  EXPECT_EQ(speech->calls[1].text, prose(60)) << "the page's last chunk goes unchanged";
  // "Chapter 1" is 9 characters although 10 were sent. Counting the comma would put the sync
  // position one character off the text.
  EXPECT_EQ(narrator->syncChunkChars().first(), 9);
}

TEST_F(GenerationTest, ContinuousLookAheadStaysWithinTwoPagesOfPlaybackAndStopsAtTheStopPage) {
  loadPages({{1.0, 3, 20}, {1.0, 4, 20}}, false);
  narrator->setContinuousMode(true, false, false);
  auto running =
      narrator->synthesizeLocally("unused", "af_heart", "default", "kokoro", {{5, prose(50)}, {6, prose(50, 2)}}, true);
  // Events are processed without moving the clock, so a first call that shows up here cannot have
  // waited for a look-ahead step.
  QCoreApplication::processEvents();
  ASSERT_EQ(speech->calls.size(), 1) << "page 5 is two ahead of page 3 and does not wait";
  advance(2.0);
  EXPECT_EQ(speech->calls.size(), 1) << "page 6 waits while page 3 plays";
  EXPECT_EQ(narrator->snapshot().generationStatus, "Generating p.5, chunk 1...") << "waiting changes no status";
  // Moving playback to page 4 brings page 6 within two pages, and a single look-ahead step of 0.12
  // seconds is then enough for the waiting run to send it.
  ASSERT_TRUE(narrator->seekToPage(4, 0.1));
  advance(0.12);
  EXPECT_EQ(speech->calls.size(), 2);
  EXPECT_TRUE(settle(running));
  EXPECT_EQ(narrator->syncChunkPages(), (QList<std::optional<int>>{3, 4, 5, 6}));

  // Leaving continuous mode on page 5 makes the next run end at page 6's first chunk.
  speech->calls.clear();
  loadPages({{1.0, 5, 20}}, false);
  // Continuous mode is switched on and off again because leaving it is what records the page being
  // played, 5, as the page to stop after.
  narrator->setContinuousMode(true, false, false);
  narrator->setContinuousMode(false, false, false);
  ASSERT_EQ(narrator->continuousStopAfterPage(), 5);
  EXPECT_TRUE(local("unused", "af_heart", "kokoro", {{5, prose(40)}, {6, prose(40, 1)}, {7, prose(40, 2)}}, true));
  ASSERT_EQ(speech->calls.size(), 1);
  // One 5 is the loaded page and the other the newly spoken chunk. Page 6 is never sent to the
  // service, and the run still ends as a success.
  EXPECT_EQ(narrator->syncChunkPages(), (QList<std::optional<int>>{5, 5}));
  EXPECT_EQ(leftoverGenerationWorkFolders(), 0);
}

TEST_F(GenerationTest, ANewerRunSupersedesOneMidChunkWithoutItsChunk) {
  speech->holdSeconds = 1;
  auto first =
      narrator->synthesizeLocally(prose(200) + " " + prose(200, 2), "af_heart", "default", "kokoro", {}, false);
  // Half a second into a hold of one second, so the first run is still waiting for its chunk when
  // the second one starts.
  advance(0.5);
  auto second = narrator->synthesizeLocally(prose(100, 5), "af_heart", "default", "kokoro", {}, false);
  // Both runs share the clock, so settling the first moves the second along as well. The first
  // must end as a cancellation, which callers can tell from a real failure.
  const Result<void> firstEnd = settle(first);
  ASSERT_FALSE(firstEnd);
  EXPECT_TRUE(NarrationCancellation::isCancellation(firstEnd.error()));
  EXPECT_TRUE(settle(second));
  EXPECT_EQ(narrator->syncChunkChars(), QList<int>{100}) << "only the newer run's chunk is loaded";
  EXPECT_EQ(narrator->syncTotalChars(), 100);
  EXPECT_EQ(leftoverGenerationWorkFolders(), 0);
}

TEST_F(GenerationTest, FailedChunksAreRetriedSplitOrEndTheRun) {
  struct Case {
    const char* name;
    QString engine;
    QList<int> chunkLengths;  // on one page
    int failingChunk;         // index into chunkLengths
    QString failure;          // the service's message, for every try of that chunk's text
    int failures;             // how many tries of that text fail
    bool succeeds;
    int longestPiece;  // when split
    QString status;    // shown during recovery
  };
  // Messages are matched whatever their case. A pronunciation failure is tried once more and then
  // split if the text is over 40 characters: 40 ends the run, 41 gives pieces of at most 36. Too
  // many tokens splits 100 characters but not 60, and an inference failure splits 120 but not 40,
  // both without a second try. Any other message ends the run at once, and so does a pronunciation
  // failure from Supertonic.
  const QList<Case> cases{
      {"g2p twice, short", "kokoro", {30}, 0, "G2P failed", 2, false, 0, "Retrying Kokoro pronunciation…"},
      {"g2p twice, 60", "kokoro", {60}, 0, "g2p failed", 2, true, 36, "Recovering a difficult pronunciation…"},
      {"g2p twice, 40", "kokoro", {40}, 0, "grapheme-to-phoneme failed", 2, false, 0, "Retrying Kokoro pronunciation…"},
      {"g2p twice, 41", "kokoro", {41}, 0, "g2p failed", 2, true, 36, "Recovering a difficult pronunciation…"},
      {"tokens at 60", "kokoro", {60}, 0, "too many tokens", 1, false, 0, ""},
      {"tokens at 100", "kokoro", {100}, 0, "Too Many Tokens", 1, true, 80, "Splitting dense text into 2 chunks..."},
      {"tokens at 200",
       "kokoro",
       {100, 200},
       1,
       "too many tokens",
       1,
       true,
       100,
       "Splitting dense text into 3 chunks..."},
      {"inference at 120",
       "kokoro",
       {120},
       0,
       "aneProgramPROCESSRequest",
       1,
       true,
       80,
       "Recovering Kokoro audio inference…"},
      {"inference at 40", "kokoro", {40}, 0, "ANEProgramProcessRequest", 1, false, 0, ""},
      {"unknown kind", "kokoro", {120}, 0, "socket closed", 1, false, 0, ""},
      {"third of ten",
       "kokoro",
       {100, 200, 200, 200, 200, 200, 200, 200, 200, 200},
       2,
       "too many tokens",
       1,
       true,
       100,
       "Splitting dense text into 11 chunks..."},
      {"supertonic g2p", "supertonic", {60}, 0, "grapheme-to-phoneme failed", 1, false, 0, ""},
      {"supertonic tokens at 60", "supertonic", {60}, 0, "too many tokens", 1, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    published.clear();
    speech->calls.clear();
    QStringList parts;
    // The seed is the chunk's index, so even chunks of equal length differ and the failure script
    // hits the intended one alone.
    for (int k = 0; k < c.chunkLengths.size(); ++k) parts.append(prose(c.chunkLengths[k], k));
    const QString failing = parts[c.failingChunk];
    int failed = 0;
    // The script refers to variables of this pass, so it is valid just for this pass and is
    // replaced at the start of the next.
    speech->failure = [&](const LocalSpeechFake::Call& call) -> std::optional<LocalSpeechFailure> {
      // Supertonic may add a comma to what it is sent, so one trailing comma is ignored in the
      // comparison. Once the planned number of failures is used up, the same text succeeds.
      if (call.text.chopped(call.text.endsWith(',') ? 1 : 0) != failing || failed >= c.failures) return std::nullopt;
      ++failed;
      return serviceFailure(c.failure);
    };
    const Result<void> ran = local(parts.join(' '), c.engine == "kokoro" ? "af_heart" : "M1", c.engine);
    // Guards the table itself: if the narrator chunked the text differently, the failure would
    // never fire and the later checks would mean nothing.
    ASSERT_EQ(Characters::count(speech->calls[c.failingChunk].text.remove(QRegularExpression(",$"))),
              c.chunkLengths[c.failingChunk])
        << "the fixture's chunk reached the service as written";
    EXPECT_EQ(bool(ran), c.succeeds);
    if (!c.status.isEmpty()) {
      EXPECT_TRUE(showed(c.status)) << c.status.toStdString();
    }
    if (c.succeeds) {
      // Calls are the other chunks once each, the failed tries and the pieces, so taking off the
      // chunks and the extra tries leaves the pieces. Two chunks of which one fails once and is
      // split in two make 4 calls: 4 - 2 - 0 = 2. A single chunk failing twice also makes 4: 4 - 1
      // - 1 = 2.
      const qsizetype pieces = speech->calls.size() - qsizetype(c.chunkLengths.size()) - (c.failures - 1);
      EXPECT_GE(pieces, 2);
      // The pieces are sent right after the failed tries and before any later chunk. With the
      // second of two chunks failing once they start at index 1 + 1 = 2.
      for (qsizetype k = c.failingChunk + c.failures; k < c.failingChunk + c.failures + pieces; ++k) {
        EXPECT_LE(Characters::count(speech->calls[k].text), c.longestPiece);
      }
      EXPECT_EQ(narrator->syncTotalChars(),
                std::accumulate(narrator->syncChunkChars().begin(), narrator->syncChunkChars().end(), 0));
    } else {
      // The error domain names Kokoro for Supertonic failures too, so the domain does not tell
      // which engine failed.
      EXPECT_EQ(ran.error().domain, "VoiceNarrator.Kokoro");
      EXPECT_EQ(ran.error().code, 40);
      // The chunk number starts at 1 in the message. The last two values are filled in together,
      // so a percent sign in the text could not be taken for a placeholder.
      EXPECT_EQ(ran.error().message, QStringLiteral("chunk %1/%2, %3 chars, text \"%4\": %5")
                                         .arg(c.failingChunk + 1)
                                         .arg(c.chunkLengths.size())
                                         .arg(c.chunkLengths[c.failingChunk])
                                         .arg(failing, c.failure));
      // The failed tries are the last calls: chunks after the failing one are not sent once the
      // run has ended.
      EXPECT_EQ(speech->calls.size(), c.failingChunk + c.failures);
    }
  }
  EXPECT_EQ(leftoverGenerationWorkFolders(), 0);
}

TEST_F(GenerationTest, TwoChunksWithOneTextOnOnePageShareTheirRetry) {
  const QString sentence = prose(200);
  // Fails each time the whole sentence is sent but lets its pieces through, so both chunks with
  // this text have to be split to get spoken.
  speech->failure = [&](const LocalSpeechFake::Call& call) -> std::optional<LocalSpeechFailure> {
    if (call.text != sentence) return std::nullopt;
    return serviceFailure("G2P lookup failed");
  };
  // The short first chunk is the heading; the two chunks after it are the sentence.
  ASSERT_TRUE(local("unused", "af_heart", "kokoro", {{4, "A heading. " + sentence + " " + sentence}}));
  const auto whole = std::count_if(speech->calls.begin(), speech->calls.end(),
                                   [&](const LocalSpeechFake::Call& call) { return call.text == sentence; });
  EXPECT_EQ(whole, 3) << "the first chunk is tried twice, the second once before it is split";
  // Counts raw snapshots, so the retry status must have been published exactly once for the two
  // chunks together.
  EXPECT_EQ(std::count_if(published.begin(), published.end(),
                          [](const auto& s) { return s.generationStatus == "Retrying Kokoro pronunciation…"; }),
            1);
  // All chunks are on page 4, so the page's total and the overall total must still agree after
  // both splits have changed the counts.
  EXPECT_EQ(narrator->syncPageTotalChars().value(4), narrator->syncTotalChars());
}

TEST_F(GenerationTest, ASplitInAnAppendingRunKeepsTheTotalsOfTheAudioBeforeIt) {
  loadPages({{1.0, 1, 50}}, false);
  const QString dense = prose(200);
  speech->failure = [&](const LocalSpeechFake::Call& call) -> std::optional<LocalSpeechFailure> {
    if (call.text != dense) return std::nullopt;
    return serviceFailure("too many tokens for the model");
  };
  // An appending run does not shorten its first chunk, so the 200 characters are sent whole and
  // meet the scripted failure.
  ASSERT_TRUE(local("unused", "af_heart", "kokoro", {{2, dense}}, true));
  ASSERT_EQ(narrator->syncChunkChars().size(), 3);
  // Index 0 is the page loaded before the run, and the two after it are the pieces. Their sum is
  // used because the split may drop a space, so it need not be 200.
  const int pieces = narrator->syncChunkChars()[1] + narrator->syncChunkChars()[2];
  EXPECT_EQ(narrator->syncPageTotalChars().value(1), 50);
  EXPECT_EQ(narrator->syncPageTotalChars().value(2), pieces);
  EXPECT_EQ(narrator->syncTotalChars(), 50 + pieces);
}

TEST_F(GenerationTest, ASupersededRunEndsAtItsFailureWithoutRecovering) {
  speech->holdSeconds = 1;
  const QString first = prose(200);
  speech->failure = [&](const LocalSpeechFake::Call& call) -> std::optional<LocalSpeechFailure> {
    if (call.text != first) return std::nullopt;
    return serviceFailure("too many tokens");
  };
  auto older = narrator->synthesizeLocally(first, "af_heart", "default", "kokoro", {}, false);
  advance(0.5);
  auto newer = narrator->synthesizeLocally(prose(90, 3), "af_heart", "default", "kokoro", {}, false);
  // Taken after the newer run has started, so the search below covers just what is published from
  // then on.
  const qsizetype mark = published.size();
  const Result<void> olderEnd = settle(older);
  ASSERT_FALSE(olderEnd);
  EXPECT_TRUE(NarrationCancellation::isCancellation(olderEnd.error()));
  EXPECT_FALSE(showed("Splitting dense text into 2 chunks...", mark));
  EXPECT_TRUE(settle(newer));
  EXPECT_EQ(narrator->syncTotalChars(), 90);
  EXPECT_EQ(speech->calls.size(), 2) << "the older chunk is not split and sent again";
}

TEST_F(GenerationTest, LocalFailuresEndAFreshNarrationButOnlyReportAnAppendingOne) {
  QStringList messages;
  narrator->onStatusMessage = [&](const QString& message) { messages.append(message); };
  speech->failure = [](const LocalSpeechFake::Call&) -> std::optional<LocalSpeechFailure> {
    return serviceFailure("Model service failed");
  };
  // "Hello there." is 12 characters and the only chunk, hence "chunk 1/1, 12 chars". Both runs
  // below must produce this same text, one as a message and one as the player's error.
  const QString expected = "Kokoro failed: chunk 1/1, 12 chars, text \"Hello there.\": Model service failed";

  loadPages({{1.0, 1, 40}}, true);
  VoiceNarrator::NarrationRequest request{.text = "Hello there.", .provider = "kokoro", .appending = true};
  auto appending = narrator->generateNarration(request);
  settle(appending);
  EXPECT_EQ(messages, QStringList{expected});
  EXPECT_EQ(narrator->snapshot().error, std::nullopt);
  EXPECT_EQ(narrator->chunkDurations().size(), 1u) << "the page being heard stays";
  EXPECT_TRUE(narrator->snapshot().playing);
  EXPECT_FALSE(narrator->snapshot().generating);

  // The same request again, now as a fresh narration: the failure goes into the snapshot's error
  // and no second message is sent, so the count stays at 1. The loaded audio is gone and the
  // selection stays, so the error can be tied to it.
  request.appending = false;
  request.selectionID = "sel-1";
  auto fresh = narrator->generateNarration(request);
  settle(fresh);
  EXPECT_EQ(messages.size(), 1);
  EXPECT_EQ(narrator->snapshot().error, expected);
  EXPECT_EQ(narrator->snapshot().selectionID, "sel-1");
  EXPECT_TRUE(narrator->chunkDurations().empty());
}

TEST_F(GenerationTest, AFreshRequestSetsUpThePlayerAndABlankOneOnlyClearsIt) {
  VoiceNarrator::NarrationRequest request{.text = "Hello there.",
                                          .provider = "supertonic",
                                          .supertonicVoice = " m2 ",
                                          .title = "Chapter",
                                          .pageStart = 3,
                                          .pageEnd = 3,
                                          .rate = 1.13f};
  auto running = narrator->generateNarration(request);
  settle(running);
  const VoicePlaybackSnapshot& shown = narrator->snapshot();
  EXPECT_TRUE(shown.visible);
  EXPECT_EQ(shown.engineDescription, "Supertonic-3 · M2");
  // The requested 1.13 is not taken as it is; the player shows 1.25.
  EXPECT_EQ(shown.rate, 1.25f);
  EXPECT_EQ(shown.title, "Chapter");
  EXPECT_EQ(shown.pageStart, 3);
  EXPECT_EQ(speech->calls.first().voice, "M2");

  // Whitespace counts as blank. The request still carries its title, pages and rate, so comparing
  // with a default snapshot shows that none of them got through.
  request.text = "  \n ";
  auto blank = narrator->generateNarration(request);
  settle(blank);
  EXPECT_EQ(narrator->snapshot(), VoicePlaybackSnapshot{});
  EXPECT_TRUE(narrator->chunkDurations().empty());
}

// The real model service (Flite behind both engines in English), through the shared client.
class ServiceNarrationTest : public NarratorTest {};

namespace {
// The real service asked directly, so that each chunk's file is measured before the run's work
// folder goes and the word timings of the answer, which narration does not keep, are kept here.
class TimedServiceSpeech final : public LocalSpeechService {
 public:
  // One answered request: the text that was sent, the word timings that came back and what the
  // written file turned out to hold.
  struct Chunk {
    QString text;
    int sampleRate = 0;
    double seconds = 0;
    QList<ModelTokenTiming> timings;
  };

  // Passes the request on to the client and measures the output file as soon as the answer is in.
  // A service error is handed back as a failure and records no chunk, so `chunks` lists successes
  // only.
  QCoro::Task<LocalSpeechResult> synthesizeKokoro(QString text, QString voice, float speed, QString output,
                                                  QString language) override {
    auto synthesizing = client.synthesizeKokoro(text, voice, speed, output, language);
    const auto answer = co_await synthesizing;
    if (!answer)
      co_return std::unexpected(LocalSpeechFailure{answer.error().debugDescription(), answer.error().message});
    Chunk chunk{text, 0, 0, answer->timings};
    // If the file cannot be opened, rate and length stay 0 and the test's check of the sample rate
    // reports it.
    if (auto reader = AudioFileReader::open(output)) {
      chunk.sampleRate = (*reader)->sampleRate();
      chunk.seconds = double((*reader)->frames()) / (*reader)->sampleRate();
    }
    chunks.append(chunk);
    co_return LocalSpeechResult{};
  }
  // Kokoro is the engine under test here; a run sent to this one by mistake fails instead of
  // passing unnoticed.
  QCoro::Task<LocalSpeechResult> synthesizeSupertonic(QString, QString, QString, qint64, float, QString) override {
    co_return std::unexpected(LocalSpeechFailure{"unused", "unused"});
  }
  // Every voice counts as installed, so the narrator has no reason to ask for a download.
  bool isVoiceInstalled(const QString&) override { return true; }
  QCoro::Task<LocalSpeechResult> ensureVoiceDownloaded(QString) override { co_return LocalSpeechResult{}; }

  TarnwickModelServiceClient client;
  QList<Chunk> chunks;
};
}  // namespace

// A page of the Octave manual narrated with the default voice: every chunk is Flite's speech at the
// narration's rate, of the length the narrator plays, with one timed entry per spoken word of its
// text, in order and inside the audio.
TEST_F(ServiceNarrationTest, APageOfTheManualIsSpokenByTheEnglishVoiceWithEveryWordTimedInOrder) {
  const QString manual = QStringLiteral("/usr/share/doc/octave/octave.pdf");
  if (!QFileInfo::exists(manual)) GTEST_SKIP() << "the manual is not installed (Debian package octave-doc)";
  const auto driver = PDFDriver::open(manual);
  ASSERT_TRUE(driver);
  const int page = 21;  // the preface's thanks: names, initials, abbreviations, words broken at line ends
  auto timed = std::make_unique<TimedServiceSpeech>();
  TimedServiceSpeech* speech = timed.get();
  narrator->setLocalSpeechService(std::move(timed));
  // `page` counts from 1 as the narrator does, while the reader takes a first and last index
  // counted from 0, so page 21 is read as 20 to 20.
  const QString pageText = (*driver)->readableText(page - 1, page - 1);
  auto running = narrator->synthesizeLocally(pageText, "af_heart", "default", "kokoro", {{page, pageText}}, false);
  // The service works in real time, so the event loop is run until the task ends instead of
  // stepping the test clock.
  const Result<void> ran = QCoro::waitFor(running);
  ASSERT_TRUE(ran) << ran.error().message.toStdString();

  ASSERT_GE(speech->chunks.size(), 3);
  // Asserted rather than expected, because the loop below uses one index for both lists.
  ASSERT_EQ(qsizetype(narrator->chunkDurations().size()), speech->chunks.size());
  // A word is what stands between spaces, less the marks around it (a hyphen that breaks a word at
  // the line's end stays with it).
  static const QRegularExpression edges(QStringLiteral("^[^\\w'-]+|[^\\w'-]+$"));
  for (qsizetype i = 0; i < speech->chunks.size(); ++i) {
    const TimedServiceSpeech::Chunk& chunk = speech->chunks[i];
    SCOPED_TRACE(chunk.text.toStdString());
    EXPECT_EQ(chunk.sampleRate, 24000);
    EXPECT_NEAR(narrator->chunkDurations()[size_t(i)], chunk.seconds, 0.01);
    QStringList words;
    for (QString word : chunk.text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      // Strips the marks from the word in place; something made only of such marks, like a lone
      // bullet, becomes empty and is not counted as a word.
      if (!word.remove(edges).isEmpty()) words.append(word);
    }
    // The bounds are 8 and 1.5 words a second, so a chunk of 24 words must last between 3 and 16
    // seconds. They are wide enough for long and short words, yet catch silence or cut-off speech.
    EXPECT_GT(chunk.seconds, double(words.size()) / 8) << "no faster than a brisk reader";
    EXPECT_LT(chunk.seconds, double(words.size()) / 1.5) << "no slower than a crawl";
    QStringList timedWords;
    // Starting from 0 also rules out a negative start for the first word. A word may begin exactly
    // where the one before it ended, but it must not overlap it or have no length.
    double previousEnd = 0;
    for (const ModelTokenTiming& timing : chunk.timings) {
      timedWords.append(timing.token);
      EXPECT_GE(timing.startTime, previousEnd) << timing.token.toStdString();
      EXPECT_GT(timing.endTime, timing.startTime) << timing.token.toStdString();
      // A millisecond is allowed for rounding between the reported times and the length worked out
      // from the frames.
      EXPECT_LE(timing.endTime, chunk.seconds + 1e-3) << timing.token.toStdString();
      previousEnd = timing.endTime;
    }
    EXPECT_EQ(timedWords, words);
  }
  EXPECT_EQ(leftoverGenerationWorkFolders(), 0);
}

TEST_F(ServiceNarrationTest, BothLocalEnginesNarrateThreeParagraphsInTheirChunkSizes) {
  // Paragraphs of 361, 300 and 90 characters, the first made of two sentences, so that sentence
  // and paragraph breaks both occur.
  const QString text = prose(240, 0) + " " + prose(120, 2) + "\n\n" + prose(300, 4) + "\n\n" + prose(90, 6);
  struct Case {
    QString provider;
    QString description;
    qsizetype longest;
  };
  for (const Case& c : {Case{"kokoro", "Kokoro · af_heart", VoiceNarrator::kokoroChunkLength},
                        Case{"supertonic", "Supertonic-3 · M1", VoiceNarrator::supertonicChunkLength}}) {
    SCOPED_TRACE(c.provider.toStdString());
    VoiceNarrator::NarrationRequest request{
        .text = text, .provider = c.provider, .kokoroVoice = "af_heart", .supertonicVoice = "M1"};
    QCoro::waitFor(narrator->generateNarration(request));
    const VoicePlaybackSnapshot& shown = narrator->snapshot();
    ASSERT_EQ(shown.error, std::nullopt);
    EXPECT_EQ(shown.engineDescription, c.description);
    EXPECT_TRUE(shown.playing);
    EXPECT_GT(shown.duration, 5.0) << "about a minute of speech at any plausible pace";
    const auto chunks = qsizetype(narrator->chunkDurations().size());
    // There are three paragraphs, so at least three chunks; the exact number depends on the
    // engine's chunk length and is left open.
    EXPECT_GE(chunks, 3);
    EXPECT_EQ(narrator->syncChunkChars().size(), chunks);
    EXPECT_EQ(narrator->syncChunkPages().size(), chunks);
    for (const int characters : narrator->syncChunkChars()) EXPECT_LE(characters, c.longest);
    // The total must match the chunks' sum for either engine, as progress through the text is
    // measured against it.
    EXPECT_EQ(narrator->syncTotalChars(),
              std::accumulate(narrator->syncChunkChars().begin(), narrator->syncChunkChars().end(), 0));
    for (const double seconds : narrator->chunkDurations()) EXPECT_GT(seconds, 0.3);
  }
  EXPECT_EQ(leftoverGenerationWorkFolders(), 0);
}
