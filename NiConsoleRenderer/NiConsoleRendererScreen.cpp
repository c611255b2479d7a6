// The console renderer's screen-space draws: screen polygons (a triangle
// fan in 0..1 screen units under an orthographic projection) and screen
// textures (one quad per rectangle, in pixels and texels). Both send their
// vertices inline and put the camera's perspective projection back.
#include <algorithm>

#include "NiConsoleRenderer/NiConsoleBlendState.h"
#include "NiConsoleRenderer/NiConsoleConversions.h"
#include "NiConsoleRenderer/NiConsoleDitherState.h"
#include "NiConsoleRenderer/NiConsoleFogState.h"
#include "NiConsoleRenderer/NiConsoleLightState.h"
#include "NiConsoleRenderer/NiConsoleRenderer.h"
#include "NiConsoleRenderer/NiConsoleTexturePipeline.h"
#include "NiConsoleRenderer/NiConsoleZBufferState.h"
#include "NiMain/NiScreenPolygon.h"
#include "NiMain/NiScreenTexture.h"
#include "NiMain/NiTexturingProperty.h"
#include "engine/Mem/MAVONew.h"
#include "platform/gx/GXGeometry.h"
#include "platform/gx/GXTransform.h"
#include "platform/gx/gx.h"
#include "platform/mtx/mtx.h"

namespace {
// One primitive header counts at most 65,535 vertices: 16,383 quads.
constexpr u32 kRectsPerPrimitive = 65535 / 4;

// A colour as one word 0xRRGGBBAA, each channel saturating at 0 and 255.
u32 PackColor(const NiColorRGBA& kColor) {
  return (u32(NiConsoleSaturateByte(kColor.r)) << 24) | (u32(NiConsoleSaturateByte(kColor.g)) << 16) |
         (u32(NiConsoleSaturateByte(kColor.b)) << 8) | NiConsoleSaturateByte(kColor.a);
}
}  // namespace

void NiConsoleRenderer::LoadScreenMatrices(f32 fTop, f32 fRight, f32 fNear, f32 fFar) {
  Mtx afIdentity;
  PSMTXIdentity(afIdentity);
  GXLoadPosMtxImm(afIdentity, GX_PNMTX0);
  GXLoadNrmMtxImm(afIdentity, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  Mtx44 afProjection;
  C_MTXOrtho(afProjection, fTop, 0.0f, 0.0f, fRight, fNear, fFar);
  GXSetProjection(afProjection, GX_ORTHOGRAPHIC);
}

void NiConsoleRenderer::RestoreCameraProjection() {
  Mtx44 afProjection;
  C_MTXFrustum(afProjection, m_afFrustum[2] * m_fNear, m_afFrustum[3] * m_fNear, m_afFrustum[0] * m_fNear,
               m_afFrustum[1] * m_fNear, m_fNear, m_fFar);
  GXSetProjection(afProjection, GX_PERSPECTIVE);
}

void NiConsoleRenderer::DrawScreenPolygon(NiScreenPolygon* pkPolygon) {
  if (pkPolygon == nullptr || pkPolygon->GetVertexCount() == 0 || pkPolygon->GetVertices() == nullptr) return;
  const u32 uiVertices = pkPolygon->GetVertexCount();
  const NiPoint3* pkPositions = pkPolygon->GetVertices();
  const NiPoint2* pkTextures = pkPolygon->GetTextures();
  const NiColorRGBA* pkColors = pkPolygon->GetColors();
  bool bColors = pkColors != nullptr;
  ApplyRenderState(bColors, false, pkTextures != nullptr ? 1 : 0, NiPoint3(0.0f, 0.0f, 0.0f));

  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  // The lighting may have dropped the colours: then no array is made.
  u8* pucPacked = nullptr;
  if (bColors) {
    pucPacked = static_cast<u8*>(pkPolygon->GetRendererData());
    if (pucPacked == nullptr) {
      pucPacked = static_cast<u8*>(MAVOAlloc(4 * uiVertices, __LINE__, __FILE__));
      if (pucPacked != nullptr) {
        pkPolygon->SetRendererData(pucPacked);
        pkPolygon->SetRendererFlags(u16(pkPolygon->GetRendererFlags() | NiScreenPolygon::PACKED_COLORS));
      }
    }
    if (pucPacked != nullptr) {
      for (u32 i = 0; i < uiVertices; ++i) {
        pucPacked[4 * i + 0] = NiConsoleSaturateByte(pkColors[i].r);
        pucPacked[4 * i + 1] = NiConsoleSaturateByte(pkColors[i].g);
        pucPacked[4 * i + 2] = NiConsoleSaturateByte(pkColors[i].b);
        pucPacked[4 * i + 3] = NiConsoleSaturateByte(pkColors[i].a);
      }
      GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    }
  }
  if (pkTextures != nullptr) GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  PPCSync();

  // x and y from 0 to 1 across the screen; z from 0 at the near plane to 1
  // at the far plane.
  LoadScreenMatrices(1.0f, 1.0f, m_fNear, m_fFar);
  const f32 fDepthRange = m_fFar - m_fNear;
  GXBegin(m_uiWireframe != 0 ? GX_LINESTRIP : GX_TRIANGLEFAN, GX_VTXFMT0, u16(uiVertices));
  for (u32 i = 0; i < uiVertices; ++i) {
    const NiPoint3& kP = pkPositions[i];
    GXWriteF32x3(kP.x, kP.y, -(m_fNear + kP.z * fDepthRange));
    if (pucPacked != nullptr) {
      const u8* pucColor = pucPacked + 4 * i;
      GXWriteRGBA8((u32(pucColor[0]) << 24) | (u32(pucColor[1]) << 16) | (u32(pucColor[2]) << 8) | pucColor[3]);
    }
    if (pkTextures != nullptr) GXWriteF32x2(pkTextures[i].x, pkTextures[i].y);
  }
  GXEnd();
  RestoreCameraProjection();
}

void NiConsoleRenderer::PurgeScreenPolygonData(NiScreenPolygon* pkPolygon) {
  if (pkPolygon == nullptr || pkPolygon->GetRendererData() == nullptr) return;
  // The colours went into the command stream inline: the processor never
  // reads the array, so it goes at once.
  MAVOFree(pkPolygon->GetRendererData());
  pkPolygon->SetRendererData(nullptr);
}

void NiConsoleRenderer::DrawScreenTexture(NiScreenTexture* pkTexture) {
  if (pkTexture == nullptr || pkTexture->GetRectCount() == 0 || m_pkRenderMode == nullptr) return;
  // Without its texturing property there is no texture to cut from.
  const NiTexturingProperty* pkTexturing = pkTexture->GetTexturingProperty();
  if (pkTexturing == nullptr) return;
  const bool bColors = pkTexturing->GetApplyMode() != NiTexturingProperty::APPLY_REPLACE;

  m_pkLightState->ApplyUnlit(bColors);
  m_pkBlendState->ApplyStandardAlphaBlend();
  m_pkFogState->Disable();
  m_pkDitherState->Disable();
  m_pkZBufferState->Disable();
  m_pkTexturePipeline->SetupScreenTexture(this, pkTexturing, bColors);

  // Whole pixels and texels as unsigned 16-bit values.
  GXClearVtxDesc();
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_U16, 0);
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  if (bColors) GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_U16, 0);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);

  const u32 uiWidth = m_pkRenderMode->fbWidth;
  const u32 uiHeight = m_pkRenderMode->efbHeight;
  LoadScreenMatrices(f32(uiHeight) - 1.0f, f32(uiWidth), 0.0f, 1.0f);

  // Sums that come out negative wrap as 16-bit values and are clipped.
  auto Vertex = [bColors](u32 uiX, u32 uiY, u32 uiColor, u32 uiS, u32 uiT) {
    GXWriteU16x3(u16(uiX), u16(uiY), 0);
    if (bColors) GXWriteRGBA8(uiColor);
    GXWriteU16x2(u16(uiS), u16(uiT));
  };
  const u32 uiRects = pkTexture->GetRectCount();
  for (u32 uiFirst = 0; uiFirst < uiRects; uiFirst += kRectsPerPrimitive) {
    const u32 uiEnd = std::min(uiRects, uiFirst + kRectsPerPrimitive);
    GXBegin(GX_QUADS, GX_VTXFMT0, u16(4 * (uiEnd - uiFirst)));
    for (u32 i = uiFirst; i < uiEnd; ++i) {
      const NiScreenTexture::ScreenRect& kRect = pkTexture->GetRect(i);
      const u32 uiLeft = kRect.m_sPixLeft < 0 ? u32(s32(uiWidth) + kRect.m_sPixLeft) : u32(kRect.m_sPixLeft);
      const u32 uiTop = kRect.m_sPixTop < 0 ? u32(s32(uiHeight) + kRect.m_sPixTop) : u32(kRect.m_sPixTop);
      const u32 uiY = uiHeight - uiTop;
      const u32 uiRight = uiLeft + kRect.m_usPixWidth;
      const u32 uiBottom = uiY - kRect.m_usPixHeight;
      const u32 uiS = kRect.m_usTexLeft;
      const u32 uiT = kRect.m_usTexTop;
      const u32 uiColor = bColors ? PackColor(kRect.m_kColor) : 0;
      Vertex(uiLeft, uiY, uiColor, uiS, uiT);
      Vertex(uiLeft, uiBottom, uiColor, uiS, uiT + kRect.m_usPixHeight);
      Vertex(uiRight, uiBottom, uiColor, uiS + kRect.m_usPixWidth, uiT + kRect.m_usPixHeight);
      Vertex(uiRight, uiY, uiColor, uiS + kRect.m_usPixWidth, uiT);
    }
    GXEnd();
  }

  RestoreCameraProjection();
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
}
