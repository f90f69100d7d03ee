#include "documents/PlainTextDriver.h"
#include "documents/text/PDFDriver.h"
#include "documents/text/PageSignals.h"
#include "progress/ProactiveChips.h"
#include "progress/ProactiveTileStore.h"
#include "quiz/FastQuizEngine.h"
#include "quiz/engine/QuizController.h"
#include "xray/XRayIndex.h"
#ifndef STUDY_BENCH_BEFORE
#include "documents/text/StudyText.h"
#endif

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>

// The gate on what the study features say about real pages: ten pages of the Octave manual and
// ten of the history of Debian, with the chips the strip offers, the X-Ray people and places of
// those pages and fifty cloze stems checked against tests/data/study-features-labels.tsv, which
// was labelled by hand, by reading, before the code was tuned. It prints the share of sensible
// chips, the precision of the people and places, and the stems free of page furniture.
//
// Run: build/bin/tarnwick_bench --benchmark_filter=StudyFeatures
// TARNWICK_BENCH_SHOW_TEXT=1 prints every chip, name and stem with its label.
namespace {

struct StudyDocument {
  QString key;   // as the labels name it
  QString path;
  int firstIndex = 0;  // 0-based, ten pages from here
};

const QList<StudyDocument>& studyDocuments() {
  static const QList<StudyDocument> documents = {
      {QStringLiteral("octave"), QStringLiteral("/usr/share/doc/octave/octave.pdf"), 16},
      {QStringLiteral("debian-history"), QStringLiteral("/usr/share/doc/debian-history/docs/project-history.en.pdf"),
       7}};
  return documents;
}
constexpr int studyPageCount = 10;
constexpr int stemsPerDocument = 25;

QString labelsPath() { return QStringLiteral(TARNWICK_SOURCE_DIR "/tests/data/study-features-labels.tsv"); }

struct Labels {
  QHash<QString, bool> chips;     // doc|page|title
  QHash<QString, bool> people;    // doc|name
  QHash<QString, bool> places;    // doc|name
  QHash<QString, QStringList> furniture;  // doc|page: texts no stem of the page may hold
  QHash<QString, QStringList> characters;  // doc|name: the forms a PEOPLE entry may name them by
};

Labels readLabels() {
  Labels labels;
  QFile file(labelsPath());
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return labels;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    const QStringList f = line.split(u'\t');
    if (f.size() == 5 && f[0] == u"chip") labels.chips.insert(f[1] + u'|' + f[2] + u'|' + f[3], f[4] == u"yes");
    if (f.size() == 4 && f[0] == u"person") labels.people.insert(f[1] + u'|' + f[2], f[3] == u"yes");
    if (f.size() == 4 && f[0] == u"place") labels.places.insert(f[1] + u'|' + f[2], f[3] == u"yes");
    if (f.size() == 4 && f[0] == u"furniture") labels.furniture[f[1] + u'|' + f[2]].append(f[3]);
    if (f.size() == 4 && f[0] == u"character") labels.characters.insert(f[1] + u'|' + f[2], f[3].split(u'|'));
  }
  return labels;
}

bool showText() { return qEnvironmentVariableIntValue("TARNWICK_BENCH_SHOW_TEXT") == 1; }

// What the application reads of a page for chips and for local quiz questions.
QString chipText(const PDFDriver& driver, int index) {
#ifdef STUDY_BENCH_BEFORE
  return driver.pageText(index);
#else
  return StudyText::proseAt(index, driver.pageCount(), [&](int page) { return driver.pageText(page); });
#endif
}
QString quizText(const PDFDriver& driver, int index) {
#ifdef STUDY_BENCH_BEFORE
  return driver.pageText(index);
#else
  return StudyText::prose(
      StudyText::cleanedAt(index, driver.pageCount(), [&](int page) { return driver.pageText(page); }));
#endif
}

QString flattened(QString text) {
  static const QRegularExpression whitespace(QStringLiteral("\\s+"));
  return text.replace(whitespace, QStringLiteral(" ")).trimmed();
}

struct Tally {
  int good = 0;
  int counted = 0;
  int unlabelled = 0;
  double share() const { return counted ? 100.0 * good / counted : 0; }
};

void countLabel(Tally& tally, const QHash<QString, bool>& labels, const QString& key, const char* kind) {
  const auto found = labels.constFind(key);
  if (found == labels.cend()) {
    ++tally.unlabelled;
    std::printf("  unlabelled %s: %s\n", kind, qPrintable(key));
    return;
  }
  ++tally.counted;
  if (*found) ++tally.good;
  if (showText()) std::printf("  %s %s: %s\n", *found ? "yes" : "NO ", kind, qPrintable(key));
}

// A stem holds furniture when it holds a labelled running head or heading of its page, or its
// printed page number as a word at either end.
bool stemHasFurniture(const QString& stem, const QStringList& furniture) {
  for (const QString& text : furniture) {
    if (text.startsWith(u'^')) {
      if (stem.startsWith(text.mid(1))) return true;
    } else if (text.startsWith(u'#')) {
      const QString number = text.mid(1);
      const QRegularExpression atEnds(QStringLiteral("(^|\\n\\n)") + number + QStringLiteral("\\b|\\b") + number +
                                      QStringLiteral("$"));
      if (atEnds.match(stem).hasMatch()) return true;
    } else if (stem.contains(text, Qt::CaseInsensitive)) {
      return true;
    }
  }
  return false;
}

void StudyFeatures(benchmark::State& state) {
  for (const StudyDocument& document : studyDocuments()) {
    if (!QFileInfo::exists(document.path)) {
      state.SkipWithError("octave-doc or debian-history is not installed");
      return;
    }
  }
  const Labels labels = readLabels();
  if (labels.furniture.isEmpty()) {
    state.SkipWithError("tests/data/study-features-labels.tsv is missing");
    return;
  }
  Tally chips;
  Tally people;
  Tally places;
  int stems = 0;
  int cleanStems = 0;
  for (auto _ : state) {
    chips = people = places = Tally{};
    stems = cleanStems = 0;
    for (const StudyDocument& document : studyDocuments()) {
      const auto opened = PDFDriver::open(document.path);
      if (!opened) continue;
      const PDFDriver& driver = **opened;
      std::printf("%s\n", qPrintable(document.key));
      QStringList rawPages;
      QList<QuizController::PageSentence> sentences;
      QStringList quizPages;
      for (int index = document.firstIndex; index < document.firstIndex + studyPageCount; ++index) {
        const int page = index + 1;
        rawPages << driver.pageText(index);
        const QString text = chipText(driver, index);
        PageSignals cues = ProactiveTileStore::cuesOf(text);
        if (const auto central = ProactiveTileStore::centralSentenceOf(text)) cues.anchorSentence = central;
        // The strip shows the first three.
        const QList<ChipItem> offered = ProactiveChips::templateChips(cues, document.key, page).mid(0, 3);
        for (const ChipItem& chip : offered) {
          countLabel(chips, labels.chips, document.key + u'|' + QString::number(page) + u'|' + chip.title, "chip");
          if (showText()) std::printf("      asks: %s\n", qPrintable(chip.prompt.left(240)));
        }
#ifdef STUDY_BENCH_BEFORE
        const QStringList paragraphs = {quizText(driver, index)};
#else
        const QStringList paragraphs = quizText(driver, index).split(QStringLiteral("\n\n"));
#endif
        for (const QString& paragraph : paragraphs) {
          const QString quiz = flattened(paragraph);
          quizPages << quiz;
          for (const QString& sentence : FastQuizEngine::sentences(quiz)) {
            sentences << QuizController::PageSentence{sentence, page};
          }
        }
      }

      for (const XRayEntry& entry : XRayIndex::build(rawPages)) {
        const QString key = document.key + u'|' + entry.name;
        if (entry.entityType == XRayEntityType::person) countLabel(people, labels.people, key, "person");
        if (entry.entityType == XRayEntityType::place) countLabel(places, labels.places, key, "place");
      }

      const FastQuizEngine engine;
      const QList<FastQuizEngine::CandidateTerm> terms = engine.keyTerms(quizPages.join(u' '));
      std::mt19937 random(135);
      for (const QuizQuestionState& question :
           QuizController::buildTermClozeQuestions(sentences, terms, stemsPerDocument, random)) {
        const QString stem = question.prompt.section(QStringLiteral("\n\n"), 1);
        const QString pageKey = document.key + u'|' + QString::number(question.pageIndex + 1);
        const bool clean = !stemHasFurniture(stem, labels.furniture.value(pageKey));
        ++stems;
        if (clean) ++cleanStems;
        if (showText() || !clean) {
          std::printf("  %s stem p.%d: %s [%s]\n", clean ? "clean" : "FURNITURE", question.pageIndex + 1,
                      qPrintable(stem), qPrintable(question.options.join(QStringLiteral(" | "))));
        }
      }
    }
  }
  std::printf("sensible chips: %d of %d (%.0f%%; goal 90%%), unlabelled %d\n", chips.good, chips.counted, chips.share(),
              chips.unlabelled);
  std::printf("X-Ray people precision: %d of %d (%.0f%%; goal 90%%), unlabelled %d\n", people.good, people.counted,
              people.share(), people.unlabelled);
  std::printf("X-Ray places precision: %d of %d (%.0f%%), unlabelled %d\n", places.good, places.counted, places.share(),
              places.unlabelled);
  std::printf("cloze stems free of page furniture: %d of %d (goal all of 50)\n", cleanStems, stems);
  state.counters["sensibleChipsPercent"] = chips.share();
  state.counters["peoplePrecisionPercent"] = people.share();
  state.counters["cleanStems"] = cleanStems;
  state.counters["stems"] = stems;
}
BENCHMARK(StudyFeatures)->Iterations(1)->Unit(benchmark::kMillisecond);

// The X-Ray people of whole documents: every page of the Octave manual and of the history of
// Debian, and a narrative of 31 pages written for this (tests/data/study-features-narrative.txt,
// pages parted by form feeds) with 20 characters, six of them named by English words. Each PEOPLE
// entry is checked against the person labels; the narrative's characters named on three pages or
// more must each be found under one of the forms their label lists.
QString narrativePath() { return QStringLiteral(TARNWICK_SOURCE_DIR "/tests/data/study-features-narrative.txt"); }

QStringList narrativePages() {
  QFile file(narrativePath());
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(u'\f');
}

// The pages on which a form stands as a word, capital and all.
int pagesNaming(const QStringList& pages, const QStringList& forms) {
  int count = 0;
  for (const QString& page : pages) {
    const bool named = std::any_of(forms.cbegin(), forms.cend(), [&](const QString& form) {
      const QRegularExpression word(QStringLiteral("\\b") + QRegularExpression::escape(form) + QStringLiteral("\\b"));
      return word.match(page).hasMatch();
    });
    if (named) ++count;
  }
  return count;
}

void StudyFeaturesPeople(benchmark::State& state) {
  for (const StudyDocument& document : studyDocuments()) {
    if (!QFileInfo::exists(document.path)) {
      state.SkipWithError("octave-doc or debian-history is not installed");
      return;
    }
  }
  const Labels labels = readLabels();
  const QStringList narrative = narrativePages();
  if (labels.people.isEmpty() || narrative.size() < 30) {
    state.SkipWithError("tests/data/study-features-labels.tsv or the narrative is missing");
    return;
  }
  struct Pages {
    QString key;
    QStringList texts;
  };
  QList<Pages> documents;
  for (const StudyDocument& document : studyDocuments()) {
    const auto opened = PDFDriver::open(document.path);
    if (!opened) continue;
    QStringList texts;
    for (int index = 0; index < (*opened)->pageCount(); ++index) texts << (*opened)->pageText(index);
    documents.append({document.key, texts});
  }
  documents.append({QStringLiteral("narrative"), narrative});

  QHash<QString, Tally> precision;
  Tally recall;
  for (auto _ : state) {
    precision.clear();
    recall = Tally{};
    for (const Pages& document : documents) {
      std::printf("%s (%lld pages)\n", qPrintable(document.key), qlonglong(document.texts.size()));
      QSet<QString> people;
      for (const XRayEntry& entry : XRayIndex::build(document.texts)) {
        if (entry.entityType != XRayEntityType::person) continue;
        people.insert(entry.name);
        countLabel(precision[document.key], labels.people, document.key + u'|' + entry.name, "person");
        if (showText()) {
          std::printf("      p.%d, %d pages: %s\n", entry.introPage, int(entry.allPages.size()),
                      qPrintable(flattened(entry.introPassage).left(160)));
        }
      }
      for (auto character = labels.characters.cbegin(); character != labels.characters.cend(); ++character) {
        if (!character.key().startsWith(document.key + u'|')) continue;
        if (pagesNaming(document.texts, *character) < 3) continue;
        ++recall.counted;
        const bool found = std::any_of(character->cbegin(), character->cend(),
                                       [&](const QString& form) { return people.contains(form); });
        if (found) ++recall.good;
        if (showText() || !found) {
          std::printf("  %s character: %s\n", found ? "found" : "MISSED", qPrintable(character.key()));
        }
      }
    }
  }
  for (const Pages& document : documents) {
    const Tally& tally = precision[document.key];
    std::printf("X-Ray people precision, %s: %d of %d (%.0f%%; goal 90%%), unlabelled %d\n", qPrintable(document.key),
                tally.good, tally.counted, tally.share(), tally.unlabelled);
    state.counters[(document.key + QStringLiteral("PeoplePrecisionPercent")).toStdString()] = tally.share();
  }
  std::printf("X-Ray people recall, narrative characters on 3 pages or more: %d of %d (%.0f%%; goal 90%%)\n",
              recall.good, recall.counted, recall.share());
  state.counters["narrativePeopleRecallPercent"] = recall.share();
}
BENCHMARK(StudyFeaturesPeople)->Iterations(1)->Unit(benchmark::kMillisecond);

// The entity index of three texts nobody here wrote (tests/data/xray-narrative.txt, a novel's first
// eight chapters; xray-manual.txt, a library's manual; xray-news.txt, two release articles), pages
// parted by form feeds, against tests/data/xray-entity-labels.tsv: every person, place and
// organization each text names on two pages or more, with the forms it goes by. Precision per kind
// counts the entries of that kind that are one of the kind's labelled forms (or were judged right
// when they first appeared); recall, the labelled ones found under one of their forms.
struct EntityLabels {
  struct Entity {
    QString text;
    XRayEntityType kind;
    QString who;
    QStringList forms;
  };
  QList<Entity> entities;
  QHash<QString, bool> judged;  // text|kind|entry
};

std::optional<XRayEntityType> entityKindNamed(const QString& name) {
  if (name == u"person") return XRayEntityType::person;
  if (name == u"place") return XRayEntityType::place;
  if (name == u"organization") return XRayEntityType::organization;
  return std::nullopt;
}

const char* entityKindName(XRayEntityType kind) {
  switch (kind) {
    case XRayEntityType::person: return "person";
    case XRayEntityType::place: return "place";
    case XRayEntityType::organization: return "organization";
  }
  return "";
}

EntityLabels readEntityLabels() {
  EntityLabels labels;
  QFile file(QStringLiteral(TARNWICK_SOURCE_DIR "/tests/data/xray-entity-labels.tsv"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return labels;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QStringList f = in.readLine().split(u'\t');
    if (f.size() != 5) continue;
    const auto kind = entityKindNamed(f[2]);
    if (!kind) continue;
    if (f[0] == u"entity") labels.entities.append({f[1], *kind, f[3], f[4].split(u'|')});
    if (f[0] == u"judged") labels.judged.insert(f[1] + u'|' + f[2] + u'|' + f[3], f[4] == u"yes");
  }
  return labels;
}

// A text's pages, its leading "#" notes (source and licence) left out.
QStringList labelledTextPages(const QString& name) {
  QFile file(QStringLiteral(TARNWICK_SOURCE_DIR "/tests/data/xray-") + name + QStringLiteral(".txt"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QString text = QString::fromUtf8(file.readAll());
  while (text.startsWith(u'#')) text.remove(0, text.indexOf(u'\n') + 1);
  return text.split(u'\f');
}

bool hasLowerCaseLetter(const QString& text) {
  return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLower(); });
}

void XRayEntities(benchmark::State& state) {
  const EntityLabels labels = readEntityLabels();
  const QStringList texts = {QStringLiteral("narrative"), QStringLiteral("manual"), QStringLiteral("news")};
  QHash<QString, QStringList> pages;
  for (const QString& text : texts) pages.insert(text, labelledTextPages(text));
  if (labels.entities.isEmpty() ||
      std::any_of(texts.cbegin(), texts.cend(), [&](const QString& text) { return pages.value(text).size() < 10; })) {
    state.SkipWithError("tests/data/xray-entity-labels.tsv or one of its texts is missing");
    return;
  }
  const XRayEntityType kinds[] = {XRayEntityType::person, XRayEntityType::place, XRayEntityType::organization};
  QHash<QString, Tally> precision;  // text|kind
  QHash<QString, Tally> recall;
  for (auto _ : state) {
    precision.clear();
    recall.clear();
    for (const QString& text : texts) {
      std::printf("%s (%lld pages)\n", qPrintable(text), qlonglong(pages[text].size()));
      const QList<XRayEntry> entries = XRayIndex::build(pages[text]);
      QHash<XRayEntityType, QSet<QString>> found;
      for (const XRayEntry& entry : entries) found[entry.entityType].insert(entry.name);
      for (const XRayEntry& entry : entries) {
        const char* kind = entityKindName(entry.entityType);
        Tally& tally = precision[text + u'|' + QLatin1String(kind)];
        const bool labelled = std::any_of(labels.entities.cbegin(), labels.entities.cend(), [&](const auto& entity) {
          return entity.text == text && entity.kind == entry.entityType && entity.forms.contains(entry.name);
        });
        const QString key = text + u'|' + QLatin1String(kind) + u'|' + entry.name;
        const auto judged = labels.judged.constFind(key);
        if (!labelled && judged == labels.judged.cend()) {
          ++tally.unlabelled;
          std::printf("  unlabelled %s: %s (p.%d, %d pages: %s)\n", kind, qPrintable(entry.name), entry.introPage,
                      int(entry.allPages.size()), qPrintable(flattened(entry.introPassage).left(160)));
          continue;
        }
        const bool right = labelled || *judged;
        ++tally.counted;
        if (right) ++tally.good;
        if (showText() || !right) std::printf("  %s %s: %s\n", right ? "yes" : "NO ", kind, qPrintable(entry.name));
      }
      for (const auto& entity : labels.entities) {
        if (entity.text != text) continue;
        if (std::none_of(entity.forms.cbegin(), entity.forms.cend(), hasLowerCaseLetter)) continue;
        Tally& tally = recall[text + u'|' + QLatin1String(entityKindName(entity.kind))];
        ++tally.counted;
        const bool hit = std::any_of(entity.forms.cbegin(), entity.forms.cend(),
                                     [&](const QString& form) { return found[entity.kind].contains(form); });
        if (hit) ++tally.good;
        if (showText() || !hit) {
          std::printf("  %s %s: %s\n", hit ? "found" : "MISSED", entityKindName(entity.kind), qPrintable(entity.who));
        }
      }
    }
  }
  for (const QString& text : texts) {
    for (XRayEntityType kind : kinds) {
      const QString key = text + u'|' + QLatin1String(entityKindName(kind));
      const Tally p = precision.value(key);
      const Tally r = recall.value(key);
      const auto figure = [](const Tally& tally) {
        return tally.counted
                   ? QStringLiteral("%1 of %2 (%3%)").arg(tally.good).arg(tally.counted).arg(qRound(tally.share()))
                   : QStringLiteral("none");
      };
      std::printf("%-9s %-12s precision %s, unlabelled %d; recall %s\n", qPrintable(text), entityKindName(kind),
                  qPrintable(figure(p)), p.unlabelled, qPrintable(figure(r)));
      state.counters[(text + u'_' + QLatin1String(entityKindName(kind)) + QStringLiteral("Precision")).toStdString()] =
          p.share();
      state.counters[(text + u'_' + QLatin1String(entityKindName(kind)) + QStringLiteral("Recall")).toStdString()] =
          r.share();
    }
  }
}
BENCHMARK(XRayEntities)->Iterations(1)->Unit(benchmark::kMillisecond);

// The entity index of any text file, paged as the window pages a plain text (or a PDF): run with
// TARNWICK_BENCH_XRAY_FILE=path (skipped without it); it prints every entry by kind, with the
// number of pages that name it and its first passage, for a text that cannot live in the tree.
void XRayEntitiesOfFile(benchmark::State& state) {
  const QString path = qEnvironmentVariable("TARNWICK_BENCH_XRAY_FILE");
  if (path.isEmpty()) return state.SkipWithError("TARNWICK_BENCH_XRAY_FILE names no file");
  const auto opened = path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? PDFDriver::open(path)
                                                                                : PlainTextDriver::openFile(path);
  if (!opened) return state.SkipWithError(opened.error().message.toUtf8().constData());
  QStringList texts;
  for (int index = 0; index < (*opened)->pageCount(); ++index) texts << (*opened)->text(index, index);
  QList<XRayEntry> entries;
  for (auto _ : state) entries = XRayIndex::build(texts);
  std::printf("%s (%lld pages)\n", qPrintable(path), qlonglong(texts.size()));
  for (XRayEntityType kind : {XRayEntityType::person, XRayEntityType::place, XRayEntityType::organization}) {
    int count = 0;
    for (const XRayEntry& entry : entries) {
      if (entry.entityType != kind) continue;
      ++count;
      std::printf("  %-12s %-24s %3d pages  p.%d: %s\n", entityKindName(kind), qPrintable(entry.name),
                  int(entry.allPages.size()), entry.introPage, qPrintable(flattened(entry.introPassage).left(100)));
    }
    state.counters[entityKindName(kind)] = count;
  }
}
BENCHMARK(XRayEntitiesOfFile)->Iterations(1)->Unit(benchmark::kMillisecond);
}  // namespace
