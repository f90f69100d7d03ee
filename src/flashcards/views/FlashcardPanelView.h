#pragma once

#include "app/style/Palette.h"
#include "commands/KeymapRegistry.h"
#include "flashcards/records/Flashcard.h"
#include "flashcards/records/FlashcardDocSummary.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class AppState;
class FlashcardBrowseContent;
class FlashcardReviewScreen;
class FlashcardSessionCompleteScreen;
class FlashcardStore;
class PanelFlashcardScrollPulse;
class QScrollArea;
class QVBoxLayout;
class UIStore;

// The flashcard panel: one scrolling column that shows the review screen while a session shows a
// card, the completion screen once a session has run to its end, and otherwise the cards by
// document: counts, the cards of one document at a time, review buttons and clearing. What it
// shows comes from the flashcard store; what it changes goes through the flashcard controller
// with a runtime built by the application state for each call. Its own state is only what is
// open and what is being confirmed, kept while it lives (through review sessions too).
//
// Every key a badge names (A, R, E; F, 1, 2, 3, N, G; Esc) presses its button while the button is
// on screen. The keys are the panel's own scope of the window's key map, so two panels on screen
// (the side panel's and the quiz window's) never both take a key: the quiz window's panel sits
// above the modal layer, the side panel's above the other study-panel keys and the reading keys
// and under every modal layer. A text field with the focus keeps its keys. Main thread only.
class FlashcardPanelView : public QWidget {
  Q_OBJECT
 public:
  enum class Placement { sidePanel, modal };
  // Where the panel's keys rank in the key map.
  static constexpr qint64 modalKeyPriority = 350;
  static constexpr qint64 sidePanelKeyPriority = 150;

  static constexpr std::chrono::milliseconds listMotion{150};
  static constexpr std::chrono::milliseconds answerMotion{120};
  static constexpr std::chrono::milliseconds flipMotion{150};

  enum class Mode { browsing, review, complete };

  // Shows `flashcards` and reads `ui` (the scroll keys, the appearance); its actions reach the
  // controller and the documents through `appState`.
  FlashcardPanelView(AppState& appState, FlashcardStore& flashcards, UIStore& ui, QWidget* parent = nullptr,
                     Placement placement = Placement::sidePanel);
  ~FlashcardPanelView() override;

  Mode mode() const { return mode_; }
  Placement placement() const { return placement_; }
  QScrollArea* scrollArea() const { return scroll_; }
  PanelFlashcardScrollPulse* scrollPulse() const { return pulse_; }

  // The view state.
  const std::optional<QString>& confirmDeleteDocId() const { return confirmDeleteDocId_; }
  bool confirmDeleteAll() const { return confirmDeleteAll_; }
  const std::optional<QString>& expandedDocId() const { return expandedDocId_; }
  const QList<Flashcard>& browseCards() const { return browseCards_; }
  const std::optional<QString>& expandedCardId() const { return expandedCardId_; }

  // The screens, brought up to date with the store: the browsing content, the review screen for
  // a card and the completion screen. Each is made once and kept.
  FlashcardBrowseContent* browseView();
  FlashcardReviewScreen* reviewView(const Flashcard& card);
  FlashcardSessionCompleteScreen* sessionCompleteView();

  // Pieces the screens share. A key badge ("A", "Esc") shows a key and handles none.
  static QWidget* keyHintBadge(const QString& key, QWidget* parent = nullptr);
  // The title of an action button (semibold when primary) in `colour`, a flexible space and the
  // key's badge.
  static QWidget* actionButtonLabel(const QString& title, bool primary, const QString& key, const DynamicColor& colour,
                                    QWidget* parent = nullptr);
  // A one-line question with Cancel and a red Clear.
  static QWidget* confirmationRow(const QString& message, std::function<void()> onCancel,
                                  std::function<void()> onConfirm, QWidget* parent = nullptr);
  // Shows the card's page: its document is opened first (or its tab shown) when it has a source,
  // and the page is shown once that open has finished, only if the card's document is then the
  // open one. A card without a source moves the open document. Runs on without the panel.
  static QCoro::Task<> jumpToCardPage(QPointer<AppState> appState, Flashcard card);

  // Presses the shown button the key names; false when none of them is on screen.
  bool pressKeyButton(const QStringList& buttonNames);

 private:
  void registerKeys();
  void refresh();
  void followFocus();
  QList<Flashcard> loadCards(const QString& docId) const;
  void refreshCounts();

  // What the browsing controls do.
  void showAllDocuments();
  void toggleDocument(const FlashcardDocSummary& summary);
  void startDocumentReview(const FlashcardDocSummary& summary);
  void askToClearDocument(const QString& docId);
  void cancelClearDocument();
  void clearDocument(const QString& docId);
  void reviewOneCard(const Flashcard& card);
  void toggleAnswer(const Flashcard& card);
  void deleteBrowsedCard(const Flashcard& card);
  void startReview(bool dueOnly, const std::optional<QString>& docId);
  void askToClearAll();
  void cancelClearAll();
  void clearAll();

  QPointer<AppState> appState_;
  FlashcardStore& flashcards_;
  UIStore& ui_;
  Placement placement_;
  std::optional<KeymapRegistry::ScopeToken> keyScope_;

  std::optional<QString> confirmDeleteDocId_;
  bool confirmDeleteAll_ = false;
  std::optional<QString> expandedDocId_;
  QList<Flashcard> browseCards_;
  std::optional<QString> expandedCardId_;
  // The store's focus as last followed, so a change of it is seen once.
  std::optional<QString> followedFocus_;

  Mode mode_ = Mode::browsing;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  PanelFlashcardScrollPulse* pulse_ = nullptr;
  FlashcardBrowseContent* browse_ = nullptr;
  FlashcardReviewScreen* review_ = nullptr;
  FlashcardSessionCompleteScreen* complete_ = nullptr;
};
