/*
 * Checks that a memory file spread over several heap blocks reads, writes, copies and receives
 * unpacked data as if it were one block, and that it reports failure when the heap cannot supply
 * it. SmallHeapScope makes a small heap the current allocator, and Fragment or Exhaust shapes it
 * before a file is created. Files are declared after the scope, so they are destroyed while their
 * heap is still there. The last test puts a compressed pak entry under the same shortage.
 */
#include "NiMain/Pak/MAVOFragmentedMemoryFile.h"

#include <gtest/gtest.h>

#include <vector>

#include "NiMain/Pak/MAVOLzss.h"
#include "NiMain/Pak/MAVOPakBuilder.h"
#include "engine/Mem/MAVOAllocator.h"
#include "engine/Mem/MAVOHeapCreator.h"
#include "tests/NiMain/Pak/PakFixture.h"

namespace {

std::vector<u32> FragmentSizes(const CMAVOFragmentedMemoryFile& file) {
  std::vector<u32> sizes;
  for (auto* f = file.GetFirstFragment(); f != nullptr; f = f->nextFragment) sizes.push_back(f->fragmentSize);
  return sizes;
}

// A small private heap, current while the scope lives; every block taken
// from it to shape it is given back at the end.
class SmallHeapScope {
 public:
  explicit SmallHeapScope(u32 size) : heap(MAVO_NEW CMAVOHeapCreator(size)) { MAVOCurrentAllocator = heap.Get(); }
  ~SmallHeapScope() {
    for (void* block : held) MAVOFree(block);
    // The allocator goes back to null and not to its earlier value, so one scope must not be
    // nested in another.
    MAVOCurrentAllocator = nullptr;
  }
  SmallHeapScope(const SmallHeapScope&) = delete;
  SmallHeapScope& operator=(const SmallHeapScope&) = delete;

  // Leaves the heap in pieces: blocks of `piece` bytes with the same amount
  // held between them, so no free block is larger than about `piece`.
  void Fragment(u32 piece) {
    std::vector<void*> gaps;
    for (;;) {
      void* gap = MAVOAlloc(piece, __LINE__, __FILE__);
      void* wall = MAVOAlloc(piece, __LINE__, __FILE__);
      // The first failed allocation ends the loop, and neither block of that last pair is kept.
      if (gap == nullptr || wall == nullptr) {
        MAVOFree(gap);
        MAVOFree(wall);
        break;
      }
      gaps.push_back(gap);
      held.push_back(wall);
    }
    // The gaps are freed only after the loop, because one freed earlier could be handed out again.
    // The walls between them stay held and keep them from merging.
    for (void* gap : gaps) MAVOFree(gap);
  }
  // Takes every block the heap can still give, down to the smallest.
  void Exhaust() {
    // Each size is taken until it fails, then halved; after 1 the division gives 0 and the loop
    // ends.
    for (u32 size = 32768; size != 0; size /= 2) {
      while (void* block = MAVOAlloc(size, __LINE__, __FILE__)) held.push_back(block);
    }
  }

 private:
  MAVORefPtr heap;
  std::vector<void*> held;
};

class SmallHeap : public ::testing::Test {
 protected:
  SmallHeapScope scope{64 * 1024};
};

TEST_F(SmallHeap, WithRoomTheFileIsOneFragment) {
  CMAVOFragmentedMemoryFile file(20000);
  EXPECT_TRUE(file.IsComplete());
  EXPECT_EQ(FragmentSizes(file), std::vector<u32>{20000});
}

TEST_F(SmallHeap, AFragmentedHeapGivesShrinkingFragmentsThatAddUp) {
  scope.Fragment(4000);
  CMAVOFragmentedMemoryFile file(20000);
  ASSERT_TRUE(file.IsComplete());
  const std::vector<u32> sizes = FragmentSizes(file);
  // With at most 4000 bytes in a fragment, 20000 bytes need at least five.
  ASSERT_GT(sizes.size(), 1u);
  u32 total = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    total += sizes[i];
    EXPECT_LE(sizes[i], 4000u);
    if (i > 0) {
      EXPECT_LE(sizes[i], sizes[i - 1]);
    }
  }
  EXPECT_EQ(total, 20000u);

  // Reads, writes and overlapping copies cross the fragment boundaries.
  const std::vector<u8> pattern = Pattern(20000);
  EXPECT_EQ(file.WriteAt(pattern.data(), 0, 20000), 20000u);
  std::vector<u8> back(20000);
  // The request runs past the end and is cut to 20000, which is also all that back can hold.
  EXPECT_EQ(file.ReadAt(back.data(), 0, 30000), 20000u);
  EXPECT_EQ(back, pattern);
  EXPECT_EQ(file.ReadAt(back.data(), 20000, 1), 0u);
  // The copy must run upwards byte by byte: byte 7 takes byte 0, and byte 14 takes the byte 7 just
  // written. The first 7 bytes thus repeat up to 7 + 19000 = 19007, where a memmove would shift
  // the old contents instead.
  EXPECT_EQ(CMAVOFragmentedMemoryFile::CopyWithin(&file, 7, &file, 0, 19000), 19000u);
  EXPECT_EQ(file.ReadAt(back.data(), 0, 20000), 20000u);
  for (u32 i = 0; i < 19007; ++i) ASSERT_EQ(back[i], pattern[i % 7]) << i;
  EXPECT_EQ(CMAVOFragmentedMemoryFile::CopyWithin(&file, 20000, &file, 0, 5), 0u);
}

TEST_F(SmallHeap, LzssExpandsTheSameIntoFragments) {
  std::vector<u8> input;
  for (int i = 0; i < 1200; ++i) {
    for (char c : std::string("track piece ") + std::to_string(i % 13) + "\n") input.push_back(u8(c));
  }
  const std::vector<u8> payload = MAVOLzssEncode(input.data(), input.size());
  scope.Fragment(3000);
  CMAVOFragmentedMemoryFile file(u32(input.size()));
  ASSERT_TRUE(file.IsComplete());
  // The input is 17076 bytes, so pieces of about 3000 make at least six fragments.
  ASSERT_GT(FragmentSizes(file).size(), 5u);
  ASSERT_EQ(MAVOLzssDecode(payload.data(), u32(payload.size()), &file), input.size());
  std::vector<u8> back(input.size());
  file.ReadAt(back.data(), 0, u32(back.size()));
  EXPECT_EQ(back, input);
}

TEST_F(SmallHeap, AnExhaustedHeapFailsInsteadOfHalvingForEver) {
  scope.Exhaust();
  // 100000 bytes exceed the whole 64 KB heap; the small sizes fail because nothing is left.
  for (u32 size : {100000u, 17u, 16u, 5u}) {
    CMAVOFragmentedMemoryFile file(size);
    EXPECT_FALSE(file.IsComplete()) << size;
    EXPECT_EQ(file.GetFirstFragment(), nullptr);
    u8 byte = 0;
    EXPECT_EQ(file.WriteAt(&byte, 0, 1), 0u);
  }
  CMAVOFragmentedMemoryFile empty(0);
  // A file of size 0 needs no block, so it is complete even on an exhausted heap.
  EXPECT_TRUE(empty.IsComplete());
}

class PakUnderSmallHeap : public PakFixture {};

TEST_F(PakUnderSmallHeap, ACompressedEntryThatCannotBeExpandedIsNotOpened) {
  const std::vector<u8> input(50000, 'z');
  // Mounted before the small heap takes over, so that only the opening meets the shortage. The
  // entry is stored with the .LZR ending and opened without it.
  Mount("DATA.PAK", {{"BIG.BIN.LZR", MAVOLzrEncode(input)}}, 2);
  {
    SmallHeapScope scope(16 * 1024);
    scope.Exhaust();
    CMAVOFile file("big.bin", 0);
    EXPECT_FALSE(file.IsGood());
  }
  // With the small heap gone the same entry reads in full, so the failed opening does not block a
  // later one.
  const auto got = ReadAll("big.bin");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, input);
}

}  // namespace
