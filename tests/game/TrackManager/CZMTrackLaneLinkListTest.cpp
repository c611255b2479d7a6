// Link groups read from KEC (the ids between braces, the two script errors,
// the empty list, long lists) and the slot definition's copy.
#include <gtest/gtest.h>

#include "game/TrackManager/CZMSlotDefenition.h"
#include "tests/game/TrackManager/track_test_support.h"

namespace {

using tracktest::TrackTest;

// One row of the parse table. An empty error means the read must be silent; an empty expected list
// means the object is still made but holds no ids.
struct PieceIdsCase {
  const char* what;
  std::string ids;            // what follows pieceids
  std::vector<s32> expected;  // the list's ids
  std::string error;          // the one script-error line, "" for none
};

TEST_F(TrackTest, PieceIdsReadTheListBetweenBraces) {
  // Builds "{ 1000, 1001, ... 1149 }" next to the ids it should give, so a reader with too small a
  // fixed buffer would lose or damage the tail.
  std::string many = "{ ";
  std::vector<s32> manyIds;
  for (s32 i = 0; i < 150; ++i) {
    many += (i == 0 ? "" : ", ") + std::to_string(1000 + i);
    manyIds.push_back(1000 + i);
  }
  many += " }";
  const PieceIdsCase cases[] = {
      {"three ids", "{ 3, 5, 7 }", {3, 5, 7}, ""},
      {"a missing comma",
       "{ 3 5 }",
       {3},
       "Command Script(1) : error: Expecting comma or close brace, found '5' integer instead.\n"},
      {"no braces", "3", {}, "Command Script(1) : error: Missing open brace, found '3' integer instead.\n"},
      {"empty braces", "{ }", {}, ""},
      {"constant expressions", "{ 2001 + 1, 3 * 4 }", {2002, 12}, ""},
      {"150 ids", many, manyIds, ""},
  };
  for (const PieceIdsCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The log outlives a row, and the check below reads its first line, so an error left from the
    // row before would be taken for this one's.
    tracktest::ErrorLog.clear();
    Read(tracktest::LinkListScript(7, c.ids));
    auto* list = static_cast<CZMTrackLaneLinkList*>(top->Last());
    ASSERT_TRUE(list->IsA(CZMTrackLaneLinkList::ms_classId));
    EXPECT_EQ(list->GetId(), 7);
    ASSERT_EQ(list->GetCount(), static_cast<s32>(c.expected.size()));
    // With no ids the list must give a null pointer, not an empty array; callers have to go by the
    // count.
    if (c.expected.empty()) {
      EXPECT_EQ(list->GetPieceIds(), nullptr);
    }
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(list->GetPieceIds()[i], c.expected[i]) << i;
    if (c.error.empty()) {
      EXPECT_TRUE(tracktest::ErrorLog.empty()) << Errors();
    } else {
      // Just the first line is compared, so follow-up errors from the rest of the broken block do
      // not matter.
      ASSERT_FALSE(tracktest::ErrorLog.empty());
      EXPECT_EQ(tracktest::ErrorLog.front(), c.error);
    }
    // Removed so that the next row's list does not share top, and id 7, with this one.
    delete list;
  }
}

TEST_F(TrackTest, LinkListsStayOutOfTheFrameWalk) {
  Read(tracktest::LinkListScript(1, "{ 1 }"));
  CMAVOKel* list = top->Last();
  EXPECT_EQ(list->enablestage, 0);
  EXPECT_EQ(list->propagatestage, 0);
}

TEST(SlotDefenitionTest, CopyOwnsItsSections) {
  CZMSlotDefenition source;
  const CZMSlotSection sections[2] = {};
  source.SetSections(sections, 2);
  source.GetSections()[0].endFraction = 0.5f;
  source.GetSections()[0].lateral = 0.2f;
  source.GetSections()[1].endFraction = 1.0f;
  source.GetSections()[1].tag = 9;
  source.slotAttribute = 3;
  source.toLinkGroupId = 4;
  source.laneLength = 12.5f;
  source.endPoint = NiPoint3(1.0f, 2.0f, 3.0f);

  CZMSlotDefenition copy;
  // Assignment onto an object that already exists, not copy construction: it has to make its own
  // section array.
  copy = source;
  ASSERT_EQ(copy.GetSectionCount(), 2);
  ASSERT_NE(copy.GetSections(), source.GetSections());
  EXPECT_EQ(copy.GetSections()[0].lateral, 0.2f);
  EXPECT_EQ(copy.GetSections()[1].tag, 9);
  EXPECT_EQ(copy.slotAttribute, 3);
  EXPECT_EQ(copy.toLinkGroupId, 4);
  EXPECT_EQ(copy.laneLength, 12.5f);
  EXPECT_EQ(copy.endPoint.z, 3.0f);
  // Writing through the copy and finding 0.2 still in the source shows that the values were
  // copied, not just the pointer.
  copy.GetSections()[0].lateral = 0.9f;
  EXPECT_EQ(source.GetSections()[0].lateral, 0.2f);

  // A source without sections leaves the copy without any.
  CZMSlotDefenition bare;
  // The copy still holds two sections here, so the assignment must drop them and not merely skip
  // an empty source.
  copy = bare;
  EXPECT_EQ(copy.GetSectionCount(), 0);
  EXPECT_EQ(copy.GetSections(), nullptr);
}

}  // namespace
