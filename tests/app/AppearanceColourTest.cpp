#include "app/style/Palette.h"
#include "app/views/Theme.h"
#include "app/views/controls/AppearanceColour.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

// A colour given to a widget in one appearance is the other appearance's after the theme
// switches, for a background and for text alike.
TEST(AppearanceColourTest, TheThemeSwitchRecoloursWidgetsMadeBeforeIt) {
  struct Restore {
    QPalette palette = qApp->palette();
    QString styleSheet = qApp->styleSheet();
    QFont font = qApp->font();
    Appearance appearance = Palette::appearance();
    ~Restore() {
      qApp->setStyleSheet(styleSheet);
      qApp->setPalette(palette);
      qApp->setFont(font);
      Palette::setAppearance(appearance);
    }
  } restore;
  Theme::apply(*qApp, Appearance::dark);
  QWidget panel;
  followAppearance(&panel, QPalette::Window, Palette::canvas(), true);
  auto* label = new QLabel(QStringLiteral("Open a folder"), &panel);
  followAppearance(label, QPalette::WindowText, Palette::mutedInk());
  EXPECT_TRUE(panel.autoFillBackground());
  EXPECT_EQ(panel.palette().color(QPalette::Window), Palette::canvas().dark);

  for (Appearance appearance : {Appearance::light, Appearance::dark}) {
    Theme::apply(*qApp, appearance);
    EXPECT_EQ(panel.palette().color(QPalette::Window), Palette::canvas().resolve(appearance));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Palette::mutedInk().resolve(appearance));
  }

  // Asking again for the appearance in place tells no widget anything; a switch tells each once.
  struct PaletteChanges : QObject {
    int seen = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::ApplicationPaletteChange) ++seen;
      return false;
    }
  } changes;
  panel.installEventFilter(&changes);
  Theme::apply(*qApp, Appearance::dark);
  EXPECT_EQ(changes.seen, 0);
  Theme::apply(*qApp, Appearance::light);
  EXPECT_EQ(changes.seen, 1);
  qApp->setStyleSheet(QString());
  Theme::apply(*qApp, Appearance::light);
  EXPECT_EQ(changes.seen, 2) << "a style sheet replaced meanwhile is put back";
}

// A menu's separators are drawn in the palette's hairline in both appearances: the style's own,
// a shade of the window colour, was all but invisible on the dark one.
TEST(AppearanceColourTest, MenuSeparatorsAreDrawnInTheHairlineColour) {
  struct Restore {
    QPalette palette = qApp->palette();
    QString styleSheet = qApp->styleSheet();
    QFont font = qApp->font();
    Appearance appearance = Palette::appearance();
    ~Restore() {
      qApp->setStyleSheet(styleSheet);
      qApp->setPalette(palette);
      qApp->setFont(font);
      Palette::setAppearance(appearance);
    }
  } restore;
  for (Appearance appearance : {Appearance::dark, Appearance::light}) {
    Theme::apply(*qApp, appearance);
    QMenu menu;
    menu.addAction(QStringLiteral("Open…"));
    QAction* separator = menu.addSeparator();
    menu.addAction(QStringLiteral("Close"));
    menu.ensurePolished();
    menu.resize(menu.sizeHint());
    const QImage drawn = menu.grab().toImage();
    const QRect line = menu.actionGeometry(separator);
    bool found = false;
    for (int y = line.top(); y <= line.bottom() && !found; ++y) {
      found = drawn.pixelColor(line.center().x(), y) == Palette::hairline().resolve(appearance);
    }
    EXPECT_TRUE(found) << (appearance == Appearance::dark ? "dark" : "light");
  }
}
