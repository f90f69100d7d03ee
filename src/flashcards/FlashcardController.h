#pragma once

#include "base/Clock.h"
#include "base/Error.h"
#include "flashcards/FlashcardGrade.h"
#include "flashcards/FlashcardRuntime.h"
#include "flashcards/records/Flashcard.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class Database;
class FlashcardStore;
class HttpClient;

// The flashcard logic: cards extracted from read pages through Gemini, the counts, deletions and
// SM-2 review sessions. Its only state is the set of pages already handled in this run; every
// operation gets the stores it changes, and the HTTP client, through a FlashcardRuntime. Main
// thread only; an extraction under way touches nothing of it once its request is sent.
class FlashcardController {
 public:
  // Pages with fewer user-perceived characters are not worth cards; longer pages are cut.
  static constexpr int minimumPageCharacters = 151;
  static constexpr int maximumPageCharacters = 8000;
  // The fixed instructions sent before the page text.
  static const QString extractionPrompt;

  explicit FlashcardController(Clock& clock = Clock::shared());
  ~FlashcardController();
  FlashcardController(const FlashcardController&) = delete;
  FlashcardController& operator=(const FlashcardController&) = delete;

  // Keys (document id, ":", 0-based page index) of the pages handled in this run.
  const QSet<QString>& extractedPageKeys() const { return extractedPageKeys_; }
  static QString pageKey(const QString& docId, int pageIndex);

  // Counts and per-document summaries from the table.
  static void refreshCounts(FlashcardStore& store, const Database& database);
  // One card gone; a running session shows the card that followed it (or the new last card) and
  // ends, without a report, when it had no other.
  void deleteCard(const QString& id, const FlashcardRuntime& runtime);
  // Every card, or one document's; their pages may be extracted again. A running session keeps
  // the cards it holds.
  void clearAllCards(const FlashcardRuntime& runtime);
  void clearCards(const QString& docId, const FlashcardRuntime& runtime);
  // Forgets that this document's pages were handled; other documents' pages stay handled.
  void forgetExtractedPages(const QString& docId);

  // Extraction. The reader left a page after reading it: unless it was handled in this run or
  // already has cards, the page is asked for cards once and they are stored. Reports nothing.
  QCoro::Task<> onPageRead(int pageIndex, FlashcardRuntime runtime);
  // One request for cards about `text` through `http`; fails when there is no client, no request
  // can be made, no answer comes or the answer is not a Gemini reply. A reply without usable cards
  // gives an empty list.
  QCoro::Task<Result<QList<Flashcard>>> generateCards(QPointer<HttpClient> http, QString text, int pageIndex,
                                                      QString docId, QString docTitle, QString docSource,
                                                      QString apiKey, QString model);
  // The model's text as JSON bytes: all of it when it is a JSON object or array, else the span
  // from the first "{" to the last "}" when that is; none otherwise.
  static std::optional<QByteArray> jsonPayload(const QString& text);
  // New cards from the model's text, stamped `now`; items without both sides are left out.
  static QList<Flashcard> cardsFromText(const QString& text, int pageIndex, const QString& docId,
                                        const QString& docTitle, const QString& docSource, const QDateTime& now);

  // Review. The card after one SM-2 step with the quality (clamped to 0..5); due I days later at
  // the same wall-clock time in the local time zone.
  Flashcard schedule(const Flashcard& card, int quality) const;
  // A session over due cards or all cards, of one document or all, newest first or soonest due
  // first. Without cards the session is left as it was and the reason is reported.
  void startReview(bool dueOnly, const std::optional<QString>& docId, bool recentFirst,
                   const FlashcardRuntime& runtime);
  // A session of this one card.
  void reviewCard(const Flashcard& card, const FlashcardRuntime& runtime);
  // Reschedules and records the card on screen, then moves on.
  void grade(FlashcardGrade grade, const FlashcardRuntime& runtime);
  // The next card; at the end a due-only session goes on with the rest of its scope, any other
  // ends.
  void advance(const FlashcardRuntime& runtime);
  bool continueWithRemainingCards(const FlashcardRuntime& runtime);
  // Leaves the session; its cards and position stay, no card is shown.
  static void exitReview(FlashcardStore& store);

 private:
  Clock& clock_;
  QSet<QString> extractedPageKeys_;
};
