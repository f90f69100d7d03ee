/*
 * Tests where the definition popover is placed, what it shows and how the shared manager handles
 * its lifetime. Placement is a pure calculation from the selection, the area allowed and the
 * panel's size, so it is checked with plain rectangles. The view takes an optional result and two
 * callbacks. The manager holds one panel at a time, gives it the window as parent, and hides or
 * shows it as the application loses or regains focus.
 */
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "shell/views/LocalDefinitionPopoverManager.h"
#include "shell/views/LocalDefinitionPopoverView.h"

#include <QLabel>
#include <QTextBrowser>
#include <QWidget>

#include <gtest/gtest.h>

namespace {
constexpr QSize window{1000, 700};
// The expected positions below are written for a panel 340 wide and 220 high, so a change of this
// size means changing them too.
constexpr QSize panel = LocalDefinitionPopoverView::panelSize;
}  // namespace

// The panel is centred on the selection and sits 8 above it: a centre of 450 less half the width
// gives x 280, and 400 - 8 - 220 gives y 172. With the selection at y 100 that would be -128, so
// the panel goes below, at 128. Sideways it is held inside the window, but a selection whose
// centre lies outside is left as calculated, even with a negative y.
TEST(LocalDefinitionPopover, PlacementAboveBelowAndInsideTheWindow) {
  const struct {
    const char* name;
    QRect selection;
    QPoint origin;
  } cases[] = {
      {"centred above", QRect(400, 400, 100, 20), QPoint(280, 400 - 8 - 220)},
      {"near the top goes below", QRect(400, 100, 100, 20), QPoint(280, 120 + 8)},
      {"left edge pinned", QRect(0, 400, 40, 20), QPoint(0, 172)},
      {"right edge pinned", QRect(960, 400, 40, 20), QPoint(1000 - 340, 172)},
      {"low in a short window stays above", QRect(400, 690, 100, 8), QPoint(280, 462)},
      {"centre outside keeps the unclamped position", QRect(1100, 50, 40, 20), QPoint(950, 50 - 228)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocalDefinitionPopoverManager::panelOrigin(c.selection, QRect(QPoint(), window), panel), c.origin)
        << c.name;
  }
  // Below the selection near the bottom too: the popover never leaves the window's bottom edge.
  const QPoint squeezed =
      LocalDefinitionPopoverManager::panelOrigin(QRect(400, 100, 100, 20), QRect(0, 0, 1000, 300), panel);
  // Going below would start at 128 and end at 348 in a window 300 high, so the panel is moved up
  // to 80, although it then covers the selection.
  EXPECT_EQ(squeezed.y(), 300 - 220);
  // Inside the document's part of the window: not over the tab strip above it nor the panel beside it.
  const QRect document(0, 38, 700, 600);
  // The limits come from the area, not from zero: above would be -78, over the top at 38, so it
  // goes below, and the centred x of 500 is held back to 360.
  EXPECT_EQ(LocalDefinitionPopoverManager::panelOrigin(QRect(650, 150, 40, 20), document, panel),
            QPoint(700 - 340, 170 + 8));
}

TEST(LocalDefinitionPopover, ShowsTheResultOrTheNoResultState) {
  const LocalDefinitionLookup::Result result{QStringLiteral("study"), QStringLiteral("noun. a detailed inspection"),
                                             QStringLiteral("Dictionary")};
  LocalDefinitionPopoverView found(QStringLiteral("studies"), result, {}, {});
  // The title is the form that was found, not the one selected; without a result, as below, it is
  // the selected term.
  EXPECT_EQ(found.titleLabel()->text(), QStringLiteral("study"));
  EXPECT_EQ(found.sourceLabel()->text(), QStringLiteral("Dictionary"));
  EXPECT_EQ(found.definitionText()->toPlainText(), result.definition);
  EXPECT_EQ(found.size(), panel);

  LocalDefinitionPopoverView none(QStringLiteral("qzxv"), std::nullopt, {}, {});
  EXPECT_EQ(none.titleLabel()->text(), QStringLiteral("qzxv"));
  EXPECT_EQ(none.sourceLabel()->text(), QStringLiteral("No local definition"));
  EXPECT_EQ(none.definitionText()->toPlainText(), QStringLiteral("No Dictionary or document-local definition found."));
  EXPECT_EQ(none.askAgentButton()->text(), QStringLiteral("Ask Agent"));
}

TEST(LocalDefinitionPopover, OnePanelAtATimeAndItsButtonsActOnce) {
  QWidget window;
  window.resize(800, 600);
  // A child widget counts as visible only when its window is shown, and the visibility checks
  // below need that.
  window.show();
  auto& manager = LocalDefinitionPopoverManager::shared();
  int asked = 0;
  int closed = 0;
  auto* first = new LocalDefinitionPopoverView(QStringLiteral("a"), std::nullopt, {}, {});
  // The selection is passed in screen coordinates, while the position checked afterwards is
  // relative to the window that has become the parent.
  manager.show(first, QRect(window.mapToGlobal(QPoint(300, 400)), QSize(50, 10)), &window);
  ASSERT_EQ(manager.panel(), first);
  EXPECT_EQ(first->parentWidget(), &window);
  EXPECT_EQ(first->pos(), QPoint(300 + 25 - 170, 400 - 8 - 220));

  auto* second = new LocalDefinitionPopoverView(
      QStringLiteral("b"), std::nullopt, [&] { ++asked; }, [&] { ++closed; });
  manager.show(second, QRect(window.mapToGlobal(QPoint(300, 400)), QSize(50, 10)), &window);
  EXPECT_EQ(manager.panel(), second);
  // The first panel is still read after being replaced, so the manager must not delete it before
  // show returns.
  EXPECT_FALSE(first->isVisible());

  second->askAgentButton()->click();
  second->closeButton()->click();
  // Neither button takes the panel away from the manager: the callbacks only count, and the same
  // panel reappears below when the application becomes active.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(closed, 1);

  manager.applyApplicationState(Qt::ApplicationInactive);
  EXPECT_FALSE(second->isVisible());
  manager.applyApplicationState(Qt::ApplicationActive);
  EXPECT_TRUE(second->isVisible());
  // The manager is shared by the whole process, so closing also keeps this panel from being
  // carried over into later tests.
  manager.close();
  EXPECT_EQ(manager.panel(), nullptr);
}
