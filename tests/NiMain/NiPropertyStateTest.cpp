// Properties and property states: defaults, overrides down the tree,
// sharing between siblings, the property record and its equality.
#include <gtest/gtest.h>

#include "NiMain/NiPropertyState.h"
#include "tests/NiMain/NiSceneTestObjects.h"

namespace {

// Checks how a property state, which holds one property for each type, is filled from the shared
// defaults, overlaid with the properties in an object's list, and handed down the scene tree to
// the geometries. Later tests cover property lists, controller chains, the saved record, equality
// and viewer text. The fixture registers the scene test classes before each test. Smart pointers
// hold what a test owns itself; raw pointers name objects handed on to a tree, list or chain.
class NiPropertyStateTest : public ::testing::Test {
 protected:
  void SetUp() override { NiRegisterSceneTestClasses(); }
};

TEST_F(NiPropertyStateTest, NewStatesShareTheDefaultsAndCountTheirReferences) {
  // The defaults are shared by the whole program, so the counts are compared with those at the
  // start and not with fixed numbers.
  u32 auiBefore[NiProperty::MAX_TYPES];
  for (u32 i = 0; i < NiProperty::MAX_TYPES; ++i) auiBefore[i] = NiProperty::GetDefaultProperty(i)->GetRefCount();
  {
    NiRefPtr<NiPropertyState> spA = MAVO_NEW NiPropertyState;
    NiRefPtr<NiPropertyState> spB = MAVO_NEW NiPropertyState;
    for (u32 i = 0; i < NiProperty::MAX_TYPES; ++i) {
      EXPECT_EQ(spA->GetProperty(i), NiProperty::GetDefaultProperty(i));
      EXPECT_EQ(spA->GetProperty(i)->GetType(), i);
      EXPECT_EQ(spB->GetProperty(i), spA->GetProperty(i));
      // Each of the two states holds one reference to each default, hence plus 2; a state with its
      // own copies would leave the count unchanged.
      EXPECT_EQ(NiProperty::GetDefaultProperty(i)->GetRefCount(), auiBefore[i] + 2);
    }
    // MAX_TYPES is the first index past the last entry and answers null.
    EXPECT_EQ(spA->GetProperty(NiProperty::MAX_TYPES), nullptr);
  }
  // Both states are gone at the end of the inner block, so a count that is still higher means a
  // reference was leaked.
  for (u32 i = 0; i < NiProperty::MAX_TYPES; ++i)
    EXPECT_EQ(NiProperty::GetDefaultProperty(i)->GetRefCount(), auiBefore[i]);
}

TEST_F(NiPropertyStateTest, AnObjectPassesTheSameStateOrACopyWithItsOwnEntries) {
  NiRefPtr<NiPropertyState> spState = MAVO_NEW NiPropertyState;
  NiRefPtr<NiTestGeometry> spBare = MAVO_NEW NiTestGeometry;
  // With an empty property list there is nothing to override, so the given state comes back even
  // though a copy is allowed.
  EXPECT_EQ(spBare->ApplyPropertiesToState(spState, true).Get(), spState.Get());

  NiRefPtr<NiTestGeometry> spGeom = MAVO_NEW NiTestGeometry;
  NiRefPtr<NiTestProperty> spMaterial = MAVO_NEW NiTestProperty(NiProperty::MATERIAL, 7);
  spGeom->GetPropertyList().AddHead(spMaterial.Get());
  NiRefPtr<NiPropertyState> spCopy = spGeom->ApplyPropertiesToState(spState, true);
  ASSERT_NE(spCopy.Get(), spState.Get());
  for (u32 i = 0; i < NiProperty::MAX_TYPES; ++i) {
    if (i == NiProperty::MATERIAL) {
      EXPECT_EQ(spCopy->GetProperty(i), spMaterial.Get());
      // The override must land in the copy alone; the original still has the default, or siblings
      // using the same state would see this object's material.
      EXPECT_EQ(spState->GetProperty(i), NiProperty::GetDefaultProperty(i));
    } else {
      EXPECT_EQ(spCopy->GetProperty(i), spState->GetProperty(i));
    }
  }
  // Without a copy the given state itself is changed.
  NiRefPtr<NiPropertyState> spSame = spGeom->ApplyPropertiesToState(spState, false);
  EXPECT_EQ(spSame.Get(), spState.Get());
  EXPECT_EQ(spState->GetProperty(NiProperty::MATERIAL), spMaterial.Get());
}

TEST_F(NiPropertyStateTest, TheLaterOfTwoPropertiesOfOneTypeInListOrderWins) {
  NiRefPtr<NiTestGeometry> spGeom = MAVO_NEW NiTestGeometry;
  NiRefPtr<NiTestProperty> spFirstAdded = MAVO_NEW NiTestProperty(NiProperty::ALPHA, 1);
  NiRefPtr<NiTestProperty> spSecondAdded = MAVO_NEW NiTestProperty(NiProperty::ALPHA, 2);
  spGeom->GetPropertyList().AddHead(spFirstAdded.Get());
  spGeom->GetPropertyList().AddHead(spSecondAdded.Get());  // list: second, first
  NiRefPtr<NiPropertyState> spState = MAVO_NEW NiPropertyState;
  // Applying walks the list from the head and each property replaces the entry of its type, so the
  // one nearest the tail stays. The lookup below stops at the first match from the head, so for
  // duplicates the two answers differ.
  EXPECT_EQ(spGeom->ApplyPropertiesToState(spState, true)->GetProperty(NiProperty::ALPHA), spFirstAdded.Get());
  EXPECT_EQ(spGeom->GetPropertyByType(NiProperty::ALPHA), spSecondAdded.Get());
}

TEST_F(NiPropertyStateTest, PropagationOverridesForTheSubtreeOnlyAndSharesUnchangedStates) {
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  NiNode* pkNode = MAVO_NEW NiNode;
  NiTestGeometry* pkOwn = MAVO_NEW NiTestGeometry;
  NiTestGeometry* pkPlain = MAVO_NEW NiTestGeometry;
  NiTestGeometry* pkOther = MAVO_NEW NiTestGeometry;
  // The tree is root (shade 3) with children node (fog 1) and pkOther; the node holds pkOwn (fog
  // 2) and pkPlain. This gives a fog from the leaf itself, one from its parent and one from the
  // defaults.
  spRoot->AddChild(pkNode);
  spRoot->AddChild(pkOther);
  pkNode->AddChild(pkOwn);
  pkNode->AddChild(pkPlain);
  NiTestProperty* pkNodeFog = MAVO_NEW NiTestProperty(NiProperty::FOG, 1);
  NiTestProperty* pkLeafFog = MAVO_NEW NiTestProperty(NiProperty::FOG, 2);
  NiTestProperty* pkRootShade = MAVO_NEW NiTestProperty(NiProperty::SHADE, 3);
  pkNode->GetPropertyList().AddHead(pkNodeFog);
  pkOwn->GetPropertyList().AddHead(pkLeafFog);
  spRoot->GetPropertyList().AddHead(pkRootShade);

  // The lists are filled before the pass, which reads them to work out the state stored on each
  // geometry.
  spRoot->PropagateProperties();
  EXPECT_EQ(pkOwn->m_spPropertyState->GetProperty(NiProperty::FOG), pkLeafFog);
  EXPECT_EQ(pkPlain->m_spPropertyState->GetProperty(NiProperty::FOG), pkNodeFog);
  // The node's fog must not reach its sibling, which shows that the override went into a copy and
  // not into the state the root passes to both children.
  EXPECT_EQ(pkOther->m_spPropertyState->GetProperty(NiProperty::FOG), NiProperty::GetDefaultProperty(NiProperty::FOG));
  for (NiTestGeometry* pkGeom : {pkOwn, pkPlain, pkOther}) {
    EXPECT_EQ(pkGeom->m_spPropertyState->GetProperty(NiProperty::SHADE), pkRootShade);
  }
  EXPECT_NE(pkOwn->m_spPropertyState.Get(), pkPlain->m_spPropertyState.Get());

  // The state built from the root up equals what the pass handed down, and
  // a pass started below the root sees the ancestors' properties.
  NiRefPtr<NiPropertyState> spAtNode = pkNode->GetPropertyState();
  EXPECT_EQ(spAtNode->GetProperty(NiProperty::FOG), pkNodeFog);
  EXPECT_EQ(spAtNode->GetProperty(NiProperty::SHADE), pkRootShade);
  pkPlain->GetPropertyList().AddHead(MAVO_NEW NiTestProperty(NiProperty::STENCIL, 4));
  // Starting at the leaf, the pass has to gather the ancestors' properties first; starting from
  // plain defaults it would lose the node's fog.
  pkPlain->PropagateProperties();
  EXPECT_EQ(pkPlain->m_spPropertyState->GetProperty(NiProperty::FOG), pkNodeFog);
  EXPECT_EQ(pkPlain->m_spPropertyState->GetProperty(NiProperty::STENCIL)->GetType(), u32(NiProperty::STENCIL));
}

TEST_F(NiPropertyStateTest, APropertylessNodeHandsOneStateToAllChildren) {
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  NiTestGeometry* pkA = MAVO_NEW NiTestGeometry;
  NiTestGeometry* pkB = MAVO_NEW NiTestGeometry;
  spRoot->AddChild(pkA);
  spRoot->AddChild(pkB);
  spRoot->PropagateProperties();
  // Checked first because two null states would also compare equal below.
  ASSERT_NE(pkA->m_spPropertyState, nullptr);
  EXPECT_EQ(pkA->m_spPropertyState.Get(), pkB->m_spPropertyState.Get());
}

TEST_F(NiPropertyStateTest, RemoveByTypeUnlinksTheFirstAndIgnoresIdsAboveTheLast) {
  NiRefPtr<NiTestGeometry> spGeom = MAVO_NEW NiTestGeometry;
  NiRefPtr<NiTestProperty> spA = MAVO_NEW NiTestProperty(NiProperty::ZBUFFER, 1);
  NiRefPtr<NiTestProperty> spB = MAVO_NEW NiTestProperty(NiProperty::ZBUFFER, 2);
  spGeom->GetPropertyList().AddHead(spA.Get());
  spGeom->GetPropertyList().AddHead(spB.Get());
  // An id beyond the known types answers null and leaves the list alone, as the count shows.
  EXPECT_EQ(spGeom->RemovePropertyByType(12), nullptr);
  EXPECT_EQ(spGeom->GetPropertyList().Count(), 2u);
  NiRefPtr<NiProperty> spRemoved = spGeom->RemovePropertyByType(NiProperty::ZBUFFER);
  // Removal takes the first match from the head, which is the one added last.
  EXPECT_EQ(spRemoved.Get(), spB.Get());
  // The list has given up its own reference; a count of 3 would mean the unlinked entry still held
  // one.
  EXPECT_EQ(spB->GetRefCount(), 2u);  // the test's and the answer's
  EXPECT_EQ(spGeom->GetPropertyByType(NiProperty::ZBUFFER), spA.Get());
  EXPECT_EQ(spGeom->RemovePropertyByType(NiProperty::FOG), nullptr);
}

TEST_F(NiPropertyStateTest, UpdateControllersRunsEveryControllerOfTheChain) {
  std::vector<std::string> kTrace;
  // The controllers write to this static pointer's target, a local vector, so it is set before the
  // update and cleared at the end; otherwise it would dangle for later tests.
  NiTestSceneController::ms_pkTrace = &kTrace;
  NiRefPtr<NiTestProperty> spProperty = MAVO_NEW NiTestProperty(NiProperty::MATERIAL);
  NiTestSceneController* pkA = MAVO_NEW NiTestSceneController;
  NiTestSceneController* pkB = MAVO_NEW NiTestSceneController;
  pkA->m_kTag = "a";
  pkB->m_kTag = "b";
  // The chain does not skip an inactive controller: "b" still appears in the trace.
  pkB->SetActive(false);  // each controller decides for itself
  spProperty->PrependController(pkB);
  // Prepending puts the newest at the head, so adding pkB and then pkA gives the order a, b.
  spProperty->PrependController(pkA);
  spProperty->UpdateControllers(1.5f);
  EXPECT_EQ(kTrace, (std::vector<std::string>{"a", "b"}));
  NiTestSceneController::ms_pkTrace = nullptr;
}

TEST_F(NiPropertyStateTest, RecordIsTheNamedObjectPartThenTheFlagWord) {
  NiRefPtr<NiTestProperty> spProperty = MAVO_NEW NiTestProperty(NiProperty::DITHER, 9);
  spProperty->SetName("p");
  // The two bytes differ, so the byte order in the record can be seen.
  spProperty->SetFlags(0xA55A);
  NiStream kOut;
  kOut.AddTopObject(spProperty);
  u8* pucBuffer = nullptr;
  u32 uiSize = 0;
  ASSERT_TRUE(kOut.SaveMemory(pucBuffer, uiSize));
  // Header (48), object count... the record: class name, name, two links,
  // then the flags.
  const u32 uiRecord = 48;
  // After the 48 header bytes come a 4-byte length and the 14 letters of "NiTestProperty", a
  // 4-byte length and the one letter "p", then two 4-byte links: 48 + 31 = 79.
  const u32 uiFlags = uiRecord + 4 + 14 + 4 + 1 + 4 + 4;
  ASSERT_GT(uiSize, uiFlags + 2);
  // The flag word is stored low byte first, so 0xA55A reads 5A, A5.
  EXPECT_EQ(pucBuffer[uiFlags], 0x5A);
  EXPECT_EQ(pucBuffer[uiFlags + 1], 0xA5);
  NiStream kIn;
  ASSERT_TRUE(kIn.LoadMemory(pucBuffer, uiSize));
  // SaveMemory allocates the buffer and the caller frees it. It goes before the loaded object is
  // examined, so that object must not depend on these bytes.
  MAVOFree(pucBuffer);
  NiTestProperty* pkLoaded = NiKindCast<NiTestProperty>(kIn.GetObjectAt(0));
  ASSERT_NE(pkLoaded, nullptr);
  EXPECT_EQ(pkLoaded->GetFlags(), 0xA55A);
  EXPECT_TRUE(pkLoaded->Equals(spProperty));
}

TEST_F(NiPropertyStateTest, EqualityComparesNamesButNotTheBaseFlags) {
  NiRefPtr<NiTestProperty> spA = MAVO_NEW NiTestProperty(NiProperty::SHADE);
  NiRefPtr<NiTestProperty> spB = MAVO_NEW NiTestProperty(NiProperty::SHADE);
  spA->SetFlags(1);
  // Only spA has a flag set, and the two still count as equal; the name given next is the only
  // thing that separates them.
  EXPECT_TRUE(spA->Equals(spB));
  spA->SetName("x");
  EXPECT_FALSE(spA->Equals(spB));
}

TEST_F(NiPropertyStateTest, ViewerStringsFollowTheNamedObjectLinesWithTheHeader) {
  NiRefPtr<NiTestProperty> spProperty = MAVO_NEW NiTestProperty(NiProperty::SHADE);
  const std::vector<std::string> kLines = NiSceneViewerLines(spProperty);
  const auto it = std::find(kLines.begin(), kLines.end(), "--- NiObjectNET ---");
  ASSERT_NE(it, kLines.end());
  // The header is the very last line, so the property part adds no value lines, not even for its
  // flags.
  EXPECT_EQ(kLines.back(), "--- NiProperty ---");
}

}  // namespace
