#include "base/WeakCallback.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {
struct Owner : QObject {
  int calls = 0;
  QString last;
};
}  // namespace

TEST(WeakCallbackTest, ForwardsWhileTheOwnerLivesAndAnswersTheFallbackAfter) {
  auto owner = std::make_unique<Owner>();
  const auto nothing = weakCallback<void(QString)>(*owner, [](Owner& o, QString text) {
    ++o.calls;
    o.last = text;
  });
  const auto flag = weakCallback<bool(int)>(
      *owner, [](Owner& o, int n) { return n > o.calls; }, false);
  const auto text = weakCallback<QString()>(
      *owner, [](Owner& o) { return o.last; }, appStateUnavailableJson());
  const auto maybe = weakCallback<std::optional<int>()>(
      *owner, [](Owner& o) { return std::optional(o.calls); }, std::nullopt);

  nothing("page 4");
  EXPECT_EQ(owner->calls, 1);
  EXPECT_TRUE(flag(2));
  EXPECT_FALSE(flag(1));
  EXPECT_EQ(text(), "page 4");
  EXPECT_EQ(maybe(), 1);

  owner.reset();
  nothing("after");  // must not touch the dead owner
  EXPECT_FALSE(flag(2));
  EXPECT_EQ(text(), R"({"error":"App state unavailable."})");
  EXPECT_EQ(maybe(), std::nullopt);

  Owner other;
  EXPECT_EQ(weakCallback<QString()>(
                other, [](Owner&) { return QString("ran"); }, toolUnavailableText())(),
            "ran");
}
