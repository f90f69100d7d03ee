/*
 * Shows the library's newest entries as numbered, clickable rows, or a welcome when there are
 * none. The view builds both pages once and stacks them; each change of the document store then
 * runs rebuild(), which renews the rows if they differ and picks the page. Clicks go out through
 * the application state, either to reopen a row's source or to present the open panel, and the
 * view changes when the store next reports back. Rows measure and paint their own two lines of
 * text, cutting them to the width they are given.
 */
#include "shell/views/RecentHomeView.h"

#include "app/AppState.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ElidedLabel.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/Symbols.h"
#include "platform/desktop/ShortcutNotation.h"
#include "shell/views/PanelScrollerStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Made on the first call and shared afterwards, so the letter spacing is applied to one copy and
// not to the font token itself.
const QFont& homeHeaderFont() {
  static const QFont font = [] {
    QFont made = FontToken::ui12Semibold();
    made.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return made;
  }();
  return font;
}

ElidedLabel* label(const QString& text, const QFont& font, const DynamicColor& color, QWidget* parent) {
  auto* made = new ElidedLabel(text, Qt::ElideRight, parent);
  made->setFont(font);
  made->setColor(color);
  return made;
}

// A symbol drawn large in a colour at an opacity, as the welcome's book is.
class HomeSymbolView : public QWidget {
 public:
  HomeSymbolView(const QString& symbol, int side, const DynamicColor& color, double opacity, QWidget* parent)
      : QWidget(parent), symbol_(symbol), color_(color), opacity_(opacity) {
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setOpacity(opacity_);
    const QPixmap glyph = Symbols::glyph(symbol_, width(), color_.current(), devicePixelRatioF());
    // Centring uses the size in logical pixels. A glyph 40 by 30 in a view of side 40 is drawn 5
    // down, whatever the screen's scale.
    const QSizeF drawn = glyph.deviceIndependentSize();
    painter.drawPixmap(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), glyph);
  }

 private:
  QString symbol_;
  DynamicColor color_;
  double opacity_;
};

// The welcome's call to action: black label on an accent rounded rectangle.
class AccentButton : public TarnwickPlainButton {
 public:
  using TarnwickPlainButton::TarnwickPlainButton;

 protected:
  // The fill covers the whole button, not just the label's rectangle, and is painted first because
  // it would otherwise hide the label.
  void paintLabel(QPainter& painter, const QRectF& rect) override {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(this->rect()), 8, 8);
    painter.fillPath(shape, Palette::accent());
    TarnwickPlainButton::paintLabel(painter, rect);
  }
};
}  // namespace

// The base button gets an empty text since the row paints its own, so the title is given
// separately as the accessible name. The full source stays readable in the tooltip when the row
// cuts it.
RecentHomeRow::RecentHomeRow(int position, const QString& title, const QString& source, QWidget* parent)
    : TarnwickPlainButton(QString(), parent), position_(position), title_(title), source_(source) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setPadding(QMargins(0, verticalPadding, 0, verticalPadding));
  setAccessibleName(title);
  setToolTip(source);
}

QString RecentHomeRow::numberText() const { return QStringLiteral("%1.").arg(position_); }

// Number column and gap take 22 + 8 = 30, so a row 200 wide leaves 170 for text. A row narrower
// than 30 gives 0, not a negative width. It measures from the full width, which fits because the
// row has no padding at its sides.
qreal RecentHomeRow::textWidth() const { return std::max<qreal>(0, width() - numberWidth - numberSpacing); }

QString RecentHomeRow::shownTitle() const {
  // Line breaks would start a second line; they read as spaces here.
  return QFontMetricsF(FontToken::ui12Semibold())
      .elidedText(QString(title_).replace(u'\n', u' '), Qt::ElideRight, textWidth());
}

QString RecentHomeRow::shownSource() const {
  return QFontMetricsF(FontToken::ui11())
      .elidedText(QString(source_).replace(u'\n', u' '), Qt::ElideRight, textWidth());
}

// The natural size, measured with the uncut texts. The wider of the two lines sets the width.
QSize RecentHomeRow::labelSize() const {
  const QFontMetrics title(FontToken::ui12Semibold());
  const QFontMetrics source(FontToken::ui11());
  const int width =
      numberWidth + numberSpacing + std::max(title.horizontalAdvance(title_), source.horizontalAdvance(source_));
  return QSize(width, title.height() + lineSpacing + source.height());
}

// Room for the number and an ellipsis is the least width, so the layout can squeeze the row until
// the text is fully cut. The height does not shrink with it.
QSize RecentHomeRow::minimumSizeHint() const {
  const QFontMetrics title(FontToken::ui12Semibold());
  return QSize(numberWidth + numberSpacing + title.horizontalAdvance(QStringLiteral("…")), sizeHint().height());
}

void RecentHomeRow::paintLabel(QPainter& painter, const QRectF& rect) {
  const QFontMetricsF titleMetrics(FontToken::ui12Semibold());
  const QFontMetricsF sourceMetrics(FontToken::ui11());
  const qreal height = titleMetrics.height() + lineSpacing + sourceMetrics.height();
  const qreal top = rect.top() + (rect.height() - height) / 2;
  const qreal textLeft = rect.left() + numberWidth + numberSpacing;

  painter.setFont(FontToken::ui11());
  painter.setPen(Palette::mutedInk().current());
  // Aligned right, so "9." and "10." end at the same edge, and centred on the whole row instead of
  // on the title's line.
  painter.drawText(QRectF(rect.left(), rect.top(), numberWidth, rect.height()),
                   Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, numberText());

  painter.setFont(FontToken::ui12Semibold());
  painter.setPen(Palette::ink().current());
  painter.drawText(QRectF(textLeft, top, textWidth(), titleMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownTitle());
  painter.setFont(FontToken::ui11());
  painter.setPen(Palette::mutedInk().current());
  painter.drawText(QRectF(textLeft, top + titleMetrics.height() + lineSpacing, textWidth(), sourceMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownSource());
}

RecentHomeView::RecentHomeView(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(12);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(0, 0, 0, 0);
  header->addWidget(label(QStringLiteral("RECENTLY OPENED"), homeHeaderFont(), Palette::mutedInk(), this));
  header->addStretch(1);
  newTabButton_ = new TarnwickPlainButton(QStringLiteral("New Tab"), this);
  newTabButton_->setFont(FontToken::ui11Semibold());
  newTabButton_->setForeground(Palette::accent());
  connect(newTabButton_, &QAbstractButton::clicked, this, [this] { state_.presentOpenPanel(); });
  header->addWidget(newTabButton_);
  layout->addLayout(header);

  content_ = new QStackedLayout();
  list_ = new QScrollArea(this);
  // The rows' container follows the viewport's width, which is what makes long titles get cut
  // instead of scrolling sideways.
  list_->setWidgetResizable(true);
  auto* rows = new QWidget();
  rows->setAttribute(Qt::WA_TranslucentBackground);
  rowsLayout_ = new QVBoxLayout(rows);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(6);
  // This stretch stays the last item: rebuild() inserts rows by index in front of it, and it takes
  // up the spare height so a short list sits at the top.
  rowsLayout_->addStretch(1);
  list_->setWidget(rows);
  // Comes after setWidget(), which turns on the container's background fill that this call clears
  // again.
  applyMinimalPanelScrollerStyle(list_);
  content_->addWidget(list_);
  // Must come before rebuild(), which uses both the welcome and the shortcut made along with it.
  welcome_ = makeWelcome();
  content_->addWidget(welcome_);
  layout->addLayout(content_, 1);

  connect(state_.documents.get(), &Store::changed, this, &RecentHomeView::rebuild);
  // The store may already hold documents, and its signal tells of later changes, so the first fill
  // is done by hand.
  rebuild();
}

// Also sets openButton_ and openShortcut_. The equal stretches at the top and bottom keep the
// content centred vertically.
QWidget* RecentHomeView::makeWelcome() {
  auto* welcome = new QWidget(this);
  auto* layout = new QVBoxLayout(welcome);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(18);
  layout->addStretch(1);
  layout->addWidget(new HomeSymbolView(QStringLiteral("book.pages"), 40, Palette::mutedInk(), 0.7, welcome), 0,
                    Qt::AlignHCenter);
  layout->addWidget(label(QStringLiteral("Read something"), FontToken::ui13Semibold(), Palette::ink(), welcome), 0,
                    Qt::AlignHCenter);
  layout->addWidget(label(QStringLiteral("Open a PDF, EPUB, Markdown file, or web article."), FontToken::ui12(),
                          Palette::mutedInk(), welcome),
                    0, Qt::AlignHCenter);

  openButton_ = new AccentButton(QStringLiteral("Open a Document…"), welcome);
  openButton_->setSymbol(QStringLiteral("folder"));
  openButton_->setFont(FontToken::ui12Semibold());
  openButton_->setForeground(QColor(Qt::black));
  openButton_->setPadding(QMargins(16, 0, 16, 0));
  openButton_->setFixedHeight(32);
  // Measured last, because the symbol, font and padding set above all bear on the width the button
  // needs.
  openButton_->setFixedWidth(openButton_->sizeHint().width());
  connect(openButton_, &QAbstractButton::clicked, this, [this] { state_.presentOpenPanel(); });
  layout->addWidget(openButton_, 0, Qt::AlignHCenter);
  // The welcome's own shortcut: it lives with the welcome, so it is gone whenever a list or a
  // document is shown.
  openShortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), welcome);
  connect(openShortcut_, &QShortcut::activated, this, [this] { state_.presentOpenPanel(); });

  auto* hints = new QWidget(welcome);
  auto* hintsLayout = new QVBoxLayout(hints);
  hintsLayout->setContentsMargins(0, 8, 0, 0);
  hintsLayout->setSpacing(6);
  const std::pair<QString, QString> hintRows[] = {
      {ShortcutNotation::linuxLabel(QStringLiteral("⌘O")),
       QStringLiteral("opens a file — or drop one anywhere in this window")},
      {ShortcutNotation::linuxLabel(QStringLiteral("⌘F")), QStringLiteral("finds text in the document")},
      {QStringLiteral("Type below"), QStringLiteral("ask a question about what you're reading")},
  };
  for (const auto& [key, description] : hintRows) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    auto* keyBox = new QWidget(hints);
    // One fixed width for all three key boxes, each with a stretch before its label, so the keys
    // end at one edge and the descriptions start in line.
    keyBox->setFixedWidth(76);
    auto* keyLayout = new QHBoxLayout(keyBox);
    keyLayout->setContentsMargins(0, 0, 0, 0);
    keyLayout->addStretch(1);
    keyLayout->addWidget(
        label(key, FontToken::ui11Semibold(), DynamicColor{Palette::accent(), Palette::accent()}, keyBox));
    row->addWidget(keyBox);
    row->addWidget(label(description, FontToken::ui11(), Palette::mutedInk(), hints));
    hintsLayout->addLayout(row);
  }
  layout->addWidget(hints, 0, Qt::AlignHCenter);
  layout->addStretch(1);
  return welcome;
}

// Does not look at the library: that decides between list and welcome in rebuild(), while this
// decides whether the home is wanted at all. Waiting for openings and the restore keeps the home
// from standing in while tabs are still on their way.
bool RecentHomeView::takesDocumentArea(const AppState& state) {
  const DocumentStore& documents = *state.documents;
  return documents.tabs().isEmpty() && documents.openingDocumentCount() < 1 && !state.workspaceRestoreInProgress();
}

// Leaves out rows that have been destroyed, so the result can be shorter than rows_.
QList<RecentHomeRow*> RecentHomeView::rows() const {
  QList<RecentHomeRow*> shown;
  for (const QPointer<RecentHomeRow>& row : rows_) {
    if (row) shown << row;
  }
  return shown;
}

bool RecentHomeView::showsWelcome() const { return content_->currentWidget() == welcome_; }

void RecentHomeView::rebuild() {
  const QList<LibraryItem> items = state_.documents->libraryItems().mid(0, rowLimit);
  // Rows are keyed by position: a row stays while its entry's title and source stay.
  bool same = items.size() == rows_.size();
  for (int i = 0; same && i < items.size(); ++i) {
    // The size check above keeps both indexes in range, and the loop stops at the first
    // difference. A destroyed row counts as a difference.
    same = rows_[i] && rows_[i]->title() == items[i].title && rows_[i]->source() == items[i].source;
  }
  if (!same) {
    for (const QPointer<RecentHomeRow>& row : rows_) {
      if (!row) continue;
      rowsLayout_->removeWidget(row);
      // Hidden at once, because taking a widget out of its layout leaves it visible until the
      // deferred deletion happens.
      row->hide();
      // Later: this may run inside a row's own click, which opened a document.
      row->deleteLater();
    }
    rows_.clear();
    for (int i = 0; i < items.size(); ++i) {
      auto* row = new RecentHomeRow(i + 1, items[i].title, items[i].source, rowsLayout_->parentWidget());
      // Copied into the handler, since items ends with this call and a click comes later. If the
      // third entry moves to the front, the positions no longer match and all rows are made anew,
      // so number and source stay paired.
      const QString source = items[i].source;
      connect(row, &QAbstractButton::clicked, this, [this, source] { state_.openTarget(source); });
      rowsLayout_->insertWidget(i, row);
      rows_ << row;
    }
  }
  const bool empty = items.isEmpty();
  content_->setCurrentWidget(empty ? welcome_ : static_cast<QWidget*>(list_));
  // Done even when the rows were kept, so page and shortcut agree with the library after each
  // change.
  openShortcut_->setEnabled(empty);
}

void RecentHomeView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The list, its viewport and its row container have their fills turned off, so this colour is
  // what shows behind the rows.
  painter.fillRect(rect(), Palette::paper().current());
}
