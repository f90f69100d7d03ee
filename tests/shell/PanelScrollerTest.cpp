#include "app/state/UIStore.h"
#include "shell/views/PanelFlashcardScrollPulse.h"
#include "shell/views/PanelScrollerStyle.h"
#include "shell/views/TarnwickMinimalPanelScroller.h"
#include "support/ManualAnimationDriver.h"
#include "support/ScopedEnvironment.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {
// Everything the styling may touch, for every widget under `root` (and the objects below them).
QStringList snapshot(QWidget* root) {
  QStringList lines;
  QList<QWidget*> widgets{root};
  widgets += root->findChildren<QWidget*>();
  for (QWidget* widget : widgets) {
    QString line = QStringLiteral("%1 sheet=[%2] fill=%3 objects=%4")
                       .arg(QLatin1String(widget->metaObject()->className()), widget->styleSheet())
                       .arg(widget->autoFillBackground())
                       .arg(widget->findChildren<QObject*>().size());
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
      line += QStringLiteral(" v=%1 h=%2 frame=%3 viewportFill=%4")
                  .arg(area->verticalScrollBarPolicy())
                  .arg(area->horizontalScrollBarPolicy())
                  .arg(area->frameShape())
                  .arg(area->viewport()->autoFillBackground());
    }
    lines.append(line);
  }
  return lines;
}

struct Panel {
  QWidget window;
  QScrollArea* area = nullptr;
  QWidget* content = nullptr;
  QLabel* deep = nullptr;

  Panel() {
    auto* layout = new QVBoxLayout(&window);
    area = new QScrollArea(&window);
    content = new QWidget();
    auto* inner = new QVBoxLayout(content);
    deep = new QLabel(QStringLiteral("A long panel"), content);
    inner->addWidget(deep);
    area->setWidget(content);
    layout->addWidget(area);
  }
};
}  // namespace

TEST(PanelScrollerTest, StyleGivesAThinVerticalBarOnlyAndTwiceEqualsOnce) {
  Panel panel;
  applyMinimalPanelScrollerStyle(panel.area);
  EXPECT_EQ(panel.area->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_EQ(panel.area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(panel.area->frameShape(), QFrame::NoFrame);
  EXPECT_FALSE(panel.area->viewport()->autoFillBackground());
  EXPECT_FALSE(panel.content->autoFillBackground()) << "the panel shows through";
  const QString sheet = panel.area->verticalScrollBar()->styleSheet();
  EXPECT_TRUE(sheet.contains(QStringLiteral("margin: 4px 2px 4px 0px"))) << sheet.toStdString();
  EXPECT_TRUE(sheet.contains(QStringLiteral("background: transparent")));

  const QStringList once = snapshot(&panel.window);
  applyMinimalPanelScrollerStyle(panel.area);
  applyMinimalPanelScrollerStyleRecursively(&panel.window);
  EXPECT_EQ(snapshot(&panel.window), once);
}

TEST(PanelScrollerTest, RecursiveStyleReachesTheEnclosingScrollAreaFromInside) {
  Panel panel;
  applyMinimalPanelScrollerStyleRecursively(panel.deep);
  EXPECT_EQ(panel.area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_FALSE(panel.area->verticalScrollBar()->styleSheet().isEmpty());

  hideScrollersRecursively(panel.deep);
  EXPECT_EQ(panel.area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(panel.area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(PanelScrollerTest, OutsideAnyScrollAreaNothingChanges) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("Plain"), &window));
  layout->addWidget(new QScrollBar(Qt::Vertical, &window));  // a bar that belongs to no scroll area
  const QStringList before = snapshot(&window);
  applyMinimalPanelScrollerStyleRecursively(&window);
  hideScrollersRecursively(&window);
  EXPECT_EQ(snapshot(&window), before);

  auto* scroller = new TarnwickMinimalPanelScroller(&window);
  layout->addWidget(scroller);
  const QStringList withScroller = snapshot(&window);
  window.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(snapshot(&window), withScroller);
  EXPECT_EQ(scroller->size(), QSize(0, 0));
}

TEST(PanelScrollerTest, ZeroSizeScrollerStylesTheAreaItIsShownIn) {
  Panel panel;
  auto* scroller = new TarnwickMinimalPanelScroller(panel.content);
  panel.content->layout()->addWidget(scroller);
  EXPECT_EQ(panel.area->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded) << "nothing before it is shown";
  panel.window.show();
  EXPECT_EQ(panel.area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << "styled when shown";

  // Whatever the panel sets while it builds, the next turn of the event loop styles it again.
  panel.area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QCoreApplication::processEvents();
  EXPECT_EQ(panel.area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

namespace {
// A panel whose content is 1000 pixels high in a shorter scroll area, with a scroll pulse in it.
struct PulsedPanel {
  UIStore ui;
  QScrollArea area;
  QWidget* content = new QWidget();
  PanelFlashcardScrollPulse* pulse = nullptr;

  PulsedPanel() {
    content->setFixedSize(280, 1000);
    area.setWidget(content);
    area.resize(300, 300);
    area.show();
  }
  void makePulse() { pulse = new PanelFlashcardScrollPulse(ui, content); }
  int position() const { return area.verticalScrollBar()->value(); }
  int lastScreen() const { return area.verticalScrollBar()->maximum(); }
  // Asks for one step, as the keyboard does: the direction first, then a new token.
  void ask(int direction, int token) {
    ui.setPanelScrollDirection(direction);
    ui.setPanelScrollToken(token);
    QCoreApplication::processEvents();
  }
};
}  // namespace

TEST(PanelFlashcardScrollPulseTest, EachNewTokenStepsOnceAndNeverPastTheContent) {
  ScopedEnvironment env;
  env.set(QStringLiteral("TARNWICK_REDUCE_MOTION"), QStringLiteral("1"));
  PulsedPanel panel;
  panel.makePulse();
  ASSERT_GT(panel.lastScreen(), 500);
  EXPECT_EQ(panel.pulse->size(), QSize(0, 0));

  panel.ask(-1, 1);
  EXPECT_EQ(panel.position(), 0) << "at the top, up stays";
  EXPECT_EQ(panel.pulse->lastToken(), 1);
  EXPECT_EQ(panel.area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << "styled on the change";

  panel.ask(1, 2);
  EXPECT_EQ(panel.position(), 100);
  panel.ask(1, 2);  // the same token again
  panel.ui.setIsDarkMode(!panel.ui.isDarkMode());
  QCoreApplication::processEvents();
  EXPECT_EQ(panel.position(), 100) << "a token seen before asks for nothing";

  panel.ask(0, 3);
  EXPECT_EQ(panel.position(), 100) << "no direction, no step";
  EXPECT_EQ(panel.pulse->lastToken(), 3);

  panel.ask(5, 4);
  EXPECT_EQ(panel.position(), 200) << "any positive direction is one step down";

  panel.area.verticalScrollBar()->setValue(panel.lastScreen() - 30);
  panel.ask(1, 5);
  EXPECT_EQ(panel.position(), panel.lastScreen()) << "the last screen, not beyond";
  panel.ask(-3, 6);
  EXPECT_EQ(panel.position(), panel.lastScreen() - 100);
}

TEST(PanelFlashcardScrollPulseTest, APulseMadeAfterATokenWaitsForTheNextAndThenGlides) {
  ScopedEnvironment env;
  env.set(QStringLiteral("TARNWICK_REDUCE_MOTION"), QStringLiteral("0"));
  ManualAnimationDriver animations;
  PulsedPanel panel;
  panel.ui.setPanelScrollDirection(1);
  panel.ui.setPanelScrollToken(7);
  panel.makePulse();
  panel.ui.setIsDarkMode(!panel.ui.isDarkMode());
  QCoreApplication::processEvents();
  animations.advance(1000);
  EXPECT_EQ(panel.position(), 0) << "the token it was made with asks for nothing";

  panel.ask(1, 8);
  EXPECT_EQ(panel.position(), 0) << "the step glides";
  animations.advance(int(PanelFlashcardScrollPulse::stepDuration.count()) / 2);
  EXPECT_GT(panel.position(), 0);
  EXPECT_LT(panel.position(), 100);
  // A second step while the first glides goes on from where the first is headed.
  panel.ask(1, 9);
  animations.advance(1000);
  EXPECT_EQ(panel.position(), 200);
}
