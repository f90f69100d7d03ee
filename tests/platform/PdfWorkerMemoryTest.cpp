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
    EXPECT_GE(memory.capacity(block), sizes[i]);
    fill(block, sizes[i], std::uint8_t(i));
    blocks.push_back(block);
  }
  for (std::size_t i = 0; i < sizes.size(); ++i) EXPECT_TRUE(holds(blocks[i], sizes[i], std::uint8_t(i))) << sizes[i];
  // What is in use is each block with its header, which a budget counts.
  std::size_t held = 0;
  for (void* block : blocks) held += memory.capacity(block) + 16;
  EXPECT_EQ(memory.inUseBytes(), held);

  EXPECT_EQ(memory.allocate(0), nullptr);
  EXPECT_EQ(memory.allocate(SIZE_MAX - 8), nullptr);
  for (void* block : blocks) memory.release(block);
  memory.release(nullptr);
  EXPECT_EQ(memory.inUseBytes(), 0u);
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
  EXPECT_LT(memory.capacity(shrunk), std::size_t(1) << 10);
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

namespace {
// Sixteen bytes before a block: where the pool keeps what it knows of the block.
constexpr std::size_t headerBytes = 16;

std::vector<std::uint8_t> bytesAround(const void* block, std::size_t bytes) {
  const auto* start = static_cast<const std::uint8_t*>(block) - headerBytes;
  return std::vector<std::uint8_t>(start, start + headerBytes + bytes);
}
}  // namespace

TEST(PdfWorkerMemory, ABlockItDidNotHandOutIsRefusedAndNeverWrittenThrough) {
  PdfWorkerMemory memory;
  PdfWorkerMemory otherPool;
  // A block of the C allocator whose header reads like one of the pool's (size class 5, in use).
  alignas(16) std::uint8_t cBlock[headerBytes + 96] = {5};
  std::memset(cBlock + headerBytes, 0x5a, 96);
  void* inside = memory.allocate(4000);
  ASSERT_NE(inside, nullptr);
  fill(inside, 4000, 9);

  struct Case {
    const char* name;
    void* block;
    std::size_t bytes;
  };
  const Case cases[] = {
      {"a block of another pool", otherPool.allocate(80), 80},
      {"a block of the C allocator", cBlock + headerBytes, 96},
      {"an address in the middle of one of its own blocks", static_cast<char*>(inside) + 1024, 1024},
  };
  std::size_t refused = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.block, nullptr);
    const auto before = bytesAround(c.block, c.bytes);
    EXPECT_EQ(memory.capacity(c.block), 0u);
    memory.release(c.block);
    EXPECT_EQ(memory.reallocate(c.block, c.bytes * 4), nullptr);
    EXPECT_EQ(memory.refusedBlocks(), refused += 2);
    EXPECT_EQ(bytesAround(c.block, c.bytes), before);
    // Never handed out as the pool's own.
    for (void* taken = memory.allocate(c.bytes); taken; taken = nullptr) {
      EXPECT_NE(taken, c.block);
      memory.release(taken);
    }
  }
  EXPECT_TRUE(holds(inside, 4000, 9));
  // The other pool still takes its own block back.
  otherPool.release(cases[0].block);
  EXPECT_EQ(otherPool.refusedBlocks(), 0u);
  memory.release(inside);
  EXPECT_EQ(memory.refusedBlocks(), refused);
}

TEST(PdfWorkerMemory, ABlockFreedTwiceIsTakenBackOnce) {
  for (const std::size_t bytes : {std::size_t(48), std::size_t(3000), std::size_t(2) << 20, std::size_t(100) << 20}) {
    SCOPED_TRACE(bytes);
    PdfWorkerMemory memory;
    void* first = memory.allocate(bytes);
    void* second = memory.allocate(bytes);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    memory.release(second);
    memory.release(first);
    const std::size_t mapped = memory.mappedBytes();
    memory.release(first);
    EXPECT_EQ(memory.refusedBlocks(), 1u);
    EXPECT_EQ(memory.mappedBytes(), mapped);

    // Each freed block comes back once: three blocks of the size are three blocks.
    void* taken[3] = {memory.allocate(bytes), memory.allocate(bytes), memory.allocate(bytes)};
    for (int i = 0; i < 3; ++i) {
      ASSERT_NE(taken[i], nullptr);
      fill(taken[i], bytes, std::uint8_t(40 + i));
    }
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(holds(taken[i], bytes, std::uint8_t(40 + i))) << i;
    for (void* block : taken) memory.release(block);
    EXPECT_EQ(memory.refusedBlocks(), 1u);
  }
}

TEST(PdfWorkerMemory, AHeaderOverwrittenByANeighbourIsNeitherTakenBackNorHandedOut) {
  PdfWorkerMemory memory;
  // A block whose header a write past the end of the block before it has reached, in use and
  // while it waits for reuse.
  void* inUse = memory.allocate(200);
  void* waiting = memory.allocate(200);
  ASSERT_NE(inUse, nullptr);
  ASSERT_NE(waiting, nullptr);
  memory.release(waiting);
  for (void* block : {inUse, waiting}) std::memset(static_cast<char*>(block) - 8, 0x33, 8);
  const auto before = bytesAround(inUse, 200);

  memory.release(inUse);
  EXPECT_EQ(memory.refusedBlocks(), 1u);
  EXPECT_EQ(bytesAround(inUse, 200), before);
  void* fresh = memory.allocate(200);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, waiting);
  EXPECT_NE(fresh, inUse);
  EXPECT_EQ(memory.refusedBlocks(), 2u);
  fill(fresh, 200, 1);
  EXPECT_EQ(bytesAround(inUse, 200), before);
  memory.release(fresh);
  EXPECT_EQ(memory.refusedBlocks(), 2u);
}
