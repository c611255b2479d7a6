// Texture environment: the stage commands, the program built from them and
// its evaluation per pixel.
#include "platform/gx/GXTev.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/gx/GXEfb.h"
#include "platform/gx/GXHost.h"
#include "platform/gx/GXRecorder.h"

namespace {

// A program built lately and the state it was built from (a copy of its
// bytes). Its maps are the program's own copies.
struct RecentProgram {
  GXTevState state;
  u64 mapVersions[GX_MAX_TEXMAP] = {};  // versions of the maps known to equal the program's
  std::shared_ptr<const GXTevProgram> program;
};

// The renderer sends the same few stage setups and textures object after
// object and view after view; a program equal to one of the last is taken
// again instead of being built. The sample disc's four-player race draws
// with some 20 to 30 programs a frame: 32 keep them all (16 still built one
// in 28). Few, as they keep their textures alive.
constexpr u32 kRecentPrograms = 32;

// The commands edit state and drop program; GXTevCurrentProgram then fills program again from
// recent or by Build. The recent entries outlive a state change, as each carries the state it was
// built from.
struct TevUnit {
  GXTevState state;
  std::shared_ptr<const GXTevProgram> program;  // null: find or build
  RecentProgram recent[kRecentPrograms];
  u32 lastRecent = 0;  // the one taken or built last
  u32 nextRecent = 0;  // the one a new program replaces (round robin)
};

// The unit is constructed at the first call, so it does not depend on the order in which static
// objects of other files are initialised.
TevUnit& U() {
  static TevUnit unit;
  return unit;
}

GXTevState& S() { return U().state; }

GXTevStageSetup& Stage(u32 stage) { return S().stages[stage % GX_MAX_TEVSTAGE]; }

// ---- Commands ---------------------------------------------------------------
// Each runs on the processor and drops the current program.

template <typename T>
struct StagePayload {
  u32 stage;
  T value;
};

// Apply is a template argument, so each pair of payload type and function gives a plain function
// of its own, which GXHostPut can be given without any further data.
template <typename T, void (*Apply)(GXTevStageSetup&, const T&)>
void ExecStage(const StagePayload<T>& p) {
  Apply(Stage(p.stage), p.value);
  // Only the unit's reference goes. Whoever still holds the shared_ptr keeps a program that later
  // commands do not alter.
  U().program.reset();
}

template <typename T, void (*Apply)(GXTevStageSetup&, const T&)>
void PutStage(GXTevStageID stage, const T& value) {
  // A stage out of range is dropped here, after the caller has recorded the call, so the record
  // may show calls that left the state as it was.
  if (stage >= GX_MAX_TEVSTAGE) return;
  GXHostPut<StagePayload<T>, ExecStage<T, Apply>>({stage, value});
}

template <typename T, void (*Apply)(GXTevState&, const T&)>
void ExecState(const T& p) {
  Apply(S(), p);
  U().program.reset();
}

template <typename T, void (*Apply)(GXTevState&, const T&)>
void PutState(const T& value) {
  GXHostPut<T, ExecState<T, Apply>>(value);
}

struct Order {
  u32 coord, map, color;
};
// The numbers are stored as given, even out of range. Textured and the build test map and coord
// before indexing with them and treat bad ones as no texture.
void ApplyOrder(GXTevStageSetup& s, const Order& o) {
  s.coord = o.coord;
  s.map = o.map;
  s.color = o.color;
}

struct ColorIn {
  GXTevColorArg in[4];
};
void ApplyColorIn(GXTevStageSetup& s, const ColorIn& c) { std::copy(c.in, c.in + 4, s.colorIn); }

struct AlphaIn {
  GXTevAlphaArg in[4];
};
void ApplyAlphaIn(GXTevStageSetup& s, const AlphaIn& c) { std::copy(c.in, c.in + 4, s.alphaIn); }

struct Op {
  GXTevOp op;
  GXTevBias bias;
  GXTevScale scale;
  bool clamp;
  GXTevRegID out;
};
void ApplyColorOp(GXTevStageSetup& s, const Op& o) {
  s.colorOp = o.op;
  s.colorBias = o.bias;
  s.colorScale = o.scale;
  s.colorClamp = o.clamp;
  s.colorOut = o.out;
}
void ApplyAlphaOp(GXTevStageSetup& s, const Op& o) {
  s.alphaOp = o.op;
  s.alphaBias = o.bias;
  s.alphaScale = o.scale;
  s.alphaClamp = o.clamp;
  s.alphaOut = o.out;
}

void ApplyKSel(GXTevStageSetup& s, const GXTevKColorSel& sel) { s.kcsel = sel; }

struct Swap {
  GXTevSwapSel ras, tex;
};
void ApplySwap(GXTevStageSetup& s, const Swap& w) {
  s.rasSwap = w.ras;
  s.texSwap = w.tex;
}

struct Indirect {
  u32 indStage;
  GXIndTexBiasSel bias;
  GXIndTexMtxID mtx;
  bool addPrev;
};
// The offsets count only if mtx is one of the three matrices and indStage lies below the number of
// indirect stages. Build checks this, not the command, as the count may be set after the stage.
void ApplyIndirect(GXTevStageSetup& s, const Indirect& i) {
  s.indStage = i.indStage;
  s.indBias = i.bias;
  s.indMtx = i.mtx;
  s.indAddPrev = i.addPrev;
}

struct NumPayload {
  u32 count;
};
void ApplyNumStages(GXTevState& s, const NumPayload& p) { s.numStages = p.count; }
void ApplyNumIndStages(GXTevState& s, const NumPayload& p) { s.numIndStages = p.count; }

struct ColorPayload {
  u32 index;
  GXColor color;
};
// The index needs no test: the setters of both colour kinds mask it with 3.
void ApplyRegColor(GXTevState& s, const ColorPayload& p) { s.regs[p.index] = p.color; }
void ApplyKColor(GXTevState& s, const ColorPayload& p) { s.konst[p.index] = p.color; }

struct IndMtxPayload {
  u32 index;
  f32 m[2][3];
  s32 scaleExp;
};
// Matrix and exponent stay apart in the state; Build multiplies them into each stage that uses
// them.
void ApplyIndMtx(GXTevState& s, const IndMtxPayload& p) {
  std::memcpy(s.indMtx[p.index], p.m, sizeof p.m);
  s.indScaleExp[p.index] = p.scaleExp;
}

struct IndOrderPayload {
  u32 stage, coord, map;
};
void ApplyIndOrder(GXTevState& s, const IndOrderPayload& p) {
  s.indStages[p.stage].coord = p.coord;
  s.indStages[p.stage].map = p.map;
}

struct IndScalePayload {
  u32 stage, scaleS, scaleT;
};
void ApplyIndScale(GXTevState& s, const IndScalePayload& p) {
  s.indStages[p.stage].scaleS = p.scaleS;
  s.indStages[p.stage].scaleT = p.scaleT;
}

// ---- Building a program ------------------------------------------------------

void KonstOf(const GXTevState& s, GXTevKColorSel sel, s32 out[4]) {
  out[3] = 255;  // constant alpha: one
  if (sel <= GX_TEV_KCSEL_1_8) {
    // Eighths of 255, rounded to the nearest: selector 0 gives (2040 + 4) / 8 = 255, selector 4
    // gives (1020 + 4) / 8 = 128.
    const s32 v = (255 * (8 - static_cast<s32>(sel)) + 4) / 8;
    out[0] = out[1] = out[2] = v;
    return;
  }
  const GXColor& k = s.konst[sel & 3];
  const s32 channels[4] = {k.r, k.g, k.b, k.a};
  if (sel >= GX_TEV_KCSEL_K0 && sel <= GX_TEV_KCSEL_K3) {
    std::copy(channels, channels + 3, out);
  } else if (sel >= GX_TEV_KCSEL_K0_R && sel <= GX_TEV_KCSEL_K3_A) {
    // The single-channel selectors run through the four registers for red, then for green, and so
    // on. An offset of 6 from K0_R thus reads channel 6 / 4 = 1, green.
    out[0] = out[1] = out[2] = channels[(sel - GX_TEV_KCSEL_K0_R) / 4];
  } else {
    // Selectors that belong to neither group give black, still with full alpha.
    out[0] = out[1] = out[2] = 0;
  }
}

bool SameInputs(const GXTevStageSetup& st, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d,
                GXTevAlphaArg aa, GXTevAlphaArg ab, GXTevAlphaArg ac, GXTevAlphaArg ad) {
  return st.colorIn[0] == a && st.colorIn[1] == b && st.colorIn[2] == c && st.colorIn[3] == d && st.alphaIn[0] == aa &&
         st.alphaIn[1] == ab && st.alphaIn[2] == ac && st.alphaIn[3] == ad;
}

// Classify, ShadeGeneral and GXTevConstantAlpha all ask here, so they agree on which stages sample
// a texture. The range tests must come before maps is indexed.
bool Textured(const GXTevProgram& p, const GXTevStageSetup& st) {
  return st.map < GX_MAX_TEXMAP && st.coord < GX_MAX_TEXCOORD && p.maps[st.map].texture != nullptr;
}

// A stage without bias, scale, swaps or indirect offsets, adding its mix
// to d (the form every shortcut kind is made of).
bool Plain(const GXTevStageSetup& st) {
  // Clamping and output registers are not looked at. A one-stage shortcut yields 0 to 255 by
  // itself, and the result is read from whatever register the last stage wrote; IsDecal, with two
  // stages, tests both on its own.
  return st.colorOp == GX_TEV_ADD && st.alphaOp == GX_TEV_ADD && st.colorBias == GX_TB_ZERO &&
         st.alphaBias == GX_TB_ZERO && st.colorScale == GX_CS_SCALE_1 && st.alphaScale == GX_CS_SCALE_1 &&
         st.rasSwap == GX_TEV_SWAP0 && st.texSwap == GX_TEV_SWAP0 && st.indMtx == GX_ITM_OFF;
}

// Two stages into the previous-stage register: the rasterised colour and
// alpha passed on, then the texture's colour over them by its alpha,
// lerp(prev, tex, tex alpha), the alpha kept (the usual decal mode of a
// lit textured material).
bool IsDecal(const GXTevProgram& p) {
  if (p.numStages != 2) return false;
  const GXTevStageSetup& a = p.stages[0].setup;
  const GXTevStageSetup& b = p.stages[1].setup;
  // The second stage reads CPREV and APREV, so the first must have left both its colour and its
  // alpha in that register.
  const auto intoPrev = [](const GXTevStageSetup& st) {
    return st.colorOut == GX_TEVPREV && st.alphaOut == GX_TEVPREV && st.colorClamp && st.alphaClamp;
  };
  return Plain(a) && Plain(b) && intoPrev(a) && intoPrev(b) && a.color != GX_COLOR_NULL &&
         SameInputs(a, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO,
                    GX_CA_RASA) &&
         Textured(p, b) &&
         SameInputs(b, GX_CC_CPREV, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO,
                    GX_CA_APREV);
}

// Picks the shortcut that GXTevShade may take instead of running the stages. Whatever misses a
// pattern becomes kGeneral, which copes with any setup, so a doubtful case belongs there. It needs
// the maps, the stage count and the stages' corrected indMtx, and therefore runs after Build's
// stage loop.
GXTevProgram::Kind Classify(const GXTevProgram& p) {
  using Kind = GXTevProgram::Kind;
  if (IsDecal(p)) return Kind::kDecal;
  if (p.numStages != 1) return Kind::kGeneral;
  const GXTevStageSetup& st = p.stages[0].setup;
  if (!Plain(st)) return Kind::kGeneral;
  // Asked before the texture test, as this form needs no texture. Without a rasterised colour the
  // stage would read zeros, while the shortcut returns px.ras, hence the general kind.
  if (SameInputs(st, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA))
    return st.color == GX_COLOR_NULL ? Kind::kGeneral : Kind::kRasterised;
  if (!Textured(p, st)) return Kind::kGeneral;
  if (st.color != GX_COLOR_NULL &&
      SameInputs(st, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO))
    return Kind::kModulate;
  if (SameInputs(st, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA))
    return Kind::kReplace;
  return Kind::kGeneral;
}

// Freezes the state into a program. Registers, maps and stages are copied, so pixels can be shaded
// from the program alone while later commands change the state. The maps must be in place before
// the stage loop, which looks at their textures, and the coordinate masks before oneLevel is
// decided.
std::shared_ptr<const GXTevProgram> Build(const GXTevState& s) {
  auto p = std::make_shared<GXTevProgram>();
  // At least one stage is kept, even for a count of 0, since ShadeGeneral takes its result from
  // the last stage run and has no case for none.
  p->numStages = std::clamp<u32>(s.numStages, 1, GX_MAX_TEVSTAGE);
  p->numIndStages = std::min<u32>(s.numIndStages, GX_MAX_INDTEXSTAGE);
  for (u32 m = 0; m < GX_MAX_TEXMAP; ++m) p->maps[m] = GXHostTexMap(m);
  for (u32 r = 0; r < 4; ++r) {
    const GXColor c = s.regs[r];
    p->regs[r][0] = c.r;
    p->regs[r][1] = c.g;
    p->regs[r][2] = c.b;
    p->regs[r][3] = c.a;
  }
  for (u32 i = 0; i < GX_MAX_INDTEXSTAGE; ++i) p->indStages[i] = s.indStages[i];
  // Collects the coordinates that pixels need. coordMask says for which ones GXTevShadeAtGeneral
  // finds planes, lodMask for which it also works out derivatives. Coordinates 0 and 2 give a mask
  // of binary 101; a coordinate used by several stages sets the same bit again.
  const auto useCoord = [&](u32 coord, u32 map) {
    if (coord >= GX_MAX_TEXCOORD || map >= GX_MAX_TEXMAP || !p->maps[map].texture) return;
    p->coordMask |= 1u << coord;
    if (p->maps[map].needsLod) p->lodMask |= 1u << coord;
  };
  for (u32 i = 0; i < p->numStages; ++i) {
    GXTevProgram::Stage& st = p->stages[i];
    st.setup = s.stages[i];
    KonstOf(s, st.setup.kcsel, st.konst);
    std::memset(st.indMtx, 0, sizeof st.indMtx);
    // Both the matrix and the indirect stage must exist. Otherwise the stage is made a direct one,
    // so that Plain and ShadeGeneral need to test for GX_ITM_OFF alone and may index indStages
    // without a check.
    if (st.setup.indMtx >= GX_ITM_0 && st.setup.indMtx <= GX_ITM_2 && st.setup.indStage < p->numIndStages) {
      const u32 m = st.setup.indMtx - GX_ITM_0;
      const s32 e = s.indScaleExp[m];
      // The exponent is worked into the matrix once here, so that pixels only multiply: 3 scales
      // by 8, -2 by 0.25. The cap of 30 keeps the shift within 32 bits.
      const f32 scale =
          e >= 0 ? static_cast<f32>(1u << std::min(e, 30)) : 1.0f / static_cast<f32>(1u << std::min(-e, 30));
      for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) st.indMtx[r][c] = s.indMtx[m][r][c] * scale;
      const GXIndStageSetup& ind = s.indStages[st.setup.indStage];
      // The indirect lookup has a coordinate of its own, which must reach the pixel as well as the
      // one of the stage's texture.
      useCoord(ind.coord, ind.map);
    } else {
      st.setup.indMtx = GX_ITM_OFF;
    }
    useCoord(st.setup.coord, st.setup.map);
  }
  p->kind = Classify(*p);
  // In a decal the second stage holds the texture; the other shortcuts have just one stage.
  const GXTevStageSetup& textured = p->stages[p->kind == GXTevProgram::Kind::kDecal ? 1 : 0].setup;
  // The limits keep both indexes inside the arrays for kinds without a texture too, whose stage
  // may name a map or coordinate out of range. For those kinds the two values mean nothing.
  p->singleCoord = std::min<u32>(textured.coord, GX_MAX_TEXCOORD - 1);
  p->singleMap = std::min<u32>(textured.map, GX_MAX_TEXMAP - 1);
  const GXTexMap& single = p->maps[p->singleMap];
  // A map has pairs exactly when it is bilinear and repeating, on a
  // power-of-two image without levels.
  p->bilinearRepeat =
      (p->kind == GXTevProgram::Kind::kModulate || p->kind == GXTevProgram::Kind::kReplace) && single.pairs != nullptr;
  // What is left after the two exclusions is modulate, replace and decal. The mask may still hold
  // a second coordinate: the first stage of a decal can name a texture that its inputs do not
  // read.
  p->oneLevel = p->kind != GXTevProgram::Kind::kGeneral && p->kind != GXTevProgram::Kind::kRasterised &&
                p->coordMask == 1u << p->singleCoord && single.texture != nullptr && !single.needsLod;
  return p;
}

// ---- Evaluation ---------------------------------------------------------------

// Value bank of one pixel: the four registers, then the texture colour, the
// rasterised colour, the constant, one, half and zero.
enum Bank { kPrev, kReg0, kReg1, kReg2, kTex, kRas, kKonst, kOne, kHalf, kZero, kBankSize };

struct ColorSource {
  u8 bank;
  bool alpha;  // the bank entry's alpha in all three channels
};

// Indexed by the stage's colour argument, so the order must follow GXTevColorArg; the alpha table
// below depends on GXTevAlphaArg in the same way.
constexpr ColorSource kColorSources[16] = {
    {kPrev, false}, {kPrev, true},  {kReg0, false},  {kReg0, true},  {kReg1, false}, {kReg1, true},
    {kReg2, false}, {kReg2, true},  {kTex, false},   {kTex, true},   {kRas, false},  {kRas, true},
    {kOne, false},  {kHalf, false}, {kKonst, false}, {kZero, false},
};
constexpr u8 kAlphaSources[8] = {kPrev, kReg0, kReg1, kReg2, kTex, kRas, kKonst, kZero};

// Swap tables: the source channel of R, G, B, A.
constexpr u8 kSwapTables[4][4] = {{0, 1, 2, 3}, {0, 0, 0, 3}, {1, 1, 1, 3}, {2, 2, 2, 3}};

// Each output channel takes the input channel its swap entry names. With the table {0, 0, 0, 3} a
// pixel of 10, 20, 30, 40 becomes 10, 10, 10, 40.
inline void Unpack(u32 c, const u8* swap, s32 out[4]) {
  const s32 ch[4] = {static_cast<s32>(GXRed(c)), static_cast<s32>(GXGreen(c)), static_cast<s32>(GXBlue(c)),
                     static_cast<s32>(GXAlpha(c))};
  for (int i = 0; i < 4; ++i) out[i] = ch[swap[i]];
}

inline s32 In8(s32 v) { return std::clamp(v, 0, 255); }

// One channel of one stage: d plus or minus the mix of a and b by c, then bias, scale and clamp.
// With a 0, b 200, c 128 and d 10, c weighs 129, the mix is 25800 >> 8 = 100 and the sum 110; a
// scale of 2 makes it 220.
inline s32 Combine(s32 a, s32 b, s32 c, s32 d, GXTevOp op, GXTevBias bias, GXTevScale scale, bool clamp) {
  // The three mix inputs are cut to 8 bits, but d is not: a register left unclamped by an earlier
  // stage brings its full signed value in through d alone.
  a = In8(a);
  b = In8(b);
  c = In8(c);
  c += c >> 7;  // 255 weighs as a whole
  // The weights add up to 256. A c of 0 gives exactly a, and a c of 255, raised to 256, exactly b;
  // GXTevConstantAlpha relies on both.
  const s32 mix = (a * (256 - c) + b * c) >> 8;
  s32 v = op == GX_TEV_SUB ? d - mix : d + mix;
  // The bias goes in before the scale: a sum of 10 with half added and doubled is 276, not 148.
  if (bias == GX_TB_ADDHALF) v += 128;
  if (bias == GX_TB_SUBHALF) v -= 128;
  switch (scale) {
    case GX_CS_SCALE_2:
      v *= 2;
      break;
    case GX_CS_SCALE_4:
      v *= 4;
      break;
    case GX_CS_DIVIDE_2:
      v >>= 1;
      break;
    default:
      break;
  }
  // Without the clamp a value may leave 0 to 255, for a later stage to bring back, but is held to
  // -1024 to 1023.
  return clamp ? std::clamp(v, 0, 255) : std::clamp(v, -1024, 1023);
}

// The derivatives are scaled like the coordinate itself, as an indirect lookup at half the
// coordinate also moves half as fast. The early return matters: GXTevShadeAtGeneral fills the
// derivatives only for coordinates in lodMask.
inline f32 Lod(const GXTexMap& map, const GXTevPixel& px, u32 coord, f32 scaleS, f32 scaleT) {
  if (!map.needsLod) return 0.0f;
  return GXTexMapLod(map, px.dsdx[coord] * scaleS, px.dtdx[coord] * scaleT, px.dsdy[coord] * scaleS,
                     px.dtdy[coord] * scaleT);
}

// Runs the stages in order over one bank of values. Each stage reloads the texture, rasterised and
// constant entries and writes its result into one of the four registers, where later stages can
// read it. GXTevConstantAlpha repeats the alpha half of this, so a change to the alpha path here
// has to be made there too.
u32 ShadeGeneral(const GXTevProgram& p, const GXTevPixel& px) {
  s32 bank[kBankSize][4];
  // The registers are the first four entries of Bank, so their starting values go in with one
  // copy. Another order of the enum would break this and the masking of output registers with 3.
  std::memcpy(bank, p.regs, sizeof p.regs);
  for (int i = 0; i < 4; ++i) {
    bank[kOne][i] = 255;
    bank[kHalf][i] = 128;
    bank[kZero][i] = 0;
  }
  // The offset of the latest indirect stage, for those that add to it. Direct stages in between
  // leave it as it is.
  f32 prevOffset[2] = {0, 0};
  const GXTevStageSetup* last = nullptr;
  for (u32 i = 0; i < p.numStages; ++i) {
    const GXTevProgram::Stage& stage = p.stages[i];
    const GXTevStageSetup& st = stage.setup;
    last = &st;
    // Texture colour: white for a stage without a texture.
    u32 tex = 0xFFFFFFFFu;
    if (Textured(p, st)) {
      const GXTexMap& map = p.maps[st.map];
      f32 s = px.s[st.coord], t = px.t[st.coord];
      if (st.indMtx != GX_ITM_OFF) {
        const GXIndStageSetup& ind = p.indStages[st.indStage];
        // Stays zero where the indirect stage has no usable texture; the previous offset can still
        // be added below.
        f32 offset[2] = {0, 0};
        if (ind.map < GX_MAX_TEXMAP && ind.coord < GX_MAX_TEXCOORD && p.maps[ind.map].texture) {
          const GXTexMap& indMap = p.maps[ind.map];
          // The scale is a power of two to divide by: 3 samples at an eighth of the coordinate.
          // Values above 8 count as 8, a 256th.
          const f32 ss = 1.0f / static_cast<f32>(1u << std::min<u32>(ind.scaleS, 8));
          const f32 ts = 1.0f / static_cast<f32>(1u << std::min<u32>(ind.scaleT, 8));
          const u32 c =
              GXTexMapSample(indMap, px.s[ind.coord] * ss, px.t[ind.coord] * ts, Lod(indMap, px, ind.coord, ss, ts));
          // Alpha, blue and green are, in this order, the three inputs of the matrix, and the bias
          // bits 0 to 2 follow the same order. A set bit moves its input from 0 to 255 down to
          // -128 to 127, so that offsets can go both ways.
          f32 v[3] = {static_cast<f32>(GXAlpha(c)), static_cast<f32>(GXBlue(c)), static_cast<f32>(GXGreen(c))};
          for (int k = 0; k < 3; ++k)
            if (st.indBias & (1u << k)) v[k] -= 128.0f;
          for (int r = 0; r < 2; ++r)
            offset[r] = stage.indMtx[r][0] * v[0] + stage.indMtx[r][1] * v[1] + stage.indMtx[r][2] * v[2];
        }
        if (st.indAddPrev) {
          offset[0] += prevOffset[0];
          offset[1] += prevOffset[1];
        }
        // Kept after the addition, so offsets pile up along a chain of stages: 2, then 3 added to
        // it, then 1 are applied as 2, 5 and 6.
        prevOffset[0] = offset[0];
        prevOffset[1] = offset[1];
        // The offset counts texels of the stage's own map, while s spans the whole image: 4 texels
        // on a map 64 wide move s by 0.0625.
        s += offset[0] / static_cast<f32>(map.width);
        t += offset[1] / static_cast<f32>(map.height);
      }
      // The level comes from the coordinate's own derivatives; the indirect offset has no part in
      // it.
      tex = GXTexMapSample(map, s, t, Lod(map, px, st.coord, 1.0f, 1.0f));
    }
    Unpack(tex, kSwapTables[st.texSwap & 3], bank[kTex]);
    if (st.color == GX_COLOR_NULL)
      std::fill(bank[kRas], bank[kRas] + 4, 0);
    else
      Unpack(px.ras, kSwapTables[st.rasSwap & 3], bank[kRas]);
    std::copy(stage.konst, stage.konst + 4, bank[kKonst]);

    // Colour and alpha are both worked out before either is written back. A stage that reads the
    // register it writes thus sees the earlier value in every channel.
    s32 color[3];
    for (int ch = 0; ch < 3; ++ch) {
      s32 in[4];
      for (int k = 0; k < 4; ++k) {
        const ColorSource src = kColorSources[st.colorIn[k] & 15];
        in[k] = bank[src.bank][src.alpha ? 3 : ch];
      }
      color[ch] = Combine(in[0], in[1], in[2], in[3], st.colorOp, st.colorBias, st.colorScale, st.colorClamp);
    }
    s32 ain[4];
    for (int k = 0; k < 4; ++k) ain[k] = bank[kAlphaSources[st.alphaIn[k] & 7]][3];
    const s32 alpha = Combine(ain[0], ain[1], ain[2], ain[3], st.alphaOp, st.alphaBias, st.alphaScale, st.alphaClamp);
    std::copy(color, color + 3, bank[st.colorOut & 3]);
    bank[st.alphaOut & 3][3] = alpha;
  }
  // The pixel is whatever the last stage wrote, which need not be the previous-stage register, and
  // colour and alpha may lie in different ones. The cut to 8 bits is needed for stages without
  // clamping.
  const s32* c = bank[last->colorOut & 3];
  const s32 a = bank[last->alphaOut & 3][3];
  return GXPackRGBA(In8(c[0]), In8(c[1]), In8(c[2]), In8(a));
}

}  // namespace

// Follows the alpha path of ShadeGeneral without a pixel. It returns true and sets *alpha if the
// final alpha is the same wherever the rasterised alpha is rasAlpha; on false *alpha is left
// untouched.
bool GXTevConstantAlpha(const GXTevProgram& p, u32 rasAlpha, u32* alpha) {
  // Each bank's alpha as ShadeGeneral computes it, and whether it is the
  // same at every pixel (not where a texture's alpha reaches it).
  s32 bank[kBankSize] = {};
  bool same[kBankSize] = {};
  for (int r = 0; r < 4; ++r) {
    bank[r] = p.regs[r][3];
    same[r] = true;
  }
  bank[kOne] = 255;
  bank[kHalf] = 128;
  bank[kZero] = 0;
  same[kOne] = same[kHalf] = same[kZero] = same[kRas] = same[kKonst] = true;
  const GXTevStageSetup* last = nullptr;
  for (u32 i = 0; i < p.numStages; ++i) {
    const GXTevProgram::Stage& stage = p.stages[i];
    const GXTevStageSetup& st = stage.setup;
    last = &st;
    // The swap tables all keep alpha where it is; a stage without a texture
    // reads white.
    bank[kTex] = 255;
    same[kTex] = !Textured(p, st);
    bank[kRas] = st.color == GX_COLOR_NULL ? 0 : static_cast<s32>(rasAlpha);
    bank[kKonst] = stage.konst[3];
    s32 in[4];
    bool inSame[4];
    for (int k = 0; k < 4; ++k) {
      in[k] = bank[kAlphaSources[st.alphaIn[k] & 7]];
      inSame[k] = same[kAlphaSources[st.alphaIn[k] & 7]];
    }
    // The mix takes a alone where c is 0 and b alone where c is 255.
    const s32 c = In8(in[2]);
    // d and c always have to be known. With c at 0 a textured b has no weight, so the result is
    // still constant, and whatever number stands in for b drops out of the mix.
    const bool made = inSame[3] && inSame[2] && (c == 255 || inSame[0]) && (c == 0 || inSame[1]);
    // The 0 for a varying result is a mere filler; the false in same keeps later stages from
    // relying on it.
    bank[st.alphaOut & 3] =
        made ? Combine(in[0], in[1], in[2], in[3], st.alphaOp, st.alphaBias, st.alphaScale, st.alphaClamp) : 0;
    same[st.alphaOut & 3] = made;
  }
  if (last == nullptr || !same[last->alphaOut & 3]) return false;
  *alpha = static_cast<u32>(In8(bank[last->alphaOut & 3]));
  return true;
}

void GXSetNumTevStages(u8 count) {
  // The record gets the count as the caller gave it, while the state gets it limited to the valid
  // range.
  GXRecord("GXSetNumTevStages", count);
  PutState<NumPayload, ApplyNumStages>({std::clamp<u32>(count, 1, GX_MAX_TEVSTAGE)});
}

void GXSetTevOrder(GXTevStageID stage, GXTexCoordID coord, u32 map, u32 color) {
  GXRecord("GXSetTevOrder", stage, coord, map, color);
  PutStage<Order, ApplyOrder>(stage, {coord, map, color});
}

void GXSetTevColorIn(GXTevStageID stage, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d) {
  GXRecord("GXSetTevColorIn", stage, a, b, c, d);
  PutStage<ColorIn, ApplyColorIn>(stage, {{a, b, c, d}});
}

void GXSetTevAlphaIn(GXTevStageID stage, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d) {
  GXRecord("GXSetTevAlphaIn", stage, a, b, c, d);
  PutStage<AlphaIn, ApplyAlphaIn>(stage, {{a, b, c, d}});
}

void GXSetTevColorOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, u8 clamp, GXTevRegID out) {
  GXRecord("GXSetTevColorOp", stage, op, bias, scale, clamp, out);
  PutStage<Op, ApplyColorOp>(stage, {op, bias, scale, clamp != 0, out});
}

void GXSetTevAlphaOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, u8 clamp, GXTevRegID out) {
  GXRecord("GXSetTevAlphaOp", stage, op, bias, scale, clamp, out);
  PutStage<Op, ApplyAlphaOp>(stage, {op, bias, scale, clamp != 0, out});
}

void GXSetTevColor(GXTevRegID reg, GXColor color) {
  GXRecord("GXSetTevColor", reg, color);
  PutState<ColorPayload, ApplyRegColor>({reg & 3u, color});
}

void GXSetTevKColor(GXTevKColorID id, GXColor color) {
  GXRecord("GXSetTevKColor", id, color);
  PutState<ColorPayload, ApplyKColor>({id & 3u, color});
}

void GXSetTevKColorSel(GXTevStageID stage, GXTevKColorSel sel) {
  GXRecord("GXSetTevKColorSel", stage, sel);
  PutStage<GXTevKColorSel, ApplyKSel>(stage, sel);
}

void GXSetTevSwapMode(GXTevStageID stage, GXTevSwapSel rasSel, GXTevSwapSel texSel) {
  GXRecord("GXSetTevSwapMode", stage, rasSel, texSel);
  PutStage<Swap, ApplySwap>(stage, {rasSel, texSel});
}

void GXSetIndTexMtx(GXIndTexMtxID id, const f32 offset[2][3], s8 scaleExp) {
  GXRecord("GXSetIndTexMtx", id, offset[0][0], offset[0][1], offset[0][2], offset[1][0], offset[1][1], offset[1][2],
           scaleExp);
  // An id that names no matrix is recorded but changes nothing. The test also has to come before
  // the subtraction, which would otherwise give an index outside the matrices.
  if (id < GX_ITM_0 || id > GX_ITM_2) return;
  IndMtxPayload p{};
  p.index = id - GX_ITM_0;
  // The six values are copied out of the caller's array, which may change as soon as the call
  // returns.
  std::memcpy(p.m, offset, sizeof p.m);
  p.scaleExp = scaleExp;
  PutState<IndMtxPayload, ApplyIndMtx>(p);
}

void GXSetIndTexOrder(GXIndTexStageID stage, GXTexCoordID coord, GXTexMapID map) {
  GXRecord("GXSetIndTexOrder", stage, coord, map);
  if (stage >= GX_MAX_INDTEXSTAGE) return;
  PutState<IndOrderPayload, ApplyIndOrder>({stage, coord, map});
}

void GXSetIndTexCoordScale(GXIndTexStageID stage, GXIndTexScale scaleS, GXIndTexScale scaleT) {
  GXRecord("GXSetIndTexCoordScale", stage, scaleS, scaleT);
  if (stage >= GX_MAX_INDTEXSTAGE) return;
  PutState<IndScalePayload, ApplyIndScale>({stage, scaleS, scaleT});
}

void GXSetNumIndStages(u8 count) {
  GXRecord("GXSetNumIndStages", count);
  PutState<NumPayload, ApplyNumIndStages>({std::min<u32>(count, GX_MAX_INDTEXSTAGE)});
}

void GXSetTevIndirect(GXTevStageID stage, GXIndTexStageID indStage, GXIndTexFormat format, GXIndTexBiasSel biasSel,
                      GXIndTexMtxID matrix, GXIndTexWrap wrapS, GXIndTexWrap wrapT, u8 addPrev, u8 utcLod,
                      GXIndTexAlphaSel alphaSel) {
  GXRecord("GXSetTevIndirect", stage, indStage, format, biasSel, matrix, wrapS, wrapT, addPrev, utcLod, alphaSel);
  PutStage<Indirect, ApplyIndirect>(stage, {indStage, biasSel, matrix, addPrev != 0});
}

void GXSetTevDirect(GXTevStageID stage) {
  GXRecord("GXSetTevDirect", stage);
  // Sent as an indirect setup with its matrix off, so it overwrites every field an earlier
  // GXSetTevIndirect set for the stage.
  PutStage<Indirect, ApplyIndirect>(stage, {0, GX_ITB_NONE, GX_ITM_OFF, false});
}

namespace {

// The maps equal the program's: each of the version it was known equal at,
// or compared (and its version then kept).
bool SameMaps(RecentProgram& r, const u64* versions) {
  for (u32 m = 0; m < GX_MAX_TEXMAP; ++m) {
    if (r.mapVersions[m] == versions[m]) continue;
    if (!GXTexMapSame(r.program->maps[m], GXHostTexMap(m))) return false;
    // Kept even if a later map turns out to differ: the finding concerns this map alone and spares
    // the comparison next time.
    r.mapVersions[m] = versions[m];
  }
  return true;
}

// The bytes of the state a program is built from: all but the stages past
// the count, which Build never reads.
bool SameBuiltState(const GXTevState& a, const GXTevState& b) {
  if (a.numStages != b.numStages) return false;
  // Relies on the layout of GXTevState: the fields before stages, the stages in use, then regs to
  // the end. A new field between stages and regs would go uncompared, and programs that differ in
  // it would be taken for equal. With a count of 2, two stage setups are compared and the rest
  // skipped.
  const std::size_t stages =
      offsetof(GXTevState, stages) + std::clamp<u32>(a.numStages, 1, GX_MAX_TEVSTAGE) * sizeof(GXTevStageSetup);
  const std::size_t rest = offsetof(GXTevState, regs);
  const auto* pa = reinterpret_cast<const u8*>(&a);
  const auto* pb = reinterpret_cast<const u8*>(&b);
  return std::memcmp(pa, pb, stages) == 0 && std::memcmp(pa + rest, pb + rest, sizeof a - rest) == 0;
}

// A recent program built from the same state with maps equal to the current
// ones; null if none. The search goes out from the one taken last, after
// and before it by turns: the renderer takes the next program built after it
// (the same objects drawn again) or goes back to an earlier one (materials
// alternating). The maps are compared first: programs of one stage setup on
// other textures are common.
const std::shared_ptr<const GXTevProgram>* FindRecent(TevUnit& u) {
  const u64* versions = GXHostTexMapVersions();
  for (u32 k = 0; k < kRecentPrograms; ++k) {
    // From a last entry of 5 the search visits 5, 6, 4, 7, 3 and so on, reaching each of the 32
    // entries once. Adding kRecentPrograms before subtracting keeps the unsigned index from
    // passing below zero.
    const u32 step = (k + 1) / 2;
    const u32 i = (k & 1 ? u.lastRecent + step : u.lastRecent + kRecentPrograms - step) % kRecentPrograms;
    RecentProgram& r = u.recent[i];
    if (!r.program || !SameMaps(r, versions) || !SameBuiltState(r.state, u.state)) continue;
    u.lastRecent = i;
    // Points into the recent list, where the entry may later be replaced, so the caller copies the
    // shared_ptr at once.
    return &r.program;
  }
  return nullptr;
}

}  // namespace

// Gives the program for the present state: the current one, a recent one or a new build, in this
// order. The current one is returned without a look at the map versions, so a change of texture
// has to drop it first, as GXTevStateChanged does.
std::shared_ptr<const GXTevProgram> GXTevCurrentProgram() {
  TevUnit& u = U();
  if (u.program) return u.program;
  if (const auto* found = FindRecent(u)) {
    u.program = *found;
    return u.program;
  }
  u.program = Build(u.state);
  RecentProgram& r = u.recent[u.nextRecent];
  // Copied as bytes, because SameBuiltState compares bytes: an assignment need not carry over the
  // padding, and a difference there would hide a match.
  std::memcpy(static_cast<void*>(&r.state), &u.state, sizeof u.state);
  // The program was built from the maps just now, so it is known to equal them at their present
  // versions.
  std::memcpy(r.mapVersions, GXHostTexMapVersions(), sizeof r.mapVersions);
  r.program = u.program;
  // The next search starts at the new entry, while the round robin moves on by itself, whether or
  // not the entry it reaches was used lately.
  u.lastRecent = u.nextRecent;
  u.nextRecent = (u.nextRecent + 1) % kRecentPrograms;
  return u.program;
}

// Builds anew at every call and leaves the current program and the recent list alone.
std::shared_ptr<const GXTevProgram> GXHostTevBuildProgram() { return Build(S()); }

// The shortcuts use the one map and coordinate that Build picked. The pixel must carry the
// coordinates in coordMask and, for those in lodMask, the derivatives.
u32 GXTevShade(const GXTevProgram& p, const GXTevPixel& px) {
  switch (p.kind) {
    case GXTevProgram::Kind::kRasterised:
      return px.ras;
    case GXTevProgram::Kind::kModulate: {
      const GXTexMap& map = p.maps[p.singleMap];
      const u32 c = p.singleCoord;
      return GXTevModulate(GXTexMapSample(map, px.s[c], px.t[c], Lod(map, px, c, 1.0f, 1.0f)), px.ras);
    }
    case GXTevProgram::Kind::kReplace: {
      const GXTexMap& map = p.maps[p.singleMap];
      const u32 c = p.singleCoord;
      return GXTexMapSample(map, px.s[c], px.t[c], Lod(map, px, c, 1.0f, 1.0f));
    }
    case GXTevProgram::Kind::kDecal: {
      const GXTexMap& map = p.maps[p.singleMap];
      const u32 c = p.singleCoord;
      return GXTevDecal(GXTexMapSample(map, px.s[c], px.t[c], Lod(map, px, c, 1.0f, 1.0f)), px.ras);
    }
    default:
      return ShadeGeneral(p, px);
  }
}

// Evaluates the texture planes at the point fx, fy and shades there. Each plane group holds S, T
// and Q at the origin, then their steps along x, then those along y.
u32 GXTevShadeAtGeneral(const GXTevProgram& p, const f32* planes, u32 ras, f32 fx, f32 fy) {
  GXTevPixel px;
  px.ras = ras;
  // The groups are packed, one for each set bit of coordMask from the lowest up: a mask of binary
  // 101 reads coordinate 0 from the first group and 2 from the second. The planes must therefore
  // have been laid out for this same program.
  for (u32 mask = p.coordMask; mask != 0; mask &= mask - 1, planes += GX_TEX_PLANE_VALUES) {
    const u32 c = static_cast<u32>(__builtin_ctz(mask));
    const f32* b = planes;
    const f32* dx = planes + 3;
    const f32* dy = planes + 6;
    const f32 S = b[0] + dx[0] * fx + dy[0] * fy;
    const f32 T = b[1] + dx[1] * fx + dy[1] * fy;
    const f32 Q = b[2] + dx[2] * fx + dy[2] * fy;
    // S, T and Q are linear over the screen, and dividing by Q at each pixel makes the texture
    // perspective-correct. A Q of zero gives coordinates of 0 instead of a division by zero.
    const f32 iq = Q != 0.0f ? 1.0f / Q : 0.0f;
    const f32 s = S * iq, t = T * iq;
    px.s[c] = s;
    px.t[c] = t;
    // With s 0.5, Q 4 and steps of 1 in both S and Q, the derivative is (1 - 0.5) / 4 = 0.125.
    if (p.lodMask & (1u << c)) {
      // d(S / Q) = (dS - s dQ) / Q
      px.dsdx[c] = (dx[0] - s * dx[2]) * iq;
      px.dtdx[c] = (dx[1] - t * dx[2]) * iq;
      px.dsdy[c] = (dy[0] - s * dy[2]) * iq;
      px.dtdy[c] = (dy[1] - t * dy[2]) * iq;
    }
  }
  return GXTevShade(p, px);
}

const GXTevState& GXHostTevState() { return S(); }

void GXHostTevReset() {
  U().state = GXTevState{};
  // The recent programs go as well as the current one, which also lets go of the textures they
  // kept alive.
  GXTevForgetPrograms();
}

// Drops the current program alone. The recent ones may stay, since FindRecent compares state and
// maps before it takes one.
void GXTevStateChanged() { U().program.reset(); }

void GXTevForgetPrograms() {
  TevUnit& u = U();
  u.program.reset();
  // A null program marks the entry as empty. Its old state and versions can stay, as FindRecent
  // tests the program before it looks at them.
  for (RecentProgram& r : u.recent) r.program.reset();
}
