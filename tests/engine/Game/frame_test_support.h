// Shared fixtures of the frame tests: a renderer that records the calls the
// frame makes of it into the call log.
#pragma once

#include <string>
#include <vector>

#include "NiMain/NiRenderer.h"
#include "tests/engine/Game/game_test_support.h"

namespace gametest {

class RecordingRenderer : public NiRenderer {
 public:
  NiObject* NewClone() override { return nullptr; }
  const char* GetDriverDescription() const override { return "recording"; }
  u32 GetFlags() const override { return 0; }
  bool SetRenderTarget(NiRenderedTexture*) override { return true; }
  void WaitUntilReady() override { Calls().push_back("wait"); }
  void EndRender() override { Calls().push_back("end"); }
  void PresentFrame() override { Calls().push_back("present"); }
  void ClearBuffers(const NiRect*, u32 flags) override { Calls().push_back("clear " + std::to_string(flags)); }
  u32 GetScreenWidth() const override { return 640; }
  u32 GetScreenHeight() const override { return 480; }
  u32 GetBitDepth() const override { return 24; }
  NiPixelData* TakeScreenshot() override { return nullptr; }
  void SetBackgroundColor(const NiColor& c) override {
    Calls().push_back("background " + std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b));
  }
  void SetCameraData(const NiPoint3&, const NiPoint3&, const NiPoint3&, const NiPoint3&, const NiCameraFrustum&,
                     const NiRect&) override {
    Calls().push_back("camera");
  }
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
  const NiPixelFormatDesc* FindPixelFormat(const NiTexture::FormatPrefs&) override { return nullptr; }
  void BlitPixelData(NiBltSource*, const NiRect*, u32, u32) override {}
};

// A game test with the recording renderer as the display's renderer on a
// 640 x 480 display, and an empty call log.
class FrameTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    CMAVONDLInterface* display = CMAVONDLInterface::Get();
    display->renderer = MAVO_NEW RecordingRenderer;
    display->width = 640;
    display->height = 480;
    display->frameStartTime = 0.0f;
    Calls().clear();
  }
  void TearDown() override {
    GameTest::TearDown();
    CMAVONDLInterface* display = CMAVONDLInterface::Get();
    display->renderer = nullptr;
    display->width = display->height = display->flags = 0;
    display->frameStartTime = 0.0f;
  }
};

inline std::string Joined() {
  std::string out;
  for (const std::string& call : Calls()) out += (out.empty() ? "" : "|") + call;
  return out;
}

}  // namespace gametest
