#include "shell/views/PanelScrollerStyle.h"
#include "shell/views/TarnwickMinimalPanelScroller.h"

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
