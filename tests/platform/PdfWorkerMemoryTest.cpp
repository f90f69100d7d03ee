#include "platform/pdf/PdfWorkerMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
// Fills a block with a pattern of its own, so an overlap with any other block shows. Of a
// large block, its first and last 64 KB, where a neighbour would reach into it.
constexpr std::size_t edge = std::size_t(64) << 10;
template <typename Visit>
void eachMarkedByte(std::size_t bytes, Visit visit) {
  for (std::size_t i = 0; i < bytes; ++i) {
    if (i == edge && bytes > 2 * edge) i = bytes - edge;
    visit(i);
  }
}
void fill(void* block, std::size_t bytes, std::uint8_t seed) {
  auto* bytesOf = static_cast<std::uint8_t*>(block);
  eachMarkedByte(bytes, [&](std::size_t i) { bytesOf[i] = std::uint8_t(seed + i * 7); });
}
bool holds(const void* block, std::size_t bytes, std::uint8_t seed) {
  const auto* bytesOf = static_cast<const std::uint8_t*>(block);
  bool same = true;
  eachMarkedByte(bytes, [&](std::size_t i) { same = same && bytesOf[i] == std::uint8_t(seed + i * 7); });
  return same;
}
}  // namespace

TEST(PdfWorkerMemory, BlocksOfEverySizeAreAlignedAndApart) {
  // Class edges (16-byte steps, the first doubling steps, slab-carved and mapped classes,
  // past the largest class) and the sizes on either side of them.
  const std::vector<std::size_t> sizes = {1,    15,    16,     17,      999,     1008,    1009,    1025,     2032,
                                          5000, 65536, 300000, 1048560, 1048577, 3 << 20, 5 << 20, 40 << 20, 70 << 20};
  PdfWorkerMemory memory;
  std::vector<void*> blocks;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    void* block = memory.allocate(sizes[i]);
    ASSERT_NE(block, nullptr) << sizes[i];
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u) << sizes[i];
    EXPECT_GE(PdfWorkerMemory::capacity(block), sizes[i]);
    fill(block, sizes[i], std::uint8_t(i));
    blocks.push_back(block);
  }
  for (std::size_t i = 0; i < sizes.size(); ++i) EXPECT_TRUE(holds(blocks[i], sizes[i], std::uint8_t(i))) << sizes[i];

  EXPECT_EQ(memory.allocate(0), nullptr);
  EXPECT_EQ(memory.allocate(SIZE_MAX - 8), nullptr);
  for (void* block : blocks) memory.release(block);
  memory.release(nullptr);
}

TEST(PdfWorkerMemory, ReallocationKeepsTheContentsWhereverTheBlockGoes) {
  PdfWorkerMemory memory;
  void* block = memory.reallocate(nullptr, 24);
  ASSERT_NE(block, nullptr);
  fill(block, 24, 3);

  // Growing step by step through small, carved and mapped classes, as a growing buffer does.
  std::size_t kept = 24;
  for (std::size_t bytes :
       {std::size_t(40), std::size_t(1500), std::size_t(90000), std::size_t(2) << 20, std::size_t(80) << 20}) {
    void* grown = memory.reallocate(block, bytes);
    ASSERT_NE(grown, nullptr) << bytes;
    EXPECT_TRUE(holds(grown, kept, 3)) << bytes;
    fill(grown, bytes, 3);
    kept = bytes;
    block = grown;
  }
  // Shrinking far keeps the head and moves to a small block.
  void* shrunk = memory.reallocate(block, 100);
  ASSERT_NE(shrunk, nullptr);
  EXPECT_TRUE(holds(shrunk, 100, 3));
  EXPECT_LT(PdfWorkerMemory::capacity(shrunk), std::size_t(1) << 10);
  // A request that cannot be met leaves the block as it was.
  EXPECT_EQ(memory.reallocate(shrunk, SIZE_MAX - 8), nullptr);
  EXPECT_TRUE(holds(shrunk, 100, 3));
  EXPECT_EQ(memory.reallocate(shrunk, 0), nullptr);
}

TEST(PdfWorkerMemory, FreedBlocksAreReusedAndOwnMappingsGoBackAtOnce) {
  PdfWorkerMemory memory;
  // A page's worth of blocks taken and freed many times over stays within the first slab.
  for (int round = 0; round < 2000; ++round) {
    std::vector<void*> blocks;
    for (std::size_t bytes = 8; bytes < 4000; bytes += 37) blocks.push_back(memory.allocate(bytes));
    for (void* block : blocks) memory.release(block);
  }
  const std::size_t steady = memory.mappedBytes();
  EXPECT_LE(steady, std::size_t(4) << 20);

  // Past the largest class a block has a mapping of its own, unmapped when released.
  void* huge = memory.allocate(std::size_t(100) << 20);
  ASSERT_NE(huge, nullptr);
  EXPECT_GE(memory.mappedBytes(), steady + (std::size_t(100) << 20));
  memory.release(huge);
  EXPECT_EQ(memory.mappedBytes(), steady);
}
