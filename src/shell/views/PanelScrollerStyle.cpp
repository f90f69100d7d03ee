/*
 * Gives scroll areas a thin, palette-coloured vertical bar, or no bars, and lets the panel behind
 * them show through. Styling an area hangs a small skin object on its scroll bar, which holds the
 * bar's sheet and renews it when the application palette changes. The recursive functions walk a
 * widget tree and restyle the same area many times over, so each step has to be repeatable. Hiding
 * and styling set the same scroll bar policies, so the later call wins.
 */
#include "shell/views/PanelScrollerStyle.h"

#include "app/style/Palette.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace {
const char* const skinName = "tarnwickPanelScrollerSkin";

// Built afresh on each call from the palette's current colour. HexArgb writes the opacity first,
// so 0.55 puts 8c (140 of 255) in front of the colour's six digits.
QString scrollBarSheet() {
  QColor handle = Palette::mutedInk().current();
  handle.setAlphaF(0.55f);
  QColor hovered = Palette::mutedInk().current();
  hovered.setAlphaF(0.85f);
  return QStringLiteral(
             "QScrollBar:vertical { background: transparent; border: none; width: 7px; margin: 4px 2px 4px 0px; }\n"
             "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }\n"
             "QScrollBar::handle:vertical:hover { background: %2; }\n"
             "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; border: none; "
             "background: transparent; }\n"
             "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }\n")
      .arg(handle.name(QColor::HexArgb), hovered.name(QColor::HexArgb));
}

// Keeps a styled scroll bar's handle in the palette's colour when the appearance changes.
class ScrollerSkin : public QObject {
 public:
  // The bar is the parent and so owns the skin, which means bar_ cannot outlive its target.
  explicit ScrollerSkin(QScrollBar* bar) : QObject(bar), bar_(bar) {
    setObjectName(QLatin1String(skinName));
    bar->installEventFilter(this);
    restyle();
  }

  void restyle() {
    const QString sheet = scrollBarSheet();
    // Setting a sheet changes the palette in turn; the same sheet is never set twice.
    if (bar_->styleSheet() != sheet) bar_->setStyleSheet(sheet);
  }

 protected:
  // The event is passed on to the base class, which does not consume it, so the bar still handles
  // the palette change itself.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ApplicationPaletteChange) restyle();
    return QObject::eventFilter(watched, event);
  }

 private:
  QScrollBar* bar_;
};

// Reaches the content widget set at the time of the call. QScrollArea::setWidget() turns filling
// on, so an area should get its widget before it is styled.
void clearBackground(QAbstractScrollArea* area) {
  area->setFrameShape(QFrame::NoFrame);
  area->setAutoFillBackground(false);
  area->viewport()->setAutoFillBackground(false);
  // QScrollArea fills its content widget; the panel's own background is to show through.
  if (auto* scrollArea = qobject_cast<QScrollArea*>(area); scrollArea && scrollArea->widget()) {
    scrollArea->widget()->setAutoFillBackground(false);
  }
}

// The scroll area whose viewport or scroll bars hold `widget`, if any.
QAbstractScrollArea* enclosingScrollArea(QWidget* widget) {
  for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(parent)) return area;
  }
  return nullptr;
}

// A skin already on the bar is left there. If the area is styled later, the policy goes back to
// as-needed and that skin is found and reused.
void hideScrollers(QAbstractScrollArea* area) {
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  clearBackground(area);
}
}  // namespace

void applyMinimalPanelScrollerStyle(QAbstractScrollArea* area) {
  if (!area) return;
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QScrollBar* bar = area->verticalScrollBar();
  // The object name is what picks out the skin, as ScrollerSkin has no Q_OBJECT and so no
  // meta-object of its own to search by. Without this lookup, each call would add another event
  // filter to the bar.
  if (auto* skin = bar->findChild<ScrollerSkin*>(QLatin1String(skinName), Qt::FindDirectChildrenOnly)) {
    skin->restyle();
  } else {
    new ScrollerSkin(bar);
  }
  clearBackground(area);
}

void applyMinimalPanelScrollerStyleRecursively(QWidget* widget) {
  if (!widget) return;
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) applyMinimalPanelScrollerStyle(area);
  if (QAbstractScrollArea* area = enclosingScrollArea(widget)) applyMinimalPanelScrollerStyle(area);
  // Direct children are enough here, because each call goes on to its own children.
  for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    applyMinimalPanelScrollerStyleRecursively(child);
  }
}

void hideScrollersRecursively(QWidget* widget) {
  if (!widget) return;
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) hideScrollers(area);
  if (QAbstractScrollArea* area = enclosingScrollArea(widget)) hideScrollers(area);
  for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) hideScrollersRecursively(child);
}

PanelRowList::PanelRowList(const QMargins& padding, QWidget* parent) : QListView(parent) {
  setViewportMargins(padding);
  // Lets the list receive pointer moves with no button held, which hover effects on rows depend
  // on.
  setMouseTracking(true);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  viewport()->setAutoFillBackground(false);
  viewport()->setCursor(Qt::PointingHandCursor);
  applyMinimalPanelScrollerStyle(this);
}
