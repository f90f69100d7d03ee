#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The memory of one engine context that a single thread keeps to itself (bulk text
// extraction). The engine takes and frees many small blocks per page; through the C
// allocator, a worker thread's arena grows and is trimmed again page after page, and every
// trim costs a system call and a flush of every core's address cache. Here blocks come from
// large mappings of our own, freed blocks wait for reuse in lists by size, and nothing goes
// back to the system until the whole pool does, when the context is gone.
//
// Every block's header is sealed with a check value of this pool's own, over the header's
// address, its size class and whether the block is in use. A block is taken back only when it
// lies in one of the pool's mappings and its seal says it is in use: a block another allocator
// handed out, one freed twice, or one whose header was overwritten is refused and never written
// through, and refusedBlocks() counts it, so that the owner can stop using a context whose
// memory is no longer what it gave out.
//
// Not thread-safe: one thread at a time, like the context it serves.
class PdfWorkerMemory {
 public:
  PdfWorkerMemory();
  ~PdfWorkerMemory();
  PdfWorkerMemory(const PdfWorkerMemory&) = delete;
  PdfWorkerMemory& operator=(const PdfWorkerMemory&) = delete;

  // Blocks aligned as the C allocator aligns them (16 bytes); null when the system has no
  // more memory, or for zero bytes.
  void* allocate(std::size_t bytes);
  // Keeps the contents up to the smaller of the two sizes, like realloc: null `block`
  // allocates, zero `bytes` releases and gives null. On failure the old block stays valid.
  // A block the pool refuses (see release) is neither read nor moved: null comes back.
  void* reallocate(void* block, std::size_t bytes);
  // Takes the block back for reuse. A block that is not one this pool has handed out and not
  // yet taken back is left as it is and counted.
  void release(void* block);

  // How many blocks were refused (released or reallocated though not the pool's own or not
  // in use), plus free blocks found overwritten while they waited for reuse.
  std::size_t refusedBlocks() const { return refused_; }
  // What the pool holds from the system now.
  std::size_t mappedBytes() const { return mappedBytes_; }
  // What the blocks handed out and not yet taken back take of it, headers included.
  std::size_t inUseBytes() const { return inUseBytes_; }
  // How many bytes `block` may hold without moving; 0 for a block the pool would refuse.
  std::size_t capacity(const void* block) const;

 private:
  struct Header;
  struct Mapping {
    char* address;
    std::size_t bytes;
  };

  // 16-byte steps up to 1 KB, then four steps per doubling up to the largest class.
  static constexpr int smallClasses = 64;
  static constexpr int doublings = 16;  // 1 KB .. 64 MB
  static constexpr int classCount = smallClasses + 4 * doublings;

  static int classFor(std::size_t totalBytes);
  static std::size_t classBytes(int sizeClass);

  inline std::uint32_t seal(const Header* header, std::uint32_t sizeClass, std::uint64_t link, bool inUse) const;
  inline void placeHeader(void* at, std::uint32_t sizeClass, std::uint64_t link, bool inUse) const;
  // The header of `block` when the pool handed it out and has not taken it back; else null.
  inline Header* headerInUse(const void* block) const;
  inline std::vector<Mapping>::const_iterator mappingHolding(const void* address) const;

  void* carve(int sizeClass);
  void* mapBlock(std::size_t bytes);
  void shelve(void* at, int sizeClass);
  void shelveRest();

  std::array<Header*, classCount> free_{};
  std::vector<Mapping> mappings_;  // by address
  mutable std::size_t lastMapping_ = 0;  // where the last block looked for lay
  char* slabNext_ = nullptr;
  std::size_t slabLeft_ = 0;
  std::size_t mappedBytes_ = 0;
  std::size_t inUseBytes_ = 0;
  std::size_t refused_ = 0;
  const std::uint64_t key_;
};
