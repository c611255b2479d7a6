// The point particle pair read from KEC: the spawn sampling, the ejection
// window and the rate at fixed frames, the system lookup, the per-frame
// update with and without a midpoint, the keywords and their write-back,
// and the bad lines and misplaced objects that must change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "NiMain/NiParticlesData.h"
#include "engine/Game/MAVOGameParticleEmitter.h"
#include "engine/Game/MAVOGameParticleSys.h"
#include "tests/engine/Game/game_test_support.h"

namespace {

using gametest::GameTest;

// Start value of the emitter's generator for this suite. The drawn numbers and sampled points
// expected below were worked out from this word, so changing it invalidates all of them.
constexpr u32 kPointGeneratorStart = 0x26726727u;

// A point emitter that counts the frames it is asked to emit on.
class CCountingEmitter : public CMAVOGameParticleEmitter {
 public:
  // Registers under the point emitter's own class id, so a class check on the id sees an ordinary
  // point emitter.
  explicit CCountingEmitter(CMAVOKelChildList* parent)
      : CMAVOGameParticleEmitter(
            parent, CMAVOKelRegistrationManager::Get()->GetRegistration(CMAVOGameParticleEmitter::ms_classId)) {}
  // Counts before forwarding, so a call is recorded even when the base emitter then writes no
  // particle. Tests use that gap to tell a closed window from a refused or empty emission.
  void Emit(CAMAVOGameParticleSys* system) override {
    ++emitCalls;
    CMAVOGameParticleEmitter::Emit(system);
  }
  u32 emitCalls = 0;
};

// A system of another layout: records but no point geometry.
class COtherLayoutSys : public CAMAVOGameParticleSys {
 public:
  explicit COtherLayoutSys(CMAVOKelChildList* parent)
      : CAMAVOGameParticleSys(parent,
                              CMAVOKelRegistrationManager::Get()->GetRegistration(CAMAVOGameParticleSys::ms_classId)) {}
  // The records are released here because a virtual call made from the base destructor would no
  // longer reach this class's DestroyGeometry.
  ~COtherLayoutSys() override { DeleteRecords(); }
  void BuildGeometry(s32 count) override {
    for (s32 i = 0; i < count; ++i) m_kParticles.Add(MAVO_NEW CMAVOParticle);
  }
  void DestroyGeometry() override { DeleteRecords(); }
  void KillAll() override {}
};

class ParticleTest : public GameTest {
 protected:
  // The generator word is a static shared by every emitter, so it is reset for each test. At 0.25
  // s a frame, a rate of 8 means 2 particles a frame, and the window times in these tests are
  // exact multiples of a binary fraction, so they can be compared exactly.
  void SetUp() override {
    GameTest::SetUp();
    CMAVOGameParticleEmitter::ms_generator = kPointGeneratorStart;
    display = CMAVONDLInterface::Get();
    display->frameTime = 0.25f;
    Read(R"(class CMAVOKelGame{ name "holder" node })");
    holder = Named("holder");
  }
  void TearDown() override {
    display->frameTime = 0.0f;
    GameTest::TearDown();
  }

  // A point system under the holder, built with the count.
  CMAVOGameParticleSys* MakeSystem(const char* name, int count, const std::string& more = "") {
    // The count comes before the extra keywords, so those act on a system that is already built.
    // Lookup is by name, so a test that reuses a name under the holder deletes the earlier object
    // first.
    Read("class CMAVOGameParticleSys{ name \"" + std::string(name) + "\" particles " + std::to_string(count) + " " +
             more + " }",
         holder);
    return static_cast<CMAVOGameParticleSys*>(holder->FindByName(CMAVOString(name)));
  }
  // Creates the emitter directly instead of from a class block, since a block would make the plain
  // emitter and not the counting one. The keys are then read into the finished object. The caller
  // deletes it.
  CCountingEmitter* MakeEmitter(const std::string& keys) {
    auto* emitter = MAVO_NEW CCountingEmitter(holder);
    Read(keys, emitter);
    return emitter;
  }
  // Runs one object's per-frame step under a new frame number. Framing an emitter does not frame
  // its system, so a test can look at freshly written particles before any update has aged them.
  void Frame(CMAVOKel* object) {
    ++display->frameCounter;
    object->PreStage1(0);
  }
  static u32 LiveCount(CAMAVOGameParticleSys* system) {
    u32 live = 0;
    // Adds the flags up instead of testing them, so the result is a count only while alive holds 0
    // or 1.
    for (u32 i = 0; i < system->GetParticleCount(); ++i) live += system->GetParticle(i)->alive;
    return live;
  }

  CMAVONDLInterface* display = nullptr;
  CMAVOKelGame* holder = nullptr;
};

// The tolerance matches expected values rounded to four decimals. A failure is reported at these
// lines and not at the caller, so the text in what is needed to identify the case.
void ExpectPoint(const NiPoint3& got, const NiPoint3& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

// ---- Spawn sampling ---------------------------------------------------------

TEST_F(ParticleTest, GeneratorDrawsFromItsStartWord) {
  // Draw advances the word it is given, so three calls on one local give three successive numbers
  // and leave the shared generator alone.
  u32 word = kPointGeneratorStart;
  const u32 first = CAMAVOGameParticleEmitter::Draw(word, 11);
  const u32 second = CAMAVOGameParticleEmitter::Draw(word, 11);
  const u32 third = CAMAVOGameParticleEmitter::Draw(word, 11);
  EXPECT_EQ(first, 611u);
  EXPECT_EQ(second, 431u);
  EXPECT_EQ(third, 843u);
}

struct SampleCase {
  const char* what;
  const char* keys;
  NiPoint3 position;
  // False for the disc: its sign word uses up a draw, so the velocity draws no longer line up with
  // those of the other cases.
  bool checkVelocity;
  NiPoint3 velocity;
};

TEST_F(ParticleTest, SamplingBirthsAndLaunchesAsTheAreaSays) {
  // Draws from the start word: 611, 431 (birth pair), 843, 1782 (sideways
  // pair), then the 10-bit speed draw. The disc pair 611, 431 is accepted
  // (611 + 215 <= 1023) and its sign word 47947 makes both positive.
  const SampleCase cases[] = {
      {"point birth", "", {0.0f, 0.0f, 0.0f}, true, {-0.8818f, 8.2893f, 3.7054f}},
      {"rectangle birth", "area 2, 3, 0, 0, 0", {-0.8061f, 0.0f, -1.7367f}, true, {-0.8818f, 8.2893f, 3.7054f}},
      {"disc birth", "area 2, 3, 0, 1, 0", {1.1945f, 0.0f, 0.8426f}, false, {}},
      {"no spread: the speed is the third draw",
       "radius 0 velocity 1, 2, 3",
       {0.0f, 0.0f, 0.0f},
       true,
       {1.0f, 2.0f + 5.0f + 5.0f * 843.0f / 1023.0f, 3.0f}},
  };
  for (const SampleCase& c : cases) {
    CCountingEmitter* emitter = MakeEmitter(c.keys);
    // Each case starts from a fresh copy of the word, so cases can be added or reordered without
    // shifting the numbers of the others. The identity frame at the origin leaves the results in
    // the emitter's own axes.
    u32 word = kPointGeneratorStart;
    NiMatrix3 identity;
    identity.MakeIdentity();
    NiPoint3 position;
    NiPoint3 velocity;
    emitter->Sample(word, identity, NiPoint3(0.0f, 0.0f, 0.0f), &position, &velocity);
    ExpectPoint(position, c.position, c.what);
    if (c.checkVelocity) ExpectPoint(velocity, c.velocity, c.what);
    delete emitter;
  }
}

TEST_F(ParticleTest, RadialVelocityFollowsTheBirthOffsetAndTurnsWithTheEmitter) {
  // The fifth area number turns radial on, and the third speed number, the random extra, is 0. The
  // speed is therefore exactly 5 whatever is drawn, which lets the check subtract it as a
  // constant.
  CCountingEmitter* emitter = MakeEmitter("area 2, 3, 0, 0, 1 speed 5, 5, 0");
  NiMatrix3 rotation;
  rotation.MakeIdentity();
  NiPoint3 origin(0.0f, 0.0f, 0.0f);
  u32 word = kPointGeneratorStart;
  NiPoint3 p;
  NiPoint3 v;
  emitter->Sample(word, rotation, origin, &p, &v);
  // The sideways part of the velocity is the birth offset; the rest is the
  // speed along the second axis.
  ExpectPoint(NiPoint3(v.x, v.y - 5.0f, v.z), p, "radial sideways");

  // Turned a quarter about z and moved: both birth and velocity turn.
  Read("matrix 0, 1, 0, -1, 0, 0, 0, 0, 1 position 10, 20, 30", emitter);
  NiMatrix3 turned;
  NiPoint3 where;
  emitter->EmitterFrame(&turned, &where);
  ExpectPoint(where, NiPoint3(10.0f, 20.0f, 30.0f), "emitter translation");
  // Starting the word again repeats the same draws, so p and v serve as the unturned answer for
  // the turned sample.
  word = kPointGeneratorStart;
  NiPoint3 turnedP;
  NiPoint3 turnedV;
  emitter->Sample(word, turned, where, &turnedP, &turnedV);
  // The expected points are composed from the columns of the frame the emitter itself reports, so
  // the check holds for any rotation. The translation is added to the birth only; a velocity is a
  // direction and must not pick it up.
  const NiPoint3 e0 = turned.GetColumn(0);
  const NiPoint3 e1 = turned.GetColumn(1);
  const NiPoint3 e2 = turned.GetColumn(2);
  ExpectPoint(turnedP, where + e0 * p.x + e1 * p.y + e2 * p.z, "turned birth");
  ExpectPoint(turnedV, e0 * v.x + e1 * v.y + e2 * v.z, "turned velocity");
  delete emitter;
}

// ---- Ejection window and rate -----------------------------------------------

struct WindowCase {
  const char* what;
  const char* keys;
  // Number of particles in the system the emitter feeds.
  int ring;
  int frames;
  const char* emitFrames;  // '1' where the window asked for an emission
  const char* written;     // particles written per frame
  const char* lastSlots;   // the slots rewritten on the last frame
  u32 nextSlot;
};

// Lists the slots whose life equals the given value, as digits. The exact comparison works because
// only the emitter is framed, so nothing counts the lives down. Slots must stay below 10, since
// the caller takes the string's length as the number of particles written.
std::string SlotsWithLife(CAMAVOGameParticleSys* system, f32 life) {
  std::string slots;
  for (u32 i = 0; i < system->GetParticleCount(); ++i) {
    if (system->GetParticle(i)->life == life) slots += std::to_string(i);
  }
  return slots;
}

// The first frame of an open window writes nothing, because no emission time has built up yet.
// After that the count is rate times elapsed time, cut to a whole number. At rate 10 that is 2.5,
// so 2 a frame, and the lost half is not carried over: the row reads 2222 and not 2323. At rate 2
// one frame yields 0.5, so the time builds up and every second frame writes one.
TEST_F(ParticleTest, WindowAndRateDecideWhatEachFrameWrites) {
  const WindowCase cases[] = {
      {"delay then window", "ejecttimestart 1 ejecttime 0.5 particles 8", 64, 8, "00001100", "00000200", "", 2},
      {"rate 2", "ejecttime 10 particles 2", 64, 6, "111111", "001010", "", 2},
      {"rate 10", "ejecttime 10 particles 10", 64, 5, "11111", "02222", "67", 8},
      {"ring of 4 fed 6", "ejecttime 10 particles 12", 4, 3, "111", "033", "013", 2},
      {"huge rate fills the ring once", "ejecttime 10 particles 1000000000000.0", 4, 3, "111", "044", "0123", 0},
      {"rate 0", "ejecttime 10 particles 0", 8, 4, "1111", "0000", "", 0},
      {"negative rate", "ejecttime 10 particles -5", 8, 4, "1111", "0000", "", 0},
  };
  for (const WindowCase& c : cases) {
    CMAVOGameParticleSys* system = MakeSystem("ring", c.ring);
    CCountingEmitter* emitter = MakeEmitter(std::string("system \"ring\" ") + c.keys);
    std::string calls;
    std::string written;
    std::string slots;
    for (int f = 0; f < c.frames; ++f) {
      // Marks every slot, so the frame's writes are the slots with a new life.
      for (u32 i = 0; i < system->GetParticleCount(); ++i) system->GetParticle(i)->life = -1.0f;
      const u32 callsBefore = emitter->emitCalls;
      Frame(emitter);
      calls += emitter->emitCalls != callsBefore ? '1' : '0';
      slots = SlotsWithLife(system, emitter->life);
      written += std::to_string(slots.size());
    }
    EXPECT_EQ(calls, c.emitFrames) << c.what;
    EXPECT_EQ(written, c.written) << c.what;
    EXPECT_EQ(slots, c.lastSlots) << c.what;
    // The ring position shows the wrap. In the ring of 4 fed 6, the second frame fills slots 0, 1,
    // 2 and the third fills 3, 0, 1, leaving 2 next. The huge rate is capped at the ring's size,
    // so it writes 4 and comes back round to 0.
    EXPECT_EQ(system->GetNextSlot(), c.nextSlot) << c.what;
    delete emitter;
    delete system;
  }
  // A rate that is not a number emits nothing, however long it runs.
  for (const float rate : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    CMAVOGameParticleSys* system = MakeSystem("ring", 8);
    CCountingEmitter* emitter = MakeEmitter("system \"ring\" ejecttime 10");
    // Set through the method, so the value reaches the emission arithmetic without passing through
    // the keyword reader.
    emitter->SetRate(rate);
    for (int f = 0; f < 4; ++f) Frame(emitter);
    EXPECT_EQ(LiveCount(system), 0u) << rate;
    delete emitter;
    delete system;
  }
}

// With 0.25 s of delay and 0.5 s of window, frame 1 waits, frames 2 and 3 emit and the rest are
// closed, giving 2 calls. Restart must put back the delay, the window and the accumulated time
// together; six more frames then repeat the pattern and bring the total to 4.
TEST_F(ParticleTest, RestartOpensTheWindowAgain) {
  CMAVOGameParticleSys* system = MakeSystem("sparks", 16);
  CCountingEmitter* emitter = MakeEmitter("system \"sparks\" ejecttimestart 0.25 ejecttime 0.5 particles 8");
  for (int f = 0; f < 6; ++f) Frame(emitter);
  EXPECT_EQ(emitter->emitCalls, 2u);
  emitter->Restart();
  EXPECT_EQ(emitter->accumulator, 0.0f);
  EXPECT_EQ(emitter->GetEjectionLeft(), 0.5f);
  EXPECT_EQ(emitter->delayLeft, 0.25f);
  for (int f = 0; f < 6; ++f) Frame(emitter);
  EXPECT_EQ(emitter->emitCalls, 4u);
  delete emitter;
  delete system;
}

// ---- System lookup ----------------------------------------------------------

TEST_F(ParticleTest, LookupFindsALaterSystemButNotAReplacementUntilNamedAgain) {
  // The emitter is given a name that nothing carries yet. A failed lookup must neither emit nor
  // leave a reference behind, and it has to be tried again on later frames.
  CCountingEmitter* emitter = MakeEmitter("system \"late\" ejecttime 100 particles 8");
  Frame(emitter);
  EXPECT_EQ(emitter->emitCalls, 0u);
  EXPECT_EQ(emitter->OwnedReferenceCount(), 0u);
  CMAVOGameParticleSys* system = MakeSystem("late", 32);
  Frame(emitter);
  Frame(emitter);
  EXPECT_EQ(emitter->emitCalls, 2u);
  // Two calls but only 2 particles: the first writes none, the second 8 * 0.25 = 2.
  EXPECT_EQ(LiveCount(system), 2u);

  // Once a lookup has succeeded it is not repeated, so deleting the system leaves the emitter idle
  // even though a new one takes the same name.
  delete system;
  CMAVOGameParticleSys* replacement = MakeSystem("late", 32);
  for (int f = 0; f < 3; ++f) Frame(emitter);
  EXPECT_EQ(emitter->emitCalls, 2u);
  EXPECT_EQ(LiveCount(replacement), 0u);

  // Reading the system keyword again is what makes the emitter search anew, even with an unchanged
  // name.
  Read("system \"late\"", emitter);
  Frame(emitter);
  Frame(emitter);
  EXPECT_EQ(emitter->emitCalls, 4u);
  EXPECT_GT(LiveCount(replacement), 0u);
  delete emitter;
  delete replacement;
}

// ---- Update -----------------------------------------------------------------

struct UpdateCase {
  const char* what;
  const char* keys;
  std::vector<f32> sizes;  // slot 0's size after each update, before death
};

// Life 2 at 0.5 s a frame is four steps of a quarter. Without a midpoint the first update shows
// age 0, and the size falls from 0.3 by 0.025 a step. With a midpoint the first update already
// shows age 0.25: halfway from 0.3 to the middle size 0.5 is 0.4, then 0.5, then halfway down to
// the end size 0.2 is 0.35. That is why the second case has one update fewer before death.
TEST_F(ParticleTest, UpdateFadesAlongTheLifeCurvesThenKillsAndHides) {
  const UpdateCase cases[] = {
      {"no midpoint", "acc 0, 0, 0", {0.3f, 0.275f, 0.25f, 0.225f}},
      {"midpoint 0.5", "acc 0, 0, 0 midpoint 0.5", {0.4f, 0.5f, 0.35f}},
  };
  display->frameTime = 0.5f;
  for (const UpdateCase& c : cases) {
    CMAVOGameParticleSys* system = MakeSystem("fade", 4, c.keys);
    CMAVOParticle* particle = system->GetParticle(0);
    // The particle is set up by hand in place of an emission. inverseLife has to be 1 / life, here
    // 1 / 2, because the fade takes its age from it.
    particle->alive = 1;
    particle->life = 2.0f;
    particle->inverseLife = 0.5f;
    particle->velocity = NiPoint3(1.0f, 0.0f, 0.0f);
    for (size_t f = 0; f < c.sizes.size(); ++f) {
      Frame(system);
      EXPECT_NEAR(system->sizes[0], c.sizes[f], 1e-5f) << c.what << " frame " << f;
      EXPECT_FALSE(system->GetGeometry()->GetAppCulled()) << c.what;
    }
    EXPECT_GT(system->positions[0].x, 0.0f) << c.what;
    // The frame it dies it is still drawn, with nothing to show.
    Frame(system);
    EXPECT_EQ(particle->alive, 0u) << c.what;
    EXPECT_EQ(system->sizes[0], 0.0f) << c.what;
    EXPECT_EQ(system->colours[0].a, 0.0f) << c.what;
    ExpectPoint(system->positions[0], NiPoint3(0.0f, 0.0f, 0.0f), c.what);
    EXPECT_FALSE(system->GetGeometry()->GetAppCulled()) << c.what;
    // Hiding lags death by one update: the geometry is culled only on a frame that finds no
    // particle alive at its start.
    Frame(system);
    EXPECT_TRUE(system->GetGeometry()->GetAppCulled()) << c.what;
    delete system;
  }
}

// At midpoint 1 the second half of the life has zero length, and beyond 1 it would be negative, so
// dividing by that length must not put an infinity or NaN into sizes or colours. Slot 1 has no
// life at all and must die at its first update.
TEST_F(ParticleTest, MidpointAtOneOrMoreAndLifeZeroStayFinite) {
  display->frameTime = 0.5f;
  for (const f32 midpoint : {1.0f, 3.0f}) {
    CMAVOGameParticleSys* system = MakeSystem("edge", 2, "acc 0, 0, 0");
    // Written to the field directly, after the build.
    system->midpoint = midpoint;
    for (u32 i = 0; i < 2; ++i) {
      system->GetParticle(i)->alive = 1;
      system->GetParticle(i)->life = i == 0 ? 2.0f : 0.0f;
      system->GetParticle(i)->inverseLife = i == 0 ? 0.5f : 0.0f;
    }
    Frame(system);
    EXPECT_TRUE(std::isfinite(system->sizes[0])) << midpoint;
    EXPECT_TRUE(std::isfinite(system->colours[0].r)) << midpoint;
    EXPECT_EQ(system->GetParticle(1)->alive, 0u) << midpoint;
    delete system;
  }
}

// In half a second the particle falls 5 units, from z = 1 to -4, which is below the floor. It is
// put back at the floor plus its own size, 0 + 0.3, and its speed is reversed with a tenth lost:
// -10 becomes 9. A bounce of 0 still turns the floor on.
TEST_F(ParticleTest, BounceLiftsAFallingParticleOffTheFloor) {
  display->frameTime = 0.5f;
  CMAVOGameParticleSys* system = MakeSystem("floor", 2, "acc 0, 0, 0 bounce 0");
  CMAVOParticle* particle = system->GetParticle(0);
  particle->alive = 1;
  particle->life = 2.0f;
  particle->inverseLife = 0.5f;
  particle->velocity = NiPoint3(0.0f, 0.0f, -10.0f);
  system->positions[0] = NiPoint3(0.0f, 0.0f, 1.0f);
  Frame(system);
  // Slot 0's size at birth is 0.3: the floor stands there.
  EXPECT_NEAR(system->positions[0].z, 0.3f, 1e-6f);
  EXPECT_NEAR(particle->velocity.z, 9.0f, 1e-5f);
  delete system;
}

TEST_F(ParticleTest, PausedFrameChangesNothing) {
  CMAVOGameParticleSys* system = MakeSystem("still", 2);
  CMAVOParticle* particle = system->GetParticle(0);
  particle->alive = 1;
  particle->life = 2.0f;
  particle->inverseLife = 0.5f;
  particle->velocity = NiPoint3(1.0f, 2.0f, 3.0f);
  display->frameTime = 0.0f;
  Frame(system);
  EXPECT_EQ(particle->life, 2.0f);
  // Still 0 and not the birth size of 0.3, so a zero frame time skips the update altogether and
  // does not run it with a zero step.
  EXPECT_EQ(system->sizes[0], 0.0f);
  ExpectPoint(system->positions[0], NiPoint3(0.0f, 0.0f, 0.0f), "paused");
  ExpectPoint(particle->velocity, NiPoint3(1.0f, 2.0f, 3.0f), "paused velocity");
  delete system;
}

// ---- Keywords and write-back ------------------------------------------------

TEST_F(ParticleTest, BuildBlendsAdditivelyAndLaterKeywordsActOnIt) {
  CMAVOGameParticleSys* fresh = MakeSystem("fresh", 8);
  NiAlphaProperty* alpha = fresh->GetAlphaProperty();
  ASSERT_NE(alpha, nullptr);
  // The mode reads 0 although the blend is additive. Reading alpha 0 explicitly, as done below,
  // switches to ordinary transparency, so the built state is not the same as mode 0.
  EXPECT_EQ(fresh->GetAlphaMode(), 0);
  EXPECT_EQ(alpha->GetSourceBlend(), NiAlphaProperty::ALPHA_SRCALPHA);
  EXPECT_EQ(alpha->GetDestinationBlend(), NiAlphaProperty::ALPHA_ONE);
  EXPECT_FALSE(alpha->GetNoSort());
  auto* data = static_cast<NiParticlesData*>(fresh->GetGeometry()->GetModelData());
  EXPECT_EQ(data->GetRadius(), 2.0f);
  EXPECT_EQ(data->GetBound().m_fRadius, 1000.0f);
  EXPECT_EQ(fresh->GetGeometry()->GetParent(), holder->GetNode());
  EXPECT_STREQ(fresh->GetGeometry()->GetName(), "particle_sys");

  // The alpha and data pointers were taken before these lines are read, so the checks also show
  // that the keywords change the existing property and data in place.
  Read("alpha 0 alphasort 5 bound 25", fresh);
  EXPECT_EQ(alpha->GetDestinationBlend(), NiAlphaProperty::ALPHA_INVSRCALPHA);
  EXPECT_EQ(data->GetBound().m_fRadius, 25.0f);
  // An unknown mode is kept as the number given but blends like mode 0. Any nonzero alphasort
  // means sorted and is written back as 1, so the 5 is not preserved.
  Read("alpha 7 alphasort 0", fresh);
  EXPECT_EQ(fresh->GetAlphaMode(), 7);
  EXPECT_EQ(alpha->GetSourceBlend(), NiAlphaProperty::ALPHA_SRCALPHA);
  EXPECT_EQ(alpha->GetDestinationBlend(), NiAlphaProperty::ALPHA_INVSRCALPHA);
  EXPECT_TRUE(alpha->GetNoSort());
  Read("alphasort 5", fresh);
  EXPECT_FALSE(alpha->GetNoSort());
  const std::string text = Write(fresh);
  EXPECT_NE(text.find("alphasort 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("alpha 7\n"), std::string::npos) << text;
  delete fresh;

  // Given before the build, they act at the build.
  Read(R"(class CMAVOGameParticleSys{ name "early" alpha 3 bound 20 alphasort 0 particles 4 })", holder);
  auto* early = static_cast<CMAVOGameParticleSys*>(holder->FindByName(CMAVOString("early")));
  ASSERT_NE(early->GetAlphaProperty(), nullptr);
  EXPECT_EQ(early->GetAlphaProperty()->GetSourceBlend(), NiAlphaProperty::ALPHA_ONE);
  EXPECT_EQ(early->GetAlphaProperty()->GetDestinationBlend(), NiAlphaProperty::ALPHA_ONE);
  EXPECT_TRUE(early->GetAlphaProperty()->GetNoSort());
  EXPECT_EQ(early->GetGeometry()->GetModelData()->GetBound().m_fRadius, 20.0f);
  delete early;
}

TEST_F(ParticleTest, SystemWritesBackWhatRebuildsIt) {
  CMAVOGameParticleSys* system = MakeSystem(
      "round", 12,
      R"(texture "DATA\GUI\IMAGE\PARTSYS" size 1, 2, 3 overbrightalt colour 1, 0, 0, 1, 0, 1, 0, 0.5, 0, 0, 1, 0
         acc 1, 2, 3 midpoint 0.25 bounce 4 position 1, 2, 3)");
  // In the written text whole numbers get one decimal and others four, so 0.25 becomes 0.2500. The
  // colour line holds three groups of four: start, middle and end.
  const std::string text = Write(system);
  for (const char* line :
       {"particles 12\n", "texture \"DATA\\GUI\\IMAGE\\PARTSYS\"\n", "size 1.0, 2.0, 3.0\n", "overbrightalt",
        "midpoint 0.2500\n", "bounce 4.0\n", "position 1.0, 2.0, 3.0\n", "static"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
  }
  // The count has to come first in the text, so that the keywords after it are read into a built
  // system.
  EXPECT_LT(text.find("particles"), text.find("size")) << text;
  delete system;
  Read(text, holder);
  auto* back = static_cast<CMAVOGameParticleSys*>(holder->FindByName(CMAVOString("round")));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetParticleCount(), 12u);
  EXPECT_STREQ(back->GetTextureName().c_str(), "DATA\\GUI\\IMAGE\\PARTSYS");
  EXPECT_EQ(back->startSize, 1.0f);
  EXPECT_EQ(back->middleSize, 2.0f);
  EXPECT_EQ(back->endSize, 3.0f);
  EXPECT_EQ(back->middleColour.a, 0.5f);
  EXPECT_EQ(back->endColour.b, 1.0f);
  EXPECT_EQ(back->bounceOn, 1);
  EXPECT_EQ(back->overbrightalt, 1);
  // Writing the reread object must give the same text, which covers written fields that the single
  // checks above do not name.
  EXPECT_EQ(Write(back), text);
  delete back;

  // Without a build: no count, no transform lines, an empty texture name
  // that reads back as no texture.
  Read(R"(class CMAVOGameParticleSys{ name "bare" })", holder);
  auto* bare = static_cast<CMAVOGameParticleSys*>(holder->FindByName(CMAVOString("bare")));
  const std::string bareText = Write(bare);
  EXPECT_EQ(bareText.find("particles"), std::string::npos) << bareText;
  EXPECT_EQ(bareText.find("position"), std::string::npos) << bareText;
  EXPECT_NE(bareText.find("texture \"\"\n"), std::string::npos) << bareText;
  Read("texture \"\"", bare);
  EXPECT_EQ(bare->GetTexture(), nullptr);
  EXPECT_EQ(bare->GetTexturingProperty(), nullptr);
  delete bare;
  // The log must be empty after every read in this test. Its front entry is touched only when the
  // check fails, that is, when there is one.
  EXPECT_TRUE(gametest::ErrorLog.empty()) << gametest::ErrorLog.front();
}

TEST_F(ParticleTest, EmitterWritesBackWhatRebuildsIt) {
  Read(R"(class CMAVOGameParticleEmitter{ name "jet" particles 30 area 1.5, 2, 1, 0, 1 radius 3 system "sparks"
          time 4, 7 ejecttimestart 0.5 speed 2, 9, 11 velocity 1, 0, -1 ejecttime 6 position 4, 5, 6 })",
       holder);
  // Made from a class block, so this is the plain emitter and it can be found by name.
  auto* jet = static_cast<CMAVOGameParticleEmitter*>(holder->FindByName(CMAVOString("jet")));
  ASSERT_NE(jet, nullptr);
  EXPECT_STREQ(jet->GetNode()->GetName(), "particle_emitter");
  EXPECT_EQ(jet->GetNode()->GetParent(), holder->GetNode());
  const std::string text = Write(jet);
  EXPECT_NE(text.find("area 1.5000, 2.0, 1, 0, 1\n"), std::string::npos) << text;
  delete jet;
  Read(text, holder);
  auto* back = static_cast<CMAVOGameParticleEmitter*>(holder->FindByName(CMAVOString("jet")));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->rate, 30.0f);
  EXPECT_EQ(back->spreadDisc, 1);
  EXPECT_EQ(back->radial, 1);
  EXPECT_EQ(back->speedExtra, 11.0f);
  EXPECT_EQ(back->timeExtra, 7.0f);
  // Reading the times also fills the running counters, so a reread emitter starts with its full
  // window and delay.
  EXPECT_EQ(back->GetEjectionLeft(), 6.0f);
  EXPECT_EQ(back->delayLeft, 0.5f);
  EXPECT_STREQ(back->GetSystemName().c_str(), "sparks");
  EXPECT_EQ(Write(back), text);
  delete back;
}

// ---- Bad lines and misplaced objects ----------------------------------------

struct BadLineCase {
  const char* line;
};

// Each line ends a block, so the reader reports what it finds in place of
// the missing value; the object must come out as it would without the line.
TEST_F(ParticleTest, BadLinesAreReportedAndChangeNothing) {
  struct Kind {
    const char* head;
    std::vector<const char*> lines;
  };
  // Each head is left without its closing brace so that a bad line can be added as the last entry
  // of the block.
  const Kind kinds[] = {
      {R"(class CMAVOGameParticleSys{ name "bad" particles 6 )",
       {"particles 0", "particles -3", "particles 70000", "particles", "size 1, 2", "colour 1, 0, 0, 1, 0", "acc 1, 2",
        "texture 5", "alpha", "midpoint", "bounce", "bound", "alphasort"}},
      {R"(class CMAVOGameParticleEmitter{ name "bad" system "x" particles 3 )",
       {"particles", "area 1, 2", "system 3", "time 1", "speed 1, 2", "velocity 1", "ejecttime", "ejecttimestart",
        "radius"}},
  };
  for (const Kind& kind : kinds) {
    Read(std::string(kind.head) + "}", holder);
    CMAVOKel* reference = holder->FindByName(CMAVOString("bad"));
    // The expected text comes from the head alone. It includes the count of 6, so a refused
    // particles line must leave the earlier build standing.
    const std::string expected = Write(reference);
    delete reference;
    for (const char* line : kind.lines) {
      // Cleared for each line, so an error left by the line before cannot pass for this one's.
      gametest::ErrorLog.clear();
      Read(std::string(kind.head) + line + " }", holder);
      CMAVOKel* object = holder->FindByName(CMAVOString("bad"));
      ASSERT_NE(object, nullptr) << line;
      EXPECT_FALSE(gametest::ErrorLog.empty()) << line;
      EXPECT_EQ(Write(object), expected) << line;
      delete object;
    }
  }
}

// Rate 12 gives 3 particles a frame after an empty first one, so three frames end at slot 6. That
// position would lie outside a ring of 4, so a rebuild must reset it. The next frame then writes
// slots 0 to 2 and stops at 3, and asking for a slot past the end gives null.
TEST_F(ParticleTest, RebuildToFewerRestartsTheRing) {
  CMAVOGameParticleSys* system = MakeSystem("shrink", 8);
  CCountingEmitter* emitter = MakeEmitter("system \"shrink\" ejecttime 100 particles 12");
  for (int f = 0; f < 3; ++f) Frame(emitter);
  EXPECT_EQ(system->GetNextSlot(), 6u);
  Read("particles 4", system);
  EXPECT_EQ(system->GetParticleCount(), 4u);
  EXPECT_EQ(system->GetNextSlot(), 0u);
  EXPECT_EQ(system->GetParticle(4), nullptr);
  Frame(emitter);
  EXPECT_EQ(system->GetNextSlot(), 3u);
  delete emitter;
  delete system;
}

TEST_F(ParticleTest, NothingIsWrittenWithoutGeometryOrIntoAnotherLayout) {
  // A system that never built its particles: the emitter writes nothing,
  // the update does nothing.
  Read(R"(class CMAVOGameParticleSys{ name "empty" })", holder);
  auto* empty = static_cast<CMAVOGameParticleSys*>(holder->FindByName(CMAVOString("empty")));
  CCountingEmitter* emitter = MakeEmitter("system \"empty\" ejecttime 100 particles 24");
  for (int f = 0; f < 3; ++f) {
    Frame(emitter);
    Frame(empty);
  }
  // The window still asks on every frame; the refusal happens inside the emission. At 24 * 0.25 =
  // 6 particles a frame, there would have been something to write.
  EXPECT_EQ(emitter->emitCalls, 3u);
  EXPECT_EQ(empty->GetParticleCount(), 0u);
  delete emitter;
  delete empty;

  auto* other = MAVO_NEW COtherLayoutSys(holder);
  // No block is read for this system, so its name and records are set by hand. It has 4 real
  // records, so nothing being written is down to its layout and not to an empty ring.
  other->name = CMAVOString("other");
  other->BuildGeometry(4);
  emitter = MakeEmitter("system \"other\" ejecttime 100 particles 24");
  for (int f = 0; f < 3; ++f) Frame(emitter);
  EXPECT_EQ(emitter->emitCalls, 3u);
  EXPECT_EQ(LiveCount(other), 0u);
  EXPECT_EQ(other->GetNextSlot(), 0u);
  delete emitter;
  delete other;
}

TEST_F(ParticleTest, ObjectsWithoutAParentNodeKeepTheirNodesUnattached) {
  // Under a script object: the emitter emits in its own frame, the system
  // keeps its geometry to itself.
  Read(R"(class CMAVOKelScript{ name "plain"
            class CMAVOGameParticleSys{ name "loose" particles 8 acc 0, 0, 0 }
            class CMAVOGameParticleEmitter{ name "free" system "loose" ejecttime 10 particles 8 position 3, 0, 0 } })");
  // Both objects belong to the script object, so they are looked up under top and not under the
  // holder.
  auto* system = static_cast<CMAVOGameParticleSys*>(top->FindByName(CMAVOString("loose")));
  auto* emitter = static_cast<CMAVOGameParticleEmitter*>(top->FindByName(CMAVOString("free")));
  ASSERT_NE(system->GetGeometry(), nullptr);
  EXPECT_EQ(system->GetGeometry()->GetParent(), nullptr);
  EXPECT_EQ(emitter->GetNode()->GetParent(), nullptr);
  Frame(emitter);
  Frame(emitter);
  ASSERT_EQ(LiveCount(system), 2u);
  // With no parent node and no birth area, the particle is born at the emitter's own translation.
  EXPECT_EQ(system->positions[0].x, 3.0f);
}

TEST_F(ParticleTest, UpdatesActOnTheBuiltGeometryAfterTheNodeIsReplaced) {
  display->frameTime = 0.5f;
  CMAVOGameParticleSys* system = MakeSystem("swap", 4, "acc 0, 0, 0");
  // Holding a reference keeps the first geometry alive after the system lets go of it, so it can
  // still be examined at the end.
  NiRefPtr<NiGeometry> geometry = system->GetGeometry();
  system->GetParticle(0)->alive = 1;
  system->GetParticle(0)->life = 2.0f;
  system->GetParticle(0)->inverseLife = 0.5f;
  Read("node", system);
  NiRefPtr<NiAVObject> replaced = system->GetNode();
  EXPECT_NE(replaced.Get(), geometry.Get());
  Frame(system);
  EXPECT_NEAR(system->sizes[0], 0.3f, 1e-6f);
  EXPECT_FALSE(geometry->GetAppCulled());
  EXPECT_FALSE(replaced->GetAppCulled());
  // The rebuild drops both the substitute node and the first geometry, and the new geometry
  // becomes the system's node again.
  Read("particles 2", system);
  EXPECT_EQ(replaced->GetParent(), nullptr);
  EXPECT_EQ(system->GetParticleCount(), 2u);
  EXPECT_EQ(system->GetNode(), system->GetGeometry());
  EXPECT_EQ(geometry->GetParent(), nullptr);
  delete system;
}

}  // namespace
