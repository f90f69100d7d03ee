#include "flashcards/views/FlashcardPanelView.h"

#include "app/AppState.h"
#include "app/views/controls/ProviderNeedNotice.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "flashcards/FlashcardController.h"
#include "flashcards/FlashcardRuntime.h"
#include "flashcards/FlashcardStore.h"
#include "flashcards/views/FlashcardBrowseContent.h"
#include "flashcards/views/FlashcardReviewScreen.h"
#include "flashcards/views/FlashcardStyle.h"
#include "persistence/Database.h"
#include "shell/views/PanelFlashcardScrollPulse.h"
#include "shell/views/TarnwickMinimalPanelScroller.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// A key as the flashcard screens show it: a small monospaced letter in a hairline frame.
class FlashcardKeyHintBadge : public ToneLabel {
 public:
  FlashcardKeyHintBadge(const QString& key, QWidget* parent) : ToneLabel(Palette::mutedInk(), 1, parent) {
    setObjectName(QStringLiteral("keyHintBadge"));
    setText(key);
    setFont(FlashcardStyle::mono(10, QFont::DemiBold));
    setContentsMargins(5, 2, 5, 2);
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    ToneLabel::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.setPen(QPen(Palette::hairline().current(), 1));
    painter.drawPath(frame);
  }
};
}  // namespace

FlashcardPanelView::FlashcardPanelView(AppState& appState, FlashcardStore& flashcards, UIStore& ui, QWidget* parent,
                                       Placement placement)
    : QWidget(parent), appState_(&appState), flashcards_(flashcards), ui_(ui), placement_(placement) {
  setObjectName(QStringLiteral("flashcardPanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("flashcardScroll"));
  scroll_->setWidgetResizable(true);
  content_ = new QWidget(scroll_);
  column_ = new QVBoxLayout(content_);
  column_->setContentsMargins(12, 12, 12, 12);
  column_->setSpacing(12);
  column_->addStretch(1);
  // Cards are made with Gemini: without its key nothing comes of reading, and the panel says so.
  const QPointer<AppState> weak(&appState);
  column_->insertWidget(0, new ProviderNeedNotice(
                               [weak] {
                                 if (!weak) return QString();
                                 const ProviderNeed need = weak->flashcardProviderNeed();
                                 return need.ready() ? QString() : need.sentence(QStringLiteral("Flashcards"), true);
                               },
                               [weak] { return weak ? weak->flashcardProviderNeed().settingsTarget() : QString(); },
                               [weak](const QString& target) {
                                 if (weak) weak->openSettingsAt(target);
                               },
                               appState.settings.get(), content_));
  scroll_->setWidget(content_);
  // setWidget turns the fill on; the panel's own background shows through.
  content_->setAutoFillBackground(false);
  layout->addWidget(scroll_);
  // Both lie in the content, so each finds the scroll area around it.
  new TarnwickMinimalPanelScroller(content_);
  pulse_ = new PanelFlashcardScrollPulse(ui_, content_);

  connect(&flashcards_, &FlashcardStore::changed, this, &FlashcardPanelView::refresh);
  // Appearing with a focus opens that document's list.
  followedFocus_ = flashcards_.focusedDocId();
  if (followedFocus_ && followedFocus_ != expandedDocId_) {
    expandedDocId_ = followedFocus_;
    browseCards_ = loadCards(*followedFocus_);
  }
  refreshCounts();
  refresh();
  registerKeys();
}

FlashcardPanelView::~FlashcardPanelView() {
  if (keyScope_ && appState_) appState_->keymap->unregister(*keyScope_);
}

void FlashcardPanelView::registerKeys() {
  if (!appState_) return;
  const QPointer<FlashcardPanelView> panel(this);
  const auto press = [panel](QStringList buttons) {
    return std::function<bool()>(
        [panel, buttons = std::move(buttons)] { return panel && panel->pressKeyButton(buttons); });
  };
  const auto letter = [](const char* key) { return KeyToken::character(QString::fromLatin1(key)); };
  // The keys of every screen: each takes its key only while its button is on screen.
  const struct {
    const char* id;
    KeyToken token;
    const char* legend;
    QStringList buttons;
  } keys[] = {
      {"all_cards", letter("a"), "All cards", {QStringLiteral("allCardsButton")}},
      {"review_due", letter("r"), "Review due cards", {QStringLiteral("reviewDueButton")}},
      {"review_all", letter("e"), "Review all cards", {QStringLiteral("reviewAllButton")}},
      {"show_answer", letter("f"), "Show answer", {QStringLiteral("showAnswerButton")}},
      {"missed", letter("1"), "Missed", {QStringLiteral("missedButton")}},
      {"hard", letter("2"), "Hard", {QStringLiteral("hardButton")}},
      {"easy", letter("3"), "Easy", {QStringLiteral("easyButton")}},
      {"skip", letter("n"), "Skip card", {QStringLiteral("skipButton")}},
      {"jump", letter("g"), "Jump to source", {QStringLiteral("jumpButton")}},
      // Esc ends a review, and leaves the completion screen as Done does.
      {"exit",
       KeyToken::code(KeyCodes::escape),
       "Exit review",
       {QStringLiteral("exitReviewButton"), QStringLiteral("doneButton")}},
  };
  QList<KeyBinding> bindings;
  for (const auto& key : keys) {
    bindings << KeyBinding{QString::fromLatin1(key.id), key.token, ModifierFlags::none, QString::fromLatin1(key.legend),
                           press(key.buttons)};
  }
  // Active while the panel is on screen; the quiz window's panel ranks over the modal layer (whose
  // flashcard scope blocks what lies below it), the side panel's under it.
  keyScope_ = appState_->keymap->registerScope(
      QStringLiteral("flashcardPanel"), placement_ == Placement::modal ? modalKeyPriority : sidePanelKeyPriority, false,
      false, [panel] { return panel && panel->isVisible(); }, std::move(bindings));
}

bool FlashcardPanelView::pressKeyButton(const QStringList& buttonNames) {
  for (const QString& name : buttonNames) {
    auto* button = content_->findChild<QAbstractButton*>(name);
    if (!button || !button->isVisibleTo(this) || !button->isEnabled()) continue;
    button->click();
    return true;
  }
  return false;
}

QWidget* FlashcardPanelView::keyHintBadge(const QString& key, QWidget* parent) {
  return new FlashcardKeyHintBadge(key, parent);
}

QWidget* FlashcardPanelView::actionButtonLabel(const QString& title, bool primary, const QString& key,
                                               const DynamicColor& colour, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("actionButtonLabel"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FlashcardStyle::text(title, FlashcardStyle::mono(11, primary ? QFont::DemiBold : QFont::Normal),
                                         colour, "actionTitle", row));
  layout->addStretch(1);
  layout->addWidget(keyHintBadge(key, row));
  return row;
}

QWidget* FlashcardPanelView::confirmationRow(const QString& message, std::function<void()> onCancel,
                                             std::function<void()> onConfirm, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("confirmationRow"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  QLabel* question =
      FlashcardStyle::text(message, FlashcardStyle::mono(10), Palette::mutedInk(), "confirmMessage", row);
  question->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  question->setMinimumWidth(question->fontMetrics().horizontalAdvance(QStringLiteral("Clear…")));
  layout->addWidget(question, 1);
  auto* cancel = new TarnwickPlainButton(QStringLiteral("Cancel"), row);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  cancel->setFont(FlashcardStyle::mono(10));
  cancel->setForeground(Palette::mutedInk());
  layout->addWidget(cancel);
  auto* clear = new TarnwickPlainButton(QStringLiteral("Clear"), row);
  clear->setObjectName(QStringLiteral("clearButton"));
  clear->setFont(FlashcardStyle::mono(10, QFont::DemiBold));
  clear->setForeground(Palette::systemRed());
  layout->addWidget(clear);
  QObject::connect(cancel, &QAbstractButton::clicked, row, [onCancel = std::move(onCancel)] { onCancel(); });
  QObject::connect(clear, &QAbstractButton::clicked, row, [onConfirm = std::move(onConfirm)] { onConfirm(); });
  return row;
}

QCoro::Task<> FlashcardPanelView::jumpToCardPage(QPointer<AppState> appState, Flashcard card) {
  if (!appState) co_return;
  if (!card.docSource.isEmpty()) {
    // The page belongs to the card's document: it moves once that document is the open one, and
    // not at all when the open failed or another document was opened meanwhile.
    auto opening = appState->documentController->open(card.docSource, appState->documentRuntime());
    co_await opening;
    if (!appState || appState->documents->currentDocumentId() != card.docId) co_return;
  }
  appState->jumpToPage(card.pageIndex + 1);
}

QList<Flashcard> FlashcardPanelView::loadCards(const QString& docId) const {
  if (!appState_) return {};
  const FlashcardRuntime runtime = appState_->flashcardRuntime();
  return runtime.database ? runtime.database->flashcards(docId, /*recentFirst=*/false) : QList<Flashcard>();
}

void FlashcardPanelView::refreshCounts() {
  if (!appState_) return;
  const FlashcardRuntime runtime = appState_->flashcardRuntime();
  if (runtime.database) FlashcardController::refreshCounts(flashcards_, *runtime.database);
}

void FlashcardPanelView::followFocus() {
  const std::optional<QString>& focus = flashcards_.focusedDocId();
  if (focus == followedFocus_) return;
  followedFocus_ = focus;
  // A new focus opens that document's list; no focus closes every list.
  expandedDocId_ = focus;
  browseCards_ = focus ? loadCards(*focus) : QList<Flashcard>();
  expandedCardId_.reset();
}

void FlashcardPanelView::refresh() {
  followFocus();
  const std::optional<Flashcard>& card = flashcards_.currentCard();
  // A session marked reviewing without a card on screen falls through to the other screens.
  if (flashcards_.isReviewing() && card) {
    mode_ = Mode::review;
  } else if (flashcards_.sessionCompleted()) {
    mode_ = Mode::complete;
  } else {
    mode_ = Mode::browsing;
  }
  QWidget* shown = mode_ == Mode::review     ? static_cast<QWidget*>(reviewView(*card))
                   : mode_ == Mode::complete ? static_cast<QWidget*>(sessionCompleteView())
                                             : static_cast<QWidget*>(browseView());
  for (QWidget* screen :
       {static_cast<QWidget*>(browse_), static_cast<QWidget*>(review_), static_cast<QWidget*>(complete_)}) {
    if (screen) screen->setVisible(screen == shown);
  }
}

FlashcardBrowseContent* FlashcardPanelView::browseView() {
  if (!browse_) {
    FlashcardBrowseActions actions;
    actions.showAllDocuments = [this] { showAllDocuments(); };
    actions.toggleDocument = [this](const FlashcardDocSummary& summary) { toggleDocument(summary); };
    actions.reviewDocument = [this](const FlashcardDocSummary& summary) { startDocumentReview(summary); };
    actions.askToClearDocument = [this](const QString& docId) { askToClearDocument(docId); };
    actions.cancelClearDocument = [this] { cancelClearDocument(); };
    actions.clearDocument = [this](const QString& docId) { clearDocument(docId); };
    actions.reviewCard = [this](const Flashcard& card) { reviewOneCard(card); };
    actions.toggleAnswer = [this](const Flashcard& card) { toggleAnswer(card); };
    actions.jumpToCard = [this](const Flashcard& card) { jumpToCardPage(appState_, card); };
    actions.deleteCard = [this](const Flashcard& card) { deleteBrowsedCard(card); };
    actions.reviewAll = [this](bool dueOnly) {
      // The document whose counts the buttons showed when they were drawn.
      FlashcardBrowseState state;
      state.focusedDocId = flashcards_.focusedDocId();
      state.summaries = flashcards_.docSummaries();
      startReview(dueOnly, state.actionDocId());
    };
    actions.askToClearAll = [this] { askToClearAll(); };
    actions.cancelClearAll = [this] { cancelClearAll(); };
    actions.clearAll = [this] { clearAll(); };
    browse_ = new FlashcardBrowseContent(std::move(actions), content_);
    column_->insertWidget(column_->count() - 1, browse_);
  }
  FlashcardBrowseState state;
  state.focusedDocId = flashcards_.focusedDocId();
  state.summaries = flashcards_.docSummaries();
  state.dueCount = flashcards_.dueCount();
  state.totalCount = flashcards_.totalCount();
  state.lastError = flashcards_.lastError();
  state.confirmDeleteDocId = confirmDeleteDocId_;
  state.confirmDeleteAll = confirmDeleteAll_;
  state.expandedDocId = expandedDocId_;
  state.browseCards = browseCards_;
  state.expandedCardId = expandedCardId_;
  browse_->present(state);
  return browse_;
}

FlashcardReviewScreen* FlashcardPanelView::reviewView(const Flashcard& card) {
  if (!review_) {
    FlashcardReviewActions actions;
    actions.deleteCard = [this](const Flashcard& shown) {
      if (appState_) appState_->flashcardController->deleteCard(shown.id, appState_->flashcardRuntime());
    };
    // Show Answer is the one change of a session the screen makes itself.
    actions.showAnswer = [this] { flashcards_.setIsFlipped(true); };
    actions.grade = [this](FlashcardGrade grade) {
      if (appState_) appState_->flashcardController->grade(grade, appState_->flashcardRuntime());
    };
    actions.skip = [this] {
      if (appState_) appState_->flashcardController->advance(appState_->flashcardRuntime());
    };
    actions.jumpToCard = [this](const Flashcard& shown) { jumpToCardPage(appState_, shown); };
    actions.exitReview = [this] { FlashcardController::exitReview(flashcards_); };
    review_ = new FlashcardReviewScreen(&ui_, std::move(actions), content_);
    column_->insertWidget(column_->count() - 1, review_);
  }
  review_->present(card, flashcards_.progressLabel(), flashcards_.isFlipped(), flashcards_.sessionStatusMessage());
  return review_;
}

FlashcardSessionCompleteScreen* FlashcardPanelView::sessionCompleteView() {
  if (!complete_) {
    complete_ = new FlashcardSessionCompleteScreen([this] { FlashcardController::exitReview(flashcards_); }, content_);
    column_->insertWidget(column_->count() - 1, complete_);
  }
  complete_->present(flashcards_.sessionStatusMessage());
  return complete_;
}

void FlashcardPanelView::showAllDocuments() { flashcards_.setFocusedDocId(std::nullopt); }

void FlashcardPanelView::toggleDocument(const FlashcardDocSummary& summary) {
  if (expandedDocId_ == summary.id) {
    expandedDocId_.reset();
    browseCards_.clear();
  } else {
    // One list at a time.
    expandedDocId_ = summary.id;
    browseCards_ = loadCards(summary.id);
  }
  expandedCardId_.reset();
  refresh();
}

void FlashcardPanelView::startDocumentReview(const FlashcardDocSummary& summary) {
  startReview(summary.due > 0, summary.id);
}

void FlashcardPanelView::startReview(bool dueOnly, const std::optional<QString>& docId) {
  if (!appState_) return;
  appState_->flashcardController->startReview(dueOnly, docId, /*recentFirst=*/false, appState_->flashcardRuntime());
}

void FlashcardPanelView::askToClearDocument(const QString& docId) {
  confirmDeleteDocId_ = docId;
  refresh();
}

void FlashcardPanelView::cancelClearDocument() {
  confirmDeleteDocId_.reset();
  refresh();
}

void FlashcardPanelView::clearDocument(const QString& docId) {
  if (expandedDocId_ == docId) {
    expandedDocId_.reset();
    browseCards_.clear();
  }
  confirmDeleteDocId_.reset();
  if (appState_) appState_->flashcardController->clearCards(docId, appState_->flashcardRuntime());
  refresh();
}

void FlashcardPanelView::reviewOneCard(const Flashcard& card) {
  if (appState_) appState_->flashcardController->reviewCard(card, appState_->flashcardRuntime());
}

void FlashcardPanelView::toggleAnswer(const Flashcard& card) {
  if (expandedCardId_ == card.id) {
    expandedCardId_.reset();
  } else {
    expandedCardId_ = card.id;
  }
  refresh();
}

void FlashcardPanelView::deleteBrowsedCard(const Flashcard& card) {
  // No confirmation and no report; the list is not read again.
  if (appState_) {
    const FlashcardRuntime runtime = appState_->flashcardRuntime();
    if (runtime.database) runtime.database->deleteFlashcard(card.id);
  }
  browseCards_.removeIf([&card](const Flashcard& listed) { return listed.id == card.id; });
  if (expandedCardId_ == card.id) expandedCardId_.reset();
  refreshCounts();
  refresh();
}

void FlashcardPanelView::askToClearAll() {
  confirmDeleteAll_ = true;
  refresh();
}

void FlashcardPanelView::cancelClearAll() {
  confirmDeleteAll_ = false;
  refresh();
}

void FlashcardPanelView::clearAll() {
  confirmDeleteAll_ = false;
  expandedDocId_.reset();
  browseCards_.clear();
  if (appState_) appState_->flashcardController->clearAllCards(appState_->flashcardRuntime());
  refresh();
}
