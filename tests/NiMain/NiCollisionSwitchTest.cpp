// The collision switch: its propagate flag switching collision and picking
// off for the subtree, the app-culled pick rule, its file record, equality,
// clone and viewer strings; and a switch node that updates all its
// children reaching them through the node's collision query.
#include <gtest/gtest.h>

#include "NiMain/NiCollisionRegistration.h"
#include "NiMain/NiCollisionSwitch.h"
#include "NiMain/NiSwitchNode.h"
#include "tests/NiMain/NiTriangleTestObjects.h"

namespace {

constexpr u32 kSwitchTri = NiAVObject::USE_TRIANGLES;
constexpr u32 kSwitchCont = NiAVObject::CONTINUE;

int g_iHeard = 0;
int Listen(NiCollisionRecord*) {
  ++g_iHeard;
  return 0;
}

// A triangle with legs of 4 in z = 0 at height fZ, coming down at fFall per
// unit of time.
NiTriShape* MakeTriangle(f32 fZ, f32 fFall) {
  const std::vector<NiPoint3> kPoints = {NiPoint3(0, 0, fZ), NiPoint3(4, 0, fZ), NiPoint3(0, 4, fZ)};
  NiTriShape* pkShape = MAVO_NEW NiTriShape(3, NiTrackedCopy(kPoints), nullptr, nullptr, nullptr, 1,
                                            NiTrackedCopy(std::vector<u16>{0, 1, 2}));
  pkShape->SetCollisionPropagation(kSwitchTri);
  pkShape->SetCollisionCallback(Listen);
  pkShape->SetVelocity(NiPoint3(0, 0, -fFall));
  return pkShape;
}

class NiCollisionSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NiRegisterTriangleTestClasses();
    NiRegisterCollisionClasses();
    g_iHeard = 0;
  }
  NiCollisionHooksGuard m_kCollisionGuard{NiGetTriBasedGeomHooks()};

  // The node with a floor triangle below it against a triangle falling on
  // the floor: (yes/no answer, callbacks heard).
  static std::pair<int, int> Collide(NiNode* pkNode) {
    NiRefPtr<NiTriShape> spFalling = MakeTriangle(2, 1);
    pkNode->SetCollisionPropagation(kSwitchCont);
    pkNode->SetChildAt(0, MakeTriangle(0, 0));
    pkNode->Update(0.0f);
    spFalling->Update(0.0f);
    pkNode->CreateWorldVertices();
    spFalling->CreateWorldVertices();
    NiCollisionMember kNode{0, 2, pkNode, pkNode, -1, 1};
    NiCollisionMember kFalling{0, 2, spFalling, spFalling, -1, 1};
    const int iFound = pkNode->FindCollisions(4.0f, &kNode, &kFalling);
    g_iHeard = 0;
    pkNode->TestCollisions(4.0f, &kNode, &kFalling);
    return {iFound, g_iHeard};
  }
};

TEST_F(NiCollisionSwitchTest, PropagateSwitchesTheSubtreeOff) {
  NiRefPtr<NiCollisionSwitch> spSwitch = MAVO_NEW NiCollisionSwitch;
  EXPECT_TRUE(spSwitch->GetPropagate());
  EXPECT_EQ(spSwitch->GetFlags() & 0x0400, 0x0400);
  // One contact, heard by the falling triangle (the switch, the member on
  // the floor's side, has no callback).
  EXPECT_EQ(Collide(spSwitch), std::make_pair(1, 1));

  NiRayPick kPick;
  const NiPoint3 kOrigin(1, 1, 5), kDown(0, 0, -1);
  EXPECT_TRUE(spSwitch->PickRay(kOrigin, kDown, kPick));

  spSwitch->SetPropagate(false);
  EXPECT_EQ(spSwitch->GetFlags() & 0x0400, 0);
  EXPECT_EQ(Collide(spSwitch), std::make_pair(0, 0));
  NiRayPick kOff;
  EXPECT_FALSE(spSwitch->PickRay(kOrigin, kDown, kOff));
  EXPECT_EQ(kOff.GetResultCount(), 0u);

  // App-culled: missed only by a pick that skips app-culled objects.
  spSwitch->SetPropagate(true);
  spSwitch->SetAppCulled(true);
  for (u32 uiSkip : {0u, 1u}) {
    NiRayPick kCulled;
    kCulled.m_bSkipAppCulled = uiSkip;
    EXPECT_EQ(spSwitch->PickRay(kOrigin, kDown, kCulled), uiSkip == 0) << uiSkip;
  }
}

TEST_F(NiCollisionSwitchTest, RecordEqualityCloneAndViewerStrings) {
  NiRefPtr<NiCollisionSwitch> spSwitch = MAVO_NEW NiCollisionSwitch;
  spSwitch->SetPropagate(false);
  spSwitch->AddChild(MAVO_NEW NiNode);

  // The flag travels in the flags word of the node's record.
  const std::vector<u8> kBytes = NiSaveBytes(spSwitch);
  NiStream kIn;
  ASSERT_TRUE(kIn.LoadMemory(kBytes.data(), u32(kBytes.size())));
  NiCollisionSwitch* pkLoaded = NiKindCast<NiCollisionSwitch>(kIn.GetObjectAt(0));
  ASSERT_NE(pkLoaded, nullptr);
  EXPECT_FALSE(pkLoaded->GetPropagate());
  EXPECT_EQ(pkLoaded->GetChildCount(), 1u);
  EXPECT_TRUE(spSwitch->Equals(pkLoaded));
  EXPECT_EQ(NiSaveBytes(pkLoaded), kBytes);

  pkLoaded->SetPropagate(true);
  EXPECT_FALSE(spSwitch->Equals(pkLoaded));
  EXPECT_FALSE(pkLoaded->Equals(spSwitch));

  NiRefPtr<NiCollisionSwitch> spClone = NiKindCast<NiCollisionSwitch>(spSwitch->NewClone());
  ASSERT_NE(spClone, nullptr);
  EXPECT_FALSE(spClone->GetPropagate());
  EXPECT_TRUE(spSwitch->Equals(spClone));

  const std::vector<std::string> kLines = NiGeomViewerLines(spSwitch);
  ASSERT_GE(kLines.size(), 2u);
  EXPECT_EQ(kLines[kLines.size() - 2], "--- NiCollisionSwitch ---");
  EXPECT_EQ(kLines.back(), "m_bPropagate = false");
}

// A switch node that updates all its children takes the node's collision
// operations, which now reach the children; one that updates only its
// active child asks only that one.
TEST_F(NiCollisionSwitchTest, SwitchNodeUpdatingAllChildrenReachesThem) {
  NiRefPtr<NiSwitchNode> spAll = MAVO_NEW NiSwitchNode;
  spAll->SetUpdateOnlyActive(false);
  EXPECT_EQ(Collide(spAll), std::make_pair(1, 1));

  NiRefPtr<NiSwitchNode> spNone = MAVO_NEW NiSwitchNode;
  spNone->SetIndex(-1);
  EXPECT_EQ(Collide(spNone), std::make_pair(0, 0));
}

}  // namespace
