// The bone LOD controller: which bones keep their selective update and which
// shapes show with which skin instance at a level, applied after loading and
// cloning; its record.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "NiAnimation/NiBoneLODController.h"
#include "NiKeyTestSupport.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiSkinInstance.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTriShape.h"

namespace {

using C = NiBoneLODController;

// The registration runs once for the suite, before the first test saves, loads or clones a scene.
class NiBoneLODControllerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { NiRegisterAnimationTestClasses(); }
};

// A root with three bones and three shapes; level i keeps bone i and shows
// shape i with skin instance i; shape 1 also shows at level 2, with its own
// skin instance there.
struct Skeleton {
  // The raw bone and shape pointers stay valid through spRoot, which holds the objects as
  // children; the controller's own lists do not keep them alive.
  explicit Skeleton(s32 iStoredLevel) {
    for (int i = 0; i < 3; ++i) {
      apkBones[i] = MAVO_NEW NiNode;
      apkShapes[i] = MAVO_NEW NiTriShape;
      spRoot->AddChild(apkBones[i]);
      spRoot->AddChild(apkShapes[i]);
      aspSkins[i] = MAVO_NEW NiSkinInstance(nullptr, spRoot);
    }
    spShape1AtLevel2 = MAVO_NEW NiSkinInstance(nullptr, spRoot);
    pkController = MAVO_NEW NiBoneLODController;
    pkController->SetNumLODs(3);
    pkController->SetLOD(iStoredLevel);
    for (u32 i = 0; i < 3; ++i) {
      C::BoneGroup* pkGroup = MAVO_NEW C::BoneGroup(1, 1);
      pkGroup->Add(apkBones[i]);
      pkController->SetBoneGroup(i, pkGroup);
      C::SkinSet* pkSet = MAVO_NEW C::SkinSet(1, 1);
      pkSet->Add(Pair(apkShapes[i], aspSkins[i]));
      // Level 2's set therefore holds two pairs, and shape 1 is listed in two sets with a
      // different skin instance in each.
      if (i == 2) pkSet->Add(Pair(apkShapes[1], spShape1AtLevel2));
      pkController->SetSkinSet(i, pkSet);
      pkController->AddShape(apkShapes[i]);
    }
    // From here the controller hangs on the root's controller list, which is how saving or cloning
    // the root carries it along and how the tests find it again.
    pkController->SetTarget(spRoot);
  }
  // Allocates a pair for a skin set to hold; the tests never delete one themselves.
  static C::SkinPair* Pair(NiGeometry* pkShape, NiSkinInstance* pkSkin) {
    C::SkinPair* pkPair = MAVO_NEW C::SkinPair;
    pkPair->m_pkShape = pkShape;
    pkPair->m_spSkinInstance = pkSkin;
    return pkPair;
  }
  // Initialised before the constructor body runs, which is why the loop there can already add
  // children to it.
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  NiNode* apkBones[3] = {};
  NiTriShape* apkShapes[3] = {};
  NiRefPtr<NiSkinInstance> aspSkins[3];
  NiRefPtr<NiSkinInstance> spShape1AtLevel2;
  NiBoneLODController* pkController = nullptr;
};

TEST_F(NiBoneLODControllerTest, TheStoredLevelIsAppliedWhenLoadingFinishes) {
  // Bones add up over the levels while shapes do not. At level 1 the groups 1 and 2 stay on and
  // group 0 goes off, but only the shapes of set 1 show. At level 2 shape 1 shows again, now with
  // the instance from set 2.
  const struct {
    s32 iLevel;
    bool abSelective[3];
    bool abCulled[3];
    int aiSkin[3];  // index into the skeleton's skins, 3 for shape 1's level-2 instance, -1 none
  } akCases[] = {
      {0, {true, true, true}, {false, true, true}, {0, -1, -1}},
      {1, {false, true, true}, {true, false, true}, {-1, 1, -1}},
      {2, {false, false, true}, {true, false, false}, {-1, 3, 2}},
  };
  for (const auto& c : akCases) {
    SCOPED_TRACE(c.iLevel);
    Skeleton k(c.iLevel);
    for (int i = 0; i < 3; ++i) {
      // Each flag starts as the opposite of what is expected, so a flag that FinishLoading left
      // untouched would fail the check.
      k.apkBones[i]->SetSelectiveUpdate(!c.abSelective[i]);
      k.apkShapes[i]->SetAppCulled(!c.abCulled[i]);
    }
    k.pkController->FinishLoading();
    EXPECT_EQ(k.pkController->GetLOD(), c.iLevel);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(k.apkBones[i]->GetSelectiveUpdate(), c.abSelective[i]) << i;
      EXPECT_EQ(k.apkShapes[i]->GetAppCulled(), c.abCulled[i]) << i;
      // A shape's selective update follows its visibility: on while shown, off while hidden.
      EXPECT_EQ(k.apkShapes[i]->GetSelectiveUpdate(), !c.abCulled[i]) << i;
      // A hidden shape is expected to hold no skin instance at all, not the one of its last level.
      const NiSkinInstance* pkExpected = c.aiSkin[i] < 0    ? nullptr
                                         : c.aiSkin[i] == 3 ? k.spShape1AtLevel2.Get()
                                                            : k.aspSkins[c.aiSkin[i]].Get();
      EXPECT_EQ(k.apkShapes[i]->GetSkinInstance(), pkExpected) << i;
    }
  }
}

TEST_F(NiBoneLODControllerTest, LevelsThatChangeNothing) {
  Skeleton k(-1);
  // The whole flag words are kept, so a change to any other flag would show up as well.
  const u16 usBone = k.apkBones[0]->GetFlags();
  const u16 usShape = k.apkShapes[0]->GetFlags();
  k.pkController->FinishLoading();
  // With three levels, 3 is one past the last and -2 lies below the "no level" value -1; both must
  // be ignored and leave the stored level alone.
  for (s32 iLevel : {3, -2}) k.pkController->ApplyLevel(iLevel);
  EXPECT_EQ(k.pkController->GetLOD(), -1);
  EXPECT_EQ(k.apkBones[0]->GetFlags(), usBone);
  EXPECT_EQ(k.apkShapes[0]->GetFlags(), usShape);
  // From a level, -1 switches every group off and hides every shape.
  k.pkController->ApplyLevel(1);
  // Level 1 was applied first so that bones 1 and 2 were on and shape 1 visible, which gives -1
  // something to switch off.
  k.pkController->ApplyLevel(-1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(k.apkBones[i]->GetSelectiveUpdate());
    EXPECT_TRUE(k.apkShapes[i]->GetAppCulled());
  }
  // Without levels nothing switches.
  k.pkController->SetNumLODs(0);
  // With a count of zero even level 0 is out of range, so the level stays at -1.
  k.pkController->ApplyLevel(0);
  EXPECT_EQ(k.pkController->GetLOD(), -1);
}

TEST_F(NiBoneLODControllerTest, ObjectsOutsideTheTargetAreDroppedBeforeTheLevelApplies) {
  Skeleton k(0);
  NiRefPtr<NiNode> spElsewhere = MAVO_NEW NiNode;
  NiRefPtr<NiTriShape> spLoose = MAVO_NEW NiTriShape;
  // The strangers go into the lists of level 0, the level about to be applied. If it were applied
  // before they are dropped, the bone would be switched on and the shape shown with a skin.
  k.pkController->GetBoneGroups().GetAt(0)->Add(spElsewhere);
  k.pkController->GetSkinSets().GetAt(0)->Add(Skeleton::Pair(spLoose, k.aspSkins[0]));
  k.pkController->AddShape(spLoose);
  // Set against what level 0 would do to them, so that the checks below can tell whether it
  // touched them.
  spElsewhere->SetSelectiveUpdate(false);
  spLoose->SetAppCulled(true);
  k.pkController->FinishLoading();
  EXPECT_EQ(k.pkController->GetBoneGroups().GetAt(0)->GetSize(), 1u);
  EXPECT_EQ(k.pkController->GetSkinSets().GetAt(0)->GetSize(), 1u);
  EXPECT_EQ(k.pkController->GetShapes().GetSize(), 3u);
  EXPECT_FALSE(spElsewhere->GetSelectiveUpdate());
  EXPECT_TRUE(spLoose->GetAppCulled());
  EXPECT_EQ(spLoose->GetSkinInstance(), nullptr);
}

TEST_F(NiBoneLODControllerTest, DestroyedBonesAndShapesLeaveTheLists) {
  Skeleton k(0);
  NiRefPtr<NiNode> spBone = MAVO_NEW NiNode;
  NiRefPtr<NiTriShape> spShape = MAVO_NEW NiTriShape;
  k.pkController->GetBoneGroups().GetAt(1)->Add(spBone);
  k.pkController->GetSkinSets().GetAt(1)->Add(Skeleton::Pair(spShape, k.aspSkins[1]));
  k.pkController->AddShape(spShape);
  // These were the last references, as the controller's lists hold none, so both objects are
  // destroyed here.
  spBone = nullptr;
  spShape = nullptr;
  // The slot is cleared and not removed: the dead bone was the second entry of its group and the
  // dead shape the fourth in the shape list, and both positions now read null. The skin pair
  // itself survives with a null shape.
  EXPECT_EQ(k.pkController->GetBoneGroups().GetAt(1)->GetAt(1), nullptr);
  EXPECT_EQ(k.pkController->GetSkinSets().GetAt(1)->GetAt(1)->m_pkShape, nullptr);
  EXPECT_EQ(k.pkController->GetShapes().GetAt(3), nullptr);
  // Applying the level walks the lists with the cleared entries in them, so it must step over
  // nulls and still show shape 1.
  k.pkController->ApplyLevel(1);
  EXPECT_FALSE(k.apkShapes[1]->GetAppCulled());
}

TEST_F(NiBoneLODControllerTest, CloneTakesClonedBonesAndCopiesSkinInstances) {
  // The skeleton's root is cloned from a top node; a bone outside it stays
  // shared.
  NiRefPtr<NiNode> spTop = MAVO_NEW NiNode;
  Skeleton k(1);
  NiRefPtr<NiNode> spOutside = MAVO_NEW NiNode;
  spTop->AddChild(k.spRoot);
  spTop->AddChild(spOutside);
  k.pkController->GetBoneGroups().GetAt(2)->Add(spOutside);
  // A missing group must stay missing in the clone.
  k.pkController->SetBoneGroup(1, nullptr);

  // Only the skeleton's root is cloned. The outside bone is its sibling under the top node, so it
  // gets no copy and the cloned group 2 must keep pointing at the original.
  NiRefPtr<NiObject> spCloned = k.spRoot->MakeClone();
  NiNode* pkRoot = NiKindCast<NiNode>(spCloned);
  ASSERT_NE(pkRoot, nullptr);
  C* pkClone = NiKindCast<C>(pkRoot->GetControllers());
  ASSERT_NE(pkClone, nullptr);
  EXPECT_EQ(pkClone->GetLOD(), 1);
  const C::BoneGroup* pkGroup0 = pkClone->GetBoneGroups().GetAt(0);
  ASSERT_NE(pkGroup0, nullptr);
  EXPECT_NE(pkGroup0->GetAt(0), k.apkBones[0]);
  // Being different from the old bone is not enough; the parent shows that it is the bone under
  // the cloned root.
  EXPECT_EQ(pkGroup0->GetAt(0)->GetParent(), pkRoot);
  EXPECT_EQ(pkClone->GetBoneGroups().GetAt(1), nullptr);
  EXPECT_EQ(pkClone->GetBoneGroups().GetAt(2)->GetAt(1), spOutside.Get());
  const C::SkinPair* pkPair = pkClone->GetSkinSets().GetAt(1)->GetAt(0);
  EXPECT_EQ(pkPair->m_pkShape->GetParent(), pkRoot);
  EXPECT_NE(pkPair->m_spSkinInstance, k.aspSkins[1]);
  EXPECT_NE(pkPair->m_spSkinInstance, nullptr);
  // The clone applied its level to its own shapes.
  EXPECT_EQ(pkPair->m_pkShape->GetSkinInstance(), pkPair->m_spSkinInstance);
  EXPECT_FALSE(pkPair->m_pkShape->GetAppCulled());
  // Bone 0 lies below level 1, so its group is off, which shows that the level was applied to the
  // cloned bones too.
  EXPECT_FALSE(pkGroup0->GetAt(0)->GetSelectiveUpdate());
}

// The offset of the controller's level field in a saved file: the bytes
// (level, level count, group count) followed by the first group's count.
std::size_t FindLevelFields(const std::vector<u8>& kFile, s32 iLevel, u32 uiNumLODs, u32 uiGroups) {
  NiAnimBytes kPattern;
  kPattern.U32(u32(iLevel)).U32(uiNumLODs).U32(uiGroups);
  // Tries every byte offset and takes the first match. Adding the pattern size on the left keeps
  // the test right for a file shorter than the pattern, where a subtraction would wrap.
  for (std::size_t i = 0; i + kPattern.m_kBytes.size() <= kFile.size(); ++i) {
    if (std::memcmp(&kFile[i], kPattern.m_kBytes.data(), kPattern.m_kBytes.size()) == 0) return i;
  }
  // The file size means not found; callers must check for it before using the offset.
  return kFile.size();
}

TEST_F(NiBoneLODControllerTest, RecordRoundTripWithANullGroup) {
  Skeleton k(2);
  k.pkController->SetBoneGroup(1, nullptr);
  // The scene saved as loading leaves it: the level applied.
  k.pkController->FinishLoading();
  const std::vector<u8> kFile = NiSaveAlone(k.spRoot);
  NiRefPtr<NiObject> spLoaded = NiLoadAlone(kFile);
  ASSERT_NE(spLoaded, nullptr);
  NiNode* pkRoot = NiKindCast<NiNode>(spLoaded);
  C* pkLoaded = NiKindCast<C>(pkRoot->GetControllers());
  ASSERT_NE(pkLoaded, nullptr);
  // A null group comes back as an empty one, not as null. Saving the loaded scene still gives the
  // same bytes, so the record does not tell the two apart.
  ASSERT_NE(pkLoaded->GetBoneGroups().GetAt(1), nullptr);
  EXPECT_EQ(pkLoaded->GetBoneGroups().GetAt(1)->GetSize(), 0u);
  EXPECT_EQ(pkLoaded->GetSkinSets().GetAt(2)->GetSize(), 2u);
  EXPECT_EQ(NiSaveAlone(pkRoot), kFile);
  EXPECT_EQ(NiAnimViewerLines(pkLoaded),
            (std::vector<std::string>{"--- NiBoneLODController ---", "m_iLOD = 2", "m_uiNumLODs = 3"}));
}

TEST_F(NiBoneLODControllerTest, BadLinksAndCountsInTheRecord) {
  Skeleton k(0);
  const std::vector<u8> kFile = NiSaveAlone(k.spRoot);
  const std::size_t uiAt = FindLevelFields(kFile, 0, 3, 3);
  ASSERT_LT(uiAt, kFile.size());
  // Groups: (count, bone) three times; then the set count, the first pair
  // count and the first pair's shape link.
  const std::size_t uiFirstBone = uiAt + 16;
  // 12 bytes of level fields, three groups of 8 bytes each, then 4 for the set count and 4 for the
  // pair count: the link lies at uiAt + 44.
  const std::size_t uiFirstShape = uiAt + 12 + 3 * 8 + 8;
  std::vector<u8> kBoneIsShape = kFile;
  // The link now names an object that exists in the file but is a shape and not a node. The load
  // succeeds, that one entry is dropped and the other groups keep their bones.
  std::memcpy(&kBoneIsShape[uiFirstBone], &kFile[uiFirstShape], 4);
  NiRefPtr<NiObject> spLoaded = NiLoadAlone(kBoneIsShape);
  ASSERT_NE(spLoaded, nullptr);
  C* pkLoaded = NiKindCast<C>(NiKindCast<NiNode>(spLoaded)->GetControllers());
  ASSERT_NE(pkLoaded, nullptr);
  EXPECT_EQ(pkLoaded->GetBoneGroups().GetAt(0)->GetSize(), 0u);
  EXPECT_EQ(pkLoaded->GetBoneGroups().GetAt(1)->GetSize(), 1u);

  // A group count far beyond the bytes left fails the load.
  std::vector<u8> kHuge = kFile;
  // Times a 4-byte link this is 2 to the 32nd, which wraps to 0 in 32 bits, so a size check
  // multiplied out in 32 bits would let it through.
  const u32 uiHuge = 0x40000000;
  std::memcpy(&kHuge[uiAt + 8], &uiHuge, 4);
  EXPECT_EQ(NiLoadAlone(kHuge), nullptr);
  std::vector<u8> kHugeBones = kFile;
  // The same count in the first group's bone count, 12 bytes in, just after the group count.
  std::memcpy(&kHugeBones[uiAt + 12], &uiHuge, 4);
  EXPECT_EQ(NiLoadAlone(kHugeBones), nullptr);
}

}  // namespace
