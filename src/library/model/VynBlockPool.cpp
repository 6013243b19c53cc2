/*
 * Hands out fixed-size blocks cut from slabs, one pool per rounded size. Take reuses the last
 * block given back, else cuts the next from the last slab, adding a slab when it is full; Give
 * stores the free-list link inside the block itself.
 */
#include "library/model/VynBlockPool.h"

#include <algorithm>
#include <map>

namespace {

constexpr std::size_t SlabBytes = 64 * 1024 - 64; // leaves room for the allocator's header

std::size_t Rounded(std::size_t size) {
  // At least a pointer, to hold the free-list link, rounded up to 8: 1 gives 8, 73 gives 80.
  return (std::max(size, sizeof(void *)) + 7) & ~std::size_t(7);
}

} // namespace

TVynBlockPool::TVynBlockPool(std::size_t blockSize)
    : blockSize_(Rounded(blockSize)), blocksPerSlab_(std::max<std::size_t>(1, SlabBytes / blockSize_)) {}

TVynBlockPool::~TVynBlockPool() {
  for (std::byte *slab : slabs_)
    ::operator delete(slab);
}

void *TVynBlockPool::Take() {
  std::lock_guard lock(mutex_);
  if (TFree *block = free_) {
    free_ = block->Next;
    ++inUse_;
    return block;
  }
  if (slabs_.empty() || slabUsed_ == blocksPerSlab_) {
    // Reserving first means push_back cannot throw once the slab exists, so the slab is never
    // lost.
    slabs_.reserve(slabs_.size() + 1);
    slabs_.push_back(static_cast<std::byte *>(::operator new(blocksPerSlab_ * blockSize_)));
    slabUsed_ = 0;
  }
  ++inUse_;
  return slabs_.back() + blockSize_ * slabUsed_++;
}

void TVynBlockPool::Give(void *block) {
  if (block == nullptr)
    return;
  std::lock_guard lock(mutex_);
  free_ = new (block) TFree{free_};
  --inUse_;
}

std::size_t TVynBlockPool::BlocksInUse() const {
  std::lock_guard lock(mutex_);
  return inUse_;
}

TVynBlockPool &TVynBlockPool::ForSize(std::size_t size) {
  static std::mutex mutex;
  static auto *pools = new std::map<std::size_t, TVynBlockPool *>;
  std::lock_guard lock(mutex);
  TVynBlockPool *&pool = (*pools)[Rounded(size)];
  if (pool == nullptr)
    pool = new TVynBlockPool(size);
  return *pool;
}
