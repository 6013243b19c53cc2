#pragma once

// Blocks of one size for the objects a library holds one or more of per song (the song,
// its file and the references to them) and those it holds one of per album or folder. The allocator rounds each object up and puts a
// header before it: a 72-byte reference took 80 bytes, a 264-byte song 272. A pool hands
// out blocks of exactly the object's size (rounded to 8 bytes), cut from slabs of about
// 64 KiB; a block given back is taken again by the next object of that size. Slabs are
// kept for the program's life, as the allocator keeps most freed memory too.
//
// A class takes its objects from the pool by deriving from TVynPooled<Class>; an object of
// another size (a derived class) comes from the global allocator. Builds with
// AddressSanitizer use the global allocator for them too, so its checks (leaks, use after
// free) still cover every object.

#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

class TVynBlockPool {
public:
  explicit TVynBlockPool(std::size_t blockSize);
  // Frees the slabs, blocks still handed out with them.
  ~TVynBlockPool();
  TVynBlockPool(const TVynBlockPool &) = delete;
  TVynBlockPool &operator=(const TVynBlockPool &) = delete;

  // A block of the pool's size (any thread); throws std::bad_alloc when no slab can be had.
  void *Take();
  // Gives back a block Take handed out.
  void Give(void *block);

  std::size_t BlockSize() const { return blockSize_; }
  // Blocks handed out and not given back.
  std::size_t BlocksInUse() const;

  // The pool of blocks of that size (rounded up to 8 bytes), made on first use and never
  // freed, so objects freed while the program ends find it.
  static TVynBlockPool &ForSize(std::size_t size);

private:
  struct TFree {
    TFree *Next;
  };

  const std::size_t blockSize_;
  const std::size_t blocksPerSlab_;
  mutable std::mutex mutex_;
  TFree *free_ = nullptr;
  std::vector<std::byte *> slabs_;
  std::size_t slabUsed_ = 0; // blocks cut from the last slab
  std::size_t inUse_ = 0;
};

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool VynPoolObjects = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool VynPoolObjects = false;
#else
inline constexpr bool VynPoolObjects = true;
#endif
#else
inline constexpr bool VynPoolObjects = true;
#endif

template <class T> struct TVynPooled {
  static void *operator new(std::size_t size) {
    if (!VynPoolObjects || size != sizeof(T))
      return ::operator new(size);
    return Pool().Take();
  }
  static void operator delete(void *block, std::size_t size) {
    if (!VynPoolObjects || size != sizeof(T))
      ::operator delete(block, size);
    else
      Pool().Give(block);
  }

private:
  static TVynBlockPool &Pool() {
    static_assert(alignof(T) <= 8, "pooled blocks are aligned to 8 bytes");
    static TVynBlockPool &pool = TVynBlockPool::ForSize(sizeof(T));
    return pool;
  }
};
