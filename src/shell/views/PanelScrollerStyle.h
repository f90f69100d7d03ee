#pragma once

#include <QListView>
#include <QMargins>

class QAbstractScrollArea;
class QWidget;

// The one scroller style of the side panels; every panel calls these and writes no scroll bar
// style of its own. Qt has no overlay scrollers, so the panel style is a thin vertical bar that
// shows only when needed (a small rounded handle on a clear track, 4 in from the top and bottom
// and 2 from the right), no horizontal bar, no frame and no background. Applying it again
// changes nothing. Main thread only.

// Styles one scroll area.
void applyMinimalPanelScrollerStyle(QAbstractScrollArea* area);
// Styles `widget` if it is a scroll area, the scroll area it sits in if any, and so on for every
// widget below it.
void applyMinimalPanelScrollerStyleRecursively(QWidget* widget);
// Turns both scroll bars off, with no frame and no background, on `widget` if it is a scroll area,
// on the scroll area it sits in, and on every widget below it.
void hideScrollersRecursively(QWidget* widget);

// A side panel's list of clickable rows: rows sit inside padding that scrolls with them, nothing
// is selected or focused, it scrolls by pixel on a clear background under a pointing hand, with
// the panel scroller style.
class PanelRowList : public QListView {
 public:
  PanelRowList(const QMargins& padding, QWidget* parent);
};
