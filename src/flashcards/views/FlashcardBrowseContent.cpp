/*
 * Builds the browsing screen of the flashcards: a header, one card per document with a list of its
 * flashcards, and the buttons that start sessions or clear cards. The constructors make the
 * widgets once; present() then takes a whole FlashcardBrowseState and hands it down from the
 * screen to the document cards and their rows. Clicks go the other way, through the callbacks in
 * FlashcardBrowseActions, and the widgets change no flashcards themselves. Document cards are kept
 * between updates by document id, so an open list can move instead of jumping, while rows are made
 * anew when the listed cards differ.
 */
#include "flashcards/views/FlashcardBrowseContent.h"

#include "app/views/controls/AccentTileLabel.h"
#include "app/views/controls/ClampedTextLabel.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/PlainContentButton.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "flashcards/views/FlashcardDisclosure.h"
#include "flashcards/views/FlashcardPanelView.h"
#include "flashcards/views/FlashcardStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QVBoxLayout>

namespace {
// Only a count of one drops the plural: 1 gives "1 card", 0 gives "0 cards".
QString browseCardCountText(int total) {
  return QStringLiteral("%1 card%2").arg(total).arg(total == 1 ? QString() : QStringLiteral("s"));
}

// The title of a label made by FlashcardPanelView::actionButtonLabel.
void setBrowseActionTitle(PlainContentButton* button, const QString& title) {
  // The label is searched for by object name; without a match only the accessible name changes.
  // That name is set separately because the visible text sits in a child label, not in the
  // button's own text.
  if (auto* label = button->findChild<QLabel*>(QStringLiteral("actionTitle"))) label->setText(title);
  button->setAccessibleName(title);
}

// An action button of the browsing screen: the full width, at least 32 high, on the card surface,
// outlined in its colour.
PlainContentButton* browseActionButton(const QString& title, bool primary, const QString& key,
                                       const DynamicColor& colour, double outlineOpacity, const char* name,
                                       QWidget* parent) {
  auto* button = new PlainContentButton(Qt::Horizontal, parent);
  button->setObjectName(QLatin1String(name));
  button->setLook({Palette::surface(), 1, colour, outlineOpacity, 6});
  button->content()->setContentsMargins(10, 0, 10, 0);
  // The title may be empty at this point, as presentActions() sets it on each update.
  button->content()->addWidget(FlashcardPanelView::actionButtonLabel(title, primary, key, colour, button));
  button->setMinimumHeight(32);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return button;
}
}  // namespace

// Finds the summary of the focused document. The result is empty both without a focus and when the
// focused document has no entry in the list, so the methods below treat a focus that matches
// nothing as no focus.
std::optional<FlashcardDocSummary> FlashcardBrowseState::focusedSummary() const {
  if (!focusedDocId) return std::nullopt;
  for (const FlashcardDocSummary& summary : summaries) {
    if (summary.id == *focusedDocId) return summary;
  }
  return std::nullopt;
}

// Gives the focused document's summary alone, or all of them. Testing focusedSummary() instead of
// focusedDocId keeps the list from going blank when the focus matches nothing, and it guarantees
// that focusedDocId holds a value where it is dereferenced below.
QList<FlashcardDocSummary> FlashcardBrowseState::visibleSummaries() const {
  if (!focusedSummary()) return summaries;
  QList<FlashcardDocSummary> focused;
  for (const FlashcardDocSummary& summary : summaries) {
    if (summary.id == *focusedDocId) focused.append(summary);
  }
  return focused;
}

// The due count for the buttons. With 12 cards due overall and 3 of them in the focused document
// this is 3; without a matching focus it is 12.
int FlashcardBrowseState::actionDueCount() const {
  const auto focused = focusedSummary();
  return focused ? focused->due : dueCount;
}

// Falls back under the same condition as actionDueCount(), so the two button counts speak of the
// same set of documents.
int FlashcardBrowseState::actionTotalCount() const {
  const auto focused = focusedSummary();
  return focused ? focused->total : totalCount;
}

std::optional<QString> FlashcardBrowseState::actionDocId() const {
  // The document whose counts the buttons show: a focus on a document without cards shows every
  // document's counts, so it starts a session over every document too.
  const auto focused = focusedSummary();
  return focused ? std::optional<QString>(focused->id) : std::nullopt;
}

// One flashcard in a document's list: the question and its controls on top, the answer in a
// disclosure below. The row keeps its own copy of the card, by which the summary card later
// recognises the expanded one. The click handlers hold `actions` by reference, so that object must
// outlive the row.
FlashcardCardRow::FlashcardCardRow(const Flashcard& card, bool last, const FlashcardBrowseActions& actions,
                                   QWidget* parent)
    : QWidget(parent), card_(card) {
  setObjectName(QStringLiteral("cardRow"));
  setProperty("cardId", card.id);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* top = new QHBoxLayout();
  top->setContentsMargins(8, 6, 8, 6);
  top->setSpacing(6);
  auto* front = new PlainContentButton(Qt::Horizontal, this);
  front->setObjectName(QStringLiteral("frontButton"));
  front->content()->setSpacing(6);
  auto* mark = new QWidget(front);
  auto* markColumn = new QVBoxLayout(mark);
  markColumn->setContentsMargins(0, 2, 0, 0);
  markColumn->addWidget(FlashcardStyle::symbol(QStringLiteral("play.circle"), FlashcardStyle::standard(9),
                                               FlashcardStyle::faded(FlashcardStyle::accent(), 0.7), mark));
  markColumn->addStretch(1);
  front->content()->addWidget(mark, 0, Qt::AlignTop);
  auto* frontText = new ClampedTextLabel(card.front, 2, Palette::ink(), front);
  frontText->setObjectName(QStringLiteral("front"));
  frontText->setFont(FlashcardStyle::mono(11));
  front->content()->addWidget(frontText, 1, Qt::AlignTop);
  // A policy made from two values leaves the height-for-width flag off; it is turned on so that
  // the button's height can follow the width its text gets.
  QSizePolicy frontPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  frontPolicy.setHeightForWidth(true);
  front->setSizePolicy(frontPolicy);
  top->addWidget(front, 1, Qt::AlignTop);

  auto* controls = new QHBoxLayout();
  controls->setSpacing(8);
  chevron_ = new TarnwickPlainButton(QString(), this);
  chevron_->setObjectName(QStringLiteral("chevronButton"));
  chevron_->setSymbol(QStringLiteral("chevron.down"));
  chevron_->setFont(FlashcardStyle::standard(8));
  chevron_->setForeground(FlashcardStyle::faded(Palette::mutedInk(), 0.5));
  controls->addWidget(chevron_, 0, Qt::AlignVCenter);
  // Page indices count from zero, the label from one: index 0 reads "p.1".
  auto* page = new TarnwickPlainButton(QStringLiteral("p.%1").arg(card.pageIndex + 1), this);
  page->setObjectName(QStringLiteral("pageButton"));
  page->setFont(FlashcardStyle::mono(10));
  page->setForeground(Palette::mutedInk());
  controls->addWidget(page, 0, Qt::AlignVCenter);
  auto* trash = new TarnwickPlainButton(QString(), this);
  trash->setObjectName(QStringLiteral("trashButton"));
  trash->setSymbol(QStringLiteral("trash"));
  trash->setFont(FlashcardStyle::standard(9));
  trash->setForeground(FlashcardStyle::faded(Palette::mutedInk(), 0.5));
  controls->addWidget(trash, 0, Qt::AlignVCenter);
  top->addLayout(controls);
  column->addLayout(top);

  auto* answerBox = new QWidget();
  auto* answerLayout = new QVBoxLayout(answerBox);
  // The left margin is 22 in all: the 8 of the top row and 14 more, which indents the answer.
  answerLayout->setContentsMargins(8 + 14, 0, 8, 8);
  answerLayout->addWidget(
      FlashcardStyle::text(card.back, FlashcardStyle::mono(11), Palette::mutedInk(), "answer", answerBox, true));
  answer_ = new FlashcardDisclosure(answerBox, Palette::surface(), this);
  column->addWidget(answer_);

  // The rule separates rows, so the last row has none. This is settled at construction; a change
  // in the cards replaces all rows, which keeps it right.
  if (!last) {
    auto* rule = new QHBoxLayout();
    rule->setContentsMargins(8, 0, 0, 0);
    rule->addWidget(FlashcardStyle::divider(this, 0.5));
    column->addLayout(rule);
  }

  // Each action gets a copy: what it changes may replace this row.
  connect(front, &QAbstractButton::clicked, this, [card, &actions] { actions.reviewCard(card); });
  connect(chevron_, &QAbstractButton::clicked, this, [card, &actions] { actions.toggleAnswer(card); });
  connect(page, &QAbstractButton::clicked, this, [card, &actions] { actions.jumpToCard(card); });
  connect(trash, &QAbstractButton::clicked, this, [card, &actions] { actions.deleteCard(card); });
}

// Changes the chevron and the disclosure together, so that the symbol matches the answer's state.
// Without animation the motion lasts zero milliseconds.
void FlashcardCardRow::setAnswerShown(bool shown, bool animated) {
  chevron_->setSymbol(shown ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
  answer_->setOpen(shown, animated ? FlashcardPanelView::answerMotion : std::chrono::milliseconds(0));
}

bool FlashcardCardRow::isAnswerShown() const { return answer_->isOpen(); }

// The card of one document: a heading that toggles its list, a review button, a clear button, a
// question before clearing, and the rows. Its texts start out empty, because all that depends on
// the document is set in present(), which must run before the card can show or act on anything.
// The click handlers read summary_ when clicked, so they act on the summary presented last.
FlashcardSummaryCard::FlashcardSummaryCard(const FlashcardBrowseActions& actions, QWidget* parent)
    : QWidget(parent), actions_(actions) {
  setObjectName(QStringLiteral("summaryCard"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(8, 8, 8, 8);
  header->setSpacing(8);
  toggle_ = new PlainContentButton(Qt::Horizontal, this);
  toggle_->setObjectName(QStringLiteral("toggleButton"));
  toggle_->content()->setSpacing(6);
  chevron_ = FlashcardStyle::symbol(QStringLiteral("chevron.right"), FlashcardStyle::standard(9, QFont::DemiBold),
                                    Palette::mutedInk(), toggle_);
  toggle_->content()->addWidget(chevron_, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  title_ = new ClampedTextLabel(QString(), 2, Palette::ink(), toggle_);
  title_->setObjectName(QStringLiteral("title"));
  title_->setFont(FlashcardStyle::mono(11, QFont::DemiBold));
  texts->addWidget(title_);
  auto* counts = new QHBoxLayout();
  counts->setSpacing(6);
  countText_ = FlashcardStyle::text(QString(), FlashcardStyle::mono(10), Palette::mutedInk(), "cardCount", toggle_);
  dueDot_ = FlashcardStyle::text(QStringLiteral("·"), FlashcardStyle::mono(10), Palette::mutedInk(), "dueDot", toggle_);
  dueText_ = FlashcardStyle::text(QString(), FlashcardStyle::mono(10, QFont::DemiBold), FlashcardStyle::accent(),
                                  "dueCount", toggle_);
  counts->addWidget(countText_);
  counts->addWidget(dueDot_);
  counts->addWidget(dueText_);
  counts->addStretch(1);
  texts->addLayout(counts);
  toggle_->content()->addLayout(texts, 1);
  QSizePolicy togglePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  togglePolicy.setHeightForWidth(true);
  toggle_->setSizePolicy(togglePolicy);
  header->addWidget(toggle_, 1, Qt::AlignTop);

  review_ = new PlainContentButton(Qt::Horizontal, this);
  review_->setObjectName(QStringLiteral("reviewButton"));
  review_->setLook({FlashcardStyle::accent(), 0.1, std::nullopt, 1, 4});
  review_->content()->setContentsMargins(7, 3, 7, 3);
  reviewText_ = FlashcardStyle::text(QString(), FlashcardStyle::mono(10, QFont::DemiBold), FlashcardStyle::accent(),
                                     "reviewTitle", review_);
  review_->content()->addWidget(reviewText_);
  review_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  header->addWidget(review_, 0, Qt::AlignTop);

  trash_ = new TarnwickPlainButton(QString(), this);
  trash_->setObjectName(QStringLiteral("trashButton"));
  trash_->setSymbol(QStringLiteral("trash"));
  trash_->setFont(FlashcardStyle::standard(10));
  trash_->setForeground(FlashcardStyle::faded(Palette::mutedInk(), 0.6));
  header->addWidget(trash_, 0, Qt::AlignTop);
  column->addLayout(header);

  confirmHolder_ = new QWidget(this);
  auto* confirm = new QHBoxLayout(confirmHolder_);
  confirm->setContentsMargins(8, 0, 8, 8);
  confirm->setSpacing(8);
  // The question stays empty here because the number of cards is known only in present(). The
  // first callback cancels, the second clears.
  confirm->addWidget(FlashcardPanelView::confirmationRow(
      QString(), [this] { actions_.cancelClearDocument(); },
      [this] {
        // Copied before the call: clearing can lead to a new present(), which overwrites summary_
        // while the callback may still be using the id.
        const QString docId = summary_.id;
        actions_.clearDocument(docId);
      },
      confirmHolder_));
  // The label is found by object name inside the finished row; present() allows for it being null.
  confirmMessage_ = confirmHolder_->findChild<QLabel*>(QStringLiteral("confirmMessage"));
  // Stays hidden until a presented state names this document in confirmDeleteDocId.
  confirmHolder_->hide();
  column->addWidget(confirmHolder_);

  auto* listBox = new QWidget();
  auto* listColumn = new QVBoxLayout(listBox);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(0);
  // The divider stands outside the rows' own layout, so fillList() leaves it in place and it opens
  // and closes with the list.
  listColumn->addWidget(FlashcardStyle::divider(listBox));
  rowsLayout_ = new QVBoxLayout();
  rowsLayout_->setSpacing(0);
  listColumn->addLayout(rowsLayout_);
  list_ = new FlashcardDisclosure(listBox, Palette::surface(), this);
  list_->setObjectName(QStringLiteral("cardList"));
  column->addWidget(list_);

  // Each action gets a copy of the summary: what it changes presents this card anew.
  connect(toggle_, &QAbstractButton::clicked, this, [this] {
    const FlashcardDocSummary summary = summary_;
    actions_.toggleDocument(summary);
  });
  connect(review_, &QAbstractButton::clicked, this, [this] {
    const FlashcardDocSummary summary = summary_;
    actions_.reviewDocument(summary);
  });
  connect(trash_, &QAbstractButton::clicked, this, [this] {
    const QString docId = summary_.id;
    actions_.askToClearDocument(docId);
  });
}

// Brings the whole card in line with the state and can be called for any change, as texts and
// visibility are simply set again. The rows have to be filled before their answers are set, since
// a freshly made row knows nothing of expandedCardId.
void FlashcardSummaryCard::present(const FlashcardDocSummary& summary, const FlashcardBrowseState& state) {
  summary_ = summary;
  setProperty("docId", summary.id);
  const bool open = state.expandedDocId == summary.id;
  FlashcardStyle::setSymbolName(chevron_, open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
  title_->setText(summary.docTitle);
  countText_->setText(browseCardCountText(summary.total));
  // The dot and the due count come and go together: 5 cards with 2 due read "5 cards · 2 due",
  // without due cards just "5 cards".
  dueDot_->setVisible(summary.due > 0);
  dueText_->setVisible(summary.due > 0);
  dueText_->setText(QStringLiteral("%1 due").arg(summary.due));
  // With 2 cards due this reads "Review (2)", with none "Review All". The accessible name is then
  // taken from the label, so the two cannot differ.
  reviewText_->setText(summary.due > 0 ? QStringLiteral("Review (%1)").arg(summary.due) : QStringLiteral("Review All"));
  review_->setAccessibleName(reviewText_->text());
  toggle_->setAccessibleName(summary.docTitle);

  const bool confirming = state.confirmDeleteDocId == summary.id;
  // The plural stands for any count.
  if (confirmMessage_) confirmMessage_->setText(QStringLiteral("Clear %1 cards for this doc?").arg(summary.total));
  confirmHolder_->setVisible(confirming);

  // The state holds one list of cards for the whole screen, so only the expanded document may use
  // it. While that list is empty the chevron already points down, but the list stays closed.
  const bool showList = open && !state.browseCards.isEmpty();
  // A closing list keeps its rows until it is gone.
  if (showList && state.browseCards != listed_) fillList(state.browseCards);
  // wasOpen_ holds no value until the first call ends. A new card therefore takes its shape at
  // once, and only later changes are animated.
  const bool animated = wasOpen_.has_value();
  // Goes over all rows, not just the expanded one, so that opening one answer closes the one shown
  // before.
  for (FlashcardCardRow* row : rows()) row->setAnswerShown(state.expandedCardId == row->card().id, animated);
  list_->setOpen(showList, animated ? FlashcardPanelView::listMotion : std::chrono::milliseconds(0));
  // Marks the first presentation as done; above, only the presence of a value counts, not whether
  // it is true.
  wasOpen_ = showList;
}

bool FlashcardSummaryCard::isListOpen() const { return list_->isOpen(); }

// Reads the rows back from the layout, top to bottom, so there is no second list to keep in step.
// Layout items that are not rows are passed over.
QList<FlashcardCardRow*> FlashcardSummaryCard::rows() const {
  QList<FlashcardCardRow*> rows;
  for (int i = 0; i < rowsLayout_->count(); ++i) {
    if (auto* row = qobject_cast<FlashcardCardRow*>(rowsLayout_->itemAt(i)->widget())) rows.append(row);
  }
  return rows;
}

// Replaces all rows with new ones for `cards`. An old row may be the one whose click led here, so
// it is deleted later from the event loop and not while its handler still runs. It leaves the
// layout at once, so rows() no longer returns it.
void FlashcardSummaryCard::fillList(const QList<Flashcard>& cards) {
  for (FlashcardCardRow* row : rows()) {
    rowsLayout_->removeWidget(row);
    row->deleteLater();
  }
  // Kept for the comparison in present(). It covers every field of a card, so a changed schedule
  // also leads to new rows, not just a changed text.
  listed_ = cards;
  QWidget* box = list_->content();
  for (qsizetype i = 0; i < cards.size(); ++i) {
    // The second argument marks the last row: of three cards, the one with i = 2.
    rowsLayout_->addWidget(new FlashcardCardRow(cards[i], i + 1 == cards.size(), actions_, box));
  }
}

void FlashcardSummaryCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // Half a pixel inwards on each side centres the outline, 1 wide, so that it is not cut off at
  // the widget's edge: at a width of 200 the shape runs from 0.5 to 199.5.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
  painter.fillPath(shape, Palette::surface().current());
  painter.setPen(QPen(Palette::hairline().current(), 1));
  painter.drawPath(shape);
}

// The screen as a whole. Parts that take turns, such as the title for all cards and the header of
// a focused document, are all made here, and present() shows the ones that apply. The actions are
// taken by value and kept, because the buttons here and the document cards made later work through
// them.
FlashcardBrowseContent::FlashcardBrowseContent(FlashcardBrowseActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("browseContent"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  auto* header = new QHBoxLayout();
  allCards_ = FlashcardStyle::text(QStringLiteral("ALL CARDS"), FlashcardStyle::mono(11, QFont::DemiBold),
                                   Palette::mutedInk(), "allCardsTitle", this);
  header->addWidget(allCards_);
  focusedHeader_ = new QWidget(this);
  auto* focused = new QVBoxLayout(focusedHeader_);
  focused->setContentsMargins(0, 0, 0, 0);
  focused->setSpacing(2);
  focusedTitle_ = new ElidedLabel(QString(), Qt::ElideRight, focusedHeader_);
  focusedTitle_->setObjectName(QStringLiteral("focusedTitle"));
  focusedTitle_->setFont(FlashcardStyle::mono(11, QFont::DemiBold));
  focusedTitle_->setColor(Palette::ink());
  focused->addWidget(focusedTitle_);
  auto* allCardsButton = new PlainContentButton(Qt::Horizontal, focusedHeader_);
  allCardsButton->setObjectName(QStringLiteral("allCardsButton"));
  allCardsButton->content()->setSpacing(4);
  allCardsButton->content()->addWidget(FlashcardStyle::symbol(QStringLiteral("chevron.left"),
                                                              FlashcardStyle::standard(9, QFont::DemiBold),
                                                              Palette::mutedInk(), allCardsButton));
  allCardsButton->content()->addWidget(FlashcardStyle::text(QStringLiteral("All Cards"), FlashcardStyle::mono(10),
                                                            Palette::mutedInk(), "allCardsLabel", allCardsButton));
  allCardsButton->content()->addWidget(FlashcardPanelView::keyHintBadge(QStringLiteral("A"), allCardsButton));
  allCardsButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  focused->addWidget(allCardsButton, 0, Qt::AlignLeft);
  header->addWidget(focusedHeader_, 1);
  header->addStretch(0);
  // The all-documents due count.
  dueBadge_ = new AccentTileLabel(QString(), FlashcardStyle::mono(10, QFont::DemiBold), 4, QMargins(6, 2, 6, 2), this);
  dueBadge_->setObjectName(QStringLiteral("dueBadge"));
  header->addWidget(dueBadge_, 0, Qt::AlignVCenter);
  column->addLayout(header);

  emptyText_ = FlashcardStyle::text(QStringLiteral("No cards yet. Cards are extracted automatically as you read."),
                                    FlashcardStyle::mono(11), Palette::mutedInk(), "emptyText", this, true);
  column->addWidget(emptyText_);

  summaries_ = new QWidget(this);
  summariesLayout_ = new QVBoxLayout(summaries_);
  summariesLayout_->setContentsMargins(0, 0, 0, 0);
  summariesLayout_->setSpacing(6);
  column->addWidget(summaries_);
  divider_ = FlashcardStyle::divider(this);
  column->addWidget(divider_);

  actionsBox_ = new QWidget(this);
  auto* actionsLayout = new QVBoxLayout(actionsBox_);
  actionsLayout->setContentsMargins(0, 0, 0, 0);
  actionsLayout->setSpacing(6);
  reviewDue_ = browseActionButton(QString(), true, QStringLiteral("R"), FlashcardStyle::accent(), 0.4,
                                  "reviewDueButton", actionsBox_);
  actionsLayout->addWidget(reviewDue_);
  reviewAll_ = browseActionButton(QString(), false, QStringLiteral("E"), Palette::mutedInk(), 0.2, "reviewAllButton",
                                  actionsBox_);
  actionsLayout->addWidget(reviewAll_);
  clearAllConfirm_ = new QWidget(actionsBox_);
  auto* confirm = new QHBoxLayout(clearAllConfirm_);
  confirm->setContentsMargins(0, 0, 0, 0);
  confirm->setSpacing(8);
  confirm->addWidget(FlashcardPanelView::confirmationRow(
      QString(), [this] { actions_.cancelClearAll(); }, [this] { actions_.clearAll(); }, clearAllConfirm_));
  clearAllMessage_ = clearAllConfirm_->findChild<QLabel*>(QStringLiteral("confirmMessage"));
  actionsLayout->addWidget(clearAllConfirm_);
  clearAll_ = new PlainContentButton(Qt::Horizontal, actionsBox_);
  clearAll_->setObjectName(QStringLiteral("clearAllButton"));
  clearAll_->content()->setContentsMargins(0, 2, 0, 0);
  clearAll_->content()->setSpacing(TarnwickPlainButton::labelSpacing);
  clearAll_->content()->addStretch(1);
  const DynamicColor quiet = FlashcardStyle::faded(Palette::mutedInk(), 0.7);
  clearAll_->content()->addWidget(
      FlashcardStyle::symbol(QStringLiteral("trash"), FlashcardStyle::standard(10), quiet, clearAll_));
  clearAll_->content()->addWidget(FlashcardStyle::text(QStringLiteral("Clear All Cards"), FlashcardStyle::mono(11),
                                                       quiet, "clearAllLabel", clearAll_));
  clearAll_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  actionsLayout->addWidget(clearAll_);
  column->addWidget(actionsBox_);

  // "No cards due" and "No cards yet" are states, not faults: said in the quiet colour.
  lastError_ = FlashcardStyle::text(QString(), FlashcardStyle::mono(11), Palette::mutedInk(), "lastError", this, true);
  column->addWidget(lastError_);

  connect(allCardsButton, &QAbstractButton::clicked, this, [this] { actions_.showAllDocuments(); });
  // The flag tells a due-only session from one over all cards. No document is passed along;
  // actionDocId() of the state gives the scope that matches the counts on the buttons.
  connect(reviewDue_, &QAbstractButton::clicked, this, [this] { actions_.reviewAll(true); });
  connect(reviewAll_, &QAbstractButton::clicked, this, [this] { actions_.reviewAll(false); });
  connect(clearAll_, &QAbstractButton::clicked, this, [this] { actions_.askToClearAll(); });
}

// Applies a whole state at once. Without any cards only the header, the hint and a possible error
// remain visible. The hidden parts are updated all the same, so documents that are gone lose their
// cards and nothing outdated shows up when the parts return.
void FlashcardBrowseContent::present(const FlashcardBrowseState& state) {
  presentHeader(state);
  const bool empty = state.totalCount == 0;
  emptyText_->setVisible(empty);
  summaries_->setVisible(!empty);
  divider_->setVisible(!empty);
  actionsBox_->setVisible(!empty);
  presentSummaries(state);
  presentActions(state);
  lastError_->setText(state.lastError);
  lastError_->setVisible(!state.lastError.isEmpty());
}

// The title for all cards and the focused header take turns. A focus that matches no summary
// counts as none, and the focused title then keeps its old text while hidden.
void FlashcardBrowseContent::presentHeader(const FlashcardBrowseState& state) {
  const std::optional<FlashcardDocSummary> focused = state.focusedSummary();
  allCards_->setVisible(!focused);
  focusedHeader_->setVisible(focused.has_value());
  if (focused) focusedTitle_->setText(focused->docTitle);
  // Always every document's due cards, also while one document is focused.
  dueBadge_->setVisible(state.dueCount > 0);
  dueBadge_->setText(QStringLiteral("%1 due").arg(state.dueCount));
}

// Matches the document cards to the visible summaries: first drops those no longer wanted, then
// makes the missing ones and puts all in order. Cards are reused because a new one would lose its
// wasOpen_ and show its list without motion.
void FlashcardBrowseContent::presentSummaries(const FlashcardBrowseState& state) {
  const QList<FlashcardDocSummary> visible = state.visibleSummaries();
  QSet<QString> wanted;
  for (const FlashcardDocSummary& summary : visible) wanted.insert(summary.id);
  // erase() returns the following entry, so the loop steps forward itself only when an entry
  // stays.
  for (auto it = cards_.begin(); it != cards_.end();) {
    if (wanted.contains(it.key())) {
      ++it;
      continue;
    }
    // Leaves the layout now, since the deletion waits for the event loop and the positions
    // compared below must not count this card. The wait matters because a click inside the card
    // may have led here.
    summariesLayout_->removeWidget(*it);
    (*it)->deleteLater();
    it = cards_.erase(it);
  }
  for (qsizetype i = 0; i < visible.size(); ++i) {
    // A reference to the stored pointer: for an unknown id the lookup adds a null entry, which the
    // next line fills in place.
    FlashcardSummaryCard*& card = cards_[visible[i].id];
    if (!card) card = new FlashcardSummaryCard(actions_, summaries_);
    // Positions before i are already settled, so only a card out of place is moved. With A, B, C
    // on screen and C, A, B wanted, C goes to 0, after which A and B are found at 1 and 2 and
    // stay. A new card has index -1 and is inserted the same way.
    if (summariesLayout_->indexOf(card) != i) {
      summariesLayout_->removeWidget(card);
      summariesLayout_->insertWidget(int(i), card);
    }
    // The card gets the whole state, as it also needs the expanded document, the expanded
    // flashcard and the pending question.
    card->present(visible[i], state);
  }
}

// The review buttons follow the focus, the question before clearing does not. With 40 cards
// overall and a focused document of 10 cards, 3 of them due, the texts are "Review Due (3)",
// "Review All (10)" and "Clear all 40 cards?".
void FlashcardBrowseContent::presentActions(const FlashcardBrowseState& state) {
  const int due = state.actionDueCount();
  reviewDue_->setVisible(due > 0);
  setBrowseActionTitle(reviewDue_, QStringLiteral("Review Due (%1)").arg(due));
  setBrowseActionTitle(reviewAll_, QStringLiteral("Review All (%1)").arg(state.actionTotalCount()));
  // Every document's cards, also while one document is focused.
  if (clearAllMessage_) clearAllMessage_->setText(QStringLiteral("Clear all %1 cards?").arg(state.totalCount));
  // Exactly one of these two is shown: the question takes the place of the button that asks for
  // it.
  clearAllConfirm_->setVisible(state.confirmDeleteAll);
  clearAll_->setVisible(!state.confirmDeleteAll);
}

// Read from the layout because that holds the order on screen; cards_ serves lookups by id.
QList<FlashcardSummaryCard*> FlashcardBrowseContent::summaryCards() const {
  QList<FlashcardSummaryCard*> cards;
  for (int i = 0; i < summariesLayout_->count(); ++i) {
    if (auto* card = qobject_cast<FlashcardSummaryCard*>(summariesLayout_->itemAt(i)->widget())) cards.append(card);
  }
  return cards;
}

// Null when the document has no card here, be it for lack of a summary or because another document
// is focused.
FlashcardSummaryCard* FlashcardBrowseContent::summaryCard(const QString& docId) const {
  return cards_.value(docId, nullptr);
}
