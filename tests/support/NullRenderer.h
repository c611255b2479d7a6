// The renderer every test hands the 3-D engine when nothing is to be drawn:
// each operation does nothing and answers the neutral value (a 640 x 480
// screen of 24 bits, targets and textures accepted, no pixel formats, no
// screenshot). A test that asks about some calls derives from it and
// overrides just those, recording what it needs; the base keeps the list of
// the renderer interface's operations in one place.
#pragma once

#include "NiMain/NiRenderer.h"

namespace zmtest {

class NullRenderer : public NiRenderer {
 public:
  NiObject* NewClone() override { return nullptr; }

  const char* GetDriverDescription() const override { return "null"; }
  u32 GetFlags() const override { return 0; }
  const NiPixelFormatDesc* FindPixelFormat(const NiTexture::FormatPrefs&) override { return nullptr; }

  bool SetRenderTarget(NiRenderedTexture*) override { return true; }
  void PresentFrame() override {}
  void ClearBuffers(const NiRect*, u32) override {}
  u32 GetScreenWidth() const override { return 640; }
  u32 GetScreenHeight() const override { return 480; }
  u32 GetBitDepth() const override { return 24; }
  NiPixelData* TakeScreenshot() override { return nullptr; }
  void BlitPixelData(NiBltSource*, const NiRect*, u32, u32) override {}
  void SetBackgroundColor(const NiColor&) override {}

  void SetCameraData(const NiPoint3&, const NiPoint3&, const NiPoint3&, const NiPoint3&, const NiCameraFrustum&,
                     const NiRect&) override {}
  void DrawTriShape(NiTriShapeData*, NiSkinInstance*, const NiTransformRecord&, const NiBound&) override {}
  void DrawTriangles(NiTrianglesData*, const NiTransformRecord&, const NiBound&) override {}
  void DrawTriStrip(NiTriStripData*, const NiTransformRecord&, const NiBound&) override {}
  void DrawTriStrips(NiTriStripsData*, NiSkinInstance*, const NiTransformRecord&, const NiBound&) override {}
  void DrawParticles(NiParticlesData*, const NiTransformRecord&, const NiBound&) override {}
  void DrawLines(NiLinesData*, const NiTransformRecord&, const NiBound&) override {}
  void DrawScreenPolygon(NiScreenPolygon*) override {}
  void DrawScreenTexture(NiScreenTexture*) override {}
  void SetActivePlanes(u32, u32, u32, u32) override {}

  bool PrecacheTexture(NiSourceTexture*) override { return true; }
  bool CreateRenderTarget(NiRenderedTexture*) override { return true; }
  void PreparePalette(NiPalette*) override {}
};

}  // namespace zmtest
