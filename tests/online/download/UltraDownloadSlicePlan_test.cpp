// The download job's slice plan on ranges alone: no server, no file.

#include "online/download/UltraDownloadSlicePlan.h"
#include "online/download/UltraMultiDownloadParts.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using Ranges = QList<TUltraByteRange>;

// Start is the slice's byte offset in the file, Downloaded the bytes already fetched from that
// offset, and Size the slice's length.
struct TSlice {
  qint64 Start, Downloaded, Size;
};

// A slice list as the job keeps it.
std::unique_ptr<TUltraDownSliceItem> SlicesOf(const std::vector<TSlice> &slices) {
  // The slices are added in the order given, so a case lists them as the job's slice list would
  // hold them.
  auto list = std::make_unique<TUltraDownSliceItem>();
  for (const TSlice &s : slices)
    list->AddRange(s.Start, s.Downloaded, s.Size);
  return list;
}

// Renders a list as "(start, length)" pairs so that EXPECT_EQ compares whole plans and prints both
// on a mismatch; an empty list gives an empty string.
std::string Show(const Ranges &ranges) {
  std::string text;
  for (const TUltraByteRange &r : ranges)
    text += "(" + std::to_string(r.Start) + ", " + std::to_string(r.Length) + ")";
  return text;
}

} // namespace

// Worked case: 1000 bytes over 3 mirrors gives 333 each, and the last takes 1000 - 666 = 334. With
// a play part, the first mirrors get parts of that size and the last gets the rest. When three
// parts of 400 would need 1200 bytes of a 1000-byte file, the plain equal split is expected. Three
// parts of 300 fill a 900-byte file exactly and are kept.
TEST(UltraSlicePlan, Split) {
  const struct {
    const char *name;
    qint64 fileSize;
    int count;
    qint64 playPart;
    Ranges plan;
  } cases[] = {
      {"one mirror", 1000, 1, 0, {{0, 1000}}},
      {"equal parts", 900, 3, 0, {{0, 300}, {300, 300}, {600, 300}}},
      {"the last one takes the rest", 1000, 3, 0, {{0, 333}, {333, 333}, {666, 334}}},
      {"more mirrors than bytes", 2, 3, 0, {{0, 0}, {0, 0}, {0, 2}}},
      {"no mirror", 1000, 0, 0, {}},
      {"play first: small parts, the rest last", 1000, 3, 100, {{0, 100}, {100, 100}, {200, 800}}},
      {"play first needs more than two mirrors", 1000, 2, 100, {{0, 500}, {500, 500}}},
      {"play first needs room for every part", 1000, 3, 400, {{0, 333}, {333, 333}, {666, 334}}},
      {"play parts that fill the file exactly", 900, 3, 300, {{0, 300}, {300, 300}, {600, 300}}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Show(UltraSlicePlan::Split(c.fileSize, c.count, c.playPart)), Show(c.plan))
        << c.name;
}

// Done sums the Downloaded fields. Contiguous runs from the first slice's start to the first byte
// not yet fetched. In the gap case it stops at 200 even though 700 bytes are done. For a plan
// starting at 100 with 50 done, it is 150. An empty list counts as full.
TEST(UltraSlicePlan, ProgressOfTheSlices) {
  const struct {
    const char *name;
    std::vector<TSlice> slices;
    Ranges missing;
    qint64 done, contiguous;
    bool full;
  } cases[] = {
      {"no slices", {}, {}, 0, 0, true},
      {"nothing done", {{0, 0, 500}, {500, 0, 500}}, {{0, 500}, {500, 500}}, 0, 0, false},
      {"first slice done, second begun",
       {{0, 500, 500}, {500, 100, 500}},
       {{600, 400}},
       600,
       600,
       false},
      {"a gap after the first slice's done part",
       {{0, 200, 500}, {500, 500, 500}},
       {{200, 300}},
       700,
       200,
       false},
      {"every slice done", {{0, 500, 500}, {500, 500, 500}}, {}, 1000, 1000, true},
      {"a plan that starts later counts from its start",
       {{100, 50, 400}},
       {{150, 350}},
       50,
       150,
       false},
  };
  for (const auto &c : cases) {
    const auto slices = SlicesOf(c.slices);
    EXPECT_EQ(Show(UltraSlicePlan::Missing(*slices)), Show(c.missing)) << c.name;
    EXPECT_EQ(UltraSlicePlan::Done(*slices), c.done) << c.name;
    EXPECT_EQ(UltraSlicePlan::Contiguous(*slices), c.contiguous) << c.name;
    EXPECT_EQ(UltraSlicePlan::Full(*slices), c.full) << c.name;
  }
}

// A size of -1 means the file size is unknown; only an empty list fits it. A slice must end within
// the file (500 + 501 > 1000 fails). It must not start before the previous slice ends (0 + 600 >
// 500). It must not claim more done than its size. Holes between slices are allowed.
TEST(UltraSlicePlan, SlicesThatFitAFile) {
  const struct {
    const char *name;
    std::vector<TSlice> slices;
    qint64 fileSize;
    bool fit;
  } cases[] = {
      {"a whole plan", {{0, 10, 500}, {500, 0, 500}}, 1000, true},
      {"no slices of an unknown size", {}, -1, true},
      {"a slice of an unknown size", {{0, 0, 1}}, -1, false},
      {"past the end of the file", {{0, 0, 500}, {500, 0, 501}}, 1000, false},
      {"overlapping the slice before", {{0, 0, 600}, {500, 0, 500}}, 1100, false},
      {"done beyond its size", {{0, 600, 500}}, 1000, false},
      {"a plan with holes", {{0, 0, 100}, {900, 0, 100}}, 1000, true},
  };
  for (const auto &c : cases) {
    const auto slices = SlicesOf(c.slices);
    EXPECT_EQ(UltraSlicePlan::Fit(*slices, c.fileSize), c.fit) << c.name;
  }
}

// FirstFree gives the index of the first missing range that no busy range covers, or -1. A busy
// range ending exactly where a missing range starts still blocks it; one ending a byte earlier
// does not.
TEST(UltraSlicePlan, AFinishedMirrorTakesTheFirstRangeNobodyWorksOn) {
  const struct {
    const char *name;
    Ranges missing, busy;
    int taken;
  } cases[] = {
      {"nobody busy", {{0, 100}, {500, 100}}, {}, 0},
      {"the first range is being fetched", {{0, 100}, {500, 100}}, {{0, 300}}, 1},
      {"a busy range that only meets it at its end", {{100, 100}, {500, 100}}, {{0, 100}}, 1},
      {"a busy range that ends just before it", {{100, 100}, {500, 100}}, {{0, 99}}, 0},
      {"every range is being fetched", {{0, 100}, {500, 100}}, {{0, 1000}}, -1},
      {"nothing missing", {}, {{0, 100}}, -1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(UltraSlicePlan::FirstFree(c.missing, c.busy), c.taken) << c.name;
}
