// Particle systems from model files: the modifier chain, the particle system
// controller's emission, deaths, spawning, time reversal and removal, and
// its loading, saving and cloning.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NiAnimation/NiKeyframeController.h"
#include "NiAnimation/NiPSysController.h"
#include "NiAnimation/NiParticleModifier.h"
#include "NiAnimation/NiParticleRotation.h"
#include "NiAnimation/NiTextKeyExtraData.h"
#include "NiKeyTestSupport.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiParticleMeshes.h"
#include "NiMain/NiParticles.h"
#include "NiMain/NiRotatingParticles.h"
#include "NiMain/NiStream.h"
#include "NiParticleTestSupport.h"
#include "platform/os/OSRandom.h"

// A modifier that logs what the chain asks of it.
class NiTestModifier : public NiParticleModifier {
  NiDeclareRTTI

      public : struct Applied {
    int iId;
    f32 fTime;
  };
  // The record is copied and the position kept beside it, because the particle may be moved, or
  // its slot reused, before the test looks.
  struct Initialised {
    NiParticleRecord kRecord;
    NiPoint3 kVertex;
  };
  // The logs are static, so they cover every modifier of every system in a test, clones and loaded
  // ones included. SetUp empties them.
  static std::vector<Applied> ms_kApplied;
  static std::vector<Initialised> ms_kInitialised;

  // The default id is what Create uses. The class writes no id of its own, so a modifier read from
  // a stream has id 0, while NewClone passes the id on.
  explicit NiTestModifier(int iId = 0) : m_iId(iId) {}
  static NiObject* Create() { return MAVO_NEW NiTestModifier; }
  NiObject* NewClone() override {
    NiTestModifier* pkClone = MAVO_NEW NiTestModifier(m_iId);
    CopyMembersTo(pkClone);
    return pkClone;
  }
  int m_iId;

 protected:
  // The base class walks the chain and calls this on each member, so one entry is one member
  // reached for one particle in one step. The particle itself is left unchanged.
  bool ApplyOwn(NiParticleRecord&, f32 fTime) override {
    ms_kApplied.push_back({m_iId, fTime});
    return true;
  }
  void InitParticle(NiParticleRecord& kRecord) override {
    // Keeps its default when there is no controller, or when the controller has no particle
    // geometry as its target. The chain test initialises a record under just such a controller.
    NiPoint3 kVertex;
    if (GetController() != nullptr) {
      if (auto* pkTarget = NiKindCast<NiParticles>(GetController()->GetTarget())) {
        // The vertex is read at the moment of initialising, so the log shows where a particle was
        // born and not where the rest of the step took it.
        kVertex = pkTarget->GetParticlesData()->GetVertices()[kRecord.m_usVertexID];
      }
    }
    ms_kInitialised.push_back({kRecord, kVertex});
  }
};
NiImplementRTTI(NiTestModifier, NiParticleModifier);
std::vector<NiTestModifier::Applied> NiTestModifier::ms_kApplied;
std::vector<NiTestModifier::Initialised> NiTestModifier::ms_kInitialised;

namespace {

constexpr u32 kNull = NiStream::kNullLink;
// The same version that the header text in SceneFile spells out, one byte for each number: 4, 2,
// 1, 0.
constexpr u32 kCurrentVersion = 0x04020100;

class NiParticleSystemTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    NiRegisterAnimationTestClasses();
    // A stream creates objects by their class name, so the test modifier has to be registered
    // before a test loads a file that has one.
    NiStream::AddLoader("NiTestModifier", NiTestModifier::Create);
  }
  // One test also calls this between its cases, to seed the draws again and empty the logs.
  void SetUp() override {
    OSSeedRandom(1);
    NiTestModifier::ms_kApplied.clear();
    NiTestModifier::ms_kInitialised.clear();
  }
};

// Particle geometry over usCount slots with normals, colours and sizes, and
// a controller aimed at it with the key range 0 to 10.
NiParticleTestSystem MakeSystem(u16 usCount) {
  NiParticleTestSystem kSystem;
  kSystem.spParticles = MAVO_NEW NiParticles(usCount, NiFilled(usCount, NiPoint3()), NiFilled(usCount, NiPoint3()),
                                             NiFilled(usCount, NiColorRGBA()));
  kSystem.spController = MAVO_NEW NiParticleSystemController;
  // The range matters beyond looping: a static bound is computed over it when a system is loaded.
  kSystem.spController->SetKeyRange(0.0f, 10.0f);
  kSystem.spController->SetTarget(kSystem.spParticles);
  return kSystem;
}

// A started system with nothing to emit (emission starts at 100 s): its
// first update at time 0 only starts the clock.
NiParticleTestSystem StartedQuietSystem(u16 usCount) {
  NiParticleTestSystem kSystem = MakeSystem(usCount);
  // The tests built on this system stay well below 100 s, so live counts come only from particles
  // they place or spawn.
  kSystem.spController->SetEmitTimes(100.0f, 200.0f);
  kSystem.spController->SetUseBirthRate(true);
  kSystem.spController->Update(0.0f);
  return kSystem;
}

// The modifier chain.

std::vector<int> ChainIds(const NiParticleModifier* pkFirst) {
  std::vector<int> kIds;
  // The cast is unchecked, so this may only be used on chains made up of NiTestModifier alone.
  for (; pkFirst != nullptr; pkFirst = pkFirst->GetNext())
    kIds.push_back(static_cast<const NiTestModifier*>(pkFirst)->m_iId);
  return kIds;
}

TEST_F(NiParticleSystemTest, ChainAttachPrependsOnceAndDetachUnlinks) {
  NiRefPtr<NiParticleSystemController> spController = MAVO_NEW NiParticleSystemController;
  NiRefPtr<NiTestModifier> aspMembers[4];
  for (int i = 0; i < 4; ++i) aspMembers[i] = MAVO_NEW NiTestModifier(i + 1);
  // Attach puts a member at the front, so attaching 3, 2, 1 gives the order 1, 2, 3. The second
  // call for member 1 must not add it again, which would link it to itself.
  aspMembers[2]->Attach(spController);
  aspMembers[1]->Attach(spController);
  aspMembers[0]->Attach(spController);
  aspMembers[0]->Attach(spController);
  EXPECT_EQ(ChainIds(spController->GetModifiers()), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(aspMembers[0]->GetController(), spController.Get());

  // The whole chain runs from one call, in order; the last member answers 1.
  NiParticleRecord kRecord;
  EXPECT_TRUE(spController->GetModifiers()->Apply(kRecord, 2.5f));
  ASSERT_EQ(NiTestModifier::ms_kApplied.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(NiTestModifier::ms_kApplied[i].iId, i + 1);
    EXPECT_EQ(NiTestModifier::ms_kApplied[i].fTime, 2.5f);
  }
  spController->GetModifiers()->InitChain(kRecord);
  EXPECT_EQ(NiTestModifier::ms_kInitialised.size(), 3u);

  // A member not in the chain, a middle one, then the first.
  aspMembers[3]->SetController(spController);
  aspMembers[3]->Detach();
  EXPECT_EQ(ChainIds(spController->GetModifiers()), (std::vector<int>{1, 2, 3}));
  aspMembers[1]->Detach();
  EXPECT_EQ(ChainIds(spController->GetModifiers()), (std::vector<int>{1, 3}));
  // Detach unlinks a member from the one before it but leaves its own next link, so it still
  // points at member 3.
  EXPECT_EQ(aspMembers[1]->GetNext(), aspMembers[2].Get());
  // Removing the first member has no earlier link to mend; the controller's own pointer has to
  // move on instead.
  aspMembers[0]->Detach();
  EXPECT_EQ(ChainIds(spController->GetModifiers()), (std::vector<int>{3}));

  // A next link that would close a loop is refused.
  aspMembers[2]->SetNext(aspMembers[3]);
  // Member 3 already leads to member 4. Accepting this link would give walks such as the one in
  // ChainIds no end.
  aspMembers[3]->SetNext(aspMembers[2]);
  EXPECT_EQ(aspMembers[3]->GetNext(), nullptr);
}

TEST_F(NiParticleSystemTest, CloningTheFirstMemberClonesTheChainOntoTheClonedController) {
  NiParticleTestSystem kSystem = MakeSystem(8);
  for (int i = 3; i >= 1; --i) (MAVO_NEW NiTestModifier(i))->Attach(kSystem.spController);
  // Only the geometry is cloned by hand. Its controller and the controller's chain have to follow
  // from that.
  NiRefPtr<NiParticles> spClone = NiKindCast<NiParticles>(kSystem.spParticles->MakeClone());
  ASSERT_TRUE(spClone);
  auto* pkCloneController = NiKindCast<NiParticleSystemController>(spClone->GetControllers());
  ASSERT_NE(pkCloneController, nullptr);
  EXPECT_EQ(ChainIds(pkCloneController->GetModifiers()), (std::vector<int>{1, 2, 3}));
  for (NiParticleModifier* pkItem = pkCloneController->GetModifiers(); pkItem != nullptr; pkItem = pkItem->GetNext()) {
    // Each cloned member has to be pointed at the cloned controller. One that still named the
    // source would work on the wrong particles.
    EXPECT_EQ(pkItem->GetController(), pkCloneController);
  }
  EXPECT_NE(pkCloneController->GetModifiers(), kSystem.spController->GetModifiers());
  EXPECT_TRUE(kSystem.spController->GetModifiers()->Equals(pkCloneController->GetModifiers()));

  // Cloned alone, a member has no controller to point at.
  NiRefPtr<NiObject> spAlone = kSystem.spController->GetModifiers()->MakeClone();
  EXPECT_EQ(static_cast<NiParticleModifier*>(spAlone.Get())->GetController(), nullptr);
}

// Emission.

TEST_F(NiParticleSystemTest, EmissionRatesCountsAndTheFreeSlot) {
  // Without a birth rate the rate is the pool size over the lifespan or the emit time, whichever
  // is shorter: 20 / 2 = 10 per second in one case and 20 / 5 = 4 in the other. The count after 1
  // s is the rate plus the extra first particle, so 11 and 5.
  const struct {
    const char* pcName;
    u16 usCount;
    bool bUseBirthRate;
    f32 fBirthRate;
    f32 fLifeSpan;
    // Emission ends at the stop time even when the step goes further: 10 per second up to 0.5
    // gives 5 and the first one, and the last emission time stays at 0.5.
    f32 fEmitStart, fEmitStop;
    f32 fSecondTime;
    u16 usExpectedLive;
    f32 fExpectedEmission;
  } akCases[] = {
      // The first step emits one extra particle; the rest follow the rate.
      {"birth rate", 64, true, 10.0f, 100.0f, 0.0f, 10.0f, 1.0f, 11, 1.0f},
      {"pool size over lifespan", 20, false, 0.0f, 2.0f, 0.0f, 10.0f, 1.0f, 11, 1.0f},
      {"pool size over emit time", 20, false, 0.0f, 20.0f, 0.0f, 5.0f, 1.0f, 5, 1.0f},
      // 2.5 due: 2 emitted, the emission time advances by 2 / 2.5 only.
      {"half carried", 64, true, 2.5f, 100.0f, 0.0f, 10.0f, 1.0f, 3, 0.8f},
      {"one slot stays free", 8, true, 100.0f, 100.0f, 0.0f, 10.0f, 1.0f, 7, 1.0f},
      // No rate: nothing from the rate, the emission time follows the step.
      {"rate 0", 64, true, 0.0f, 100.0f, 0.0f, 10.0f, 1.0f, 1, 1.0f},
      // No lifespan: no rate, and the first particle dies at once.
      {"no lifespan", 20, false, 0.0f, 0.0f, 0.0f, 10.0f, 1.0f, 0, 1.0f},
      {"after the stop time", 64, true, 10.0f, 100.0f, 0.0f, 0.5f, 1.0f, 6, 0.5f},
  };
  for (const auto& c : akCases) {
    SCOPED_TRACE(c.pcName);
    NiParticleTestSystem kSystem = MakeSystem(c.usCount);
    NiParticleSystemController* pkController = kSystem.spController;
    pkController->SetUseBirthRate(c.bUseBirthRate);
    pkController->SetBirthRate(c.fBirthRate);
    pkController->SetLifeSpan(c.fLifeSpan);
    pkController->SetEmitTimes(c.fEmitStart, c.fEmitStop);
    pkController->Update(0.0f);
    // The first particle appears in every case, even at rate 0 or without a lifespan; in the
    // latter case it is gone after the next update.
    EXPECT_EQ(pkController->GetActiveCount(), 1);
    pkController->Update(c.fSecondTime);
    EXPECT_EQ(pkController->GetActiveCount(), c.usExpectedLive);
    // The controller and the geometry data each keep a live count, and the two must agree.
    EXPECT_EQ(kSystem.Data()->GetActiveCount(), c.usExpectedLive);
    EXPECT_NEAR(pkController->GetLastEmissionTime(), c.fExpectedEmission, 1e-6f);
    // Record i uses vertex i. Removal and loading keep this rule too.
    for (u16 i = 0; i < pkController->GetActiveCount(); ++i) EXPECT_EQ(pkController->GetRecordAt(i)->m_usVertexID, i);
  }

  // The carried half particle is emitted by the next step.
  NiParticleTestSystem kSystem = MakeSystem(64);
  kSystem.spController->SetUseBirthRate(true);
  kSystem.spController->SetBirthRate(2.5f);
  kSystem.spController->SetLifeSpan(100.0f);
  kSystem.spController->SetEmitTimes(0.0f, 10.0f);
  kSystem.spController->Update(0.0f);
  kSystem.spController->Update(1.0f);
  // The last emission time is 0.8, so 0.5 s are due: 0.5 * 2.5 = 1.25, which is one particle.
  // Counted from 1.0 it would be 0.75, and none would appear.
  kSystem.spController->Update(1.3f);
  EXPECT_EQ(kSystem.spController->GetActiveCount(), 4);
}

TEST_F(NiParticleSystemTest, EmissionCountSaturatesAndKeepsTheLow16Bits) {
  // The fraction is cut off, the value is held within a signed 32-bit integer, and the low 16 bits
  // are kept. 65537.5 becomes 65537 and then 1; -1 has all its bits set and gives 65535. The
  // largest integer ends in 65535 and the smallest in 0, which explains the two results for 1e20
  // and -1e20. NaN counts as 0.
  const struct {
    f32 fCount;
    u16 usExpected;
  } akCases[] = {{2.9f, 2}, {65535.0f, 65535}, {65537.5f, 1}, {-1.0f, 65535}, {NAN, 0}, {1e20f, 65535}, {-1e20f, 0}};
  for (const auto& c : akCases)
    EXPECT_EQ(NiParticleSystemController::EmissionCount(c.fCount), c.usExpected) << c.fCount;
}

TEST_F(NiParticleSystemTest, AStartingSystemCatchesUpInThirtiethsOfASecond) {
  NiParticleTestSystem kSystem = MakeSystem(64);
  NiParticleSystemController* pkController = kSystem.spController;
  pkController->SetUseBirthRate(true);
  pkController->SetBirthRate(10.0f);
  pkController->SetLifeSpan(100.0f);
  pkController->SetEmitTimes(0.0f, 10.0f);
  NiTestModifier* pkModifier = MAVO_NEW NiTestModifier(1);
  pkModifier->Attach(pkController);
  // This is the controller's first update, so it has the whole second since the emission start to
  // make up.
  pkController->Update(1.0f);
  // The first particle is emitted alone in the first step at 0 and then
  // updated in every step: 0, 1/30, 2/30, ... below 1.0, and 1.0.
  std::vector<f32> kSteps;
  f32 t0 = 0.0f;
  // The loop repeats the controller's own float additions, because the times are compared for
  // exact equality below. A remainder of 0.0001 or less does not become a step of its own.
  while (1.0f - t0 > 0.0001f) {
    kSteps.push_back(t0);
    t0 += 0.033333335f;
  }
  kSteps.push_back(1.0f);
  u32 uiAtZero = 0;
  for (const auto& kApplied : NiTestModifier::ms_kApplied) {
    if (kApplied.fTime == 0.0f) ++uiAtZero;
  }
  // Only one particle exists at time 0, so a second entry would mean that more were emitted or
  // that the step ran twice.
  EXPECT_EQ(uiAtZero, 1u);
  // With a lifespan of 100 nothing has died, so the particles initialised and the particles alive
  // are the same ones.
  EXPECT_EQ(NiTestModifier::ms_kInitialised.size(), pkController->GetActiveCount());
  // Every step's time appears in order in the log of the first particle,
  // which is visited first in each step.
  u32 uiStep = 0;
  for (const auto& kApplied : NiTestModifier::ms_kApplied) {
    // Later steps log the same time once per live particle. The search only ever waits for the
    // next expected time and passes over the rest, so it succeeds if the times occur in this
    // order.
    if (uiStep < kSteps.size() && kApplied.fTime == kSteps[uiStep]) ++uiStep;
  }
  EXPECT_EQ(uiStep, kSteps.size());
  // Ten per second plus the first one makes 11, but the sum of the small steps is rounded and may
  // leave the last particle just short of due.
  EXPECT_GE(pkController->GetActiveCount(), 10);
  EXPECT_LE(pkController->GetActiveCount(), 11);
  EXPECT_EQ(pkController->GetLastStepTime(), 1.0f);
  EXPECT_FALSE(pkController->GetFirstStep());
}

TEST_F(NiParticleSystemTest, AnEmittedParticleTakesItsEightDrawsInOrder) {
  NiParticleTestSystem kSystem = MakeSystem(8);
  NiParticleSystemController* pkController = kSystem.spController;
  pkController->SetSpeed(2.0f);
  pkController->SetSpeedVariation(1.0f);
  pkController->SetDeclination(0.5f);
  pkController->SetDeclinationVariation(0.25f);
  pkController->SetPlanarAngle(1.0f);
  pkController->SetPlanarAngleVariation(0.5f);
  pkController->SetLifeSpan(3.0f);
  pkController->SetLifeSpanVariation(2.0f);
  pkController->SetEmitterDimensions(4.0f, 2.0f, 8.0f);
  pkController->SetInitialNormal(NiPoint3(0, 0, 1));
  pkController->SetInitialColor(NiColorRGBA(0.5f, 0.25f, 1.0f, 0.75f));
  // A leftover size from an earlier use of the slot; emission has to set it back to 1.
  kSystem.Data()->GetSizes()[0] = 3.0f;

  // The draws stand for age, speed, declination, planar angle, lifespan and the three box
  // coordinates, in that order. They are nearly all different, so taking two in the wrong order
  // would change a result.
  const f32 u[8] = {0.5f, 0.75f, 0.25f, 1.0f, 0.125f, 0.0f, 0.5f, 0.875f};
  NiScopedDraws kDraws({u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7]});
  // The step time is 5 and the reference time 3. The age draw is scaled by the 2 s between them,
  // so 0.5 gives an age of 1.
  NiParticleRecord* pkRecord = pkController->EmitParticle(NiMatrix3::kIdentity, NiPoint3::kZero, nullptr, 5.0f, 3.0f);
  ASSERT_NE(pkRecord, nullptr);
  EXPECT_EQ(NiScopedDraws::Used(), 8u);
  EXPECT_FLOAT_EQ(pkRecord->m_fAge, u[0] * 2.0f);
  // A speed variation of 1 means half of it to either side: 2 + (0.75 - 0.5) = 2.25. The angles
  // use their whole variation to either side: 0.5 + 0.25 * -0.5 = 0.375 and 1 + 0.5 * 1 = 1.5.
  const f32 fSpeed = 2.0f + 1.0f * (u[1] - 0.5f);
  const f32 fDeclination = 0.5f + 0.25f * (2 * u[2] - 1);
  const f32 fPlanar = 1.0f + 0.5f * (2 * u[3] - 1);
  NiExpectNear(pkRecord->m_kVelocity,
               fSpeed * NiPoint3(std::sin(fDeclination) * std::cos(fPlanar), std::sin(fDeclination) * std::sin(fPlanar),
                                 std::cos(fDeclination)));
  // Half to either side again: 3 + 2 * (0.125 - 0.5) = 2.25.
  EXPECT_FLOAT_EQ(pkRecord->m_fLifeSpan, 3.0f + 2.0f * (u[4] - 0.5f));
  EXPECT_EQ(pkRecord->m_usGeneration, 0);
  // The default axis; no modifier in this system gives another.
  EXPECT_EQ(pkRecord->m_kRotationAxis, NiPoint3(1, 0, 0));
  // The particle was born at 5 - 1 = 4 and has not been moved since, so the next update covers
  // that time.
  EXPECT_FLOAT_EQ(pkRecord->m_fLastUpdate, 5.0f - pkRecord->m_fAge);
  // The emitter's box is centred, so the position is (4 * -0.5, 2 * 0, 8 * 0.375) = (-2, 0, 3).
  // The age of 1 s does not move it yet.
  NiExpectNear(kSystem.Vertex(0), NiPoint3(4.0f * (u[5] - 0.5f), 2.0f * (u[6] - 0.5f), 8.0f * (u[7] - 0.5f)));
  EXPECT_EQ(kSystem.Data()->GetNormals()[0], NiPoint3(0, 0, 1));
  EXPECT_EQ(kSystem.Data()->GetColors()[0], NiColorRGBA(0.5f, 0.25f, 1.0f, 0.75f));
  EXPECT_EQ(kSystem.Data()->GetSizes()[0], 1.0f);
  EXPECT_EQ(pkController->GetActiveCount(), 1);
  EXPECT_EQ(kSystem.Data()->GetActiveCount(), 1);

  // A reference time past the step time is one loop earlier.
  {
    // The reference time 9 is later than the step time 1, so the 10 s of the key range are taken
    // off: 1 - (-1) = 2 s, and a draw of 0.25 gives 0.5. Only the age is checked.
    NiScopedDraws kLater({0.25f});
    pkController->EmitParticle(NiMatrix3::kIdentity, NiPoint3::kZero, nullptr, 1.0f, 9.0f);
  }
  EXPECT_FLOAT_EQ(pkController->GetRecordAt(1)->m_fAge, 0.25f * 2.0f);
}

TEST_F(NiParticleSystemTest, ParticlesLeaveTheEmitterWhereverItAndTheSystemStand) {
  // The emitter comes first, so that the scene's update has placed it when
  // the particles' controller runs.
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  NiNode* pkEmitter = MAVO_NEW NiNode;
  NiMatrix3 kRotate;
  kRotate.FromEulerAnglesXYZ(1.0f, 0.5f, -0.3f);
  pkEmitter->SetRotate(kRotate);
  pkEmitter->SetTranslate(NiPoint3(-7, 4, 6));
  spRoot->AddChild(pkEmitter);
  NiNode* pkParent = MAVO_NEW NiNode;
  kRotate.FromEulerAnglesXYZ(0.3f, -0.6f, 1.2f);
  pkParent->SetRotate(kRotate);
  pkParent->SetTranslate(NiPoint3(5, -3, 2));
  spRoot->AddChild(pkParent);
  NiParticleTestSystem kSystem = MakeSystem(8);
  kRotate.FromEulerAnglesXYZ(-0.4f, 0.2f, 0.7f);
  // Every node has a rotation and translation of its own, so a transform left out or applied in
  // the wrong order gives a wrong position.
  kSystem.spParticles->SetRotate(kRotate);
  kSystem.spParticles->SetTranslate(NiPoint3(1, 2, 3));
  pkParent->AddChild(kSystem.spParticles);

  NiParticleSystemController* pkController = kSystem.spController;
  pkController->SetEmitter(pkEmitter);
  pkController->SetSpeed(1.0f);
  pkController->SetEmitterDimensions(2.0f, 4.0f, 6.0f);
  pkController->SetLifeSpan(100.0f);
  pkController->SetEmitTimes(0.0f, 10.0f);
  pkController->SetUseBirthRate(true);
  {
    // An age draw of 0 leaves the particle where it was emitted. The last three draws pick the box
    // point: (2 * 0.5, 4 * -0.5, 6 * 0.25) = (1, -2, 1.5).
    NiScopedDraws kDraws({0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 0.0f, 0.75f});
    spRoot->Update(0.0f);
  }
  ASSERT_EQ(pkController->GetActiveCount(), 1);
  // In the world, the particle is at the emitter's transform of its box
  // point and flies along the emitter's +Z.
  const NiTransformRecord& kWorld = kSystem.spParticles->GetWorldTransform();
  // Vertices and velocities are stored in the geometry's own space, so they are taken to the world
  // before being compared with the emitter.
  const NiPoint3 kVertexWorld = kWorld.m_kRotate.TimesVector(kSystem.Vertex(0)) + kWorld.m_kTranslate;
  const NiPoint3 kBox(1.0f, -2.0f, 1.5f);
  NiExpectNear(kVertexWorld, pkEmitter->GetWorldRotate().TimesVector(kBox) + pkEmitter->GetWorldTranslate(), 1e-4f);
  // A velocity is a direction with a length, so it is rotated but not translated. Column 2 of a
  // rotation is where it takes +Z.
  NiExpectNear(kWorld.m_kRotate.TimesVector(pkController->GetRecordAt(0)->m_kVelocity),
               pkEmitter->GetWorldRotate().GetColumn(2), 1e-5f);
  // The static bound follows the emitter.
  EXPECT_EQ(kSystem.spParticles->GetBoundAnchor(), pkEmitter);

  // An emitter that goes away is forgotten by the controller and the bound.
  spRoot->RemoveChild(pkEmitter);
  EXPECT_EQ(pkController->GetEmitter(), nullptr);
  EXPECT_EQ(kSystem.spParticles->GetBoundAnchor(), nullptr);
}

// Deaths, spawning, time reversal and removal.

TEST_F(NiParticleSystemTest, ADyingParticleSpawnsChildrenFromWhereItDied) {
  NiParticleTestSystem kSystem = StartedQuietSystem(16);
  NiParticleSystemController* pkController = kSystem.spController;
  pkController->SetSpawnOnDeath(true);
  pkController->SetSpawnMultiplier(3);
  pkController->SetSpawnGenerations(1);
  pkController->SetSpawnPercentage(1.0f);
  // This is the lifespan the children get. At 1.0 s their age is 1.0, so they outlive the first
  // step, and at 2.0 s it is 2.0 and they die.
  pkController->SetLifeSpan(1.8f);
  // The parent starts at age 0.5 of 1.0. The step to 1.0 takes it to age 1.5, half a second past
  // its end.
  NiPlaceParticle(kSystem, NiPoint3(1, 1, 1), NiPoint3(0, 0, 2), 0.5f, 1.0f);
  (MAVO_NEW NiTestModifier(1))->Attach(pkController);
  {
    // The spawn roll, then four draws per child.
    NiScopedDraws kDraws({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    pkController->Update(1.0f);
    // One roll and three children with four draws each: 1 + 3 * 4 = 13.
    EXPECT_EQ(NiScopedDraws::Used(), 13u);
  }
  // Died at 0.5 s (age 1.5 over a lifespan of 1.0); each child starts 0.5 s
  // along its own velocity from the parent's last position.
  ASSERT_EQ(NiTestModifier::ms_kInitialised.size(), 3u);
  for (const auto& kChild : NiTestModifier::ms_kInitialised) {
    EXPECT_EQ(kChild.kRecord.m_usGeneration, 1);
    EXPECT_FLOAT_EQ(kChild.kRecord.m_fAge, 0.5f);
    NiExpectNear(kChild.kRecord.m_kVelocity, NiPoint3(0, 0, 2));
    // The parent's vertex was (1, 1, 1) and the child flies at 2 along Z for 0.5 s, so z is 1 + 2
    // * 0.5 = 2.
    NiExpectNear(kChild.kVertex, NiPoint3(1, 1, 2));
    EXPECT_FLOAT_EQ(kChild.kRecord.m_fLastUpdate, 0.5f);
  }
  // The children were then updated in the same step and die of age later
  // without spawning.
  EXPECT_EQ(pkController->GetActiveCount(), 3);
  NiTestModifier::ms_kInitialised.clear();
  pkController->Update(2.0f);
  EXPECT_EQ(pkController->GetActiveCount(), 0);
  // The children are generation 1, the last one allowed, so their deaths spawn nothing although
  // SpawnOnDeath is still set.
  EXPECT_TRUE(NiTestModifier::ms_kInitialised.empty());

  // A failed roll spawns nothing.
  pkController->SetSpawnPercentage(0.25f);
  NiPlaceParticle(kSystem, NiPoint3(), NiPoint3(0, 0, 1), 0.0f, 0.1f);
  {
    NiScopedDraws kDraws({0.5f});
    pkController->Update(3.0f);
  }
  EXPECT_EQ(pkController->GetActiveCount(), 0);
}

// The child's direction is built around that of its parent. Straight down and at rest are the
// special cases: for -Z a turn from +Z has no single axis, and a velocity of zero has no direction
// to normalise.
TEST_F(NiParticleSystemTest, SpawnedChildrenFollowTheirParentsDirection) {
  const struct {
    const char* pcName;
    NiPoint3 kParentVelocity;
    NiPoint3 kExpected;
  } akCases[] = {
      {"+Z", NiPoint3(0, 0, 3), NiPoint3(0, 0, 3)},
      {"-Z", NiPoint3(0, 0, -3), NiPoint3(0, 0, -3)},
      {"+X", NiPoint3(1, 0, 0), NiPoint3(1, 0, 0)},
      {"at rest", NiPoint3(0, 0, 0), NiPoint3(0, 0, 0)},
  };
  for (const auto& c : akCases) {
    SCOPED_TRACE(c.pcName);
    // Seeds the draws and empties the logs for each case, as the fixture does before each test.
    SetUp();
    NiParticleTestSystem kSystem = StartedQuietSystem(4);
    NiParticleSystemController* pkController = kSystem.spController;
    pkController->SetSpawnMultiplier(1);
    (MAVO_NEW NiTestModifier(1))->Attach(pkController);
    NiParticleRecord& kParent = NiPlaceParticle(kSystem, NiPoint3(), c.kParentVelocity, 0.0f, 5.0f);
    // The modifier is already in the chain when the parent is placed, so anything logged for the
    // parent is dropped here.
    NiTestModifier::ms_kInitialised.clear();
    NiScopedDraws kDraws({0.5f, 0.9f, 0.3f, 0.5f, 0.5f});
    // Called directly, so no death and no roll are involved, and the pool has room for the child.
    pkController->SpawnParticles(kParent, 1.0f, 1.0f);
    ASSERT_EQ(NiTestModifier::ms_kInitialised.size(), 1u);
    NiExpectNear(NiTestModifier::ms_kInitialised[0].kRecord.m_kVelocity, c.kExpected);
  }
}

TEST_F(NiParticleSystemTest, TimeGoingBackShiftsTheTimelineOrRestartsTheSystem) {
  for (bool bReset : {false, true}) {
    SCOPED_TRACE(bReset ? "reset" : "shift");
    NiParticleTestSystem kSystem = MakeSystem(64);
    NiParticleSystemController* pkController = kSystem.spController;
    pkController->SetCycleType(NiTimeController::LOOP);
    pkController->SetResetOnTimeReversal(bReset);
    pkController->SetUseBirthRate(true);
    pkController->SetBirthRate(25.0f);
    pkController->SetLifeSpan(100.0f);
    // A short emission window: by 9.9 it is long over, and only the fold back to 0.1 opens it
    // again.
    pkController->SetEmitTimes(0.0f, 0.2f);
    pkController->Update(9.9f);
    const u16 usBefore = pkController->GetActiveCount();
    ASSERT_GT(usBefore, 3);
    std::vector<f32> kAges;
    // The ages are copied because the next update changes the records in place.
    for (u16 i = 0; i < usBefore; ++i) kAges.push_back(pkController->GetRecordAt(i)->m_fAge);

    // 10.1 folds to 0.1 on the loop of 10 s.
    pkController->Update(10.1f);
    EXPECT_NEAR(pkController->GetLastStepTime(), 0.1f, 1e-5f);
    if (!bReset) {
      ASSERT_GE(pkController->GetActiveCount(), usBefore);
      // From 9.9 to 10.1 is 0.2 s, and each particle must age by that much even though the folded
      // time went from 9.9 down to 0.1. More particles may have been emitted behind these, so only
      // the old ones are compared.
      for (u16 i = 0; i < usBefore; ++i) EXPECT_NEAR(pkController->GetRecordAt(i)->m_fAge, kAges[i] + 0.2f, 1e-4f);
    } else {
      // Everything died; emission restarted from 0: 2.5 particles due.
      EXPECT_EQ(pkController->GetActiveCount(), 2);
      for (u16 i = 0; i < 2; ++i) EXPECT_LE(pkController->GetRecordAt(i)->m_fAge, 0.2f + 1e-5f);
    }
  }
}

TEST_F(NiParticleSystemTest, RemovingAParticleMovesTheLastLiveOneIntoItsSlot) {
  NiParticleTestSystem kSystem = StartedQuietSystem(8);
  NiParticleSystemController* pkController = kSystem.spController;
  // Every field and array entry depends on i, so each value shows which particle it came from.
  for (int i = 0; i < 3; ++i) {
    NiParticleRecord& kRecord =
        NiPlaceParticle(kSystem, NiPoint3(f32(i), 0, 0), NiPoint3(0, f32(i), 0), 0.1f * i, 5.0f + i);
    kRecord.m_kRotationAxis = NiPoint3(0, 0, f32(i));
    kRecord.m_fLastUpdate = 0.5f * i;
    kRecord.m_usGeneration = u16(i);
    kSystem.Data()->GetColors()[i] = NiColorRGBA(f32(i), 0, 0, 1);
    kSystem.Data()->GetNormals()[i] = NiPoint3(f32(i), 1, 0);
    kSystem.Data()->GetSizes()[i] = 2.0f + i;
  }
  // A copy, because the removal below works on the pool itself.
  const NiParticleRecord kThird = *pkController->GetRecordAt(2);

  NiParticleRecord* pkFirst = pkController->FirstParticle();
  pkController->RemoveParticle(*pkFirst);
  EXPECT_EQ(pkController->GetActiveCount(), 2);
  EXPECT_EQ(kSystem.Data()->GetActiveCount(), 2);
  // The iteration visits the first slot again, now holding the third.
  NiParticleRecord* pkNext = pkController->NextParticle();
  ASSERT_EQ(pkNext, pkFirst);
  NiParticleRecord kExpected = kThird;
  // All the fields move except this one: the record is now in slot 0 and has to name vertex 0.
  kExpected.m_usVertexID = 0;
  EXPECT_TRUE(*pkNext == kExpected);
  EXPECT_EQ(kSystem.Vertex(0), NiPoint3(2, 0, 0));
  EXPECT_EQ(kSystem.Data()->GetColors()[0], NiColorRGBA(2, 0, 0, 1));
  EXPECT_EQ(kSystem.Data()->GetNormals()[0], NiPoint3(2, 1, 0));
  // The third particle had size 2 + 2.
  EXPECT_EQ(kSystem.Data()->GetSizes()[0], 4.0f);

  // The last live one goes without a move; an empty pool ignores removal.
  pkController->RemoveParticle(*pkController->GetRecordAt(1));
  pkController->RemoveParticle(*pkController->GetRecordAt(0));
  EXPECT_EQ(pkController->GetActiveCount(), 0);
  // The slot's record still exists in an empty pool and can be passed in; the live count must not
  // drop below 0.
  pkController->RemoveParticle(*pkController->GetRecordAt(0));
  EXPECT_EQ(pkController->GetActiveCount(), 0);
}

TEST_F(NiParticleSystemTest, TargetsWithoutParticleDataChangeNothing) {
  NiRefPtr<NiParticleSystemController> spController = MAVO_NEW NiParticleSystemController;
  NiRefPtr<NiNode> spNode = MAVO_NEW NiNode;
  // A plain node has no particle data, so there is no pool to size and nothing for the updates to
  // work on.
  spController->SetTarget(spNode);
  EXPECT_FALSE(spController->TargetIsValid());
  EXPECT_EQ(spController->GetParticleCount(), 0);
  spController->SetBirthRate(10.0f);
  spController->Update(1.0f);
  spController->ComputeStaticBound();
  EXPECT_EQ(spController->GetActiveCount(), 0);
  // The update turned back before taking a step, so the system still counts as not started.
  EXPECT_TRUE(spController->GetFirstStep());

  // Particle geometry whose data is swapped for a smaller one refits the pool.
  NiParticleTestSystem kSystem = MakeSystem(8);
  kSystem.spController->SetUseBirthRate(true);
  kSystem.spController->SetBirthRate(100.0f);
  kSystem.spController->SetLifeSpan(100.0f);
  kSystem.spController->SetEmitTimes(0.0f, 10.0f);
  kSystem.spController->Update(1.0f);
  // Eight slots at 100 per second fill up at once, and one slot always stays free.
  EXPECT_EQ(kSystem.spController->GetActiveCount(), 7);
  // The new data has three vertices and no normals or colours, so the controller may use neither
  // its old count nor the arrays it had before.
  kSystem.spParticles->SetModelData(MAVO_NEW NiParticlesData(3, NiFilled(3, NiPoint3()), nullptr, nullptr));
  kSystem.spController->Update(2.0f);
  EXPECT_EQ(kSystem.spController->GetParticleCount(), 3);
  // The pool was cut to three records, and again one stays free.
  EXPECT_EQ(kSystem.spController->GetActiveCount(), 2);
}

// Files.

NiAnimBytes& U16(NiAnimBytes& kBytes, u16 usValue) { return kBytes.U8(u8(usValue)).U8(u8(usValue >> 8)); }

// A scene object's part: no name or extra data, the controller link, an
// identity transform, no properties or collision volume.
NiAnimBytes AVObjectPart(u32 uiVersion, u32 uiControllerLink) {
  NiAnimBytes kBytes;
  kBytes.Str("").U32(kNull).U32(uiControllerLink);
  U16(kBytes, 0).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0}).U32(0);
  // This flag takes four bytes before 0x04010000 and one byte from then on. A wrong width would
  // shift everything after it.
  if (uiVersion < 0x04010000) {
    kBytes.U32(0);
  } else {
    kBytes.U8(0);
  }
  return kBytes;
}

std::vector<u8> GeometryRecord(u32 uiVersion, u32 uiControllerLink, u32 uiDataLink) {
  // The particle data link is followed by one more link, which is null here.
  return AVObjectPart(uiVersion, uiControllerLink).U32(uiDataLink).U32(kNull).m_kBytes;
}

std::vector<u8> NodeRecord(u32 uiVersion, u32 uiControllerLink) {
  return AVObjectPart(uiVersion, uiControllerLink).U32(0).U32(0).m_kBytes;
}

// Particle data of usCount vertices at the origin, none live, no sizes.
std::vector<u8> ParticlesDataRecord(u32 uiVersion, u16 usCount) {
  // Not every change of layout in this record came with the same version, so the two later tests
  // compare with 0x04010007 instead of using this flag.
  const bool bOld = uiVersion < 0x04010000;
  NiAnimBytes kBytes;
  U16(kBytes, usCount);
  bOld ? kBytes.U32(1) : kBytes.U8(1);
  for (u16 i = 0; i < usCount; ++i) kBytes.Floats({0, 0, 0});
  bOld ? kBytes.U32(0) : kBytes.U8(0);  // normals
  kBytes.Floats({0, 0, 0, 0});          // bound
  bOld ? kBytes.U32(0) : kBytes.U8(0);  // colours
  U16(kBytes, 0);                       // texture sets
  if (bOld) kBytes.U32(0);
  if (uiVersion < 0x04010007) U16(kBytes, 0);
  kBytes.F32(1.0f);
  U16(kBytes, 0);
  uiVersion < 0x04010007 ? kBytes.U32(0) : kBytes.U8(0);  // sizes
  return kBytes.m_kBytes;
}

std::vector<u8> ModifierRecord(u32 uiNext, u32 uiController) {
  // Just the two links every modifier has; NiTestModifier adds nothing of its own to the record.
  return NiAnimBytes().U32(uiNext).U32(uiController).m_kBytes;
}

// The fields of a controller record that the tests vary.
struct ControllerRecord {
  // The defaults describe a system that loads as it stands: 64 records, none live, a rate of 0 and
  // geometry as object 0. A test changes only the fields it is about.
  f32 fLo = 0.0f, fHi = 10.0f;
  f32 fSpeed = 0.0f;
  f32 fBirthRate = 0.0f;
  f32 fLifeSpan = 100.0f;
  f32 fEmitStart = 0.0f, fEmitStop = 10.0f;
  bool bUseBirthRate = true;
  u32 uiTarget = 0;
  u32 uiEmitter = kNull;
  u32 uiModifier = kNull;
  u16 usCount = 64;
  u16 usActive = 0;
  // Vertex index of each record; -1 is the record's own position.
  int iBadVertexAt = -1;
  // Records written; fewer than the count cuts the record short.
  int iRecordsWritten = -1;
  bool bStaticByte = true;
  u8 ucStatic = 0;

  // The fields are written in the fixed order the loader reads them, without names or lengths, so
  // a value added or left out here would move all the later ones.
  std::vector<u8> Bytes(u32 uiVersion) const {
    NiAnimBytes kBytes;
    kBytes.U32(kNull);
    U16(kBytes, 0x0C).Floats({1, 0, fLo, fHi}).U32(uiTarget);
    kBytes.Floats({fSpeed, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 1, 1, fEmitStart, fEmitStop}).U8(0);
    kBytes.Floats({fBirthRate, fLifeSpan, 0}).U8(bUseBirthRate ? 1 : 0).U8(0).Floats({0, 0, 0}).U32(uiEmitter);
    U16(kBytes, 1).F32(1.0f);
    U16(kBytes, 0).Floats({0, 0});
    // The count of records in the file need not match the geometry's vertices; the loading test
    // uses 50 for 64.
    U16(kBytes, usCount);
    U16(kBytes, usActive);
    const int iRecords = iRecordsWritten < 0 ? usCount : iRecordsWritten;
    for (int i = 0; i < iRecords; ++i) {
      // Each record flies along +Z with the axis (1, 0, 0). The age rises by 0.1 per record, so a
      // test can tell which one it is reading.
      kBytes.Floats({0, 0, 1, 1, 0, 0, 0.1f * i, 50.0f, 0});
      U16(kBytes, 0);
      // A wrong index is the record's position plus one, so it still lies inside the pool for the
      // cases used here and only breaks the rule that record i uses vertex i.
      U16(kBytes, u16(i == iBadVertexAt ? i + 1 : i));
    }
    // Stops right after the last record written, so the links that should follow are absent as
    // well.
    if (iRecords < usCount) return kBytes.m_kBytes;
    kBytes.U32(kNull).U32(uiModifier).U32(kNull);
    // Older files have no such byte.
    if (uiVersion >= 0x0303000F) kBytes.U8(ucStatic);
    return kBytes.m_kBytes;
  }
};

// Geometry (object 0) over data of usVertices (object 1), its controller
// (object 2) and the extra objects after it.
std::vector<u8> SceneFile(u32 uiVersion, const ControllerRecord& kController, u16 usVertices,
                          std::initializer_list<std::pair<std::string, std::vector<u8>>> kExtra = {},
                          const char* pcGeometry = "NiParticles") {
  std::vector<std::pair<std::string, std::vector<u8>>> kObjects = {
      {pcGeometry, std::string(pcGeometry) == "NiNode" ? NodeRecord(uiVersion, 2) : GeometryRecord(uiVersion, 2, 1)},
      {"NiParticlesData", ParticlesDataRecord(uiVersion, usVertices)},
      {"NiParticleSystemController", kController.Bytes(uiVersion)},
  };
  // The first three objects take the numbers 0 to 2, so the extra ones start at 3. Links in the
  // test records count on that.
  kObjects.insert(kObjects.end(), kExtra.begin(), kExtra.end());
  NiAnimBytes kFile;
  // The text is the same for all files. The number written after it is the one that changes, and
  // loading goes by that.
  const std::string kHeader = "Zarmindale File Format, Version 4.2.1.0\n";
  kFile.m_kBytes.assign(kHeader.begin(), kHeader.end());
  kFile.U32(uiVersion).U32(u32(kObjects.size()));
  for (const auto& kObject : kObjects) kFile.Str(kObject.first).Bytes(kObject.second);
  // One top object, and it is object 0, the geometry.
  kFile.U32(1).U32(0);
  return kFile.m_kBytes;
}

// The geometry owns the controller, so pkController is valid only as long as spTop is held.
struct Loaded {
  NiRefPtr<NiAVObject> spTop;
  NiParticleSystemController* pkController = nullptr;
};

Loaded LoadScene(const std::vector<u8>& kFile) {
  Loaded kLoaded;
  NiStream kStream;
  // A refused file leaves both members null, which the callers test for.
  if (!kStream.LoadMemory(kFile.data(), u32(kFile.size()))) return kLoaded;
  kLoaded.spTop = NiKindCast<NiAVObject>(kStream.GetObjectAt(0));
  if (kLoaded.spTop) kLoaded.pkController = NiKindCast<NiParticleSystemController>(kLoaded.spTop->GetControllers());
  return kLoaded;
}

// Five live particles are kept when the stored count matches the 64 vertices. With 50 stored, the
// pool is sized to 64 and the live ones are dropped. An old file has no static byte and is treated
// as having a static bound, and computing that leaves one particle behind.
TEST_F(NiParticleSystemTest, LoadingFitsThePoolAndPrecomputesTheStaticBound) {
  const struct {
    const char* pcName;
    u32 uiVersion;
    u16 usStored;
    u16 usActive;
    u8 ucStatic;
    u16 usExpectedCount;
    u16 usExpectedActive;
    bool bExpectedStatic;
  } akCases[] = {
      {"count matches", kCurrentVersion, 64, 5, 0, 64, 5, false},
      {"count differs", kCurrentVersion, 50, 5, 0, 64, 0, false},
      {"old file computes a static bound", 0x0303000E, 64, 0, 0, 64, 1, true},
      {"static byte set", kCurrentVersion, 64, 0, 1, 64, 1, true},
  };
  for (const auto& c : akCases) {
    SCOPED_TRACE(c.pcName);
    ControllerRecord kRecord;
    // A short key range keeps the number of samples behind the static bound small and known.
    kRecord.fHi = 1.0f;
    // The birth rate stays 0, so only the extra particle of the first step exists, and its path
    // alone decides the bound.
    kRecord.fSpeed = 1.0f;
    kRecord.usCount = c.usStored;
    kRecord.usActive = c.usActive;
    kRecord.ucStatic = c.ucStatic;
    Loaded kLoaded = LoadScene(SceneFile(c.uiVersion, kRecord, 64));
    ASSERT_NE(kLoaded.pkController, nullptr);
    NiParticleSystemController* pkController = kLoaded.pkController;
    EXPECT_EQ(pkController->GetParticleCount(), c.usExpectedCount);
    EXPECT_EQ(pkController->GetActiveCount(), c.usExpectedActive);
    EXPECT_EQ(pkController->GetStaticBound(), c.bExpectedStatic);
    auto* pkData = static_cast<NiParticles*>(kLoaded.spTop.Get())->GetParticlesData();
    EXPECT_EQ(pkData->GetActiveCount(), c.usExpectedActive);
    if (c.usExpectedActive == 5) {
      // Record 4 was written with age 0.1 * 4, so the live records came from the file.
      EXPECT_FLOAT_EQ(pkController->GetRecordAt(4)->m_fAge, 0.4f);
    }
    if (!c.bExpectedStatic) continue;
    // Key range 0 to 1: eleven samples allowed, but the accumulated time
    // passes 1.0 after 0.9, so ten were taken; the one particle (speed 1
    // along +Z from the origin) swept z from 0 to 0.9.
    f32 fLast = 0.0f;
    // Adding 0.1f nine times repeats the rounding of the controller's own sum; 0.9f might not be
    // equal to it.
    for (int i = 0; i < 9; ++i) fLast += 0.1f;
    EXPECT_EQ(pkController->GetLastStepTime(), fLast);
    // Computing the bound must not count as the start of the system, or the first real update
    // would not catch up.
    EXPECT_TRUE(pkController->GetFirstStep());
    EXPECT_NEAR(pkData->GetBound().m_kCenter.z, 0.45f, 1e-5f);
    // The path from 0 to 0.9 has its middle at 0.45 and a radius of 0.45, to which 5% is added:
    // 0.4725.
    EXPECT_NEAR(pkData->GetBound().m_fRadius, 0.45f * 1.05f, 1e-5f);
  }
}

// An active count of 80 is cut to 63, the 64 slots less the one kept free. A wrong index at record
// 4 is among the ten live ones, so all are dropped; at record 20 it is a dead record, and the ten
// live ones stay. A file with 30 of its 64 records is refused.
TEST_F(NiParticleSystemTest, BadRecordsLoadSafelyOrAreRefused) {
  const struct {
    const char* pcName;
    u16 usActive;
    int iBadVertexAt;
    int iRecordsWritten;
    // The first of the wide ranges is so long that fHi - fLo does not fit in a float. Stepping
    // through any of them in tenths of a second would take for ever or make no sense, so the
    // static bound is switched off.
    f32 fLo, fHi;
    u8 ucStatic;
    const char* pcGeometry;
    bool bLoads;
    u16 usExpectedActive;
    bool bExpectedStatic;
  } akCases[] = {
      {"active count past the pool", 80, -1, -1, 0, 10, 0, "NiParticles", true, 63, false},
      {"wrong vertex index", 10, 4, -1, 0, 10, 0, "NiParticles", true, 0, false},
      {"wrong vertex index of a dead record", 10, 20, -1, 0, 10, 0, "NiParticles", true, 10, false},
      // These key ranges give a bound computed in each step.
      {"key range of the whole float line", 0, -1, -1, -3.4e38f, 3.4e38f, 1, "NiParticles", true, 0, false},
      {"key range of a billion seconds", 0, -1, -1, 0, 1e9f, 1, "NiParticles", true, 0, false},
      {"key range backwards", 0, -1, -1, 5, 1, 1, "NiParticles", true, 0, false},
      {"records cut short", 10, -1, 30, 0, 10, 0, "NiParticles", false, 0, false},
      {"target is a plain node", 10, -1, -1, 0, 10, 1, "NiNode", true, 0, true},
  };
  for (const auto& c : akCases) {
    SCOPED_TRACE(c.pcName);
    ControllerRecord kRecord;
    kRecord.usActive = c.usActive;
    kRecord.iBadVertexAt = c.iBadVertexAt;
    kRecord.iRecordsWritten = c.iRecordsWritten;
    kRecord.fLo = c.fLo;
    kRecord.fHi = c.fHi;
    kRecord.ucStatic = c.ucStatic;
    Loaded kLoaded = LoadScene(SceneFile(kCurrentVersion, kRecord, 64, {}, c.pcGeometry));
    // For the file that is cut short, a null controller is the expected result.
    ASSERT_EQ(kLoaded.pkController != nullptr, c.bLoads);
    if (!c.bLoads) continue;
    NiParticleSystemController* pkController = kLoaded.pkController;
    EXPECT_EQ(pkController->GetActiveCount(), c.usExpectedActive);
    EXPECT_EQ(pkController->GetStaticBound(), c.bExpectedStatic);
    // Loading without trouble is not enough; the system also has to run for a few steps with what
    // was read.
    for (f32 t : {0.5f, 1.0f, 1.5f}) pkController->Update(t);
    for (u16 i = 0; i < pkController->GetActiveCount(); ++i) EXPECT_EQ(pkController->GetRecordAt(i)->m_usVertexID, i);
  }
}

TEST_F(NiParticleSystemTest, LoadedChainsEndAndBelongToTheirController) {
  // Modifiers 3 and 4 link to each other; modifier 4 names a second
  // controller (object 5) as its own.
  ControllerRecord kRecord;
  // Object 3 leads to object 4 and object 4 back to object 3, and object 4 claims to belong to
  // object 5.
  kRecord.uiModifier = 3;
  ControllerRecord kOther;
  // The second controller drives nothing; it is there only to be named by the wrong modifier.
  kOther.uiTarget = kNull;
  Loaded kLoaded = LoadScene(SceneFile(kCurrentVersion, kRecord, 64,
                                       {{"NiTestModifier", ModifierRecord(4, 2)},
                                        {"NiTestModifier", ModifierRecord(3, 5)},
                                        {"NiParticleSystemController", kOther.Bytes(kCurrentVersion)}}));
  ASSERT_NE(kLoaded.pkController, nullptr);
  NiParticleModifier* pkFirst = kLoaded.pkController->GetModifiers();
  ASSERT_NE(pkFirst, nullptr);
  ASSERT_NE(pkFirst->GetNext(), nullptr);
  // The loop is cut at the link that would go back to the first member, so both members stay in
  // the chain.
  EXPECT_EQ(pkFirst->GetNext()->GetNext(), nullptr);
  EXPECT_EQ(pkFirst->GetController(), kLoaded.pkController);
  // The controller that holds the chain wins over the link stored in the member.
  EXPECT_EQ(pkFirst->GetNext()->GetController(), kLoaded.pkController);
  kLoaded.pkController->Update(0.5f);
  EXPECT_FALSE(NiTestModifier::ms_kApplied.empty());
  // Each pass through the chain logs both members, so an odd number would mean that a pass ended
  // early.
  EXPECT_EQ(NiTestModifier::ms_kApplied.size() % 2, 0u);

  // A member read with no controller link has none.
  Loaded kAlone =
      LoadScene(SceneFile(kCurrentVersion, kRecord, 64, {{"NiTestModifier", ModifierRecord(kNull, kNull)}}));
  ASSERT_NE(kAlone.pkController, nullptr);
  // This reference lets the member outlive its controller.
  NiRefPtr<NiParticleModifier> spMember = kAlone.pkController->GetModifiers();
  EXPECT_EQ(spMember->GetController(), kAlone.pkController);
  kAlone.spTop = nullptr;
  // The controller is gone; the member no longer names it.
  EXPECT_EQ(spMember->GetController(), nullptr);
}

// A system built in memory: geometry of the kind given over 8 slots (with
// particle data of the matching kind), the controller and its chain.
template <class G, class D>
NiParticleTestSystem BuildSystem(std::initializer_list<NiParticleModifier*> kChain) {
  NiParticleTestSystem kSystem;
  // D has to be the data class that G expects; the pairing is left to the caller.
  D* pkData = MAVO_NEW D(8, NiFilled(8, NiPoint3()), NiFilled(8, NiPoint3(0, 0, 1)), NiFilled(8, NiColorRGBA()));
  kSystem.spParticles = MAVO_NEW G(pkData);
  kSystem.spController = MAVO_NEW NiParticleSystemController;
  kSystem.spController->SetKeyRange(0.0f, 1.0f);
  kSystem.spController->SetTarget(kSystem.spParticles);
  // Attached from the back, so the chain has the order in which the caller lists the modifiers.
  for (auto it = std::rbegin(kChain); it != std::rend(kChain); ++it) (*it)->Attach(kSystem.spController);
  return kSystem;
}

TEST_F(NiParticleSystemTest, RotationModifiersAreDroppedOnlyOnPlainRotatingParticles) {
  for (bool bMeshes : {false, true}) {
    SCOPED_TRACE(bMeshes ? "particle meshes" : "rotating particles");
    NiParticleTestSystem kSystem =
        bMeshes ? BuildSystem<NiParticleMeshes, NiParticleMeshesData>(
                      {MAVO_NEW NiTestModifier(1), MAVO_NEW NiParticleRotation, MAVO_NEW NiTestModifier(3)})
                : BuildSystem<NiRotatingParticles, NiRotatingParticlesData>(
                      {MAVO_NEW NiTestModifier(1), MAVO_NEW NiParticleRotation, MAVO_NEW NiTestModifier(3)});
    // Both kinds of data carry rotations, so the two cases differ only in the kind of geometry,
    // which is what loading decides by.
    static_cast<NiRotatingParticlesData*>(kSystem.Data())->SetRotations(NiFilled(8, NiQuaternion()));
    NiRefPtr<NiObject> spLoaded = NiLoadAlone(NiSaveAlone(kSystem.spParticles));
    ASSERT_TRUE(spLoaded);
    auto* pkController =
        NiKindCast<NiParticleSystemController>(static_cast<NiParticles*>(spLoaded.Get())->GetControllers());
    ASSERT_NE(pkController, nullptr);
    std::vector<bool> kIsRotation;
    for (NiParticleModifier* pkItem = pkController->GetModifiers(); pkItem != nullptr; pkItem = pkItem->GetNext()) {
      // The two test modifiers around the rotation stay in both cases. Their presence shows that
      // dropping the middle member joins its neighbours and does not lose the rest of the chain.
      kIsRotation.push_back(IsExactKindOf(pkItem, NiParticleRotation::ms_kRTTI));
    }
    EXPECT_EQ(kIsRotation, bMeshes ? (std::vector<bool>{false, true, false}) : (std::vector<bool>{false, false}));
  }
}

TEST_F(NiParticleSystemTest, SavingKeepsEveryRecordAndRereadsByteForByte) {
  NiParticleTestSystem kSystem = StartedQuietSystem(8);
  kSystem.spController->SetKeyRange(0.0f, 1.0f);
  // Loading is then free of the run that computes a static bound, which would replace the saved
  // particles.
  kSystem.spController->SetStaticBound(false);
  (MAVO_NEW NiTestModifier(7))->Attach(kSystem.spController);
  for (int i = 0; i < 4; ++i) {
    NiParticleRecord& kRecord =
        NiPlaceParticle(kSystem, NiPoint3(f32(i), 1, 2), NiPoint3(1, f32(i), 0), 0.25f * i, 3.0f);
    // Neither the axis nor the generations are all at their defaults, so both fields are tested by
    // the comparison of records.
    kRecord.m_kRotationAxis = NiPoint3(0, 1, 0);
    kRecord.m_usGeneration = u16(i);
  }
  // The last one dies: its record stays in the pool as a dead record.
  kSystem.spController->RemoveParticle(*kSystem.spController->GetRecordAt(3));

  const std::vector<u8> kFirst = NiSaveAlone(kSystem.spParticles);
  NiRefPtr<NiObject> spLoaded = NiLoadAlone(kFirst);
  ASSERT_TRUE(spLoaded);
  auto* pkController =
      NiKindCast<NiParticleSystemController>(static_cast<NiParticles*>(spLoaded.Get())->GetControllers());
  ASSERT_NE(pkController, nullptr);
  EXPECT_EQ(pkController->GetActiveCount(), 3);
  // All eight slots are compared, the dead ones too, because the whole pool is written.
  for (u16 i = 0; i < 8; ++i) EXPECT_TRUE(*pkController->GetRecordAt(i) == *kSystem.spController->GetRecordAt(i)) << i;
  // The source's modifier has id 7 and the loaded one id 0, and the two still count as equal
  // because the class adds nothing to the comparison.
  EXPECT_TRUE(pkController->Equals(kSystem.spController));
  EXPECT_EQ(NiSaveAlone(spLoaded), kFirst);

  // A different live record makes the controllers differ.
  pkController->GetRecordAt(1)->m_fAge += 1.0f;
  EXPECT_FALSE(pkController->Equals(kSystem.spController));
}

TEST_F(NiParticleSystemTest, CloningCopiesTheLiveParticlesAndGivesTheSourceItsOwnData) {
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  NiParticleTestSystem kSystem = BuildSystem<NiRotatingParticles, NiRotatingParticlesData>(
      {MAVO_NEW NiTestModifier(1), MAVO_NEW NiTestModifier(2)});
  // The geometry is child 0 and the emitter child 1, and the clone is searched by these positions.
  spRoot->AddChild(kSystem.spParticles);
  NiNode* pkEmitter = MAVO_NEW NiNode;
  spRoot->AddChild(pkEmitter);
  kSystem.spController->SetEmitter(pkEmitter);
  kSystem.spController->SetEmitTimes(100.0f, 200.0f);
  // The clock is started first, so that the update at the end is a plain step of 1 s for the
  // placed particles.
  kSystem.spController->Update(0.0f);
  for (int i = 0; i < 4; ++i) NiPlaceParticle(kSystem, NiPoint3(f32(i), 0, 0), NiPoint3(0, 0, f32(i)), 0.1f * i, 2.0f);
  NiParticlesData* pkOldData = kSystem.Data();
  // Keeps the old data alive for the comparisons, whichever of the two systems lets go of it.
  NiRefPtr<NiParticlesData> spHold = pkOldData;

  // The root is cloned and not the geometry alone, so the emitter has a clone for the controller's
  // link to be moved to.
  NiRefPtr<NiNode> spClone = NiKindCast<NiNode>(spRoot->MakeClone());
  ASSERT_TRUE(spClone);
  auto* pkCloneParticles = NiKindCast<NiRotatingParticles>(spClone->GetAt(0));
  ASSERT_NE(pkCloneParticles, nullptr);
  auto* pkClone = NiKindCast<NiParticleSystemController>(pkCloneParticles->GetControllers());
  ASSERT_NE(pkClone, nullptr);
  EXPECT_EQ(pkClone->GetActiveCount(), 4);
  for (u16 i = 0; i < 4; ++i) EXPECT_TRUE(*pkClone->GetRecordAt(i) == *kSystem.spController->GetRecordAt(i));
  EXPECT_EQ(pkClone->GetEmitter(), spClone->GetAt(1));
  EXPECT_EQ(pkClone->GetModifiers()->GetController(), pkClone);
  EXPECT_EQ(pkClone->GetModifiers()->GetNext()->GetController(), pkClone);

  // The clone animates the old data; the source has a private copy of it.
  EXPECT_EQ(pkCloneParticles->GetParticlesData(), pkOldData);
  NiParticlesData* pkNewData = kSystem.Data();
  ASSERT_NE(pkNewData, pkOldData);
  // The copy has to be of the full class. As plain NiParticlesData it would have no rotations.
  EXPECT_TRUE(IsExactKindOf(pkNewData, NiRotatingParticlesData::ms_kRTTI));
  EXPECT_EQ(pkNewData->GetActiveCount(), 4);
  EXPECT_TRUE(pkNewData->Equals(pkOldData));
  kSystem.spController->Update(1.0f);
  // Particle 1 flies at 1 along Z for 1 s. The same vertex in the old data has not moved, so the
  // two systems no longer write to the same array.
  EXPECT_EQ(kSystem.Vertex(1), NiPoint3(1, 0, 1));
  EXPECT_EQ(pkOldData->GetVertices()[1], NiPoint3(1, 0, 0));
}

// Chains a file can make as long as it likes: a particle system whose
// modifier chain, controller chain and extra data chain each hold 20,000
// members is saved, read back, compared and cloned without one stack frame
// per member (the sanitizer build's frames exhaust the stack well before
// that; the clone map's look-ups make longer chains slow to test).
TEST_F(NiParticleSystemTest, ChainsOfTwentyThousandMembersSaveCompareAndClone) {
  constexpr int kLength = 20000;
  NiParticleTestSystem kSystem = MakeSystem(4);
  NiParticleModifier* pkModifier = MAVO_NEW NiTestModifier(0);
  pkModifier->Attach(kSystem.spController);
  NiTimeController* pkController = MAVO_NEW NiKeyframeController;
  // This chain is never attached to the geometry. The reference to its first member keeps it alive
  // until it is saved at the end.
  NiRefPtr<NiTimeController> spControllers = pkController;
  NiExtraData* pkExtra = MAVO_NEW NiTextKeyExtraData;
  kSystem.spParticles->AddExtraData(pkExtra);
  NiParticleModifier* pkBeforeLast = nullptr;
  for (int i = 1; i < kLength; ++i) {
    // After the loop this is the last member but one, which the test later uses to cut the chain.
    pkBeforeLast = pkModifier;
    NiTestModifier* pkNextModifier = MAVO_NEW NiTestModifier(i);
    // Members are added at the end with SetNext, which does not set the controller as Attach
    // would. Attach itself would put each one at the front.
    pkNextModifier->SetController(kSystem.spController);
    pkModifier->SetNext(pkNextModifier);
    pkModifier = pkNextModifier;
    pkController->SetNext(MAVO_NEW NiKeyframeController);
    pkController = pkController->GetNext();
    pkExtra->SetNext(MAVO_NEW NiTextKeyExtraData);
    pkExtra = pkExtra->GetNext();
  }
  // Counts with a loop, so the counting itself needs no stack per member either.
  const auto CountModifiers = [](const NiParticleModifier* pkFirst) {
    int iCount = 0;
    for (; pkFirst != nullptr; pkFirst = pkFirst->GetNext()) ++iCount;
    return iCount;
  };

  NiRefPtr<NiObject> spLoaded = NiLoadAlone(NiSaveAlone(kSystem.spParticles));
  ASSERT_TRUE(spLoaded);
  auto* pkLoaded = NiKindCast<NiParticleSystemController>(static_cast<NiParticles*>(spLoaded.Get())->GetControllers());
  ASSERT_NE(pkLoaded, nullptr);
  EXPECT_EQ(CountModifiers(pkLoaded->GetModifiers()), kLength);
  EXPECT_TRUE(pkLoaded->GetModifiers()->Equals(kSystem.spController->GetModifiers()));
  EXPECT_EQ(NiExtraData::CountChain(static_cast<NiParticles*>(spLoaded.Get())->GetExtraData()), u32(kLength));
  EXPECT_TRUE(static_cast<NiParticles*>(spLoaded.Get())->GetExtraData()->Equals(kSystem.spParticles->GetExtraData()));

  NiRefPtr<NiParticles> spClone = NiKindCast<NiParticles>(kSystem.spParticles->MakeClone());
  ASSERT_TRUE(spClone);
  auto* pkCloned = NiKindCast<NiParticleSystemController>(spClone->GetControllers());
  ASSERT_NE(pkCloned, nullptr);
  EXPECT_EQ(CountModifiers(pkCloned->GetModifiers()), kLength);
  // The second member is checked because it is reached only by following the chain, so it shows
  // that the members behind the first are pointed at the cloned controller too.
  EXPECT_EQ(pkCloned->GetModifiers()->GetNext()->GetController(), pkCloned);
  EXPECT_TRUE(kSystem.spController->GetModifiers()->Equals(pkCloned->GetModifiers()));
  EXPECT_EQ(NiExtraData::CountChain(spClone->GetExtraData()), u32(kLength));
  // One member missing at the end of the source makes the longer clone differ.
  pkBeforeLast->SetNext(nullptr);
  EXPECT_FALSE(pkCloned->GetModifiers()->Equals(kSystem.spController->GetModifiers()));

  // The controller chain on its own: saved, read back and cloned whole.
  NiRefPtr<NiObject> spLoadedControllers = NiLoadAlone(NiSaveAlone(spControllers));
  ASSERT_TRUE(spLoadedControllers);
  EXPECT_EQ(NiTimeController::CountChain(static_cast<NiTimeController*>(spLoadedControllers.Get())), u32(kLength));
  NiRefPtr<NiObject> spClonedControllers = spControllers->MakeClone();
  ASSERT_TRUE(spClonedControllers);
  EXPECT_EQ(NiTimeController::CountChain(static_cast<NiTimeController*>(spClonedControllers.Get())), u32(kLength));
}

}  // namespace
