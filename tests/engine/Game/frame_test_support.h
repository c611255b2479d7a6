// Shared fixtures of the frame tests: a renderer that records the calls the
// frame makes of it into the call log.
#pragma once

#include <string>
#include <vector>

#include "NiMain/NiRenderer.h"
#include "tests/engine/Game/game_test_support.h"
#include "tests/support/NullRenderer.h"
#include "tests/support/TestSubsystems.h"

namespace gametest {

class RecordingRenderer : public zmtest::NullRenderer {
 public:
  void WaitUntilReady() override { Calls().push_back("wait"); }
  void EndRender() override { Calls().push_back("end"); }
  void PresentFrame() override { Calls().push_back("present"); }
  void ClearBuffers(const NiRect*, u32 flags) override { Calls().push_back("clear " + std::to_string(flags)); }
  void SetBackgroundColor(const NiColor& c) override {
    Calls().push_back("background " + std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b));
  }
  void SetCameraData(const NiPoint3&, const NiPoint3&, const NiPoint3&, const NiPoint3&, const NiCameraFrustum&,
                     const NiRect&) override {
    Calls().push_back("camera");
  }
};

// A game test with the recording renderer as the display's renderer on a
// 640 x 480 display, and an empty call log.
class FrameTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    zmtest::ShowDisplay(MAVO_NEW RecordingRenderer);
    CMAVONDLInterface::Get()->frameStartTime = 0.0f;
    Calls().clear();
  }
  void TearDown() override {
    GameTest::TearDown();
    zmtest::ResetDisplay();
  }
};

inline std::string Joined() {
  std::string out;
  for (const std::string& call : Calls()) out += (out.empty() ? "" : "|") + call;
  return out;
}

}  // namespace gametest
