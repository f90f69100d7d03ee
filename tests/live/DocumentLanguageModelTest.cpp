#include "live/DocumentLanguageModel.h"
#include "live/DocumentLanguageModelCache.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

QList<QStringList> sentences(const QStringList& lines) {
  QList<QStringList> result;
  for (const QString& line : lines) result << line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  return result;
}

// A small text with repeats, a word seen after one context only ("francisco") and words seen
// after many ("cat"), so that every order has singletons and pairs.
const QList<QStringList>& smallText() {
  static const QList<QStringList> text = sentences({
      QStringLiteral("the cat sat on the mat"),
      QStringLiteral("the cat ran to the door"),
      QStringLiteral("a dog sat on the mat"),
      QStringLiteral("my cat saw san francisco"),
      QStringLiteral("san francisco is far"),
      QStringLiteral("san francisco san francisco"),
      QStringLiteral("her cat and his cat sat"),
  });
  return text;
}

// Every word the model can be asked for after a history: its vocabulary without <s>.
QStringList predictable(const DocumentLanguageModel& model, const QList<QStringList>& text) {
  QStringList words{DocumentLanguageModel::sentenceEnd};
  for (const QStringList& sentence : text) {
    for (const QString& word : sentence) {
      if (!words.contains(word)) words << word;
    }
  }
  EXPECT_EQ(words.size() + 1, model.count(1));
  return words;
}

}  // namespace

TEST(DocumentLanguageModelTest, CountsEveryOrderOfTheText) {
  const auto model = DocumentLanguageModel::build(smallText());
  // 19 words, <s> and </s>.
  EXPECT_EQ(model.count(1), 21);
  EXPECT_EQ(model.occurrences({QStringLiteral("cat")}), 5u);
  EXPECT_EQ(model.occurrences({QStringLiteral("<s>")}), 7u);
  EXPECT_EQ(model.occurrences({QStringLiteral("the"), QStringLiteral("cat")}), 2u);
  EXPECT_EQ(model.occurrences({QStringLiteral("san"), QStringLiteral("francisco")}), 4u);
  EXPECT_EQ(model.occurrences({QStringLiteral("<s>"), QStringLiteral("san")}), 2u);
  EXPECT_EQ(model.occurrences({QStringLiteral("on"), QStringLiteral("the"), QStringLiteral("mat")}), 2u);
  EXPECT_EQ(model.occurrences({QStringLiteral("francisco"), QStringLiteral("</s>")}), 2u);
  EXPECT_EQ(model.occurrences({QStringLiteral("mat"), QStringLiteral("cat")}), 0u);
  EXPECT_FALSE(model.log10Probability({QStringLiteral("mat"), QStringLiteral("cat")}));
  // Sentence starts are never predicted.
  EXPECT_DOUBLE_EQ(*model.log10Probability({QStringLiteral("<s>")}), -99);

  // Pruning drops the trigrams seen once, and only those.
  const auto pruned = DocumentLanguageModel::build(smallText(), true);
  EXPECT_EQ(pruned.count(1), model.count(1));
  EXPECT_EQ(pruned.count(2), model.count(2));
  EXPECT_LT(pruned.count(3), model.count(3));
  EXPECT_EQ(pruned.occurrences({QStringLiteral("on"), QStringLiteral("the"), QStringLiteral("mat")}), 2u);
  EXPECT_EQ(pruned.occurrences({QStringLiteral("the"), QStringLiteral("cat"), QStringLiteral("ran")}), 0u);
}

// The back-off weights are right when, after every history, the probabilities of every word sum
// to one, pruned or not.
TEST(DocumentLanguageModelTest, EveryHistorysProbabilitiesSumToOne) {
  for (const bool prune : {false, true}) {
    const auto model = DocumentLanguageModel::build(smallText(), prune);
    const QStringList words = predictable(model, smallText());
    QList<QStringList> histories{{}};
    for (const QStringList& sentence : smallText()) {
      QStringList padded = QStringList{DocumentLanguageModel::sentenceStart} + sentence;
      for (qsizetype i = 0; i < padded.size(); ++i) {
        histories << padded.mid(i, 1);
        if (i + 1 < padded.size()) histories << padded.mid(i, 2);
      }
    }
    // Histories never seen together back off all the way.
    histories << QStringList{QStringLiteral("mat"), QStringLiteral("dog")};
    for (const QStringList& history : histories) {
      double sum = 0;
      for (const QString& word : words) sum += std::pow(10.0, model.log10Score(history, word));
      EXPECT_NEAR(sum, 1.0, 1e-4) << "pruned " << prune << " after \"" << history.join(' ').toStdString() << '"';
    }
  }
}

// Kneser-Ney: a word heard often but only ever after one word is a poor guess elsewhere.
TEST(DocumentLanguageModelTest, AWordSeenAfterOneWordOnlyIsUnlikelyAfterAnother) {
  const auto model = DocumentLanguageModel::build(smallText());
  // "francisco" (4 times, always after "san") against "cat" (5 times, after five words).
  EXPECT_LT(*model.log10Probability({QStringLiteral("francisco")}), *model.log10Probability({QStringLiteral("cat")}));
  EXPECT_LT(model.log10Score({QStringLiteral("her")}, QStringLiteral("francisco")),
            model.log10Score({QStringLiteral("her")}, QStringLiteral("cat")));
  // After its own word it is the likeliest of all.
  EXPECT_GT(model.log10Score({QStringLiteral("san")}, QStringLiteral("francisco")), std::log10(0.7));
}

TEST(DocumentLanguageModelTest, TheArpaFileHoldsEveryNGramWithItsProbabilityAndBackOff) {
  const auto model = DocumentLanguageModel::build(sentences({QStringLiteral("red fish"), QStringLiteral("blue fish")}));
  const QString arpa = QString::fromUtf8(model.arpa());
  const QStringList lines = arpa.split(QLatin1Char('\n'));
  ASSERT_GE(lines.size(), 8);
  EXPECT_EQ(lines.mid(0, 4), (QStringList{"\\data\\", "ngram 1=5", "ngram 2=5", "ngram 3=4"}));
  EXPECT_TRUE(arpa.endsWith(QStringLiteral("\n\\end\\\n")));
  const auto line = [&](const QString& words) {
    for (const QString& l : lines) {
      const QStringList fields = l.split(QLatin1Char('\t'));
      if (fields.size() >= 2 && fields[1] == words) return fields;
    }
    return QStringList{};
  };
  const auto number = [](const QString& field) { return field.toDouble(); };
  // Every n-gram once, under its order's heading, with the model's figures to six places.
  int order = 0;
  int listed[4] = {0, 0, 0, 0};
  for (const QString& l : lines) {
    if (l.startsWith(QLatin1Char('\\')) && l.endsWith(QStringLiteral("-grams:"))) order = l.mid(1, 1).toInt();
    if (l.contains(QLatin1Char('\t'))) {
      ++listed[order];
      EXPECT_EQ(l.section(QLatin1Char('\t'), 1, 1).count(QLatin1Char(' ')) + 1, order) << l.toStdString();
    }
  }
  EXPECT_EQ(listed[1], 5);
  EXPECT_EQ(listed[2], 5);
  EXPECT_EQ(listed[3], 4);
  const QStringList fish = line(QStringLiteral("fish"));
  ASSERT_EQ(fish.size(), 3);
  EXPECT_NEAR(number(fish[0]), *model.log10Probability({QStringLiteral("fish")}), 1e-6);
  EXPECT_NEAR(number(fish[2]), *model.log10BackOff({QStringLiteral("fish")}), 1e-6);
  const QStringList redFish = line(QStringLiteral("red fish"));
  ASSERT_EQ(redFish.size(), 3);
  EXPECT_NEAR(number(redFish[0]), *model.log10Probability({QStringLiteral("red"), QStringLiteral("fish")}), 1e-6);
  // "red fish </s>" continues it; nothing continues "fish </s>", which has no back-off weight.
  EXPECT_EQ(line(QStringLiteral("fish </s>")).size(), 2);
  EXPECT_EQ(line(QStringLiteral("<s> red fish")).size(), 2);
  EXPECT_EQ(line(QStringLiteral("<s>"))[0], QStringLiteral("-99.000000"));
  // The same text always writes the same file.
  EXPECT_EQ(model.arpa(), DocumentLanguageModel::build(sentences({"red fish", "blue fish"})).arpa());
}

TEST(DocumentLanguageModelTest, APageIsCutIntoSentencesOfSpokenWords) {
  const QString page = QStringLiteral(
      "Chapter 2 explains how an ex-\nample of \"quoted\" text is read: it's read aloud.\n\n"
      "A heading without a stop\n\nSee section 1.2 for the 'details'!");
  EXPECT_EQ(DocumentLanguageModel::spokenSentences(page),
            (QList<QStringList>{
                QString("chapter two explains how an example of quoted text is read").split(' '),
                QString("it's read aloud").split(' '),
                QString("a heading without a stop").split(' '),
                QString("see section one point two for the details").split(' '),
            }));
  EXPECT_TRUE(DocumentLanguageModel::spokenSentences(QStringLiteral("... 42? !")).size() <= 1);
  EXPECT_TRUE(DocumentLanguageModel::spokenSentences(QString()).isEmpty());
}

TEST(DocumentLanguageModelCacheTest, TheSameTextReusesItsModelAndAChangedOneReplacesIt) {
  const DocumentLanguageModelCache cache(TestEnvironment::home() + QStringLiteral("/models"));
  const QStringList pages{QStringLiteral("The cell divides. The cell grows."), QStringLiteral("Cells divide again.")};
  const auto first = cache.modelFor(QStringLiteral("doc-1"), pages);
  ASSERT_TRUE(first) << first.error().message.toStdString();
  EXPECT_TRUE(first->built);
  EXPECT_TRUE(QFileInfo(first->path).isFile());
  EXPECT_TRUE(first->path.startsWith(cache.folder() + QLatin1Char('/')));
  QFile file(first->path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("\tthe cell\n"));

  const auto again = cache.modelFor(QStringLiteral("doc-1"), pages);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->built);
  EXPECT_EQ(again->path, first->path);

  // Another document with the same text has a model of its own.
  const auto other = cache.modelFor(QStringLiteral("doc-2"), pages);
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->built);
  EXPECT_NE(other->path, first->path);

  // Text moved across a page break is a change too.
  const auto edited = cache.modelFor(QStringLiteral("doc-1"), {pages[0] + QStringLiteral(" Cells"), "divide again."});
  ASSERT_TRUE(edited);
  EXPECT_TRUE(edited->built);
  EXPECT_NE(edited->path, first->path);
  EXPECT_FALSE(QFile::exists(first->path));
  EXPECT_TRUE(QFile::exists(other->path));
  EXPECT_EQ(QDir(cache.folder()).entryList(QDir::Files).size(), 2);
}

TEST(DocumentLanguageModelCacheTest, ADocumentWithoutIdOrWordsHasNoModel) {
  const DocumentLanguageModelCache cache(TestEnvironment::home() + QStringLiteral("/models"));
  EXPECT_FALSE(cache.modelFor(QString(), {QStringLiteral("Some words.")}));
  const auto empty = cache.modelFor(QStringLiteral("doc-1"), {QStringLiteral("  "), QStringLiteral("... ! ?")});
  ASSERT_FALSE(empty);
  EXPECT_FALSE(QDir(cache.folder()).exists() && !QDir(cache.folder()).isEmpty());
}
