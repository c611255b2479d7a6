// The render-state units against the call recorder: what each sends, that
// it sends only on a change, and property values without a table entry.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "NiConsoleRenderer/NiConsoleAlphaTestState.h"
#include "NiConsoleRenderer/NiConsoleBlendState.h"
#include "NiConsoleRenderer/NiConsoleCullState.h"
#include "NiConsoleRenderer/NiConsoleDitherState.h"
#include "NiConsoleRenderer/NiConsoleFogState.h"
#include "NiConsoleRenderer/NiConsoleZBufferState.h"
#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiDitherProperty.h"
#include "NiMain/NiFogProperty.h"
#include "NiMain/NiPropertyState.h"
#include "NiMain/NiSceneRegistration.h"
#include "NiMain/NiStencilProperty.h"
#include "NiMain/NiTexturingProperty.h"
#include "NiMain/NiZBufferProperty.h"
#include "platform/gx/GXHost.h"
#include "platform/gx/GXRecorder.h"
#include "platform/gx/gx.h"
#include "platform/os/os.h"

namespace {

using Lines = std::vector<std::string>;

// A graphics processor on a FIFO of the test's own, and the recorder.
class RenderStateTest : public ::testing::Test {
 protected:
  // Recording starts only after GXInit, so the calls of the initialisation never appear in a
  // test's first Take.
  void SetUp() override {
    OSInit();
    NiRegisterSceneClasses();
    // The 32 spare bytes pay for the alignment below: rounding up to a multiple of 32 skips at
    // most 31 bytes, so a full GX_FIFO_MINSIZE always remains behind the aligned start.
    m_fifo.assign(GX_FIFO_MINSIZE + 32, 0);
    auto p = reinterpret_cast<std::uintptr_t>(m_fifo.data());
    ASSERT_NE(GXInit(reinterpret_cast<void*>((p + 31) & ~std::uintptr_t{31}), GX_FIFO_MINSIZE), nullptr);
    GXRecorderStart();
  }
  // Runs before the fixture's members are destroyed, so the graphics processor is shut down while
  // its FIFO memory still exists.
  void TearDown() override {
    GXRecorderStop();
    HostGXShutdown();
  }

  // The calls recorded since the last Take.
  static Lines Take() {
    // Copied before the clear, which empties the recorder; without the clear each step would also
    // see the lines of the steps before it.
    Lines lines = GXRecorderLines();
    GXRecorderClear();
    return lines;
  }

 private:
  // GXInit holds an aligned pointer into this storage, so it must not be resized or reassigned
  // until TearDown has run.
  std::vector<u8> m_fifo;
};

// Hands back a new object that nothing owns yet; callers put it straight into a NiRefPtr or a
// property state.
NiAlphaProperty* Alpha(u16 usFlags, u8 ucReference = 0) {
  auto* pkAlpha = MAVO_NEW NiAlphaProperty;
  pkAlpha->SetFlags(usFlags);
  pkAlpha->SetTestReference(ucReference);
  return pkAlpha;
}

// Bit 0 switches blending on, the source function sits in bits 1 to 4 and the destination from bit
// 5. For (6, 7): 1 + 12 + 224 = 237. A source above 15 would spill into the destination's bits.
u16 BlendFlags(u32 uiSource, u32 uiDestination) { return u16(1 | (uiSource << 1) | (uiDestination << 5)); }

TEST_F(RenderStateTest, BlendSendsOnlyChangesAndDefaultsFunctionsWithoutAnEntry) {
  NiConsoleBlendState kBlend;
  struct Step {
    u16 usFlags;
    Lines expected;
  };
  // The steps share one unit, so each expectation depends on the step before it. Flags 0 change
  // only the enable argument: the functions 2 and 0 of the previous call stay. Flags (15, 13)
  // differ from (12, 15) but resolve to the same call, so nothing is sent.
  const Step kSteps[] = {
      {BlendFlags(6, 7), {"GXSetBlendMode(1, 4, 5, 5)"}},
      {BlendFlags(6, 7), {}},
      {BlendFlags(0, 1), {"GXSetBlendMode(1, 1, 0, 5)"}},
      {BlendFlags(10, 11), {"GXSetBlendMode(1, 2, 0, 5)"}},
      {0, {"GXSetBlendMode(0, 2, 0, 5)"}},
      {0, {}},
      // Functions 12 to 15 read past the table: they act as 6 and 7.
      {BlendFlags(12, 15), {"GXSetBlendMode(1, 4, 5, 5)"}},
      {BlendFlags(15, 13), {}},
      {BlendFlags(8, 9), {"GXSetBlendMode(1, 6, 7, 5)"}},
  };
  for (const Step& kStep : kSteps) {
    NiRefPtr<NiAlphaProperty> spAlpha = Alpha(kStep.usFlags);
    kBlend.Apply(spAlpha);
    EXPECT_EQ(Take(), kStep.expected) << "flags " << kStep.usFlags;
  }

  // The standard blend for screen textures, then once more: nothing new.
  kBlend.ApplyStandardAlphaBlend();
  // The last step left 6 and 7 as functions, so the blend mode is due again. The silent second
  // call shows that the alpha compare and the depth-compare place are also held back when
  // unchanged.
  EXPECT_EQ(Take(), (Lines{"GXSetBlendMode(1, 4, 5, 5)", "GXSetAlphaCompare(7, 0, 0, 7, 0)", "GXSetZCompLoc(0)"}));
  kBlend.ApplyStandardAlphaBlend();
  EXPECT_EQ(Take(), Lines{});
}

TEST_F(RenderStateTest, DepthWritesOnlyWhileTestingAndDefaultsUnknownFunctions) {
  NiConsoleZBufferState kZBuffer(1);
  EXPECT_EQ(kZBuffer.GetTest(), 0u);
  EXPECT_EQ(kZBuffer.GetWrite(), 0u);
  struct Step {
    u16 usFlags;
    u32 uiFunction;
    Lines expected;
  };
  // Bit 0 of the flags is the test and bit 1 the write. The last two functions both fall back to
  // 3, so the second of them changes nothing and sends nothing.
  const Step kSteps[] = {
      {3, 3, {"GXSetZMode(1, 3, 1)"}},
      {3, 3, {}},
      {2, 3, {"GXSetZMode(0, 3, 0)"}},  // test off forces write off
      {1, 0, {"GXSetZMode(1, 7, 0)"}},
      {1, 7, {"GXSetZMode(1, 0, 0)"}},
      {1, 9, {"GXSetZMode(1, 3, 0)"}},  // no table entry: less or equal
      {1, 0xFFFFFFFFu, {}},
  };
  for (const Step& kStep : kSteps) {
    NiRefPtr<NiZBufferProperty> spZ = MAVO_NEW NiZBufferProperty;
    spZ->SetFlags(kStep.usFlags);
    spZ->SetTestFunction(kStep.uiFunction);
    kZBuffer.Apply(spZ);
    EXPECT_EQ(Take(), kStep.expected) << "flags " << kStep.usFlags << " function " << kStep.uiFunction;
  }
  // Switches test and write off but keeps the last function, here the fallback 3.
  kZBuffer.Disable();
  EXPECT_EQ(Take(), Lines{"GXSetZMode(0, 3, 0)"});
  kZBuffer.Disable();
  EXPECT_EQ(Take(), Lines{});
}

TEST_F(RenderStateTest, CullModeFollowsTheDrawMode) {
  NiConsoleCullState kCull;
  struct Step {
    u32 uiDrawMode;
    Lines expected;
  };
  // The order matters, since the unit compares draw modes and not the cull modes they lead to.
  // Mode 4 is turned into 0 before it is stored, which is why the 0 after it is silent.
  const Step kSteps[] = {
      {0, {}},  // the cache starts at draw mode 0
      {2, {"GXSetCullMode(2)"}},
      {4, {"GXSetCullMode(1)"}},  // 4 counts as 0
      {0, {}},
      {3, {"GXSetCullMode(0)"}},
      {1, {"GXSetCullMode(1)"}},
      {0, {"GXSetCullMode(1)"}},  // 0 and 1 cull the same faces but are told apart
      {3, {"GXSetCullMode(0)"}},
      {77, {"GXSetCullMode(1)"}},  // no table entry: as 0
  };
  for (const Step& kStep : kSteps) {
    NiRefPtr<NiStencilProperty> spStencil = MAVO_NEW NiStencilProperty;
    spStencil->m_eDrawMode = kStep.uiDrawMode;
    kCull.Apply(spStencil);
    EXPECT_EQ(Take(), kStep.expected) << "draw mode " << kStep.uiDrawMode;
  }
}

TEST_F(RenderStateTest, DitherFollowsItsSwitch) {
  NiConsoleDitherState kDither;
  NiRefPtr<NiDitherProperty> spOn = MAVO_NEW NiDitherProperty;
  spOn->SetDithering(true);
  NiRefPtr<NiDitherProperty> spOff = MAVO_NEW NiDitherProperty;
  // The unit starts with dithering off, so a property that is off has nothing to send.
  kDither.Apply(spOff);
  EXPECT_EQ(Take(), Lines{});
  kDither.Apply(spOn);
  kDither.Apply(spOn);
  EXPECT_EQ(Take(), Lines{"GXSetDither(1)"});
  kDither.Disable();
  kDither.Disable();
  EXPECT_EQ(Take(), Lines{"GXSetDither(0)"});
}

// Unlike the other units this one keeps no cache: applying the same state twice must record both
// calls twice.
TEST_F(RenderStateTest, AlphaTestComparesOnEveryApplicationAndPlacesTheDepthCompare) {
  NiConsoleAlphaTestState kAlphaTest;
  struct Case {
    u16 usFlags;
    Lines expected;
  };
  const u16 kTest = NiAlphaProperty::TEST_ENABLE_MASK;
  // The test function sits from bit 10 up. With the test off, the reference is sent as 0 although
  // the property holds 128.
  const Case kCases[] = {
      {u16(kTest | (0 << 10)), {"GXSetAlphaCompare(7, 128, 0, 7, 0)", "GXSetZCompLoc(0)"}},  // always passes
      {u16(kTest | (7 << 10)), {"GXSetAlphaCompare(0, 128, 0, 7, 0)", "GXSetZCompLoc(0)"}},  // never passes
      {u16(kTest | (4 << 10)), {"GXSetAlphaCompare(4, 128, 0, 7, 0)", "GXSetZCompLoc(0)"}},
      {1, {"GXSetAlphaCompare(7, 0, 0, 7, 0)", "GXSetZCompLoc(0)"}},  // blended: after texturing
      {0, {"GXSetAlphaCompare(7, 0, 0, 7, 0)", "GXSetZCompLoc(1)"}},  // opaque: before texturing
  };
  NiRefPtr<NiPropertyState> spState = MAVO_NEW NiPropertyState;
  NiRefPtr<NiTexturingProperty> spTexturing = MAVO_NEW NiTexturingProperty;
  spTexturing->SetApplyMode(NiTexturingProperty::APPLY_DECAL);
  spState->SetProperty(spTexturing);
  for (const Case& kCase : kCases) {
    spState->SetProperty(Alpha(kCase.usFlags, 128));
    kAlphaTest.Apply(spState);
    kAlphaTest.Apply(spState);
    Lines expected = kCase.expected;
    // Copied from the case and not from the vector itself, because inserting a vector's own range
    // into it is undefined behaviour.
    expected.insert(expected.end(), kCase.expected.begin(), kCase.expected.end());
    EXPECT_EQ(Take(), expected) << "flags " << kCase.usFlags;
  }
  // The unit also picks up the apply mode from the texturing property in the same state.
  EXPECT_EQ(kAlphaTest.GetApplyMode(), u32(NiTexturingProperty::APPLY_DECAL));
}

NiFogProperty* Fog(bool bOn, f32 fDepth, NiColor kColor = NiColor{}) {
  auto* pkFog = MAVO_NEW NiFogProperty;
  pkFog->SetFog(bOn);
  pkFog->m_fDepth = fDepth;
  pkFog->m_color = kColor;
  return pkFog;
}

TEST_F(RenderStateTest, FogStartsBetweenNearAndFarByDepth) {
  struct Case {
    f32 fDepth;
    const char* pcExpected;
  };
  // Near 10, far 100: depth 1 starts at near, depth 0 at far.
  const Case kCases[] = {
      {1.0f, "GXSetFog(2, 10, 100, 10, 100, {0, 0, 0, 0})"},
      {0.0f, "GXSetFog(2, 100, 100, 10, 100, {0, 0, 0, 0})"},
      {0.5f, "GXSetFog(2, 55, 100, 10, 100, {0, 0, 0, 0})"},
  };
  for (const Case& kCase : kCases) {
    // A new unit for each case, so every application is a first one and no cached value can hide a
    // call.
    NiConsoleFogState kFog;
    NiRefPtr<NiFogProperty> spFog = Fog(true, kCase.fDepth);
    kFog.Apply(spFog, 10.0f, 100.0f);
    EXPECT_EQ(Take(), Lines{kCase.pcExpected}) << "depth " << kCase.fDepth;
  }
}

TEST_F(RenderStateTest, FogSendsChangesAndStretchesTheEndByTheFarScale) {
  NiConsoleFogState kFog;
  // The extension is 1 / scale - 1, here 1 / 0.5 - 1 = 1.
  kFog.SetFarScale(0.5f);  // extension 1
  EXPECT_EQ(kFog.GetExtension(), 1.0f);
  NiRefPtr<NiFogProperty> spFog = Fog(true, 0.5f, NiColor{1.5f, -0.25f, 0.5f});
  // The first application leaves the extension out; colours saturate.
  kFog.Apply(spFog, 10.0f, 100.0f);
  // 0.5 x 255 = 127.5 is cut to 127, not rounded up.
  EXPECT_EQ(Take(), Lines{"GXSetFog(2, 55, 100, 10, 100, {255, 0, 127, 0})"});
  // Once on: range (100 - 10) x 0.5 = 45; end = 1 x 45 + 100; start = 100 - 45.
  kFog.Apply(spFog, 10.0f, 100.0f);
  EXPECT_EQ(Take(), Lines{"GXSetFog(2, 55, 145, 10, 145, {255, 0, 127, 0})"});
  kFog.Apply(spFog, 10.0f, 100.0f);
  // The stretched end is now the stored one, so a third application finds no change.
  EXPECT_EQ(Take(), Lines{});
  // The same property object is edited in place: the unit has to notice the new colour by value,
  // not by pointer.
  spFog->m_color = NiColor{0.0f, 0.0f, 1.0f};
  kFog.Apply(spFog, 10.0f, 100.0f);
  EXPECT_EQ(Take(), Lines{"GXSetFog(2, 55, 145, 10, 145, {0, 0, 255, 0})"});

  NiRefPtr<NiFogProperty> spOff = Fog(false, 0.5f);
  kFog.Apply(spOff, 10.0f, 100.0f);
  kFog.Apply(spOff, 10.0f, 100.0f);
  // Switching off changes only the fog type; range and colour stay those last sent, although this
  // property's own colour is black.
  EXPECT_EQ(Take(), Lines{"GXSetFog(0, 55, 145, 10, 145, {0, 0, 255, 0})"});
  kFog.Apply(spFog, 20.0f, 100.0f);
  // Start = 100 - 0.5 x (100 - 20) = 60. Coming back from off counts as a first application again,
  // so the end is 100 and not the stretched 140.
  EXPECT_EQ(Take(), Lines{"GXSetFog(2, 60, 100, 20, 100, {0, 0, 255, 0})"});
  kFog.Disable();
  kFog.Disable();
  // Disable clears the range as well as the type, but keeps the colour.
  EXPECT_EQ(Take(), Lines{"GXSetFog(0, 0, 0, 0, 0, {0, 0, 255, 0})"});

  // Scales of 0 or below (or NaN) become 0.00001.
  for (f32 fScale : {0.0f, -3.0f, std::nanf("")}) {
    kFog.SetFarScale(fScale);
    EXPECT_EQ(kFog.GetFarScale(), 0.00001f);
    // The lower limit keeps the division finite: the extension comes to about 99999.
    EXPECT_EQ(kFog.GetExtension(), 1.0f / 0.00001f - 1.0f);
  }
}

}  // namespace
