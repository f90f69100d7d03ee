#pragma once

#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/KeyRouting.h"
#include "flashcards/FlashcardController.h"
#include "flashcards/FlashcardStore.h"
#include "flashcards/views/FlashcardBrowseContent.h"
#include "flashcards/views/FlashcardPanelView.h"
#include "flashcards/views/FlashcardReviewScreen.h"
#include "persistence/Database.h"
#include "support/ManualClockFixture.h"
#include "support/ScopedEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <memory>

// The flashcard panel over a real application state: cards go into its database and the store
// is filled by the controller, as at start-up, and keys take the window's own route. Motion is
// reduced, so what a click changes is on screen at once.
class FlashcardPanelTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    env.set(QStringLiteral("TARNWICK_REDUCE_MOTION"), QStringLiteral("1"));
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    setUpKeyRouting(*state);
    state->installHotkeyMonitors();
  }
  void TearDown() override {
    panel.reset();
    window.reset();
    state.reset();
    ManualClockTest::TearDown();
  }

  // A card of `doc` ("Title of <doc>"), made `createdOffset` seconds from now and due
  // `dueOffset` seconds from now.
  Flashcard addCard(const QString& id, const QString& doc, double dueOffset = -60, double createdOffset = -120,
                    int pageIndex = 0) {
    const QDateTime now = clock.wallNow();
    const Flashcard card{id,
                         doc,
                         "Title of " + doc,
                         "/books/" + doc + ".pdf",
                         pageIndex,
                         "Front " + id,
                         "Back " + id,
                         now.addMSecs(qint64(createdOffset * 1000)),
                         now.addMSecs(qint64(dueOffset * 1000)),
                         2.5,
                         1,
                         0};
    EXPECT_TRUE(state->database().insertFlashcard(card));
    FlashcardController::refreshCounts(*state->flashcardStore, state->database());
    return card;
  }

  // As the quiz window shows it, where reviews are taken; its keys rank over the modal layer.
  FlashcardPanelView& show(FlashcardPanelView::Placement placement = FlashcardPanelView::Placement::modal) {
    panel = std::make_unique<FlashcardPanelView>(*state, *state->flashcardStore, *state->ui, nullptr, placement);
    panel->resize(360, 720);
    panel->show();
    QApplication::setActiveWindow(panel.get());
    QCoreApplication::processEvents();
    return *panel;
  }

  FlashcardStore& store() { return *state->flashcardStore; }
  FlashcardBrowseContent* browse() const { return panel->findChild<FlashcardBrowseContent*>(); }
  FlashcardReviewScreen* review() const { return panel->findChild<FlashcardReviewScreen*>(); }

  // Whether a widget is on screen in the panel.
  bool shown(const QWidget* widget) const { return widget && widget->isVisibleTo(panel.get()); }
  template <typename T = QWidget>
  static T* child(const QObject* parent, const char* name) {
    return parent ? parent->findChild<T*>(QLatin1String(name)) : nullptr;
  }
  static QString textOf(const QObject* parent, const char* name) {
    const QLabel* label = child<QLabel>(parent, name);
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
  }
  // Presses a button named `name` among `parent`'s own children or anywhere below it.
  void press(const QObject* parent, const char* name, bool directOnly = false) {
    auto* button = parent
                       ? parent->findChild<QAbstractButton*>(
                             QLatin1String(name), directOnly ? Qt::FindDirectChildrenOnly : Qt::FindChildrenRecursively)
                       : nullptr;
    ASSERT_TRUE(button) << "no button " << name;
    ASSERT_TRUE(button->isVisibleTo(panel.get())) << name << " is not shown";
    QTest::mouseClick(button, Qt::LeftButton);
  }

  QStringList summaryIds() const {
    QStringList ids;
    for (FlashcardSummaryCard* card : browse()->summaryCards()) ids << card->summary().id;
    return ids;
  }
  FlashcardSummaryCard* summary(const QString& docId) const { return browse()->summaryCard(docId); }
  // The cards listed under a summary, while its list is open.
  QStringList listedIds(const QString& docId) const {
    QStringList ids;
    FlashcardSummaryCard* card = summary(docId);
    if (!card || !card->isListOpen()) return ids;
    for (FlashcardCardRow* row : card->rows()) ids << row->card().id;
    return ids;
  }
  FlashcardCardRow* row(const QString& docId, const QString& cardId) const {
    for (FlashcardCardRow* row : summary(docId)->rows()) {
      if (row->card().id == cardId) return row;
    }
    return nullptr;
  }

  ScopedEnvironment env;
  std::unique_ptr<AppState> state;
  // A window of the test's own that may hold the panel; the panel goes first.
  std::unique_ptr<QWidget> window;
  std::unique_ptr<FlashcardPanelView> panel;
};
