// The scene objects' and nodes' NIF records: the flag conversion of old
// files, the property and effect link order, the width of the has-volume
// flag, child slots with holes, round trips, and files whose child links
// form a cycle or name the wrong kind of object.
#include <gtest/gtest.h>

#include "tests/NiMain/NiSceneTestObjects.h"
#include "tests/support/HooksGuard.h"

namespace {

// The link value that stands for "no object", as written for an empty child slot.
constexpr u32 kNull = NiStream::kNullLink;
// The version used wherever the test is not about a difference between versions.
constexpr u32 kCurrent = 0x04020100;

// Tests either build a file by hand with NiSceneBytes and load it, or save live objects, inspect
// the bytes and load them back. Looping tests load file after file into the same m_kIn and look at
// object 0 each time, so they depend on a load replacing the result of the one before.
class NiSceneStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { NiRegisterSceneTestClasses(); }
  void TearDown() override { NiNode::RegisterLoaders(); }

  bool Load(const NiSceneBytes& kBytes) {
    return m_kIn.LoadMemory(kBytes.m_kBytes.data(), u32(kBytes.m_kBytes.size()));
  }
  // Saves the object and keeps the bytes.
  void Save(NiObject* pkObject) {
    // SaveMemory allocates the buffer and leaves it to the caller, which is why the bytes are
    // copied into m_kSaved and the buffer is freed with MAVOFree. ASSERT_TRUE returns from the
    // enclosing function, so this helper has to return void.
    NiStream kOut;
    kOut.AddTopObject(pkObject);
    u8* pucBuffer = nullptr;
    u32 uiSize = 0;
    ASSERT_TRUE(kOut.SaveMemory(pucBuffer, uiSize));
    m_kSaved.assign(pucBuffer, pucBuffer + uiSize);
    MAVOFree(pucBuffer);
  }
  bool LoadSaved() { return m_kIn.LoadMemory(m_kSaved.data(), u32(m_kSaved.size())); }
  // Puts a little-endian word together from single bytes, so neither alignment nor the byte order
  // of the machine matters: 03 00 00 00 gives 3. All four bytes from uiOffset on must lie inside
  // m_kSaved.
  u32 SavedU32(u32 uiOffset) const {
    return u32(m_kSaved[uiOffset]) | u32(m_kSaved[uiOffset + 1]) << 8 | u32(m_kSaved[uiOffset + 2]) << 16 |
           u32(m_kSaved[uiOffset + 3]) << 24;
  }
  // A node record: class name, scene-object part, child and effect links.
  static void Node(NiSceneBytes& kBytes, u32 uiVersion, const std::vector<u32>& kChildren,
                   const std::vector<u32>& kEffects = {}, const std::string& kName = "") {
    // Links are indices of records in the file, counted from 0 in the order in which the records
    // are written. Both counts are written even when they are 0, because the reader expects them.
    kBytes.Str("NiNode").AVObject(uiVersion, 0x0004, {}, kName);
    kBytes.U32(u32(kChildren.size()));
    for (u32 uiLink : kChildren) kBytes.U32(uiLink);
    kBytes.U32(u32(kEffects.size()));
    for (u32 uiLink : kEffects) kBytes.U32(uiLink);
  }
  // The type goes before the value, in the order NiTestProperty::ReadFromStream takes them after
  // the base part.
  static void Property(NiSceneBytes& kBytes, u32 uiValue) {
    kBytes.Str("NiTestProperty").Unnamed().U16(0).U32(NiProperty::MATERIAL).U32(uiValue);
  }
  // Returns the values from head to tail and passes over empty items. The cast is unchecked, so
  // the list may hold nothing but NiTestProperty objects.
  static std::vector<u32> Values(const NiAVObject& kObject) {
    std::vector<u32> kValues;
    for (auto* pkNode = kObject.GetPropertyList().GetHead(); pkNode != nullptr; pkNode = pkNode->GetNext()) {
      if (pkNode->GetItem() != nullptr)
        kValues.push_back(static_cast<NiTestProperty*>(pkNode->GetItem().Get())->m_uiValue);
    }
    return kValues;
  }

  // The tests mostly use raw pointers into the loaded scene; the objects stay alive because this
  // stream holds the top ones until the next load or RemoveAllTopObjects.
  NiStream m_kIn;
  std::vector<u8> m_kSaved;
  // Offset of the child count in a saved unnamed node without properties:
  // header 48, class name 4 + 6, named part 12, scene-object part 71.
  static constexpr u32 kNodeChildCount = 48 + 10 + 12 + 71;
};

TEST_F(NiSceneStreamTest, OldFlagWordsAreConverted) {
  struct Case {
    u32 version;
    u16 stored;
    u16 read;
  };
  // Conversion ends with version 0x0401000C, from which the word is taken as stored. One version
  // earlier 0x0013 becomes 0x0173, and one before that 0x0273, so the two neighbouring versions
  // need different conversions.
  const Case kCases[] = {
      {0x0401000A, 0x0013, 0x0273}, {0x0401000B, 0x0013, 0x0173}, {0x0401000C, 0x0013, 0x0013},
      {kCurrent, 0x0013, 0x0013},   {0x04000002, 0x0FFF, 0xFF77},
  };
  // Empty hooks stand in for the registered ones while this object lives, so that nothing else
  // changes the flags after the conversion. With the hooks in place the next test reads 0x0183
  // from the same word and version, not 0x0173.
  const zmtest::HooksGuard<NiStreamHooks> conversionAlone(NiGetStreamHooks(), NiStreamHooks{});
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version);
    NiSceneBytes kBytes;
    // The two words at the end name the top objects: one of them, record 0. The other hand-built
    // files end in the same way.
    kBytes.Header(c.version, 1).Str("NiTestGeometry").AVObject(c.version, c.stored, {}).U32(1).U32(0);
    ASSERT_TRUE(Load(kBytes));
    EXPECT_EQ(static_cast<NiAVObject*>(m_kIn.GetObjectAt(0))->GetFlags(), c.read);
  }
}

TEST_F(NiSceneStreamTest, OldFilesGetTheirSelectiveFlagsWorkedOutFromTheRoots) {
  struct Case {
    u32 version;
    u16 child;
  };
  // The child's selective bits: worked out (rigid only) for the old file,
  // as stored for the new one.
  const Case kCases[] = {{0x0401000B, 0x0183}, {0x0401000C, 0x0013}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version);
    NiSceneBytes kBytes;
    kBytes.Header(c.version, 2);
    // The node is record 0 and its only link, 1, names the geometry written after it. The geometry
    // needs this parent because the flags are worked out from the roots downwards.
    Node(kBytes, c.version, {1});
    kBytes.Str("NiTestGeometry").AVObject(c.version, 0x0013, {});
    kBytes.U32(1).U32(0);
    ASSERT_TRUE(Load(kBytes));
    NiNode* pkRoot = NiKindCast<NiNode>(m_kIn.GetObjectAt(0));
    ASSERT_NE(pkRoot, nullptr);
    EXPECT_EQ(pkRoot->GetAt(0)->GetFlags(), c.child);
  }
}

TEST_F(NiSceneStreamTest, PropertyLinksGoOutInReverseAndComeBackInListOrder) {
  NiRefPtr<NiTestGeometry> spGeom = MAVO_NEW NiTestGeometry;
  // Each insert goes to the head, so adding 3, 2, 1 leaves the list as 1, 2, 3.
  for (u32 uiValue : {3u, 2u, 1u})
    spGeom->GetPropertyList().AddHead(MAVO_NEW NiTestProperty(NiProperty::MATERIAL, uiValue));
  ASSERT_EQ(Values(*spGeom), (std::vector<u32>{1, 2, 3}));
  Save(spGeom);
  // Registration numbers the properties 1, 2, 3 in list order.
  const u32 uiLinks = 48 + 4 + 14 + 12 + 2 + 64;
  // uiLinks is 144: header 48, class name 4 + 14, named part 12, flags 2, and 64 for translation,
  // rotation, scale and velocity. The count stands there and the links follow at 148, 152 and 156.
  // They are written backwards because the reader inserts each at the head: 3, then 2, then 1
  // gives 1, 2, 3 again.
  EXPECT_EQ(SavedU32(uiLinks), 3u);
  EXPECT_EQ(SavedU32(uiLinks + 4), 3u);
  EXPECT_EQ(SavedU32(uiLinks + 8), 2u);
  EXPECT_EQ(SavedU32(uiLinks + 12), 1u);
  ASSERT_TRUE(LoadSaved());
  NiAVObject* pkLoaded = NiKindCast<NiAVObject>(m_kIn.GetObjectAt(0));
  EXPECT_EQ(Values(*pkLoaded), (std::vector<u32>{1, 2, 3}));
  EXPECT_TRUE(pkLoaded->Equals(spGeom));
}

TEST_F(NiSceneStreamTest, FilesBeforeHeadInsertsKeepTheirLinkOrder) {
  struct Case {
    u32 version;
    std::vector<u32> values;
  };
  // The same links 1, 2, 3 are read both ways. Up to 0x04010007 each property is added at the
  // tail, giving 10, 20, 30; from 0x04010008 each goes to the head, giving 30, 20, 10.
  const Case kCases[] = {{0x04010007, {10, 20, 30}}, {0x04010008, {30, 20, 10}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version);
    NiSceneBytes kBytes;
    kBytes.Header(c.version, 4).Str("NiTestGeometry").AVObject(c.version, 0x0004, {1, 2, 3});
    Property(kBytes, 10);
    Property(kBytes, 20);
    Property(kBytes, 30);
    kBytes.U32(1).U32(0);
    ASSERT_TRUE(Load(kBytes));
    EXPECT_EQ(Values(*static_cast<NiAVObject*>(m_kIn.GetObjectAt(0))), c.values);
  }
}

TEST_F(NiSceneStreamTest, HasVolumeFlagIsAWordBeforeVersionFourOneAndAByteFrom) {
  struct Case {
    u32 version;
    u32 kind;
    bool volume;
  };
  // Kind 1 is the slot in which NiRegisterSceneTestClasses puts NiTestVolume::Load, while kind 7
  // has no loader. Version 0x04010000 is the first with the one-byte flag, so the first two cases
  // stand on either side of the change.
  const Case kCases[] = {
      {0x04000002, 1, true},
      {0x04010000, 1, true},
      {kCurrent, 1, true},
      {kCurrent, 7, false},  // an unknown kind gives no volume
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version);
    NiSceneBytes kBytes;
    kBytes.Header(c.version, 2);
    Node(kBytes, c.version, {1});
    // AVObject picks the width of the flag from the version. If the reader took the other width,
    // the kind, the value and the closing words would all be read from the wrong offset.
    kBytes.Str("NiTestGeometry").AVObject(c.version, 0x0004, {}, "", true).U32(c.kind);
    // An unknown kind is followed by no value, so the reader may consume only the kind word before
    // the closing words.
    if (c.volume) kBytes.F32(2.5f);
    kBytes.U32(1).U32(0);
    ASSERT_TRUE(Load(kBytes));
    // Two records were read but only the root counts as a top object.
    ASSERT_EQ(m_kIn.GetObjectCount(), 1u);
    NiNode* pkRoot = NiKindCast<NiNode>(m_kIn.GetObjectAt(0));
    ASSERT_NE(pkRoot, nullptr);
    NiAVObject* pkGeom = pkRoot->GetAt(0);
    ASSERT_NE(pkGeom, nullptr);
    if (c.volume) {
      ASSERT_NE(pkGeom->GetModelCollisionVolume(), nullptr);
      EXPECT_EQ(static_cast<NiTestVolume*>(pkGeom->GetModelCollisionVolume())->m_fValue, 2.5f);
      // The file stores the model volume alone; the world volume has to be made while loading.
      EXPECT_NE(pkGeom->GetWorldCollisionVolume(), nullptr);
    } else {
      EXPECT_EQ(pkGeom->GetModelCollisionVolume(), nullptr);
      EXPECT_EQ(pkGeom->GetWorldCollisionVolume(), nullptr);
    }
  }
}

TEST_F(NiSceneStreamTest, ChildSlotsKeepTheirHolesAndEffectsTheirOrder) {
  NiRefPtr<NiNode> spNode = MAVO_NEW NiNode;
  spNode->SetChildAt(0, MAVO_NEW NiTestGeometry);
  // Setting slot 2 with nothing in slot 1 leaves a hole, and the array count becomes 3 although
  // there are only two children.
  spNode->SetChildAt(2, MAVO_NEW NiTestGeometry);
  Save(spNode);
  // The count is at offset 141 and its three links at 145, 149 and 153. The hole takes up a link
  // of its own, otherwise the second geometry would come back in slot 1.
  EXPECT_EQ(SavedU32(kNodeChildCount), 3u);
  EXPECT_EQ(SavedU32(kNodeChildCount + 4), 1u);
  EXPECT_EQ(SavedU32(kNodeChildCount + 8), kNull);
  EXPECT_EQ(SavedU32(kNodeChildCount + 12), 2u);
  ASSERT_TRUE(LoadSaved());
  NiNode* pkLoaded = NiKindCast<NiNode>(m_kIn.GetObjectAt(0));
  ASSERT_NE(pkLoaded, nullptr);
  EXPECT_EQ(pkLoaded->GetArrayCount(), 3u);
  EXPECT_EQ(pkLoaded->GetAt(1), nullptr);
  EXPECT_EQ(pkLoaded->GetAt(2)->GetParent(), pkLoaded);
  EXPECT_TRUE(pkLoaded->Equals(spNode));

  // Effects E1, E2 attached in that order are listed E2, E1 and written
  // E1, E2. The lights are also children (the effect list holds no
  // references): children are numbered first, E1 as 1 and E2 as 2.
  NiRefPtr<NiNode> spLit = MAVO_NEW NiNode;
  NiTestLight* pkE1 = MAVO_NEW NiTestLight;
  NiTestLight* pkE2 = MAVO_NEW NiTestLight;
  pkE1->SetName("E1");
  pkE2->SetName("E2");
  spLit->AddChild(pkE1);
  spLit->AddChild(pkE2);
  spLit->AttachEffect(pkE1);
  spLit->AttachEffect(pkE2);
  Save(spLit);
  EXPECT_EQ(SavedU32(kNodeChildCount), 2u);
  // The child part takes 4 bytes for the count and 8 for two links, so the effect count is at +12
  // and its links at +16 and +20. They read 1, 2, the reverse of the list, and inserting each at
  // the head on loading restores E2, E1.
  EXPECT_EQ(SavedU32(kNodeChildCount + 12), 2u);
  EXPECT_EQ(SavedU32(kNodeChildCount + 16), 1u);
  EXPECT_EQ(SavedU32(kNodeChildCount + 20), 2u);
  ASSERT_TRUE(LoadSaved());
  NiNode* pkLitLoaded = NiKindCast<NiNode>(m_kIn.GetObjectAt(0));
  auto* pkFirst = pkLitLoaded->GetEffectList().GetHead();
  EXPECT_STREQ(pkFirst->GetItem()->GetName(), "E2");
  EXPECT_STREQ(pkFirst->GetNext()->GetItem()->GetName(), "E1");
  // Attaching works in both directions: the light must also list the node it affects.
  EXPECT_TRUE(pkFirst->GetItem()->GetAffectedNodeList().Contains(pkLitLoaded));
}

TEST_F(NiSceneStreamTest, OldFilesAppendEffectsAndADoubledEffectLinkAttachesOnce) {
  const u32 uiVersion = 0x04010007;
  NiSceneBytes kBytes;
  kBytes.Header(uiVersion, 3);
  // The third effect link repeats record 1. Both lights are also children, which keeps them alive,
  // as the effect list holds no references.
  Node(kBytes, uiVersion, {1, 2}, {1, 2, 1});
  kBytes.Str("NiTestLight").AVObject(uiVersion, 0x0004, {});
  kBytes.Str("NiTestLight").AVObject(uiVersion, 0x0004, {});
  kBytes.U32(1).U32(0);
  ASSERT_TRUE(Load(kBytes));
  NiNode* pkNode = NiKindCast<NiNode>(m_kIn.GetObjectAt(0));
  ASSERT_NE(pkNode, nullptr);
  ASSERT_EQ(pkNode->GetEffectList().Count(), 2u);
  // This version adds effects at the tail, so the head is record 1, the light that was linked
  // twice.
  NiDynamicEffect* pkFirst = pkNode->GetEffectList().GetHead()->GetItem();
  NiDynamicEffect* pkSecond = pkNode->GetEffectList().GetHead()->GetNext()->GetItem();
  EXPECT_LT(pkFirst->GetIndex(), pkSecond->GetIndex());  // file order
  // The repeated link must not enter the node a second time on the light's side either.
  EXPECT_EQ(pkFirst->GetAffectedNodeList().Count(), 1u);
}

TEST_F(NiSceneStreamTest, CyclicAndMistypedLinksLeaveTheirSlotsEmpty) {
  struct Case {
    const char* name;
    std::vector<std::vector<u32>> children;  // per node
    // Expected slots of each node: its child's index, or -1 for empty.
    std::vector<std::vector<int>> slots;
  };
  // Only the link that would make a node its own ancestor is dropped. In "cycle below a branch"
  // node 0 holds 1 and 2, and node 2 holds 3; the link from 3 back to 2 closes the ring and
  // becomes an empty slot, while the other links stay. A link to something that is no scene
  // object, or past the last record, is treated the same way.
  const Case kCases[] = {
      {"self", {{0}}, {{-1}}},
      {"two nodes", {{1}, {0}}, {{1}, {-1}}},
      {"three nodes", {{1}, {2}, {0}}, {{1}, {2}, {-1}}},
      {"cycle below a branch", {{1, 2}, {}, {3}, {2}}, {{1, 2}, {}, {3}, {-1}}},
      {"link to a property", {{1}}, {{-1}}},
      {"link out of range", {{9}}, {{-1}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The property is written after the single node and so becomes record 1, the one the node's
    // link names.
    const bool bProperty = std::string(c.name) == "link to a property";
    const u32 uiCount = u32(c.children.size()) + (bProperty ? 1 : 0);
    NiSceneBytes kBytes;
    kBytes.Header(kCurrent, uiCount);
    for (size_t i = 0; i < c.children.size(); ++i) Node(kBytes, kCurrent, c.children[i], {}, "n" + std::to_string(i));
    if (bProperty) Property(kBytes, 1);
    kBytes.U32(1).U32(0);
    ASSERT_TRUE(Load(kBytes));
    NiNode* pkRoot = NiKindCast<NiNode>(m_kIn.GetObjectAt(0));
    ASSERT_NE(pkRoot, nullptr);
    // Every node of these files stays reachable from the root: find it by
    // the name it has in the file.
    std::vector<NiNode*> kNodes;
    for (size_t i = 0; i < c.children.size(); ++i) {
      const std::string kName = "n" + std::to_string(i);
      kNodes.push_back(NiKindCast<NiNode>(pkRoot->FindObjectByName(kName.c_str())));
      ASSERT_NE(kNodes.back(), nullptr) << kName;
    }
    for (size_t n = 0; n < kNodes.size(); ++n) {
      // The array count includes empty slots, so this shows that a refused link leaves a hole and
      // does not shorten the array.
      ASSERT_EQ(kNodes[n]->GetArrayCount(), c.slots[n].size());
      for (size_t s = 0; s < c.slots[n].size(); ++s) {
        if (c.slots[n][s] < 0) {
          EXPECT_EQ(kNodes[n]->GetAt(u32(s)), nullptr) << "node " << n << " slot " << s;
        } else {
          EXPECT_EQ(kNodes[n]->GetAt(u32(s)), kNodes[size_t(c.slots[n][s])]) << "node " << n << " slot " << s;
        }
      }
    }
    // Every pass over the loaded tree ends.
    pkRoot->Update(0.0f);
    pkRoot->PropagateProperties();
    // A search for a name that does not occur cannot stop early, so it has to walk the whole tree.
    EXPECT_EQ(pkRoot->FindObjectByName("none"), nullptr);
  }
}

TEST_F(NiSceneStreamTest, ASceneRoundTripsToAnEqualOne) {
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  spRoot->SetName("root");
  spRoot->SetTranslate(NiPoint3(1.0f, 2.0f, 3.0f));
  spRoot->SetScale(0.5f);
  spRoot->SetVelocity(NiPoint3(0.0f, 0.0f, -1.0f));
  NiTestGeometry* pkGeom = MAVO_NEW NiTestGeometry;
  pkGeom->SetAppCulled(true);
  pkGeom->SetCollisionPropagation(NiAVObject::USE_TRIANGLES);
  pkGeom->SetModelCollisionVolume(MAVO_NEW NiTestVolume(4.0f));
  // One property is put in two lists, to check that sharing survives the file.
  NiTestProperty* pkShared = MAVO_NEW NiTestProperty(NiProperty::FOG, 5);
  pkGeom->GetPropertyList().AddHead(pkShared);
  spRoot->GetPropertyList().AddHead(pkShared);
  spRoot->AddChild(pkGeom);
  Save(spRoot);
  ASSERT_TRUE(LoadSaved());
  NiNode* pkLoaded = NiKindCast<NiNode>(m_kIn.GetObjectAt(0));
  ASSERT_NE(pkLoaded, nullptr);
  EXPECT_TRUE(pkLoaded->Equals(spRoot));
  // Both objects must find the very same pointer; two equal copies would fail here.
  EXPECT_EQ(pkLoaded->GetPropertyByType(NiProperty::FOG), pkLoaded->GetAt(0)->GetPropertyByType(NiProperty::FOG));

  // Each compared field on its own makes the scenes differ.
  static_cast<NiTestVolume*>(pkGeom->GetModelCollisionVolume())->m_fValue = 4.5f;
  EXPECT_FALSE(pkLoaded->Equals(spRoot));
  // Put back first, so that the next inequality can come only from the collision propagation.
  static_cast<NiTestVolume*>(pkGeom->GetModelCollisionVolume())->m_fValue = 4.0f;
  pkGeom->SetCollisionPropagation(NiAVObject::CONTINUE);
  EXPECT_FALSE(pkLoaded->Equals(spRoot));
  pkGeom->SetCollisionPropagation(NiAVObject::USE_TRIANGLES);
  pkGeom->SetSelectiveUpdateTransforms(true);  // bits 4 to 15 are not compared
  spRoot->Update(1.0f);                        // nor are world values
  EXPECT_TRUE(pkLoaded->Equals(spRoot));
}

// Nesting: a file whose chain of nodes is as deep as the limit loads, and
// the walks over it (update, cloning, saving, destruction) run within the
// stack; one level more is refused before anything walks it.
TEST_F(NiSceneStreamTest, NodesNestedToTheLimitLoadAndDeeperAreRefused) {
  // The two rounds use 2048 levels, which must load, and 2049, which must not.
  for (const u32 uiDepth : {NiStream::kMaxNodeDepth, NiStream::kMaxNodeDepth + 1}) {
    SCOPED_TRACE(uiDepth);
    NiSceneBytes kBytes;
    kBytes.Header(kCurrent, uiDepth);
    // Node i links to i + 1 and the last node has no children, so the number of records is also
    // the depth of the chain.
    for (u32 i = 0; i < uiDepth; ++i)
      Node(kBytes, kCurrent, i + 1 < uiDepth ? std::vector<u32>{i + 1} : std::vector<u32>{});
    kBytes.U32(1).U32(0);
    if (uiDepth > NiStream::kMaxNodeDepth) {
      EXPECT_FALSE(Load(kBytes));
      EXPECT_EQ(NiStream::GetLastError(), u32(NiStream::kErrorTooDeep));
      EXPECT_STREQ(NiStream::GetLastErrorMessage(), "the file nests nodes deeper than 2048 levels");
      // A refused file leaves no objects behind in the stream.
      EXPECT_EQ(m_kIn.GetObjectCount(), 0u);
      continue;
    }
    ASSERT_TRUE(Load(kBytes));
    NiRefPtr<NiNode> spRoot = NiKindCast<NiNode>(m_kIn.GetObjectAt(0));
    ASSERT_NE(spRoot, nullptr);
    // From here spRoot alone keeps the chain alive, so clearing it after the save destroys all the
    // levels at once.
    m_kIn.RemoveAllTopObjects();
    spRoot->Update(0.0f);
    NiRefPtr<NiObject> spClone = spRoot->MakeClone();
    EXPECT_NE(spClone, nullptr);
    Save(spRoot);
    spRoot = nullptr;
    ASSERT_TRUE(LoadSaved());
    u32 uiLevels = 0;
    // Goes down through slot 0 and counts the nodes. The child count is tested first because the
    // last node has no slot 0 to look at.
    for (NiNode* pkAt = NiKindCast<NiNode>(m_kIn.GetObjectAt(0)); pkAt != nullptr;
         pkAt = pkAt->GetChildCount() != 0 ? NiKindCast<NiNode>(pkAt->GetAt(0)) : nullptr) {
      ++uiLevels;
    }
    EXPECT_EQ(uiLevels, uiDepth);
  }
}

}  // namespace
