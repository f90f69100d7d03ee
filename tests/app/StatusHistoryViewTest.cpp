/*
 * Opens the status history view over a store filled by hand and reads back what its widgets show:
 * the empty text, the rows with their dots, labels and times, the reveal button and the close
 * button. Child widgets are mostly found by object name, so those names are part of what the tests
 * hold fixed. The store runs on the fixture's manual clock, which the tests advance between posts.
 * Rows are ordered by their position on screen, so a view must be shown and laid out before its
 * rows are read.
 */
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/style/Palette.h"
#include "app/views/StatusHistoryView.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "support/FakeFileManager.h"
#include "support/ManualClockFixture.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace {
class StatusHistoryViewTest : public ManualClockTest {
 protected:
  // The rows in the order shown.
  QList<QWidget*> rows(const StatusHistoryView& view) const {
    QList<QWidget*> found;
    for (QWidget* row : view.findChildren<QWidget*>(QStringLiteral("statusRow"))) found.append(row);
    // findChildren follows the object tree, not the screen, so the rows are sorted by y. The sort
    // is stable: rows at the same y keep the order of the tree.
    std::stable_sort(found.begin(), found.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    return found;
  }
  static QString text(QWidget* row, const char* name) {
    QLabel* label = row->findChild<QLabel*>(QLatin1String(name));
    // A missing label gives a text that no test expects, so the comparison fails with a readable
    // value instead of dereferencing null.
    return label ? label->text() : QStringLiteral("<none>");
  }
  static TarnwickPlainButton* revealButton(QWidget* row) {
    return row->findChild<TarnwickPlainButton*>(QStringLiteral("revealButton"));
  }

  // Both stores are members of the fixture, so they outlive the view that each test makes on its
  // stack.
  UIStore ui;
  StatusStore status{clock};
};
}  // namespace

TEST_F(StatusHistoryViewTest, EmptyHistorySaysSoWithoutAList) {
  StatusHistoryView view(ui, status);
  EXPECT_EQ(view.size(), QSize(640, 420));
  QLabel* empty = view.findChild<QLabel*>(QStringLiteral("emptyText"));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->text(), "No status messages yet.");
  EXPECT_EQ(view.findChild<QScrollArea*>(), nullptr);
}

TEST_F(StatusHistoryViewTest, RowsShowLevelDotLabelTimeAndTheMessageAsTyped) {
  status.post(QStringLiteral("Opened report.pdf"));
  advance(1);
  status.post(QStringLiteral("Warning: page text is thin"));
  advance(1);
  status.post(QStringLiteral("Export failed"));
  advance(1);
  // Read as rich text this would show in bold without its tags; the row must show the tags
  // themselves.
  status.post(QStringLiteral("<b>menu.export.title</b>"));
  StatusHistoryView view(ui, status);
  view.show();
  EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("emptyText")), nullptr);
  const QList<QWidget*> shown = rows(view);
  ASSERT_EQ(shown.size(), 4);

  const struct {
    const char* message;
    const char* level;
    QColor dot;
  } expected[] = {
      {"<b>menu.export.title</b>", "INFO", Palette::accent()},
      {"Export failed", "ERROR", Palette::systemRed().current()},
      {"Warning: page text is thin", "WARNING", Palette::systemYellow().current()},
      {"Opened report.pdf", "INFO", Palette::accent()},
  };
  // The table lists the posts in reverse, so entry i belongs to row i counted from the top.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(text(shown[i], "message"), expected[i].message) << "newest first, verbatim";
    EXPECT_EQ(text(shown[i], "level"), expected[i].level) << expected[i].message;
    QWidget* dot = shown[i]->findChild<QWidget*>(QStringLiteral("levelDot"));
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->property("color").value<QColor>(), expected[i].dot) << expected[i].message;
  }
  QLabel* message = shown[0]->findChild<QLabel*>(QStringLiteral("message"));
  EXPECT_EQ(message->textFormat(), Qt::PlainText) << "markup-looking text is not markup";
  EXPECT_TRUE(message->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(text(shown[0], "time"), StatusHistoryView::timestampText(status.events().first().createdAt));
}

TEST_F(StatusHistoryViewTest, TimestampIsTheAbbreviatedDateAndShortTime) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const QDateTime instant(QDate(2025, 1, 5), QTime(15, 4));
  EXPECT_EQ(StatusHistoryView::timestampText(instant), "Jan 5, 2025, 3:04 PM");
  // The default locale belongs to the whole process, so it is set to C for the tests that run
  // after this one.
  QLocale::setDefault(QLocale::c());
}

TEST_F(StatusHistoryViewTest, RevealButtonOnlyForAVisibleDetailAndItKeepsTheSpaces) {
  const struct {
    const char* message;
    std::optional<QString> detail;
  } events[] = {
      {"No detail", std::nullopt},
      {"Empty detail", QString()},
      {"Blank detail", QStringLiteral(" \n\t ")},
      {"Exported", QStringLiteral("  /tmp/export dir/page 3.md")},
  };
  for (const auto& event : events) {
    status.post(QLatin1String(event.message), event.detail);
    advance(1);
  }
  StatusHistoryView view(ui, status);
  view.show();
  // Four posts come out in reverse: shown[0] is the event with the path, shown[3] the one without
  // a detail.
  const QList<QWidget*> shown = rows(view);
  ASSERT_EQ(shown.size(), 4);
  EXPECT_EQ(revealButton(shown[1]), nullptr) << "blank";
  EXPECT_EQ(revealButton(shown[2]), nullptr) << "empty";
  EXPECT_EQ(revealButton(shown[3]), nullptr) << "none";
  TarnwickPlainButton* reveal = revealButton(shown[0]);
  ASSERT_NE(reveal, nullptr);
  EXPECT_EQ(reveal->text(), "Reveal in File Manager");
  EXPECT_EQ(reveal->toolTip(), "  /tmp/export dir/page 3.md") << "the detail as stored";

  FakeFileManager desktop;
  QTest::mouseClick(reveal, Qt::LeftButton);
  ASSERT_EQ(desktop.shown.size(), 1);
  // With its two leading spaces the detail is a relative path, so it resolves below the current
  // directory. Trimmed, it would have come out as the absolute "/tmp/export dir/page 3.md".
  EXPECT_EQ(QUrl(desktop.shown[0][0]).toLocalFile(), QDir::currentPath() + "/  /tmp/export dir/page 3.md")
      << "revealed untrimmed";
}

TEST_F(StatusHistoryViewTest, CloseClearsTheModalAndNewEventsArriveAtTheTop) {
  ui.setActiveModal(ActiveModal::statusHistory);
  status.post(QStringLiteral("First"));
  StatusHistoryView view(ui, status);
  view.show();
  advance(1);
  status.post(QStringLiteral("Second"), QStringLiteral("/tmp/second.md"));
  QCoreApplication::processEvents();  // lays out the new rows
  QList<QWidget*> shown = rows(view);
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(text(shown[0], "message"), "Second") << "posted while open";
  EXPECT_NE(revealButton(shown[0]), nullptr);

  // Comparing the widget pointer, not the text, tells a row that was kept from one rebuilt with
  // the same words.
  QWidget* before = shown[0];
  status.setCurrentText(QStringLiteral("Only the status line"));
  EXPECT_EQ(rows(view).value(0), before) << "a change outside the history leaves the rows";

  QTest::mouseClick(view.findChild<TarnwickPlainButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
  EXPECT_EQ(ui.activeModal(), std::nullopt);
}
