// The loading screen as the player sees it while the disc cover is open: a
// fixture data root with the loading script and a script to load, read
// while the disc layer reports the cover open. The box is drawn on the
// loading screen by the console renderer headless (the frame against a
// golden picture), and the load completes once the drive works again.
#include <optional>

#include "NiConsoleRenderer/NiConsoleRenderer.h"
#include "NiMain/NiDevImageConverter.h"
#include "NiMain/NiTexture.h"
#include "NiSystem/Console/NiSystem.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "game/FrontEnd/ZMContextLoading.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/core/ZMStartUpData.h"
#include "platform/gx/GXHost.h"
#include "platform/os/OSHost.h"
#include "platform/vi/VIHost.h"
#include "platform/vi/vi.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/game/FrontEnd/frontend_picture_support.h"
#include "tests/game/FrontEnd/frontend_test_support.h"
#include "tests/platform/gx/GXGolden.h"
#include "tests/support/HooksGuard.h"

namespace {

using frontendtest::CTestPageHandler;
using frontendtest::FrontEndTest;

constexpr const char* kFixtureLoadingScript = R"(
class CZMContextLoading { name "Loading Context"
  class CMAVOGUIRoot { name "Loading Gui Root" clear clear_stencil | clear_zbuffer | clear_backbuffer
                       background 0.1, 0.1, 0.2
    class CMAVOGUIPoly { name "root" rectposition 0, 0, 640, 480 colour 4, 0.1, 0.1, 0.2, 1.0
      class CMAVOGUIAutoIcon { name "statusbar" rectposition 220, 420, 1, 16 colour 4, 0.8, 0.2, 0.2, 1.0 } } }
  class CTestPageHandler { name "loading probe" enablestage 1 } }
)";

// What the probe saw: the frame on screen at the fifth frame drawn with
// the box up (the third cover-open report's first).
struct LoadingPixelsSeen {
  int boxFrames = 0;
  bool captured = false;
  HostVIFrame frame;
};
LoadingPixelsSeen& Seen() {
  static LoadingPixelsSeen seen;
  return seen;
}

bool LoadingPixelsBoxUp() {
  auto* box = static_cast<CMAVOGUI*>(CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("message_box_general"),
                                                                                    CMAVOGUIAutoIcon::ms_classId, 1));
  return box != nullptr && box->IsVisible();
}

class LoadingScreenPixelsTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    fileStatus.emplace(MAVOFileStatusCallback);
    HostVISetTvFormat(VI_NTSC);
    NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter);
    CZMContextLoading::ResetGlobals();
    Seen() = LoadingPixelsSeen{};
    // The box is drawn over the loading screen, which it does not clear.
    Read(R"(class CMAVOGUIRoot { name "message box gui" clear 0 })");
    Read(kZMMessageBoxScript);
    disc.Write("scripts/gui/loadingcontext.kec", kFixtureLoadingScript);
    disc.Write("scripts/race.kec", R"(class CMAVOKelScript { name "race part one" }
                                     class CMAVOKelScript { name "race part two" })");
  }
  void TearDown() override {
    CTestPageHandler::ms_onFrame = nullptr;
    fileStatus.reset();
    CloseMessageBox();
    frontendtest::ReleasePictureRenderer();
    frontendtest::DeleteMessageBoxRoot();
    FrontEndTest::TearDown();
    CZMContextLoading::ResetGlobals();
  }
  void ReadFile(const char* name) {
    CMAVOCacheKelScriptCreator reader(name, holder, CMAVOTokenCache::kSourceFile, 1000, 1);
  }

  DiscRoot disc;
  // The disc-status listener as it was before the test.
  std::optional<zmtest::HooksGuard<MAVOFileStatusFn>> fileStatus;
};

TEST_F(LoadingScreenPixelsTest, ACoverOpenWhileLoadingShowsTheDiscErrorBoxThenTheLoadCompletes) {
  CMAVONDLInterface::Get()->SetDisplayMode(640, 480, 0);
  ASSERT_NE(CMAVONDLInterface::Get()->renderer, nullptr);
  // The licence screen's two seconds are over before the race loads.
  CZMContextLoading::DrawLoadingScreen(nullptr);
  const f32 until = NiGetCurrentTimeInSec() + CZMContextLoading::kLicenceSeconds + 0.05f;
  while (NiGetCurrentTimeInSec() < until) HostWaitStep();

  ReadFile("SCRIPTS\\GUI\\LoadingContext.kec");
  ASSERT_NE(Named<CMAVOKel>("Loading Context"), nullptr);
  ASSERT_EQ(MAVOFileStatusCallback, &CZMContextLoading::DrawLoadingScreen);

  CTestPageHandler::ms_onFrame = [](CTestPageHandler*) {
    LoadingPixelsSeen& seen = Seen();
    if (!LoadingPixelsBoxUp() || ++seen.boxFrames != 5) return;
    seen.frame = frontendtest::ShownFrame();
    seen.captured = true;
  };
  HostDvdInjectDriveState(DVD_STATE_COVER_OPEN, 4);
  ReadFile("scripts\\race.kec");

  ASSERT_TRUE(Seen().captured);
  EXPECT_EQ(Seen().boxFrames, 8);
  ExpectMatchesGolden("loading_screen_cover_open", RefImageOfFrame(Seen().frame));
  // The drive works again: the box is gone and the load is complete.
  EXPECT_FALSE(LoadingPixelsBoxUp());
  EXPECT_EQ(CZMContextLoading::GetGlobals().errorShowing, 0u);
  EXPECT_NE(Named<CMAVOKel>("race part one"), nullptr);
  EXPECT_NE(Named<CMAVOKel>("race part two"), nullptr);
}

}  // namespace
