/*
 * Shows the latest passages of the document that relate to a transcript, as clickable cards under
 * a header, a hint and a status line. The suggestions come from the live store or, in a review,
 * from the replayed session. A store change runs refresh(), which updates the hint and status and
 * rebuilds the rows only if the visible suggestions differ. Clicks leave through the actions
 * struct: a card jumps to its passage, and a review row can also turn its passage into a thread.
 */
#include "live/views/LiveRelevantPassagesSection.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ClampedTextLabel.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "live/LiveModeStore.h"
#include "shell/views/PanelScrollerStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Puts the same accent in both slots of a DynamicColor. The function-local static is built at the
// first call, not while the program loads.
const DynamicColor& passageAccent() {
  static const DynamicColor accent{Palette::accent(), Palette::accent()};
  return accent;
}

// A card that jumps to its passage: the page, the heading, "Jump" and the whole snippet over an
// inset rounded panel, all of it one button.
class LivePassageCard : public TarnwickPlainButton {
 public:
  static constexpr int cardPadding = 8;
  static constexpr double cardRadius = 8;

  // The button's own text stays empty because child labels in a layout carry the content.
  LivePassageCard(const LiveSourceSuggestion& suggestion, QWidget* parent) : TarnwickPlainButton(QString(), parent) {
    setObjectName(QStringLiteral("passageCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    stack->setSpacing(3);
    auto* top = new QHBoxLayout;
    // The page index counts from zero, so index 0 reads "p.1". It is widened to 64 bits before the
    // addition, so the largest int can't overflow.
    top->addWidget(makeToneLabel(QStringLiteral("p.%1").arg(qint64(suggestion.pageIndex) + 1), FontToken::ui10Bold(),
                                 passageAccent(), "page", this),
                   0, Qt::AlignVCenter);
    // An absent and an empty heading are treated alike. The stretch then takes the heading's
    // place, which keeps the arrow and "Jump" at the right edge.
    if (suggestion.heading && !suggestion.heading->isEmpty()) {
      auto* heading = new ClampedTextLabel(*suggestion.heading, 2, Palette::mutedInk(), this);
      heading->setObjectName(QStringLiteral("heading"));
      heading->setFont(FontToken::ui10Medium());
      top->addWidget(heading, 1, Qt::AlignVCenter);
    } else {
      top->addStretch(1);
    }
    top->addWidget(
        new SymbolGlyph(QStringLiteral("arrow.right.circle"), FontToken::ui10Semibold(), passageAccent(), this), 0,
        Qt::AlignVCenter);
    top->addWidget(makeToneLabel(QStringLiteral("Jump"), FontToken::ui10Semibold(), passageAccent(), "jump", this), 0,
                   Qt::AlignVCenter);
    stack->addLayout(top);
    auto* snippet = new ClampedTextLabel(suggestion.snippet, ClampedTextLabel::unlimitedLines, Palette::ink(), this);
    snippet->setObjectName(QStringLiteral("snippet"));
    snippet->setFont(FontToken::ui11());
    stack->addWidget(snippet);
    // The labels only show: every click lands on the card.
    for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  // The sizes come from the layout, since the button has no text of its own to measure.
  QSize sizeHint() const override { return layout()->sizeHint(); }
  QSize minimumSizeHint() const override { return layout()->minimumSize(); }
  bool hasHeightForWidth() const override { return true; }
  // The wrapped snippet needs more lines in a narrower card, so the height has to be worked out
  // from the width or long text would be cut off.
  int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

 protected:
  void paintLabel(QPainter& painter, const QRectF&) override {
    QPainterPath shape;
    // Half a pixel is taken off each side because the one-pixel pen is centred on the path: in a
    // card 200 wide the outline runs from 0.5 to 199.5 and its stroke fills 0 to 200 without being
    // clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cardRadius, cardRadius);
    painter.fillPath(shape, withOpacity(Palette::paper().current(), 0.5));
    painter.setPen(QPen(Palette::hairline().current(), 1));
    painter.drawPath(shape);
  }
};
}  // namespace

LiveRelevantPassagesSection::LiveRelevantPassagesSection(LiveModeStore& store, LivePanelActions actions,
                                                         bool reviewOnly, QWidget* parent)
    : QWidget(parent), store_(&store), actions_(std::move(actions)), reviewOnly_(reviewOnly) {
  setObjectName(QStringLiteral("relevantPassages"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(padding, padding, padding, padding);
  layout->setSpacing(spacing);

  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  header->addWidget(makeToneLabel(QStringLiteral("RELEVANT PASSAGES"), FontToken::make(9, QFont::Bold),
                                  Palette::mutedInk(), "title", this),
                    0, Qt::AlignVCenter);
  header->addStretch(1);
  // A review lists what its session saved, so it gets no control to search again.
  if (!reviewOnly_) {
    refreshButton_ = new TarnwickPlainButton(QString(), this);
    refreshButton_->setObjectName(QStringLiteral("refreshPassages"));
    refreshButton_->setSymbol(QStringLiteral("arrow.clockwise"));
    refreshButton_->setFont(FontToken::ui10Semibold());
    refreshButton_->setForeground(Palette::accent());
    refreshButton_->setToolTip(QStringLiteral("Find document passages relevant to the transcript"));
    connect(refreshButton_, &QAbstractButton::clicked, this, [this] {
      if (actions_.suggestPassagesNow) actions_.suggestPassagesNow();
    });
    header->addWidget(refreshButton_, 0, Qt::AlignVCenter);
  }
  layout->addLayout(header);

  hint_ = makeToneLabel(QStringLiteral("Refresh to find parts of the document that relate to the transcript."),
                        FontToken::ui10(), Palette::mutedInk(), "hint", this, true);
  layout->addWidget(hint_);
  status_ = makeToneLabel(QString(), FontToken::ui10(), Palette::mutedInk(), "status", this, true);
  layout->addWidget(status_);
  cardsLayout_ = new QVBoxLayout;
  cardsLayout_->setSpacing(spacing);
  layout->addLayout(cardsLayout_);

  connect(&store, &Store::changed, this, &LiveRelevantPassagesSection::refresh);
  // Fills the section from the store's present state, without waiting for its first change.
  refresh();
}

QList<LiveSourceSuggestion> LiveRelevantPassagesSection::displayedSuggestions(const LiveModeStore& store,
                                                                              bool reviewOnly) {
  if (!reviewOnly) return store.suggestions();
  // No replayed session gives an empty list, which makes refresh() show the hint.
  return store.replaySession() ? store.replaySession()->suggestions : QList<LiveSourceSuggestion>{};
}

// Each call makes a new id, so two drafts from the same suggestion are distinct. A missing or
// empty heading falls back to untitledInsight, and the whole suggestion travels along with its
// snippet.
LiveAnnotationDraft LiveRelevantPassagesSection::annotationDraft(const LiveSourceSuggestion& suggestion) {
  const bool titled = suggestion.heading && !suggestion.heading->isEmpty();
  return LiveAnnotationDraft{QUuid::createUuid(), titled ? *suggestion.heading : untitledInsight, suggestion.snippet,
                             suggestion};
}

QList<QWidget*> LiveRelevantPassagesSection::cards() const {
  QList<QWidget*> cards;
  // Finds the card by the object name its constructor sets, so the two strings must stay the same.
  // The result follows the order of the rows.
  for (QWidget* row : rows_) cards << row->findChild<QWidget*>(QStringLiteral("passageCard"));
  return cards;
}

void LiveRelevantPassagesSection::refresh() {
  if (!store_) return;
  const QList<LiveSourceSuggestion> displayed = displayedSuggestions(*store_, reviewOnly_);
  // The hint follows the full list and the status follows the store. Both are updated before the
  // early return below, so a new status appears even when the cards stay as they are.
  hint_->setVisible(displayed.isEmpty());
  status_->setText(store_->insightsStatus());
  status_->setVisible(!store_->insightsStatus().isEmpty());
  // Keeps the last shownCards entries in their order. With two more than that the slice starts at
  // 2; with fewer the difference is negative and is raised to 0, so the whole list is shown.
  const QList<LiveSourceSuggestion> latest = displayed.mid(std::max<qsizetype>(0, displayed.size() - shownCards));
  // Unchanged suggestions keep their widgets, so frequent store changes don't rebuild cards under
  // the pointer.
  if (latest == shown_) return;
  shown_ = latest;
  // Deletion waits for the event loop because a card's click may itself change the store and lead
  // here, while that card's signal is still being delivered. The list is cleared at once, so
  // cards() reports only the new rows.
  for (QWidget* row : rows_) row->deleteLater();
  rows_.clear();
  for (const LiveSourceSuggestion& suggestion : latest) {
    QWidget* row = makeRow(suggestion);
    cardsLayout_->addWidget(row);
    rows_ << row;
  }
}

QWidget* LiveRelevantPassagesSection::makeRow(const LiveSourceSuggestion& suggestion) {
  auto* row = new QWidget(this);
  row->setObjectName(QStringLiteral("passageRow"));
  auto* layout = new QVBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(5);
  auto* card = new LivePassageCard(suggestion, row);
  // The suggestion is captured by value, so the click doesn't depend on shown_, which a later
  // refresh replaces.
  connect(card, &QAbstractButton::clicked, this, [this, suggestion] {
    if (actions_.jumpToSuggestion) actions_.jumpToSuggestion(suggestion);
  });
  layout->addWidget(card);
  // Whether the action exists is decided when the row is built, so setting one later would not add
  // the button to existing rows.
  if (reviewOnly_ && actions_.createPassageThread) {
    auto* create = new TarnwickPlainButton(QStringLiteral("Create passage thread"), row);
    create->setObjectName(QStringLiteral("createPassageThread"));
    create->setSymbol(QStringLiteral("bubble.left.and.text.bubble.right"));
    create->setFont(FontToken::ui10Semibold());
    create->setForeground(Palette::accent());
    create->setToolTip(QStringLiteral("Create a persistent passage thread from this recording connection"));
    connect(create, &QAbstractButton::clicked, this, [this, suggestion] {
      // The draft is made at the click, so pressing twice gives two drafts with different ids.
      if (actions_.createPassageThread) actions_.createPassageThread(annotationDraft(suggestion));
    });
    layout->addWidget(create, 0, Qt::AlignLeft);
  }
  return row;
}

// Wraps the section for scrolling and takes it over: the layout makes it a child of the holder,
// which the scroll area then owns. So deleting the returned area also deletes the section.
QScrollArea* LiveRelevantPassagesSection::inScrollArea(LiveRelevantPassagesSection* section, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(QStringLiteral("passagesScroll"));
  // Lets the holder follow the viewport's width, which the cards need to wrap their text.
  scroll->setWidgetResizable(true);
  auto* holder = new QWidget;
  auto* stack = new QVBoxLayout(holder);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->addWidget(section);
  // Takes up spare height, so a short section stays at the top at its own height.
  stack->addStretch(1);
  scroll->setWidget(holder);
  // The panels' thin scroller over the panel's own background.
  applyMinimalPanelScrollerStyle(scroll);
  return scroll;
}
