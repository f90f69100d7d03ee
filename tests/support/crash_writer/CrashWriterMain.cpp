// A writer for the crash-safety tests, run as a child process and killed with SIGKILL at a random
// moment. After each write it was told succeeded it prints one line naming what was written, so
// the test knows what must survive the kill.
//
//   tarnwick_crash_writer database <file> <round> <writes>
//     opens the application database and, as round <round>, makes a quiz session, a flashcard
//     and a passage thread, then makes <writes> writes that cycle through a recent document, an
//     app-state value, a thread comment, a quiz answer and a flashcard review.
//   tarnwick_crash_writer files <folder> <first version> <writes>
//     writes versions <first>, <first> + 1, ... of the settings file ($HOME/.tarnwick/.env), a
//     page-text cache file and an outline cache file (both under <folder>).
#include "documents/DocumentStructureCache.h"
#include "documents/text/PageTextCache.h"
#include "persistence/Database.h"
#include "persistence/SettingsStore.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>

namespace {

void report(const QString& line) {
  // One write per line, so a kill can cut at most the last line, which the test ignores.
  const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  std::fflush(stdout);
}

QString id(const char* kind, int round, int index = -1) {
  return index < 0 ? QStringLiteral("%1-%2").arg(QLatin1String(kind)).arg(round)
                   : QStringLiteral("%1-%2-%3").arg(QLatin1String(kind)).arg(round).arg(index);
}

int writeDatabase(const QString& file, int round, int writes) {
  Database db(file);
  if (!db.isWritable()) {
    return 2;
  }
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const int questionCount = writes / 5 + 1;
  QList<PersistedQuizQuestion> questions;
  for (int q = 0; q < questionCount; ++q) {
    questions << PersistedQuizQuestion{
        id("question", round, q),
        0,
        QStringLiteral("Prompt %1?").arg(q),
        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")},
        q % 4,
        QString()};
  }
  const std::optional<QString> session =
      db.createQuizSession(id("doc", round), QStringLiteral("Doc"), QString(), 1, 1, questions);
  if (!session) {
    return 3;
  }
  report(QStringLiteral("session %1 %2").arg(*session).arg(questionCount));

  Flashcard card;
  card.id = id("card", round);
  card.docId = id("doc", round);
  card.docTitle = QStringLiteral("Doc");
  card.front = QStringLiteral("front");
  card.back = QStringLiteral("back");
  card.createdAt = now;
  card.nextReviewAt = now;
  if (!db.insertFlashcard(card)) {
    return 3;
  }
  report(QStringLiteral("card %1").arg(card.id));

  const PassageThread thread{id("thread", round), id("doc", round), 0, id("quote", round), now, std::nullopt};
  if (!db.insertPassageThread(thread)) {
    return 3;
  }
  report(QStringLiteral("thread %1").arg(thread.id));

  int reviews = 0;
  for (int i = 0; i < writes; ++i) {
    bool stored = false;
    QString line;
    switch (i % 5) {
      case 0:
        stored = db.recordRecentDocument(QStringLiteral("Doc"), id("/docs/source", round, i), QStringLiteral("pdf"));
        line = QStringLiteral("recent %1").arg(id("/docs/source", round, i));
        break;
      case 1:
        stored = db.setAppStateValue(id("key", round, i), id("value", round, i));
        line = QStringLiteral("state %1 %2").arg(id("key", round, i), id("value", round, i));
        break;
      case 2:
        stored = db.insertPassageThreadComment(
            PassageThreadComment{id("comment", round, i), thread.id, QStringLiteral("reader"),
                                 QStringLiteral("Comment %1").arg(i), std::nullopt, now, std::nullopt});
        line = QStringLiteral("comment %1 %2").arg(id("comment", round, i), thread.id);
        break;
      case 3: {
        const int q = i / 5;
        stored = db.recordQuizAnswer(*session, id("question", round, q), i % 4, i % 4 == q % 4);
        line = QStringLiteral("answer %1 %2 %3").arg(*session, id("question", round, q)).arg(i % 4);
        break;
      }
      case 4:
        // A grade: the schedule counts the reviews, so the test sees whether the two were
        // written together.
        card.repetitions = ++reviews;
        card.nextReviewAt = now.addDays(reviews);
        stored = db.recordFlashcardGrade(card, i % 6);
        line = QStringLiteral("review %1 %2").arg(card.id).arg(reviews);
        break;
    }
    if (!stored) {
      return 4;
    }
    report(line);
  }
  return 0;
}

int writeFiles(const QString& folder, int first, int writes) {
  SettingsStore settings;
  settings.load();
  const PageTextCache pageText(folder + QStringLiteral("/PageText"));
  const DocumentStructureCache outline(folder + QStringLiteral("/DocumentStructure"));
  for (int version = first; version < first + writes; ++version) {
    settings.setGeminiModel(QStringLiteral("model-%1").arg(version));
    if (!settings.save()) {
      return 4;
    }
    report(QStringLiteral("settings %1").arg(version));

    QStringList pages;
    for (int page = 0; page < 40; ++page) {
      pages << QStringLiteral("version %1 page %2 ").arg(version).arg(page).repeated(20);
    }
    if (!pageText.write(QStringLiteral("doc"), PageTextStamp{40, 1, 1}, pages)) {
      return 4;
    }
    report(QStringLiteral("pagetext %1").arg(version));

    QList<Section> sections;
    for (int page = 0; page < 40; ++page) {
      sections << Section::make(QStringLiteral("version %1 section %2").arg(version).arg(page), page, 1);
    }
    if (!outline.write(QStringLiteral("doc"), 40, sections)) {
      return 4;
    }
    report(QStringLiteral("outline %1").arg(version));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = app.arguments();
  if (arguments.size() != 5) {
    std::fprintf(stderr, "usage: tarnwick_crash_writer database|files <path> <round> <writes>\n");
    return 1;
  }
  const QString mode = arguments.at(1);
  const int number = arguments.at(3).toInt();
  const int writes = arguments.at(4).toInt();
  if (mode == QLatin1String("database")) {
    return writeDatabase(arguments.at(2), number, writes);
  }
  if (mode == QLatin1String("files")) {
    return writeFiles(arguments.at(2), number, writes);
  }
  return 1;
}
