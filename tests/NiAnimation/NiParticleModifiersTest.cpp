// The particle modifiers and colliders: forces, colour and size, spin,
// meshes, collisions, their records, and a loaded system that uses them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "NiAnimation/NiGravity.h"
#include "NiAnimation/NiPSysController.h"
#include "NiAnimation/NiParticleBomb.h"
#include "NiAnimation/NiParticleColorModifier.h"
#include "NiAnimation/NiParticleGrowFade.h"
#include "NiAnimation/NiParticleMeshModifier.h"
#include "NiAnimation/NiParticleRotation.h"
#include "NiAnimation/NiPlanarCollider.h"
#include "NiAnimation/NiSphericalCollider.h"
#include "NiKeyTestSupport.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiParticleMeshes.h"
#include "NiMain/NiParticles.h"
#include "NiMain/NiRotatingParticles.h"
#include "NiMain/NiStream.h"
#include "NiParticleTestSupport.h"
#include "platform/os/OSRandom.h"

// A controller that remembers the times it was updated with.
class NiAgeRecorder : public NiTimeController {
  NiDeclareRTTI

      public : NiObject*
               NewClone() override {
    // CopyMembersTo is the base class's and knows nothing of m_kTimes, so a clone starts with an
    // empty log whatever its source has recorded. The mesh test depends on this when it expects
    // exactly one entry in each copy.
    NiAgeRecorder* pkClone = MAVO_NEW NiAgeRecorder;
    CopyMembersTo(pkClone);
    return pkClone;
  }
  // The time is stored just as it was passed, without the base class's Update, so no key range or
  // cycle type can change it. Tests can therefore compare it exactly.
  void Update(f32 fTime) override { m_kTimes.push_back(fTime); }
  // Any target will do, which lets Template hang a recorder on a plain NiNode.
  bool TargetIsValid() const override { return true; }
  std::vector<f32> m_kTimes;
};
NiImplementRTTI(NiAgeRecorder, NiTimeController);

namespace {

using K = NiAnimationKey;

class NiParticleModifiersTest : public ::testing::Test {
 protected:
  // GoogleTest calls this once before the suite's first test, while SetUp runs again before each
  // one.
  static void SetUpTestSuite() { NiRegisterAnimationTestClasses(); }
  // Seeding again before each test keeps draws that no NiScopedDraws supplies from depending on
  // which tests ran earlier.
  void SetUp() override { OSSeedRandom(1); }
};

// Particle geometry of the kind given over usCount slots (with normals,
// colours and sizes) and a controller whose clock has started at 0 with
// nothing to emit.
template <class G = NiParticles, class D = NiParticlesData>
NiParticleTestSystem QuietSystem(u16 usCount = 8) {
  NiParticleTestSystem kSystem;
  // The fill colour is neither white nor equal to an expected colour of the tests. A colour check
  // that passes therefore cannot be seeing this fill left in place.
  kSystem.spParticles = MAVO_NEW G(MAVO_NEW D(usCount, NiFilled(usCount, NiPoint3()), NiFilled(usCount, NiPoint3()),
                                              NiFilled(usCount, NiColorRGBA(0.1f, 0.2f, 0.3f, 0.4f))));
  kSystem.spController = MAVO_NEW NiParticleSystemController;
  kSystem.spController->SetKeyRange(0.0f, 10.0f);
  kSystem.spController->SetTarget(kSystem.spParticles);
  // Emission opens only at 100 s, later than the times the tests in this suite pass to Update, so
  // the particles present are the ones a test places, emits or spawns itself.
  kSystem.spController->SetEmitTimes(100.0f, 200.0f);
  kSystem.spController->SetUseBirthRate(true);
  // Particles made by EmitParticle take this lifespan; those from NiPlaceParticle can be given
  // their own.
  kSystem.spController->SetLifeSpan(100.0f);
  // The first update is treated differently from later ones, because it starts the clock. Spending
  // it here at 0 makes a test's own first Update an ordinary step that begins at 0.
  kSystem.spController->Update(0.0f);
  return kSystem;
}

// Each component has its own EXPECT, so one failure reports all the components that are off
// instead of stopping at the first.
void ExpectNear(const NiColorRGBA& kActual, const NiColorRGBA& kExpected) {
  EXPECT_NEAR(kActual.r, kExpected.r, 1e-6f);
  EXPECT_NEAR(kActual.g, kExpected.g, 1e-6f);
  EXPECT_NEAR(kActual.b, kExpected.b, 1e-6f);
  EXPECT_NEAR(kActual.a, kExpected.a, 1e-6f);
}

// Type 1 pulls towards kPosition and type 0 pulls along kDirection. The strength keeps its
// default, which the tests count as 1. The direction is passed on without normalising, and its
// length matters: a planar direction of length 2 gives 3.2 per second where length 1 gives 1.6.
// The result has no owner yet, so the caller must put it in a NiRefPtr or attach it at once.
NiGravity* Gravity(u32 uiType, f32 fDecay, const NiPoint3& kPosition, const NiPoint3& kDirection) {
  NiGravity* pkGravity = MAVO_NEW NiGravity;
  pkGravity->SetForceType(uiType);
  pkGravity->SetDecay(fDecay);
  pkGravity->SetPosition(kPosition);
  pkGravity->SetDirection(kDirection);
  return pkGravity;
}

// Decay types are 0 for none, 1 for linear and 2 for exponential; symmetry types are 0 for
// spherical, 1 for cylindrical and 2 for planar, with kDirection as the axis or the plane's
// normal. As with Gravity, the new object still needs an owner.
NiParticleBomb* Bomb(u32 uiDecayType, f32 fDecay, u32 uiSymmetry, const NiPoint3& kDirection = NiPoint3(0, 0, 1)) {
  NiParticleBomb* pkBomb = MAVO_NEW NiParticleBomb;
  pkBomb->SetDecayType(uiDecayType);
  pkBomb->SetDecay(fDecay);
  pkBomb->SetSymmetryType(uiSymmetry);
  pkBomb->SetDirection(kDirection);
  // Every expected bomb velocity carries this factor of 2.
  pkBomb->SetStrength(2.0f);
  // The long duration keeps the bomb's window open over the step from 1.0 to 1.5 that the force
  // cases use. The window test sets a shorter one after this call.
  pkBomb->SetDuration(100.0f);
  return pkBomb;
}

// Forces.

TEST_F(NiParticleModifiersTest, ForcesChangeVelocitiesByTheirFormulas) {
  // Each case applies one step from 1.0 to 1.5. Gravity without decay then adds 1.6 * 0.5 = 0.8,
  // and a bomb without decay adds 2 * 0.5 = 1 for a direction of length 1.
  const f32 dt = 0.5f;
  const struct {
    const char* pcName;
    // A function and not a ready object, so that each pass of the loop builds its own modifier and
    // attaches it to its own system.
    std::function<NiParticleModifier*()> kMake;
    // The two decays use distance differently. Gravity multiplies: decay 0.5 at distance 2 gives
    // exp(-1). The bomb divides: exponential decay 4 at distance 2 gives exp(-0.5), and linear
    // decay 10 gives 1 - 5/10 = 0.5 at distance 5 and nothing at 12. For planar gravity only the
    // distance along the direction counts, so (7, 0, -2) is 2 away.
    NiPoint3 kVertex;
    // Where no direction exists, at the very centre, or where a decay of 0 would divide by zero,
    // the expected change is a plain zero and not NaN.
    NiPoint3 kExpected;  // the velocity change over dt
  } akCases[] = {
      {"point gravity far", [] { return Gravity(1, 0, NiPoint3(), NiPoint3()); }, NiPoint3(100, 0, 0),
       NiPoint3(-1.6f * dt, 0, 0)},
      {"point gravity near", [] { return Gravity(1, 0, NiPoint3(), NiPoint3()); }, NiPoint3(0, 0, 0.01f),
       NiPoint3(0, 0, -1.6f * dt)},
      {"point gravity at its position", [] { return Gravity(1, 0, NiPoint3(), NiPoint3()); }, NiPoint3(), NiPoint3()},
      {"point gravity with decay", [] { return Gravity(1, 0.5f, NiPoint3(), NiPoint3()); }, NiPoint3(0, 2, 0),
       NiPoint3(0, -std::exp(-1.0f) * 1.6f * dt, 0)},
      {"planar gravity", [] { return Gravity(0, 0, NiPoint3(), NiPoint3(0, 0, -2)); }, NiPoint3(5, 5, 5),
       NiPoint3(0, 0, -3.2f * dt)},
      {"planar gravity with decay", [] { return Gravity(0, 1, NiPoint3(), NiPoint3(0, 0, 1)); }, NiPoint3(7, 0, -2),
       NiPoint3(0, 0, std::exp(-2.0f) * 1.6f * dt)},
      {"bomb beyond its linear decay", [] { return Bomb(1, 10, 0); }, NiPoint3(12, 0, 0), NiPoint3()},
      {"bomb at half its linear decay", [] { return Bomb(1, 10, 0); }, NiPoint3(0, 5, 0),
       NiPoint3(0, 0.5f * 2 * dt, 0)},
      {"bomb with exponential decay", [] { return Bomb(2, 4, 0); }, NiPoint3(0, 0, -2),
       NiPoint3(0, 0, -std::exp(-0.5f) * 2 * dt)},
      {"planar bomb above", [] { return Bomb(0, 0, 2, NiPoint3(0, 0, 2)); }, NiPoint3(1, 1, 3),
       NiPoint3(0, 0, 2 * 2 * dt)},
      {"planar bomb below", [] { return Bomb(0, 0, 2, NiPoint3(0, 0, 2)); }, NiPoint3(1, 1, -3),
       NiPoint3(0, 0, -2 * 2 * dt)},
      {"cylindrical bomb", [] { return Bomb(0, 0, 1); }, NiPoint3(0, -3, 7), NiPoint3(0, -2 * dt, 0)},
      {"spherical bomb at its centre", [] { return Bomb(0, 0, 0); }, NiPoint3(), NiPoint3()},
      {"linear decay of 0", [] { return Bomb(1, 0, 1); }, NiPoint3(), NiPoint3()},
      {"exponential decay of 0", [] { return Bomb(2, 0, 2); }, NiPoint3(), NiPoint3()},
  };
  for (const auto& c : akCases) {
    SCOPED_TRACE(c.pcName);
    NiParticleTestSystem kSystem = QuietSystem();
    NiRefPtr<NiParticleModifier> spModifier = c.kMake();
    // The record names its vertex only by m_usVertexID; the position itself is in the geometry's
    // data. The modifier reaches that through its controller, so it has to be attached before
    // Apply.
    spModifier->Attach(kSystem.spController);
    // The starting velocity is not zero, so a modifier that overwrote the velocity instead of
    // adding to it would fail.
    NiParticleRecord& kRecord = NiPlaceParticle(kSystem, c.kVertex, NiPoint3(1, 2, 3));
    // The step length is the time given to Apply less this value, here 1.5 - 1.0.
    kRecord.m_fLastUpdate = 1.0f;
    EXPECT_TRUE(spModifier->Apply(kRecord, 1.0f + dt));
    NiExpectNear(kRecord.m_kVelocity - NiPoint3(1, 2, 3), c.kExpected);
  }
}

// The window runs from 1.0 to 1.05 and lies wholly inside the step from 0.9 to 1.1. The particle
// must be pushed for the 0.05 s of overlap, not for the whole 0.2 s, and not again in the step to
// 1.3.
TEST_F(NiParticleModifiersTest, ABombActsOnlyWhileItsWindowIsOpen) {
  NiParticleTestSystem kSystem = QuietSystem();
  NiParticleBomb* pkBomb = Bomb(0, 0, 0);
  pkBomb->SetStartTime(1.0f);
  pkBomb->SetDuration(0.05f);
  pkBomb->Attach(kSystem.spController);
  // Starting on the +X axis at rest, the particle is only pushed further along +X, so the
  // direction of the push stays the same however far it has moved.
  NiParticleRecord& kRecord = NiPlaceParticle(kSystem, NiPoint3(1, 0, 0), NiPoint3());
  kSystem.spController->Update(0.9f);
  EXPECT_EQ(kRecord.m_kVelocity, NiPoint3());
  kSystem.spController->Update(1.1f);
  // The difference is written out because 1.0f + 0.05f rounds to about 1.04999995. The overlap is
  // then about 0.04999995, which is further from 0.05f than the four units in the last place that
  // EXPECT_FLOAT_EQ allows.
  EXPECT_FLOAT_EQ(kRecord.m_kVelocity.x, 2.0f * ((1.0f + 0.05f) - 1.0f));
  kSystem.spController->Update(1.3f);
  EXPECT_FLOAT_EQ(kRecord.m_kVelocity.x, 2.0f * ((1.0f + 0.05f) - 1.0f));
}

// Colour and size.

NiColorData* ColorKeys(std::initializer_list<std::pair<f32, NiColorRGBA>> kKeys) {
  // The keys are written in the order of the list, so callers give them with rising times for the
  // look-up to work.
  NiTestKeys kArray(K::CONTENT_COLOR, K::KEY_LINEAR, u32(kKeys.size()));
  u32 i = 0;
  for (const auto& kKey : kKeys) {
    kArray.At<NiLinColorKey>(i).m_fTime = kKey.first;
    kArray.At<NiLinColorKey>(i).m_kColor = kKey.second;
    ++i;
  }
  NiColorData* pkData = MAVO_NEW NiColorData;
  // ReplaceKeys gets a bare pointer, so the count and key type passed here must match those the
  // array was made with.
  pkData->ReplaceKeys(kArray.Release(), u32(kKeys.size()), K::KEY_LINEAR);
  return pkData;
}

// The key time looked up is age over lifespan. At age 1 of 2 the time is 0.5, halfway between red
// (1, 0, 0, 0.2) and blue (0, 0, 1, 1), which gives (0.5, 0, 0.5, 0.6). Times outside the keys
// take the nearest end key: 0.1 takes the key at 0.2 and 0.95 the key at 0.8. A lifespan of 0 is
// looked up as 1.0 instead of being divided by.
TEST_F(NiParticleModifiersTest, ColourFollowsTheNormalisedAgeClampedToTheKeys) {
  const NiColorRGBA kRed(1, 0, 0, 0.2f), kBlue(0, 0, 1, 1.0f), kGreen(0, 1, 0, 0.5f);
  const NiColorRGBA kBefore = NiColorRGBA::kWhite;  // the colour of a new particle
  const struct {
    const char* pcName;
    // May return null, which is the case of a modifier without colour data; like an empty
    // NiColorData it must leave the particle's colour alone.
    std::function<NiColorData*()> kKeys;
    f32 fAge, fLifeSpan;
    NiColorRGBA kExpected;
  } akCases[] = {
      {"half life",
       [&] {
         return ColorKeys({{0.0f, kRed}, {1.0f, kBlue}});
       },
       1.0f, 2.0f, NiColorRGBA(0.5f, 0, 0.5f, 0.6f)},
      {"younger than the first key",
       [&] {
         return ColorKeys({{0.2f, kRed}, {0.8f, kGreen}});
       },
       0.1f, 1.0f, kRed},
      {"older than the last key",
       [&] {
         return ColorKeys({{0.2f, kRed}, {0.8f, kGreen}});
       },
       0.95f, 1.0f, kGreen},
      {"components clamped",
       [] {
         return ColorKeys({{0.0f, NiColorRGBA(1.5f, -0.5f, 0.25f, 2.0f)}});
       },
       0.5f, 1.0f, NiColorRGBA(1, 0, 0.25f, 1)},
      {"no lifespan counts as the end",
       [&] {
         return ColorKeys({{0.0f, kRed}, {1.0f, kBlue}});
       },
       0.0f, 0.0f, kBlue},
      {"no keys", [] { return MAVO_NEW NiColorData; }, 0.5f, 1.0f, kBefore},
      {"no colour data", [] { return nullptr; }, 0.5f, 1.0f, kBefore},
  };
  for (const auto& c : akCases) {
    SCOPED_TRACE(c.pcName);
    NiParticleTestSystem kSystem = QuietSystem();
    NiRefPtr<NiParticleColorModifier> spModifier = MAVO_NEW NiParticleColorModifier;
    spModifier->SetColorData(c.kKeys());
    spModifier->Attach(kSystem.spController);
    // This reference is used again after a second particle has been placed, so placing one must
    // not move the records of the pool.
    NiParticleRecord& kRecord = NiPlaceParticle(kSystem, NiPoint3(), NiPoint3(), c.fAge, c.fLifeSpan);
    // The cached index starts over on every call: an older particle first
    // does not change a younger one's colour.
    NiParticleRecord& kOlder = NiPlaceParticle(kSystem, NiPoint3(), NiPoint3(), 0.99f, 1.0f);
    // Age 0.99 leaves the look-up at the last key interval. Going on to the younger particle from
    // there is the situation that a stale index would get wrong.
    spModifier->Apply(kOlder, 1.0f);
    spModifier->Apply(kRecord, 1.0f);
    ExpectNear(kSystem.Data()->GetColors()[kRecord.m_usVertexID], c.kExpected);
  }
}

// Growing gives age / grow time, up to 1, and fading gives the time left / fade time. When both
// apply the result is one of them and not their product: at age 0.75 of 1.5 with both times 1,
// each factor is 0.75 and so is the size, where a product would be 0.5625. A size that works out
// as 0 becomes 0.0001.
TEST_F(NiParticleModifiersTest, GrowAndFadeScaleTheSizeOfTheirGenerations) {
  const struct {
    const char* pcName;
    f32 fGrow, fFade;
    u16 usSpawnGenerations, usGeneration;
    f32 fAge, fLifeSpan;
    f32 fExpected;
  } akCases[] = {
      {"no grow or fade time", 0, 0, 1, 0, 0.0f, 1.0f, 1.0f},
      {"both at once", 1, 1, 0, 0, 0.75f, 1.5f, 0.75f},
      {"born this instant", 1, 0, 1, 0, 0.0f, 1.0f, 0.0001f},
      {"emitted and last generation fade", 0.5f, 1, 0, 0, 1.4f, 1.5f, 0.1f},
      {"emitted particles that spawn do not fade", 0.5f, 1, 1, 0, 1.4f, 1.5f, 1.0f},
      {"children do not grow", 1, 1, 1, 1, 0.25f, 5.0f, 1.0f},
      {"children of the last generation fade", 1, 1, 1, 1, 4.5f, 5.0f, 0.5f},
  };
  for (const auto& c : akCases) {
    SCOPED_TRACE(c.pcName);
    NiParticleTestSystem kSystem = QuietSystem();
    // Fading belongs to the last generation only. With 0 spawn generations the emitted particles
    // are the last, so age 1.4 of 1.5 gives 0.1; with 1 they stay at 1.0, and the children of
    // generation 1 fade instead.
    kSystem.spController->SetSpawnGenerations(c.usSpawnGenerations);
    NiRefPtr<NiParticleGrowFade> spModifier = MAVO_NEW NiParticleGrowFade;
    spModifier->SetGrowTime(c.fGrow);
    spModifier->SetFadeTime(c.fFade);
    spModifier->Attach(kSystem.spController);
    NiParticleRecord& kRecord = NiPlaceParticle(kSystem, NiPoint3(), NiPoint3(), c.fAge, c.fLifeSpan);
    // Only generation 0 grows, so a child at age 0.25 with a grow time of 1 is already at full
    // size.
    kRecord.m_usGeneration = c.usGeneration;
    spModifier->Apply(kRecord, 1.0f);
    EXPECT_FLOAT_EQ(kSystem.Data()->GetSizes()[kRecord.m_usVertexID], c.fExpected);
  }
}

// Spin and meshes.

f32 AngleOf(const NiQuaternion& q) {
  f32 fAngle;
  NiPoint3 kAxis;
  q.ToAngleAxis(fAngle, kAxis);
  return fAngle;
}

TEST_F(NiParticleModifiersTest, RotationTurnsEachParticleAboutItsOwnAxis) {
  // Rotations are kept in NiRotatingParticlesData, not in the plain particle data, so both
  // template arguments have to change together; the cast on the next line relies on it.
  NiParticleTestSystem kSystem = QuietSystem<NiRotatingParticles, NiRotatingParticlesData>();
  auto* pkData = static_cast<NiRotatingParticlesData*>(kSystem.Data());
  NiRefPtr<NiParticleRotation> spModifier = MAVO_NEW NiParticleRotation;
  spModifier->SetAxis(NiPoint3(0, 0, 1));
  spModifier->SetRotationSpeed(kNiParticlePi);
  // The modifier sets a particle's axis when the particle is initialised, so it must be in the
  // chain before EmitParticle runs.
  spModifier->Attach(kSystem.spController);

  // With the step time and the reference time both 0 there is no span to spread the particle over,
  // so it is born at age 0.
  NiParticleRecord* pkRecord =
      kSystem.spController->EmitParticle(NiMatrix3::kIdentity, NiPoint3::kZero, nullptr, 0.0f, 0.0f);
  // Without a rotation modifier the axis would be the default (1, 0, 0), so this value shows that
  // the modifier's initialising ran.
  EXPECT_EQ(pkRecord->m_kRotationAxis, NiPoint3(0, 0, 1));
  EXPECT_FLOAT_EQ(pkData->GetRotations()[0].w, 1.0f);
  // Half a turn per second in steps of 0.5 s: a quarter turn each.
  for (int iStep = 1; iStep <= 3; ++iStep) {
    // Apply on the modifier alone does not advance m_fLastUpdate, so the test moves it on by hand
    // to keep each step at 0.5 s.
    pkRecord->m_fLastUpdate = 0.5f * (iStep - 1);
    spModifier->Apply(*pkRecord, 0.5f * iStep);
    const NiQuaternion& q = pkData->GetRotations()[0];
    EXPECT_NEAR(AngleOf(q), iStep * kNiParticlePi / 2, 1e-5f);
    // A quaternion holds the sine of half the angle. After one step of a quarter turn z is sin(pi
    // / 4), and since the axis is +Z the whole sine is in z.
    EXPECT_NEAR(q.z, std::sin(iStep * kNiParticlePi / 4), 1e-6f);
  }
  // Past a full turn the remainder is kept; past five turns it starts over.
  pkRecord->m_fLastUpdate = 0.0f;
  // The angle would be 2.5 pi. One full turn is taken off, which leaves pi / 2.
  spModifier->Apply(*pkRecord, 1.0f);  // 1.5 pi + pi
  EXPECT_NEAR(AngleOf(pkData->GetRotations()[0]), kNiParticlePi / 2, 1e-4f);
  // m_fLastUpdate is still 0, so this is a step of 10 s. The angle of 10.5 pi is past five turns,
  // and the rotation goes back to 0 instead of keeping the remainder of pi / 2.
  spModifier->Apply(*pkRecord, 10.0f);  // 0.5 pi + 10 pi
  EXPECT_NEAR(AngleOf(pkData->GetRotations()[0]), 0.0f, 1e-6f);

  // A random axis takes two draws; spawned children get the modifier's axis.
  spModifier->SetRandomAxis(true);
  {
    // The first eight draws are those every emitted particle takes; the last two are the axis.
    // 0.25 gives a polar angle of pi / 4 and 0.75 an angle of 1.5 pi around Z, so the axis is
    // about (0, -0.707, 0.707).
    NiScopedDraws kDraws({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.75f});
    pkRecord = kSystem.spController->EmitParticle(NiMatrix3::kIdentity, NiPoint3::kZero, nullptr, 0.0f, 0.0f);
  }
  const f32 c = std::cos(0.25f * kNiParticlePi), s = std::sqrt(1 - c * c), fPhi = 0.75f * 2 * kNiParticlePi;
  NiExpectNear(pkRecord->m_kRotationAxis, NiPoint3(s * std::cos(fPhi), s * std::sin(fPhi), c));
  // The parent keeps its random axis. Changing the modifier now shows whether the child's axis
  // comes from the modifier or is copied from the parent.
  spModifier->SetRandomAxis(false);
  spModifier->SetAxis(NiPoint3(0, 1, 0));
  kSystem.spController->SetSpawnMultiplier(1);
  pkRecord->m_kVelocity = NiPoint3(0, 0, 1);
  kSystem.spController->SpawnParticles(*pkRecord, 1.0f, 1.0f);
  // Two particles were emitted and one spawned, so the child is in slot 2.
  ASSERT_EQ(kSystem.spController->GetActiveCount(), 3);
  EXPECT_EQ(kSystem.spController->GetRecordAt(2)->m_kRotationAxis, NiPoint3(0, 1, 0));
}

NiNode* Template(const char* pcName) {
  NiNode* pkMesh = MAVO_NEW NiNode;
  pkMesh->SetName(pcName);
  NiAgeRecorder* pkRecorder = MAVO_NEW NiAgeRecorder;
  // Setting the target also puts the recorder into the mesh's controller chain, where the test
  // finds it with GetControllers. Cloning the mesh then clones the recorder along with it.
  pkRecorder->SetTarget(pkMesh);
  return pkMesh;
}

TEST_F(NiParticleModifiersTest, EachParticleGetsItsOwnCopyOfItsGenerationsMesh) {
  NiParticleTestSystem kSystem = QuietSystem<NiParticleMeshes, NiParticleMeshesData>();
  auto* pkData = static_cast<NiParticleMeshesData*>(kSystem.Data());
  NiRefPtr<NiParticleMeshModifier> spModifier = MAVO_NEW NiParticleMeshModifier;
  NiRefPtr<NiNode> aspTemplates[2] = {Template("generation 0"), Template("generation 1")};
  // The slot index is the generation the mesh is for.
  spModifier->SetMeshAt(0, aspTemplates[0]);
  spModifier->SetMeshAt(1, aspTemplates[1]);
  spModifier->Attach(kSystem.spController);
  NiParticleSystemController* pkController = kSystem.spController;
  pkController->SetSpawnMultiplier(1);
  pkController->SetSpawnGenerations(5);
  // Clones carry their template's name.
  const u32 uiNameMode = NiObject::cloneNameMode;
  NiObject::cloneNameMode = 1;

  NiParticleRecord* pkFirst = pkController->EmitParticle(NiMatrix3::kIdentity, NiPoint3::kZero, nullptr, 0.0f, 0.0f);
  pkController->EmitParticle(NiMatrix3::kIdentity, NiPoint3::kZero, nullptr, 0.0f, 0.0f);
  // The child of a generation 0 particle is generation 1 and takes slot 2 of the pool.
  pkController->SpawnParticles(*pkFirst, 0.0f, 0.0f);
  // The parent here is itself a child, so the new particle is generation 2. There is no mesh slot
  // 2, and it gets the last one, which is why "generation 1" is expected twice.
  pkController->SpawnParticles(*pkController->GetRecordAt(2), 0.0f, 0.0f);
  ASSERT_EQ(pkController->GetActiveCount(), 4);
  const char* apcExpected[] = {"generation 0", "generation 0", "generation 1", "generation 1"};
  for (u16 i = 0; i < 4; ++i) {
    NiAVObject* pkMesh = pkData->GetContainer()->GetAt(i);
    ASSERT_NE(pkMesh, nullptr);
    EXPECT_STREQ(pkMesh->GetName(), apcExpected[i]);
    EXPECT_NE(pkMesh, aspTemplates[0].Get());
    EXPECT_NE(pkMesh, aspTemplates[1].Get());
  }
  // Two particles of the same generation must not share a mesh, or they could not show different
  // ages.
  EXPECT_NE(pkData->GetContainer()->GetAt(0), pkData->GetContainer()->GetAt(1));
  NiObject::cloneNameMode = uiNameMode;

  // Each copy plays at its own particle's age.
  pkController->GetRecordAt(0)->m_fAge = 0.25f;
  pkController->GetRecordAt(1)->m_fAge = 0.75f;
  for (u16 i = 0; i < 2; ++i) spModifier->Apply(*pkController->GetRecordAt(i), 1.0f);
  for (u16 i = 0; i < 2; ++i) {
    auto* pkRecorder = static_cast<NiAgeRecorder*>(pkData->GetContainer()->GetAt(i)->GetControllers());
    // One entry only: emitting the particle did not play the mesh. The value is the particle's age
    // and not the 1.0 passed to Apply.
    EXPECT_EQ(pkRecorder->m_kTimes, std::vector<f32>{i == 0 ? 0.25f : 0.75f});
  }
  EXPECT_TRUE(static_cast<NiAgeRecorder*>(aspTemplates[0]->GetControllers())->m_kTimes.empty());

  // No slots, or an empty slot for the generation: no mesh, and nothing to
  // update.
  for (int iCase = 0; iCase < 2; ++iCase) {
    NiParticleTestSystem kOther = QuietSystem<NiParticleMeshes, NiParticleMeshesData>();
    NiRefPtr<NiParticleMeshModifier> spEmpty = MAVO_NEW NiParticleMeshModifier;
    // Filling slot 1 leaves slot 0 empty in front of it. The emitted particle is generation 0 and
    // must not take the mesh from slot 1.
    if (iCase == 1) spEmpty->SetMeshAt(1, aspTemplates[1]);
    spEmpty->Attach(kOther.spController);
    NiParticleRecord* pkRecord =
        kOther.spController->EmitParticle(NiMatrix3::kIdentity, NiPoint3::kZero, nullptr, 0.0f, 0.0f);
    EXPECT_EQ(static_cast<NiParticleMeshesData*>(kOther.Data())->GetContainer()->GetAt(0), nullptr);
    EXPECT_TRUE(spEmpty->Apply(*pkRecord, 1.0f));
  }
}

// Colliders.

NiPlanarCollider* Floor(f32 fHeight, f32 fExtent = 1.0f, const NiPoint3& kXVector = NiPoint3()) {
  NiPlanarCollider* pkCollider = MAVO_NEW NiPlanarCollider;
  // The plane's constant is the height itself: points with z equal to fHeight lie on it, and +Z is
  // the side the particles start on.
  pkCollider->SetPlane(NiPlane(NiPoint3(0, 0, 1), fHeight));
  pkCollider->SetPosition(NiPoint3(0, 0, fHeight));
  pkCollider->SetExtents(fExtent, 1.0f);
  // The bounds are measured along these vectors. With zero vectors a crossing anywhere counts as
  // inside, so x = 5 hits a floor of extent 1; with the X vector (1, 0, 0) it misses. An extent of
  // 0 takes no hit at all.
  pkCollider->SetVectors(kXVector, NiPoint3());
  return pkCollider;
}

// The centre keeps its default, which the cases take to be the origin.
NiSphericalCollider* Ball(f32 fRadius) {
  NiSphericalCollider* pkCollider = MAVO_NEW NiSphericalCollider;
  pkCollider->SetRadius(fRadius);
  return pkCollider;
}

// At speed 1 from z 0.5 the floor at 0 is reached after 0.5 s and the one at -0.25 after 0.75 s,
// so the first wins in either chain order. A particle within a small distance of the plane, such
// as 0.0005, counts as a hit at time 0 at its own position. A sphere is hit from both sides: from
// -1.5 and from 0.5 the surface is 0.5 s away.
TEST_F(NiParticleModifiersTest, CollidersFindTheEarliestCollisionOfTheStep) {
  const struct {
    const char* pcName;
    std::function<std::vector<NiParticleCollider*>()> kMake;
    NiPoint3 kVertex, kVelocity;
    int iHit;  // index of the collider answered, -1 for none
    f32 fTime;
    NiPoint3 kPoint;
  } akCases[] = {
      {"on the plane at the start",
       [] {
         return std::vector<NiParticleCollider*>{Floor(0), Floor(-0.5f)};
       },
       NiPoint3(30, 0, 0.0005f), NiPoint3(0, 0, -1), 0, 0.0f, NiPoint3(30, 0, 0.0005f)},
      {"crossing inside", [] { return std::vector<NiParticleCollider*>{Floor(0)}; }, NiPoint3(5, 0, 0.5f),
       NiPoint3(0, 0, -1), 0, 0.5f, NiPoint3(5, 0, 0)},
      {"staying above", [] { return std::vector<NiParticleCollider*>{Floor(0)}; }, NiPoint3(0, 0, 2),
       NiPoint3(0, 0, -1), -1, 0, NiPoint3()},
      {"crossing outside the bounds", [] { return std::vector<NiParticleCollider*>{Floor(0, 1, NiPoint3(1, 0, 0))}; },
       NiPoint3(5, 0, 0.5f), NiPoint3(0, 0, -1), -1, 0, NiPoint3()},
      {"an extent of 0", [] { return std::vector<NiParticleCollider*>{Floor(0, 0)}; }, NiPoint3(0, 0, 0.5f),
       NiPoint3(0, 0, -1), -1, 0, NiPoint3()},
      {"entering a sphere", [] { return std::vector<NiParticleCollider*>{Ball(1)}; }, NiPoint3(-1.5f, 0, 0),
       NiPoint3(1, 0, 0), 0, 0.5f, NiPoint3(-1, 0, 0)},
      {"leaving a sphere", [] { return std::vector<NiParticleCollider*>{Ball(1)}; }, NiPoint3(0.5f, 0, 0),
       NiPoint3(1, 0, 0), 0, 0.5f, NiPoint3(1, 0, 0)},
      {"moving away from a sphere", [] { return std::vector<NiParticleCollider*>{Ball(1)}; }, NiPoint3(1.5f, 0, 0),
       NiPoint3(1, 0, 0), -1, 0, NiPoint3()},
      {"at rest inside a sphere", [] { return std::vector<NiParticleCollider*>{Ball(1)}; }, NiPoint3(), NiPoint3(), -1,
       0, NiPoint3()},
      {"the later of two hits comes first",
       [] {
         return std::vector<NiParticleCollider*>{Floor(-0.25f), Floor(0)};
       },
       NiPoint3(0, 0, 0.5f), NiPoint3(0, 0, -1), 1, 0.5f, NiPoint3(0, 0, 0)},
      {"the earlier of two hits comes first",
       [] {
         return std::vector<NiParticleCollider*>{Floor(0), Floor(-0.25f)};
       },
       NiPoint3(0, 0, 0.5f), NiPoint3(0, 0, -1), 0, 0.5f, NiPoint3(0, 0, 0)},
  };
  for (const auto& c : akCases) {
    SCOPED_TRACE(c.pcName);
    NiParticleTestSystem kSystem = QuietSystem();
    std::vector<NiParticleCollider*> kColliders = c.kMake();
    // Attach puts a collider at the front of the chain, so attaching from the back makes the
    // chain's order that of the vector.
    for (auto it = kColliders.rbegin(); it != kColliders.rend(); ++it) (*it)->Attach(kSystem.spController);
    NiParticleRecord& kRecord = NiPlaceParticle(kSystem, c.kVertex, c.kVelocity);
    // The end of the step goes in and the time of the earliest hit comes out; without a hit it
    // keeps its value.
    f32 fEnd = 1.0f;
    // The search starts at the head of the chain and covers the members behind it, so the collider
    // returned need not be the one it is called on.
    NiParticleCollider* pkHit =
        static_cast<NiParticleCollider*>(kSystem.spController->GetColliders())->FindCollision(0.0f, fEnd, kRecord);
    if (c.iHit < 0) {
      EXPECT_EQ(pkHit, nullptr);
      EXPECT_EQ(fEnd, 1.0f);
      continue;
    }
    ASSERT_EQ(pkHit, kColliders[c.iHit]);
    EXPECT_NEAR(fEnd, c.fTime, 1e-6f);
    EXPECT_NEAR(pkHit->GetCollisionTime(), c.fTime, 1e-6f);
    NiExpectNear(pkHit->GetCollisionPoint(), c.kPoint);
  }
}

// With bounce 1 the particle has 0.5 s left after the floor and climbs back to 0.5; with bounce
// 0.5 it leaves at half the speed and reaches 0.25; with 0 it stays on the floor at rest.
TEST_F(NiParticleModifiersTest, ACollisionBouncesSlidesOrKillsTheParticle) {
  const struct {
    const char* pcName;
    f32 fBounce;
    bool bDie;
    bool bAtStepTime;
    NiPoint3 kVertex, kVelocity;
    u16 usLive;
    NiPoint3 kVelocityAfter, kVertexAfter;
  } akCases[] = {
      // From z 0.5 at -1 per second: the floor at 0.5 s, then 0.5 s more.
      {"full bounce", 1.0f, false, false, NiPoint3(0, 0, 0.5f), NiPoint3(0, 0, -1), 1, NiPoint3(0, 0, 1),
       NiPoint3(0, 0, 0.5f)},
      {"half bounce", 0.5f, false, false, NiPoint3(0, 0, 0.5f), NiPoint3(0, 0, -1), 1, NiPoint3(0, 0, 0.5f),
       NiPoint3(0, 0, 0.25f)},
      {"no bounce", 0.0f, false, false, NiPoint3(0, 0, 0.5f), NiPoint3(0, 0, -1), 1, NiPoint3(), NiPoint3()},
      {"die on collide", 1.0f, true, false, NiPoint3(0, 0, 0.5f), NiPoint3(0, 0, -1), 0, NiPoint3(), NiPoint3()},
      // On the plane at the step's end with almost no speed into it: slides.
      {"slide", 1.0f, false, true, NiPoint3(0, 0, 0.0001f), NiPoint3(2, 0, 0.0005f), 1, NiPoint3(2, 0, 0),
       NiPoint3(0, 0, 0.0001f)},
  };
  for (const auto& c : akCases) {
    SCOPED_TRACE(c.pcName);
    NiParticleTestSystem kSystem = QuietSystem();
    NiPlanarCollider* pkFloor = Floor(0);
    pkFloor->SetBounce(c.fBounce);
    pkFloor->SetDieOnCollide(c.bDie);
    pkFloor->Attach(kSystem.spController);
    NiParticleRecord& kRecord = NiPlaceParticle(kSystem, c.kVertex, c.kVelocity);
    if (c.bAtStepTime) {
      // A collision at the step start equals the step time only when the
      // step is empty in time: apply the collision found at t0 at t0.
      f32 fEnd = 1.0f;
      // The collider remembers the time and point of the hit it found, and Apply works from them,
      // so FindCollision has to come first. Start and end are both 1.0 here, the empty step
      // described above.
      ASSERT_EQ(pkFloor->FindCollision(1.0f, fEnd, kRecord), pkFloor);
      EXPECT_TRUE(pkFloor->Apply(kRecord, 1.0f));
      // Only the part of the velocity along the normal is removed. The 2 along X stays, and the
      // particle is not moved.
      NiExpectNear(kRecord.m_kVelocity, c.kVelocityAfter);
      NiExpectNear(kSystem.Vertex(0), c.kVertexAfter);
      continue;
    }
    kSystem.spController->Update(1.0f);
    ASSERT_EQ(kSystem.spController->GetActiveCount(), c.usLive);
    // The particle's slot is dead by now, so there is no velocity or position left to compare.
    if (c.usLive == 0) continue;
    NiExpectNear(kRecord.m_kVelocity, c.kVelocityAfter);
    NiExpectNear(kSystem.Vertex(0), c.kVertexAfter);
  }
}

TEST_F(NiParticleModifiersTest, APlaneFarAwayWithATinyNormalEndsItsStep) {
  // The crossing point rounds to the far side of the plane, and 0.001 of the
  // normal is lost to rounding at these coordinates: no nudge brings it
  // back, and the crossing is not taken.
  NiParticleTestSystem kSystem = QuietSystem();
  NiPlanarCollider* pkPlane = MAVO_NEW NiPlanarCollider;
  // The normal is only 0.001 long. The start gives a dot product of about 100.0016 against a
  // constant of about 100.0259, and the velocity adds 5 per second, so the plane is reached after
  // about 0.005 s. A nudge of 0.001 of this normal is about a millionth, while floats near 100,000
  // are 0.0078 apart.
  pkPlane->SetPlane(NiPlane(NiPoint3(0.0006f, 0, 0.0008f), 100.0f + 0.0037f * 7));
  pkPlane->Attach(kSystem.spController);
  NiParticleRecord& kRecord =
      NiPlaceParticle(kSystem, NiPoint3(100000.0f + 0.37f * 7, 0, 50000.0f), NiPoint3(3000, 0, 4000));
  kSystem.spController->Update(1.0f);
  EXPECT_EQ(kSystem.spController->GetActiveCount(), 1);
  EXPECT_EQ(kRecord.m_kVelocity, NiPoint3(3000, 0, 4000));
  // The particle has moved 4000 along z, the full second at its old velocity. Reaching this line
  // also shows that the step does not try the same crossing for ever.
  EXPECT_EQ(kSystem.Vertex(0).z, 54000.0f);
}

// Records.

TEST_F(NiParticleModifiersTest, EveryRecordReadsBackByteForByte) {
  // The fields are given values other than zero, so one that is not written or not read back shows
  // up as a difference.
  NiGravity* pkGravity = Gravity(1, 0.25f, NiPoint3(1, 2, 3), NiPoint3(4, 5, 6));
  pkGravity->SetStrength(3.0f);
  NiParticleBomb* pkBomb = Bomb(2, 4, 1, NiPoint3(0, 1, 0));
  pkBomb->SetStartTime(0.5f);
  pkBomb->SetPosition(NiPoint3(7, 8, 9));
  NiParticleColorModifier* pkColor = MAVO_NEW NiParticleColorModifier;
  pkColor->SetColorData(ColorKeys({{0.0f, NiColorRGBA(1, 0, 0, 1)}, {1.0f, NiColorRGBA(0, 0, 1, 0)}}));
  NiParticleGrowFade* pkGrowFade = MAVO_NEW NiParticleGrowFade;
  pkGrowFade->SetGrowTime(0.5f);
  pkGrowFade->SetFadeTime(0.25f);
  NiParticleRotation* pkRotation = MAVO_NEW NiParticleRotation;
  pkRotation->SetRandomAxis(true);
  pkRotation->SetAxis(NiPoint3(0, 0, 1));
  pkRotation->SetRotationSpeed(2.0f);
  NiParticleMeshModifier* pkMeshes = MAVO_NEW NiParticleMeshModifier;
  pkMeshes->SetMeshAt(0, MAVO_NEW NiNode);
  // Slot 1 is left empty on purpose: the gap has to survive saving, or the mesh of generation 2
  // would move down to generation 1.
  pkMeshes->SetMeshAt(2, MAVO_NEW NiNode);
  NiPlanarCollider* pkPlane = Floor(2, 3, NiPoint3(1, 0, 0));
  pkPlane->SetBounce(0.5f);
  // The plane carries the spawn option and the ball the die option, so a record that swapped the
  // two would not read back equal.
  pkPlane->SetSpawnOnCollide(true);
  NiSphericalCollider* pkBall = Ball(2);
  pkBall->SetCenter(NiPoint3(1, 1, 1));
  pkBall->SetDieOnCollide(true);

  const std::vector<NiRefPtr<NiObject>> kObjects = {pkGravity,  pkBomb,   pkColor, pkGrowFade,
                                                    pkRotation, pkMeshes, pkPlane, pkBall};
  for (const NiRefPtr<NiObject>& spObject : kObjects) {
    SCOPED_TRACE(spObject->GetTypeRecord()->GetName());
    // None of these objects is attached, so the save starts from the object itself and not from a
    // particle system around it.
    const std::vector<u8> kFirst = NiSaveAlone(spObject);
    NiRefPtr<NiObject> spLoaded = NiLoadAlone(kFirst);
    ASSERT_TRUE(spLoaded);
    EXPECT_TRUE(spLoaded->Equals(spObject));
    // Comparing the bytes as well catches a difference that Equals does not look at.
    EXPECT_EQ(NiSaveAlone(spLoaded), kFirst);
    // A clone is equal too.
    NiRefPtr<NiObject> spClone = spObject->MakeClone();
    EXPECT_TRUE(spClone->Equals(spObject));
  }
  NiRefPtr<NiObject> spColorClone = pkColor->MakeClone();
  // A clone of the modifier shares the colour data with its source; the pointers are the same, not
  // merely the contents.
  EXPECT_EQ(static_cast<NiParticleColorModifier*>(spColorClone.Get())->GetColorData(), pkColor->GetColorData());
}

TEST_F(NiParticleModifiersTest, FilesBefore4202HaveNoCollisionOptions) {
  for (u32 uiVersion : {0x04020001u, 0x04020002u}) {
    NiAnimBytes kRecord;
    // Null links for the next modifier and the controller, then the bounce.
    kRecord.U32(NiStream::kNullLink).U32(NiStream::kNullLink).F32(0.5f);
    // From 0x04020002 on two option bytes follow. One of them is 7, so any value other than 0 has
    // to read as true.
    if (uiVersion >= 0x04020002u) kRecord.U8(1).U8(7);
    kRecord.F32(2.0f).Floats({0, 0, 0});
    NiStream kStream;
    const std::vector<u8> kFile = NiObjectsFile(uiVersion, {{"NiSphericalCollider", kRecord.m_kBytes}});
    ASSERT_TRUE(kStream.LoadMemory(kFile.data(), u32(kFile.size())));
    auto* pkBall = NiKindCast<NiSphericalCollider>(kStream.GetObjectAt(0));
    ASSERT_NE(pkBall, nullptr);
    EXPECT_EQ(pkBall->GetBounce(), 0.5f);
    EXPECT_EQ(pkBall->GetController(), nullptr);
    EXPECT_EQ(pkBall->GetSpawnOnCollide(), uiVersion >= 0x04020002u);
    EXPECT_EQ(pkBall->GetDieOnCollide(), uiVersion >= 0x04020002u);
  }
}

// A whole system from a file.

TEST_F(NiParticleModifiersTest, ALoadedSystemStepsAsItsPartsSay) {
  NiParticleTestSystem kBuilt;
  kBuilt.spParticles = MAVO_NEW NiParticles(8, NiFilled(8, NiPoint3()), nullptr, NiFilled(8, NiColorRGBA()));
  // The grow modifier writes sizes, so the data needs a size array before the system runs.
  kBuilt.Data()->SetSizes(NiFilled(8, 1.0f));
  NiParticleSystemController* pkBuilt = MAVO_NEW NiParticleSystemController;
  pkBuilt->SetKeyRange(0.0f, 10.0f);
  pkBuilt->SetTarget(kBuilt.spParticles);
  // With a static bound, loading would run the system ahead to compute it and leave a particle
  // behind, and the count of one after the first step would say nothing.
  pkBuilt->SetStaticBound(false);
  pkBuilt->SetSpeed(1.0f);
  pkBuilt->SetLifeSpan(2.0f);
  pkBuilt->SetEmitTimes(0.0f, 10.0f);
  pkBuilt->SetUseBirthRate(true);
  NiParticleGrowFade* pkGrowFade = MAVO_NEW NiParticleGrowFade;
  pkGrowFade->SetGrowTime(1.0f);
  pkGrowFade->Attach(pkBuilt);
  NiParticleColorModifier* pkColor = MAVO_NEW NiParticleColorModifier;
  pkColor->SetColorData(ColorKeys({{0.0f, NiColorRGBA(1, 0, 0, 1)}, {1.0f, NiColorRGBA(0, 0, 1, 1)}}));
  pkColor->Attach(pkBuilt);
  Gravity(0, 0, NiPoint3(), NiPoint3(0, 0, -1))->Attach(pkBuilt);
  Floor(-1.0f, 10.0f)->Attach(pkBuilt);

  // Only the geometry is passed in. The controller, the modifiers and the floor are saved because
  // they can be reached from it.
  NiRefPtr<NiObject> spLoaded = NiLoadAlone(NiSaveAlone(kBuilt.spParticles));
  ASSERT_TRUE(spLoaded);
  auto* pkParticles = static_cast<NiParticles*>(spLoaded.Get());
  auto* pkController = NiKindCast<NiParticleSystemController>(pkParticles->GetControllers());
  ASSERT_NE(pkController, nullptr);
  ASSERT_NE(pkController->GetColliders(), nullptr);
  NiParticlesData* pkData = pkParticles->GetParticlesData();

  // One particle in the first step, straight up at speed 1 from the origin
  // (age draw 0, speed and angle draws at their middle, no box).
  {
    NiScopedDraws kDraws({0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    pkController->Update(0.0f);
  }
  ASSERT_EQ(pkController->GetActiveCount(), 1);
  // Each step: gravity adds -1.6 dt to the speed, then the particle moves
  // dt at the new speed; its colour and size follow its age.
  f32 fSpeed = 1.0f, fZ = 0.0f;
  // The speed changes first and the move uses the new speed: 1 - 0.4 = 0.6 and z = 0.15 after the
  // first step, then 0.2 and z = 0.2 after the second.
  for (f32 t : {0.25f, 0.5f}) {
    pkController->Update(t);
    fSpeed += 0.25f * -1.6f;
    fZ += 0.25f * fSpeed;
    ASSERT_EQ(pkController->GetActiveCount(), 1);
    EXPECT_NEAR(pkController->GetRecordAt(0)->m_kVelocity.z, fSpeed, 1e-6f);
    EXPECT_NEAR(pkData->GetVertices()[0].z, fZ, 1e-6f);
    // The lifespan is 2, so the key time is t / 2; at t = 0.5 the colour is (0.75, 0, 0.25, 1).
    // The grow time is 1, so the size is t itself.
    ExpectNear(pkData->GetColors()[0], NiColorRGBA(1 - t / 2, 0, t / 2, 1));
    EXPECT_FLOAT_EQ(pkData->GetSizes()[0], t);
  }
  // Falling through z = -1 it bounces off the floor.
  pkController->Update(1.5f);
  // Gravity is applied for the whole second before the move, giving 0.2 - 1.6 = -1.4. The floor is
  // 1.2 below, reached after about 0.857 s, and the remaining 0.143 s at +1.4 ends at about z =
  // -0.8.
  const f32 fBefore = fSpeed + 1.0f * -1.6f;
  const f32 fHitAfter = (-1.0f - fZ) / fBefore;
  EXPECT_NEAR(pkController->GetRecordAt(0)->m_kVelocity.z, -fBefore, 1e-5f);
  // (The crossing point may be nudged by up to 0.001 towards the particle.)
  EXPECT_NEAR(pkData->GetVertices()[0].z, -1.0f + (1.0f - fHitAfter) * -fBefore, 2e-3f);
}

}  // namespace
