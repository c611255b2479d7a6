// Textures for the texturing tests: RGBA8 images built texel by texel and
// loaded into a texture map, the emboss stages, and texture maps and programs
// compared field by field.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/gx/GXCopy.h"
#include "platform/gx/GXEfb.h"
#include "platform/gx/GXLighting.h"
#include "platform/gx/GXTev.h"
#include "platform/gx/GXTexture.h"
#include "platform/gx/gx.h"

// A w x h RGBA8 image (tiled) whose texel (x, y) is colorAt(x, y) (packed RGBA).
inline std::vector<u8> Rgba8Image(u32 w, u32 h, const std::function<u32(u32, u32)>& colorAt) {
  std::vector<u8> bytes(GXGetTexBufferSize(static_cast<u16>(w), static_cast<u16>(h), GX_TF_RGBA8, GX_FALSE, 0), 0);
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      const u32 c = colorAt(x, y);
      u8* ar = bytes.data() + GXRgba8ArOffset(x, y, w);
      ar[0] = static_cast<u8>(GXAlpha(c));
      ar[1] = static_cast<u8>(GXRed(c));
      ar[32] = static_cast<u8>(GXGreen(c));
      ar[33] = static_cast<u8>(GXBlue(c));
    }
  return bytes;
}

// Loads a w x h RGBA8 image without mip levels into `map`.
inline void LoadRgba8(const std::vector<u8>& image, u16 w, u16 h, GXTexMapID map, GXTexFilter filter,
                      GXTexWrapMode wrap) {
  GXTexObj obj;
  GXInitTexObj(&obj, image.data(), w, h, GX_TF_RGBA8, wrap, wrap, GX_FALSE);
  GXInitTexObjLOD(&obj, filter, filter, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, map);
}

// Three stages: stage 0 passes the lit colour; stages 1 and 2 emboss with
// constant 128 and the height map on map 0 through coordinates 0 and 1 (its
// red replicated by swap table 1): previous + h(0) x k + half, unclamped,
// then - h(1) x k - half.
inline void EmbossStages() {
  GXSetNumTevStages(3);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
  GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
  GXSetTevKColor(GX_KCOLOR0, {128, 128, 128, 128});
  for (GXTevStageID stage : {GX_TEVSTAGE1, GX_TEVSTAGE2}) {
    GXSetTevOrder(stage, stage == GX_TEVSTAGE1 ? GX_TEXCOORD0 : GX_TEXCOORD1, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevKColorSel(stage, GX_TEV_KCSEL_K0);
    GXSetTevSwapMode(stage, GX_TEV_SWAP0, GX_TEV_SWAP1);
    GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_CPREV);
    GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
  }
  GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ADDHALF, GX_CS_SCALE_1, GX_FALSE, GX_TEVPREV);
  GXSetTevColorOp(GX_TEVSTAGE2, GX_TEV_SUB, GX_TB_SUBHALF, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
}

// Floats (and arrays) bit for bit.
template <typename T>
bool SameBits(const T& x, const T& y) {
  return std::memcmp(&x, &y, sizeof x) == 0;
}

// True when two maps hold the same values, field by field (the image by
// identity).
inline bool SameMapFields(const GXTexMap& a, const GXTexMap& b) {
  return a.texture == b.texture && a.wrapS == b.wrapS && a.wrapT == b.wrapT && a.minFilter == b.minFilter &&
         a.magFilter == b.magFilter && SameBits(a.minLod, b.minLod) && SameBits(a.maxLod, b.maxLod) &&
         SameBits(a.lodBias, b.lodBias) && a.width == b.width && a.height == b.height && a.needsLod == b.needsLod &&
         a.pow2Repeat == b.pow2Repeat && a.level0 == b.level0 && SameBits(a.fwidth, b.fwidth) &&
         SameBits(a.fheight, b.fheight) && a.wMask == b.wMask && a.hMask == b.hMask && a.pairs == b.pairs;
}

// Expects two programs to hold the same values, field by field.
inline void ExpectSamePrograms(const GXTevProgram& a, const GXTevProgram& b, const char* name) {
  const auto bits = [](const auto& x, const auto& y) { return SameBits(x, y); };
  EXPECT_EQ(a.kind, b.kind) << name;
  EXPECT_EQ(a.numStages, b.numStages) << name;
  for (u32 i = 0; i < GX_MAX_TEVSTAGE; ++i) {
    const GXTevStageSetup& x = a.stages[i].setup;
    const GXTevStageSetup& y = b.stages[i].setup;
    EXPECT_TRUE(x.coord == y.coord && x.map == y.map && x.color == y.color &&
                std::equal(x.colorIn, x.colorIn + 4, y.colorIn) && std::equal(x.alphaIn, x.alphaIn + 4, y.alphaIn) &&
                x.colorOp == y.colorOp && x.alphaOp == y.alphaOp && x.colorBias == y.colorBias &&
                x.alphaBias == y.alphaBias && x.colorScale == y.colorScale && x.alphaScale == y.alphaScale &&
                x.colorClamp == y.colorClamp && x.alphaClamp == y.alphaClamp && x.colorOut == y.colorOut &&
                x.alphaOut == y.alphaOut && x.kcsel == y.kcsel && x.rasSwap == y.rasSwap && x.texSwap == y.texSwap &&
                x.indStage == y.indStage && x.indBias == y.indBias && x.indMtx == y.indMtx &&
                x.indAddPrev == y.indAddPrev)
        << name << ": stage " << i;
    EXPECT_TRUE(bits(a.stages[i].konst, b.stages[i].konst) && bits(a.stages[i].indMtx, b.stages[i].indMtx))
        << name << ": stage " << i;
  }
  EXPECT_TRUE(bits(a.regs, b.regs)) << name;
  EXPECT_EQ(a.numIndStages, b.numIndStages) << name;
  for (u32 i = 0; i < GX_MAX_INDTEXSTAGE; ++i)
    EXPECT_TRUE(a.indStages[i].coord == b.indStages[i].coord && a.indStages[i].map == b.indStages[i].map &&
                a.indStages[i].scaleS == b.indStages[i].scaleS && a.indStages[i].scaleT == b.indStages[i].scaleT)
        << name << ": indirect stage " << i;
  for (u32 m = 0; m < GX_MAX_TEXMAP; ++m) EXPECT_TRUE(SameMapFields(a.maps[m], b.maps[m])) << name << ": map " << m;
  EXPECT_EQ(a.coordMask, b.coordMask) << name;
  EXPECT_EQ(a.lodMask, b.lodMask) << name;
  EXPECT_EQ(a.singleCoord, b.singleCoord) << name;
  EXPECT_EQ(a.singleMap, b.singleMap) << name;
  EXPECT_EQ(a.bilinearRepeat, b.bilinearRepeat) << name;
  EXPECT_EQ(a.oneLevel, b.oneLevel) << name;
}
