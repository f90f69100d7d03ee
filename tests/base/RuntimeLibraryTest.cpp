#include "base/RuntimeLibrary.h"

#include <gtest/gtest.h>

// A library that is not there, or lacks a function asked for, fails with a sentence that names
// it; what it has is set.
TEST(RuntimeLibraryTest, AMissingLibraryOrFunctionIsNamedAndWhatIsThereIsSet) {
  const Result<void*> missing = RuntimeLibrary::open("libtarnwick-absent.so.1");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().message.startsWith(QStringLiteral("libtarnwick-absent.so.1 could not be opened (")))
      << missing.error().message.toStdString();

  const Result<void*> math = RuntimeLibrary::open("libm.so.6");
  ASSERT_TRUE(math.has_value()) << math.error().message.toStdString();
  double (*cosine)(double) = nullptr;
  void (*absent)() = nullptr;
  const Result<void> resolved = RuntimeLibrary::resolve(
      *math, "libm.so.6",
      {{"cos", RuntimeLibrary::slot(cosine)}, {"tarnwick_absent_function", RuntimeLibrary::slot(absent)}});
  ASSERT_FALSE(resolved.has_value());
  EXPECT_EQ(resolved.error().message, QStringLiteral("libm.so.6 lacks tarnwick_absent_function"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0), 1.0);
  EXPECT_EQ(absent, nullptr);
}
