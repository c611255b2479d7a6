/*
 * Checks names, extra data chains, controller chains, type records, cloning and viewer output,
 * with NiTestNode as the concrete object. AddExtraData, SetTarget and PrependController put a new
 * item at the head of its chain, so the tests add items in the reverse of the order they expect.
 * Saved data is checked two ways: RoundTrip loads it again for a comparison of objects, while the
 * record test compares raw bytes. The fixture registers the loaders before streams are used and
 * restores NiObject::cloneNameMode, the global that the clone tests change.
 */
#include "NiMain/NiObjectNET.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NiMain/NiExtraData.h"
#include "NiMain/NiStringExtraData.h"
#include "NiMain/NiVertWeightsExtraData.h"
#include "tests/NiMain/NiTestObjects.h"

namespace {

class NiObjectNETTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NiRegisterTestLoaders();
    // Saved since the clone tests overwrite this static. TearDown puts it back even when a failed
    // ASSERT leaves a test early, so one test's mode cannot reach the next.
    savedMode = NiObject::cloneNameMode;
  }
  void TearDown() override { NiObject::cloneNameMode = savedMode; }

  // Gives a null reference when loading fails, so callers assert on the result before using it.
  // The result is held by NiRefPtr before the reading stream goes away, and the optional bytes are
  // copied out before the buffer from SaveMemory is freed.
  static NiRefPtr<NiObject> RoundTrip(NiObject* object, std::vector<u8>* bytes = nullptr) {
    NiStream out;
    out.AddTopObject(object);
    u8* buffer = nullptr;
    u32 size = 0;
    EXPECT_TRUE(out.SaveMemory(buffer, size));
    if (bytes != nullptr) bytes->assign(buffer, buffer + size);
    NiStream in;
    NiRefPtr<NiObject> loaded;
    if (in.LoadMemory(buffer, size)) loaded = in.GetObjectAt(0);
    MAVOFree(buffer);
    return loaded;
  }

  // The size comes from strlen, so the terminating zero is not part of the payload ("abc" gives 3)
  // and a null pointer is not allowed.
  static NiExtraData* Plain(const char* payload) {
    NiExtraData* extra = MAVO_NEW NiExtraData;
    extra->SetPayload(payload, u32(std::strlen(payload)));
    return extra;
  }
  // The size is stored apart from the string and need not match its length: Text("xy", 5) keeps
  // both the 5 and a two-letter string. The record and equality tests depend on that.
  static NiStringExtraData* Text(const char* text, u32 size) {
    NiStringExtraData* extra = MAVO_NEW NiStringExtraData;
    extra->SetValue(text, size);
    return extra;
  }

  u32 savedMode = 0;
};

TEST_F(NiObjectNETTest, KindOfFollowsTheBaseRecords) {
  NiRefPtr<NiObject> text = MAVO_NEW NiStringExtraData;
  NiRefPtr<NiObject> node = MAVO_NEW NiTestNode;
  // kind asks whether the record belongs to the object's class or one of its bases, exact whether
  // it is the class itself. String extra data reaches NiObject through NiExtraData, so NiObjectNET
  // is no base of it; a null object fails both questions.
  struct Case {
    NiObject* object;
    const NiTypeRecord* record;
    bool kind, exact;
  } cases[] = {
      {text, &NiStringExtraData::ms_kRTTI, true, true}, {text, &NiExtraData::ms_kRTTI, true, false},
      {text, &NiObject::ms_kRTTI, true, false},         {text, &NiObjectNET::ms_kRTTI, false, false},
      {node, &NiTestNode::ms_kRTTI, true, true},        {node, &NiObjectNET::ms_kRTTI, true, false},
      {node, &NiObject::ms_kRTTI, true, false},         {node, &NiTimeController::ms_kRTTI, false, false},
      {nullptr, &NiObject::ms_kRTTI, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsKindOf(c.object, *c.record), c.kind) << c.record->GetName();
    EXPECT_EQ(IsExactKindOf(c.object, *c.record), c.exact) << c.record->GetName();
  }
  EXPECT_STREQ(NiObjectNET::ms_kRTTI.GetBaseRecord()->GetName(), "NiObject");
  EXPECT_EQ(NiObject::ms_kRTTI.GetBaseRecord(), nullptr);
}

TEST_F(NiObjectNETTest, NamesAndChainsSurviveARoundTrip) {
  for (const char* name : {"Root Node", static_cast<const char*>(nullptr)}) {
    NiRefPtr<NiTestNode> node = MAVO_NEW NiTestNode;
    node->SetName(name);
    NiVertWeightsExtraData* weights = MAVO_NEW NiVertWeightsExtraData;
    const f32 values[3] = {0.25f, 0.5f, 1.0f};
    weights->SetWeights(values, 3, 14);
    // The plain payload goes in last and so heads the chain, followed by the string and then the
    // weights, the order checked on the copy below.
    node->AddExtraData(weights);
    node->AddExtraData(Text("hello", 5));
    node->AddExtraData(Plain("12345"));
    // SetTarget also links the controller in front, so the one attached last, with phase 0.5, is
    // expected at the head of the copy's chain.
    NiTestController* second = MAVO_NEW NiTestController;
    second->SetTarget(node);
    NiTestController* first = MAVO_NEW NiTestController;
    first->SetPhase(0.5f);
    first->SetTarget(node);

    std::vector<u8> bytes;
    NiRefPtr<NiObject> loaded = RoundTrip(node, &bytes);
    ASSERT_NE(loaded, nullptr);
    auto* copy = NiKindCast<NiTestNode>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(node->Equals(copy));
    EXPECT_TRUE(copy->Equals(node));
    // For a null name the bytes are checked too. The offset is 48 bytes before the record, 4 for
    // the class name's length and the 10 letters of NiTestNode, so the name length is read at byte
    // 62.
    if (name == nullptr) {
      EXPECT_EQ(copy->GetName(), nullptr);
      // The node's record: class name, then a name length of 0.
      EXPECT_EQ(NiDecodeLE32(&bytes[48 + 4 + 10]), 0u);
    } else {
      EXPECT_STREQ(copy->GetName(), name);
    }
    ASSERT_EQ(NiExtraData::CountChain(copy->GetExtraData()), 3u);
    EXPECT_TRUE(IsExactKindOf(copy->GetExtraData(), NiExtraData::ms_kRTTI));
    EXPECT_EQ(std::memcmp(copy->GetExtraData()->GetPayload(), "12345", 5), 0);
    EXPECT_TRUE(IsExactKindOf(copy->GetExtraData()->GetNext(), NiStringExtraData::ms_kRTTI));
    auto* weights2 = NiKindCast<NiVertWeightsExtraData>(copy->GetExtraData()->GetNext()->GetNext());
    ASSERT_NE(weights2, nullptr);
    EXPECT_EQ(weights2->GetVertexCount(), 3u);
    EXPECT_EQ(weights2->GetWeights()[2], 1.0f);
    ASSERT_EQ(NiTimeController::CountChain(copy->GetControllers()), 2u);
    EXPECT_EQ(copy->GetControllers()->GetPhase(), 0.5f);
    EXPECT_EQ(copy->GetControllers()->GetTarget(), copy);
    EXPECT_EQ(copy->GetControllers()->GetNext()->GetTarget(), copy);
  }
}

// The extra data records: a payload only for exactly NiExtraData, a string
// after the base record, a weight count and nothing more for no weights.
TEST_F(NiObjectNETTest, ExtraDataRecords) {
  auto record = [](NiExtraData* extra) {
    NiStream out;
    out.AddTopObject(extra);
    u8* buffer = nullptr;
    u32 size = 0;
    out.SaveMemory(buffer, size);
    // Cuts off the 48 bytes before the record and the 8 after it. This holds only while the stream
    // has a single object, so the extra data passed in must have no next link.
    std::vector<u8> bytes(buffer + 48, buffer + size - 8);  // the one record
    MAVOFree(buffer);
    return bytes;
  };
  NiRefPtr<NiExtraData> plain = Plain("abcde");
  NiRefPtr<NiStringExtraData> text = Text("xy", 5);
  NiRefPtr<NiVertWeightsExtraData> none = MAVO_NEW NiVertWeightsExtraData;
  none->SetWeights(nullptr, 0, 0);
  EXPECT_EQ(record(plain), NifBytes().Str("NiExtraData").U32(0xFFFFFFFF).U32(5).Raw("abcde").bytes);
  EXPECT_EQ(record(text), NifBytes().Str("NiStringExtraData").U32(0xFFFFFFFF).U32(5).Str("xy").bytes);
  EXPECT_EQ(record(none), NifBytes().Str("NiVertWeightsExtraData").U32(0xFFFFFFFF).U32(0).U16(0).bytes);
  EXPECT_EQ(none->GetWeights(), nullptr);
}

TEST_F(NiObjectNETTest, EqualityRules) {
  // Items are added last to first because AddExtraData prepends, so a list of "1" and "2" gives a
  // chain with "1" at its head.
  auto chain = [](std::vector<NiExtraData*> items) {
    NiRefPtr<NiTestNode> node = MAVO_NEW NiTestNode;
    for (auto it = items.rbegin(); it != items.rend(); ++it) node->AddExtraData(*it);
    return node;
  };
  NiRefPtr<NiExtraData> a = Plain("abc"), b = Plain("abc"), c = Plain("abd");
  NiRefPtr<NiExtraData> sizeOnly = MAVO_NEW NiExtraData;
  NiRefPtr<NiStringExtraData> s1 = Text("same", 4), s2 = Text("same", 4), s3 = Text("same", 9);
  s1->SetNext(Plain("x"));  // next links do not count for string extra data
  NiRefPtr<NiStringExtraData> n1 = Text(nullptr, 0), n2 = Text(nullptr, 0);
  struct Case {
    const char* what;
    NiObject* left;
    NiObject* right;
    bool equal;
  } cases[] = {
      {"same payload", a, b, true},
      {"other payload", a, c, false},
      {"payload and none", a, sizeOnly, false},
      {"null", a, nullptr, false},
      {"other class", a, s2, false},
      {"string extra data, next links differ", s1, s2, true},
      {"string extra data, sizes differ", s1, s3, false},
      {"string against plain", s2, a, false},
      {"null strings", n1, n2, true},
      {"string and null string", s2, n1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.left->Equals(c.right), c.equal) << c.what;

  EXPECT_FALSE(chain({Plain("1"), Plain("2")})->Equals(chain({Plain("1")})));
  EXPECT_TRUE(chain({Plain("1"), Plain("2")})->Equals(chain({Plain("1"), Plain("2")})));
  // The same payloads in the other order are unequal: position in the chain counts.
  EXPECT_FALSE(chain({Plain("1"), Plain("2")})->Equals(chain({Plain("2"), Plain("1")})));
  NiRefPtr<NiTestNode> named = chain({}), unnamed = chain({});
  named->SetName("n");
  // Asked from both sides, so the null name is once on the right and once on the left.
  EXPECT_FALSE(named->Equals(unnamed));
  EXPECT_FALSE(unnamed->Equals(named));
}

TEST_F(NiObjectNETTest, AddExtraDataPutsInFrontAndRemoveAllReleasesTheChain) {
  NiRefPtr<NiTestNode> node = MAVO_NEW NiTestNode;
  NiRefPtr<NiExtraData> first = Plain("1"), second = Plain("2");
  node->AddExtraData(first);
  node->AddExtraData(second);
  node->AddExtraData(nullptr);
  EXPECT_EQ(node->GetExtraData(), second.Get());
  EXPECT_EQ(second->GetNext(), first.Get());
  // One count is the local reference, the other the link from second.
  EXPECT_EQ(first->GetRefCount(), 2u);
  node->RemoveAllExtraData();
  EXPECT_EQ(node->GetExtraData(), nullptr);
  EXPECT_EQ(second->GetRefCount(), 1u);
  second = nullptr;  // the chain goes with its head
  EXPECT_EQ(first->GetRefCount(), 1u);
}

TEST_F(NiObjectNETTest, RemoveControllerKeepsTheRestInOrder) {
  const char* names[] = {"first", "middle", "last"};
  for (int removed = 0; removed < 3; ++removed) {
    NiRefPtr<NiTestNode> node = MAVO_NEW NiTestNode;
    NiRefPtr<NiTestController> items[3];
    // Prepending 2, 1, 0 leaves the chain as 0, 1, 2, and the phase doubles as the item's index
    // when the chain is read back.
    for (int i = 2; i >= 0; --i) {
      items[i] = MAVO_NEW NiTestController;
      items[i]->SetPhase(f32(i));
      node->PrependController(items[i]);
    }
    node->RemoveController(items[removed]);
    node->RemoveController(items[removed]);  // harmless the second time
    EXPECT_EQ(items[removed]->GetNext(), nullptr) << names[removed];
    // Back to the array's own reference: the chain has let go of the item, and the repeated
    // removal did not release it twice.
    EXPECT_EQ(items[removed]->GetRefCount(), 1u) << names[removed];
    std::vector<f32> left;
    for (NiTimeController* c = node->GetControllers(); c != nullptr; c = c->GetNext()) left.push_back(c->GetPhase());
    std::vector<f32> expected;
    for (int i = 0; i < 3; ++i) {
      if (i != removed) expected.push_back(f32(i));
    }
    EXPECT_EQ(left, expected) << names[removed];
  }
  // The last reference goes only when the removal is over.
  NiRefPtr<NiTestNode> node = MAVO_NEW NiTestNode;
  // Kept as a raw pointer, so the node holds the sole reference and the removal destroys the
  // controller; nothing may touch it afterwards.
  NiTestController* only = MAVO_NEW NiTestController;
  node->PrependController(only);
  node->RemoveController(only);
  EXPECT_EQ(node->GetControllers(), nullptr);
}

TEST_F(NiObjectNETTest, CloneNamesFollowTheMode) {
  // Mode 0 drops the name, 1 copies it and 2 copies it with a $ appended. A null name stays null
  // in modes 1 and 2, with no lone $ made from it.
  struct Case {
    u32 mode;
    const char* source;
    const char* clone;
  } cases[] = {
      {0, "Wheel", nullptr}, {1, "Wheel", "Wheel"}, {2, "Wheel", "Wheel$"},
      {1, nullptr, nullptr}, {2, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    NiObject::cloneNameMode = c.mode;
    NiRefPtr<NiTestNode> node = MAVO_NEW NiTestNode;
    node->SetName(c.source);
    NiRefPtr<NiObject> clone = node->MakeClone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(NiObject::GetCloneMap(), nullptr);
    const char* name = NiKindCast<NiTestNode>(clone)->GetName();
    if (c.clone == nullptr) {
      EXPECT_EQ(name, nullptr) << c.mode;
    } else {
      EXPECT_STREQ(name, c.clone) << c.mode;
    }
  }
}

TEST_F(NiObjectNETTest, CloneCopiesChainsAndRetargetsControllers) {
  NiObject::cloneNameMode = 1;
  NiRefPtr<NiTestNode> node = MAVO_NEW NiTestNode;
  node->SetName("car");
  node->AddExtraData(Text("b", 1));
  node->AddExtraData(Plain("a"));
  NiTestController* controller = MAVO_NEW NiTestController;
  controller->SetTarget(node);
  NiTestController* other = MAVO_NEW NiTestController;
  other->SetFrequency(2.0f);
  other->SetTarget(node);

  NiObject* raw = node->MakeClone();
  ASSERT_NE(raw, nullptr);
  // A fresh clone arrives with no references, so it has to go into a NiRefPtr to be owned, which
  // happens on the next line.
  EXPECT_EQ(raw->GetRefCount(), 0u);
  NiRefPtr<NiTestNode> clone = NiKindCast<NiTestNode>(raw);
  EXPECT_TRUE(node->Equals(clone));  // same chains, in the same order
  EXPECT_NE(clone->GetExtraData(), node->GetExtraData());
  ASSERT_EQ(NiTimeController::CountChain(clone->GetControllers()), 2u);
  // The controller attached last heads the chain; finding its frequency first shows that cloning
  // kept the order and did not reverse it.
  EXPECT_EQ(clone->GetControllers()->GetFrequency(), 2.0f);
  for (NiTimeController* c = clone->GetControllers(); c != nullptr; c = c->GetNext()) {
    EXPECT_EQ(c->GetTarget(), clone.Get());
  }
  // A controller cloned on its own has no clone of its target to go to.
  NiRefPtr<NiObject> lone = controller->MakeClone();
  EXPECT_EQ(NiKindCast<NiTimeController>(lone)->GetTarget(), nullptr);
}

TEST_F(NiObjectNETTest, ViewerStrings) {
  NiRefPtr<NiTestNode> node = MAVO_NEW NiTestNode;
  NiRefPtr<NiStringExtraData> text = Text("hi", 2);
  node->AddExtraData(text);
  std::vector<std::string> lines = NiViewerLines(node);
  // Three lines for NiObject, two for NiObjectNET, then two each for the NiExtraData and
  // NiStringExtraData parts of the attached item: a node also lists its extra data.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "--- NiObject ---");
  EXPECT_EQ(lines[1].rfind("this = ", 0), 0u);
  EXPECT_EQ(lines[2], "m_uiRefCount = 1");
  EXPECT_EQ(lines[3], "--- NiObjectNET ---");
  EXPECT_EQ(lines[4], "m_pName = NULL");
  EXPECT_EQ(lines[5], "--- NiExtraData ---");
  EXPECT_EQ(lines[6], "m_uiSize = 2");
  EXPECT_EQ(lines[7], "--- NiStringExtraData ---");
  EXPECT_EQ(lines[8], "m_pString = hi");
  node->SetName("n");
  EXPECT_EQ(NiViewerLines(node)[4], "m_pName = n");

  NiRefPtr<NiVertWeightsExtraData> weights = MAVO_NEW NiVertWeightsExtraData;
  EXPECT_EQ(NiViewerLines(weights),
            (std::vector<std::string>{"--- NiExtraData ---", "m_uiSize = 0", "--- NiVertWeightsExtraData ---"}));
}

}  // namespace
