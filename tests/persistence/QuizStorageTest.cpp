/*
 * Checks how quizzes are stored, in two parts: sessions with their questions and answers, and a
 * bank of questions with the attempts made on them. Sessions are created, answered, completed,
 * reset and deleted as a unit, while bank rows are found by document and fingerprint and outlast
 * the sessions. Raw SQL counts sit beside the typed calls to show rows that those calls would not
 * return, and a trigger or a second connection provokes failures. The clock moves only where a
 * test steps it, so times can be compared exactly.
 */
#include "DatabaseFixture.h"

#include "quiz/records/QuizQuestionFingerprint.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Prompt and explanation are derived from the id, so a second call with the same arguments builds
// an equal question to compare with the stored one. The default page is not matched against a
// session's range; sessions for page 1 take it as well.
PersistedQuizQuestion question(const QString& id, QStringList options, int correct, int page = 11) {
  return {id, page, "Prompt of " + id, options, correct, "Because " + id};
}

const QStringList abcd = {"A", "B", "C", "D"};

}  // namespace

class QuizStorageTest : public DatabaseTest {
 protected:
  // Uses EXPECT because ASSERT needs a function that returns void. If creation fails, the test is
  // marked as failed and goes on with an empty id.
  QString create(const QString& doc, int start, int end, const QList<PersistedQuizQuestion>& questions,
                 const QString& title = {}) {
    const auto id = db->createQuizSession(doc, "Biology", title, start, end, questions);
    EXPECT_TRUE(id.has_value());
    return id.value_or(QString());
  }
};

TEST_F(QuizStorageTest, SessionIsCreatedAnsweredCompletedResetAndDeleted) {
  // The three questions cover a full set of options, a short one and one with a gap, which are the
  // shapes that the four stored slots must handle.
  const QString id = create(
      "doc", 12, 15, {question("q1", abcd, 2), question("q2", {"yes", "no"}, 1), question("q3", {"x", "", "z"}, 0)});
  // The id is a UUID in upper case without braces, 36 characters with its hyphens.
  EXPECT_EQ(id.size(), 36);
  EXPECT_EQ(id, id.toUpper());

  auto session = db->latestQuizSession("doc", std::nullopt, std::nullopt);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->id, id);
  // No title was passed, so the page range supplies one.
  EXPECT_EQ(session->quizTitle, "Quiz for p.12-15");
  EXPECT_EQ(session->createdAt, clock.wallNow());
  EXPECT_FALSE(session->completedAt);
  ASSERT_EQ(session->questions.size(), 3);
  EXPECT_EQ(session->questions[0], question("q1", abcd, 2));
  // Two options are filled up to four with "-". The real ones keep their places, so the correct
  // index still fits.
  EXPECT_EQ(session->questions[1].options, QStringList({"yes", "no", "-", "-"}));
  EXPECT_EQ(session->questions[2].options, QStringList({"x", "-", "z", "-"})) << "an empty option is stored as -";

  ASSERT_TRUE(db->recordQuizAnswer(id, "q1", 0, false));
  advance(2);
  ASSERT_TRUE(db->recordQuizAnswer(id, "q1", 2, true));
  ASSERT_TRUE(db->recordQuizAnswer(id, "q2", 1, true));
  EXPECT_EQ(db->quizAnswerCount(id), 2) << "answering again replaces the answer";
  EXPECT_EQ(db->quizAnswerSelections(id), (QHash<QString, int>{{"q1", 2}, {"q2", 1}}));

  ASSERT_TRUE(db->completeQuizSession(id, 66.7));
  session = db->latestQuizSession("doc", 12, 15);
  ASSERT_TRUE(session);
  // The clock has not moved since the two-second step above, so completion carries exactly the
  // current time.
  EXPECT_EQ(session->completedAt, clock.wallNow());
  EXPECT_EQ(session->scorePercent, 66.7);
  EXPECT_EQ(session->answerCount, 2);

  ASSERT_TRUE(db->resetQuizSession(id));
  session = db->latestQuizSession("doc", 12, 15);
  ASSERT_TRUE(session);
  EXPECT_FALSE(session->completedAt);
  EXPECT_FALSE(session->scorePercent);
  EXPECT_EQ(session->answerCount, 0);
  EXPECT_EQ(session->questions.size(), 3) << "a reset keeps the questions";

  const QString other = create("doc", 1, 1, {question("o1", abcd, 0)});
  // The reset removed all answers, so one is added again to give the deletion an answer to clear
  // away.
  ASSERT_TRUE(db->recordQuizAnswer(id, "q1", 1, false));
  ASSERT_TRUE(db->deleteQuizSession(id));
  // Looks for questions whose session is gone; going through the deleted session's id alone could
  // miss them.
  EXPECT_EQ(count("SELECT COUNT(*) FROM quiz_question WHERE session_id NOT IN (SELECT id FROM quiz_session);"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM quiz_answer;"), 0);
  EXPECT_EQ(db->recentQuizSessions(10).size(), 1);
  EXPECT_EQ(db->quizQuestions(other).size(), 1);
}

TEST_F(QuizStorageTest, ResumePrefersTheUnfinishedSessionThenTheNewest) {
  // Left unfinished for the whole test, which makes it the one to resume although it is the
  // oldest.
  const QString yesterday = create("doc", 4, 4, {});
  advance(86400);
  // The blank title is stored on purpose; the last check of this test reads it back as a page
  // title.
  const QString today = create("doc", 4, 4, {question("t1", abcd, 1)}, "  ");
  ASSERT_TRUE(db->completeQuizSession(today, 100));
  advance(10);
  const QString otherRange = create("doc", 5, 9, {});
  ASSERT_TRUE(db->completeQuizSession(otherRange, 50));

  const struct {
    std::optional<int> start, end;
    std::optional<QString> expected;
  } cases[] = {
      {4, 4, yesterday},                        // unfinished beats a newer finished one
      {5, 9, otherRange},                       // exact range
      {std::nullopt, 9, yesterday},             // one bound alone: no range filter
      {6, 9, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto found = db->latestQuizSession("doc", c.start, c.end);
    EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.expected);
  }
  EXPECT_FALSE(db->latestQuizSession("unknown", std::nullopt, std::nullopt));

  // Zero is raised to one row, and the newest session is the one returned.
  const auto recent = db->recentQuizSessions(0);
  ASSERT_EQ(recent.size(), 1) << "a limit below one gives one row";
  EXPECT_EQ(recent[0].id, otherRange);
  // Rows come newest first, so index 1 is today's session, stored with a title of two spaces.
  EXPECT_EQ(db->recentQuizSessions(2)[1].quizTitle, "Quiz for p.4") << "a blank stored title";
}

TEST_F(QuizStorageTest, DisplayTitles) {
  // A title is trimmed before it is shown. If nothing is left, the pages stand in: one number when
  // start and end are equal, otherwise a range.
  const struct {
    const char* stored;
    int start, end;
    const char* shown;
  } cases[] = {
      {"", 12, 12, "Quiz for p.12"},
      {" \n\t", 12, 15, "Quiz for p.12-15"},
      {"  Cell biology \n", 1, 3, "Cell biology"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Database::quizDisplayTitle(c.stored, c.start, c.end), QString::fromUtf8(c.shown));
  }
}

TEST_F(QuizStorageTest, WrongAnswersAreRefusedAndNothingHalfWrittenRemains) {
  // A question has four slots, and its correct index must name one with text in it. For {"yes",
  // "no"}, index 3 is within the slots but points at a filler, so it is refused.
  const struct {
    const char* why;
    QList<PersistedQuizQuestion> questions;
  } refused[] = {
      {"correct index past the four slots", {question("a", abcd, 7)}},
      {"negative correct index", {question("a", abcd, -1)}},
      {"correct index on a missing option", {question("a", {"yes", "no"}, 3)}},
      {"correct index on an empty option", {question("a", {"x", ""}, 1)}},
      {"one bad question among good ones", {question("a", abcd, 0), question("b", abcd, 4)}},
      {"the same id twice", {question("a", abcd, 0), question("a", abcd, 1)}},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(db->createQuizSession("doc", "Bio", "", 1, 1, c.questions)) << c.why;
    // In the last two cases the first question is fine by itself, so these counts show that the
    // session row and any earlier question are undone too.
    EXPECT_EQ(count("SELECT COUNT(*) FROM quiz_session;"), 0) << c.why;
    EXPECT_EQ(count("SELECT COUNT(*) FROM quiz_question;"), 0) << c.why;
  }

  const QString id = create("doc", 1, 1, {question("q1", abcd, 1)});
  ASSERT_TRUE(db->recordQuizAnswer(id, "q1", 3, false));
  // Selections run from 0 to 3; the values just outside are refused before they can replace the
  // stored 3.
  for (int selected : {-1, 4}) EXPECT_FALSE(db->recordQuizAnswer(id, "q1", selected, false)) << selected;
  EXPECT_EQ(db->quizAnswerSelections(id), (QHash<QString, int>{{"q1", 3}})) << "the earlier answer stays";

  // A failing insert must not take the earlier answer with it.
  execSql(
      "CREATE TRIGGER refuse_two BEFORE INSERT ON quiz_answer WHEN NEW.selected_index = 2 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  // Only a selection of 2 sets off the trigger, so the failure falls exactly where the new answer
  // would take the place of the old one.
  EXPECT_FALSE(db->recordQuizAnswer(id, "q1", 2, false));
  EXPECT_EQ(db->quizAnswerSelections(id), (QHash<QString, int>{{"q1", 3}}));
}

TEST_F(QuizStorageTest, CreationWithoutTheWriteLockCreatesNothing) {
  execSql("PRAGMA busy_timeout = 0;");  // fail at once instead of waiting for the lock
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
  // IMMEDIATE takes the write lock at once, without writing anything, so the other connection
  // holds it when the creation is tried.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_FALSE(db->createQuizSession("doc", "Bio", "", 1, 1, {question("q1", abcd, 0)}));
  // The lock has to be released before the last creation below, which is expected to succeed.
  sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(count("SELECT COUNT(*) FROM quiz_session;"), 0);
  EXPECT_TRUE(db->createQuizSession("doc", "Bio", "", 1, 1, {}).has_value()) << "an empty session is fine";
}

TEST_F(QuizStorageTest, AppendingContinuesPositionsAndKeepsStoredIds) {
  const QString id = create("doc", 1, 2, {question("q1", abcd, 0)});
  // Shares its id with the stored q1 but differs in prompt and correct index, so an overwrite
  // would be visible.
  auto changed = question("q1", abcd, 3);
  changed.prompt = "rewritten";
  // An id already stored in the session is passed over and its neighbours are still added. That
  // differs from creation, where the same id twice in the list refuses everything.
  ASSERT_TRUE(db->appendQuizQuestions(id, {question("q2", abcd, 1), changed, question("q3", abcd, 2)}, 1));
  auto stored = db->quizQuestions(id);
  ASSERT_EQ(stored.size(), 3);
  EXPECT_EQ(stored[0], question("q1", abcd, 0)) << "an id already stored is left alone";
  EXPECT_EQ(stored[1].id, "q2");
  EXPECT_EQ(stored[2].id, "q3");

  // q4 is valid, but q5 points outside the four slots, so neither is stored.
  EXPECT_FALSE(db->appendQuizQuestions(id, {question("q4", abcd, 0), question("q5", abcd, 9)}, 4));
  EXPECT_EQ(db->quizQuestions(id).size(), 3) << "all or nothing";
  EXPECT_TRUE(db->appendQuizQuestions(id, {}, 9));
}

TEST_F(QuizStorageTest, DeletingByDocumentRemovesDependentRowsAndKeepsTheBank) {
  const QString a1 = create("a", 1, 1, {question("a1q", abcd, 0)});
  const QString a2 = create("a", 2, 2, {question("a2q", abcd, 0)});
  const QString b1 = create("b", 1, 1, {question("b1q", abcd, 0)});
  // Each session gets one answer, so the counts after the deletion show whose rows went.
  for (const auto& [session, q] : {std::pair{a1, "a1q"}, {a2, "a2q"}, {b1, "b1q"}}) {
    ASSERT_TRUE(db->recordQuizAnswer(session, q, 0, true));
  }
  QuizQuestionState banked{
      "x", 0, "What is a cell?", abcd, 1, "", "", QuizQuestionOrigin::quick, QuizQuestionType::fact, std::nullopt};
  // Banked under document "a", the one deleted next, to show that deleting its sessions leaves the
  // bank alone.
  ASSERT_EQ(db->upsertBankedQuizQuestions({banked}, "a", ""), 1);

  // The result counts sessions only, not the questions and answers removed with them.
  EXPECT_EQ(db->deleteQuizSessions(QString("a")), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM quiz_session;"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM quiz_question;"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM quiz_answer;"), 1);
  EXPECT_EQ(db->quizAnswerCount(b1), 1);
  EXPECT_EQ(db->bankedQuizQuestions("a", 1, 1).size(), 1);

  EXPECT_EQ(db->deleteQuizSessions(QString("a")), 0) << "nothing left of a";
  // No document means all documents, and by now only b1 is left.
  EXPECT_EQ(db->deleteQuizSessions(std::nullopt), 1);
  for (const char* table : {"quiz_session", "quiz_question", "quiz_answer"}) {
    EXPECT_EQ(count(QByteArray("SELECT COUNT(*) FROM ") + table + ";"), 0) << table;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM quiz_question_bank;"), 1);

  makeWritesFail();
  // A failure gives no value at all, which callers can tell apart from 0, meaning nothing matched.
  EXPECT_EQ(db->deleteQuizSessions(std::nullopt), std::nullopt);
  EXPECT_FALSE(db->resetQuizSession(b1));
}

TEST_F(QuizStorageTest, BankUpsertsByFingerprintKeepingIdAndCreation) {
  QuizQuestionState first{"s1",
                          0,
                          "What  is\tosmosis?",
                          abcd,
                          2,
                          "Water moves.",
                          "excerpt one",
                          QuizQuestionOrigin::quick,
                          QuizQuestionType::definition,
                          std::nullopt};
  QuizQuestionState second{"s2",
                           3,
                           "Name the organelle.",
                           {"Nucleus", "Ribosome"},
                           1,
                           "",
                           "excerpt two",
                           QuizQuestionOrigin::deep,
                           QuizQuestionType::multipleChoice,
                           std::nullopt};
  QuizQuestionState broken = second;
  broken.prompt = "Broken";
  broken.correctIndex = 2;  // names the empty third slot
  // The bank skips a question it cannot accept and stores the rest, returning how many were
  // written: two out of three here.
  ASSERT_EQ(db->upsertBankedQuizQuestions({first, second, broken}, "doc", "exam"), 2);
  auto bank = db->bankedQuizQuestions("doc", 1, 10);
  ASSERT_EQ(bank.size(), 2);
  // The bank's order is not relied on; the page index tells the two rows apart.
  const BankedQuizQuestion original = bank[0].pageIndex == 0 ? bank[0] : bank[1];
  EXPECT_EQ(original.id.size(), 36);
  EXPECT_EQ(original.fingerprint, quizQuestionFingerprint(first));
  EXPECT_EQ(original.origin, "quick");
  EXPECT_EQ(original.questionType, "definition");
  EXPECT_EQ(original.purpose, "exam");
  EXPECT_EQ(original.correctIndex, 2);

  advance(60);
  QuizQuestionState again = first;
  // Differs from the first prompt only in letter case and white space, which the fingerprint
  // ignores. Options, correct index, origin and type change as well, so none of them can be part
  // of it, or a second row would appear.
  again.prompt = "  what is OSMOSIS? \n";
  again.options = {"w", "x", "y", "z"};
  again.correctIndex = 3;
  again.origin = QuizQuestionOrigin::deep;
  again.questionType = QuizQuestionType::cloze;
  ASSERT_EQ(db->upsertBankedQuizQuestions({again}, "doc", ""), 1);
  bank = db->bankedQuizQuestions("doc", 1, 1);
  ASSERT_EQ(bank.size(), 1) << "pages 1 to 1 hold page index 0 only";
  EXPECT_EQ(bank[0].id, original.id);
  EXPECT_EQ(bank[0].prompt, again.prompt);
  EXPECT_EQ(bank[0].options, again.options);
  EXPECT_EQ(bank[0].correctIndex, 3);
  EXPECT_EQ(bank[0].origin, "deep");
  EXPECT_EQ(bank[0].questionType, "cloze");
  // An empty purpose replaces the stored "exam"; it does not mean "leave as it is".
  EXPECT_EQ(bank[0].purpose, "");
  Statement stamps = db->prepare("SELECT created_at, updated_at FROM quiz_question_bank WHERE id = ?;");
  stamps.bindAll(original.id);
  ASSERT_TRUE(stamps.next());
  // The creation time stays and the update time moves by the 60 seconds stepped above, so the row
  // was changed in place and not deleted and written anew.
  EXPECT_EQ(stamps.instant(1).toSecsSinceEpoch() - stamps.instant(0).toSecsSinceEpoch(), 60);
  EXPECT_EQ(count("SELECT COUNT(*) FROM quiz_question_bank;"), 2);
  EXPECT_TRUE(db->bankedQuizQuestions("other", 1, 10).isEmpty());
}

TEST_F(QuizStorageTest, BankReportsAttemptStatistics) {
  QuizQuestionState tried{"t",         4, "Tried", abcd, 0, "", "", QuizQuestionOrigin::quick, QuizQuestionType::fact,
                          std::nullopt};
  // Only the prompt differs, and that is enough for a bank row of its own.
  QuizQuestionState fresh = tried;
  fresh.prompt = "Fresh";
  ASSERT_EQ(db->upsertBankedQuizQuestions({tried, fresh}, "doc", ""), 2);
  // The upsert returns a count and no ids, so the id needed for the attempts is read directly.
  Statement idOf = db->prepare("SELECT id FROM quiz_question_bank WHERE question = 'Tried';");
  ASSERT_TRUE(idOf.next());
  const QString triedId = idOf.textOrEmpty(0);
  // Attempts are written by the quiz engine's own statement; here: right, wrong, then skipped.
  execSql(
      "INSERT INTO quiz_question_attempt (bank_question_id, session_id, selected_index, is_correct, was_skipped, "
      "answered_at) VALUES ('" +
      triedId.toUtf8() + "', 'S', 0, 1, 0, 1000.5), ('" + triedId.toUtf8() + "', 'S', 2, 0, 0, 2000.25), ('" +
      triedId.toUtf8() + "', NULL, NULL, 0, 1, 3000.0);");

  // Pages are asked for counting from one while the index counts from zero: index 4 is page 5.
  const auto bank = db->bankedQuizQuestions("doc", 5, 5);
  ASSERT_EQ(bank.size(), 2);
  for (const auto& q : bank) {
    if (q.prompt == "Tried") {
      EXPECT_EQ(q.attemptCount, 3);
      EXPECT_EQ(q.correctCount, 1);
      // The latest attempt is the skipped one, which is stored with is_correct 0, so it reads as
      // not correct and skipped together.
      EXPECT_EQ(q.latestCorrect, false);
      EXPECT_TRUE(q.latestSkipped);
      // Attempt times are stored in seconds: 3000.0 comes back as 3,000,000 milliseconds.
      EXPECT_EQ(q.lastAttemptAt, QDateTime::fromMSecsSinceEpoch(3000000, QTimeZone::utc()));
    } else {
      EXPECT_EQ(q.attemptCount, 0);
      EXPECT_EQ(q.correctCount, 0);
      // No attempts gives no value, distinct from the false of a wrong or skipped one.
      EXPECT_EQ(q.latestCorrect, std::nullopt);
      EXPECT_FALSE(q.latestSkipped);
      EXPECT_EQ(q.lastAttemptAt, std::nullopt);
    }
  }
}

TEST_F(QuizStorageTest, AnAttemptIsWrittenAgainstItsBankRowAndAMissingRowWritesNothing) {
  QuizQuestionState banked{
      "b", 2, "What is ATP?", abcd, 1, "", "", QuizQuestionOrigin::quick, QuizQuestionType::fact, std::nullopt};
  ASSERT_EQ(db->upsertBankedQuizQuestions({banked}, "doc", ""), 1);
  const QString fingerprint = quizQuestionFingerprint(banked);
  clock.advance(std::chrono::seconds(5));

  // No session S1 is ever created here, so an attempt's session id need not name a stored session.
  EXPECT_TRUE(db->recordQuizQuestionAttempt(QString("S1"), 1, true, false, "doc", fingerprint));
  clock.advance(std::chrono::seconds(1));
  // A skipped question has no selection, and this one belongs to no session either; both are
  // stored as NULL.
  EXPECT_TRUE(db->recordQuizQuestionAttempt(std::nullopt, std::nullopt, false, true, "doc", fingerprint));
  // Document and fingerprint must both match. Each of these two calls gets one of them wrong and
  // must add no row.
  EXPECT_FALSE(db->recordQuizQuestionAttempt(QString("S1"), 0, false, false, "other-doc", fingerprint));
  EXPECT_FALSE(db->recordQuizQuestionAttempt(QString("S1"), 0, false, false, "doc", "ffff"));

  // The join returns only attempts whose bank row exists, and ordering by id gives the order of
  // writing.
  Statement rows = db->prepare(
      "SELECT a.session_id, a.selected_index, a.is_correct, a.was_skipped, q.question\n"
      "FROM quiz_question_attempt a JOIN quiz_question_bank q ON q.id = a.bank_question_id ORDER BY a.id;");
  QStringList seen;
  while (rows.next()) {
    // Each row is flattened to session|selected|correct|skipped|question, with NULL spelled out so
    // that it cannot pass for empty text or 0.
    seen << QStringList{rows.isNull(0) ? "NULL" : rows.textOrEmpty(0),
                        rows.isNull(1) ? "NULL" : QString::number(rows.integer(1)), QString::number(rows.integer(2)),
                        QString::number(rows.integer(3)), rows.textOrEmpty(4)}
                .join('|');
  }
  EXPECT_EQ(seen, (QStringList{"S1|1|1|0|What is ATP?", "NULL|NULL|0|1|What is ATP?"}));
  const auto bank = db->bankedQuizQuestions("doc", 3, 3);
  ASSERT_EQ(bank.size(), 1);
  EXPECT_EQ(bank[0].attemptCount, 2);
  EXPECT_TRUE(bank[0].latestSkipped);
  // The clock has stood still since the second attempt, so its time equals the database's present
  // one.
  EXPECT_EQ(bank[0].lastAttemptAt, db->now());
}
