// The graphics processor against the reference rasteriser: seeded random
// scenes (every primitive kind, depth, culling, scissor, blending, fog,
// alpha compare, both pixel formats, each decoded texture format with its
// wraps, filters and mip levels) drawn by both.
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>

#include "platform/gx/GXTexGen.h"
#include "tests/platform/gx/GXReference.h"
#include "tests/platform/gx/GXScenes.h"
#include "tests/platform/gx/GXTestSupport.h"

namespace {

// The words come from mt19937, whose sequence for a given seed the standard fixes. Each draw uses
// up one word, so adding, removing or reordering a draw changes the values that follow it and
// gives a seed a different scene.
class Random {
 public:
  explicit Random(u32 seed) : gen_(seed) {}
  // Picks one of a million evenly spaced steps from lo upwards: a word of 2500000 leaves remainder
  // 500000, so Uniform(-8, 16) returns 4. Uniform(0, 1) tops out at 0.999999, which makes
  // Chance(1) certain and Chance(0) impossible.
  f32 Uniform(f32 lo, f32 hi) { return lo + (hi - lo) * static_cast<f32>(gen_() % 1000000) / 1000000.0f; }
  // n must not be zero, since it is the divisor; the result runs from 0 to n - 1.
  u32 Below(u32 n) { return static_cast<u32>(gen_() % n); }
  bool Chance(f32 p) { return Uniform(0, 1) < p; }
  u32 Word() { return static_cast<u32>(gen_()); }
  // Listing a value twice doubles its odds, as the callers do for the common settings. The list
  // must not be empty, because its size goes to Below.
  template <typename T>
  T Pick(std::initializer_list<T> list) {
    return list.begin()[Below(static_cast<u32>(list.size()))];
  }

 private:
  std::mt19937 gen_;
};

RefTexture RandomTexture(Random& r) {
  RefTexture t;
  t.format = r.Pick({GX_TF_RGBA8, GX_TF_RGB565, GX_TF_RGB5A3, GX_TF_C8, GX_TF_CMPR});
  // Four in five textures have sides of 4, 8, 16 or 32 (4 shifted by 0 to 3). The others have odd
  // sizes and stay at one level, because mipmap below requires pow2.
  const bool pow2 = r.Chance(0.8f);
  t.width = pow2 ? static_cast<u16>(4u << r.Below(4)) : r.Pick<u16>({6, 12, 20});
  t.height = pow2 ? static_cast<u16>(4u << r.Below(4)) : r.Pick<u16>({5, 10, 24});
  t.wrapS = r.Pick({GX_REPEAT, GX_REPEAT, GX_CLAMP, GX_MIRROR});
  t.wrapT = r.Pick({GX_REPEAT, GX_REPEAT, GX_CLAMP, GX_MIRROR});
  t.mipmap = pow2 && r.Chance(0.4f);
  if (t.mipmap) {
    // GX_LINEAR among the choices gives a texture that has smaller levels but a minifying filter
    // that does not select between them.
    t.minFilter = r.Pick({GX_NEAR_MIP_NEAR, GX_LIN_MIP_NEAR, GX_NEAR_MIP_LIN, GX_LIN_MIP_LIN, GX_LINEAR});
    t.magFilter = r.Pick({GX_NEAR, GX_LINEAR});
    t.maxLod = r.Uniform(0.5f, 6.0f);
    t.lodBias = r.Uniform(-1.0f, 1.0f);
  } else {
    t.minFilter = t.magFilter = r.Pick({GX_NEAR, GX_LINEAR, GX_LINEAR});
  }
  // The size depends on the format, both sides and the mipmap choice, so those must be settled
  // first. Random bytes then fill the smaller levels too, unrelated to the base level, so a
  // wrongly chosen level shows as a wrong colour.
  t.image.resize(GXGetTexBufferSize(t.width, t.height, t.format, t.mipmap, 11));
  for (u8& b : t.image) b = static_cast<u8>(r.Word());
  if (t.format == GX_TF_C8) {
    t.tlutFormat = r.Pick({GX_TL_RGB565, GX_TL_RGB5A3, GX_TL_IA8});
    // Two bytes for each of the 256 entries an 8-bit index can reach, so no random index in the
    // image falls outside the table.
    t.tlut.resize(512);
    for (u8& b : t.tlut) b = static_cast<u8>(r.Word());
  }
  return t;
}

RefPrimitive RandomPrimitive(Random& r, bool perspective) {
  RefPrimitive p;
  // Pixel space on the grid of half pixels: edges through pixel centres,
  // where only the fill rule decides.
  const bool grid = !perspective && r.Chance(0.5f);
  p.kind = r.Pick({GX_TRIANGLES, GX_TRIANGLESTRIP, GX_TRIANGLEFAN, GX_QUADS, GX_LINES, GX_LINESTRIP});
  // Three to seven vertices suit strips, fans and line strips. The list kinds replace the count
  // with whole primitives, such as 3, 6 or 9 for triangles.
  u32 count = 3 + r.Below(5);
  if (p.kind == GX_TRIANGLES) count = 3 * (1 + r.Below(3));
  if (p.kind == GX_QUADS) count = 4 * (1 + r.Below(2));
  if (p.kind == GX_LINES) count = 2 * (1 + r.Below(3));
  for (u32 i = 0; i < count; ++i) {
    RefVertex v{};
    if (perspective) {
      // Camera space in front of the eye, now and then crossing the near
      // plane (at 1) or the far one.
      const f32 z = r.Chance(0.1f) ? r.Uniform(-0.5f, 0.5f) : r.Uniform(-30.0f, -1.2f);
      // The frustum in RandomDraw is as wide on each side as the depth, so at z = -10 the view
      // reaches 10 and vertices reach 12, leaving some to clip at the sides. The lower bound of 1
      // keeps the range positive for vertices near or behind the eye.
      const f32 spread = std::max(1.0f, -z) * 1.2f;
      v.pos[0] = r.Uniform(-spread, spread);
      v.pos[1] = r.Uniform(-spread, spread);
      v.pos[2] = z;
    } else if (grid) {
      v.pos[0] = static_cast<f32>(r.Below(80)) * 0.5f - 4.0f;
      v.pos[1] = static_cast<f32>(r.Below(80)) * 0.5f - 4.0f;
      v.pos[2] = -r.Uniform(0.0f, 1.0f);
    } else {
      // Pixels, y down, depth 0-1 in front.
      v.pos[0] = r.Uniform(-10.0f, 74.0f);
      v.pos[1] = r.Uniform(-10.0f, 74.0f);
      // Up to 0.05 on the eye's side of the near plane at 0, so depth clipping happens without
      // perspective too.
      v.pos[2] = -r.Uniform(-0.05f, 1.0f);
    }
    const f32 nx = r.Uniform(-1, 1), ny = r.Uniform(-1, 1), nz = r.Uniform(0, 1.5f);
    const f32 len = std::sqrt(nx * nx + ny * ny + nz * nz);
    v.nrm[0] = nx / len;
    v.nrm[1] = ny / len;
    v.nrm[2] = nz / len;
    v.rgba = r.Word();
    // Coordinates run beyond 0 to 1 on both sides, so the wrap modes matter.
    v.s = r.Uniform(-1.5f, 2.5f);
    v.t = r.Uniform(-1.5f, 2.5f);
    p.v.push_back(v);
  }
  return p;
}

RefDraw RandomDraw(Random& r, bool first) {
  RefDraw d;
  d.perspective = r.Chance(0.7f);
  if (d.perspective) {
    C_MTXFrustum(d.projection, 1, -1, -1, 1, 1, r.Uniform(20, 60));
  } else {
    C_MTXOrtho(d.projection, 0, 64, 0, 64, 0, 1);
  }
  // Without perspective the projection covers 64 x 64 units, one per pixel of the default
  // viewport. A moved or scaled viewport therefore takes the half-pixel grid off the pixel
  // centres.
  if (r.Chance(0.2f)) {
    d.viewport[0] = r.Uniform(-8, 16);
    d.viewport[1] = r.Uniform(-8, 16);
    d.viewport[2] = r.Uniform(24, 64);
    d.viewport[3] = r.Uniform(24, 64);
  }
  if (r.Chance(0.3f)) {
    d.viewport[4] = r.Uniform(0, 0.4f);
    d.viewport[5] = r.Uniform(0.6f, 1);
  }
  d.lit = r.Chance(0.5f);
  if (d.lit) {
    d.materialFromVertex = r.Chance(0.7f);
    d.material = {static_cast<u8>(r.Word()), static_cast<u8>(r.Word()), static_cast<u8>(r.Word()),
                  static_cast<u8>(r.Word())};
    d.ambient = {static_cast<u8>(r.Below(100)), static_cast<u8>(r.Below(100)), static_cast<u8>(r.Below(100)),
                 static_cast<u8>(r.Word())};
    d.diffFn = r.Pick({GX_DF_CLAMP, GX_DF_CLAMP, GX_DF_SIGN, GX_DF_NONE});
    d.attnFn = r.Pick({GX_AF_NONE, GX_AF_SPOT});
    for (u32 i = 0, n = 1 + r.Below(2); i < n; ++i) {
      GXLightObj l{};
      GXInitLightColor(&l, {static_cast<u8>(r.Word()), static_cast<u8>(r.Word()), static_cast<u8>(r.Word()), 255});
      GXInitLightPos(&l, r.Uniform(-20, 20), r.Uniform(-20, 20), r.Uniform(-10, 10));
      GXInitLightDir(&l, 0, 0, -1);
      // The angle terms 1, 0, 0 give a constant factor of 1. The distance terms sum to at least
      // 0.5, so dividing by them never meets zero.
      GXInitLightAttn(&l, 1, 0, 0, r.Uniform(0.5f, 1.5f), r.Uniform(0, 0.1f), r.Uniform(0, 0.01f));
      d.lights.push_back(l);
    }
  }
  d.cull = r.Pick({GX_CULL_NONE, GX_CULL_NONE, GX_CULL_FRONT, GX_CULL_BACK});
  d.zCompare = r.Chance(0.8f);
  // The frame is cleared to the far depth, where GX_GREATER cannot pass, so the first draw gets
  // functions that can leave something for later draws to test against.
  d.zFunc = first ? r.Pick({GX_LESS, GX_LEQUAL, GX_ALWAYS})
                  : r.Pick({GX_LESS, GX_LEQUAL, GX_GREATER, GX_GEQUAL, GX_NEQUAL, GX_ALWAYS});
  d.zUpdate = r.Chance(0.8f);
  d.zBeforeTex = r.Chance(0.5f);
  if (r.Chance(0.3f)) {
    d.alphaComp0 = r.Pick({GX_GREATER, GX_GEQUAL, GX_LESS, GX_ALWAYS});
    d.alphaRef0 = static_cast<u8>(r.Below(256));
    // The four ways of joining the two compares. GX_NEVER as the second one drops the whole draw
    // under AND but leaves the first compare in charge under OR.
    d.alphaOp = r.Below(4);
    d.alphaComp1 = r.Pick({GX_ALWAYS, GX_LESS, GX_GREATER, GX_NEVER});
    d.alphaRef1 = static_cast<u8>(r.Below(256));
  }
  d.blend = r.Chance(0.4f);
  if (d.blend && r.Chance(0.4f)) {
    d.blendSrc = static_cast<GXBlendFactor>(r.Below(8));
    d.blendDst = static_cast<GXBlendFactor>(r.Below(8));
  }
  d.fog = r.Chance(0.3f);
  if (d.fog) {
    d.fogStart = d.perspective ? r.Uniform(1, 10) : r.Uniform(0, 0.5f);
    // One time in ten the fog starts and ends at the same distance, the edge case of a ramp with
    // no width.
    d.fogEnd = r.Chance(0.1f) ? d.fogStart : d.fogStart + (d.perspective ? r.Uniform(1, 20) : r.Uniform(0.1f, 0.6f));
    d.fogColor = {static_cast<u8>(r.Word()), static_cast<u8>(r.Word()), static_cast<u8>(r.Word()), 0};
  }
  if (r.Chance(0.2f)) {
    d.scissor[0] = r.Below(32);
    d.scissor[1] = r.Below(32);
    // Width or height may be 0, which lets nothing through, and a left of 31 with a width of 47
    // runs past the 64-pixel frame.
    d.scissor[2] = r.Below(48);
    d.scissor[3] = r.Below(48);
  }
  // Line widths count sixths of a pixel, so 3 to 18 means half a pixel to three pixels.
  d.lineWidth = static_cast<u8>(3 + r.Below(16));
  d.colorUpdate = r.Chance(0.9f);
  d.alphaUpdate = r.Chance(0.9f);
  d.tev = r.Chance(0.4f) ? RefTev::kRasterised
                         : r.Pick({RefTev::kModulate, RefTev::kReplace, RefTev::kDecal, RefTev::kTwoStage});
  d.konst = {static_cast<u8>(r.Word()), static_cast<u8>(r.Word()), static_cast<u8>(r.Word()),
             static_cast<u8>(r.Word())};
  if (d.tev != RefTev::kRasterised) d.texture = RandomTexture(r);
  // The primitives need the projection kind chosen above, since it decides whether positions are
  // in camera space or in pixels.
  for (u32 i = 0, n = 1 + r.Below(4); i < n; ++i) d.prims.push_back(RandomPrimitive(r, d.perspective));
  return d;
}

// The frame keeps its default 64 x 64 size, which the viewport, scissor and vertex ranges above
// are written for.
RefScene RandomScene(u32 seed) {
  Random r(seed);
  RefScene scene;
  scene.format = r.Chance(0.7f) ? GX_PF_RGB8_Z24 : GX_PF_RGB565_Z16;
  for (u32 i = 0, n = 1 + r.Below(3); i < n; ++i) scene.draws.push_back(RandomDraw(r, i == 0));
  return scene;
}

struct Mismatch {
  u32 pixels = 0;
  std::string first;
};

// Pixels the reference is sure of must agree: colour within one step of
// the format per channel, depth within the reference's slack.
Mismatch Compare(const RefScene& scene, const RefImage& gx, const RefImage& ref) {
  // Channels compared in the format's own bits.
  const bool short16 = scene.format == GX_PF_RGB565_Z16;
  // Low bits to shift away per channel, counted from the lowest byte. In the 16-bit format 240 and
  // 247 both become 30 and match, while 248 becomes 31, one step off. Alpha keeps its eight bits.
  const int dropped[4] = {short16 ? 3 : 0, short16 ? 2 : 0, short16 ? 3 : 0, 0};
  Mismatch m;
  for (u32 y = 0; y < ref.height; ++y)
    for (u32 x = 0; x < ref.width; ++x) {
      const size_t i = size_t{y} * ref.width + x;
      if (ref.unsure[i]) continue;
      // Widened to signed 64 bits before subtracting, as an unsigned difference would wrap to a
      // huge value whenever the processor's depth is the smaller.
      bool bad = std::llabs(s64{gx.depth[i]} - s64{ref.depth[i]}) > ref.depthSlack[i];
      for (int ch = 0; ch < 4; ++ch) {
        const int a = static_cast<int>((gx.color[i] >> (8 * ch)) & 255) >> dropped[ch];
        const int b = static_cast<int>((ref.color[i] >> (8 * ch)) & 255) >> dropped[ch];
        bad = bad || std::abs(a - b) > ref.colorSlack[i];
      }
      if (!bad) continue;
      // Counts each bad pixel but describes just the first in row order. The coordinates are
      // printed before std::hex takes effect, so they are decimal while colours and depths are
      // hexadecimal.
      if (m.pixels++ == 0) {
        std::ostringstream o;
        o << "pixel " << x << "," << y << std::hex << ": processor " << gx.color[i] << " depth " << gx.depth[i]
          << ", reference " << ref.color[i] << " depth " << ref.depth[i];
        m.first = o.str();
      }
    }
  return m;
}

using GXReferenceTest = GXTest;

// Seeds run in every test run; ZM_GX_REFERENCE_SEEDS=N runs N instead.
u32 SeedCount() {
  // Text that does not start with a number parses as 0, which runs no seeds at all.
  const char* env = std::getenv("ZM_GX_REFERENCE_SEEDS");
  return env != nullptr ? static_cast<u32>(std::strtoul(env, nullptr, 10)) : 400;
}

// Writes the three images of a scene that failed and says where.
std::string WriteImages(const std::string& name, const RefImage& gx, const RefImage& ref) {
  const std::string base = RefOutputDir() + "/gx_reference_" + name;
  RefWritePng(base + "_gx.png", gx);
  RefWritePng(base + "_ref.png", ref);
  RefWriteDiffPng(base + "_diff.png", gx, ref);
  return base + "_{gx,ref,diff}.png";
}

TEST_F(GXReferenceTest, SampleScenesMatchTheReferenceRasteriser) {
  for (const GXSampleScene& s : GXSampleScenes()) {
    const RefImage ref = RefRender(s.scene);
    const RefImage gx = RefDrawWithGX(s.scene);
    const Mismatch m = Compare(s.scene, gx, ref);
    EXPECT_EQ(m.pixels, 0u) << s.name << ": first " << m.first << "\nimages "
                            << (m.pixels != 0 ? WriteImages(s.name, gx, ref) : "");
  }
}

// The seed in a failure message is enough to rebuild its scene through RandomScene. The loop gives
// up after three failing seeds, which bounds the images and scene descriptions written when
// something basic breaks.
TEST_F(GXReferenceTest, RandomScenesMatchTheReferenceRasteriser) {
  u32 failures = 0;
  for (u32 seed = 1; seed <= SeedCount(); ++seed) {
    const RefScene scene = RandomScene(seed);
    const RefImage ref = RefRender(scene);
    const RefImage gx = RefDrawWithGX(scene);
    const Mismatch m = Compare(scene, gx, ref);
    if (m.pixels == 0) continue;
    ADD_FAILURE() << "seed " << seed << ": " << m.pixels << " pixels differ, first " << m.first << "\nimages "
                  << WriteImages("seed" + std::to_string(seed), gx, ref) << "\n"
                  << RefDescribe(scene);
    if (++failures == 3) break;
  }
}

}  // namespace
