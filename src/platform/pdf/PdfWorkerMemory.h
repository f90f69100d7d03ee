#pragma once

#include <array>
#include <cstddef>
#include <vector>

// The memory of one engine context that a single thread keeps to itself (bulk text
// extraction). The engine takes and frees many small blocks per page; through the C
// allocator, a worker thread's arena grows and is trimmed again page after page, and every
// trim costs a system call and a flush of every core's address cache. Here blocks come from
// large mappings of our own, freed blocks wait for reuse in lists by size, and nothing goes
// back to the system until the whole pool does, when the context is gone.
//
// Not thread-safe: one thread at a time, like the context it serves.
class PdfWorkerMemory {
 public:
  PdfWorkerMemory() = default;
  ~PdfWorkerMemory();
  PdfWorkerMemory(const PdfWorkerMemory&) = delete;
  PdfWorkerMemory& operator=(const PdfWorkerMemory&) = delete;

  // Blocks aligned as the C allocator aligns them (16 bytes); null when the system has no
  // more memory, or for zero bytes.
  void* allocate(std::size_t bytes);
  // Keeps the contents up to the smaller of the two sizes, like realloc: null `block`
  // allocates, zero `bytes` releases and gives null. On failure the old block stays valid.
  void* reallocate(void* block, std::size_t bytes);
  void release(void* block);

  // What the pool holds from the system now.
  std::size_t mappedBytes() const { return mappedBytes_; }
  // How many bytes `block` may hold without moving.
  static std::size_t capacity(const void* block);

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  struct Mapping {
    void* address;
    std::size_t bytes;
  };

  // 16-byte steps up to 1 KB, then four steps per doubling up to the largest class.
  static constexpr int smallClasses = 64;
  static constexpr int doublings = 16;  // 1 KB .. 64 MB
  static constexpr int classCount = smallClasses + 4 * doublings;

  static int classFor(std::size_t totalBytes);
  static std::size_t classBytes(int sizeClass);

  void* carve(int sizeClass);
  void* mapBlock(std::size_t bytes);
  void shelveRest();

  std::array<FreeBlock*, classCount> free_{};
  std::vector<Mapping> mappings_;
  char* slabNext_ = nullptr;
  std::size_t slabLeft_ = 0;
  std::size_t mappedBytes_ = 0;
};
