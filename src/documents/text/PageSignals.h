#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class Embedding;

// What analyzeSentences finds in a page.
struct SentenceAnalysis {
  QStringList keyNouns;           // most telling first, at most 6
  bool hasEnoughContent = false;  // 3 or more sentences
  QStringList sentences;          // trimmed, 40 to 320 characters, in page order

  bool operator==(const SentenceAnalysis&) const = default;
};

// The cues of one page that question chips are built from: its key nouns, defined terms,
// figure references and names, whether it explains causes, compares or describes a process,
// and a sentence to quote for each.
struct PageSignals {
  QStringList keyNouns;
  QStringList definitionTerms;
  QStringList figureRefs;
  QStringList namedEntities;
  bool hasCausalLanguage = false;
  bool hasComparison = false;
  bool hasProcess = false;
  std::optional<QString> anchorSentence;
  std::optional<QString> causalAnchor;
  std::optional<QString> comparisonAnchor;
  std::optional<QString> definitionAnchor;
  std::optional<QString> statisticalAnchor;
  std::optional<QString> processAnchor;
  std::optional<QString> pageHeading;

  bool operator==(const PageSignals&) const = default;

  // No cues at all: every list empty, every flag false, every anchor and the heading absent.
  static const PageSignals& empty();

  // The cues of one page's text. Line breaks become spaces and white space runs collapse; a text
  // shorter than 61 characters after that gives empty(). Pure, never fails, any thread.
  static PageSignals extract(const QString& text, const std::optional<QString>& pageHeading = std::nullopt);

  // The page's top key nouns, whether it has enough content, and its quotable sentences.
  static SentenceAnalysis analyzeSentences(const QString& text);

  // With more than two sentences and the shared embedding available: among the first 20, the one
  // most similar to the others (the first on ties), cut to its leading whole words within 200
  // characters. Otherwise none.
  static std::optional<QString> centralSentence(const QStringList& sentences);
  static std::optional<QString> centralSentence(const QStringList& sentences, const Embedding& embedding);

  // Loads the shared embedding on a worker thread, once; concurrent and later calls find the
  // same tables.
  static QCoro::Task<> warmUpEmbedding();
};
