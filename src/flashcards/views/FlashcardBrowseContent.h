#pragma once

#include "flashcards/records/Flashcard.h"
#include "flashcards/records/FlashcardDocSummary.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class ClampedTextLabel;
class ElidedLabel;
class PlainContentButton;
class FlashcardDisclosure;
class QLabel;
class QVBoxLayout;
class TarnwickPlainButton;

// What the browsing content shows: the store's counts and summaries, and the panel's own state.
struct FlashcardBrowseState {
  std::optional<QString> focusedDocId;
  QList<FlashcardDocSummary> summaries;
  int dueCount = 0;
  int totalCount = 0;
  QString lastError;
  std::optional<QString> confirmDeleteDocId;
  bool confirmDeleteAll = false;
  std::optional<QString> expandedDocId;
  QList<Flashcard> browseCards;
  std::optional<QString> expandedCardId;

  // The summary of the focused document; none without a focus or when it has no cards.
  std::optional<FlashcardDocSummary> focusedSummary() const;
  // The focused summary alone, or every summary in the store's order.
  QList<FlashcardDocSummary> visibleSummaries() const;
  // What the action buttons count and start: the focused document's, else every document's.
  int actionDueCount() const;
  int actionTotalCount() const;
  std::optional<QString> actionDocId() const;
};

// What the browsing controls ask for.
struct FlashcardBrowseActions {
  std::function<void()> showAllDocuments;
  std::function<void(const FlashcardDocSummary&)> toggleDocument;
  std::function<void(const FlashcardDocSummary&)> reviewDocument;
  std::function<void(const QString& docId)> askToClearDocument;
  std::function<void()> cancelClearDocument;
  std::function<void(const QString& docId)> clearDocument;
  std::function<void(const Flashcard&)> reviewCard;
  std::function<void(const Flashcard&)> toggleAnswer;
  std::function<void(const Flashcard&)> jumpToCard;
  std::function<void(const Flashcard&)> deleteCard;
  std::function<void(bool dueOnly)> reviewAll;
  std::function<void()> askToClearAll;
  std::function<void()> cancelClearAll;
  std::function<void()> clearAll;
};

class FlashcardCardRow;

// One document's card on the browsing screen: its title and counts (the whole header opens and
// closes its list), its review button and trash, the clear confirmation, and its card list.
class FlashcardSummaryCard : public QWidget {
  Q_OBJECT
 public:
  FlashcardSummaryCard(const FlashcardBrowseActions& actions, QWidget* parent = nullptr);

  void present(const FlashcardDocSummary& summary, const FlashcardBrowseState& state);
  const FlashcardDocSummary& summary() const { return summary_; }
  bool isListOpen() const;
  // The rows of the list as last filled; kept while the list closes.
  QList<FlashcardCardRow*> rows() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void fillList(const QList<Flashcard>& cards);

  const FlashcardBrowseActions& actions_;
  FlashcardDocSummary summary_;
  PlainContentButton* toggle_;
  QWidget* chevron_;
  ClampedTextLabel* title_;
  QLabel* countText_;
  QLabel* dueDot_;
  QLabel* dueText_;
  PlainContentButton* review_;
  QLabel* reviewText_;
  TarnwickPlainButton* trash_;
  QWidget* confirmHolder_;
  QLabel* confirmMessage_ = nullptr;
  FlashcardDisclosure* list_;
  QVBoxLayout* rowsLayout_;
  QList<Flashcard> listed_;
  std::optional<bool> wasOpen_;
};

// One card of a document's list: its front (which starts a review of it), the answer toggle, its
// page and its trash, and the answer under it.
class FlashcardCardRow : public QWidget {
  Q_OBJECT
 public:
  FlashcardCardRow(const Flashcard& card, bool last, const FlashcardBrowseActions& actions, QWidget* parent = nullptr);

  const Flashcard& card() const { return card_; }
  void setAnswerShown(bool shown, bool animated);
  bool isAnswerShown() const;

 private:
  Flashcard card_;
  TarnwickPlainButton* chevron_;
  FlashcardDisclosure* answer_;
};

// The browsing content of the flashcard panel, brought up to date in place: the header, the
// empty text or the summary cards with the action buttons, and the last error.
class FlashcardBrowseContent : public QWidget {
  Q_OBJECT
 public:
  explicit FlashcardBrowseContent(FlashcardBrowseActions actions, QWidget* parent = nullptr);

  void present(const FlashcardBrowseState& state);

  // The summary cards shown, in order.
  QList<FlashcardSummaryCard*> summaryCards() const;
  FlashcardSummaryCard* summaryCard(const QString& docId) const;

 private:
  void presentHeader(const FlashcardBrowseState& state);
  void presentSummaries(const FlashcardBrowseState& state);
  void presentActions(const FlashcardBrowseState& state);

  FlashcardBrowseActions actions_;
  QLabel* allCards_;
  QWidget* focusedHeader_;
  ElidedLabel* focusedTitle_;
  QLabel* dueBadge_;
  QLabel* emptyText_;
  QWidget* summaries_;
  QVBoxLayout* summariesLayout_;
  QHash<QString, FlashcardSummaryCard*> cards_;
  QWidget* divider_;
  QWidget* actionsBox_;
  PlainContentButton* reviewDue_;
  PlainContentButton* reviewAll_;
  QWidget* clearAllConfirm_;
  QLabel* clearAllMessage_;
  PlainContentButton* clearAll_;
  QLabel* lastError_;
};
