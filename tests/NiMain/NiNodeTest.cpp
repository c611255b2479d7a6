// Nodes: the child array with its holes, gap filling and moves, the refusal
// of cycles, transform baking, destruction and cloning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/NiMain/NiSceneTestObjects.h"

namespace {

// Carries x to y.
NiMatrix3 NodeQuarterTurnZ() { return NiMatrix3(0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f); }

class NiNodeTest : public ::testing::Test {
 protected:
  void SetUp() override { NiRegisterSceneTestClasses(); }

  // "A", "-", "C": the names of the slots (empty slots as "-").
  static std::vector<std::string> Slots(const NiNode& kNode) {
    std::vector<std::string> kNames;
    for (u32 i = 0; i < kNode.GetArrayCount(); ++i) {
      NiAVObject* pkChild = kNode.GetAt(i);
      kNames.emplace_back(pkChild == nullptr ? "-" : pkChild->GetName() != nullptr ? pkChild->GetName() : "?");
    }
    return kNames;
  }
  static NiTestGeometry* Named(const char* pcName) {
    NiTestGeometry* pkGeom = MAVO_NEW NiTestGeometry;
    pkGeom->SetName(pcName);
    return pkGeom;
  }
};

TEST_F(NiNodeTest, ChildArrayGrowsByOneAndKeepsHoles) {
  NiRefPtr<NiNode> spNode = MAVO_NEW NiNode;
  EXPECT_EQ(spNode->GetChildren().GetAllocatedSize(), 1u);
  spNode->AddChild(Named("A"));
  EXPECT_EQ(spNode->GetChildren().GetAllocatedSize(), 1u);
  spNode->AddChild(Named("B"));
  EXPECT_EQ(spNode->GetChildren().GetAllocatedSize(), 2u);
  spNode->AddChild(Named("C"));
  NiRefPtr<NiAVObject> spB = spNode->RemoveChildAt(1);
  EXPECT_EQ(spB->GetParent(), nullptr);
  EXPECT_EQ(Slots(*spNode), (std::vector<std::string>{"A", "-", "C"}));
  EXPECT_EQ(spNode->GetChildCount(), 2u);
  EXPECT_EQ(spNode->RemoveChildAt(1), nullptr);
  EXPECT_EQ(spNode->RemoveChildAt(7), nullptr);
  spNode->RemoveChildAt(2);
  EXPECT_EQ(Slots(*spNode), (std::vector<std::string>{"A", "-"}));
  EXPECT_EQ(spNode->RemoveChild(spB), nullptr);
}

TEST_F(NiNodeTest, AddChildAppendsOrFillsTheLowestGap) {
  struct Case {
    const char* name;
    bool fillGap;
    std::vector<std::string> slots;
  };
  const Case kCases[] = {
      {"append", false, {"A", "-", "C", "D"}},
      {"fill gap", true, {"A", "D", "C"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    NiRefPtr<NiNode> spNode = MAVO_NEW NiNode;
    spNode->SetChildAt(0, Named("A"));
    spNode->SetChildAt(2, Named("C"));
    spNode->AddChild(Named("D"), c.fillGap);
    EXPECT_EQ(Slots(*spNode), c.slots);
  }
}

TEST_F(NiNodeTest, MovingAChildEmptiesItsOldSlotAndKeepsItAlive) {
  // Within one node: children B, A; adding B again appends it.
  NiRefPtr<NiNode> spNode = MAVO_NEW NiNode;
  NiTestGeometry* pkB = Named("B");
  spNode->AddChild(pkB);
  spNode->AddChild(Named("A"));
  spNode->AddChild(pkB);
  EXPECT_EQ(Slots(*spNode), (std::vector<std::string>{"-", "A", "B"}));
  EXPECT_EQ(pkB->GetRefCount(), 1u);

  // Between nodes, held only by the old parent, with either operation.
  NiRefPtr<NiNode> spOther = MAVO_NEW NiNode;
  spOther->AddChild(pkB);
  EXPECT_EQ(pkB->GetParent(), spOther.Get());
  EXPECT_EQ(pkB->GetRefCount(), 1u);
  EXPECT_EQ(Slots(*spNode), (std::vector<std::string>{"-", "A"}));
  NiRefPtr<NiAVObject> spOld = spNode->SetChildAt(1, pkB);
  EXPECT_EQ(spOld->GetName(), std::string("A"));
  EXPECT_EQ(spOld->GetParent(), nullptr);
  EXPECT_EQ(pkB->GetParent(), spNode.Get());
  EXPECT_EQ(pkB->GetRefCount(), 1u);
  EXPECT_EQ(spOther->GetChildCount(), 0u);

  // Setting a slot far beyond the end grows the array there.
  spNode->SetChildAt(5, Named("F"));
  EXPECT_EQ(Slots(*spNode), (std::vector<std::string>{"-", "B", "-", "-", "-", "F"}));
  EXPECT_EQ(spNode->GetChildren().GetAllocatedSize(), 6u);  // slot + grow step
}

TEST_F(NiNodeTest, LeavingAParentThatHeldTheOnlyReferenceIsSafe) {
  NiRefPtr<NiNode> spNode = MAVO_NEW NiNode;
  NiRefPtr<NiTestGeometry> spWatch = Named("watched");
  NiTestGeometry* pkOnly = Named("only");
  spNode->AddChild(pkOnly);
  spNode->AddChild(spWatch);
  pkOnly->SetParent(nullptr);  // destroyed once unlinked
  EXPECT_EQ(Slots(*spNode), (std::vector<std::string>{"-", "watched"}));
  spWatch->SetParent(nullptr);
  EXPECT_EQ(spWatch->GetParent(), nullptr);
  EXPECT_EQ(spWatch->GetRefCount(), 1u);
}

TEST_F(NiNodeTest, ACycleIsRefused) {
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  NiNode* pkMid = MAVO_NEW NiNode;
  NiNode* pkLeaf = MAVO_NEW NiNode;
  spRoot->AddChild(pkMid);
  pkMid->AddChild(pkLeaf);

  pkLeaf->AddChild(spRoot);
  pkLeaf->AddChild(pkLeaf, true);
  EXPECT_EQ(pkLeaf->GetArrayCount(), 0u);
  EXPECT_EQ(spRoot->GetParent(), nullptr);

  // SetChildAt leaves the slot empty and answers what was there.
  pkLeaf->AddChild(Named("x"));
  NiRefPtr<NiAVObject> spOld = pkLeaf->SetChildAt(0, pkMid);
  EXPECT_EQ(spOld->GetName(), std::string("x"));
  EXPECT_EQ(pkLeaf->GetAt(0), nullptr);
  EXPECT_EQ(pkMid->GetParent(), spRoot.Get());
  spRoot->Update(0.0f);  // finishes: no cycle to recurse through
}

TEST_F(NiNodeTest, DestructionReleasesChildrenAndDetachesEffects) {
  NiRefPtr<NiTestGeometry> spKept = Named("kept");
  NiRefPtr<NiTestLight> spLight = MAVO_NEW NiTestLight;
  {
    NiRefPtr<NiNode> spNode = MAVO_NEW NiNode;
    spNode->AddChild(spKept);
    spNode->AddChild(Named("dropped"));
    spNode->AttachEffect(spLight);
  }
  EXPECT_EQ(spKept->GetParent(), nullptr);
  EXPECT_EQ(spKept->GetRefCount(), 1u);
  EXPECT_TRUE(spLight->GetAffectedNodeList().IsEmpty());
}

TEST_F(NiNodeTest, ApplyTransformInParentSpaceIsReexpressedInTheNodesFrame) {
  NiRefPtr<NiNode> spNode = MAVO_NEW NiNode;
  NiTestGeometry* pkGeom = MAVO_NEW NiTestGeometry;
  spNode->AddChild(pkGeom);
  NiMatrix3 kRotate;
  kRotate.MakeXRotation(0.5f);
  const NiPoint3 kTranslate(0.0f, 2.0f, 0.0f);

  spNode->ApplyTransform(kRotate, kTranslate, true);  // identity placement
  EXPECT_TRUE(pkGeom->m_kAppliedRotate == kRotate);
  EXPECT_TRUE(pkGeom->m_kAppliedTranslate == kTranslate);

  // Turned 90 degrees about z, moved by (1, 0, 0), scaled by 2: a pure
  // translation (0, 2, 0) is (1, 0, 0) in the node's frame.
  spNode->SetRotate(NodeQuarterTurnZ());
  spNode->SetTranslate(NiPoint3(1.0f, 0.0f, 0.0f));
  spNode->SetScale(2.0f);
  spNode->ApplyTransform(NiMatrix3::kIdentity, kTranslate, true);
  EXPECT_NEAR(pkGeom->m_kAppliedTranslate.x, 1.0f, 1e-6f);
  EXPECT_NEAR(pkGeom->m_kAppliedTranslate.y, 0.0f, 1e-6f);
  EXPECT_TRUE(spNode->GetTranslate() == NiPoint3(1.0f, 0.0f, 0.0f));

  spNode->ApplyTransform(NiMatrix3::kIdentity, kTranslate, false);
  EXPECT_TRUE(pkGeom->m_kAppliedTranslate == kTranslate);
  EXPECT_EQ(pkGeom->m_iApplied, 3);
}

TEST_F(NiNodeTest, CloneSharesWhatTheSourcesShareAndKeepsHolesAndEffects) {
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  spRoot->SetName("root");
  NiNode* pkInner = MAVO_NEW NiNode;
  NiTestGeometry* pkA = Named("a");
  NiTestGeometry* pkB = Named("b");
  spRoot->SetChildAt(0, pkInner);
  spRoot->SetChildAt(2, pkB);
  pkInner->AddChild(pkA);
  NiTestProperty* pkShared = MAVO_NEW NiTestProperty(NiProperty::MATERIAL, 1);
  NiTestProperty* pkOwn = MAVO_NEW NiTestProperty(NiProperty::FOG, 2);
  pkA->GetPropertyList().AddHead(pkShared);
  pkB->GetPropertyList().AddHead(pkOwn);
  pkB->GetPropertyList().AddHead(pkShared);  // b: shared, own
  NiTestLight* pkInside = MAVO_NEW NiTestLight;
  spRoot->AddChild(pkInside);
  NiRefPtr<NiTestLight> spOutside = MAVO_NEW NiTestLight;
  pkInner->AttachEffect(pkInside);
  pkInner->AttachEffect(spOutside);  // list: outside, inside
  pkB->SetTranslate(NiPoint3(1.0f, 2.0f, 3.0f));
  pkB->SetAppCulled(true);

  const u32 uiMode = NiObject::cloneNameMode;
  NiObject::cloneNameMode = 1;
  NiRefPtr<NiNode> spClone = NiKindCast<NiNode>(spRoot->MakeClone());
  NiObject::cloneNameMode = uiMode;
  ASSERT_NE(spClone, nullptr);
  EXPECT_TRUE(spClone->Equals(spRoot));
  EXPECT_EQ(Slots(*spClone)[1], "-");
  NiNode* pkInnerClone = NiKindCast<NiNode>(spClone->GetAt(0));
  NiTestGeometry* pkAClone = NiKindCast<NiTestGeometry>(pkInnerClone->GetAt(0));
  NiTestGeometry* pkBClone = NiKindCast<NiTestGeometry>(spClone->GetAt(2));
  NiAVObject* pkInsideClone = spClone->GetAt(3);
  EXPECT_EQ(pkBClone->GetParent(), spClone.Get());
  EXPECT_EQ(pkBClone->GetFlags(), pkB->GetFlags());
  EXPECT_TRUE(pkBClone->GetTranslate() == NiPoint3(1.0f, 2.0f, 3.0f));
  NiProperty* pkSharedClone = pkAClone->GetPropertyByType(NiProperty::MATERIAL);
  EXPECT_NE(pkSharedClone, pkShared);
  EXPECT_EQ(pkBClone->GetPropertyList().GetHead()->GetItem().Get(), pkSharedClone);
  EXPECT_EQ(pkBClone->GetPropertyList().GetHead()->GetNext()->GetItem()->GetType(), u32(NiProperty::FOG));

  // The effect inside the cloned subtree is replaced by its clone, the one
  // outside now acts on the clone too; the order is the source's.
  const NiTSimpleList<NiDynamicEffect*>::Node* pkEffect = pkInnerClone->GetEffectList().GetHead();
  EXPECT_EQ(pkEffect->GetItem(), spOutside.Get());
  ASSERT_NE(pkEffect->GetNext(), nullptr);
  EXPECT_EQ(pkEffect->GetNext()->GetItem(), pkInsideClone);
  EXPECT_TRUE(spOutside->GetAffectedNodeList().Contains(pkInnerClone));
  EXPECT_TRUE(spOutside->GetAffectedNodeList().Contains(pkInner));
  spClone = nullptr;
  EXPECT_EQ(spOutside->GetAffectedNodeList().Count(), 1u);
}

TEST_F(NiNodeTest, ViewerStringsEndWithTheNodeHeaderVisibilityAndEffects) {
  NiRefPtr<NiNode> spNode = MAVO_NEW NiNode;
  NiRefPtr<NiTestLight> spLight = MAVO_NEW NiTestLight;
  spNode->AttachEffect(spLight);
  spNode->GetPropertyList().AddHead(MAVO_NEW NiTestProperty(NiProperty::FOG));
  const std::vector<std::string> kLines = NiSceneViewerLines(spNode);
  ASSERT_GE(kLines.size(), 16u);
  const size_t n = kLines.size();
  EXPECT_EQ(kLines[n - 3], "--- NiNode ---");
  EXPECT_EQ(kLines[n - 2], "m_bVisual = true");
  EXPECT_EQ(kLines[n - 1].rfind("effect[0] = ", 0), 0u);
  EXPECT_NE(std::find(kLines.begin(), kLines.end(), "m_ePropagate = USE_OBBS"), kLines.end());
  EXPECT_NE(std::find(kLines.begin(), kLines.end(), "m_bAppCulled = false"), kLines.end());
  EXPECT_EQ(kLines[n - 4].rfind("NiTestProperty = ", 0), 0u);
  for (u32 uiMode = 0; uiMode < 8; ++uiMode) {
    char* pcText = NiAVObject::GetPropagationViewerString("m_ePropagate", uiMode);
    EXPECT_LE(std::strlen(pcText) + 1, std::strlen("m_ePropagate") + 17);
    MAVODeleteArray(pcText);
  }
}

// A chain far deeper than a file may hold (30,000 levels overflowed the
// stack when freed), built in code from the top down and from the bottom
// up: adding a child without children of its own does not walk the
// ancestors, and the chain is freed in a loop, not by a recursion as deep
// as the chain.
TEST_F(NiNodeTest, AVeryDeepChainIsBuiltAndFreedWithoutDeepWalks) {
  constexpr u32 kLevels = 30000;
  for (const bool bTopDown : {true, false}) {
    SCOPED_TRACE(bTopDown ? "top down" : "bottom up");
    NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
    NiNode* pkAt = spRoot;
    for (u32 i = 1; i < kLevels && bTopDown; ++i) {
      NiNode* pkChild = MAVO_NEW NiNode;
      pkAt->AddChild(pkChild);
      pkAt = pkChild;
    }
    for (u32 i = 1; i < kLevels && !bTopDown; ++i) {
      NiRefPtr<NiNode> spParent = MAVO_NEW NiNode;
      spParent->AddChild(spRoot);
      spRoot = spParent;
    }
    // A cycle is still refused, however deep.
    NiNode* pkDeepest = spRoot;
    while (pkDeepest->GetChildCount() != 0) pkDeepest = NiKindCast<NiNode>(pkDeepest->GetAt(0));
    pkDeepest->AddChild(spRoot);
    EXPECT_EQ(pkDeepest->GetChildCount(), 0u);
    spRoot = nullptr;
  }
}

}  // namespace
