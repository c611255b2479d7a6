// Texture environment programs evaluated for one pixel: combiner equations,
// constants, registers, swap tables, an indirect offset and unclamped
// values carried into the next stage.
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "platform/gx/GXTev.h"
#include "tests/platform/gx/GXTestSupport.h"
#include "tests/platform/gx/GXTexTestSupport.h"

namespace {

// Packs with red in the low byte and alpha in the top one, the order in which GXTiledRgba8 takes a
// texel apart, so RGBA(1, 2, 3, 4) is 0x04030201.
constexpr u32 RGBA(u32 r, u32 g, u32 b, u32 a) { return GXPackRGBA(r, g, b, a); }

// The four channels differ, so a swapped or replicated channel shows in the result. Alpha 64 is a
// quarter of 256, which keeps the decal sums easy to follow.
constexpr u32 kTexColor = RGBA(200, 100, 50, 64);
// Texels of the 8 x 8 map: red 16 x, green 16 y.
u32 Grid(u32 x, u32 y) { return RGBA(16 * x, 16 * y, 0, 255); }
// The indirect texture: du + 128 in alpha, dv + 128 in blue.
constexpr u32 kOffsetTexel = RGBA(0, 0, 128 - 2, 128 + 4);

// Colour channel 0 (colour and alpha) as the lighting unit names it.
constexpr u32 kChannel0 = 4;

// Sets up a whole stage with the plain operation: add, no bias, scale 1, clamped, result into the
// previous register. A case that wants another operation, bias, scale or target must set it after
// this call, which would overwrite it. Swap modes, constant selections and indirect settings are
// not touched, so those may come before or after.
void Stage(GXTevStageID stage, u32 map, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d,
           GXTevAlphaArg aa, GXTevAlphaArg ab, GXTevAlphaArg ac, GXTevAlphaArg ad) {
  // The coordinate has the same number as the map, which is what Pixel relies on: map 1 is read
  // with s[1] and t[1]. A stage without a map gets no coordinate either.
  GXSetTevOrder(stage, map == GX_TEXMAP_NULL ? GX_TEXCOORD_NULL : static_cast<GXTexCoordID>(map), map, kChannel0);
  GXSetTevColorIn(stage, a, b, c, d);
  GXSetTevAlphaIn(stage, aa, ab, ac, ad);
  GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
}

// Fixture with three maps loaded: a solid colour in map 0, the grid in map 1 and the one-texel
// offset map in map 2. The image bytes are members, so they are still there when the processor
// works through the loads.
class GXTevTest : public GXTest {
 protected:
  void SetUp() override {
    GXTest::SetUp();
    HostGXWaitIdle();  // the reset below touches the processor's state directly
    GXHostTexReset();
    GXHostTevReset();
    solid_ = Rgba8Image(4, 4, [](u32, u32) { return kTexColor; });
    grid_ = Rgba8Image(8, 8, Grid);
    offsets_ = Rgba8Image(1, 1, [](u32, u32) { return kOffsetTexel; });
    // The loads come after both resets, which start the textures and stages afresh. Nearest
    // filtering makes one texel decide each result, so expected values can be written down by
    // hand.
    LoadRgba8(solid_, 4, 4, GX_TEXMAP0, GX_NEAR, GX_REPEAT);
    LoadRgba8(grid_, 8, 8, GX_TEXMAP1, GX_NEAR, GX_REPEAT);
    LoadRgba8(offsets_, 1, 1, GX_TEXMAP2, GX_NEAR, GX_REPEAT);
  }

  // Coordinates: 0 anywhere on the solid map, 1 on texel (1, 3) of the grid,
  // 2 on the offset texel.
  static GXTevPixel Pixel(u32 ras) {
    GXTevPixel px{};
    px.ras = ras;
    px.s[0] = px.t[0] = 0.4f;
    // Texel centres are at (k + 0.5) / size: 1.5 / 8 is the middle of column 1 and 3.5 / 8 the
    // middle of row 3. Half a texel of room on each side keeps rounding from picking a neighbour.
    px.s[1] = 1.5f / 8;
    px.t[1] = 3.5f / 8;
    px.s[2] = px.t[2] = 0.5f;
    return px;
  }

  // decal_ is filled by the decal case of the shortcut test. It is a member because that case's
  // setup returns before the test waits for the processor, and a local image would be gone by
  // then.
  std::vector<u8> solid_, grid_, offsets_, decal_;
};

// Two stages: rasterised + texture + half (clamped or not), then previous -
// texture - half.
std::function<void()> CarryOverOne(u8 clampFirst) {
  // clampFirst is captured by value, since the returned function runs long after this call has
  // ended.
  return [clampFirst] {
    GXSetNumTevStages(2);
    // With a = 0 and c = one, the mix of a and b is the whole texture, and d adds the rasterised
    // colour to it.
    Stage(GX_TEVSTAGE0, GX_TEXMAP0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_ONE, GX_CC_RASC, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO,
          GX_CA_RASA);
    // Replaces the operation Stage has just set: the same sum plus a half (128), with clamping
    // left to the caller. Unclamped, green becomes 200 + 100 + 128 = 428 and is kept as that.
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ADDHALF, GX_CS_SCALE_1, clampFirst, GX_TEVPREV);
    Stage(GX_TEVSTAGE1, GX_TEXMAP0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_ONE, GX_CC_CPREV, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO,
          GX_CA_APREV);
    // Subtracting takes the mix from d, so this stage removes exactly what stage 0 added. The
    // rasterised colour comes back only if stage 0 kept its values above 255.
    GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_SUB, GX_TB_SUBHALF, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  };
}

// One program and the pixel it must give. setup runs on freshly reset stage state but with the
// fixture's maps still loaded; ras and expected are packed as by RGBA.
struct ProgramCase {
  const char* name;
  std::function<void()> setup;
  u32 ras;
  u32 expected;
};

// Each case goes the same way: reset the stages, issue the commands, wait for the processor, take
// the current program and shade one pixel with it. Results must match exactly, without tolerance.
TEST_F(GXTevTest, ProgramsGiveTheirPixels) {
  const ProgramCase cases[] = {
      {"rasterised colour by default", [] {}, RGBA(1, 2, 3, 4), RGBA(1, 2, 3, 4)},
      {"modulate: texture x rasterised",
       [] {
         // The mix from 0 to the texture by the rasterised colour is their product: 200 x 128
         // gives 100. Green 100 x 255 must stay 100, so 255 has to count as a full one.
         Stage(GX_TEVSTAGE0, GX_TEXMAP0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO, GX_CA_ZERO, GX_CA_TEXA,
               GX_CA_RASA, GX_CA_ZERO);
       },
       RGBA(128, 255, 0, 255), RGBA(100, 100, 0, 64)},
      {"replace: the texture",
       [] {
         // Everything goes through d with the mix at zero, so the rasterised 9s must leave no
         // trace.
         Stage(GX_TEVSTAGE0, GX_TEXMAP0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC, GX_CA_ZERO, GX_CA_ZERO,
               GX_CA_ZERO, GX_CA_TEXA);
       },
       RGBA(9, 9, 9, 9), kTexColor},
      {"decal: rasterised mixed towards the texture by its alpha, previous alpha",
       [] {
         // A first stage that reads the previous register gets the value set here, so alpha 77
         // reaches the result untouched.
         GXSetTevColor(GX_TEVPREV, {0, 0, 0, 77});
         // Blue shows that fractions are cut off: (255 x 192 + 50 x 64) / 256 = 203.75 gives 203.
         Stage(GX_TEVSTAGE0, GX_TEXMAP0, GX_CC_RASC, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO, GX_CA_ZERO, GX_CA_ZERO,
               GX_CA_ZERO, GX_CA_APREV);
       },
       // (r (256 - 64) + t 64) / 256
       RGBA(0, 0, 255, 255), RGBA(50, 25, 203, 77)},
      {"blend towards constant colour 1 by the rasterised colour",
       [] {
         GXSetTevKColor(GX_KCOLOR1, {255, 0, 100, 0});
         // The constant input means whatever constant the stage's selection names, so setting the
         // colour alone is not enough. The alpha selection stays as the reset left it, which gives
         // 255 and not constant 1's alpha of 0.
         GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K1);
         // Each channel tries another weight: red 0 keeps the texture's 200, green 255 takes the
         // constant's 0, and blue 128 lands halfway between 50 and 100, at 75.
         Stage(GX_TEVSTAGE0, GX_TEXMAP0, GX_CC_TEXC, GX_CC_KONST, GX_CC_RASC, GX_CC_ZERO, GX_CA_ZERO, GX_CA_ZERO,
               GX_CA_ZERO, GX_CA_KONST);
       },
       RGBA(0, 255, 128, 0), RGBA(200, 0, 75, 255)},
      {"constant selection 3/8 replicated",
       [] {
         // The fraction gives 96, three eighths of 256, in all three colour channels; alpha comes
         // from the rasterised colour.
         GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_3_8);
         Stage(GX_TEVSTAGE0, GX_TEXMAP_NULL, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST, GX_CA_ZERO, GX_CA_ZERO,
               GX_CA_ZERO, GX_CA_RASA);
       },
       RGBA(0, 0, 0, 10), RGBA(96, 96, 96, 10)},
      {"texture swap table 1 replicates red; rasterised swap table 2 replicates green",
       [] {
         Stage(GX_TEVSTAGE0, GX_TEXMAP0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC, GX_CA_ZERO, GX_CA_ZERO,
               GX_CA_ZERO, GX_CA_TEXA);
         GXSetNumTevStages(2);
         Stage(GX_TEVSTAGE1, GX_TEXMAP_NULL, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC, GX_CA_ZERO, GX_CA_ZERO,
               GX_CA_ZERO, GX_CA_RASA);
         GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVREG0);
         // Replaces the rasterised input that Stage has just given with the previous colour, so
         // the 200s of stage 0 carry through. The rasterised colour now supplies alpha alone,
         // which is 4.
         GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
         // The first table applies to the rasterised colour and the second to the texture. Table 1
         // turns (200, 100, 50) into three times 200.
         GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP1);
         GXSetTevSwapMode(GX_TEVSTAGE1, GX_TEV_SWAP2, GX_TEV_SWAP0);
       },
       RGBA(1, 2, 3, 4), RGBA(200, 200, 200, 4)},
      {"swap table 2 on the rasterised colour",
       [] {
         // Set before Stage, which leaves swap modes alone. Green 2 spreads over the colour while
         // alpha keeps its 4.
         GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP2, GX_TEV_SWAP0);
         Stage(GX_TEVSTAGE0, GX_TEXMAP_NULL, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC, GX_CA_ZERO, GX_CA_ZERO,
               GX_CA_ZERO, GX_CA_RASA);
       },
       RGBA(1, 2, 3, 4), RGBA(2, 2, 2, 4)},
      {"registers: stage 0 into register 0, stage 1 register 0 x register 1",
       [] {
         // The factors give 200 x 128 = 100, 100 x 64 = 25 and 50 x 255 = 50 once scaled back to a
         // byte.
         GXSetTevColor(GX_TEVREG1, {128, 64, 255, 255});
         GXSetNumTevStages(2);
         Stage(GX_TEVSTAGE0, GX_TEXMAP0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC, GX_CA_ZERO, GX_CA_ZERO,
               GX_CA_ZERO, GX_CA_TEXA);
         // Only the colour is sent to register 0. The alpha of stage 0 still goes to the previous
         // register, where stage 1 finds the texture's 64 instead of the rasterised 33.
         GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVREG0);
         Stage(GX_TEVSTAGE1, GX_TEXMAP_NULL, GX_CC_ZERO, GX_CC_C0, GX_CC_C1, GX_CC_ZERO, GX_CA_ZERO, GX_CA_ZERO,
               GX_CA_ZERO, GX_CA_APREV);
       },
       RGBA(0, 0, 0, 33), RGBA(100, 25, 50, 64)},
      {"double modulate saturates; subtract; divide by two",
       [] {
         GXSetNumTevStages(3);
         Stage(GX_TEVSTAGE0, GX_TEXMAP0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO, GX_CA_ZERO, GX_CA_TEXA,
               GX_CA_RASA, GX_CA_ZERO);
         GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, GX_TRUE, GX_TEVPREV);
         // Alpha has its own operation: 64 x 255/255 doubled is 128, and the next two stages pass
         // that on, since only their colour operations are changed.
         GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, GX_TRUE, GX_TEVPREV);
         // previous - half, then halved
         Stage(GX_TEVSTAGE1, GX_TEXMAP_NULL, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV, GX_CA_ZERO, GX_CA_ZERO,
               GX_CA_ZERO, GX_CA_APREV);
         // With a, b and c zero there is nothing to subtract but the bias, so this is previous -
         // 128. Blue, 100 - 128, falls below zero and is clamped to 0.
         GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_SUB, GX_TB_SUBHALF, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
         Stage(GX_TEVSTAGE2, GX_TEXMAP_NULL, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV, GX_CA_ZERO, GX_CA_ZERO,
               GX_CA_ZERO, GX_CA_APREV);
         // Halving cuts the fraction off: 127 / 2 gives 63.
         GXSetTevColorOp(GX_TEVSTAGE2, GX_TEV_ADD, GX_TB_ZERO, GX_CS_DIVIDE_2, GX_TRUE, GX_TEVPREV);
       },
       // 2 x (200, 100, 50) x 255/255 = (400 -> 255, 200, 100); - 128 = (127, 72, 0); / 2
       RGBA(255, 255, 255, 255), RGBA(63, 36, 0, 128)},
      // ras + tex + half: 200 + 200 + 128 = 528 unclamped; then previous - tex - half = 200.
      {"unclamped stage keeps values above one for the next stage", CarryOverOne(GX_FALSE), RGBA(200, 200, 200, 255),
       RGBA(200, 200, 200, 255)},
      // 255 - 200 - 128 -> 0; green 255 - 100 - 128 = 27; blue 255 - 50 - 128 = 77
      {"the same stage clamped loses what was above one", CarryOverOne(GX_TRUE), RGBA(200, 200, 200, 255),
       RGBA(0, 27, 77, 255)},
      {"direct texturing reads grid texel (1, 3)",
       [] {
         Stage(GX_TEVSTAGE0, GX_TEXMAP1, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC, GX_CA_ZERO, GX_CA_ZERO,
               GX_CA_ZERO, GX_CA_TEXA);
       },
       0, Grid(1, 3)},
      {"indirect offset (+4, -2) x 0.5 x 2^1 moves to grid texel (5, 1)",
       [] {
         Stage(GX_TEVSTAGE0, GX_TEXMAP1, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC, GX_CA_ZERO, GX_CA_ZERO,
               GX_CA_ZERO, GX_CA_TEXA);
         const f32 m[2][3] = {{0.5f, 0, 0}, {0, 0.5f, 0}};
         // The matrix's 0.5 and the exponent's 2^1 cancel out, so the offset moves the coordinate
         // by whole texels: (1 + 4, 3 - 2) = (5, 1). Dropping either factor would land on another
         // texel.
         GXSetIndTexMtx(GX_ITM_0, m, 1);
         // The offset is looked up with coordinate 2 in the 1 x 1 map 2, separately from the
         // stage's own coordinate 1.
         GXSetIndTexOrder(GX_INDTEXSTAGE0, GX_TEXCOORD2, GX_TEXMAP2);
         GXSetIndTexCoordScale(GX_INDTEXSTAGE0, GX_ITS_1, GX_ITS_1);
         GXSetNumIndStages(1);
         // The bias takes 128 from each 8-bit component, which makes the stored 132 and 126 into
         // +4 and -2.
         GXSetTevIndirect(GX_TEVSTAGE0, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_STU, GX_ITM_0, GX_ITW_OFF, GX_ITW_OFF,
                          GX_FALSE, GX_FALSE, GX_ITBA_OFF);
       },
       0, Grid(5, 1)},
      {"a stage returned to direct texturing is not offset",
       [] {
         Stage(GX_TEVSTAGE0, GX_TEXMAP1, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC, GX_CA_ZERO, GX_CA_ZERO,
               GX_CA_ZERO, GX_CA_TEXA);
         // A unit matrix with exponent 0 would move the lookup to texel (5, 1) as well, so the
         // expected (1, 3) shows that the offset is really off.
         const f32 m[2][3] = {{1, 0, 0}, {0, 1, 0}};
         GXSetIndTexMtx(GX_ITM_0, m, 0);
         GXSetIndTexOrder(GX_INDTEXSTAGE0, GX_TEXCOORD2, GX_TEXMAP2);
         GXSetNumIndStages(1);
         GXSetTevIndirect(GX_TEVSTAGE0, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_STU, GX_ITM_0, GX_ITW_OFF, GX_ITW_OFF,
                          GX_FALSE, GX_FALSE, GX_ITBA_OFF);
         GXSetTevDirect(GX_TEVSTAGE0);
       },
       0, Grid(1, 3)},
  };
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.name);
    HostGXWaitIdle();
    // Only the stages are reset. Without this a case would inherit stage counts, registers and
    // swap modes from the one before.
    GXHostTevReset();
    c.setup();
    // The commands of setup travel through the FIFO; the program must not be taken before the
    // processor has carried them out.
    HostGXWaitIdle();
    const auto program = GXTevCurrentProgram();
    EXPECT_EQ(GXTevShade(*program, Pixel(c.ras)), c.expected);
  }
}

// A program's kind picks a specialised way to shade it. Each shortcut is compared with a copy of
// the same program forced onto the general path, so both must give identical pixels, rounding
// included.
TEST_F(GXTevTest, ShortcutsMatchTheGeneralStages) {
  struct Shortcut {
    GXTevProgram::Kind kind;
    std::function<void()> setup;
  };
  // The order matters: the check of bilinearRepeat below names the bilinear case by its index, 3.
  // The last two cases also load map 1 anew, so a case added after them does not find the grid
  // with nearest filtering there.
  const Shortcut shortcuts[] = {
      {GXTevProgram::Kind::kRasterised, [] {}},
      {GXTevProgram::Kind::kModulate,
       [] {
         Stage(GX_TEVSTAGE0, GX_TEXMAP1, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO, GX_CA_ZERO, GX_CA_TEXA,
               GX_CA_RASA, GX_CA_ZERO);
       }},
      {GXTevProgram::Kind::kReplace,
       [] {
         Stage(GX_TEVSTAGE0, GX_TEXMAP1, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC, GX_CA_ZERO, GX_CA_ZERO,
               GX_CA_ZERO, GX_CA_TEXA);
       }},
      // Bilinear on a repeating power-of-two map: the sampling shortcut too.
      {GXTevProgram::Kind::kModulate,
       [this] {
         LoadRgba8(grid_, 8, 8, GX_TEXMAP1, GX_LINEAR, GX_REPEAT);
         Stage(GX_TEVSTAGE0, GX_TEXMAP1, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO, GX_CA_ZERO, GX_CA_TEXA,
               GX_CA_RASA, GX_CA_ZERO);
       }},
      // The rasterised colour, then a texture whose alpha runs from 0 to 255
      // over it (filtered, so the mix weights between texels too).
      {GXTevProgram::Kind::kDecal,
       [this] {
         // The factors keep each channel within a byte for x and y up to 7: at most 224 for red,
         // 45 to 255 for green, at most 238 for blue, and 255 for alpha in the last column.
         decal_ = Rgba8Image(8, 8, [](u32 x, u32 y) { return RGBA(32 * x, 255 - 30 * y, 17 * (x + y), 255 * x / 7); });
         // Clamped, not repeating, so this case is filtered but must not report bilinearRepeat.
         LoadRgba8(decal_, 8, 8, GX_TEXMAP1, GX_LINEAR, GX_CLAMP);
         GXSetNumTevStages(2);
         Stage(GX_TEVSTAGE0, GX_TEXMAP_NULL, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC, GX_CA_ZERO, GX_CA_ZERO,
               GX_CA_ZERO, GX_CA_RASA);
         Stage(GX_TEVSTAGE1, GX_TEXMAP1, GX_CC_CPREV, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO, GX_CA_ZERO, GX_CA_ZERO,
               GX_CA_ZERO, GX_CA_APREV);
       }},
  };
  // A fixed seed makes a failing pixel number reproducible.
  std::mt19937 rng(7);
  for (const Shortcut& sc : shortcuts) {
    SCOPED_TRACE(static_cast<int>(&sc - shortcuts));
    HostGXWaitIdle();
    GXHostTevReset();
    sc.setup();
    HostGXWaitIdle();
    const auto program = GXTevCurrentProgram();
    // Stops here if the program was not recognised as the expected kind; otherwise the comparison
    // could pit the general path against itself and prove nothing.
    ASSERT_EQ(program->kind, sc.kind);
    EXPECT_EQ(program->bilinearRepeat, &sc == &shortcuts[3]);
    GXTevProgram general = *program;
    general.kind = GXTevProgram::Kind::kGeneral;
    general.bilinearRepeat = false;
    // Gives -10.00 to 9.99 in steps of 0.01, which is about ten repeats of the map on either side
    // of zero.
    const auto coord = [&rng] { return static_cast<f32>(static_cast<int>(rng() % 2000) - 1000) / 100.0f; };
    for (int i = 0; i < 500; ++i) {
      GXTevPixel px = Pixel(static_cast<u32>(rng()));
      // Coordinate 1 is the one replaced, as the cases that sample do so from map 1.
      px.s[1] = coord();
      px.t[1] = coord();
      ASSERT_EQ(GXTevShade(*program, px), GXTevShade(general, px)) << "pixel " << i;
      // The same through coordinate planes (s, t, q over a pixel offset).
      // Coordinate 1 only: base s, t, q, then dx, then dy.
      f32 planes[GX_TEX_PLANE_VALUES];
      for (int k = 0; k < 3; ++k) {
        // The base of q runs from 1 to 2.98, so dividing by it changes s and t; at a constant 1 a
        // missing division would go unnoticed.
        planes[k] = k == 2 ? 1.0f + static_cast<f32>(rng() % 100) / 50.0f : coord();
        planes[3 + k] = coord() / 10;
        planes[6 + k] = coord() / 10;
      }
      const f32 fx = static_cast<f32>(rng() % 8), fy = static_cast<f32>(rng() % 8);
      ASSERT_EQ(GXTevShadeAt(*program, planes, px.ras, fx, fy), GXTevShadeAt(general, planes, px.ras, fx, fy))
          << "pixel " << i;
    }
  }
}

#if defined(GX_X86_VECTORS)
// The many-pixel bilinear forms on arrays, each with the signature of
// BilinearForm: lanes 0 .. width - 1 of s, t, ras and out.
using BilinearForm = bool (*)(const GXTexMap& map, const f32* s, const f32* t, const u32* ras, bool modulate, u32 lanes,
                              u32* out);
// Loads and stores are unaligned because the test passes pointers into the middle of its arrays.
// All four lanes of out are written whatever lanes asks for, and colors starts at zero, so out is
// defined even if the shortcut declines.
bool Bilinear4(const GXTexMap& map, const f32* s, const f32* t, const u32* ras, bool modulate, u32 lanes, u32* out) {
  __m128i colors = _mm_setzero_si128();
  const bool done =
      GXTevBilinearShortcut4(map, _mm_loadu_ps(s), _mm_loadu_ps(t),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(ras)), modulate, lanes, colors);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), colors);
  return done;
}
#endif

#if defined(GX_TEV_AVX2)
// The eight-pixel form (it needs code compiled for AVX2).
[[gnu::target("avx2")]] bool Bilinear8(const GXTexMap& map, const f32* s, const f32* t, const u32* ras, bool modulate,
                                       u32 lanes, u32* out) {
  __m256i colors = _mm256_setzero_si256();
  const bool done =
      GXTevBilinearShortcut8(map, _mm256_loadu_ps(s), _mm256_loadu_ps(t),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ras)), modulate, lanes, colors);
  // Writes eight values, so out must have room for them even when fewer lanes are asked for.
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), colors);
  return done;
}
#endif

#if defined(GX_TEV_AVX512)
// The sixteen-pixel form (it needs code compiled for AVX-512).
[[GX_TEV_AVX512_TARGET]] bool Bilinear16(const GXTexMap& map, const f32* s, const f32* t, const u32* ras, bool modulate,
                                         u32 lanes, u32* out) {
  __m512i colors = _mm512_setzero_si512();
  const bool done = GXTevBilinearShortcut16(map, _mm512_loadu_ps(s), _mm512_loadu_ps(t), _mm512_loadu_si512(ras),
                                            modulate, lanes, colors);
  _mm512_storeu_si512(out, colors);
  return done;
}
#endif

#if defined(GX_X86_VECTORS)
// The four-, eight- and sixteen-pixel bilinear forms (the wider ones where
// the processor has them) against the general sampler (and stage) on
// repeating power-of-two maps of every shape: texel edges and
// weights 0 and 255, the wrap from the last column and row to the first,
// negative and far coordinates up to the range limit, and lanes beyond it
// (NaN, infinities, 2^23 texels) inside and outside the lanes asked for.
TEST_F(GXTevTest, ManyPixelBilinearMatchesTheGeneralSampler) {
  struct Size {
    u16 w, h;
  };
  // The sides of 1 are the tightest wrap: a texel is then its own neighbour in that direction.
  const Size sizes[] = {{1, 1}, {1, 8}, {8, 1}, {2, 2}, {16, 4}, {4, 32}, {256, 256}, {1024, 1024}};
  std::mt19937 rng(23);
  for (const Size& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.w << " x " << size.h);
    // White and fully zero diagonals lie next to each other among random texels, so the filter
    // meets the largest possible differences in all channels.
    const std::vector<u8> image = Rgba8Image(size.w, size.h, [&rng](u32 x, u32 y) {
      const u32 c = static_cast<u32>(rng());
      return (x + y) % 7 == 0 ? 0xFFFFFFFFu : (x + y) % 7 == 1 ? 0u : c;
    });
    HostGXWaitIdle();
    LoadRgba8(image, size.w, size.h, GX_TEXMAP4, GX_LINEAR, GX_REPEAT);
    HostGXWaitIdle();
    const GXTexMap map = GXHostTexMap(GX_TEXMAP4);
    // Without pairs the forms would decline every group, so the comparison below depends on this
    // load having made them.
    ASSERT_NE(map.pairs, nullptr);
    GXTexMap bare = map;
    bare.pairs = nullptr;

    // Texel positions k + 0.5 + f / 256: f 0 and 255 put the weight at its
    // ends, k at the edges, across the wrap and far out.
    const f32 w = size.w, h = size.h;
    // The last four are near 2^22 and 2^23 texels. From 2^22 on a float steps by half a texel, so
    // the fractions added below round to halves there. The sizes are powers of two, so dividing by
    // w or h loses nothing more.
    const f32 ks[] = {0, 1, w - 1, w, -1, -w - 1, 4194303, -4194304, 8388606, -8388607};
    const f32 fs[] = {0, 1, 128, 255};
    std::vector<f32> ss, ts;
    // Each edge position and weight is tried once along s and once along t, with a random pick on
    // the other axis: 10 x 4 x 2 = 80 pairs.
    for (const f32 k : ks)
      for (const f32 f : fs) {
        ss.push_back((k + 0.5f + f / 256) / w);
        ts.push_back((ks[rng() % std::size(ks)] + 0.5f + fs[rng() % std::size(fs)] / 256) / h);
        ss.push_back((ks[rng() % std::size(ks)] + 0.5f + fs[rng() % std::size(fs)] / 256) / w);
        ts.push_back((k + 0.5f + f / 256) / h);
      }
    // Ordinary coordinates within about ten repeats. The odd divisors spread them over uneven
    // fractions of a texel.
    for (int i = 0; i < 200; ++i) {
      ss.push_back(static_cast<f32>(static_cast<int>(rng() % 20000) - 10000) / 997.0f);
      ts.push_back(static_cast<f32>(static_cast<int>(rng() % 20000) - 10000) / 991.0f);
    }
    // Beyond the range: 2^23 texels (in both directions) and more, NaN and
    // infinities, in s or in t.
    const f32 beyond[] = {8388608.0f / w,
                          -8388607.5f / w,
                          1e20f,
                          std::numeric_limits<f32>::quiet_NaN(),
                          std::numeric_limits<f32>::infinity(),
                          -std::numeric_limits<f32>::infinity()};
    // Marks where the ordinary pairs end, at 80 + 200 = 280. The lanes filled from below this
    // index cannot be the reason for a form to decline.
    const std::size_t inRange = ss.size();
    for (const f32 b : beyond) {
      ss.push_back(b);
      ts.push_back(0.25f);
      ss.push_back(0.25f);
      ts.push_back(b);
    }
    // Decides from the coordinates themselves whether a form must decline. The limits are
    // excluded: 8388607 texels in 1/256 steps are 2147483392 and still fit, while -8388608 is
    // exactly -2^31 and does not.
    const auto isBeyond = [&](std::size_t i) {
      const s64 u = GXTexFixed8(ss[i] * map.fwidth - 0.5f), v = GXTexFixed8(ts[i] * map.fheight - 0.5f);
      const s64 limit = s64{1} << 31;
      return !(u > -limit && u < limit && v > -limit && v < limit);
    };

    struct Form {
      const char* name;
      int width;
      BilinearForm call;
    };
    std::vector<Form> forms = {{"four", 4, Bilinear4}};
#if defined(GX_TEV_AVX2)
    // Being compiled in is not enough: running the wide form on a processor without AVX2 would end
    // in an illegal instruction.
    if (__builtin_cpu_supports("avx2")) forms.push_back({"eight", 8, Bilinear8});
#endif
#if defined(GX_TEV_AVX512)
    if (GXTevHasAvx512()) forms.push_back({"sixteen", 16, Bilinear16});
#endif
    for (std::size_t start = 0; start < ss.size(); start += 3) {
      // Sixteen pixels: fifteen in range and one from anywhere, in a lane
      // that moves; each form takes them in groups of its width.
      constexpr int kLanes = 16;
      std::size_t pick[kLanes];
      // Steps of five bring different kinds of pairs together in one group; the remainder keeps
      // them among the ordinary ones.
      for (int lane = 0; lane < kLanes; ++lane) pick[lane] = (start + 5 * lane) % inRange;
      // The special lane moves on by one each round, so that it visits each position in a group.
      // At start 282, for instance, it is lane 94 % 16 = 14.
      const int odd = static_cast<int>(start / 3) % kLanes;
      pick[odd] = start % ss.size();
      f32 s[kLanes], t[kLanes];
      const auto any = [&rng] { return static_cast<u32>(rng()); };
      const u32 ras[kLanes] = {any(), 0xFFFFFFFFu, any(), 0x807F0001u, 0u,    any(), 0x7F80FF00u, any(),
                               any(), 0x01FE80FFu, any(), 0xFF000000u, any(), any(), 0x00FF7F80u, any()};
      for (int lane = 0; lane < kLanes; ++lane) {
        s[lane] = ss[pick[lane]];
        t[lane] = ts[pick[lane]];
      }
      // All lanes, all but the special one, and that one alone. The second shows that a coordinate
      // out of range in a lane nobody asked for does not make the form decline.
      for (const u32 lanes : {0xFFFFu, 0xFFFFu & ~(1u << odd), 1u << odd}) {
        for (const bool modulate : {true, false}) {
          for (const Form& form : forms) {
            for (int first = 0; first < kLanes; first += form.width) {
              // The group's share of the mask, moved down to bit 0. With only lane 9 asked for and
              // a width of 4, the group at 8 gets mask 2 and the others get 0 and are skipped.
              const u32 asked = (lanes >> first) & ((1u << form.width) - 1);
              if (asked == 0) continue;
              u32 got[kLanes];
              const bool done = form.call(map, s + first, t + first, ras + first, modulate, asked, got);
              bool anyBeyond = false;
              for (int lane = 0; lane < form.width; ++lane)
                anyBeyond |= (asked >> lane & 1) && isBeyond(pick[first + lane]);
              // Declining is checked both ways: a form must refuse a group with an asked lane out
              // of range, and must not refuse one without, which would be correct but slow.
              ASSERT_EQ(done, !anyBeyond) << form.name << " pixel " << pick[odd] << " lanes " << asked;
              // Colours count only when the form accepted the group, and only in the lanes asked
              // for; the others hold nothing to rely on.
              for (int lane = 0; done && lane < form.width; ++lane) {
                if (!(asked >> lane & 1)) continue;
                const int i = first + lane;
                const u32 tex = GXTexMapSample(map, s[i], t[i], 0.0f);
                ASSERT_EQ(got[lane], modulate ? GXTevModulate(tex, ras[i]) : tex)
                    << form.name << " lane " << lane << " s " << s[i] << " t " << t[i] << " ras " << ras[i]
                    << " modulate " << modulate;
              }
              // A map without pairs always takes the one-pixel form.
              ASSERT_FALSE(form.call(bare, s + first, t + first, ras + first, modulate, asked, got)) << form.name;
            }
          }
        }
      }
    }
  }
}
#endif

// The program is compared by identity: the same object while nothing changes, another one after a
// register write or a texture load.
TEST_F(GXTevTest, ProgramIsKeptUntilTheStateChanges) {
  // The processor may still be working through the fixture's set-up.
  HostGXWaitIdle();
  const auto first = GXTevCurrentProgram();
  EXPECT_EQ(GXTevCurrentProgram(), first);
  // The default program does not read constant 0, yet setting it must give a new object: a program
  // stands for the whole state, not just the part it uses.
  GXSetTevKColor(GX_KCOLOR0, {1, 2, 3, 4});
  HostGXWaitIdle();
  const auto second = GXTevCurrentProgram();
  // first is still held here, so its address cannot have been given to the new program and the
  // comparison is sound.
  EXPECT_NE(second, first);
  // A texture load changes what the program samples.
  LoadRgba8(grid_, 8, 8, GX_TEXMAP3, GX_NEAR, GX_REPEAT);
  HostGXWaitIdle();
  EXPECT_NE(GXTevCurrentProgram(), second);
  EXPECT_NE(GXTevCurrentProgram()->maps[3].texture, nullptr);
}

// The program taken again for a state seen lately is the same object, and
// every current program equals one built afresh from the state and maps: a
// reused program must be indistinguishable from a new one.
TEST_F(GXTevTest, ProgramsTakenAgainEqualFreshOnes) {
  constexpr int kNew = -1;  // an object none of the steps before had
  const auto modulate = [] {
    Stage(GX_TEVSTAGE0, GX_TEXMAP0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA,
          GX_CA_ZERO);
  };
  // Sets a matrix with v on its diagonal; v = 0 with exponent 0 is the state after the reset,
  // which the later step counts on.
  const auto indMtx = [](f32 v, s8 scaleExp) {
    const f32 m[2][3] = {{v, 0, 0}, {0, v, 0}};
    GXSetIndTexMtx(GX_ITM_1, m, scaleExp);
  };
  // Flips a byte of the solid image and loads it into map 0.
  const auto rewriteMap0 = [this] {
    // Flipping the same bits twice restores them, so running this in two successive steps first
    // changes the image and then brings it back.
    solid_[0] ^= 0xFF;
    LoadRgba8(solid_, 4, 4, GX_TEXMAP0, GX_NEAR, GX_REPEAT);
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    int sameAs;  // the step whose program comes back, or kNew
  };
  // The steps build on each other, and sameAs is an index into this list. Inserting or removing a
  // step shifts the 12 and 16 used below, and a step that leaves state behind affects all that
  // follow.
  const Step steps[] = {
      {"modulate on map 0", modulate, kNew},
      {"replace on map 0",
       [] {
         Stage(GX_TEVSTAGE0, GX_TEXMAP0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC, GX_CA_ZERO, GX_CA_ZERO,
               GX_CA_ZERO, GX_CA_TEXA);
       },
       kNew},
      {"modulate again", modulate, 0},
      {"register 0 set",
       [] {
         GXSetTevColor(GX_TEVREG0, {1, 2, 3, 4});
       },
       kNew},
      {"register 0 as before",
       [] {
         // Zero is what the reset left in register 0, so the state is once more that of step 0.
         GXSetTevColor(GX_TEVREG0, {0, 0, 0, 0});
       },
       0},
      {"constant 2 set",
       [] {
         GXSetTevKColor(GX_KCOLOR2, {9, 8, 7, 6});
       },
       kNew},
      {"constant 2 as before",
       [] {
         GXSetTevKColor(GX_KCOLOR2, {0, 0, 0, 0});
       },
       0},
      {"indirect matrix set", [&] { indMtx(0.5f, 2); }, kNew},
      {"indirect matrix as before", [&] { indMtx(0.0f, 0); }, 0},
      {"map 0 loaded again as it was", [this] { LoadRgba8(solid_, 4, 4, GX_TEXMAP0, GX_NEAR, GX_REPEAT); }, 0},
      {"map 0 another image", [this] { LoadRgba8(grid_, 8, 8, GX_TEXMAP0, GX_NEAR, GX_REPEAT); }, kNew},
      {"map 0 the first image again", [this] { LoadRgba8(solid_, 4, 4, GX_TEXMAP0, GX_NEAR, GX_REPEAT); }, 0},
      {"map 0 bilinear (with pairs)", [this] { LoadRgba8(solid_, 4, 4, GX_TEXMAP0, GX_LINEAR, GX_REPEAT); }, kNew},
      {"map 0 clamped", [this] { LoadRgba8(solid_, 4, 4, GX_TEXMAP0, GX_NEAR, GX_CLAMP); }, kNew},
      {"map 0 bilinear again", [this] { LoadRgba8(solid_, 4, 4, GX_TEXMAP0, GX_LINEAR, GX_REPEAT); }, 12},
      {"map 0 nearest again", [this] { LoadRgba8(solid_, 4, 4, GX_TEXMAP0, GX_NEAR, GX_REPEAT); }, 0},
      {"map 5, which no stage reads, loaded", [this] { LoadRgba8(grid_, 8, 8, GX_TEXMAP5, GX_NEAR, GX_REPEAT); }, kNew},
      {"a second stage on map 1",
       [] {
         // The next step lowers the count again and leaves stage 1 as set here. It must get back
         // step 16, not step 0, because map 5 is still loaded, and the settings of an unused stage
         // must not count.
         GXSetNumTevStages(2);
         Stage(GX_TEVSTAGE1, GX_TEXMAP1, GX_CC_ZERO, GX_CC_TEXC, GX_CC_CPREV, GX_CC_ZERO, GX_CA_ZERO, GX_CA_TEXA,
               GX_CA_APREV, GX_CA_ZERO);
       },
       kNew},
      {"one stage again, the second left set", [] { GXSetNumTevStages(1); }, 16},
      {"map 0's image rewritten and loaded", rewriteMap0, kNew},
      {"the image restored and loaded (decoded again)", rewriteMap0, kNew},
      {"the textures invalidated", [] { GXInvalidateTexAll(); }, kNew},
      {"reset, then the same commands again",
       [&, this] {
         HostGXWaitIdle();  // the resets touch the processor's state directly
         GXHostTexReset();
         GXHostTevReset();
         LoadRgba8(solid_, 4, 4, GX_TEXMAP0, GX_NEAR, GX_REPEAT);
         modulate();
       },
       kNew},
  };
  // Holding every program keeps its address from being used again, so a program that differs from
  // all earlier ones is truly a new object.
  std::vector<std::shared_ptr<const GXTevProgram>> programs;
  for (const Step& step : steps) {
    step.change();
    HostGXWaitIdle();
    const std::shared_ptr<const GXTevProgram> program = GXTevCurrentProgram();
    // Checks the contents, not the identity: a program wrongly reused for a changed state would
    // differ from one built now.
    ExpectSamePrograms(*program, *GXHostTevBuildProgram(), step.name);
    EXPECT_EQ(GXTevCurrentProgram(), program) << step.name;
    if (step.sameAs == kNew) {
      for (const auto& earlier : programs) EXPECT_NE(program, earlier) << step.name;
    } else {
      // sameAs must name an earlier step, as programs holds just the steps already run.
      EXPECT_EQ(program, programs[step.sameAs]) << step.name;
    }
    programs.push_back(program);
  }
}

}  // namespace
