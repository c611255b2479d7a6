// The screen fader with the deterministic clock stepped by retraces: the
// linear alpha and the clamped, frame-rate-scaled step, the held updates,
// a fade of no duration, which GUI root carries the icon, and the fader's
// allocator.
#include "game/VellHUD/ZMFadeEffect.h"

#include "NiSystem/Console/NiSystem.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Mem/MAVOAllocator.h"
#include "engine/System/MAVOTempLocalHeap.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "tests/game/FrontEnd/frontend_test_support.h"

namespace {

using frontendtest::FrontEndTest;

void WaitRetraces(int n) {
  for (int i = 0; i < n; ++i) HostWaitStep();
}

class FadeEffectTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    OSInit();
    fader = CZMFadeEffect::Get();
    ASSERT_NE(fader, nullptr);
    fader->duration = 0.0f;
    fader->PreStage1(0);
  }
  void TearDown() override {
    CMAVONDLInterface::Get()->frameRate = 60.0f;
    FrontEndTest::TearDown();
  }
  // A GUI root of that name under the holder.
  CMAVOGUIRoot* MakeRoot(const char* rootName) {
    auto* root = static_cast<CMAVOGUIRoot*>(CMAVOGUIRoot::Create(holder));
    root->name = CMAVOString(rootName);
    return root;
  }
  std::string IconParent() {
    CMAVOGUIAutoIcon* icon = fader->GetIcon();
    if (icon == nullptr) return "-";
    CMAVOGUI* parent = icon->GetGUIParent();
    return parent != nullptr ? parent->name.c_str() : "?";
  }

  CZMFadeEffect* fader = nullptr;
};

TEST_F(FadeEffectTest, TheAlphaFollowsTheClampedAndScaledClockLinearly) {
  struct Case {
    const char* what;
    int retraces;  // between two updates
    f32 fps;
    // The fade time one update moves on, from the clock step dt.
    f32 (*advance)(f32 dt);
  };
  const Case cases[] = {
      {"one frame", 1, 60.0f, [](f32 dt) { return dt; }},
      {"a one-second hitch", 60, 60.0f, [](f32) { return 0.083333336f; }},
      {"no clock step", 0, 60.0f, [](f32) { return 0.00016666666f; }},
      {"30 frames a second", 1, 30.0f, [](f32 dt) { return dt * 0.5f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMAVONDLInterface::Get()->frameRate = c.fps;
    fader->Fade("", 1.0f, 0.5f, 0.25f, 0.2f, 0.8f, 10.0f);
    EXPECT_TRUE(fader->IsFading());
    EXPECT_EQ(fader->colour.r, 1.0f);
    EXPECT_EQ(fader->colour.g, 0.5f);
    EXPECT_EQ(fader->colour.b, 0.25f);
    for (int update = 0; update < 3; ++update) {
      const f32 before = fader->remaining;
      const s64 last = fader->lastTime;
      WaitRetraces(c.retraces);
      fader->PreStage1(0);
      const f32 dt = NiTicksToSeconds(fader->lastTime - last);
      // Within the rounding of a remaining time near 10 s.
      EXPECT_NEAR(before - fader->remaining, c.advance(dt), 2e-6f);
      EXPECT_FLOAT_EQ(fader->colour.a, 0.6f * (1.0f - fader->remaining / 10.0f) + 0.2f);
    }
  }
}

TEST_F(FadeEffectTest, AFadeHoldsThreeUpdatesAfterItsTargetThenGoesIdle) {
  fader->FadeBlack("", 0.0f, 1.0f, 1.0f);
  int updates = 0;
  while (fader->remaining > 0.0f && updates < 100) {
    WaitRetraces(1);
    fader->PreStage1(0);
    ++updates;
  }
  EXPECT_NEAR(updates, 60, 1) << "one second of retraces";
  EXPECT_EQ(fader->colour.a, 1.0f);
  EXPECT_EQ(fader->colour.r, 0.0f);
  for (int held = 1; held <= 3; ++held) {
    fader->PreStage1(0);
    EXPECT_TRUE(fader->IsFading()) << held;
    EXPECT_EQ(fader->holdFrames, static_cast<u32>(held));
  }
  fader->PreStage1(0);
  EXPECT_FALSE(fader->IsFading());
  EXPECT_EQ(fader->holdFrames, 0u);

  // No duration: the start alpha, and over at once.
  CMAVOGUIRoot* root = MakeRoot("only");
  fader->Fade("", 1.0f, 1.0f, 1.0f, 0.4f, 1.0f, 0.0f);
  EXPECT_FALSE(fader->IsFading());
  ASSERT_NE(fader->GetIcon(), nullptr);
  EXPECT_EQ(fader->GetIcon()->GetGUIParent(), root);
  NiColorRGBA corner;
  fader->GetIcon()->GetColour(corner, 0);
  EXPECT_EQ(corner.a, 0.4f);
}

TEST_F(FadeEffectTest, TheIconGoesUnderTheNamedOrTheLastActiveRoot) {
  CMAVOGUIRoot* a = MakeRoot("a");
  CMAVOGUIRoot* b = MakeRoot("b");
  CMAVOGUIRoot* c = MakeRoot("c");
  c->enablestage = MAVO_PRESTAGE2;  // not active
  fader->Fade("", 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
  EXPECT_EQ(IconParent(), "b") << "the last active root";
  CMAVOGUIAutoIcon* first = fader->GetIcon();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::string(first->name.c_str()), "FadeIcon");
  EXPECT_EQ(first->alignarea, 0xA05u);
  EXPECT_EQ(first->flag, 2);

  // An empty name keeps the icon; a name another root carries makes a new
  // icon there and deletes the old one, so that moving between roots (a
  // race's own fade root and back, race after race) leaves no icon behind.
  fader->Fade("", 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
  EXPECT_EQ(fader->GetIcon(), first);
  for (const char* rootName : {"a", "b", "a"}) {
    fader->Fade(rootName, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(IconParent(), rootName);
    EXPECT_EQ(CMAVOKelRegistrationManager::Get()->CountInstances(CMAVOGUIAutoIcon::ms_classId, 0), 1u) << rootName;
  }
  EXPECT_EQ(b->Count(), 0u) << "the icon that was under b went";
  // A name no active root carries: the first root of any kind.
  b->name = CMAVOString("renamed");
  fader->Fade("c", 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
  EXPECT_EQ(IconParent(), "a");
  fader->Fade("renamed", 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
  EXPECT_EQ(IconParent(), "renamed");

  // The icon's root deleted: a new icon at the next update.
  delete b;
  EXPECT_EQ(fader->GetIcon(), nullptr);
  WaitRetraces(1);
  fader->PreStage1(0);
  EXPECT_EQ(IconParent(), "a");

  // No root at all: the fade still runs its time.
  delete a;
  delete c;
  fader->FadeBlack("", 1.0f, 0.0f, 0.05f);
  EXPECT_EQ(fader->GetIcon(), nullptr);
  int updates = 0;
  while (fader->IsFading() && updates < 50) {
    WaitRetraces(1);
    fader->PreStage1(0);
    ++updates;
  }
  EXPECT_NEAR(updates, 3 + 3 + 1, 1) << "0.05 s of retraces, three held updates, the end";
  EXPECT_EQ(fader->colour.a, 0.0f);
}

TEST_F(FadeEffectTest, AFaderFirstMadeInATemporaryHeapScopeIsNotInThatHeap) {
  delete fader;
  CZMFadeEffect* made = nullptr;
  {
    CMAVOTempLocalHeap scope;
    made = CZMFadeEffect::Get();
    // Still a temporary-heap scope afterwards.
    EXPECT_EQ(MAVOCurrentAllocator.Get(), CMAVOTempLocalHeap::GetSharedHeap());
  }
  ASSERT_NE(made, nullptr);
  EXPECT_NE(CMAVOAllocator::OwnerOf(made), CMAVOTempLocalHeap::GetSharedHeap());
  EXPECT_EQ(made->GetParent(), CMAVOKelSystem::Get()->root);
  EXPECT_EQ(CZMFadeEffect::Get(), made);
}

}  // namespace
