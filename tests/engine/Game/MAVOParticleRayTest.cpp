// The ray pair read from KEC: emission with the fraction carried from frame
// to frame, the ray generator, the streak's head, top and tail through an
// update, the bounce, and the lines and pairings that must change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NiMain/NiTriShape.h"
#include "engine/Game/MAVOGameParticleEmitter.h"
#include "engine/Game/MAVOGameParticleSys.h"
#include "engine/Game/MAVOParticleEmitterRay.h"
#include "engine/Game/MAVOParticleSysRay.h"
#include "tests/engine/Game/game_test_support.h"

namespace {

using gametest::GameTest;

// Drives a ray emitter and a ray system through scripted set-ups and checks the slots, vertices
// and colours they leave behind. Both objects are read under one holder, and the emitter is tied
// to its system by the name in its script. Tests step one object at a time: stepping the emitter
// fills slots without ageing them, and stepping the system moves, fades and kills what is already
// there. Slot i owns vertices 3i to 3i + 2, in the order head, top, tail. Update tests skip the
// emitter and fill slot 0 by hand, so their numbers depend on the update alone.
constexpr u32 kRayGeneratorStart = 0x67378468u;

// Frames last 0.25 s at time scale 1 unless a test changes it, so a rate of 4 particles gives one
// ray a frame and a velocity of 10 moves a head by 2.5. Objects made here are deleted by the test
// that made them.
class RayTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // The generator word is static and keeps its value from one test to the next. Without this
    // reset the first velocity would depend on which tests ran before.
    CMAVOParticleEmitterRay::ms_generator = kRayGeneratorStart;
    display = CMAVONDLInterface::Get();
    display->frameTime = 0.25f;
    display->timeScale = 1.0f;
    // The holder needs a node of its own, because the geometry of a ray system is attached to it.
    Read(R"(class CMAVOKelGame{ name "holder" node })");
    holder = Named("holder");
  }
  void TearDown() override {
    // The display is shared by the whole test program, so the clock values go back before the base
    // fixture tears down.
    display->frameTime = 0.0f;
    display->timeScale = 1.0f;
    GameTest::TearDown();
  }

  // Reads a ray system under the holder and looks it up again by name. The cast is unchecked and
  // the lookup goes by name, so a test deletes its "rays" before making another.
  CMAVOParticleSysRay* MakeRays(const char* name, int count, const std::string& more = "") {
    Read("class CMAVOParticleSysRay{ name \"" + std::string(name) + "\" particles " + std::to_string(count) + " " +
             more + " }",
         holder);
    return static_cast<CMAVOParticleSysRay*>(holder->FindByName(CMAVOString(name)));
  }
  CMAVOParticleEmitterRay* MakeRayEmitter(const std::string& keys) {
    Read("class CMAVOParticleEmitterRay{ name \"jet\" " + keys + " }", holder);
    return static_cast<CMAVOParticleEmitterRay*>(holder->FindByName(CMAVOString("jet")));
  }
  // Runs one frame for this object only. The counter moves first, so each call counts as a new
  // frame.
  void Frame(CMAVOKel* object) {
    ++display->frameCounter;
    object->PreStage1(0);
  }
  // Slot 0 as an emitter leaves it: all three vertices at the origin, alpha
  // 0, launched with the velocity.
  static void Launch(CMAVOParticleSysRay* rays, const NiPoint3& velocity, const NiPoint3& at = {0.0f, 0.0f, 0.0f}) {
    CMAVOParticle* particle = rays->GetParticle(0);
    particle->alive = 1;
    particle->life = 1.0f;
    // Life and its inverse are both 1, so alpha falls by the frame time: 0.75 after one frame, 0.5
    // after two.
    particle->inverseLife = 1.0f;
    particle->velocity = velocity;
    for (u32 v = 0; v < 3; ++v) {
      rays->positions[v] = at;
      rays->colours[v].a = 0.0f;
    }
  }

  CMAVONDLInterface* display = nullptr;
  CMAVOKelGame* holder = nullptr;
};

void RayExpectPoint(const NiPoint3& got, const NiPoint3& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

// Adds up the alive flags, which works as a count because a live slot holds exactly 1.
u32 RayLiveCount(CAMAVOGameParticleSys* system) {
  u32 live = 0;
  for (u32 i = 0; i < system->GetParticleCount(); ++i) live += system->GetParticle(i)->alive;
  return live;
}

// ---- Emission ---------------------------------------------------------------

TEST_F(RayTest, GeneratorDrawsFromItsOwnStartWord) {
  // A local copy is advanced here, so the shared generator still stands at its start word when the
  // emitter draws below.
  u32 word = kRayGeneratorStart;
  EXPECT_EQ(CAMAVOGameParticleEmitter::Draw(word, 11), 1884u);
  EXPECT_EQ(CAMAVOGameParticleEmitter::Draw(word, 11), 1470u);
  EXPECT_EQ(CAMAVOGameParticleEmitter::Draw(word, 11), 957u);

  // The first ray emitted with the defaults from an identity frame.
  CMAVOParticleSysRay* rays = MakeRays("rays", 4);
  // 4 particles a second over 0.25 s is exactly one ray, with no fraction left over.
  CMAVOParticleEmitterRay* emitter = MakeRayEmitter("system \"rays\" ejecttime 10 particles 4");
  Frame(emitter);
  ASSERT_EQ(RayLiveCount(rays), 1u);
  RayExpectPoint(rays->GetParticle(0)->velocity, NiPoint3(-0.3249f, 8.6315f, 2.5623f), "first velocity");
  EXPECT_NE(CMAVOParticleEmitterRay::ms_generator, kRayGeneratorStart);
  // Born with no area and nothing shown.
  for (u32 v = 0; v < 3; ++v) {
    RayExpectPoint(rays->positions[v], NiPoint3(0.0f, 0.0f, 0.0f), "birth point");
    EXPECT_EQ(rays->colours[v].a, 0.0f);
  }
  EXPECT_EQ(rays->sizes[0], 0.0f);
  EXPECT_EQ(rays->GetParticle(0)->life, 2.0f);
  EXPECT_EQ(rays->GetParticle(0)->inverseLife, 0.5f);
  delete emitter;
  delete rays;
}

TEST_F(RayTest, EmissionCarriesTheFractionOfAParticle) {
  // A rate of 10 gives 2.5 rays a frame, hence 2, 3, 2, 3. A rate of 6 gives 1.5, yet the running
  // totals are 1, 2, 4, 5, 7: one short on the frames where the exact total is a whole number (3
  // and 6), made up on the next. Zero and negative rates emit nothing.
  const struct {
    const char* rate;
    std::vector<u32> perFrame;
  } cases[] = {
      {"10", {2, 3, 2, 3}}, {"2", {0, 1, 0, 1}}, {"6", {1, 1, 2, 1, 2}}, {"0", {0, 0}}, {"-4", {0, 0}},
  };
  for (const auto& c : cases) {
    // 64 slots are more than any row emits, so no slot is written twice and the rise in the live
    // count equals the number emitted.
    CMAVOParticleSysRay* rays = MakeRays("rays", 64);
    CMAVOParticleEmitterRay* emitter = MakeRayEmitter(std::string("system \"rays\" ejecttime 100 particles ") + c.rate);
    std::vector<u32> got;
    for (size_t f = 0; f < c.perFrame.size(); ++f) {
      const u32 before = RayLiveCount(rays);
      Frame(emitter);
      got.push_back(RayLiveCount(rays) - before);
    }
    EXPECT_EQ(got, c.perFrame) << c.rate;
    delete emitter;
    delete rays;
  }
  // More than the ring takes: one frame writes the ring once.
  CMAVOParticleSysRay* rays = MakeRays("rays", 8);
  // 250000 rays are due in this frame against 8 slots. The next slot is 0 again after one full
  // pass.
  CMAVOParticleEmitterRay* emitter = MakeRayEmitter("system \"rays\" ejecttime 100 particles 1000000");
  Frame(emitter);
  EXPECT_EQ(RayLiveCount(rays), 8u);
  EXPECT_EQ(rays->GetNextSlot(), 0u);
  delete emitter;
  delete rays;
}

TEST_F(RayTest, EmissionWritesOnlyIntoARaySystemAndWithinTheRing) {
  // A point system has one vertex a particle: the ray emitter leaves it
  // alone (reported once), as the point emitter leaves a ray system.
  Read(R"(class CMAVOGameParticleSys{ name "points" particles 4 })", holder);
  auto* points = static_cast<CAMAVOGameParticleSys*>(holder->FindByName(CMAVOString("points")));
  // 40 a second would be 10 rays a frame, enough to fill all 4 slots at once if the system were
  // accepted.
  CMAVOParticleEmitterRay* emitter = MakeRayEmitter("system \"points\" ejecttime 100 particles 40");
  for (int f = 0; f < 3; ++f) Frame(emitter);
  EXPECT_EQ(RayLiveCount(points), 0u);
  delete emitter;
  delete points;

  CMAVOParticleSysRay* rays = MakeRays("rays", 8);
  Read(R"(class CMAVOGameParticleEmitter{ name "pointjet" system "rays" ejecttime 100 particles 40 })", holder);
  CMAVOKel* pointJet = holder->FindByName(CMAVOString("pointjet"));
  for (int f = 0; f < 3; ++f) Frame(pointJet);
  EXPECT_EQ(RayLiveCount(rays), 0u);
  delete pointJet;

  // Rebuilt smaller, the ring starts again at slot 0.
  emitter = MakeRayEmitter("system \"rays\" ejecttime 100 particles 12");
  Frame(emitter);
  Frame(emitter);
  EXPECT_EQ(rays->GetNextSlot(), 6u);
  // Reading the key into the existing system rebuilds its ring. The six live rays go with the old
  // one, which is why only 3 are alive after the next frame.
  Read("particles 4", rays);
  EXPECT_EQ(rays->GetNextSlot(), 0u);
  Frame(emitter);
  EXPECT_EQ(rays->GetNextSlot(), 3u);
  EXPECT_EQ(RayLiveCount(rays), 3u);
  delete emitter;

  // Without geometry: nothing written, the update skipped.
  Read(R"(class CMAVOParticleSysRay{ name "bare" })", holder);
  // No particles line was given, so there is no geometry. The check is simply that both frames run
  // through.
  CMAVOKel* bare = holder->FindByName(CMAVOString("bare"));
  emitter = MakeRayEmitter("system \"bare\" ejecttime 100 particles 12");
  Frame(emitter);
  Frame(bare);
  delete emitter;
  delete bare;
  delete rays;
}

// ---- Update -----------------------------------------------------------------

TEST_F(RayTest, TheTailFollowsTheHeadByTheFollowFactor) {
  // The tail moves towards the head's new place by the factor. With 0.5 it goes from 0 to 1.25
  // (half of 2.5), then covers half of the remaining 3.75 to reach 3.125. Factor 0 leaves it at
  // the birth point, and 1 puts it on the head.
  const struct {
    const char* factor;
    f32 tail1, tail2;
  } cases[] = {{"0.5", 1.25f, 3.125f}, {"0", 0.0f, 0.0f}, {"1", 2.5f, 5.0f}};
  for (const auto& c : cases) {
    CMAVOParticleSysRay* rays =
        MakeRays("rays", 2, std::string("acc 0, 0, 0 size 0.4, 0.4, 0.4 followfac ") + c.factor);
    Launch(rays, NiPoint3(0.0f, 10.0f, 0.0f));
    Frame(rays);
    RayExpectPoint(rays->positions[0], NiPoint3(0.0f, 2.5f, 0.0f), std::string("head 1, ") + c.factor);
    // The top is the head raised by the size, 0.4, along z.
    RayExpectPoint(rays->positions[1], NiPoint3(0.0f, 2.5f, 0.4f), std::string("top 1, ") + c.factor);
    RayExpectPoint(rays->positions[2], NiPoint3(0.0f, c.tail1, 0.0f), std::string("tail 1, ") + c.factor);
    // The head's colour of the update before: alpha 0 from birth, then 0.75.
    EXPECT_EQ(rays->colours[2].a, 0.0f) << c.factor;
    EXPECT_NEAR(rays->colours[0].a, 0.75f, 1e-6f) << c.factor;
    EXPECT_NEAR(rays->colours[1].a, 0.75f, 1e-6f) << c.factor;
    Frame(rays);
    RayExpectPoint(rays->positions[0], NiPoint3(0.0f, 5.0f, 0.0f), std::string("head 2, ") + c.factor);
    RayExpectPoint(rays->positions[2], NiPoint3(0.0f, c.tail2, 0.0f), std::string("tail 2, ") + c.factor);
    EXPECT_NEAR(rays->colours[2].a, 0.75f, 1e-6f) << c.factor;
    EXPECT_NEAR(rays->colours[0].a, 0.5f, 1e-6f) << c.factor;
    delete rays;
  }
}

TEST_F(RayTest, TimeScaleActsWithoutAMidpointOnly) {
  display->timeScale = 2.0f;
  // Without a midpoint the time scale of 2 doubles the tail's step: 10 * 0.25 * 0.25 * 2 = 1.25.
  // With a midpoint it drops out, leaving 0.625.
  const struct {
    const char* keys;
    f32 tail;
  } cases[] = {{"followfac 0.25", 1.25f}, {"followfac 0.25 midpoint 0.5", 0.625f}};
  for (const auto& c : cases) {
    CMAVOParticleSysRay* rays = MakeRays("rays", 2, std::string("acc 0, 0, 0 ") + c.keys);
    Launch(rays, NiPoint3(0.0f, 10.0f, 0.0f));
    Frame(rays);
    RayExpectPoint(rays->positions[2], NiPoint3(0.0f, c.tail, 0.0f), c.keys);
    delete rays;
  }
}

TEST_F(RayTest, DeathClearsTheRayWhichIsShownOnItsDyingFrameOnly) {
  CMAVOParticleSysRay* rays = MakeRays("rays", 2, "acc 0, 0, 0 size 0.4, 0.4, 0.4");
  Launch(rays, NiPoint3(0.0f, 10.0f, 0.0f));
  // A life of 1 lasts four frames of 0.25 s; these three leave the ray alive.
  for (int f = 0; f < 3; ++f) {
    Frame(rays);
    EXPECT_FALSE(rays->GetGeometry()->GetAppCulled()) << f;
  }
  Frame(rays);
  EXPECT_EQ(rays->GetParticle(0)->alive, 0u);
  EXPECT_EQ(rays->sizes[0], 0.0f);
  for (u32 v = 0; v < 3; ++v) {
    RayExpectPoint(rays->positions[v], NiPoint3(0.0f, 0.0f, 0.0f), "dead vertex");
    EXPECT_EQ(rays->colours[v].a, 0.0f);
  }
  // Culling lags the death by one frame: the geometry is hidden only by an update that finds no
  // live ray at its start.
  EXPECT_FALSE(rays->GetGeometry()->GetAppCulled());
  Frame(rays);
  EXPECT_TRUE(rays->GetGeometry()->GetAppCulled());

  // KillAll: every live ray dies at its next update.
  Launch(rays, NiPoint3(0.0f, 10.0f, 0.0f));
  // The relaunched ray has a full life of 1 and would survive a normal frame, so its death comes
  // from KillAll.
  rays->KillAll();
  Frame(rays);
  EXPECT_EQ(rays->GetParticle(0)->alive, 0u);
  delete rays;
}

TEST_F(RayTest, ABounceLiftsTheHeadAboveTheFloorAndCollapsesTheStreak) {
  // The bounce value is the floor height. From 0.5 the head falls by 4 * 0.25 = 1 to -0.5, below
  // floor 0, and is put at floor plus size, 0.3. With floor 10 the same fall goes from 10.5 to 9.5
  // and ends at 10.3.
  const struct {
    const char* bounce;
    f32 start, landed;
  } cases[] = {{"0", 0.5f, 0.3f}, {"10", 10.5f, 10.3f}};
  for (const auto& c : cases) {
    CMAVOParticleSysRay* rays = MakeRays("rays", 2, std::string("acc 0, 0, 0 size 0.3, 0.3, 0.3 bounce ") + c.bounce);
    Launch(rays, NiPoint3(0.0f, 2.0f, -4.0f), NiPoint3(0.0f, 0.0f, c.start));
    Frame(rays);
    RayExpectPoint(rays->positions[0], NiPoint3(0.0f, 0.5f, c.landed), std::string("head ") + c.bounce);
    RayExpectPoint(rays->positions[2], rays->positions[0], std::string("tail on the head ") + c.bounce);
    // The top keeps its place above the head before the bounce.
    RayExpectPoint(rays->positions[1], NiPoint3(0.0f, 0.5f, c.start - 1.0f + 0.3f), std::string("top ") + c.bounce);
    // The fall speed of 4 is turned upwards and keeps nine tenths: 3.6.
    EXPECT_NEAR(rays->GetParticle(0)->velocity.z, 3.6f, 1e-5f) << c.bounce;
    Frame(rays);
    // The next frame rises by 3.6 * 0.25 = 0.9, so the ray leaves the floor instead of bouncing
    // again.
    EXPECT_GT(rays->positions[0].z, c.landed) << c.bounce;
    delete rays;
  }
}

// ---- Geometry and bad lines ---------------------------------------------------

TEST_F(RayTest, BuildMakesATwoSidedTriangleARay) {
  CMAVOParticleSysRay* rays = MakeRays("rays", 3, "alpha 3 bound 40");
  auto* shape = NiKindCast<NiTriShape>(rays->GetGeometry());
  ASSERT_NE(shape, nullptr);
  NiTriShapeData* data = shape->GetShapeData();
  EXPECT_EQ(data->GetVertexCount(), 9u);
  EXPECT_EQ(data->GetTriangleCount(), 6u);
  const u16* list = data->GetTriList();
  // Each ray takes six indices, so entries 6 to 11 belong to ray 1. Its second triangle swaps the
  // first two vertices, which reverses the winding and makes the ray visible from behind.
  EXPECT_EQ(std::vector<u16>(list + 6, list + 12), (std::vector<u16>{3, 4, 5, 4, 3, 5}));
  const NiPoint2* uv = data->GetTextureSet(0);
  ASSERT_NE(uv, nullptr);
  EXPECT_EQ(uv[3].x, 1.0f);
  EXPECT_EQ(uv[3].y, 1.0f);
  EXPECT_EQ(uv[4].y, 0.0f);
  EXPECT_EQ(uv[5].x, 0.0f);
  EXPECT_EQ(uv[5].y, 0.5f);
  EXPECT_EQ(shape->GetName(), nullptr);
  EXPECT_EQ(shape->GetParent(), holder->GetNode());
  // Given before the build, alpha and bound act at the build.
  EXPECT_EQ(rays->GetAlphaProperty()->GetSourceBlend(), NiAlphaProperty::ALPHA_ONE);
  EXPECT_EQ(data->GetBound().m_fRadius, 40.0f);
  // The look is the base's: no reset at the build.
  EXPECT_EQ(rays->startColour.g, 1.0f);
  EXPECT_EQ(rays->endSize, 0.5f);
  delete rays;
}

TEST_F(RayTest, BadLinesAreReportedAndChangeNothing) {
  const char* head = R"(class CMAVOParticleSysRay{ name "bad" particles 6 followfac 0.25 )";
  // The first three counts are out of range and the last two keys lack their value. Each follows a
  // valid count and factor in the same block, and those must survive.
  for (const char* line : {"particles 0", "particles -2", "particles 21846", "followfac", "particles"}) {
    // The log is shared by all cases; an error left from the line before would hide a missing
    // report.
    gametest::ErrorLog.clear();
    Read(std::string(head) + line + " }", holder);
    auto* rays = static_cast<CMAVOParticleSysRay*>(holder->FindByName(CMAVOString("bad")));
    ASSERT_NE(rays, nullptr) << line;
    EXPECT_FALSE(gametest::ErrorLog.empty()) << line;
    EXPECT_EQ(rays->GetParticleCount(), 6u) << line;
    EXPECT_EQ(rays->followFactor, 0.25f) << line;
    delete rays;
  }
  // The largest ring builds; the follow factor is not written back.
  CMAVOParticleSysRay* big = MakeRays("big", 21845, "followfac 0.75");
  EXPECT_EQ(big->GetGeometry()->GetModelData()->GetVertexCount(), 65535u);
  EXPECT_EQ(Write(big).find("followfac"), std::string::npos);
  delete big;
}

}  // namespace
