#include "platform/pdf/PdfWorkerMemory.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <random>
#include <sys/mman.h>

// Before every block. Sixteen bytes keep the block itself aligned as the C allocator aligns.
// The free lists run through the headers, never through the blocks, so a header is only ever
// written and read as a header.
struct PdfWorkerMemory::Header {
  std::uint32_t sizeClass;  // or ownMapping
  std::uint32_t check;      // the seal, see seal()
  // A mapping of its own: its length. A free block: the next free header of its class. Else 0.
  std::uint64_t link;
};
namespace {
constexpr std::uint32_t ownMapping = UINT32_MAX;
// Slabs are carved into blocks of up to a quarter of their size; larger classes are mapped
// one block at a time, and still reused once freed.
constexpr std::size_t slabBytes = std::size_t(4) << 20;
constexpr std::size_t largestCarved = slabBytes / 4;

std::size_t pageRounded(std::size_t bytes) {
  constexpr std::size_t page = 4096;
  return (bytes + page - 1) / page * page;
}

// A 64-bit mixer (the finaliser of splitmix64): every input bit reaches every output bit.
constexpr std::uint64_t mixed(std::uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  return x ^ (x >> 31);
}

// Differs from pool to pool and from run to run, so that a header another pool sealed, or one
// left by an earlier pool at the same address, does not pass for one of this pool's.
std::uint64_t newPoolKey(const void* pool) {
  static const std::uint64_t processKey = [] {
    std::random_device device;
    return (std::uint64_t(device()) << 32) ^ device();
  }();
  static std::atomic<std::uint64_t> pools{0};
  return mixed(processKey ^ reinterpret_cast<std::uintptr_t>(pool) ^ mixed(pools.fetch_add(1) + 1));
}
}  // namespace

PdfWorkerMemory::PdfWorkerMemory() : key_(newPoolKey(this)) { static_assert(sizeof(Header) == 16); }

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

// One product, as the check runs on every block the engine takes and frees. The word differs
// between any two states of one header (size class and state in the low bits, the link turned
// into the high half), and multiplying by an odd number keeps different words different.
std::uint32_t PdfWorkerMemory::seal(const Header* header, std::uint32_t sizeClass, std::uint64_t link,
                                    bool inUse) const {
  const std::uint64_t word = (reinterpret_cast<std::uintptr_t>(header) ^ key_) ^ std::rotl(link, 32) ^
                             (std::uint64_t(sizeClass) << 1 | std::uint64_t(inUse));
  return std::uint32_t((word * 0x9e3779b97f4a7c15u) >> 32);
}

void PdfWorkerMemory::placeHeader(void* at, std::uint32_t sizeClass, std::uint64_t link, bool inUse) const {
  auto* header = static_cast<Header*>(at);
  std::construct_at(header, Header{sizeClass, seal(header, sizeClass, link, inUse), link});
}

std::vector<PdfWorkerMemory::Mapping>::const_iterator PdfWorkerMemory::mappingHolding(const void* address) const {
  const char* at = static_cast<const char*>(address);
  // The whole header, not only its first byte.
  const auto holds = [place = reinterpret_cast<std::uintptr_t>(at)](const Mapping& mapping) {
    const auto start = reinterpret_cast<std::uintptr_t>(mapping.address);
    return place >= start && place - start + sizeof(Header) <= mapping.bytes;
  };
  // Blocks are mostly freed from the mapping the last one came from.
  if (lastMapping_ < mappings_.size() && holds(mappings_[lastMapping_])) return mappings_.begin() + lastMapping_;
  const auto after = std::ranges::upper_bound(mappings_, at, std::less<>{}, &Mapping::address);
  if (after == mappings_.begin() || !holds(*std::prev(after))) return mappings_.end();
  lastMapping_ = std::size_t(std::prev(after) - mappings_.begin());
  return std::prev(after);
}

PdfWorkerMemory::Header* PdfWorkerMemory::headerInUse(const void* block) const {
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  if (address % 16 != 0 || address < sizeof(Header)) return nullptr;
  // The address first: a header outside the pool's mappings is not even read.
  const auto mapping = mappingHolding(reinterpret_cast<const void*>(address - sizeof(Header)));
  if (mapping == mappings_.end()) return nullptr;
  auto* header = reinterpret_cast<Header*>(address - sizeof(Header));
  const std::uint32_t sizeClass = header->sizeClass;
  const std::uint64_t link = header->link;
  if (sizeClass >= std::uint32_t(classCount) && sizeClass != ownMapping) return nullptr;
  if (header->check != seal(header, sizeClass, link, true)) return nullptr;
  const std::size_t room = mapping->bytes - std::size_t(reinterpret_cast<char*>(header) - mapping->address);
  if (sizeClass == ownMapping) {
    if (reinterpret_cast<char*>(header) != mapping->address || link != mapping->bytes) return nullptr;
  } else if (link != 0 || classBytes(int(sizeClass)) > room) {
    return nullptr;
  }
  return header;
}

std::size_t PdfWorkerMemory::capacity(const void* block) const {
  const Header* header = headerInUse(block);
  if (!header) return 0;
  const std::size_t total = header->sizeClass == ownMapping ? header->link : classBytes(int(header->sizeClass));
  return total - sizeof(Header);
}

void* PdfWorkerMemory::mapBlock(std::size_t bytes) {
  void* address = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (address == MAP_FAILED) return nullptr;
  auto* start = static_cast<char*>(address);
  mappings_.insert(std::ranges::upper_bound(mappings_, start, std::less<>{}, &Mapping::address), {start, bytes});
  mappedBytes_ += bytes;
  return address;
}

void PdfWorkerMemory::shelve(void* at, int sizeClass) {
  placeHeader(at, std::uint32_t(sizeClass), reinterpret_cast<std::uintptr_t>(free_[size_t(sizeClass)]), false);
  free_[size_t(sizeClass)] = static_cast<Header*>(at);
}

// What is left of a slab too short for the block asked for goes to the free lists, largest
// classes first, rather than being lost.
void PdfWorkerMemory::shelveRest() {
  while (slabLeft_ >= 32) {
    int sizeClass = classFor(slabLeft_);
    if (classBytes(sizeClass) > slabLeft_) --sizeClass;
    shelve(slabNext_, sizeClass);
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
    void* at = mapBlock(mapped);
    if (!at) return nullptr;
    placeHeader(at, ownMapping, mapped, true);
    inUseBytes_ += mapped;
    return static_cast<char*>(at) + sizeof(Header);
  }
  void* at = nullptr;
  if (Header* reused = free_[size_t(sizeClass)]) {
    const std::uint64_t next = reused->link;
    if (reused->sizeClass == std::uint32_t(sizeClass) &&
        reused->check == seal(reused, std::uint32_t(sizeClass), next, false)) {
      free_[size_t(sizeClass)] = reinterpret_cast<Header*>(next);
      at = reused;
    } else {
      // Written to while it waited: the link to the rest of the list cannot be trusted either,
      // so the list is given up (its blocks go back with the pool) and a fresh block is carved.
      ++refused_;
      free_[size_t(sizeClass)] = nullptr;
    }
  }
  if (!at) at = carve(sizeClass);
  if (!at) return nullptr;
  placeHeader(at, std::uint32_t(sizeClass), 0, true);
  inUseBytes_ += classBytes(sizeClass);
  return static_cast<char*>(at) + sizeof(Header);
}

void PdfWorkerMemory::release(void* block) {
  if (!block) return;
  Header* header = headerInUse(block);
  if (!header) {
    ++refused_;
    return;
  }
  if (header->sizeClass != ownMapping) {
    inUseBytes_ -= classBytes(int(header->sizeClass));
    shelve(header, int(header->sizeClass));
    return;
  }
  const auto found = mappings_.begin() + (mappingHolding(header) - mappings_.cbegin());
  inUseBytes_ -= found->bytes;
  ::munmap(found->address, found->bytes);
  mappedBytes_ -= found->bytes;
  mappings_.erase(found);
}

void* PdfWorkerMemory::reallocate(void* block, std::size_t bytes) {
  if (!block) return allocate(bytes);
  if (bytes == 0) {
    release(block);
    return nullptr;
  }
  const std::size_t room = capacity(block);
  if (room == 0) {
    ++refused_;
    return nullptr;
  }
  // Growing within the block, or shrinking by less than half, stays in place.
  if (bytes <= room && bytes >= room / 2) return block;
  void* moved = allocate(bytes);
  if (!moved) return nullptr;
  std::memcpy(moved, block, std::min(room, bytes));
  release(block);
  return moved;
}
