/*
 * Checks which signals the shared passage selection sends, and whose value or resolver a call may
 * take away. The tests all work on the one object that shared() returns, so whatever one of them
 * leaves behind would reach the next. The fixture therefore empties it on both sides of a test,
 * and signals are counted only from where a spy or lambda is connected.
 */
#include "editing/NativePassageSelection.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
using PassageKind = NativePassageSelection::Kind;

class NativePassageSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }

  // Goes through the three kinds one by one because unregister drops a resolver only when it is of
  // the kind named.
  static void reset() {
    NativePassageSelection& shared = NativePassageSelection::shared();
    shared.setValue(std::nullopt);
    for (PassageKind kind : {PassageKind::code, PassageKind::csv, PassageKind::markdown}) shared.unregister(kind);
  }

  static NativePassageSelection::Value value(PassageKind kind) {
    return {kind, QStringLiteral("passage"), 2, QRectF(1, 2, 3, 4)};
  }

  NativePassageSelection& selection = NativePassageSelection::shared();
};

TEST_F(NativePassageSelectionTest, EveryAssignmentAnnouncesSelectionThenGeometry) {
  QStringList order;
  QObject context;
  // Both lambdas write to one list, as two separate spies would give counts but not the order
  // between the signals. The context is destroyed before the list and ends the connections;
  // otherwise the setValue in TearDown would write to a list that is gone.
  QObject::connect(&selection, &NativePassageSelection::selectionChanged, &context, [&] { order << "selection"; });
  QObject::connect(&selection, &NativePassageSelection::viewportGeometryChanged, &context,
                   [&] { order << "geometry"; });

  selection.setValue(value(PassageKind::code));
  ASSERT_TRUE(selection.value().has_value());
  EXPECT_EQ(*selection.value(), value(PassageKind::code));
  selection.setValue(std::nullopt);
  selection.setValue(std::nullopt);  // none over none still announces
  EXPECT_EQ(order, QStringList({"selection", "geometry", "selection", "geometry", "selection", "geometry"}));
  EXPECT_FALSE(selection.value().has_value());
}

TEST_F(NativePassageSelectionTest, AViewClearsOnlyItsOwnKind) {
  selection.setValue(value(PassageKind::code));
  QSignalSpy changes(&selection, &NativePassageSelection::selectionChanged);
  // The value is of kind code, so neither call may remove it or announce a change.
  selection.clearValue(PassageKind::csv);
  selection.unregister(PassageKind::markdown);
  EXPECT_EQ(changes.count(), 0);
  ASSERT_TRUE(selection.value().has_value());

  selection.clearValue(PassageKind::code);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_FALSE(selection.value().has_value());
}

TEST_F(NativePassageSelectionTest, ResolverRegistrationWakesOnlyGeometryObserversAndSurvivesOtherKinds) {
  QSignalSpy changes(&selection, &NativePassageSelection::selectionChanged);
  QSignalSpy geometry(&selection, &NativePassageSelection::viewportGeometryChanged);
  // The resolver returns the page as the rectangle's x, so page 7 below must give x 7.
  selection.setResolver(PassageKind::csv,
                        [](const QString&, int page) { return std::optional<QRectF>(QRectF(page, 0, 1, 1)); });
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(geometry.count(), 1);

  selection.unregister(PassageKind::code);  // another kind's resolver stays
  EXPECT_EQ(selection.resolverKind(), PassageKind::csv);
  ASSERT_TRUE(selection.resolver());
  EXPECT_EQ(selection.resolver()(QStringLiteral("q"), 7), QRectF(7, 0, 1, 1));

  selection.unregister(PassageKind::csv);
  EXPECT_FALSE(selection.resolverKind().has_value());
  EXPECT_FALSE(selection.resolver());
  EXPECT_EQ(geometry.count(), 1);  // dropping posts nothing
}
}  // namespace
