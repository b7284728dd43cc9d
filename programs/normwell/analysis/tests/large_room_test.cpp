// The allocator of the engine's large arrays.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "large_room.h"

using namespace normwell;

namespace {

TEST(LargeRoomTest, ALargeBlockIsAlignedWhollyUsableAndServesTheNextRequestOfItsSizeOnceFreed) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  const std::size_t bytes = 3 * kHugePage - 100;  // three huge pages once rounded
  char* const block = static_cast<char*>(AllocateRoom(bytes));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kHugePage, 0u);
  std::memset(block, 0x5a, bytes);
  ReleaseRoom(block, bytes);
  char* const again = static_cast<char*>(AllocateRoom(3 * kHugePage));
  EXPECT_EQ(again, block);
  std::memset(again, 0, 3 * kHugePage);
  ReleaseRoom(again, 3 * kHugePage);

  // Small blocks come from the heap (the sanitizer build checks their pairing).
  void* const small = AllocateRoom(100);
  std::memset(small, 1, 100);
  ReleaseRoom(small, 100);
}

}  // namespace
