// The texture environment: up to sixteen combiner stages that turn the
// rasterised colour, texture colours, constant colours and four registers
// into the pixel's colour, and one indirect stage that offsets a stage's
// texture coordinates by the colour of another texture.
//
// Each stage computes, per channel, d + (1 - c) a + c b (or d minus the
// mix), adds a bias, scales, and clamps to 0..255 or (unclamped) keeps the
// value within -1024..1023 for the stages after it. The inputs a, b and c
// are taken as 0..255; d keeps its sign and range.
#pragma once

#include <memory>

#include "platform/gx/GXTexGen.h"
#include "platform/gx/GXTexture.h"

#if defined(GX_X86_VECTORS)
#include <immintrin.h>
#define GX_TEV_AVX2 1
#define GX_TEV_AVX512 1
// The instruction sets of the sixteen-lane forms, for functions that use
// them: [[GX_TEV_AVX512_TARGET]].
#define GX_TEV_AVX512_TARGET gnu::target("avx512f,avx512bw,avx512dq,avx512vl")
#endif

enum GXTevStageID : u32 {
  GX_TEVSTAGE0 = 0,
  GX_TEVSTAGE1,
  GX_TEVSTAGE2,
  GX_TEVSTAGE3,
  GX_TEVSTAGE4,
  GX_TEVSTAGE5,
  GX_TEVSTAGE6,
  GX_TEVSTAGE7,
  GX_TEVSTAGE8,
  GX_TEVSTAGE9,
  GX_TEVSTAGE10,
  GX_TEVSTAGE11,
  GX_TEVSTAGE12,
  GX_TEVSTAGE13,
  GX_TEVSTAGE14,
  GX_TEVSTAGE15,
  GX_MAX_TEVSTAGE,
};

// The colour channel a stage reads as its rasterised colour: colour channel
// 0 (colour and alpha), or none (zero).
constexpr u32 GX_COLOR_NULL = 0xFF;

enum GXTevColorArg : u32 {
  GX_CC_CPREV = 0,
  GX_CC_APREV,
  GX_CC_C0,
  GX_CC_A0,
  GX_CC_C1,
  GX_CC_A1,
  GX_CC_C2,
  GX_CC_A2,
  GX_CC_TEXC,
  GX_CC_TEXA,
  GX_CC_RASC,
  GX_CC_RASA,
  GX_CC_ONE,
  GX_CC_HALF,
  GX_CC_KONST,
  GX_CC_ZERO,
};

enum GXTevAlphaArg : u32 {
  GX_CA_APREV = 0,
  GX_CA_A0,
  GX_CA_A1,
  GX_CA_A2,
  GX_CA_TEXA,
  GX_CA_RASA,
  GX_CA_KONST,
  GX_CA_ZERO,
};

enum GXTevOp : u32 {
  GX_TEV_ADD = 0,
  GX_TEV_SUB = 1,
};

enum GXTevBias : u32 {
  GX_TB_ZERO = 0,
  GX_TB_ADDHALF = 1,
  GX_TB_SUBHALF = 2,
};

enum GXTevScale : u32 {
  GX_CS_SCALE_1 = 0,
  GX_CS_SCALE_2 = 1,
  GX_CS_SCALE_4 = 2,
  GX_CS_DIVIDE_2 = 3,
};

enum GXTevRegID : u32 {
  GX_TEVPREV = 0,
  GX_TEVREG0 = 1,
  GX_TEVREG1 = 2,
  GX_TEVREG2 = 3,
};

enum GXTevKColorID : u32 {
  GX_KCOLOR0 = 0,
  GX_KCOLOR1,
  GX_KCOLOR2,
  GX_KCOLOR3,
};

enum GXTevKColorSel : u32 {
  GX_TEV_KCSEL_1 = 0x00,  // constants 8/8 down to 1/8
  GX_TEV_KCSEL_7_8 = 0x01,
  GX_TEV_KCSEL_3_4 = 0x02,
  GX_TEV_KCSEL_5_8 = 0x03,
  GX_TEV_KCSEL_1_2 = 0x04,
  GX_TEV_KCSEL_3_8 = 0x05,
  GX_TEV_KCSEL_1_4 = 0x06,
  GX_TEV_KCSEL_1_8 = 0x07,
  GX_TEV_KCSEL_K0 = 0x0C,  // constant colour n
  GX_TEV_KCSEL_K1 = 0x0D,
  GX_TEV_KCSEL_K2 = 0x0E,
  GX_TEV_KCSEL_K3 = 0x0F,
  GX_TEV_KCSEL_K0_R = 0x10,  // one channel of constant colour n, replicated
  GX_TEV_KCSEL_K1_R = 0x11,
  GX_TEV_KCSEL_K2_R = 0x12,
  GX_TEV_KCSEL_K3_R = 0x13,
  GX_TEV_KCSEL_K0_G = 0x14,
  GX_TEV_KCSEL_K1_G = 0x15,
  GX_TEV_KCSEL_K2_G = 0x16,
  GX_TEV_KCSEL_K3_G = 0x17,
  GX_TEV_KCSEL_K0_B = 0x18,
  GX_TEV_KCSEL_K1_B = 0x19,
  GX_TEV_KCSEL_K2_B = 0x1A,
  GX_TEV_KCSEL_K3_B = 0x1B,
  GX_TEV_KCSEL_K0_A = 0x1C,
  GX_TEV_KCSEL_K1_A = 0x1D,
  GX_TEV_KCSEL_K2_A = 0x1E,
  GX_TEV_KCSEL_K3_A = 0x1F,
};

// Swap tables, fixed: 0 keeps the channels; 1, 2 and 3 replicate red, green
// and blue into the three colour channels and keep alpha. The emboss stages
// select table 1: a height map's height is its red channel (all three
// channels of a grey image), and embossing needs it in every colour channel.
enum GXTevSwapSel : u32 {
  GX_TEV_SWAP0 = 0,
  GX_TEV_SWAP1,
  GX_TEV_SWAP2,
  GX_TEV_SWAP3,
};

enum GXIndTexStageID : u32 {
  GX_INDTEXSTAGE0 = 0,
  GX_INDTEXSTAGE1,
  GX_INDTEXSTAGE2,
  GX_INDTEXSTAGE3,
  GX_MAX_INDTEXSTAGE,
};

// Indirect coordinates are the stage's texture coordinates divided by 2^n.
enum GXIndTexScale : u32 {
  GX_ITS_1 = 0,
  GX_ITS_2,
  GX_ITS_4,
  GX_ITS_8,
  GX_ITS_16,
  GX_ITS_32,
  GX_ITS_64,
  GX_ITS_128,
  GX_ITS_256,
};

enum GXIndTexMtxID : u32 {
  GX_ITM_OFF = 0,
  GX_ITM_0 = 1,
  GX_ITM_1 = 2,
  GX_ITM_2 = 3,
};

enum GXIndTexFormat : u32 {
  GX_ITF_8 = 0,  // 8-bit offsets
};

// Which offset components have 128 subtracted (signed bias).
enum GXIndTexBiasSel : u32 {
  GX_ITB_NONE = 0,
  GX_ITB_S = 1,
  GX_ITB_T = 2,
  GX_ITB_ST = 3,
  GX_ITB_U = 4,
  GX_ITB_SU = 5,
  GX_ITB_TU = 6,
  GX_ITB_STU = 7,
};

enum GXIndTexWrap : u32 {
  GX_ITW_OFF = 0,
};

enum GXIndTexAlphaSel : u32 {
  GX_ITBA_OFF = 0,
};

void GXSetNumTevStages(u8 count);
void GXSetTevOrder(GXTevStageID stage, GXTexCoordID coord, u32 map, u32 color);
void GXSetTevColorIn(GXTevStageID stage, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d);
void GXSetTevAlphaIn(GXTevStageID stage, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d);
void GXSetTevColorOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, u8 clamp, GXTevRegID out);
void GXSetTevAlphaOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, u8 clamp, GXTevRegID out);
// The value a register holds when a pixel's stages start.
void GXSetTevColor(GXTevRegID reg, GXColor color);
void GXSetTevKColor(GXTevKColorID id, GXColor color);
void GXSetTevKColorSel(GXTevStageID stage, GXTevKColorSel sel);
void GXSetTevSwapMode(GXTevStageID stage, GXTevSwapSel rasSel, GXTevSwapSel texSel);

// Indirect texturing. The indirect texture's alpha is the s offset, its blue
// the t offset and its green the third (u) component; with the bias they are
// signed (value - 128). The offset the matrix makes, times 2^scaleExp, is in
// texels of the stage's own texture.
void GXSetIndTexMtx(GXIndTexMtxID id, const f32 offset[2][3], s8 scaleExp);
void GXSetIndTexOrder(GXIndTexStageID stage, GXTexCoordID coord, GXTexMapID map);
void GXSetIndTexCoordScale(GXIndTexStageID stage, GXIndTexScale scaleS, GXIndTexScale scaleT);
void GXSetNumIndStages(u8 count);
// Only 8-bit offsets, no wrapping and no bump alpha are supported; utcLod
// is accepted and the level of detail always comes from the coordinates.
void GXSetTevIndirect(GXTevStageID stage, GXIndTexStageID indStage, GXIndTexFormat format, GXIndTexBiasSel biasSel,
                      GXIndTexMtxID matrix, GXIndTexWrap wrapS, GXIndTexWrap wrapT, u8 addPrev, u8 utcLod,
                      GXIndTexAlphaSel alphaSel);
// Returns the stage to plain texturing.
void GXSetTevDirect(GXTevStageID stage);

// ---- Processor side --------------------------------------------------------
struct GXTevStageSetup {
  u32 coord = GX_TEXCOORD_NULL;
  u32 map = GX_TEXMAP_NULL;
  u32 color = 4;  // colour channel 0 (colour and alpha)
  GXTevColorArg colorIn[4] = {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC};
  GXTevAlphaArg alphaIn[4] = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA};
  GXTevOp colorOp = GX_TEV_ADD, alphaOp = GX_TEV_ADD;
  GXTevBias colorBias = GX_TB_ZERO, alphaBias = GX_TB_ZERO;
  GXTevScale colorScale = GX_CS_SCALE_1, alphaScale = GX_CS_SCALE_1;
  bool colorClamp = true, alphaClamp = true;
  GXTevRegID colorOut = GX_TEVPREV, alphaOut = GX_TEVPREV;
  GXTevKColorSel kcsel = GX_TEV_KCSEL_1;
  GXTevSwapSel rasSwap = GX_TEV_SWAP0, texSwap = GX_TEV_SWAP0;
  // Indirect texturing of this stage's coordinates.
  u32 indStage = 0;
  GXIndTexBiasSel indBias = GX_ITB_NONE;
  GXIndTexMtxID indMtx = GX_ITM_OFF;
  bool indAddPrev = false;
};

struct GXIndStageSetup {
  u32 coord = GX_TEXCOORD0;
  u32 map = GX_TEXMAP0;
  u32 scaleS = GX_ITS_1, scaleT = GX_ITS_1;
};

struct GXTevState {
  u32 numStages = 1;
  GXTevStageSetup stages[GX_MAX_TEVSTAGE];
  GXColor regs[4] = {};
  GXColor konst[4] = {};
  u32 numIndStages = 0;
  GXIndStageSetup indStages[GX_MAX_INDTEXSTAGE];
  f32 indMtx[3][2][3] = {};
  s32 indScaleExp[3] = {};
};

// One pixel's inputs: colour channel 0 and the texture coordinates (after
// the division by q), with their screen-space derivatives for the
// coordinates the program's maps need a level of detail for.
struct GXTevPixel {
  u32 ras;
  f32 s[GX_MAX_TEXCOORD], t[GX_MAX_TEXCOORD];
  f32 dsdx[GX_MAX_TEXCOORD], dtdx[GX_MAX_TEXCOORD], dsdy[GX_MAX_TEXCOORD], dtdy[GX_MAX_TEXCOORD];
};

// The texture environment as it stood when a primitive was sent: the stages
// prepared for evaluation and the texture maps they read. Immutable; the
// primitives binned for later drawing keep theirs.
struct GXTevProgram {
  enum class Kind : u8 {
    kGeneral,
    kRasterised,  // one stage passing the rasterised colour
    kModulate,    // one stage: texture x rasterised colour
    kReplace,     // one stage: the texture's colour
    kDecal,       // two stages: the rasterised colour, then the texture over
                  // it by the texture's alpha (alpha rasterised)
  };
  struct Stage {
    GXTevStageSetup setup;
    s32 konst[4];
    f32 indMtx[2][3];  // scale included
  };
  Kind kind = Kind::kGeneral;
  u32 numStages = 1;
  Stage stages[GX_MAX_TEVSTAGE];
  s32 regs[4][4];
  u32 numIndStages = 0;
  GXIndStageSetup indStages[GX_MAX_INDTEXSTAGE];
  GXTexMap maps[GX_MAX_TEXMAP];
  u32 coordMask = 0;                   // coordinates any stage reads
  u32 lodMask = 0;                     // coordinates that need derivatives
  u32 singleCoord = 0, singleMap = 0;  // the texture of the one-stage kinds (the decal's second stage)
  // The one-stage kinds on a bilinear, repeating power-of-two map without
  // levels of detail: sampled through GXTexMapBilinearTexels.
  bool bilinearRepeat = false;
  // The textured kinds (modulate, replace, decal) reading one coordinate of
  // a map of one level and one filter: sampled through GXTexSampleLevel and
  // combined by GXTevCombine.
  bool oneLevel = false;
};

// texture x rasterised colour per channel, as a stage computes it.
inline u32 GXTevModulate(u32 tex, u32 ras) {
  u32 out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    u32 c = (ras >> shift) & 0xFF;
    c += c >> 7;
    out |= ((((tex >> shift) & 0xFF) * c) >> 8) << shift;
  }
  return out;
}

// The decal's second stage: the rasterised colour mixed with the texel by
// its alpha, (a (256 - w) + b w) >> 8 with 255 weighing as a whole (it
// never leaves 0-255); the rasterised alpha.
inline u32 GXTevDecal(u32 tex, u32 ras) {
  const u32 alpha = tex >> 24;
  const u32 w = alpha + (alpha >> 7);
  u32 out = ras & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const u32 prev = (ras >> shift) & 0xFF, texel = (tex >> shift) & 0xFF;
    out |= ((prev * (256 - w) + texel * w) >> 8) << shift;
  }
  return out;
}

// The colour of a one-level program (GXTevProgram::oneLevel) from its texel
// and the rasterised colour.
inline u32 GXTevCombine(const GXTevProgram& p, u32 tex, u32 ras) {
  switch (p.kind) {
    case GXTevProgram::Kind::kModulate:
      return GXTevModulate(tex, ras);
    case GXTevProgram::Kind::kDecal:
      return GXTevDecal(tex, ras);
    default:
      return tex;
  }
}

// The bilinear sample of the four texels (across, then down), modulated or
// not, four channels at a time: the same sums and truncations per channel
// as the general sampler and stage.
inline u32 GXTevBilinearShortcut(const GXTexQuad& q, u32 ras, bool modulate) {
#if defined(GX_X86_VECTORS)
  const __m128i zero = _mm_setzero_si128();
  // Lanes 0-3: the texel of row y0, lanes 4-7: the one of row y1.
  const __m128i left = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(q.c01), static_cast<int>(q.c00)), zero);
  const __m128i right = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(q.c11), static_cast<int>(q.c10)), zero);
  const __m128i fx = _mm_set1_epi16(static_cast<short>(q.fx)), fx0 = _mm_set1_epi16(static_cast<short>(256 - q.fx));
  const __m128i across = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(left, fx0), _mm_mullo_epi16(right, fx)), 8);
  const __m128i lower = _mm_unpackhi_epi64(across, across);
  const __m128i fy = _mm_set1_epi16(static_cast<short>(q.fy)), fy0 = _mm_set1_epi16(static_cast<short>(256 - q.fy));
  __m128i tex = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(across, fy0), _mm_mullo_epi16(lower, fy)), 8);
  if (modulate) {
    __m128i r = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(ras)), zero);
    r = _mm_add_epi16(r, _mm_srli_epi16(r, 7));
    tex = _mm_srli_epi16(_mm_mullo_epi16(tex, r), 8);
  }
  return static_cast<u32>(_mm_cvtsi128_si32(_mm_packus_epi16(tex, tex)));
#else
  const u32 tex = GXTexLerp(GXTexLerp(q.c00, q.c10, q.fx), GXTexLerp(q.c01, q.c11, q.fx), q.fy);
  return modulate ? GXTevModulate(tex, ras) : tex;
#endif
}

#if defined(GX_X86_VECTORS)
// The same for four pixels at once (normalised coordinates s and t, the
// rasterised colours ras), with the texel positions and weights of
// GXTexMapBilinearTexels, on a map with pairs. False, with nothing written,
// when a lane in `lanes` (lane 0 in bit 0) lies beyond the range this form
// covers (texel positions of 2^23 texels and more, or NaN): those pixels
// take the one-pixel form. Lanes outside `lanes` get some colour.
inline bool GXTevBilinearShortcut4(const GXTexMap& m, __m128 s, __m128 t, __m128i ras, bool modulate, u32 lanes,
                                   __m128i& out) {
  // floor(v x 256) of v = s width - 0.5. (s width - 0.5) 256 is computed
  // as s (width 256) - 128: scaling by 256 does not change the rounding,
  // and where either form overflows both lie beyond the range. Exact in 32
  // bits below 2^31 in magnitude; the conversion gives 0x80000000 for NaN
  // and beyond.
  const __m128 u = _mm_sub_ps(_mm_mul_ps(s, _mm_set1_ps(m.fwidth * 256.0f)), _mm_set1_ps(128.0f));
  const __m128 v = _mm_sub_ps(_mm_mul_ps(t, _mm_set1_ps(m.fheight * 256.0f)), _mm_set1_ps(128.0f));
  __m128i iu = _mm_cvttps_epi32(u), iv = _mm_cvttps_epi32(v);
  const __m128i beyond = _mm_set1_epi32(static_cast<int>(0x80000000u));
  const __m128i outside = _mm_or_si128(_mm_cmpeq_epi32(iu, beyond), _mm_cmpeq_epi32(iv, beyond));
  if ((static_cast<u32>(_mm_movemask_ps(_mm_castsi128_ps(outside))) & lanes) != 0 || m.pairs == nullptr) return false;
  iu = _mm_add_epi32(iu, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(iu), u)));
  iv = _mm_add_epi32(iv, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(iv), v)));
  // Each pixel's 2 x 2 texels: one 16-byte load from the pairs at
  // GXTexPairIndex(x0, y0) (lanes outside `lanes` too: their positions are
  // wrapped like the others). Half that index, x0 + y0 (width + 1) in
  // 8-byte units, from x0 and y0 side by side in 16 bits.
  const __m128i x0 = _mm_and_si128(_mm_srai_epi32(iu, 8), _mm_set1_epi32(static_cast<int>(m.wMask)));
  const __m128i y0 = _mm_and_si128(_mm_slli_epi32(iv, 8), _mm_set1_epi32(static_cast<int>(m.hMask << 16)));
  const __m128i pair =
      _mm_madd_epi16(_mm_or_si128(x0, y0), _mm_set1_epi32(static_cast<int>(((m.wMask + 2) << 16) | 1)));
  const u64 pair01 = static_cast<u64>(_mm_cvtsi128_si64(pair));
  const u64 pair23 = static_cast<u64>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(pair, pair)));
  const u64* pairs = reinterpret_cast<const u64*>(m.pairs);
  const u64* const at[4] = {pairs + static_cast<u32>(pair01), pairs + (pair01 >> 32), pairs + static_cast<u32>(pair23),
                            pairs + (pair23 >> 32)};
  // a (256 - w) + b w >> 8 = a + floor((b - a) w / 256), the product taken
  // as ((b - a) 2^7) (2 w) / 2^16 by the signed high multiply. The weights
  // 2 w in 16 bits: x of the four pixels, then y.
  const __m128i byte = _mm_set1_epi32(255);
  const __m128i w = _mm_packs_epi32(_mm_and_si128(iu, byte), _mm_and_si128(iv, byte));
  const __m128i w2 = _mm_add_epi16(w, w);
  const __m128i wx = _mm_unpacklo_epi16(w2, w2), wy = _mm_unpackhi_epi16(w2, w2);  // 2 w in each half of a lane
  const auto lerp = [](__m128i a, __m128i b, __m128i w) {
    return _mm_add_epi16(a, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(b, a), 7), w));
  };
  const __m128i zero = _mm_setzero_si128();
  // Across: the top and bottom rows of pixel i, 16-bit channels.
  const auto across = [&](const int i, __m128i w) {
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at[i]));
    return lerp(_mm_unpacklo_epi8(q, zero), _mm_unpackhi_epi8(q, zero), w);
  };
  const __m128i a0 = across(0, _mm_shuffle_epi32(wx, 0x00)), a1 = across(1, _mm_shuffle_epi32(wx, 0x55));
  const __m128i a2 = across(2, _mm_shuffle_epi32(wx, 0xAA)), a3 = across(3, _mm_shuffle_epi32(wx, 0xFF));
  // Down, two pixels at a time, then the modulation.
  const auto down = [&](__m128i p, __m128i q, __m128i w, __m128i r) {
    __m128i tex = lerp(_mm_unpacklo_epi64(p, q), _mm_unpackhi_epi64(p, q), w);
    if (modulate) {
      r = _mm_add_epi16(r, _mm_srli_epi16(r, 7));
      tex = _mm_srli_epi16(_mm_mullo_epi16(tex, r), 8);
    }
    return tex;
  };
  out = _mm_packus_epi16(down(a0, a1, _mm_unpacklo_epi32(wy, wy), _mm_unpacklo_epi8(ras, zero)),
                         down(a2, a3, _mm_unpackhi_epi32(wy, wy), _mm_unpackhi_epi8(ras, zero)));
  return true;
}
#endif

#if defined(GX_TEV_AVX2)
// The same for eight pixels with 256-bit vectors (lanes 0-7 of s, t, ras,
// out and bits 0-7 of `lanes`): only for code compiled for AVX2 that has
// checked the processor has it. Every lane gets the colour of
// GXTevBilinearShortcut4 for it.
[[gnu::target("avx2")]] inline __m256i GXTevLerp8(__m256i a, __m256i b, __m256i w) {
  return _mm256_add_epi16(a, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(b, a), 7), w));
}
// Across for pixel i in the low half and pixel j in the high half.
[[gnu::target("avx2")]] inline __m256i GXTevAcross8(const u64* i, const u64* j, __m256i w) {
  const __m256i q =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(i))),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(j)), 1);
  const __m256i zero = _mm256_setzero_si256();
  return GXTevLerp8(_mm256_unpacklo_epi8(q, zero), _mm256_unpackhi_epi8(q, zero), w);
}
[[gnu::target("avx2")]] inline __m256i GXTevDown8(__m256i p, __m256i q, __m256i w, __m256i r, bool modulate) {
  __m256i tex = GXTevLerp8(_mm256_unpacklo_epi64(p, q), _mm256_unpackhi_epi64(p, q), w);
  if (modulate) {
    r = _mm256_add_epi16(r, _mm256_srli_epi16(r, 7));
    tex = _mm256_srli_epi16(_mm256_mullo_epi16(tex, r), 8);
  }
  return tex;
}
// Where eight pixels' texels lie and their weights: the first half of
// GXTevBilinearShortcut8, done for a few vectors before their texels are
// read (GXTevBilinearTexels8) so that more reads are under way at once.
struct GXTevBilinearSpots8 {
  alignas(32) u32 pair[8];  // each pixel's index in the map's pairs
  // Per 128-bit half: 2 w of x for its four pixels, then of y, each in
  // both halves of a lane.
  __m256i wx, wy;
};
[[gnu::target("avx2")]] inline bool GXTevBilinearSpots(const GXTexMap& m, __m256 s, __m256 t, u32 lanes,
                                                       GXTevBilinearSpots8& at) {
  // As in GXTevBilinearShortcut4, eight lanes at a time.
  const __m256 u = _mm256_sub_ps(_mm256_mul_ps(s, _mm256_set1_ps(m.fwidth * 256.0f)), _mm256_set1_ps(128.0f));
  const __m256 v = _mm256_sub_ps(_mm256_mul_ps(t, _mm256_set1_ps(m.fheight * 256.0f)), _mm256_set1_ps(128.0f));
  __m256i iu = _mm256_cvttps_epi32(u), iv = _mm256_cvttps_epi32(v);
  const __m256i beyond = _mm256_set1_epi32(static_cast<int>(0x80000000u));
  const __m256i outside = _mm256_or_si256(_mm256_cmpeq_epi32(iu, beyond), _mm256_cmpeq_epi32(iv, beyond));
  if ((static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(outside))) & lanes) != 0 || m.pairs == nullptr)
    return false;
  iu = _mm256_add_epi32(iu, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(iu), u, _CMP_GT_OS)));
  iv = _mm256_add_epi32(iv, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(iv), v, _CMP_GT_OS)));
  const __m256i x0 = _mm256_and_si256(_mm256_srai_epi32(iu, 8), _mm256_set1_epi32(static_cast<int>(m.wMask)));
  const __m256i y0 = _mm256_and_si256(_mm256_slli_epi32(iv, 8), _mm256_set1_epi32(static_cast<int>(m.hMask << 16)));
  _mm256_store_si256(
      reinterpret_cast<__m256i*>(at.pair),
      _mm256_madd_epi16(_mm256_or_si256(x0, y0), _mm256_set1_epi32(static_cast<int>(((m.wMask + 2) << 16) | 1))));
  // Read back from memory: g++ would otherwise take them from the register
  // one at a time, with more shuffles than the loads cost.
  asm("" : "+m"(at.pair));
  const __m256i byte = _mm256_set1_epi32(255);
  const __m256i w = _mm256_packs_epi32(_mm256_and_si256(iu, byte), _mm256_and_si256(iv, byte));
  const __m256i w2 = _mm256_add_epi16(w, w);
  at.wx = _mm256_unpacklo_epi16(w2, w2);
  at.wy = _mm256_unpackhi_epi16(w2, w2);
  return true;
}
[[gnu::target("avx2")]] inline __m256i GXTevBilinearTexels8(const GXTexMap& m, const GXTevBilinearSpots8& at,
                                                            __m256i ras, bool modulate) {
  const u64* pairs = reinterpret_cast<const u64*>(m.pairs);
  const u32* pair = at.pair;
  // Pixels i and i + 4 side by side; down for pixels 0, 1 | 4, 5 and
  // 2, 3 | 6, 7, whose packing gives the lanes in order.
  const __m256i a = GXTevAcross8(pairs + pair[0], pairs + pair[4], _mm256_shuffle_epi32(at.wx, 0x00));
  const __m256i b = GXTevAcross8(pairs + pair[1], pairs + pair[5], _mm256_shuffle_epi32(at.wx, 0x55));
  const __m256i c = GXTevAcross8(pairs + pair[2], pairs + pair[6], _mm256_shuffle_epi32(at.wx, 0xAA));
  const __m256i d = GXTevAcross8(pairs + pair[3], pairs + pair[7], _mm256_shuffle_epi32(at.wx, 0xFF));
  const __m256i zero = _mm256_setzero_si256();
  return _mm256_packus_epi16(
      GXTevDown8(a, b, _mm256_unpacklo_epi32(at.wy, at.wy), _mm256_unpacklo_epi8(ras, zero), modulate),
      GXTevDown8(c, d, _mm256_unpackhi_epi32(at.wy, at.wy), _mm256_unpackhi_epi8(ras, zero), modulate));
}
[[gnu::target("avx2")]] inline bool GXTevBilinearShortcut8(const GXTexMap& m, __m256 s, __m256 t, __m256i ras,
                                                           bool modulate, u32 lanes, __m256i& out) {
  GXTevBilinearSpots8 at;
  if (!GXTevBilinearSpots(m, s, t, lanes, at)) return false;
  out = GXTevBilinearTexels8(m, at, ras, modulate);
  return true;
}
#endif

#if defined(GX_TEV_AVX512)
GX_AVX512_WARNINGS_OFF

// True when the processor runs the sixteen-lane forms.
inline bool GXTevHasAvx512() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
}

// The same for sixteen pixels with 512-bit vectors (lanes 0-15 of s, t,
// ras, out and bits 0-15 of `lanes`): only for code compiled for
// GX_TEV_AVX512_TARGET that has checked GXTevHasAvx512. Every lane gets the
// colour of GXTevBilinearShortcut4 for it, through fewer operations:
// a + floor((b - a) w / 256) is taken as a + ((2 (b - a)) (128 w) >> 16),
// the same product as ((b - a) 2^7) (2 w) there.
//
// Across for pixels i, j, k and l in the four 128-bit quarters: their 2 x 2
// texels, left and right byte side by side in 16 bits (w: 128 w of the
// quarter's pixel in every 16 bits). a is the low byte; one multiply-add of
// the byte pairs by -2 and 2 gives 2 (b - a).
[[GX_TEV_AVX512_TARGET]] inline __m512i GXTevAcross16(const u64* i, const u64* j, const u64* k, const u64* l,
                                                      __m512i w) {
  const auto load = [](const u64* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  __m512i q = _mm512_castsi128_si512(load(i));
  q = _mm512_inserti64x2(q, load(j), 1);
  q = _mm512_inserti64x2(q, load(k), 2);
  q = _mm512_inserti64x2(q, load(l), 3);
  // Bytes 0-7 (the left texels of rows y0 and y1) with bytes 8-15 (the
  // right ones).
  q = _mm512_shuffle_epi8(q,
                          _mm512_broadcast_i32x4(_mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15)));
  const __m512i a = _mm512_and_si512(q, _mm512_set1_epi16(0xFF));
  const __m512i d2 = _mm512_maddubs_epi16(q, _mm512_set1_epi16(0x02FE));  // bytes -2, 2
  return _mm512_add_epi16(a, _mm512_mulhi_epi16(d2, w));
}
// Down for the pixels of p and q (row y0 in the low 64 bits of each
// quarter, y1 in the high), two pixels a quarter, then the modulation.
[[GX_TEV_AVX512_TARGET]] inline __m512i GXTevDown16(__m512i p, __m512i q, __m512i w, __m512i r, bool modulate) {
  const __m512i a = _mm512_unpacklo_epi64(p, q);
  const __m512i d = _mm512_sub_epi16(_mm512_unpackhi_epi64(p, q), a);
  __m512i tex = _mm512_add_epi16(a, _mm512_mulhi_epi16(_mm512_add_epi16(d, d), w));
  if (modulate) {
    r = _mm512_add_epi16(r, _mm512_srli_epi16(r, 7));
    tex = _mm512_srli_epi16(_mm512_mullo_epi16(tex, r), 8);
  }
  return tex;
}
// Where sixteen pixels' texels lie and their weights: the first half of
// GXTevBilinearShortcut16, done for a few vectors before their texels are
// read (GXTevBilinearTexels16) so that more reads are under way at once.
struct GXTevBilinearSpots16 {
  // The indices of pixels 2 n and 2 n + 1 in the halves of index[n].
  alignas(64) u64 index[8];
  // Per 128-bit quarter: 128 w of x for its four pixels, then of y.
  __m512i w;
};
[[GX_TEV_AVX512_TARGET]] inline bool GXTevBilinearSpots(const GXTexMap& m, __m512 s, __m512 t, u32 lanes,
                                                        GXTevBilinearSpots16& at) {
  // As in GXTevBilinearShortcut4. The sides are powers of two, so s (width
  // 256) is exact and the fused multiply-subtract rounds once, as the
  // subtraction there does. The conversion rounding down gives floor(u)
  // directly, and 0x80000000 where the truncation there does (u is an
  // integer from 2^23 on).
  const __m512 u = _mm512_fmsub_ps(s, _mm512_set1_ps(m.fwidth * 256.0f), _mm512_set1_ps(128.0f));
  const __m512 v = _mm512_fmsub_ps(t, _mm512_set1_ps(m.fheight * 256.0f), _mm512_set1_ps(128.0f));
  const __m512i iu = _mm512_cvt_roundps_epi32(u, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  const __m512i iv = _mm512_cvt_roundps_epi32(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  const __m512i beyond = _mm512_set1_epi32(static_cast<int>(0x80000000u));  // the least value
  if ((_mm512_cmpeq_epi32_mask(_mm512_min_epi32(iu, iv), beyond) & lanes) != 0 || m.pairs == nullptr) return false;
  const __m512i x0 = _mm512_and_si512(_mm512_srai_epi32(iu, 8), _mm512_set1_epi32(static_cast<int>(m.wMask)));
  const __m512i y0 = _mm512_and_si512(_mm512_slli_epi32(iv, 8), _mm512_set1_epi32(static_cast<int>(m.hMask << 16)));
  const __m512i pair =
      _mm512_madd_epi16(_mm512_or_si512(x0, y0), _mm512_set1_epi32(static_cast<int>(((m.wMask + 2) << 16) | 1)));
  // The indices of pixels 2 n and 2 n + 1 in the halves of index[n], read
  // back from memory: g++ would otherwise take them from the register one
  // at a time, with more shuffles than the loads cost, and 64-bit reads of
  // one 512-bit store wait for it far longer than of two 256-bit ones.
  u64* index = at.index;
  _mm256_store_si256(reinterpret_cast<__m256i*>(index), _mm512_castsi512_si256(pair));
  _mm256_store_si256(reinterpret_cast<__m256i*>(index + 4), _mm512_extracti64x4_epi64(pair, 1));
  asm("" : "+m"(at.index));
  const __m512i byte = _mm512_set1_epi32(255);
  at.w = _mm512_slli_epi16(_mm512_packs_epi32(_mm512_and_si512(iu, byte), _mm512_and_si512(iv, byte)), 7);
  return true;
}
[[GX_TEV_AVX512_TARGET]] inline __m512i GXTevBilinearTexels16(const GXTexMap& m, const GXTevBilinearSpots16& at,
                                                              __m512i ras, bool modulate) {
  const u64* index = at.index;
  const u64* pairs = reinterpret_cast<const u64*>(m.pairs);
  const auto even = [pairs](u64 both) { return pairs + static_cast<u32>(both); };
  const auto odd = [pairs](u64 both) { return pairs + (both >> 32); };
  const __m512i w = at.w;
  // Pixels i, i + 4, i + 8 and i + 12 side by side, with the x weight of
  // the quarter's pixel i (16 bits 0-3) everywhere.
  const auto wx = [](int i) { return _mm_set1_epi16(static_cast<short>(0x0100 * (2 * i + 1) + 2 * i)); };
  const __m512i a = GXTevAcross16(even(index[0]), even(index[2]), even(index[4]), even(index[6]),
                                  _mm512_shuffle_epi8(w, _mm512_broadcast_i32x4(wx(0))));
  const __m512i b = GXTevAcross16(odd(index[0]), odd(index[2]), odd(index[4]), odd(index[6]),
                                  _mm512_shuffle_epi8(w, _mm512_broadcast_i32x4(wx(1))));
  const __m512i c = GXTevAcross16(even(index[1]), even(index[3]), even(index[5]), even(index[7]),
                                  _mm512_shuffle_epi8(w, _mm512_broadcast_i32x4(wx(2))));
  const __m512i d = GXTevAcross16(odd(index[1]), odd(index[3]), odd(index[5]), odd(index[7]),
                                  _mm512_shuffle_epi8(w, _mm512_broadcast_i32x4(wx(3))));
  // Down for pixels 0, 1 | 4, 5 | 8, 9 | 12, 13 and 2, 3 | 6, 7 | 10, 11 |
  // 14, 15 (y weights: 16 bits 4-7 of the quarter), whose packing gives the
  // lanes in order.
  const __m512i wy01 = _mm512_shuffle_epi8(
      w, _mm512_broadcast_i32x4(_mm_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 10, 11, 10, 11, 10, 11, 10, 11)));
  const __m512i wy23 = _mm512_shuffle_epi8(
      w, _mm512_broadcast_i32x4(_mm_setr_epi8(12, 13, 12, 13, 12, 13, 12, 13, 14, 15, 14, 15, 14, 15, 14, 15)));
  const __m512i zero = _mm512_setzero_si512();
  return _mm512_packus_epi16(GXTevDown16(a, b, wy01, _mm512_unpacklo_epi8(ras, zero), modulate),
                             GXTevDown16(c, d, wy23, _mm512_unpackhi_epi8(ras, zero), modulate));
}
[[GX_TEV_AVX512_TARGET]] inline bool GXTevBilinearShortcut16(const GXTexMap& m, __m512 s, __m512 t, __m512i ras,
                                                             bool modulate, u32 lanes, __m512i& out) {
  GXTevBilinearSpots16 at;
  if (!GXTevBilinearSpots(m, s, t, lanes, at)) return false;
  out = GXTevBilinearTexels16(m, at, ras, modulate);
  return true;
}
GX_AVX512_WARNINGS_ON
#endif

// Texture coordinates over a triangle: s, t and q, each divided by w, as
// planes value = base + dx fx + dy fy in pixel offsets from the triangle's
// first pixel. A triangle keeps nine values per coordinate the program
// reads, in coordinate order: base s, t, q, then dx, then dy.
constexpr u32 GX_TEX_PLANE_VALUES = 9;

// The program for the current state and texture maps: kept until they
// change, then one of the last programs built where one was built from the
// same state bytes and equal maps (the same object again), else built.
std::shared_ptr<const GXTevProgram> GXTevCurrentProgram();
// The alpha every pixel gets from the program's stages when its rasterised
// alpha is rasAlpha (0-255) at every pixel and the stages make it without
// a texture's alpha (or where they weigh it by nothing): true with that
// alpha, false where pixels may differ.
bool GXTevConstantAlpha(const GXTevProgram& program, u32 rasAlpha, u32* alpha);
// The pixel's colour (GXPackRGBA) after the program's stages.
u32 GXTevShade(const GXTevProgram& program, const GXTevPixel& pixel);

// The same for the pixel at offset (fx, fy) of a triangle: coordinates
// (and their derivatives where a level of detail is needed) from the planes.
u32 GXTevShadeAtGeneral(const GXTevProgram& program, const f32* planes, u32 ras, f32 fx, f32 fy);
inline u32 GXTevShadeAt(const GXTevProgram& p, const f32* planes, u32 ras, f32 fx, f32 fy) {
  if (!p.bilinearRepeat) return GXTevShadeAtGeneral(p, planes, ras, fx, fy);
  // The one coordinate's planes.
  const f32 S = planes[0] + planes[3] * fx + planes[6] * fy;
  const f32 T = planes[1] + planes[4] * fx + planes[7] * fy;
  const f32 Q = planes[2] + planes[5] * fx + planes[8] * fy;
  const f32 iq = Q != 0.0f ? 1.0f / Q : 0.0f;
  return GXTevBilinearShortcut(GXTexMapBilinearTexels(p.maps[p.singleMap], S * iq, T * iq), ras,
                               p.kind == GXTevProgram::Kind::kModulate);
}

// The processor's stage state (processor thread; tests read it when idle).
const GXTevState& GXHostTevState();
// A program built afresh from the current state and maps, kept nowhere
// (tests compare the programs taken again with it).
std::shared_ptr<const GXTevProgram> GXHostTevBuildProgram();
void GXHostTevReset();
// Drops the current program (a texture map changed).
void GXTevStateChanged();
// Drops the current program and the recent ones, and with them the textures
// they hold (texture invalidation and reset: the maps are loaded afresh).
void GXTevForgetPrograms();
