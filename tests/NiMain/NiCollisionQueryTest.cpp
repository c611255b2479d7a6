// The node-level collision query: the decision flags from the two modes,
// the bound result and the in-self-test flag; the walk's descents, its
// three final steps and its early end, seen through scene objects that
// record how the questions reach them; the bound result handed down once;
// and the sphere contact reported for two plain nodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NiMain/NiCollisionQuery.h"
#include "NiMain/NiCollisionRegistration.h"
#include "tests/NiMain/NiGeometryTestObjects.h"

namespace {

constexpr u32 kNone = NiAVObject::PROPAGATE_NONE;
constexpr u32 kTri = NiAVObject::USE_TRIANGLES;
constexpr u32 kObb = NiAVObject::USE_OBBS;  // no volume: effective mode 5
constexpr u32 kCont = NiAVObject::CONTINUE;

// One question as it reached a recording object.
struct Ask {
  std::string m_kLine;  // "<form> <self>(<first object>,<second object>)"
  NiCollisionMember m_kFirst;
  NiCollisionMember m_kSecond;
};
std::vector<Ask> g_kAsks;

std::string NameOf(const NiAVObject* pkObject) {
  return pkObject != nullptr && pkObject->GetName() != nullptr ? pkObject->GetName() : "?";
}

void Record(char cForm, const NiAVObject* pkSelf, const NiCollisionMember* pkFirst, const NiCollisionMember* pkSecond) {
  std::string kLine = std::string(1, cForm) + " " + NameOf(pkSelf) + "(" + NameOf(pkFirst->m_pkObject) + "," +
                      NameOf(pkSecond->m_pkObject) + ")";
  g_kAsks.push_back({kLine, *pkFirst, *pkSecond});
}

std::vector<std::string> Lines() {
  std::vector<std::string> kLines;
  for (const Ask& kAsk : g_kAsks) kLines.push_back(kAsk.m_kLine);
  return kLines;
}

// A node that records its questions and answers m_iAnswer, or passes them
// on to the node's own operations.
class RecordingNode : public NiNode {
 public:
  explicit RecordingNode(const char* pcName, u32 uiMode) {
    SetName(pcName);
    SetCollisionPropagation(uiMode);
  }
  int FindCollisions(f32 fTime, NiCollisionMember* pkFirst, NiCollisionMember* pkSecond) override {
    Record('F', this, pkFirst, pkSecond);
    return m_bPassOn ? NiNode::FindCollisions(fTime, pkFirst, pkSecond) : m_iAnswer;
  }
  int TestCollisions(f32 fTime, NiCollisionMember* pkFirst, NiCollisionMember* pkSecond) override {
    Record('T', this, pkFirst, pkSecond);
    return m_bPassOn ? NiNode::TestCollisions(fTime, pkFirst, pkSecond) : m_iAnswer;
  }
  int m_iAnswer = 0;
  bool m_bPassOn = false;
};

// Triangle geometry that records its questions.
class RecordingGeom : public NiTestTriGeom {
 public:
  explicit RecordingGeom(const char* pcName, u32 uiMode) {
    SetName(pcName);
    SetCollisionPropagation(uiMode);
  }
  int FindCollisions(f32, NiCollisionMember* pkFirst, NiCollisionMember* pkSecond) override {
    Record('F', this, pkFirst, pkSecond);
    return m_iAnswer;
  }
  int TestCollisions(f32, NiCollisionMember* pkFirst, NiCollisionMember* pkSecond) override {
    Record('T', this, pkFirst, pkSecond);
    return m_iAnswer;
  }
  int m_iAnswer = 0;
};

// A scene object that is neither a node nor triangle geometry.
class RecordingLeaf : public NiAVObject {
 public:
  explicit RecordingLeaf(const char* pcName, u32 uiMode) {
    SetName(pcName);
    SetCollisionPropagation(uiMode);
  }
  NiObject* NewClone() override { return nullptr; }
  int FindCollisions(f32, NiCollisionMember* pkFirst, NiCollisionMember* pkSecond) override {
    Record('F', this, pkFirst, pkSecond);
    return 0;
  }
  int TestCollisions(f32, NiCollisionMember* pkFirst, NiCollisionMember* pkSecond) override {
    Record('T', this, pkFirst, pkSecond);
    return 0;
  }
};

class NiCollisionQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NiRegisterGeometryTestClasses();
    NiRegisterCollisionClasses();
    g_kAsks.clear();
  }
  NiCollisionHooksGuard m_kCollisionGuard{NiGetTriBasedGeomHooks()};

  // A record as a group makes it, with the bound result handed down.
  static NiCollisionMember Member(NiAVObject* pkObject, u32 uiBound = 2, u32 uiInSelfTest = 0) {
    return NiCollisionMember{uiInSelfTest, uiBound, pkObject, pkObject, 7, 9};
  }
};

// Flags of the classification.
constexpr u32 SELF = 1, BOUND = 2, FIRST = 4, SECOND = 8;

struct ClassifyCase {
  u32 m_uiS;
  u32 m_uiH;
  u32 m_uiA;  // stored modes; USE_OBBS counts as 5 (no volume)
  u32 m_uiB;
  bool m_bBIsNode;
  u32 m_uiFlags;
};

TEST_F(NiCollisionQueryTest, ClassifyModesTable) {
  const ClassifyCase kCases[] = {
      // Not in a self test. A NONE.
      {0, 0, kNone, kNone, true, 0},
      {0, 1, kNone, kNone, true, BOUND},
      {0, 0, kNone, kCont, true, SELF},
      {0, 1, kNone, kCont, true, SELF | BOUND},
      {0, 0, kNone, kObb, true, SELF},
      {0, 1, kNone, kObb, false, 0},
      {0, 0, kNone, kTri, true, 0},
      {0, 1, kNone, kTri, true, SELF},
      // A CONTINUE.
      {0, 1, kCont, kNone, true, FIRST | SELF},
      {0, 1, kCont, kNone, false, FIRST},
      {0, 0, kCont, kNone, true, FIRST},
      {0, 0, kCont, kCont, false, FIRST | SELF},
      {0, 1, kCont, kObb, true, FIRST | SELF},
      {0, 0, kCont, kObb, true, FIRST},
      {0, 0, kCont, 4, true, FIRST},
      {0, 1, kCont, 4, false, FIRST | SELF},
      // A without a volume (a stored 5 counts the same).
      {0, 1, kObb, kNone, true, FIRST},
      {0, 0, kObb, kCont, true, FIRST | SELF},
      {0, 0, 5, kObb, false, FIRST | SELF},
      {0, 0, kObb, 6, true, FIRST},
      {0, 1, kObb, 6, true, FIRST | SELF},
      // Any other A.
      {0, 0, kTri, kNone, true, 0},
      {0, 1, kTri, kNone, true, FIRST},
      {0, 0, kTri, kCont, true, SELF},
      {0, 1, 7, kCont, true, SELF | FIRST},
      {0, 1, kTri, kObb, true, FIRST},
      {0, 0, 6, 7, true, 0},
      {0, 1, kTri, kTri, false, FIRST},
      // In the self test: no bound contact, descend into a CONTINUE second.
      {1, 0, kNone, kCont, true, SECOND},
      {1, 0, kObb, kNone, true, 0},
      {1, 0, kTri, kCont, true, SECOND},
      {1, 0, kCont, kTri, true, 0},
      // In the self test with contact.
      {1, 1, kNone, kNone, true, BOUND},
      {1, 1, kCont, kCont, true, SECOND | BOUND},
      {1, 1, kNone, kTri, false, SECOND},
      {1, 1, kObb, kNone, true, 0},
      {1, 1, kObb, kCont, true, SECOND},
      {1, 1, kTri, kNone, true, FIRST},
      {1, 1, 4, kCont, true, FIRST},
  };
  for (const ClassifyCase& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "S " << c.m_uiS << " H " << c.m_uiH << " A " << c.m_uiA << " B " << c.m_uiB
                                      << (c.m_bBIsNode ? " node" : " leaf"));
    NiRefPtr<NiNode> spFirst = MAVO_NEW RecordingNode("a", c.m_uiA);
    NiRefPtr<NiAVObject> spSecond = c.m_bBIsNode ? static_cast<NiAVObject*>(MAVO_NEW RecordingNode("b", c.m_uiB))
                                                 : static_cast<NiAVObject*>(MAVO_NEW RecordingLeaf("b", c.m_uiB));
    NiCollisionMember kFirst = Member(spFirst, c.m_uiH, c.m_uiS);
    NiCollisionMember kSecond = Member(spSecond);
    NiCollisionQuery kQuery(&kFirst, &kSecond, 1.0f);
    kQuery.ClassifyModes();
    const u32 uiFlags = (kQuery.GetSelfTest() ? SELF : 0) | (kQuery.GetBoundContact() ? BOUND : 0) |
                        (kQuery.GetDescendFirst() ? FIRST : 0) | (kQuery.GetDescendSecond() ? SECOND : 0);
    EXPECT_EQ(uiFlags, c.m_uiFlags);
  }
}

// Descending into the first object: children in slot order, empty slots
// and mode-4 children skipped, each with a fresh record for the child.
TEST_F(NiCollisionQueryTest, DescentsSkipEmptyAndUnusedChildren) {
  NiRefPtr<NiNode> spFirst = MAVO_NEW RecordingNode("n", kCont);
  spFirst->SetChildAt(0, MAVO_NEW RecordingNode("c0", kNone));
  spFirst->SetChildAt(2, MAVO_NEW RecordingNode("c2", 4));
  spFirst->SetChildAt(3, MAVO_NEW RecordingGeom("c3", kTri));
  NiRefPtr<NiAVObject> spSecond = MAVO_NEW RecordingLeaf("x", kNone);
  NiCollisionMember kFirst = Member(spFirst, 0);
  NiCollisionMember kSecond = Member(spSecond);
  NiCollisionQuery kQuery(&kFirst, &kSecond, 1.0f);
  EXPECT_EQ(kQuery.Test(), 0);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"T c0(c0,x)", "T c3(c3,x)"}));
  for (const Ask& kAsk : g_kAsks) {
    EXPECT_EQ(kAsk.m_kFirst.m_bInSelfTest, 0u);
    EXPECT_EQ(kAsk.m_kFirst.m_uiBoundResult, 2u);
    EXPECT_EQ(kAsk.m_kFirst.m_pkMember, spFirst);
    EXPECT_EQ(kAsk.m_kFirst.ObbDepthLimit, 7);
    EXPECT_EQ(kAsk.m_kFirst.ObbSplitThreshold, 9u);
    EXPECT_EQ(kAsk.m_kSecond.m_pkObject, spSecond);
  }

  // Descending into the second object (in a self test, bound result 0,
  // second CONTINUE): the first object asks itself against each child;
  // the yes/no form passes over children that are not nodes.
  NiRefPtr<NiNode> spNode = MAVO_NEW RecordingNode("a", kNone);
  NiRefPtr<NiNode> spOther = MAVO_NEW RecordingNode("b", kCont);
  spOther->SetChildAt(0, MAVO_NEW RecordingGeom("g", kTri));
  spOther->SetChildAt(2, MAVO_NEW RecordingNode("m4", 4));
  spOther->SetChildAt(3, MAVO_NEW RecordingNode("k", kTri));
  for (bool bReport : {true, false}) {
    g_kAsks.clear();
    NiCollisionMember kA = Member(spNode, 0, 1);
    NiCollisionMember kB = Member(spOther);
    NiCollisionQuery kDown(&kA, &kB, 1.0f);
    EXPECT_EQ(bReport ? kDown.Test() : kDown.Find(), 0);
    if (bReport) {
      EXPECT_EQ(Lines(), (std::vector<std::string>{"T a(a,g)", "T a(a,k)"}));
    } else {
      EXPECT_EQ(Lines(), (std::vector<std::string>{"F a(a,k)"}));
    }
    for (const Ask& kAsk : g_kAsks) EXPECT_EQ(kAsk.m_kSecond.m_pkMember, spOther);
  }
}

// The final steps with contact (bound result 1, in the self test so that
// the self test stays out of the way).
TEST_F(NiCollisionQueryTest, FinalStepsByObjectKinds) {
  // Step 4: a first object that is not a node asks itself.
  {
    g_kAsks.clear();
    NiRefPtr<NiAVObject> spLeaf = MAVO_NEW RecordingLeaf("l", kNone);
    NiRefPtr<NiNode> spNode = MAVO_NEW RecordingNode("b", kNone);
    NiCollisionMember kA = Member(spLeaf, 1, 1);
    NiCollisionMember kB = Member(spNode);
    NiCollisionQuery kQuery(&kA, &kB, 1.0f);
    kQuery.Test();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"T l(l,b)"}));
  }
  // Step 5: a leaf second object is asked with the records exchanged,
  // unless the first node is USE_TRIANGLES or USE_OBBS.
  for (u32 uiMode : {kNone, kCont, kTri, kObb}) {
    SCOPED_TRACE(uiMode);
    g_kAsks.clear();
    NiRefPtr<NiNode> spNode = MAVO_NEW RecordingNode("a", uiMode);
    NiRefPtr<NiAVObject> spGeom = MAVO_NEW RecordingGeom("g", kTri);
    NiCollisionMember kA = Member(spNode, 1, 1);
    NiCollisionMember kB = Member(spGeom);
    NiCollisionQuery kQuery(&kA, &kB, 1.0f);
    EXPECT_EQ(kQuery.Test(), 0);
    if (uiMode == kTri || uiMode == kObb) {
      EXPECT_TRUE(g_kAsks.empty());
    } else {
      EXPECT_EQ(Lines(), (std::vector<std::string>{"T g(g,a)"}));
    }
  }
}

// A USE_TRIANGLES node against a leaf geometry (not in a self test): the
// node's children are asked when the spheres meet; the leaf never is.
TEST_F(NiCollisionQueryTest, TrianglesNodeAgainstLeafDescendsOnly) {
  NiRefPtr<NiNode> spNode = MAVO_NEW RecordingNode("n", kTri);
  spNode->SetChildAt(0, MAVO_NEW RecordingGeom("c", kTri));
  NiRefPtr<NiAVObject> spGeom = MAVO_NEW RecordingGeom("g", kTri);
  for (u32 uiBound : {0u, 1u}) {
    g_kAsks.clear();
    NiCollisionMember kA = Member(spNode, uiBound);
    NiCollisionMember kB = Member(spGeom);
    NiCollisionQuery kQuery(&kA, &kB, 1.0f);
    EXPECT_EQ(kQuery.Test(), 0);
    EXPECT_EQ(Lines(), uiBound == 1 ? std::vector<std::string>{"T c(c,g)"} : std::vector<std::string>{});
  }
}

// Both nodes: the triangle-geometry children of a side without a volume
// answer, mode-4 ones included; other children are passed over.
TEST_F(NiCollisionQueryTest, BothNodesHandTheQuestionToGeometryChildren) {
  struct Case {
    u32 m_uiA, m_uiB;
    std::vector<std::string> m_kLines;
  };
  const Case kCases[] = {
      // Self test, then the descent into a's children (not the mode-4
      // one), then every geometry pair.
      {kObb, kObb, {"T a(a,b)", "T a0(a0,b)", "T a0(a0,b0)", "T a0(a0,b1)", "T a1(a1,b0)", "T a1(a1,b1)"}},
      {kObb, kCont, {"T a(a,b)", "T a0(a0,b)", "T a0(a0,b)", "T a1(a1,b)"}},
      {kNone, kObb, {"T a(a,b)", "T b0(b0,a)", "T b1(b1,a)"}},
      {kTri, kObb, {"T a0(a0,b)"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.m_uiA << " against " << c.m_uiB);
    g_kAsks.clear();
    NiRefPtr<NiNode> spA = MAVO_NEW RecordingNode("a", c.m_uiA);
    spA->SetChildAt(0, MAVO_NEW RecordingGeom("a0", kTri));
    spA->SetChildAt(1, MAVO_NEW RecordingNode("an", 4));
    spA->SetChildAt(3, MAVO_NEW RecordingGeom("a1", 4));
    NiRefPtr<NiNode> spB = MAVO_NEW RecordingNode("b", c.m_uiB);
    spB->SetChildAt(1, MAVO_NEW RecordingGeom("b0", kNone));
    spB->SetChildAt(2, MAVO_NEW RecordingLeaf("bl", kNone));
    spB->SetChildAt(3, MAVO_NEW RecordingGeom("b1", kObb));
    NiCollisionMember kA = Member(spA, 1);
    NiCollisionMember kB = Member(spB);
    NiCollisionQuery kQuery(&kA, &kB, 1.0f);
    EXPECT_EQ(kQuery.Test(), 0);
    EXPECT_EQ(Lines(), c.m_kLines);
  }
}

TEST_F(NiCollisionQueryTest, AnAnswerOfOneEndsTheWalk) {
  NiRefPtr<NiNode> spFirst = MAVO_NEW RecordingNode("n", kCont);
  RecordingGeom* pkStop = MAVO_NEW RecordingGeom("c0", kTri);
  spFirst->SetChildAt(0, pkStop);
  spFirst->SetChildAt(1, MAVO_NEW RecordingGeom("c1", kTri));
  NiRefPtr<NiAVObject> spSecond = MAVO_NEW RecordingLeaf("x", kNone);
  for (int iAnswer : {2, 1}) {
    g_kAsks.clear();
    pkStop->m_iAnswer = iAnswer;
    NiCollisionMember kA = Member(spFirst, 0);
    NiCollisionMember kB = Member(spSecond);
    NiCollisionQuery kQuery(&kA, &kB, 1.0f);
    // Only an answer of exactly 1 stops.
    EXPECT_EQ(kQuery.Test(), iAnswer == 1 ? 1 : 0);
    EXPECT_EQ(g_kAsks.size(), iAnswer == 1 ? 1u : 2u);
  }
}

// The bound result of a query is handed down to the self test it asks
// for, and read there once: the record is back at "to be computed" after.
TEST_F(NiCollisionQueryTest, BoundResultHandedDownOnce) {
  // Two nodes whose spheres meet within the span.
  NiRefPtr<RecordingNode> spA = MAVO_NEW RecordingNode("a", kNone);
  NiRefPtr<RecordingNode> spB = MAVO_NEW RecordingNode("b", kCont);
  spA->SetWorldBound(NiBound(NiPoint3(0, 0, 0), 1.0f));
  spB->SetWorldBound(NiBound(NiPoint3(3, 0, 0), 1.0f));
  spA->SetWorldVelocity(NiPoint3(1, 0, 0));
  spA->m_bPassOn = true;
  NiCollisionMember kA = Member(spA);
  NiCollisionMember kB = Member(spB);
  EXPECT_EQ(spA->TestCollisions(2.0f, &kA, &kB), 0);
  // The outer question, then the self test with H handed down.
  ASSERT_EQ(Lines(), (std::vector<std::string>{"T a(a,b)", "T a(a,b)"}));
  EXPECT_EQ(g_kAsks[1].m_kFirst.m_bInSelfTest, 1u);
  EXPECT_EQ(g_kAsks[1].m_kFirst.m_uiBoundResult, 1u);
  EXPECT_EQ(kA.m_bInSelfTest, 0u);
  EXPECT_EQ(kA.m_uiBoundResult, 2u);

  // A handed-down 1 is believed even where the spheres do not meet, once.
  spB->SetWorldBound(NiBound(NiPoint3(30, 0, 0), 1.0f));
  kA.m_uiBoundResult = 1;
  NiCollisionQuery kHanded(&kA, &kB, 2.0f);
  EXPECT_EQ(kHanded.GetBoundResult(), 1u);
  EXPECT_EQ(kA.m_uiBoundResult, 2u);
  NiCollisionQuery kComputed(&kA, &kB, 2.0f);
  EXPECT_EQ(kComputed.GetBoundResult(), 0u);
}

void ExpectNear(const NiPoint3& kActual, const NiPoint3& kExpected) {
  EXPECT_NEAR(kActual.x, kExpected.x, 1e-5f);
  EXPECT_NEAR(kActual.y, kExpected.y, 1e-5f);
  EXPECT_NEAR(kActual.z, kExpected.z, 1e-5f);
}

TEST_F(NiCollisionQueryTest, TwoPlainNodesReportTheirSphereContact) {
  std::vector<NiHeardContact>& kHeard = NiHeardContacts();
  // Radii 1 and 3; the spheres close at 2 per unit of time from a gap of 4.
  NiRefPtr<NiNode> spA = MAVO_NEW NiNode;
  NiRefPtr<NiNode> spB = MAVO_NEW NiNode;
  for (NiNode* pkNode : {spA.Get(), spB.Get()}) {
    pkNode->SetCollisionPropagation(kNone);
    pkNode->SetCollisionCallback(NiListenToContact);
  }
  spA->SetWorldBound(NiBound(NiPoint3(0, 0, 0), 1.0f));
  spB->SetWorldBound(NiBound(NiPoint3(8, 0, 0), 3.0f));
  spA->SetWorldVelocity(NiPoint3(1, 0, 0));
  spB->SetWorldVelocity(NiPoint3(-1, 0, 0));

  struct Case {
    f32 m_fSpan;
    int m_iFirstAnswer;
    int m_iAnswer;
    size_t m_uiHeard;
  };
  const Case kCases[] = {{1.5f, 0, 0, 0}, {3.0f, 0, 0, 2}, {3.0f, 1, 1, 2}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.m_fSpan);
    kHeard.clear();
    NiFirstContactAnswer() = c.m_iFirstAnswer;
    NiCollisionMember kA = Member(spA);
    NiCollisionMember kB = Member(spB);
    EXPECT_EQ(spA->TestCollisions(c.m_fSpan, &kA, &kB), c.m_iAnswer);
    EXPECT_EQ(spA->FindCollisions(c.m_fSpan, &kA, &kB), c.m_uiHeard != 0 ? 1 : 0);
    ASSERT_EQ(kHeard.size(), c.m_uiHeard);
    if (c.m_uiHeard == 0) continue;
    // Contact at 2: centres at 2 and 6; the point at the first radius'
    // share of the way. Both callbacks run, even after a non-zero answer;
    // the second sees the members and normals exchanged.
    const NiHeardContact& kSelf = kHeard[0];
    EXPECT_EQ(kSelf.m_pkSelf, spA);
    EXPECT_EQ(kSelf.m_pkOther, spB);
    EXPECT_NEAR(kSelf.m_fTime, 2.0f, 1e-5f);
    ExpectNear(kSelf.m_kPoint, NiPoint3(3, 0, 0));
    ExpectNear(kSelf.m_kNormal0, NiPoint3(1, 0, 0));
    ExpectNear(kSelf.m_kNormal1, NiPoint3(-1, 0, 0));
    const NiHeardContact& kOther = kHeard[1];
    EXPECT_EQ(kOther.m_pkSelf, spB);
    EXPECT_EQ(kOther.m_pkOther, spA);
    EXPECT_EQ(kOther.m_pkPart0, spA);
    EXPECT_EQ(kOther.m_pkPart1, spB);
    ExpectNear(kOther.m_kNormal0, NiPoint3(-1, 0, 0));
    ExpectNear(kOther.m_kNormal1, NiPoint3(1, 0, 0));
  }

  // A span of 0 only checks the overlap where the spheres are now.
  kHeard.clear();
  NiFirstContactAnswer() = 0;
  NiCollisionMember kA = Member(spA);
  NiCollisionMember kB = Member(spB);
  EXPECT_EQ(spA->TestCollisions(0.0f, &kA, &kB), 0);
  EXPECT_TRUE(kHeard.empty());
  spB->SetWorldBound(NiBound(NiPoint3(2, 0, 0), 3.0f));
  EXPECT_EQ(spA->TestCollisions(0.0f, &kA, &kB), 0);
  ASSERT_EQ(kHeard.size(), 2u);
  EXPECT_EQ(kHeard[0].m_fTime, 0.0f);
}

}  // namespace
