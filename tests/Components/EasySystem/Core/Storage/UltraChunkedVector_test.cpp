#include "Components/EasySystem/Core/Storage/UltraChunkedVector.h"

#include <cstddef>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace {

using TValues = TUltraChunkedVector<std::unique_ptr<int>>;
constexpr int Chunk = int(TValues::ChunkSize);

// The values in order, a null one as -1.
std::vector<int> Read(const TValues &values) {
  std::vector<int> read;
  for (const std::unique_ptr<int> &value : values)
    read.push_back(value ? *value : -1);
  return read;
}

// Inserts and erases at the front, in the middle, at the end and at random over lengths of
// up to several blocks, each beside the same step on a std::vector.
TEST(UltraChunkedVector, KeepsTheOrderOfAVectorThroughInsertsAndErases) {
  std::mt19937 random(89);
  TValues values;
  std::vector<int> expected;
  int next = 0;
  const auto insertAt = [&](size_t at) {
    values.insert(at, std::make_unique<int>(next));
    expected.insert(expected.begin() + std::ptrdiff_t(at), next++);
  };
  const auto eraseAt = [&](size_t at) {
    values.erase(at);
    expected.erase(expected.begin() + std::ptrdiff_t(at));
  };
  // Grows to three blocks and a half: at the end, at the front, anywhere.
  for (int i = 0; i < 7 * Chunk / 2; ++i) {
    const size_t size = expected.size();
    insertAt(i % 3 == 0 ? size : i % 3 == 1 ? 0 : random() % (size + 1));
  }
  ASSERT_EQ(values.size(), expected.size());
  ASSERT_EQ(Read(values), expected);
  // At each block's edges.
  for (size_t at : {size_t(Chunk - 1), size_t(Chunk), size_t(Chunk + 1), size_t(2 * Chunk)})
    insertAt(at);
  ASSERT_EQ(Read(values), expected);
  // Shrinks below one block, the last block dropped as it empties.
  while (expected.size() > size_t(Chunk / 2)) {
    const size_t size = expected.size();
    const int kind = int(random() % 3);
    eraseAt(kind == 0 ? size - 1 : kind == 1 ? 0 : random() % size);
    if (expected.size() % 997 == 0)
      ASSERT_EQ(Read(values), expected);
  }
  ASSERT_EQ(values.size(), expected.size());
  ASSERT_EQ(Read(values), expected);
  for (size_t i = 0; i < expected.size(); i += 101)
    EXPECT_EQ(*values[i], expected[i]);
}

TEST(UltraChunkedVector, GrowsNoMoreThanOneBlockAtATime) {
  TValues values;
  EXPECT_EQ(values.capacity(), 0u);
  for (int i = 0; i < 5; ++i)
    values.push_back(std::make_unique<int>(i));
  EXPECT_EQ(values.capacity(), 8u); // doubled as a vector
  values.shrink_to_fit();
  EXPECT_EQ(values.capacity(), 5u);
  values.reserve(100000);
  EXPECT_GE(values.capacity(), 100000u); // the first block full: past it nothing moves
  EXPECT_EQ(Read(values), (std::vector<int>{0, 1, 2, 3, 4}));
}

// The values are destroyed first to last, as a vector's clear destroys them.
TEST(UltraChunkedVector, ClearDestroysTheValuesInOrder) {
  std::vector<int> destroyed;
  struct TNote {
    std::vector<int> *Into;
    int Value;
    ~TNote() { Into->push_back(Value); }
  };
  TUltraChunkedVector<std::unique_ptr<TNote>> values;
  std::vector<int> expected;
  for (int i = 0; i < Chunk + 10; ++i) {
    values.insert(0, std::unique_ptr<TNote>(new TNote{&destroyed, i}));
    expected.insert(expected.begin(), i);
  }
  values.clear();
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(destroyed, expected);
}

} // namespace
