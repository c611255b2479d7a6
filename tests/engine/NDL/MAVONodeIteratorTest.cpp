// The depth-first scene walk: pre-order, empty slots, leaves, deep nesting,
// the restart after the end and a root that is not a node.
#include <gtest/gtest.h>

#include <vector>

#include "NiMain/NiCamera.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiSceneRegistration.h"
#include "engine/NDL/MAVONodeIterator.h"

namespace {

class NodeIterator : public ::testing::Test {
 protected:
  void SetUp() override { NiRegisterSceneClasses(); }

  // The objects of one walk, up to its null.
  static std::vector<NiAVObject*> Walk(CMAVONodeIterator& kIterator) {
    std::vector<NiAVObject*> kSeen;
    // The limit of 1000 turns a walk that never ends into a failed comparison instead of a hang.
    // The null that ends the loop is used up here, so the next Walk begins with a fresh call.
    for (NiAVObject* pkObject = kIterator.Next(); pkObject != nullptr && kSeen.size() < 1000;
         pkObject = kIterator.Next()) {
      kSeen.push_back(pkObject);
    }
    return kSeen;
  }
};

TEST_F(NodeIterator, PreOrderSkippingEmptySlotsThenAgainFromTheRoot) {
  // root -> a (-> a0, empty, a1), empty, b (a node without children), c
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  NiNode* pkA = MAVO_NEW NiNode;
  NiAVObject* pkA0 = MAVO_NEW NiNode;
  NiNode* pkA1Holder = MAVO_NEW NiNode;
  NiNode* pkB = MAVO_NEW NiNode;
  NiNode* pkC = MAVO_NEW NiNode;
  spRoot->AddChild(pkA);
  spRoot->AddChild(pkA1Holder);
  spRoot->AddChild(pkB);
  spRoot->AddChild(pkC);
  pkA->AddChild(pkA0);
  NiAVObject* pkGap = MAVO_NEW NiNode;
  pkA->AddChild(pkGap);
  NiNode* pkA1 = MAVO_NEW NiNode;
  pkA->AddChild(pkA1);
  // Removing a child after later ones were added leaves its slot empty in the middle of the array.
  pkA->RemoveChild(pkGap);
  spRoot->RemoveChild(pkA1Holder);
  // Confirms that the holes are really there; with closed-up arrays the walk would not meet an
  // empty slot.
  ASSERT_EQ(pkA->GetArrayCount(), 3u);
  ASSERT_EQ(spRoot->GetArrayCount(), 4u);

  CMAVONodeIterator kIterator(spRoot);
  const std::vector<NiAVObject*> kExpected = {spRoot, pkA, pkA0, pkA1, pkB, pkC};
  EXPECT_EQ(Walk(kIterator), kExpected);
  EXPECT_EQ(kIterator.GetDepth(), 0u);
  EXPECT_EQ(Walk(kIterator), kExpected) << "the call after the end starts again";
}

TEST_F(NodeIterator, DeeperThanTheStackGrowsIt) {
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  std::vector<NiAVObject*> kExpected = {spRoot};
  NiNode* pkNode = spRoot;
  // Seventy nested children put the deepest node 70 levels below the root, beyond both 32 and 64
  // stack entries.
  for (int i = 0; i < 70; ++i) {
    NiNode* pkChild = MAVO_NEW NiNode;
    pkNode->AddChild(pkChild);
    kExpected.push_back(pkChild);
    pkNode = pkChild;
  }
  // Comes after the whole chain in pre-order, so reaching it shows that the grown stack still
  // leads back to the root.
  NiNode* pkSibling = MAVO_NEW NiNode;
  spRoot->AddChild(pkSibling);
  kExpected.push_back(pkSibling);

  CMAVONodeIterator kIterator(spRoot);
  EXPECT_EQ(kIterator.GetStackCapacity(), 32u);
  EXPECT_EQ(Walk(kIterator), kExpected);
  // The stack grows by 32 at a time: 32, 64, 96. Doubling would have ended at 128.
  EXPECT_EQ(kIterator.GetStackCapacity(), 96u);
}

TEST_F(NodeIterator, ARootThatIsNotANode) {
  NiRefPtr<NiAVObject> spLeaf = MAVO_NEW NiCamera;
  CMAVONodeIterator kIterator(spLeaf);
  EXPECT_EQ(kIterator.Next(), spLeaf.Get());
  // Unlike a walk from a node, this one does not start again after its end; further calls keep
  // answering null.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(kIterator.Next(), nullptr);
  CMAVONodeIterator kNone(nullptr);
  EXPECT_EQ(kNone.Next(), nullptr);
  EXPECT_EQ(kNone.Next(), nullptr);
}

}  // namespace
