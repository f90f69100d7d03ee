#include "platform/pdf/PdfWorkerMemory.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>

namespace {
// Before every block: its size class, or the length of a mapping of its own. Sixteen bytes
// keep the block itself aligned as the C allocator aligns.
struct Header {
  std::uint32_t sizeClass;
  std::uint32_t unused;
  std::size_t mappedBytes;
};
static_assert(sizeof(Header) == 16);

constexpr std::uint32_t ownMapping = UINT32_MAX;
// Slabs are carved into blocks of up to a quarter of their size; larger classes are mapped
// one block at a time, and still reused once freed.
constexpr std::size_t slabBytes = std::size_t(4) << 20;
constexpr std::size_t largestCarved = slabBytes / 4;

Header* headerOf(const void* block) {
  return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(block)) - sizeof(Header));
}
void* blockAfter(Header* header) { return reinterpret_cast<char*>(header) + sizeof(Header); }

std::size_t pageRounded(std::size_t bytes) {
  constexpr std::size_t page = 4096;
  return (bytes + page - 1) / page * page;
}
}  // namespace

PdfWorkerMemory::~PdfWorkerMemory() {
  for (const Mapping& mapping : mappings_) ::munmap(mapping.address, mapping.bytes);
}

int PdfWorkerMemory::classFor(std::size_t totalBytes) {
  if (totalBytes <= 16 * smallClasses) return int((totalBytes + 15) / 16) - 1;
  const int power = std::bit_width(totalBytes - 1) - 1;  // totalBytes lies in (2^power, 2^(power+1)]
  const int group = power - 10;
  if (group >= doublings) return -1;
  const std::size_t step = std::size_t(1) << (power - 2);
  const std::size_t steps = (totalBytes - (std::size_t(1) << power) + step - 1) / step;  // 1..4
  return smallClasses + 4 * group + int(steps) - 1;
}

std::size_t PdfWorkerMemory::classBytes(int sizeClass) {
  if (sizeClass < smallClasses) return std::size_t(sizeClass + 1) * 16;
  const int group = (sizeClass - smallClasses) / 4;
  const int steps = (sizeClass - smallClasses) % 4 + 1;
  const int power = group + 10;
  return (std::size_t(1) << power) + std::size_t(steps) * (std::size_t(1) << (power - 2));
}

std::size_t PdfWorkerMemory::capacity(const void* block) {
  const Header* header = headerOf(block);
  const std::size_t total = header->sizeClass == ownMapping ? header->mappedBytes : classBytes(int(header->sizeClass));
  return total - sizeof(Header);
}

void* PdfWorkerMemory::mapBlock(std::size_t bytes) {
  void* address = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (address == MAP_FAILED) return nullptr;
  mappings_.push_back({address, bytes});
  mappedBytes_ += bytes;
  return address;
}

// What is left of a slab too short for the block asked for goes to the free lists, largest
// classes first, rather than being lost.
void PdfWorkerMemory::shelveRest() {
  while (slabLeft_ >= 32) {
    int sizeClass = classFor(slabLeft_);
    if (classBytes(sizeClass) > slabLeft_) --sizeClass;
    auto* block = reinterpret_cast<FreeBlock*>(slabNext_);
    block->next = free_[size_t(sizeClass)];
    free_[size_t(sizeClass)] = block;
    slabNext_ += classBytes(sizeClass);
    slabLeft_ -= classBytes(sizeClass);
  }
  slabLeft_ = 0;
}

void* PdfWorkerMemory::carve(int sizeClass) {
  const std::size_t bytes = classBytes(sizeClass);
  if (bytes > largestCarved) return mapBlock(pageRounded(bytes));
  if (slabLeft_ < bytes) {
    shelveRest();
    auto* slab = static_cast<char*>(mapBlock(slabBytes));
    if (!slab) return nullptr;
    slabNext_ = slab;
    slabLeft_ = slabBytes;
  }
  void* block = slabNext_;
  slabNext_ += bytes;
  slabLeft_ -= bytes;
  return block;
}

void* PdfWorkerMemory::allocate(std::size_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX / 2) return nullptr;
  const std::size_t total = bytes + sizeof(Header);
  const int sizeClass = classFor(total);
  if (sizeClass < 0) {
    const std::size_t mapped = pageRounded(total);
    auto* header = static_cast<Header*>(mapBlock(mapped));
    if (!header) return nullptr;
    *header = Header{ownMapping, 0, mapped};
    return blockAfter(header);
  }
  Header* header = nullptr;
  if (FreeBlock* reused = free_[size_t(sizeClass)]) {
    free_[size_t(sizeClass)] = reused->next;
    header = reinterpret_cast<Header*>(reused);
  } else {
    header = static_cast<Header*>(carve(sizeClass));
    if (!header) return nullptr;
  }
  *header = Header{std::uint32_t(sizeClass), 0, 0};
  return blockAfter(header);
}

void PdfWorkerMemory::release(void* block) {
  if (!block) return;
  Header* header = headerOf(block);
  if (header->sizeClass == ownMapping) {
    const auto found = std::ranges::find(mappings_, static_cast<void*>(header), &Mapping::address);
    if (found != mappings_.end()) {
      ::munmap(found->address, found->bytes);
      mappedBytes_ -= found->bytes;
      *found = mappings_.back();
      mappings_.pop_back();
    }
    return;
  }
  auto* freed = reinterpret_cast<FreeBlock*>(header);
  freed->next = free_[header->sizeClass];
  free_[header->sizeClass] = freed;
}

void* PdfWorkerMemory::reallocate(void* block, std::size_t bytes) {
  if (!block) return allocate(bytes);
  if (bytes == 0) {
    release(block);
    return nullptr;
  }
  const std::size_t room = capacity(block);
  // Growing within the block, or shrinking by less than half, stays in place.
  if (bytes <= room && bytes >= room / 2) return block;
  void* moved = allocate(bytes);
  if (!moved) return nullptr;
  std::memcpy(moved, block, std::min(room, bytes));
  release(block);
  return moved;
}
