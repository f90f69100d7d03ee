#include "app/DismissibleSurfaces.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {
// Three surfaces in registration order a, b, c; each is open while its flag is set and closes
// when dismissed, unless it is told to stay.
struct Surfaces {
  Surfaces() {
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
      registry.registerSurface(
          name, [this, name] { return open.contains(name); },
          [this, name] {
            dismissed << name;
            if (!stays.contains(name)) open.removeAll(name);
          });
    }
  }
  DismissibleSurfaces registry;
  QStringList open;
  QStringList stays;
  QStringList dismissed;
};
}  // namespace

TEST(DismissibleSurfacesTest, EscapeClosesWhatOpenedLastAndNothingWhenAllAreClosed) {
  Surfaces s;
  EXPECT_EQ(s.registry.dismissLatest(), std::nullopt);
  s.open << "c";
  s.registry.noteKeyDown();
  s.open << "a";
  EXPECT_EQ(s.registry.dismissLatest(), "a") << "opened after the key press that saw c";
  EXPECT_EQ(s.registry.dismissLatest(), "c");
  EXPECT_EQ(s.registry.dismissLatest(), std::nullopt);
  EXPECT_EQ(s.dismissed, (QStringList{"a", "c"}));
}

TEST(DismissibleSurfacesTest, SurfacesOpenedBetweenTwoKeyPressesCloseLaterRegisteredFirst) {
  Surfaces s;
  s.open << "b"
         << "a";
  EXPECT_EQ(s.registry.dismissLatest(), "b");
  EXPECT_EQ(s.registry.dismissLatest(), "a");
}

TEST(DismissibleSurfacesTest, AClosedSurfaceLosesItsPlaceAndOneThatStaysIsOfferedAgain) {
  Surfaces s;
  s.open << "c";
  s.registry.noteKeyDown();
  s.open << "a";
  s.registry.noteKeyDown();
  // c closes and opens again by other means: it is newer than a now.
  s.open.removeAll("c");
  s.registry.noteKeyDown();
  s.open << "c";
  s.stays << "c";
  EXPECT_EQ(s.registry.dismissLatest(), "c");
  EXPECT_EQ(s.registry.dismissLatest(), "c");
  s.stays.clear();
  EXPECT_EQ(s.registry.dismissLatest(), "c");
  EXPECT_EQ(s.registry.dismissLatest(), "a");
}
