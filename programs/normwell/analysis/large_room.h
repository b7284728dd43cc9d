// An allocator for the analysis engine's large arrays (the tally, its arena, the hash index).
// A block of 256 KiB or more is mapped on its own, aligned to 2 MiB and offered transparent huge
// pages, so that filling it costs a few page faults rather than one per 4 KiB page (on a virtual
// machine a fault can cost 15 microseconds or more). A freed block is kept, up to 64 MiB in all,
// for the next request of its size: the next run asks for much the same blocks. Smaller blocks
// come from the usual heap.
#pragma once

#include <cstddef>

namespace normwell {

void* AllocateRoom(std::size_t bytes);
void ReleaseRoom(void* block, std::size_t bytes);

template <class T>
struct LargeRoomAllocator {
  using value_type = T;
  LargeRoomAllocator() = default;
  template <class U>
  LargeRoomAllocator(const LargeRoomAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(AllocateRoom(n * sizeof(T))); }
  void deallocate(T* block, std::size_t n) { ReleaseRoom(block, n * sizeof(T)); }
  template <class U>
  bool operator==(const LargeRoomAllocator<U>&) const { return true; }
};

}  // namespace normwell
