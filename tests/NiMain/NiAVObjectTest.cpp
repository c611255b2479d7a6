// Scene objects: world transforms and velocities, the full, selective and
// rigid update passes with their flags, bound merging, the effect pass,
// culling against the camera's planes and the collision hooks.
#include <gtest/gtest.h>

#include "tests/NiMain/NiSceneTestObjects.h"

namespace {

// Carries x to y.
NiMatrix3 QuarterTurnZ() { return NiMatrix3(0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f); }

// The trace is a static pointer on the controller class aimed at a member of the running test, so
// controllers in any scene a test builds log into that test's own vector. Both statics are put
// back after each test, which keeps one test's settings out of the next.
class NiAVObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NiRegisterSceneTestClasses();
    NiTestSceneController::ms_pkTrace = &m_kTrace;
  }
  void TearDown() override {
    // gtest destroys the fixture after each test, so a pointer left set here would dangle into a
    // dead m_kTrace.
    NiTestSceneController::ms_pkTrace = nullptr;
    NiAVObject::ms_bPropagateVelocity = 0;
  }
  // Makes a controller whose tag shows up in the trace when it runs. The transform mark is set
  // before SetTarget, so the target receives a fully set up controller. The helper holds no
  // reference itself; the returned raw pointer is only for further setup by the caller.
  static NiTestSceneController* AddController(NiObjectNET* pkTarget, const char* pcTag, bool bTransform = false) {
    NiTestSceneController* pkController = MAVO_NEW NiTestSceneController;
    pkController->m_kTag = pcTag;
    pkController->m_bTransform = bTransform;
    pkController->SetTarget(pkTarget);
    return pkController;
  }
  // Tags in the order the controllers ran, so comparing the whole vector checks both which ones
  // ran and their sequence.
  std::vector<std::string> m_kTrace;
};

TEST_F(NiAVObjectTest, NewObjectsStartWithTheirFlagsAndIdentityPlacement) {
  NiRefPtr<NiTestGeometry> spGeom = MAVO_NEW NiTestGeometry;
  NiRefPtr<NiNode> spNode = MAVO_NEW NiNode;
  EXPECT_EQ(spGeom->GetFlags(), 0x0084);
  EXPECT_EQ(spGeom->GetCollisionPropagation(), u32(NiAVObject::USE_OBBS));
  EXPECT_EQ(spNode->GetFlags(), 0x0184);
  EXPECT_TRUE(spGeom->GetRotate() == NiMatrix3::kIdentity);
  EXPECT_EQ(spGeom->GetScale(), 1.0f);
  EXPECT_TRUE(spGeom->GetPropertyList().IsEmpty());
  // The propagation mode shares the flag word with other bits. Storing 3 over 0x0085 gives 0x0087:
  // only 0x0002 is added, while bits 0 and 7 stay as set.
  spGeom->SetFlags(0x0085);
  spGeom->SetCollisionPropagation(3);
  EXPECT_EQ(spGeom->GetFlags(), 0x0087);
}

TEST_F(NiAVObjectTest, WorldTransformComposesTheParentsPlacement) {
  struct Case {
    const char* name;
    NiTransformRecord parent;
    NiTransformRecord local;
    NiPoint3 worldTranslate;
    f32 worldScale;
  };
  NiTransformRecord kScaled;
  kScaled.m_fScale = 2.0f;
  kScaled.m_kTranslate = NiPoint3(1.0f, 0.0f, 0.0f);
  NiTransformRecord kLocal;
  kLocal.m_kTranslate = NiPoint3(1.0f, 0.0f, 0.0f);
  kLocal.m_fScale = 3.0f;
  NiTransformRecord kTurned;
  kTurned.m_kRotate = QuarterTurnZ();
  kTurned.m_kTranslate = NiPoint3(0.0f, 0.0f, 5.0f);
  // World translation is the parent's translation plus its rotation and scale applied to the local
  // one. Scaled: 1 + 2 * 1 = 3, with scale 2 * 3 = 6. Turned: (1, 0, 0) becomes (0, 1, 0), and
  // adding (0, 0, 5) gives (0, 1, 5), with scale 1 * 3 = 3.
  const Case kCases[] = {
      {"scaled parent", kScaled, kLocal, NiPoint3(3.0f, 0.0f, 0.0f), 6.0f},
      {"turned parent", kTurned, kLocal, NiPoint3(0.0f, 1.0f, 5.0f), 3.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    NiRefPtr<NiNode> spParent = MAVO_NEW NiNode;
    // Only the root sits in a smart pointer. The child is kept alive by its parent, so the raw
    // pointer holds good for as long as spParent does.
    NiTestGeometry* pkChild = MAVO_NEW NiTestGeometry;
    spParent->AddChild(pkChild);
    spParent->SetLocalTransform(c.parent);
    pkChild->SetLocalTransform(c.local);
    spParent->Update(0.0f);
    EXPECT_NEAR(pkChild->GetWorldTranslate().x, c.worldTranslate.x, 1e-6f);
    EXPECT_NEAR(pkChild->GetWorldTranslate().y, c.worldTranslate.y, 1e-6f);
    EXPECT_NEAR(pkChild->GetWorldTranslate().z, c.worldTranslate.z, 1e-6f);
    EXPECT_EQ(pkChild->GetWorldScale(), c.worldScale);
    // The parent's rotation is the left factor. Rotation products don't commute in general, so the
    // order matters.
    EXPECT_TRUE(pkChild->GetWorldRotate() == c.parent.m_kRotate * c.local.m_kRotate);
  }
}

TEST_F(NiAVObjectTest, VelocityPropagatesOnlyWhileTheSwitchIsOn) {
  NiRefPtr<NiNode> spParent = MAVO_NEW NiNode;
  NiTestGeometry* pkChild = MAVO_NEW NiTestGeometry;
  spParent->AddChild(pkChild);
  spParent->SetRotate(QuarterTurnZ());
  spParent->SetScale(4.0f);
  spParent->SetVelocity(NiPoint3(0.0f, 0.0f, 1.0f));
  pkChild->SetVelocity(NiPoint3(1.0f, 0.0f, 0.0f));
  // A value no computation here would yield; finding it again after the first update proves the
  // child's world velocity was left alone.
  pkChild->SetWorldVelocity(NiPoint3(7.0f, 7.0f, 7.0f));

  spParent->Update(0.0f);
  EXPECT_TRUE(spParent->GetWorldVelocity() == NiPoint3(0.0f, 0.0f, 1.0f));  // a root always copies
  EXPECT_TRUE(pkChild->GetWorldVelocity() == NiPoint3(7.0f, 7.0f, 7.0f));

  NiAVObject::ms_bPropagateVelocity = 1;
  spParent->Update(0.0f);
  // Rotated by the parent, not scaled, plus the parent's world velocity.
  EXPECT_NEAR(pkChild->GetWorldVelocity().x, 0.0f, 1e-6f);
  // The child's (1, 0, 0) turns into (0, 1, 0) and the parent's (0, 0, 1) is added, giving (0, 1,
  // 1). Had the parent's scale been applied, y would be 4.
  EXPECT_NEAR(pkChild->GetWorldVelocity().y, 1.0f, 1e-6f);
  EXPECT_NEAR(pkChild->GetWorldVelocity().z, 1.0f, 1e-6f);
}

TEST_F(NiAVObjectTest, FullUpdateRunsPropertyThenOwnControllersAndMergesTheAncestorsBounds) {
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  NiNode* pkMid = MAVO_NEW NiNode;
  NiTestGeometry* pkLeaf = MAVO_NEW NiTestGeometry;
  spRoot->AddChild(pkMid);
  pkMid->AddChild(pkLeaf);
  NiTestProperty* pkProperty = MAVO_NEW NiTestProperty(NiProperty::MATERIAL);
  pkLeaf->GetPropertyList().AddHead(pkProperty);
  AddController(pkProperty, "property");
  AddController(pkLeaf, "own");
  AddController(spRoot, "root");
  spRoot->Update(1.0f);
  // A node runs its own controllers before going down to its children, and an object's property
  // controllers run before its own.
  EXPECT_EQ(m_kTrace, (std::vector<std::string>{"root", "property", "own"}));

  m_kTrace.clear();
  // With the second argument false the pass runs no controllers at all, neither those of objects
  // nor those of properties.
  spRoot->Update(2.0f, false);
  EXPECT_TRUE(m_kTrace.empty());

  // Updating the leaf alone re-merges the bounds of every ancestor.
  pkLeaf->SetTranslate(NiPoint3(10.0f, 0.0f, 0.0f));
  // The trace below lacks "root": an update started at the leaf runs the leaf's controllers and
  // touches the ancestors only for their bounds.
  pkLeaf->Update(3.0f);
  // Each ancestor has a single child, so merging leaves the leaf's sphere as it is: centre (10, 0,
  // 0), radius 1.
  EXPECT_TRUE(pkMid->GetWorldBound() == pkLeaf->GetWorldBound());
  EXPECT_TRUE(spRoot->GetWorldBound() == NiBound(NiPoint3(10.0f, 0.0f, 0.0f), 1.0f));
  EXPECT_EQ(m_kTrace, (std::vector<std::string>{"property", "own"}));
}

TEST_F(NiAVObjectTest, NodeBoundMergesChildrenWithAValidBoundOnly) {
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  NiTestGeometry* pkA = MAVO_NEW NiTestGeometry;
  NiTestGeometry* pkB = MAVO_NEW NiTestGeometry;
  NiTestLight* pkLight = MAVO_NEW NiTestLight;
  NiNode* pkEmpty = MAVO_NEW NiNode;
  spRoot->AddChild(pkA);
  spRoot->AddChild(pkLight);
  spRoot->AddChild(pkEmpty);
  spRoot->AddChild(pkB);
  pkA->SetTranslate(NiPoint3(-2.0f, 0.0f, 0.0f));
  pkB->SetTranslate(NiPoint3(2.0f, 0.0f, 0.0f));
  pkLight->SetTranslate(NiPoint3(100.0f, 0.0f, 0.0f));
  // A stale bound placed by hand on a childless node. It lies far from the two geometries, so
  // taking it into the merge would visibly shift the root's bound.
  pkEmpty->SetWorldBound(NiBound(NiPoint3(50.0f, 0.0f, 0.0f), 9.0f));
  spRoot->Update(0.0f);

  // Validity is a flag of its own, separate from the stored sphere. A reader must ask for it
  // first, since the sphere may hold an old value.
  EXPECT_FALSE(pkEmpty->HasValidWorldBound());
  EXPECT_TRUE(pkEmpty->GetWorldBound() == NiBound(NiPoint3(50.0f, 0.0f, 0.0f), 9.0f));  // kept
  NiBound kExpected = pkA->GetWorldBound();
  // The spheres of radius 1 at x = -2 and x = 2 span -3 to 3. They are merged in the order the
  // children were added, as the comparison below is exact.
  kExpected.Merge(pkB->GetWorldBound());
  EXPECT_TRUE(spRoot->HasValidWorldBound());
  EXPECT_TRUE(spRoot->GetWorldBound() == kExpected);

  // A node whose children are all lights is left out as well.
  NiRefPtr<NiNode> spLit = MAVO_NEW NiNode;
  spLit->AddChild(MAVO_NEW NiTestLight);
  spLit->Update(0.0f);
  EXPECT_FALSE(spLit->HasValidWorldBound());
}

// The four switches choose which controllers are attached before the flags are computed; the three
// masks are what each level must then show.
struct FlagCase {
  const char* name;
  bool leafTransformController;
  bool leafController;
  bool leafPropertyController;
  bool midTransformController;
  // Expected flag bits 4 to 7 of leaf, mid and root.
  u16 leaf;
  u16 mid;
  u16 root;
};

class NiSelectiveFlagTest : public NiAVObjectTest, public ::testing::WithParamInterface<FlagCase> {};

// A leaf that moves gets 0xB0, and its ancestors drop to 0x10, because a part moving inside a
// subtree makes it non-rigid. A leaf that only animates leaves all three at 0x90. If the middle
// node moves, it stays rigid and hands 0x20 down to the leaf (both 0xB0), while the root loses
// 0x80. The property bit 0x40 stays on the leaf and isn't passed up.
TEST_P(NiSelectiveFlagTest, FlagsFollowTheControllersBelow) {
  const FlagCase& c = GetParam();
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  NiNode* pkMid = MAVO_NEW NiNode;
  NiTestGeometry* pkLeaf = MAVO_NEW NiTestGeometry;
  // A sibling without controllers. It must read 0x80 in every case, as flags travel between
  // ancestors and descendants but not sideways.
  NiTestGeometry* pkStill = MAVO_NEW NiTestGeometry;
  spRoot->AddChild(pkMid);
  spRoot->AddChild(pkStill);
  pkMid->AddChild(pkLeaf);
  if (c.leafTransformController) AddController(pkLeaf, "t", true);
  if (c.leafController) AddController(pkLeaf, "c");
  if (c.leafPropertyController) {
    NiTestProperty* pkProperty = MAVO_NEW NiTestProperty(NiProperty::MATERIAL);
    pkLeaf->GetPropertyList().AddHead(pkProperty);
    AddController(pkProperty, "p");
  }
  if (c.midTransformController) AddController(pkMid, "m", true);
  bool bSelective = false;
  bool bRigid = true;
  // bSelective goes in as false and is read back afterwards: it ends true exactly when the root
  // itself received 0x10.
  spRoot->SetSelectiveUpdateFlags(bSelective, false, bRigid);
  EXPECT_EQ(pkLeaf->GetFlags() & 0x00F0, c.leaf);
  EXPECT_EQ(pkMid->GetFlags() & 0x00F0, c.mid);
  EXPECT_EQ(spRoot->GetFlags() & 0x00F0, c.root);
  EXPECT_EQ(pkStill->GetFlags() & 0x00F0, 0x0080);
  EXPECT_EQ(bSelective, (c.root & 0x0010) != 0);
}

// 0x10 selective, 0x20 transforms change, 0x40 property controllers,
// 0x80 rigid.
INSTANTIATE_TEST_SUITE_P(Cases, NiSelectiveFlagTest,
                         ::testing::Values(FlagCase{"still", false, false, false, false, 0x80, 0x80, 0x80},
                                           FlagCase{"leaf moves", true, false, false, false, 0xB0, 0x10, 0x10},
                                           FlagCase{"leaf animates", false, true, false, false, 0x90, 0x90, 0x90},
                                           FlagCase{"leaf property animates", false, false, true, false, 0xD0, 0x90,
                                                    0x90},
                                           FlagCase{"node moves", false, false, false, true, 0xB0, 0xB0, 0x10}),
                         [](const ::testing::TestParamInfo<FlagCase>& info) {
                           std::string name = info.param.name;
                           // gtest allows only letters, digits and underscores in parameter names,
                           // so "leaf moves" becomes "leaf_moves". The names must also stay unique
                           // within the suite.
                           for (char& ch : name) {
                             if (ch == ' ') ch = '_';
                           }
                           return name;
                         });

TEST_F(NiAVObjectTest, SelectivePassVisitsOnlyFlaggedObjectsAndRigidSubtreesMoveTheirModelBound) {
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  NiNode* pkMoving = MAVO_NEW NiNode;  // animated, its subtree rigid
  NiTestGeometry* pkInside = MAVO_NEW NiTestGeometry;
  NiTestGeometry* pkStill = MAVO_NEW NiTestGeometry;
  spRoot->AddChild(pkMoving);
  spRoot->AddChild(pkStill);
  pkMoving->AddChild(pkInside);
  AddController(pkMoving, "moving", true);
  AddController(pkInside, "inside");
  AddController(pkStill, "still-controller");
  pkInside->SetTranslate(NiPoint3(1.0f, 0.0f, 0.0f));
  bool bSelective = false;
  bool bRigid = true;
  // The selective pass relies on these flags, so they must be computed after the controllers are
  // attached and before UpdateSelective. Here pkStill gets the selective bit without 0x20, since
  // its controller doesn't change transforms.
  spRoot->SetSelectiveUpdateFlags(bSelective, false, bRigid);
  spRoot->Update(0.0f);
  // Needs the world placements from the update above. It gathers the subtree into one sphere in
  // the node's own space: centre (1, 0, 0), radius 1.
  pkMoving->ComputeModelBound();
  // The full update already ran every controller; clearing leaves only the selective pass in the
  // trace.
  m_kTrace.clear();

  // The controllers ran; nothing changed the placement yet, so move the
  // node by hand as its controller would.
  pkMoving->SetTranslate(NiPoint3(0.0f, 5.0f, 0.0f));
  // Moved as well, but without the 0x20 flag the selective pass doesn't recompute this leaf's
  // world transform.
  pkStill->SetTranslate(NiPoint3(0.0f, 0.0f, 9.0f));
  spRoot->UpdateSelective(1.0f);
  EXPECT_EQ(m_kTrace, (std::vector<std::string>{"moving", "inside", "still-controller"}));
  // The rigid node moved its model bound, not its child's merged bound.
  EXPECT_TRUE(pkMoving->GetWorldBound() == NiBound(NiPoint3(1.0f, 5.0f, 0.0f), 1.0f));
  EXPECT_TRUE(pkInside->GetWorldTranslate() == NiPoint3(1.0f, 5.0f, 0.0f));
  // The still leaf ran its controller but kept its old placement.
  EXPECT_TRUE(pkStill->GetWorldTranslate() == NiPoint3(0.0f, 0.0f, 0.0f));
}

TEST_F(NiAVObjectTest, EffectPassHandsLightsDownAndLeavesUnlitSubtreesWithoutAState) {
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  NiNode* pkLit = MAVO_NEW NiNode;
  NiNode* pkUnlit = MAVO_NEW NiNode;
  NiTestGeometry* pkA = MAVO_NEW NiTestGeometry;
  NiTestGeometry* pkB = MAVO_NEW NiTestGeometry;
  NiTestGeometry* pkDark = MAVO_NEW NiTestGeometry;
  spRoot->AddChild(pkLit);
  spRoot->AddChild(pkUnlit);
  pkLit->AddChild(pkA);
  pkLit->AddChild(pkB);
  pkUnlit->AddChild(pkDark);
  NiRefPtr<NiTestLight> spLater = MAVO_NEW NiTestLight(NiDynamicEffect::POINT_LIGHT);
  NiRefPtr<NiTestLight> spEarlier = MAVO_NEW NiTestLight(NiDynamicEffect::DIR_LIGHT);
  // Indices grow in order of creation, while the names follow the order of attaching: spLater is
  // made first but attached second. The ordering checks below rest on this.
  ASSERT_LT(spLater->GetIndex(), spEarlier->GetIndex());
  pkLit->AttachEffect(spEarlier);
  // Attaching from the light's side makes the same two-way pairing as AttachEffect on the node.
  spLater->AttachAffectedNode(pkLit);
  EXPECT_EQ(pkLit->GetEffectList().GetHead()->GetItem(), spLater.Get());  // newest first
  EXPECT_TRUE(spEarlier->GetAffectedNodeList().Contains(pkLit));

  // Plants a leftover state to show that the pass clears the shared static when it is done, so
  // nothing carries over to the next pass.
  NiDynamicEffectState::ms_spLastState = MAVO_NEW NiDynamicEffectState;
  spRoot->PropagateEffects();
  EXPECT_EQ(NiDynamicEffectState::ms_spLastState, nullptr);
  ASSERT_NE(pkA->m_spEffectState, nullptr);
  // Siblings under the same effects share one state object, not equal copies.
  EXPECT_EQ(pkA->m_spEffectState.Get(), pkB->m_spEffectState.Get());
  const NiDynamicEffectState::ListItem* pkItem = pkA->m_spEffectState->GetLightList();
  ASSERT_NE(pkItem, nullptr);
  EXPECT_EQ(pkItem->m_pkItem, spLater.Get());  // ascending index
  ASSERT_NE(pkItem->m_pkNext, nullptr);
  EXPECT_EQ(pkItem->m_pkNext->m_pkItem, spEarlier.Get());
  EXPECT_EQ(pkDark->m_spEffectState, nullptr);

  // A pass started below the lit node sees its effects, built root-up; a
  // light attached twice along the path is listed once.
  spRoot->AttachEffect(spEarlier);
  // spEarlier now hangs on both the root and pkLit. Starting at the leaf, the pass has to gather
  // effects from its ancestors, and the list must still hold just two entries.
  pkA->PropagateEffects();
  // Fetched again because the pass may have replaced the state that the old item belonged to.
  pkItem = pkA->m_spEffectState->GetLightList();
  ASSERT_NE(pkItem, nullptr);
  ASSERT_NE(pkItem->m_pkNext, nullptr);
  EXPECT_EQ(pkItem->m_pkNext->m_pkNext, nullptr);

  // Detaching from either side updates both lists.
  pkLit->DetachEffect(spLater);
  EXPECT_FALSE(spLater->GetAffectedNodeList().Contains(pkLit));
  spEarlier->DetachAffectedNode(spRoot);
  EXPECT_FALSE(spRoot->GetEffectList().Contains(spEarlier.Get()));
}

// Neither list keeps the other side alive: the node dies while the light still lists it, and the
// light dies while a node still lists it. Each destructor must therefore take its object out of
// the partner's list, or a dangling pointer would remain.
TEST_F(NiAVObjectTest, DestroyingANodeOrAnEffectBreaksThePairing) {
  NiRefPtr<NiTestLight> spLight = MAVO_NEW NiTestLight;
  {
    NiRefPtr<NiNode> spNode = MAVO_NEW NiNode;
    spNode->AttachEffect(spLight);
  }
  EXPECT_TRUE(spLight->GetAffectedNodeList().IsEmpty());
  NiRefPtr<NiNode> spNode = MAVO_NEW NiNode;
  NiRefPtr<NiTestLight> spOther = MAVO_NEW NiTestLight;
  spNode->AttachEffect(spOther);
  spNode->AttachEffect(spLight);
  // Drops the last reference. The other light stays attached, which shows that only the destroyed
  // one's entry is removed.
  spLight = nullptr;
  EXPECT_EQ(spNode->GetEffectList().Count(), 1u);
  EXPECT_EQ(spNode->GetEffectList().GetHead()->GetItem(), spOther.Get());
}

// Culling: a camera with two planes, x >= 0 (index 0) and x <= 10
// (index 1).
class NiCullTest : public NiAVObjectTest {
 protected:
  void SetUp() override {
    // gtest calls only the most derived SetUp, so the base version, which registers the classes
    // and sets the trace, has to be called by hand.
    NiAVObjectTest::SetUp();
    m_spCamera = MAVO_NEW NiTestCamera;
    m_spCamera->GetFrustumPlane(0) = NiPlane(NiPoint3(1.0f, 0.0f, 0.0f), 0.0f);
    // A plane's distance is normal · point - constant, positive on the inside. Here that is -x +
    // 10, so x = 4 gives 6 and x = 12 gives -2.
    m_spCamera->GetFrustumPlane(1) = NiPlane(NiPoint3(-1.0f, 0.0f, 0.0f), -10.0f);
    m_spCamera->SetPlaneCount(2);
    m_spCamera->SetActivePlaneCount(2);
  }
  NiRefPtr<NiTestCamera> m_spCamera;
};

TEST_F(NiCullTest, ObjectsOutsideAPlaneAreCulledAndTouchingFromOutsideCounts) {
  struct Case {
    const char* name;
    f32 x;
    bool appCulled;
    u32 activePlanes;
    int displayed;
  };
  // The bound has radius 1, and an object is culled once its distance to an active plane is -1 or
  // less. At x = 0.5 the distance to plane 0 is 0.5, so it shows; at -1 it is exactly -1 and is
  // culled; at 20 the distance to plane 1 is -10. With no active planes even x = -50 shows.
  const Case kCases[] = {
      {"inside", 5.0f, false, 2, 1},
      {"crossing", 0.5f, false, 2, 1},
      {"outside left", -3.0f, false, 2, 0},
      {"touching from outside", -1.0f, false, 2, 0},
      {"outside right", 20.0f, false, 2, 0},
      {"app culled", 5.0f, true, 2, 0},
      {"no active planes", -50.0f, false, 0, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    NiRefPtr<NiTestGeometry> spGeom = MAVO_NEW NiTestGeometry;
    spGeom->SetTranslate(NiPoint3(c.x, 0.0f, 0.0f));
    spGeom->SetAppCulled(c.appCulled);
    // Culling reads the world bound, so the update must follow SetTranslate and precede Cull.
    spGeom->Update(0.0f);
    m_spCamera->SetActivePlaneCount(c.activePlanes);
    spGeom->Cull(m_spCamera);
    EXPECT_EQ(spGeom->m_iDisplayed, c.displayed);
    // Culling marks passed planes on the camera while it works and must put both the marks and the
    // active count back, whether the object was shown or not.
    EXPECT_EQ(m_spCamera->GetPassedPlanes()[0], 0u);
    EXPECT_EQ(m_spCamera->GetActivePlaneCount(), c.activePlanes);
  }
}

TEST_F(NiCullTest, PlanesPassedByANodeAreNotTestedBelowItAndCountAgainForSiblings) {
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  NiNode* pkNode = MAVO_NEW NiNode;
  NiTestGeometry* pkChild = MAVO_NEW NiTestGeometry;
  NiTestGeometry* pkSibling = MAVO_NEW NiTestGeometry;
  spRoot->AddChild(pkNode);
  spRoot->AddChild(pkSibling);
  pkNode->AddChild(pkChild);
  pkChild->SetTranslate(NiPoint3(5.0f, 0.0f, 0.0f));
  pkSibling->SetTranslate(NiPoint3(-5.0f, 0.0f, 0.0f));
  // Must come before the bounds are set by hand, since an update would compute them anew.
  spRoot->Update(0.0f);
  // The node's bound lies wholly inside both planes; the child's is then
  // moved outside plane 0 by hand: below the node it is not tested again.
  pkChild->SetWorldBound(NiBound(NiPoint3(-5.0f, 0.0f, 0.0f), 1.0f));
  pkNode->SetWorldBound(NiBound(NiPoint3(5.0f, 0.0f, 0.0f), 1.0f));
  // With radius 100 the root crosses both planes and passes neither, so both are still active when
  // its children are reached. The node, at distance 5 from each plane with radius 1, then passes
  // both.
  spRoot->SetWorldBound(NiBound(NiPoint3(5.0f, 0.0f, 0.0f), 100.0f));
  spRoot->Cull(m_spCamera);
  EXPECT_EQ(pkChild->m_iDisplayed, 1);
  EXPECT_EQ(pkSibling->m_iDisplayed, 0);  // plane 0 active again for the sibling
  EXPECT_EQ(m_spCamera->GetPassedPlanes()[0], 0u);
  EXPECT_EQ(m_spCamera->GetActivePlaneCount(), 2u);

  // A node without a valid bound displays nothing.
  pkNode->SetFlags(u16(pkNode->GetFlags() & ~NiAVObject::WORLD_BOUND_VALID_MASK));
  // The display counter adds up over passes, so a count still at 1 means this second pass didn't
  // reach the child.
  spRoot->Cull(m_spCamera);
  EXPECT_EQ(pkChild->m_iDisplayed, 1);
}

TEST_F(NiAVObjectTest, CollisionCallbacksSeeThemselvesAsObjectZero) {
  // Static because a lambda must capture nothing to convert to a plain function pointer; clearing
  // it keeps repeated runs in one process independent.
  static std::vector<std::pair<NiAVObject*, f32>> s_kCalls;
  s_kCalls.clear();
  auto pfnCallback = [](NiCollisionRecord* pkRecord) {
    // Copies the values during the call, as the record is exchanged between the two callbacks.
    s_kCalls.emplace_back(pkRecord->m_pkObject0, pkRecord->m_kNormal0.x);
    return 0;
  };
  NiRefPtr<NiTestGeometry> spA = MAVO_NEW NiTestGeometry;
  NiRefPtr<NiTestGeometry> spB = MAVO_NEW NiTestGeometry;
  spA->SetCollisionCallback(pfnCallback);
  spB->SetCollisionCallback(pfnCallback);
  NiCollisionRecord kRecord;
  kRecord.m_pkObject0 = spA;
  kRecord.m_pkObject1 = spB;
  kRecord.m_pkPart0 = spA;
  kRecord.m_pkPart1 = spB;
  kRecord.m_kNormal0 = NiPoint3(1.0f, 0.0f, 0.0f);
  kRecord.m_kNormal1 = NiPoint3(2.0f, 0.0f, 0.0f);
  EXPECT_FALSE(NiAVObject::InvokeCollisionCallbacks(kRecord));
  ASSERT_EQ(s_kCalls.size(), 2u);
  // The cast gives the pair the vector's element type, so the two can be compared. Each object
  // finds itself in slot 0 together with its own normal: 1 for spA, 2 for spB.
  EXPECT_EQ(s_kCalls[0], std::make_pair(static_cast<NiAVObject*>(spA.Get()), 1.0f));
  EXPECT_EQ(s_kCalls[1], std::make_pair(static_cast<NiAVObject*>(spB.Get()), 2.0f));
  EXPECT_EQ(kRecord.m_pkObject0, spA.Get());
  EXPECT_EQ(kRecord.m_pkPart0, spA.Get());
  EXPECT_EQ(kRecord.m_kNormal0.x, 2.0f);  // the normals stay exchanged

  // spA's callback still returns 0, so a single non-zero result is enough to make the whole call
  // true.
  spB->SetCollisionCallback([](NiCollisionRecord*) { return 1; });
  EXPECT_TRUE(NiAVObject::InvokeCollisionCallbacks(kRecord));
}

TEST_F(NiAVObjectTest, BoundLevelTestsUseSpheresUnlessAVolumeIsGiven) {
  NiRefPtr<NiTestGeometry> spA = MAVO_NEW NiTestGeometry;
  NiRefPtr<NiTestGeometry> spB = MAVO_NEW NiTestGeometry;
  spB->SetTranslate(NiPoint3(5.0f, 0.0f, 0.0f));
  spA->Update(0.0f);
  spB->Update(0.0f);
  // Set after the update, because updating a root copies its local velocity over the world one.
  spA->SetWorldVelocity(NiPoint3(1.0f, 0.0f, 0.0f));
  // Centres 5 apart with radii 1 and 1 leave a gap of 3. At speed 1 the gap is still 1 after time
  // 2 and closes at exactly 3, where touching counts as a hit.
  EXPECT_FALSE(spA->TestBoundsCollision(spB, 2.0f));
  EXPECT_TRUE(spA->TestBoundsCollision(spB, 3.0f));

  // With a volume the volume pair test decides; no pair function is
  // installed, so nothing is found and the made sphere is not leaked.
  const int iLive = NiTestVolume::ms_iLive;
  spB->SetModelCollisionVolume(MAVO_NEW NiTestVolume(1.0f));
  // One volume handed in makes two live ones: the model volume and the world volume derived from
  // it.
  EXPECT_EQ(NiTestVolume::ms_iLive, iLive + 2);
  // The test volume's value shifts with the x translation: 1 + 5 = 6.
  EXPECT_EQ(static_cast<NiTestVolume*>(spB->GetWorldCollisionVolume())->m_fValue, 6.0f);
  EXPECT_FALSE(spA->TestBoundsCollision(spB, 3.0f));
  spB->SetTranslate(NiPoint3(7.0f, 0.0f, 0.0f));
  spB->Update(0.0f);
  // Called after the update so that it reads the new placement. It starts from the model volume
  // again: 1 + 7 = 8, not 6 + 7.
  spB->UpdateWorldCollisionVolume();
  EXPECT_EQ(static_cast<NiTestVolume*>(spB->GetWorldCollisionVolume())->m_fValue, 8.0f);
  spB = nullptr;
  // Releasing the object frees both of its volumes, bringing the count back to where it began.
  EXPECT_EQ(NiTestVolume::ms_iLive, iLive);
}

TEST_F(NiAVObjectTest, FindObjectByNameIsExactAndNodesSearchThemselvesFirst) {
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  NiNode* pkFirst = MAVO_NEW NiNode;
  NiTestGeometry* pkDeep = MAVO_NEW NiTestGeometry;
  NiTestGeometry* pkSecond = MAVO_NEW NiTestGeometry;
  spRoot->AddChild(pkFirst);
  spRoot->AddChild(pkSecond);
  pkFirst->AddChild(pkDeep);
  spRoot->SetName("same");
  pkDeep->SetName("x");
  pkSecond->SetName("x");
  EXPECT_EQ(spRoot->FindObjectByName("same"), spRoot.Get());
  // The search finishes the first child's subtree before turning to the next child, so the deeper
  // match wins over pkSecond.
  EXPECT_EQ(spRoot->FindObjectByName("x"), pkDeep);
  EXPECT_EQ(spRoot->FindObjectByName("X"), nullptr);
  // pkFirst was given no name, yet a null search must not match it.
  EXPECT_EQ(spRoot->FindObjectByName(nullptr), nullptr);
  EXPECT_EQ(pkFirst->FindObjectByName("x"), pkDeep);
}

}  // namespace
