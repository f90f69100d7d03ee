#include "threads/views/PassageThreadCardView.h"

#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ClampedTextLabel.h"
#include "app/views/controls/DividerLine.h"
#include "app/views/controls/ProgressTransition.h"
#include "app/views/controls/SoftShadow.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "platform/Symbols.h"
#include "platform/desktop/ReduceMotion.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadReplyParser.h"
#include "threads/PassageThreadStore.h"
#include "threads/records/PassageThreadCommentKind.h"
#include "threads/views/ThreadComposerView.h"
#include "threads/views/ThreadConversationRows.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const DynamicColor& threadCardAccent() {
  static const DynamicColor accent{Palette::accent(), Palette::accent()};
  return accent;
}

// The conversation's scroll view: as tall as its rows, up to its limit.
class ConversationScroll : public QScrollArea {
 public:
  ConversationScroll(int limit, QWidget* parent) : QScrollArea(parent), limit_(limit) {
    setObjectName(QStringLiteral("threadConversation"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  }
  QSize sizeHint() const override {
    QWidget* content = widget();
    if (!content) return QSize(0, 0);
    const int width = viewport()->width() > 0 ? viewport()->width() : content->sizeHint().width();
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    return QSize(content->sizeHint().width(), std::min(height, limit_));
  }
  QSize minimumSizeHint() const override { return QSize(0, std::min(sizeHint().height(), 40)); }

 protected:
  // Its height follows its rows: whoever places it hears when they change, and when a new width
  // wraps them anew.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
  }
  bool viewportEvent(QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      const auto* resized = static_cast<QResizeEvent*>(event);
      if (resized->size().width() != resized->oldSize().width()) updateGeometry();
    }
    return QScrollArea::viewportEvent(event);
  }

 private:
  int limit_;
};

// A comment's row as the conversation's layout holds it. The layout asks every row for its height
// at a width again and again (at each change of the conversation, and at more than one width),
// and a row's labels lay their text out anew at each question: the answers are kept here until
// the row itself changes, so a new comment costs the same in a thread of any length.
class ConversationRowFrame : public QWidget {
 public:
  // The row is made inside the frame.
  ConversationRowFrame(const std::function<QWidget*(QWidget* parent)>& make, QWidget* parent)
      : QWidget(parent), row_(make(this)) {
    QSizePolicy policy = row_->sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  QWidget* row() const { return row_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    if (const auto found = heights_.constFind(width); found != heights_.cend()) return *found;
    // Only the latest few widths: a resized window asks for ever new ones.
    if (heights_.size() >= 4) heights_.clear();
    const int height = row_->hasHeightForWidth() ? row_->heightForWidth(width) : row_->sizeHint().height();
    heights_.insert(width, height);
    return height;
  }
  QSize sizeHint() const override {
    if (!sizeHint_) sizeHint_ = row_->sizeHint();
    return *sizeHint_;
  }
  // Only a least width: the row's height follows its width. The height its text would take at its
  // least width would make the scroll view hold the conversation taller than its rows are.
  QSize minimumSizeHint() const override {
    if (!minimumSizeHint_) minimumSizeHint_ = QSize(row_->minimumSizeHint().width(), 0);
    return *minimumSizeHint_;
  }

 protected:
  bool event(QEvent* event) override {
    // The row asks for another size: what was kept is stale.
    if (event->type() == QEvent::LayoutRequest) {
      heights_.clear();
      sizeHint_.reset();
      minimumSizeHint_.reset();
      updateGeometry();
    }
    return QWidget::event(event);
  }
  void resizeEvent(QResizeEvent*) override { row_->setGeometry(rect()); }

 private:
  QWidget* row_;
  mutable QHash<int, int> heights_;
  mutable std::optional<QSize> sizeHint_;
  mutable std::optional<QSize> minimumSizeHint_;
};

// A key cap and its label, as the compact card's foot lists them.
QWidget* threadKeyHint(const QString& key, const QString& label, QWidget* parent) {
  class KeyCap : public QLabel {
   public:
    KeyCap(const QString& text, QWidget* parent) : QLabel(text, parent) {
      setFont(FontToken::ui9Semibold());
      setContentsMargins(4, 1, 4, 1);
    }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      QPainterPath shape;
      shape.addRoundedRect(QRectF(rect()), 4, 4);
      painter.fillPath(shape, Palette::surface().current());
      painter.setPen(Palette::mutedInk().current());
      painter.setFont(font());
      painter.drawText(contentsRect(), Qt::AlignCenter, text());
    }
  };
  auto* hint = new QWidget(parent);
  hint->setObjectName(QStringLiteral("keyHint"));
  auto* row = new QHBoxLayout(hint);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(3);
  auto* cap = new KeyCap(key, hint);
  cap->setObjectName(QStringLiteral("keyCap"));
  row->addWidget(cap);
  row->addWidget(
      makeToneLabel(label, FontToken::ui9Semibold(), withOpacity(Palette::mutedInk(), 0.65), "keyLabel", hint));
  return hint;
}

// Hints left to right, on as many lines as the card's width needs.
class HintFlow : public QWidget {
 public:
  static constexpr int spacing = 8;
  explicit HintFlow(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("keyHints")); }
  void add(QWidget* hint) {
    hint->setParent(this);
    hints_ << hint;
    updateGeometry();
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(width, false); }
  QSize sizeHint() const override {
    int width = 0;
    for (QWidget* hint : hints_) width += hint->sizeHint().width() + spacing;
    return QSize(std::max(width - spacing, 0), heightForWidth(std::max(width - spacing, 1)));
  }
  QSize minimumSizeHint() const override { return QSize(0, heightForWidth(1)); }

 protected:
  void resizeEvent(QResizeEvent*) override { arrange(width(), true); }

 private:
  int arrange(int width, bool place) const {
    int x = 0, y = 0, line = 0;
    for (QWidget* hint : hints_) {
      const QSize size = hint->sizeHint();
      if (x > 0 && x + size.width() > width) {
        x = 0;
        y += line + 4;
        line = 0;
      }
      if (place) hint->setGeometry(QRect(QPoint(x, y), size));
      x += size.width() + spacing;
      line = std::max(line, size.height());
    }
    return y + line;
  }
  QList<QWidget*> hints_;
};

// A row of the control column: symbol, title and key hint, the resolve row filled with the accent.
class ControlRow : public TarnwickPlainButton {
 public:
  ControlRow(const QString& symbol, const QString& title, const QString& hint, bool prominent, QWidget* parent)
      : TarnwickPlainButton(title, parent), symbol_(symbol), hint_(hint), prominent_(prominent) {
    setFont(FontToken::ui11Semibold());
    setMinimumHeight(36);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  static constexpr int padding = 10;
  static constexpr int glyphWidth = 16;
  static constexpr int gap = 8;
  const QString& hint() const { return hint_; }
  QSize sizeHint() const override { return QSize(180, heightForWidth(180)); }
  bool hasHeightForWidth() const override { return true; }
  // A hint too long to sit beside its title goes under it.
  int heightForWidth(int width) const override { return fitsOneLine(width) ? 36 : 50; }

 protected:
  void paintLabel(QPainter& painter, const QRectF&) override {
    painter.setRenderHint(QPainter::Antialiasing);
    // A row that cannot act now is drawn faint.
    if (!isEnabled()) painter.setOpacity(painter.opacity() * 0.4);
    const QRectF area = QRectF(rect());
    if (prominent_) {
      QPainterPath shape;
      shape.addRoundedRect(area, 7, 7);
      painter.fillPath(shape, Palette::accent());
    }
    const QColor title = prominent_ ? QColor(Qt::black) : Palette::ink().current();
    const QColor hint = prominent_ ? withOpacity(QColor(Qt::black), 0.65) : Palette::mutedInk().current();
    const int glyphSize = QFontMetrics(font()).height();
    const QPixmap glyph = Symbols::glyph(symbol_, glyphSize, title, devicePixelRatioF());
    const double middle = fitsOneLine(width()) ? area.center().y() : area.top() + 4 + (area.height() / 2 - 2) / 2;
    painter.drawPixmap(QPointF(padding + (glyphWidth - glyph.width() / glyph.devicePixelRatio()) / 2,
                               middle - glyph.height() / glyph.devicePixelRatio() / 2),
                       glyph);
    const int textLeft = padding + glyphWidth + gap;
    const int hintWidth = QFontMetrics(FontToken::mono12()).horizontalAdvance(hint_);
    const bool oneLine = fitsOneLine(width());
    const double lineHeight = oneLine ? area.height() : area.height() / 2 - 2;
    const QRectF titleRect(textLeft, oneLine ? area.top() : area.top() + 4,
                           area.width() - textLeft - padding - (oneLine ? 4 + hintWidth : 0), lineHeight);
    painter.setFont(font());
    painter.setPen(title);
    painter.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideRight, int(titleRect.width())));
    // Under its title a long hint takes a size smaller to fit the column.
    const QFont hintFont = oneLine ? FontToken::mono12() : FontToken::mono11();
    painter.setFont(hintFont);
    painter.setPen(hint);
    const QRectF hintRect = oneLine
                                ? QRectF(area.right() - padding - hintWidth, area.top(), hintWidth, area.height())
                                : QRectF(textLeft, titleRect.bottom(), area.width() - textLeft - padding, lineHeight);
    painter.drawText(hintRect, Qt::AlignVCenter | (oneLine ? Qt::AlignRight : Qt::AlignLeft),
                     QFontMetrics(hintFont).elidedText(hint_, Qt::ElideRight, int(hintRect.width())));
  }

 private:
  bool fitsOneLine(int width) const {
    const int needed = padding + glyphWidth + gap + QFontMetrics(font()).horizontalAdvance(text()) + 4 +
                       QFontMetrics(FontToken::mono12()).horizontalAdvance(hint_) + padding;
    // A little room to spare, so that neither side is cut short by rounding.
    return needed + 6 <= width;
  }

  QString symbol_;
  QString hint_;
  bool prominent_;
};

TarnwickPlainButton* threadHeaderButton(const QString& symbol, const QString& help, const QString& name,
                                        QWidget* parent) {
  auto* button = new TarnwickPlainButton(QString(), parent);
  button->setObjectName(name);
  button->setSymbol(symbol);
  button->setFont(FontToken::ui13());
  button->setForeground(Palette::mutedInk());
  button->setToolTip(help);
  return button;
}

}  // namespace

PassageThreadCardView::PassageThreadCardView(AppState& state, PassageThread thread, Presentation presentation,
                                             std::function<void()> onCollapse, QWidget* parent)
    : QWidget(parent),
      state_(&state),
      store_(state.passageThreads.get()),
      thread_(std::move(thread)),
      presentation_(presentation),
      onCollapse_(std::move(onCollapse)) {
  setObjectName(QStringLiteral("passageThreadCard"));
  const bool compact = presentation_ == Presentation::compact;
  scrollMotion_ = new ProgressTransition(this, [this](double progress) {
    if (!scrollTarget_) return;
    scrollProgress_ = progress;
    scroll_->verticalScrollBar()->setValue(int(std::lround(scrollFrom_ + (*scrollTarget_ - scrollFrom_) * progress)));
  });
  const std::function<QString()> context = [self = QPointer<PassageThreadCardView>(this)] {
    return self ? self->documentContext() : QString();
  };

  if (compact) {
    const QMargins shadow = shadowMargins();
    setMinimumWidth(compactMinimumWidth + shadow.left() + shadow.right());
    setMaximumWidth(compactMaximumWidth + shadow.left() + shadow.right());
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(shadow);
    stack->setSpacing(0);
    QWidget* header = makeHeader();
    stack->addWidget(header);
    stack->addWidget(new DividerLine(Qt::Horizontal, 1, this));
    stack->addWidget(makeConversation());
    stack->addWidget(new DividerLine(Qt::Horizontal, 1, this));
    composer_ = new ThreadComposerView(state, thread_.id, context, false, this);
    auto* composerBox = new QWidget(this);
    auto* composerLayout = new QVBoxLayout(composerBox);
    composerLayout->setContentsMargins(12, 10, 12, 4);
    composerLayout->addWidget(composer_);
    stack->addWidget(composerBox);
    keyHints_ = makeKeyHints();
    auto* hintsBox = new QWidget(this);
    auto* hintsLayout = new QVBoxLayout(hintsBox);
    hintsLayout->setContentsMargins(12, 0, 12, 8);
    hintsLayout->addWidget(keyHints_);
    stack->addWidget(hintsBox);
    // A card given more height than it needs keeps its rows together at the top.
    stack->addStretch(1);
  } else {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* cardColumn = new QWidget(this);
    cardColumn->setObjectName(QStringLiteral("threadCardColumn"));
    cardColumn->setMinimumWidth(expandedMinimumColumnWidth);
    auto* columnLayout = new QVBoxLayout(cardColumn);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(makeConversation());
    // An archived thread is there to be read: nothing is added to it.
    if (!thread_.isArchived()) {
      columnLayout->addWidget(new DividerLine(Qt::Horizontal, 1, cardColumn));
      composer_ = new ThreadComposerView(state, thread_.id, context, true, cardColumn);
      if (onCollapse_) composer_->setEscapeAction(onCollapse_);
      auto* composerBox = new QWidget(cardColumn);
      auto* composerLayout = new QVBoxLayout(composerBox);
      composerLayout->setContentsMargins(28, 14, 28, 18);
      composerLayout->addWidget(composer_);
      columnLayout->addWidget(composerBox);
    }
    columnLayout->addStretch(1);
    row->addWidget(cardColumn, 1);
    row->addWidget(new DividerLine(Qt::Vertical, 1, this));
    row->addWidget(makeControlColumn(), 0);
  }

  if (store_) connect(store_, &Store::changed, this, &PassageThreadCardView::refresh);
  lastScrollSignal_ = store_ ? store_->scrollActiveCommentSignal() : 0;
  refresh();
  shownOnce_ = true;
}

PassageThreadCardView::~PassageThreadCardView() {
  if (selected_) qApp->removeEventFilter(this);
}

QMargins PassageThreadCardView::shadowMargins() const {
  if (presentation_ != Presentation::compact) return {};
  return SoftShadow::margins(shadowBlur, QPointF(0, shadowDrop));
}

QWidget* PassageThreadCardView::makeHeader() {
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("threadHeader"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(12, 12, 12, 8);
  row->setSpacing(8);
  auto* bar = new QWidget(header);
  bar->setObjectName(QStringLiteral("accentBar"));
  bar->setFixedWidth(3);
  bar->setMaximumHeight(30);
  bar->setAutoFillBackground(true);
  QPalette barPalette = bar->palette();
  barPalette.setColor(QPalette::Window, Palette::accent());
  bar->setPalette(barPalette);
  row->addWidget(bar, 0, Qt::AlignTop);

  auto* title = new QVBoxLayout;
  title->setSpacing(2);
  auto* quote = new ClampedTextLabel(QStringLiteral("\u201C") + thread_.quote + QStringLiteral("\u201D"), 2,
                                     Palette::mutedInk(), header);
  quote->setObjectName(QStringLiteral("threadQuote"));
  QFont italic = FontToken::ui10();
  italic.setItalic(true);
  quote->setFont(italic);
  title->addWidget(quote);
  title->addWidget(makeToneLabel(QStringLiteral("p. %1").arg(qint64(thread_.pageIndex) + 1), FontToken::mono10(),
                                 withOpacity(Palette::mutedInk(), 0.7), "threadPage", header));
  row->addLayout(title, 1);
  row->addSpacing(4);

  TarnwickPlainButton* expand =
      threadHeaderButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("Expand thread"),
                         QStringLiteral("expandThread"), header);
  expand->setAccessibleName(QStringLiteral("Expand passage thread"));
  connect(expand, &QAbstractButton::clicked, this, &PassageThreadCardView::expandThread);
  row->addWidget(expand, 0, Qt::AlignTop);

  TarnwickPlainButton* more = threadHeaderButton(QStringLiteral("ellipsis.circle"), QStringLiteral("Thread actions"),
                                                 QStringLiteral("threadMenu"), header);
  menu_ = new QMenu(this);
  QAction* jump = menu_->addAction(Symbols::icon(QStringLiteral("arrow.right.to.line")),
                                   QStringLiteral("Jump to passage"), this, &PassageThreadCardView::jumpToPassage);
  jump->setShortcut(QKeySequence(chordOf(CardKey::jump)));
  // Shown, not bound: the card's own key layer runs it while the card is selected.
  jump->setShortcutContext(Qt::WidgetShortcut);
  menu_->addAction(Symbols::icon(QStringLiteral("doc.on.doc")), QStringLiteral("Copy conversation"), this,
                   &PassageThreadCardView::copyConversation);
  menu_->addSeparator();
  clearAction_ = menu_->addAction(Symbols::icon(QStringLiteral("eraser")), QStringLiteral("Clear messages"), this,
                                  &PassageThreadCardView::clearMessages);
  menu_->addAction(Symbols::icon(QStringLiteral("checkmark.circle")), QStringLiteral("Resolve thread"), this,
                   [this] { resolveThread(false); });
  connect(more, &QAbstractButton::clicked, this,
          [this, more] { menu_->popup(more->mapToGlobal(QPoint(0, more->height()))); });
  row->addWidget(more, 0, Qt::AlignTop);

  if (onCollapse_) {
    TarnwickPlainButton* close = threadHeaderButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("Close (Esc)"),
                                                    QStringLiteral("closeThread"), header);
    close->setAccessibleName(QStringLiteral("Collapse thread"));
    connect(close, &QAbstractButton::clicked, this, [this] {
      if (onCollapse_) onCollapse_();
    });
    row->addWidget(close, 0, Qt::AlignTop);
  }
  return header;
}

QWidget* PassageThreadCardView::makeConversation() {
  const bool compact = presentation_ == Presentation::compact;
  scroll_ = new ConversationScroll(compact ? compactScrollHeight : expandedScrollHeight, this);
  content_ = new QWidget(scroll_);
  content_->setObjectName(QStringLiteral("threadConversationContent"));
  content_->setAutoFillBackground(false);
  rowsLayout_ = new QVBoxLayout(content_);
  if (compact) {
    rowsLayout_->setContentsMargins(12, 10, 12, 10);
    rowsLayout_->setSpacing(10);
  } else {
    rowsLayout_->setContentsMargins(34, 26, 34, 26);
    rowsLayout_->setSpacing(22);
  }
  topMarker_ = new QWidget(content_);
  topMarker_->setObjectName(topMarker());
  topMarker_->setFixedHeight(1);
  rowsLayout_->addWidget(topMarker_);

  empty_ = new QWidget(content_);
  empty_->setObjectName(QStringLiteral("threadEmptyState"));
  auto* emptyLayout = new QVBoxLayout(empty_);
  emptyLayout->setContentsMargins(0, 6, 0, 6);
  emptyLayout->setSpacing(4);
  emptyLayout->addWidget(makeToneLabel(QStringLiteral("No comments yet"), FontToken::ui10Medium(), Palette::mutedInk(),
                                       "emptyTitle", empty_));
  emptyLayout->addWidget(makeToneLabel(QStringLiteral("Write a note, or press Ctrl+Return to ask Tarnwick about this "
                                                      "passage."),
                                       FontToken::ui10(), withOpacity(Palette::mutedInk(), 0.8), "emptyHint", empty_,
                                       true));
  rowsLayout_->addWidget(empty_);

  indicator_ = new ThreadThinkingIndicator(state_ ? state_->clock() : Clock::shared(), content_);
  indicator_->setContentsMargins(0, 4, 0, 4);
  rowsLayout_->addWidget(indicator_);
  bottomMarker_ = new QWidget(content_);
  bottomMarker_->setObjectName(bottomMarker());
  bottomMarker_->setFixedHeight(1);
  rowsLayout_->addWidget(bottomMarker_);
  rowsLayout_->addStretch(1);
  scroll_->setWidget(content_);
  QScrollBar* bar = scroll_->verticalScrollBar();
  // A row is laid out, and the conversation grown to hold it, after the scroll towards it began:
  // the scroll is aimed again at where the row now is, until the reader moves the bar.
  connect(bar, &QScrollBar::rangeChanged, this, [this] {
    if (scrollAim_) aimScroll();
  });
  connect(bar, &QAbstractSlider::actionTriggered, this, [this] { scrollAim_.reset(); });
  return scroll_;
}

QWidget* PassageThreadCardView::makeControlColumn() {
  controls_ = new QWidget(this);
  controls_->setObjectName(QStringLiteral("threadControls"));
  controls_->setFixedWidth(controlColumnWidth);
  auto* column = new QVBoxLayout(controls_);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(10);
  column->addWidget(makeToneLabel(QStringLiteral("THREAD CONTROLS"), FontToken::ui10Semibold(), Palette::mutedInk(),
                                  "controlsTitle", controls_));
  const auto addRow = [this, column](const QString& symbol, const QString& title, const QString& hint, bool prominent,
                                     auto&& action) {
    auto* row = new ControlRow(symbol, title, hint, prominent, controls_);
    row->setObjectName(QStringLiteral("controlRow"));
    connect(row, &QAbstractButton::clicked, this, action);
    column->addWidget(row);
    return row;
  };
  addRow(QStringLiteral("arrow.up.forward.square"), QStringLiteral("Jump to passage"), chordText(CardKey::jump), false,
         [this] { jumpToPassage(); });
  addRow(QStringLiteral("speaker.wave.2.fill"), QStringLiteral("Read latest reply"), chordText(CardKey::speak), false,
         [this] { speakLatestReply(); });
  addRow(QStringLiteral("doc.on.doc"), QStringLiteral("Copy conversation"), QStringLiteral("Click"), false,
         [this] { copyConversation(); });
  if (thread_.isArchived()) {
    column->addStretch(1);
    return controls_;
  }
  auto* divider = new QWidget(controls_);
  auto* dividerLayout = new QVBoxLayout(divider);
  dividerLayout->setContentsMargins(0, 4, 0, 4);
  dividerLayout->addWidget(new DividerLine(Qt::Horizontal, 1, divider));
  column->addWidget(divider);
  clearRow_ = addRow(QStringLiteral("eraser"), QStringLiteral("Clear messages"), chordText(CardKey::clear), false,
                     [this] { clearMessages(); });
  addRow(QStringLiteral("checkmark.circle"), QStringLiteral("Resolve thread"), chordText(CardKey::resolve), true,
         [this] { resolveThread(true); });
  column->addStretch(1);

  auto* passage = new QVBoxLayout;
  passage->setSpacing(5);
  passage->addWidget(makeToneLabel(QStringLiteral("PASSAGE"), FontToken::ui10Semibold(), Palette::mutedInk(),
                                   "passageTitle", controls_));
  passage->addWidget(makeToneLabel(QStringLiteral("p. %1").arg(qint64(thread_.pageIndex) + 1), FontToken::mono12(),
                                   threadCardAccent(), "passagePage", controls_));
  auto* quote = new ClampedTextLabel(thread_.quote, 6, Palette::mutedInk(), controls_);
  quote->setObjectName(QStringLiteral("passageQuote"));
  QFont italic = FontToken::ui10();
  italic.setItalic(true);
  quote->setFont(italic);
  // The passage can be selected and copied, as the conversation's texts can.
  quote->setSelectable(true);
  passage->addWidget(quote);
  column->addLayout(passage);
  return controls_;
}

QWidget* PassageThreadCardView::makeKeyHints() {
  auto* flow = new HintFlow(this);
  flow->add(threadKeyHint(chordText(CardKey::jump), QStringLiteral("Jump"), flow));
  flow->add(threadKeyHint(chordText(CardKey::next) + QStringLiteral("/K"), QStringLiteral("Scroll"), flow));
  flow->add(threadKeyHint(chordText(CardKey::speak), QStringLiteral("Speak"), flow));
  flow->add(threadKeyHint(chordText(CardKey::resolve), QStringLiteral("Resolve"), flow));
  return flow;
}

QString PassageThreadCardView::documentContext() const {
  return state_ ? state_->threadDocumentContext(thread_.pageIndex) : QString();
}

QStringList PassageThreadCardView::scrollAnchorIds() const {
  QStringList ids{topMarker()};
  for (const PassageThreadComment& comment : comments_) ids << comment.id;
  ids << bottomMarker();
  return ids;
}

void PassageThreadCardView::refresh() {
  if (!store_ || !state_) return;
  PassageThreadStore& store = *store_;
  // Reading the comments caches them, which comes back here with the list in place.
  if (!store.commentsByThreadId().contains(thread_.id)) state_->passageThreadController->comments(thread_.id, store);
  const auto cached = store.commentsByThreadId().constFind(thread_.id);
  const QList<PassageThreadComment> none;
  const QList<PassageThreadComment>& comments = cached != store.commentsByThreadId().cend() ? *cached : none;
  const bool thinking = store.thinkingThreadIds().contains(thread_.id);
  const qsizetype shownBefore = comments_.size();
  const bool startedThinking = thinking && !thinking_;
  // Only a change of this thread's comments touches the rows; comments added since the last
  // look get rows of their own, and only a replaced list is gone through again.
  const PassageThreadStore::CommentsVersion version = store.commentsVersion(thread_.id);
  if (!shownVersion_ || version.changed != *shownVersion_) {
    if (shownVersion_ && *shownVersion_ >= version.replaced && comments.size() >= comments_.size()) {
      appendRows(comments);
    } else if (comments != comments_) {
      rebuildRows(comments);
    }
    shownVersion_ = version.changed;
  }
  const bool countChanged = comments_.size() != shownBefore;
  thinking_ = thinking;
  indicator_->setVisible(thinking_);
  empty_->setVisible(comments_.isEmpty() && !thinking_);
  if (clearAction_) clearAction_->setEnabled(!comments_.isEmpty());
  if (clearRow_) clearRow_->setEnabled(!comments_.isEmpty());
  scroll_->updateGeometry();

  if (shownOnce_) {
    if (countChanged && !comments_.isEmpty()) {
      scrollTo(comments_.last().id, false, commentScrollMs);
      // The anchors are the top marker, every comment and the bottom marker.
      scrollAnchorIndex_ = int(comments_.size());
    }
    if (startedThinking) scrollTo(bottomMarker(), true, commentScrollMs);
  }
  setSelected(store.selectedThreadId() == thread_.id);
  const int signal = store.scrollActiveCommentSignal();
  if (signal != lastScrollSignal_) {
    const int step = signal > lastScrollSignal_ ? 1 : -1;
    lastScrollSignal_ = signal;
    if (selected_) stepScroll(step);
  }
}

ThreadConversation::RowContext PassageThreadCardView::rowContext() {
  ThreadConversation::RowContext context;
  context.state = state_;
  context.thread = thread_;
  context.expanded = presentation_ == Presentation::expanded;
  context.documentContext = [self = QPointer<PassageThreadCardView>(this)] {
    return self ? self->documentContext() : QString();
  };
  context.clock = state_ ? &state_->clock() : &Clock::shared();
  return context;
}

void PassageThreadCardView::appendRows(const QList<PassageThreadComment>& comments) {
  if (comments.size() == comments_.size()) return;
  const ThreadConversation::RowContext context = rowContext();
  for (qsizetype i = comments_.size(); i < comments.size(); ++i) {
    const PassageThreadComment& comment = comments[i];
    QWidget* row = makeFramedRow(context, comment);
    rows_.insert(comment.id, row);
    placeRow(row);
    comments_.append(comment);
  }
}

void PassageThreadCardView::placeRow(QWidget* row) {
  // Rows go in groups of a few dozen, each measured once like a row, so that a new row is laid
  // out with the rows of its group and beside the groups before it, not beside every row of a
  // long thread.
  auto* group = rowGroups_.isEmpty() ? nullptr : static_cast<ConversationRowFrame*>(rowGroups_.last());
  if (!group || group->row()->layout()->count() >= rowsPerGroup) {
    const int spacing = rowsLayout_->spacing();
    group = new ConversationRowFrame(
        [spacing](QWidget* frame) {
          auto* rows = new QWidget(frame);
          rows->setObjectName(QStringLiteral("threadRowGroup"));
          auto* column = new QVBoxLayout(rows);
          column->setContentsMargins(0, 0, 0, 0);
          column->setSpacing(spacing);
          return rows;
        },
        content_);
    // After the empty state and the groups before it, before the indicator.
    rowsLayout_->insertWidget(rowsLayout_->indexOf(empty_) + 1 + int(rowGroups_.size()), group);
    rowGroups_ << group;
    group->show();
  }
  group->row()->layout()->addWidget(row);
  row->show();
}

void PassageThreadCardView::rebuildRows(const QList<PassageThreadComment>& comments) {
  QHash<QString, QWidget*> kept;
  QHash<QString, PassageThreadComment> previous;
  for (const PassageThreadComment& comment : comments_) previous.insert(comment.id, comment);
  const ThreadConversation::RowContext context = rowContext();
  for (const PassageThreadComment& comment : comments) {
    QWidget* row = rows_.take(comment.id);
    // A row is made again only when its comment changed.
    if (row && previous.value(comment.id) != comment) {
      row->deleteLater();
      row = nullptr;
    }
    if (!row) row = makeFramedRow(context, comment);
    kept.insert(comment.id, row);
  }
  for (QWidget* gone : std::as_const(rows_)) {
    gone->hide();
    gone->deleteLater();
  }
  rows_ = kept;
  // The rows kept move into new groups, in order; the old groups go with the rows that went.
  const QList<QWidget*> oldGroups = rowGroups_;
  rowGroups_.clear();
  for (const PassageThreadComment& comment : comments) placeRow(rows_.value(comment.id));
  for (QWidget* group : oldGroups) {
    rowsLayout_->removeWidget(group);
    group->hide();
    group->deleteLater();
  }
  comments_ = comments;
}

QWidget* PassageThreadCardView::makeFramedRow(const ThreadConversation::RowContext& context,
                                              const PassageThreadComment& comment) {
  return new ConversationRowFrame([&](QWidget* frame) { return ThreadConversation::makeRow(context, comment, frame); },
                                  content_);
}

QWidget* PassageThreadCardView::rowFor(const QString& commentId) const {
  QWidget* frame = rows_.value(commentId);
  return frame ? static_cast<ConversationRowFrame*>(frame)->row() : nullptr;
}

void PassageThreadCardView::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  // The card's keys exist only while it is the selected one.
  if (selected_) {
    qApp->installEventFilter(this);
  } else {
    qApp->removeEventFilter(this);
  }
}

const QList<PassageThreadCardView::KeyChord>& PassageThreadCardView::keyChords() {
  static const QList<KeyChord> chords{
      {CardKey::resolve, QKeyCombination(Qt::ControlModifier, Qt::Key_D)},
      {CardKey::jump, QKeyCombination(Qt::ControlModifier, Qt::Key_G)},
      {CardKey::speak, QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_S)},
      {CardKey::next, QKeyCombination(Qt::AltModifier, Qt::Key_J)},
      {CardKey::previous, QKeyCombination(Qt::AltModifier, Qt::Key_K)},
      {CardKey::clear, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Backspace)},
  };
  return chords;
}

QKeyCombination PassageThreadCardView::chordOf(CardKey key) {
  const QList<KeyChord>& chords = keyChords();
  const auto found = std::find_if(chords.cbegin(), chords.cend(), [key](const KeyChord& c) { return c.key == key; });
  return found != chords.cend() ? found->chord : QKeyCombination();
}

QString PassageThreadCardView::chordText(CardKey key) {
  return QKeySequence(chordOf(key)).toString(QKeySequence::NativeText);
}

std::optional<PassageThreadCardView::CardKey> PassageThreadCardView::cardKey(const QKeyEvent& key) {
  const Qt::KeyboardModifiers modifiers =
      key.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  // Delete clears as Backspace does.
  const Qt::Key pressed = key.key() == Qt::Key_Delete ? Qt::Key_Backspace : Qt::Key(key.key());
  for (const KeyChord& chord : keyChords()) {
    if (chord.chord == QKeyCombination(modifiers, pressed)) return chord.key;
  }
  return std::nullopt;
}

void PassageThreadCardView::runCardKey(CardKey key) {
  switch (key) {
    case CardKey::resolve: resolveThread(false); break;
    case CardKey::jump: jumpToPassage(); break;
    case CardKey::speak: speakLatestReply(); break;
    case CardKey::next:
      if (store_) store_->setScrollActiveCommentSignal(store_->scrollActiveCommentSignal() + 1);
      break;
    case CardKey::previous:
      if (store_) store_->setScrollActiveCommentSignal(store_->scrollActiveCommentSignal() - 1);
      break;
    case CardKey::clear:
      if (!comments_.isEmpty()) clearMessages();
      break;
  }
}

bool PassageThreadCardView::eventFilter(QObject* watched, QEvent* event) {
  if (!selected_ || (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress))
    return QWidget::eventFilter(watched, event);
  // Only keys meant for this window: a dialog of its own keeps its keys.
  auto* target = qobject_cast<QWidget*>(watched);
  if (!target || target->window() != window()) return QWidget::eventFilter(watched, event);
  const std::optional<CardKey> key = cardKey(*static_cast<QKeyEvent*>(event));
  if (!key) return QWidget::eventFilter(watched, event);
  event->accept();
  // The override claims the key from the menus' shortcuts; the key press that follows runs it.
  if (event->type() == QEvent::KeyPress) {
    const QPointer<PassageThreadCardView> self(this);
    runCardKey(*key);
    Q_UNUSED(self);
  }
  return true;
}

void PassageThreadCardView::stepScroll(int step) {
  const QStringList anchors = scrollAnchorIds();
  scrollAnchorIndex_ = std::clamp(scrollAnchorIndex_ + step, 0, int(anchors.size()) - 1);
  const QString anchor = anchors.at(scrollAnchorIndex_);
  scrollTo(anchor, anchor == bottomMarker(), keyScrollMs);
}

void PassageThreadCardView::scrollTo(const QString& anchor, bool alignBottom, int durationMs) {
  QWidget* target = anchor == topMarker() ? topMarker_ : anchor == bottomMarker() ? bottomMarker_ : rows_.value(anchor);
  if (!target) return;
  scrollTargetAnchor_ = anchor;
  scrollAim_ = ScrollAim{target, alignBottom};
  scrollFrom_ = scroll_->verticalScrollBar()->value();
  scrollProgress_ = 0;
  scrollTarget_ = aimedValue();
  scrollMotion_->moveTo(0, std::chrono::milliseconds(0), true);
  scrollMotion_->moveTo(1, std::chrono::milliseconds(durationMs), ReduceMotion::enabled());
}

int PassageThreadCardView::aimedValue() const {
  QWidget* target = scrollAim_->target;
  // The rows just added are laid out first, the groups and then the rows in their group.
  content_->layout()->activate();
  if (QWidget* group = target->parentWidget(); group != content_ && group->layout()) group->layout()->activate();
  const QScrollBar* bar = scroll_->verticalScrollBar();
  const int top = target->mapTo(content_, QPoint(0, 0)).y();
  const int value = scrollAim_->alignBottom ? top + target->height() - scroll_->viewport()->height() : top;
  return std::clamp(value, bar->minimum(), std::max(bar->maximum(), bar->minimum()));
}

void PassageThreadCardView::aimScroll() {
  if (!scrollAim_->target) {
    scrollAim_.reset();
    return;
  }
  scrollTarget_ = aimedValue();
  // Moving on: the motion goes on towards the new place; done: the bar goes there now.
  scroll_->verticalScrollBar()->setValue(
      int(std::lround(scrollFrom_ + (*scrollTarget_ - scrollFrom_) * scrollProgress_)));
}

void PassageThreadCardView::jumpToPassage() {
  if (state_) state_->showSourcePassage(thread_.quote, thread_.pageIndex);
}

QString PassageThreadCardView::latestReplyText(const QList<PassageThreadComment>& comments, const QString& quote) {
  for (auto it = comments.crbegin(); it != comments.crend(); ++it) {
    if (it->authorKind != PassageThreadCommentKind::agent()) continue;
    const std::optional<QList<PassageThreadReplyStep>> steps =
        it->citationsJSON ? PassageThreadReplyParser::decodeStoredSteps(*it->citationsJSON) : std::nullopt;
    if (!steps || steps->isEmpty()) return it->text;
    QStringList texts;
    for (const PassageThreadReplyStep& step : *steps) texts << step.text;
    return texts.join(u' ');
  }
  return quote;
}

void PassageThreadCardView::speakLatestReply() {
  if (state_) state_->speakAgentResponse(latestReplyText(comments_, thread_.quote));
}

QString PassageThreadCardView::conversationText(const PassageThread& thread,
                                                const QList<PassageThreadComment>& comments) {
  QStringList lines;
  for (const PassageThreadComment& comment : comments) {
    lines << (comment.authorKind == PassageThreadCommentKind::user() ? QStringLiteral("You: ")
                                                                     : QStringLiteral("Agent: ")) +
                 comment.text;
  }
  return QStringLiteral("\u201C") + thread.quote + QStringLiteral("\u201D (p. ") +
         QString::number(qint64(thread.pageIndex) + 1) + QStringLiteral(")\n\n") + lines.join(QStringLiteral("\n\n"));
}

void PassageThreadCardView::copyConversation() {
  if (!state_) return;
  QGuiApplication::clipboard()->setText(conversationText(thread_, comments_));
  state_->statusStore->setCurrent(QStringLiteral("Thread copied"));
}

void PassageThreadCardView::clearMessages() {
  if (!state_ || !store_) return;
  if (!state_->passageThreadController->clearComments(thread_.id, *store_)) {
    state_->statusStore->reportFailure(QStringLiteral("Couldn't clear the messages"));
  }
}

void PassageThreadCardView::resolveThread(bool fromControlColumn) {
  if (!state_ || !store_) return;
  const QPointer<AppState> state = state_;
  const QPointer<PassageThreadStore> store = store_;
  const std::function<void()> collapse = onCollapse_;
  const QString id = thread_.id;
  if (!state->passageThreadController->archiveThread(id, *store)) {
    state->statusStore->reportFailure(QStringLiteral("Couldn't resolve the thread"));
    return;
  }
  // This card may be gone from here on: only copies are used.
  if (store && store->activeThreadId() == id) store->setActiveThreadId(std::nullopt);
  if (collapse) collapse();
  if (fromControlColumn && state) state->ui->collapsePassageThread();
}

void PassageThreadCardView::expandThread() {
  if (state_) state_->ui->expandPassageThread(thread_.id);
}

void PassageThreadCardView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (presentation_ == Presentation::expanded) {
    painter.fillRect(rect(), Palette::canvas().current());
    if (controls_) painter.fillRect(controls_->geometry(), withOpacity(Palette::surface().current(), 0.26));
    return;
  }
  const QRectF card = QRectF(rect()).marginsRemoved(QMarginsF(shadowMargins()));
  SoftShadow::paint(painter, card, cornerRadius, withOpacity(QColor(Qt::black), shadowOpacity), shadowBlur,
                    QPointF(0, shadowDrop));
  QPainterPath shape;
  shape.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
  painter.fillPath(shape, Palette::canvas().current());
  painter.setPen(QPen(Palette::hairline().current(), 1));
  painter.drawPath(shape);
}
