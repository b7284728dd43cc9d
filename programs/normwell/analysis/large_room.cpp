#include "large_room.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace normwell {

namespace {

constexpr std::size_t kLargeBlock = std::size_t{256} << 10;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Freed large blocks kept for the next allocation of their size, up to this many bytes in all.
constexpr std::size_t kKeptBytes = std::size_t{64} << 20;

std::size_t RoundToHugePages(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// Large blocks freed and kept mapped. Memory handed back to the system and taken again is
// costly: the pages must be faulted in and zeroed afresh, and a virtual machine's host may have
// taken them back meanwhile. Each analysis run asks for blocks of much the same sizes as the
// run before, so a run reuses the last run's blocks.
struct KeptBlocks {
  struct Block {
    void* start;
    std::size_t size;
  };
  std::mutex mutex;
  std::vector<Block> blocks;
  std::size_t bytes = 0;
};

KeptBlocks& Kept() {
  static KeptBlocks* kept = new KeptBlocks;  // never destroyed: blocks may be freed at exit
  return *kept;
}

void* MapBlock(std::size_t size) {
  // Mapped one huge page longer, then trimmed to a huge-page boundary at both ends.
  void* mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  char* const start = static_cast<char*>(mapped);
  char* const block = reinterpret_cast<char*>(RoundToHugePages(reinterpret_cast<std::uintptr_t>(start)));
  if (block > start) ::munmap(start, static_cast<std::size_t>(block - start));
  if (const std::size_t tail = kHugePage - static_cast<std::size_t>(block - start); tail > 0)
    ::munmap(block + size, tail);
  ::madvise(block, size, MADV_HUGEPAGE);
  return block;
}

}  // namespace

void* AllocateRoom(std::size_t bytes) {
  if (bytes < kLargeBlock) return ::operator new(bytes);
  const std::size_t size = RoundToHugePages(bytes);
  {
    KeptBlocks& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.mutex);
    // The block freed last first: its pages are the likeliest to be in the caches.
    for (std::size_t i = kept.blocks.size(); i-- > 0;) {
      if (kept.blocks[i].size != size) continue;
      void* const block = kept.blocks[i].start;
      kept.blocks.erase(kept.blocks.begin() + static_cast<std::ptrdiff_t>(i));
      kept.bytes -= size;
      return block;
    }
  }
  return MapBlock(size);
}

void ReleaseRoom(void* block, std::size_t bytes) {
  if (bytes < kLargeBlock) {
    ::operator delete(block);
    return;
  }
  const std::size_t size = RoundToHugePages(bytes);
  {
    KeptBlocks& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.mutex);
    if (kept.bytes + size <= kKeptBytes) {
      kept.blocks.push_back({block, size});
      kept.bytes += size;
      return;
    }
  }
  ::munmap(block, size);
}

}  // namespace normwell
