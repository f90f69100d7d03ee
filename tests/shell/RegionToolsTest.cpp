/*
 * Checks the widgets that surround a selected region of a page: the selection hint, the strip of
 * action buttons, the floating picture and two small panels. A test puts state into UIStore and
 * reads the outcome from the widget, or drives the widget with mouse events and reads the outcome
 * from the stores or from recorded callbacks. The palette's appearance is global, so the fixtures
 * set it to dark before and after a test. The floating picture's fixture builds on the common one
 * and adds a parent window, since placement and dragging need real geometry.
 */
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/style/Palette.h"
#include "app/views/controls/ModifierShortcutHint.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "persistence/SettingsStore.h"
#include "shell/views/FloatingRegionHUD.h"
#include "shell/views/RegionActionStrip.h"
#include "shell/views/RegionCopyToastHUD.h"
#include "shell/views/RegionOCRProgressHUD.h"
#include "shell/views/RegionSelectionHint.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
// Takes the colour from the palette rather than from a rendered pixel, which antialiased glyph
// edges would blend with the background.
QColor labelColour(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

// googletest builds a new fixture object per test, so the stores start fresh, while the static
// appearance would carry over from one test to the next without the two resets.
class RegionToolsTest : public ::testing::Test {
 protected:
  void SetUp() override { Palette::setAppearance(Appearance::dark); }
  void TearDown() override { Palette::setAppearance(Appearance::dark); }

  // A widget built in a test body is destroyed before these members, so the stores outlive the
  // widgets that refer to them.
  UIStore ui;
  StatusStore status;
  SettingsStore settings;
};
}  // namespace

TEST_F(RegionToolsTest, TheHintKeepsItsDarkPillInLightModeAndOnlyItsTextChanges) {
  // Samples the painted pill near its left end, at x 6 and half the height (17 for a hint 34
  // high), where no text is expected. The hint is never shown, so adjustSize gives it its size
  // before grab renders it.
  auto pillPixel = [](RegionSelectionHint& hint) {
    hint.adjustSize();
    return hint.grab().toImage().pixelColor(6, hint.height() / 2);
  };
  RegionSelectionHint dark;
  EXPECT_EQ(dark.titleLabel()->text(), "Drag to select a visual region");
  EXPECT_EQ(dark.cancelLabel()->text(), "Esc cancels");
  // Read before pillPixel calls adjustSize, so the hint must have this height from construction.
  EXPECT_EQ(dark.height(), 34);
  const QColor darkPill = pillPixel(dark);
  EXPECT_EQ(labelColour(dark.titleLabel()), colorFromHex("#c8b89a"));
  EXPECT_EQ(labelColour(dark.cancelLabel()), colorFromHex("#665e52"));

  // The second hint is built after the switch, so this compares the colours two new hints take,
  // not one hint changing while it lives.
  Palette::setAppearance(Appearance::light);
  RegionSelectionHint light;
  const QColor lightPill = pillPixel(light);
  EXPECT_EQ(lightPill, darkPill);
  // The channels cannot be negative, so a sum of 0 means that red, green and blue are each 0.
  EXPECT_EQ(lightPill.red() + lightPill.green() + lightPill.blue(), 0) << "black, not the light surface";
  // Alpha is stored in 8 bits in the grabbed image: 0.72 becomes 184 of 255, about 0.7216, hence
  // the tolerance.
  EXPECT_NEAR(lightPill.alphaF(), 0.72, 0.01);
  EXPECT_EQ(labelColour(light.titleLabel()), colorFromHex("#2f2a21"));
  EXPECT_EQ(labelColour(light.cancelLabel()), colorFromHex("#736b5d"));
}

TEST_F(RegionToolsTest, TheStripNamesTheRegionsPageOneBased) {
  // The selection holds a zero-based page index, so index 0 must read as p.1.
  ui.setVisualRegionSelection(VisualRegionSelection{0, QRectF(10, 10, 50, 50), {}});
  RegionActionStrip strip(ui, status, settings, {});
  EXPECT_EQ(strip.regionText(), "Region p.1");
  // The strip already exists here, so its text must come from the store's present selection and
  // not from the one it was built with.
  ui.setVisualRegionSelection(VisualRegionSelection{11, QRectF(10, 10, 50, 50), {}});
  EXPECT_EQ(strip.regionText(), "Region p.12");
}

TEST_F(RegionToolsTest, WhileReadingFourButtonsAreDisabledGreyedAndWithoutBadges) {
  ui.setVisualRegionSelection(VisualRegionSelection{2, QRectF(10, 10, 50, 50), {}});
  // Badges appear while the command key is held, so it stays held for the whole test and leaves
  // the busy state and the setting as the things that vary.
  ui.setCommandKeyHeld(true);
  RegionActionStrip strip(ui, status, settings, {});
  // isVisible is false for a child of a hidden window, so the badge checks need the strip shown.
  strip.show();
  // One button's expectations. An empty badge means no badge is drawn even with the key held:
  // Clear names Esc in its help but has none.
  struct Case {
    const char* title;
    const char* help;
    const char* badge;
    bool disabledWhileBusy;
  };
  const QList<Case> cases = {
      {"Ask", "Attach region to the command bar (Ctrl+Shift+A)", "Ctrl+Shift+A", false},
      {"Copy Text", "OCR region and copy text (Ctrl+Shift+O)", "Ctrl+Shift+O", true},
      {"Copy Image", "Copy region as image (Ctrl+Shift+C)", "Ctrl+Shift+C", true},
      {"Float", "Keep region visible while the document scrolls", "", false},
      {"Speak", "Speak region (Ctrl+Shift+S)", "Ctrl+Shift+S", true},
      {"Read", "Speed-read region (Ctrl+Shift+E)", "Ctrl+Shift+E", true},
      {"Clear", "Clear region (Esc)", "", false},
  };
  const QColor normal = withAlpha(Palette::ink().current(), 0.9);
  const QColor greyed = withAlpha(Palette::mutedInk().current(), 0.58);
  // The same strip goes from idle to busy, so the second pass shows that a live strip follows the
  // store.
  for (bool busy : {false, true}) {
    ui.setRegionOCRInProgress(busy);
    EXPECT_EQ(strip.showsBusyIndicator(), busy);
    for (const Case& c : cases) {
      TarnwickPlainButton* button = strip.button(c.title);
      ASSERT_TRUE(button) << c.title;
      // Ask, Float and Clear stay usable during a reading: for Ask, busy is true but
      // disabledWhileBusy is false, so off is false. For Speak both are true and off is true.
      const bool off = busy && c.disabledWhileBusy;
      EXPECT_EQ(button->toolTip(), c.help) << c.title;
      EXPECT_EQ(button->isEnabled(), !off) << c.title << " busy " << busy;
      EXPECT_EQ(button->foreground(), off ? greyed : normal) << c.title << " busy " << busy;
      ModifierShortcutHint* hint = strip.shortcutHint(c.title);
      // A disabled button's badge must lose its text as well as its visibility, so both are
      // checked.
      EXPECT_EQ(hint->label(), off ? QString() : QString(c.badge)) << c.title << " busy " << busy;
      EXPECT_EQ(hint->isVisible(), !off && !QString(c.badge).isEmpty()) << c.title << " busy " << busy;
    }
  }
  // Without the hold-hint setting no badge shows, busy or not.
  ui.setRegionOCRInProgress(false);
  // Changed while the strip lives and the key is still held, so the badges that were just visible
  // must go because of the setting.
  settings.setShowModifierHoldHints(false);
  for (const Case& c : cases) EXPECT_FALSE(strip.shortcutHint(c.title)->isVisible()) << c.title;
}

TEST_F(RegionToolsTest, EachButtonRunsItsActionAndTheReadingOnesSaySoFirst) {
  ui.setVisualRegionSelection(VisualRegionSelection{0, QRectF(10, 10, 50, 50), {}});
  QStringList ran;
  // Filled in from inside the action, so it holds the status as it was at that moment. A message
  // posted after the action ran would not be seen here.
  QString statusWhenRun;
  auto record = [&](const char* name) {
    // The name is captured by value because the parameter is gone once record returns. The two
    // results are captured by reference and are declared before the strip, so they outlive its
    // callbacks.
    return [&ran, &statusWhenRun, this, name] {
      ran.append(name);
      statusWhenRun = status.current();
    };
  };
  RegionActionStrip::Actions actions;
  actions.attachSelectedRegionToCommandBar = record("attach");
  actions.copyOCRTextForSelectedRegion = record("copyText");
  actions.copySelectedRegionImage = record("copyImage");
  actions.floatSelectedRegion = record("float");
  actions.speakOCRTextForSelectedRegion = record("speak");
  actions.readSelectedRegionWithSpeedReader = record("read");
  actions.clearSelectedRegion = record("clear");
  RegionActionStrip strip(ui, status, settings, actions);
  strip.show();
  const QList<std::pair<const char*, const char*>> table = {
      {"Ask", "attach"},  {"Copy Text", "copyText"}, {"Copy Image", "copyImage"}, {"Float", "float"},
      {"Speak", "speak"}, {"Read", "read"},          {"Clear", "clear"},
  };
  for (const auto& [title, action] : table) {
    // Emptied before each click, so the comparison proves that exactly one action ran and that it
    // was the right one.
    ran.clear();
    QTest::mouseClick(strip.button(title), Qt::LeftButton);
    EXPECT_EQ(ran, QStringList({action})) << title;
  }
  // Clicked again because the later clicks of the loop have overwritten statusWhenRun.
  QTest::mouseClick(strip.button("Speak"), Qt::LeftButton);
  EXPECT_EQ(statusWhenRun, "Region speak requested");
  QTest::mouseClick(strip.button("Read"), Qt::LeftButton);
  EXPECT_EQ(statusWhenRun, "Region read requested");
  // The newest event comes first: the Speak message was posted earlier, yet Read's is at the
  // front.
  EXPECT_EQ(status.events().first().message, "Region read requested") << "posted, not only shown";
}

// The ratio is width over height, and the drag with the larger effect on the width wins. For 200
// by 100 dragged by (5, 30) the ratio is 2, the vertical drag counts as 60 against 5, and the
// result is 260 by 130.
TEST(FloatingRegionSizeTest, ResizingKeepsTheRatioWithinTheLimits) {
  struct Case {
    QSizeF size;
    QSizeF translation;
    QSizeF expected;
    const char* why;
  };
  // The limits apply after the ratio. Dragging 200 by 100 by -500 stops the width at 60, whose
  // height would be 30 but is raised to 40. For a zero height the divisor is taken as 1: 80 by 0
  // dragged down by 1 has ratio 80, so the width becomes 160 and the height 2, raised to 40.
  const QList<Case> cases = {
      {{200, 100}, {30, 5}, {230, 115}, "the horizontal drag is larger"},
      {{200, 100}, {5, 30}, {260, 130}, "a vertical drag times the ratio 2"},
      {{200, 100}, {-5, -30}, {140, 70}, "shrinking by a vertical drag"},
      {{200, 100}, {-500, 0}, {60, 40}, "the width stops at 60, the height at 40"},
      {{100, 10}, {0, 0}, {100, 40}, "the height limit breaks the ratio"},
      {{100, 40}, {30, 0}, {130, 52}, "a committed size keeps its new ratio"},
      {{50, 0.5}, {20, 0}, {70, 40}, "a height below 1 makes the width the ratio"},
      {{80, 0}, {0, 1}, {160, 40}, "a zero height never divides"},
  };
  for (const Case& c : cases) {
    const QSizeF shown = FloatingRegionHUD::displaySize(c.size, c.translation);
    EXPECT_NEAR(shown.width(), c.expected.width(), 1e-9) << c.why;
    EXPECT_NEAR(shown.height(), c.expected.height(), 1e-9) << c.why;
  }
}

namespace {
// A floating region in a window, with the pointer driven by events that carry their own global
// positions (the HUD moves under the pointer while it is dragged).
class FloatingRegionHUDTest : public RegionToolsTest {
 protected:
  // The stores are filled before the HUD is built, so it starts with a picture. The image is 400
  // by 200 and the stored size 200 by 100, the same ratio, so the picture is not distorted.
  void SetUp() override {
    RegionToolsTest::SetUp();
    QImage picture(400, 200, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    ui.setFloatingRegionImage(picture);
    ui.setFloatingRegionSize(QSizeF(200, 100));
    ui.setIsDarkMode(false);
    window = std::make_unique<QWidget>();
    window->resize(900, 700);
    hud = new FloatingRegionHUD(
        ui, [this] { ++closes; }, window.get());
    // The test does the host's part here: it asks the HUD where it belongs in the area and applies
    // that rectangle.
    hud->setGeometry(hud->placedIn(window->rect()));
    window->show();
  }
  // The window goes first and takes the HUD with it, so no live widget is left when the base class
  // resets the appearance.
  void TearDown() override {
    window.reset();
    RegionToolsTest::TearDown();
  }
  // The local position is worked out afresh for each event, because the HUD may have moved since
  // the last one. As in real Qt events, a move has no triggering button but the left one held, and
  // a release has the left button as its trigger and none held.
  void send(QWidget* target, QEvent::Type type, QPointF global) {
    const QPointF local = target->mapFromGlobal(global);
    QMouseEvent event(type, local, local, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }
  // Moves in two steps, half way and then the full distance, so the HUD sees intermediate motion
  // before the release.
  void drag(QWidget* target, QPointF from, QPointF by) {
    send(target, QEvent::MouseButtonPress, from);
    send(target, QEvent::MouseMove, from + by / 2);
    send(target, QEvent::MouseMove, from + by);
    send(target, QEvent::MouseButtonRelease, from + by);
  }
  // A synthetic enter event makes hovering independent of where the real pointer is.
  void hover() {
    QEnterEvent enter{QPointF(), QPointF(), QPointF()};
    QApplication::sendEvent(hud, &enter);
  }
  // Computed on each call, so it moves with the HUD. QRectF gives the true centre, where QRect
  // would round to a whole pixel.
  QPointF pictureCentre() const { return hud->mapToGlobal(QRectF(hud->pictureRect()).center()); }

  std::unique_ptr<QWidget> window;
  // Owned by the window through Qt's parent link, so it dangles once the window is reset.
  FloatingRegionHUD* hud = nullptr;
  int closes = 0;
};
}  // namespace

TEST_F(FloatingRegionHUDTest, ItRestsAtTheTopTrailingCornerAtTheStoredSize) {
  // pictureRect is in the HUD's own coordinates, and the HUD is larger than the picture, so the
  // corner is mapped to the window first.
  const QRect picture = QRect(hud->mapTo(window.get(), hud->pictureRect().topLeft()), hud->pictureRect().size());
  EXPECT_EQ(picture.size(), QSize(200, 100));
  // QRect::right is left plus width minus 1, so 1 is added to get the actual edge.
  EXPECT_EQ(picture.right() + 1, window->width() - FloatingRegionHUD::restingInset);
  EXPECT_EQ(picture.top(), FloatingRegionHUD::restingInset);
  EXPECT_EQ(hud->toolTip(), "Drag to move · Hover to resize or close");
}

TEST_F(FloatingRegionHUDTest, AShortMoveMovesNothingAndALongOneIsCommittedWhereReleased) {
  // The distance is the square root of 36 + 49, about 9.2, just under the threshold of 10.
  drag(hud, pictureCentre(), QPointF(6, 7));
  EXPECT_EQ(ui.floatingRegionOffset(), QSizeF(0, 0)) << "under 10 points is no drag";
  const QPoint before = hud->pos();
  send(hud, QEvent::MouseButtonPress, pictureCentre());
  send(hud, QEvent::MouseMove, pictureCentre() + QPointF(-40, 25));
  EXPECT_EQ(hud->pos(), before + QPoint(-40, 25)) << "the picture follows the pointer";
  EXPECT_EQ(ui.floatingRegionOffset(), QSizeF(0, 0)) << "nothing is committed during the drag";
  // The picture has moved with the pointer, so its centre is now the point of the last move and
  // the release adds no further distance.
  send(hud, QEvent::MouseButtonRelease, pictureCentre());
  EXPECT_EQ(ui.floatingRegionOffset(), QSizeF(-40, 25));
  // Placing the HUD from the committed offset gives the spot where the drag left it, so a new
  // layout causes no jump.
  EXPECT_EQ(hud->placedIn(window->rect()).topLeft(), before + QPoint(-40, 25));
}

// Dragged past an edge of the document area, the picture stays inside it with its controls: past
// the trailing edge the activity bar would cover it.
TEST_F(FloatingRegionHUDTest, ThePictureStaysInsideTheDocumentAreaWhereverItIsMoved) {
  const QRect area(0, 0, 900, 700);
  // Moves the picture's rectangle from HUD coordinates into those of the area.
  const auto pictureIn = [this](const QRect& placed) { return hud->pictureRect().translated(placed.topLeft()); };
  const int inset = FloatingRegionHUD::restingInset;
  // At rest the picture's corner is at (900 - inset - 200, inset), and an offset is added to that
  // and then limited. An offset of (300, 40) would pass the trailing edge, so x stays at rest
  // while y still gains 40: the two axes are limited separately.
  const struct {
    const char* name;
    QSizeF offset;
    QPoint topLeft;
  } cases[] = {
      {"past the trailing edge", QSizeF(300, 40), QPoint(900 - inset - 200, inset + 40)},
      {"above the top", QSizeF(-100, -300), QPoint(900 - inset - 200 - 100, inset)},
      {"past the leading and bottom edges", QSizeF(-2000, 2000), QPoint(inset, 700 - inset - 100)},
      {"inside", QSizeF(-100, 60), QPoint(900 - inset - 200 - 100, inset + 60)},
  };
  for (const auto& c : cases) {
    ui.setFloatingRegionOffset(c.offset);
    const QRect placed = hud->placedIn(area);
    EXPECT_EQ(pictureIn(placed).topLeft(), c.topLeft) << c.name;
    // The picture grown by the inset on each side must still fit, which leaves room for the
    // controls beyond its corners.
    EXPECT_TRUE(area.contains(pictureIn(placed).adjusted(-inset, -inset, inset, inset))) << c.name;
  }
}

TEST_F(FloatingRegionHUDTest, ControlsShowOnlyWhileHoveredAndSitBeyondTheCorners) {
  EXPECT_FALSE(hud->closeButton()->isVisible());
  EXPECT_FALSE(hud->resizeHandle()->isVisible());
  hover();
  ASSERT_TRUE(hud->closeButton()->isVisible());
  ASSERT_TRUE(hud->resizeHandle()->isVisible());
  const QRect picture = hud->pictureRect();
  // Both corners use QRect's inclusive edges, so the difference is exactly the 8 pixel overhang.
  EXPECT_EQ(hud->closeButton()->geometry().topRight(), picture.topRight() + QPoint(8, -8));
  EXPECT_EQ(hud->resizeHandle()->geometry().bottomRight(), picture.bottomRight() + QPoint(8, 8));
  EXPECT_EQ(hud->closeButton()->size(), QSize(22, 22));

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(hud, &leave);
  EXPECT_FALSE(hud->closeButton()->isVisible());
}

TEST_F(FloatingRegionHUDTest, TheCloseButtonCastsASmallShadowBelowItself) {
  // Just below the circle, on the white picture: white until the button shows, then shaded.
  const auto greyBelowClose = [this] {
    QImage image(hud->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // DrawChildren is left out of the flags, so the button itself is not painted and any shading
    // comes from the HUD's own drawing.
    hud->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    const QRect close = hud->closeButton()->geometry();
    // The button is 22 high and starts 8 above the picture, so this point lies about 15 rows down
    // inside it, on white.
    return qGray(image.pixel(close.center().x(), close.bottom() + 2));
  };
  const int without = greyBelowClose();
  hover();
  const int with = greyBelowClose();
  EXPECT_EQ(without, 255);
  EXPECT_LT(with, without - 10);
  // The button overhangs by 8, and the shadow needs at least 2 more before the widget's edge would
  // clip it.
  EXPECT_GE(hud->outerMargins().top(), 8 + 2) << "room above the button for its shadow";
}

TEST_F(FloatingRegionHUDTest, TheHandleResizesAndCommitsTheSize) {
  hover();
  QWidget* handle = hud->resizeHandle();
  // Taken once and used for both drags, which works because the first is too short to move the
  // handle.
  const QPointF grip = handle->mapToGlobal(QRectF(handle->rect()).center());
  drag(handle, grip, QPointF(4, 5));
  EXPECT_EQ(ui.floatingRegionSize(), QSizeF(200, 100)) << "under 10 points is no resize";
  // The ratio is 2, so 30 down counts as 60 across and beats the 5: the width becomes 260 and the
  // height 130.
  drag(handle, grip, QPointF(5, 30));
  EXPECT_EQ(ui.floatingRegionSize(), QSizeF(260, 130));
  EXPECT_EQ(hud->pictureRect().size(), QSize(260, 130));
}

TEST_F(FloatingRegionHUDTest, TheCloseButtonAndTheContextMenuClose) {
  hover();
  // The button shows only while hovered, and (11, 11) is the middle of its 22 by 22 square.
  QTest::mouseClick(hud->closeButton(), Qt::LeftButton, {}, QPoint(11, 11));
  EXPECT_EQ(closes, 1);
  QMenu* menu = hud->makeContextMenu();
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), "Close Floating Region");
  // Triggered directly, without opening the menu, so no popup has to be driven.
  menu->actions()[0]->trigger();
  EXPECT_EQ(closes, 2);
  delete menu;
}

TEST_F(FloatingRegionHUDTest, DarkModeRedrawsThePictureInvertedAndWarmed) {
  // Samples the widget as painted, tint included, whereas shownImage gives the picture before the
  // tint is drawn over it.
  auto centre = [this] {
    const QPoint at = hud->pictureRect().center();
    return hud->grab().toImage().pixelColor(at);
  };
  EXPECT_EQ(centre(), QColor(Qt::white));
  ui.setIsDarkMode(true);
  EXPECT_EQ(hud->shownImage().pixelColor(0, 0), QColor(Qt::black)) << "the white page is inverted";
  ui.setIsDarkMode(false);
  EXPECT_EQ(centre(), QColor(Qt::white));

  // Black ink turns white, where the warm tint shows: blue is taken down the most, red the least.
  QImage ink(400, 200, QImage::Format_ARGB32_Premultiplied);
  ink.fill(Qt::black);
  ui.setFloatingRegionImage(ink);
  ui.setIsDarkMode(true);
  // The picture is pure white here, so the colour differences measured below come from the tint
  // alone.
  EXPECT_EQ(hud->shownImage().pixelColor(0, 0), QColor(Qt::white)) << "the picture itself is inverted";
  const QColor warmed = centre();
  EXPECT_GT(warmed.red(), warmed.blue());
  EXPECT_GT(warmed.green(), warmed.blue());
  EXPECT_LT(warmed.blue(), 253) << "the tint is drawn over the picture";
  // Lightness is the mean of the largest and smallest channel, so this bounds how far the tint may
  // darken white.
  EXPECT_GT(warmed.lightness(), 240) << "and stays faint";
}

TEST_F(RegionToolsTest, TheTwoPanelsSayWhatTheyShowAndLetThePointerThrough) {
  RegionOCRProgressHUD progress;
  EXPECT_EQ(progress.shownText(), "OCR reading region") << "no ellipsis on the panel";
  // With this attribute Qt passes mouse events to whatever lies under the panel, so the document
  // stays usable beneath it.
  EXPECT_TRUE(progress.testAttribute(Qt::WA_TransparentForMouseEvents));
  RegionCopyToastHUD toast(QStringLiteral("Image copied to clipboard"));
  EXPECT_EQ(toast.message(), "Image copied to clipboard");
  EXPECT_TRUE(toast.testAttribute(Qt::WA_TransparentForMouseEvents));
  // Each panel's own row, 38 high, with its shadow's room around it.
  EXPECT_EQ(progress.panelRect().height(), 38);
  EXPECT_EQ(toast.panelRect().height(), 38);
}
