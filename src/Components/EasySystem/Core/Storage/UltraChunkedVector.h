#pragma once

// A sequence of movable values (the children of a list) whose insert and erase in the middle
// cost the same at any length: a sorted list of a hundred thousand songs took each new title
// by moving the half of its pointers after it, which grew with the library.
//
// While it holds at most ChunkSize values it is one block, grown as a vector grows (doubling)
// and shrunk to its values by shrink_to_fit; beyond, blocks of ChunkSize values follow it, each
// full but the last. Each block is a ring, so an insert moves the values of its own block on
// the shorter side and then hands one value on from the end of each later block to the front
// of the next (one move per block). Reading a value by index is two compares away from a
// vector's. No growth moves more than ChunkSize values: a new block moves none.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

template <class T> class TUltraChunkedVector {
public:
  static constexpr size_t ChunkSize = 4096;

  TUltraChunkedVector() = default;
  ~TUltraChunkedVector() { clear(); }
  TUltraChunkedVector(const TUltraChunkedVector &) = delete;
  TUltraChunkedVector &operator=(const TUltraChunkedVector &) = delete;

  size_t size() const {
    return more_ ? ChunkSize * more_->size() + more_->back().Count : first_.Count;
  }
  bool empty() const { return first_.Count == 0; }
  // The values that fit before a growth would move the ones held: the first block's room;
  // past it, any number (a new block moves none).
  size_t capacity() const {
    return first_.Capacity < ChunkSize ? first_.Capacity : std::numeric_limits<size_t>::max() / 2;
  }

  T &operator[](size_t index) {
    return index < ChunkSize ? first_.At(index)
                             : (*more_)[index / ChunkSize - 1].At(index % ChunkSize);
  }
  const T &operator[](size_t index) const {
    return const_cast<TUltraChunkedVector &>(*this)[index];
  }

  class const_iterator {
  public:
    const_iterator(const TUltraChunkedVector *owner, size_t index) : owner_(owner), index_(index) {}
    const T &operator*() const { return (*owner_)[index_]; }
    const_iterator &operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const const_iterator &other) const { return index_ == other.index_; }

  private:
    const TUltraChunkedVector *owner_;
    size_t index_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  void push_back(T value) { insert(size(), std::move(value)); }
  void insert(size_t index, T value) {
    MakeRoom();
    const size_t chunk = index / ChunkSize;
    // Each later block hands its last value on to the front of the next one.
    for (size_t j = ChunkCount() - 1; j > chunk; --j)
      Chunk(j).PushFront(Chunk(j - 1).PopBack());
    Chunk(chunk).InsertAt(index % ChunkSize, std::move(value));
  }
  // The value leaves and is destroyed once the sequence is whole again.
  void erase(size_t index) {
    const size_t chunk = index / ChunkSize;
    T gone = Chunk(chunk).EraseAt(index % ChunkSize);
    for (size_t j = chunk + 1; j < ChunkCount(); ++j)
      Chunk(j - 1).PushBack(Chunk(j).PopFront());
    DropEmptyLast();
  }
  void pop_back() { erase(size() - 1); }
  void reserve(size_t count) {
    if (!more_ && count > first_.Capacity)
      first_.Resize(std::min(count, ChunkSize));
  }
  void shrink_to_fit() {
    if (!more_ && first_.Capacity > first_.Count)
      first_.Resize(first_.Count);
  }
  // Destroys the values in order, first to last, and lets the blocks go.
  void clear() {
    const size_t count = size();
    for (size_t i = 0; i < count; ++i)
      T gone = std::move((*this)[i]);
    more_.reset();
    first_ = TChunk();
  }
  void swap(TUltraChunkedVector &other) noexcept {
    std::swap(first_, other.first_);
    std::swap(more_, other.more_);
  }

private:
  // A ring of Capacity slots holding Count values from Head on.
  struct TChunk {
    std::unique_ptr<T[]> Slots;
    uint32_t Head = 0, Count = 0, Capacity = 0;

    T &At(size_t k) {
      size_t slot = Head + k;
      if (slot >= Capacity)
        slot -= Capacity;
      return Slots[slot];
    }
    void PushFront(T value) {
      Head = Head == 0 ? Capacity - 1 : Head - 1;
      Slots[Head] = std::move(value);
      ++Count;
    }
    void PushBack(T value) {
      At(Count) = std::move(value);
      ++Count;
    }
    T PopFront() {
      T value = std::move(Slots[Head]);
      Head = Head + 1 == Capacity ? 0 : Head + 1;
      --Count;
      return value;
    }
    T PopBack() {
      --Count;
      return std::move(At(Count));
    }
    // Needs a free slot; moves the values on the shorter side of K.
    void InsertAt(size_t k, T value) {
      if (k < Count - k) {
        Head = Head == 0 ? Capacity - 1 : Head - 1;
        for (size_t m = 0; m < k; ++m)
          At(m) = std::move(At(m + 1));
      } else {
        for (size_t m = Count; m > k; --m)
          At(m) = std::move(At(m - 1));
      }
      At(k) = std::move(value);
      ++Count;
    }
    T EraseAt(size_t k) {
      T value = std::move(At(k));
      if (k < Count - 1 - k) {
        for (size_t m = k; m > 0; --m)
          At(m) = std::move(At(m - 1));
        Head = Head + 1 == Capacity ? 0 : Head + 1;
      } else {
        for (size_t m = k; m + 1 < Count; ++m)
          At(m) = std::move(At(m + 1));
      }
      --Count;
      return value;
    }
    // Moves the values, in order, into Capacity slots (at least Count).
    void Resize(size_t capacity) {
      std::unique_ptr<T[]> fresh(capacity > 0 ? new T[capacity]() : nullptr);
      for (size_t k = 0; k < Count; ++k)
        fresh[k] = std::move(At(k));
      Slots = std::move(fresh);
      Head = 0;
      Capacity = uint32_t(capacity);
    }
  };

  size_t ChunkCount() const { return more_ ? 1 + more_->size() : 1; }
  TChunk &Chunk(size_t j) { return j == 0 ? first_ : (*more_)[j - 1]; }
  // A free slot in the last block: the first one grows as a vector does up to ChunkSize;
  // past it a new block comes.
  void MakeRoom() {
    if (!more_) {
      if (first_.Count < first_.Capacity)
        return;
      if (first_.Capacity < ChunkSize) {
        first_.Resize(std::min(ChunkSize, std::max<size_t>(1, 2 * size_t(first_.Capacity))));
        return;
      }
      more_ = std::make_unique<std::vector<TChunk>>();
    } else if (more_->back().Count < ChunkSize) {
      return;
    }
    TChunk chunk;
    chunk.Resize(ChunkSize);
    more_->push_back(std::move(chunk));
  }
  void DropEmptyLast() {
    if (!more_ || more_->back().Count > 0)
      return;
    more_->pop_back();
    if (more_->empty())
      more_.reset();
  }

  TChunk first_;
  std::unique_ptr<std::vector<TChunk>> more_; // the blocks after the first, once it is full
};
