// The race's card pages as the player sees them, drawn headless by the
// console renderer: the save page's overwrite question and its "Saving
// complete." box against golden pictures with probes on the answer plates,
// and one page script under the plain GUI root and under the card pages'
// root, navigated by pad, giving the same GUI trace and the same frames.
#include <optional>

#include "NiConsoleRenderer/NiConsoleRenderer.h"
#include "NiMain/NiDevImageConverter.h"
#include "engine/Controller/MAVOPadEvent.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/Game/mavocontextgame.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "platform/os/os.h"
#include "platform/vi/VIHost.h"
#include "platform/vi/vi.h"
#include "tests/game/FrontEnd/frontend_picture_support.h"
#include "tests/game/LoadSave/inrace_card_pages.h"
#include "tests/platform/gx/GXGolden.h"
#include "tests/support/HooksGuard.h"

namespace {

using inracecardtest::InRaceCardTest;

// Under the pages: the root clears the screen to this colour.
const char* const kBackdrop = "rectposition 0, 0, 640, 480 background 0.0, 0.4, 0.8";

class CardPagePixelsTest : public InRaceCardTest {
 protected:
  void SetUp() override {
    InRaceCardTest::SetUp();
    OSInit();
    HostVISetTvFormat(VI_NTSC);
    NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter);
    context = CMAVOKelSystem::Get()->CreateObject(CMAVOContextGame::ms_classId, holder);
    CMAVONDLInterface::Get()->SetDisplayMode(640, 480, 0);
  }
  void TearDown() override {
    frontendtest::ReleasePictureRenderer();
    InRaceCardTest::TearDown();
  }

  // The pages under the race context, in a root of the class that clears
  // to the backdrop colour.
  void ReadRacePages(const char* rootClass) {
    std::string script = inracecardtest::PagesScript();
    const std::string plain = "class CMAVOGUIRoot { name \"race gui\"";
    script.replace(script.find(plain), plain.size(),
                   std::string("class ") + rootClass + " { name \"race gui\"\n" + kBackdrop);
    Read(script, context);
    guiRoot = static_cast<CMAVOGUIRoot*>(context->FindByName(CMAVOString("race gui")));
    save = static_cast<ZMSave*>(ZMFirstInstance(ZMSave::ms_classId));
    SwitchPage("Ingame menu", "Save game");
  }
  // Frames as the race context draws them, the save page's step first;
  // the frame on screen once all are shown.
  HostVIFrame Draw(int frames) {
    CMAVONDLInterface* ndl = CMAVONDLInterface::Get();
    for (int i = 0; i < frames; ++i) {
      ndl->WaitForRenderer();
      if (save != nullptr) save->PreStage1(0);
      guiRoot->RunStage1(MAVO_ALLSTAGES, 0);
      guiRoot->RunStage2(MAVO_ALLSTAGES, 0);
      ndl->EndFrame();
    }
    return frontendtest::ShownFrame();
  }
  // A press and release of the GUI's pad input.
  void Press(u32 input) {
    auto* mapper =
        static_cast<CMAVOPadMapper*>(CMAVOKelSystem::Get()->CreateObject(CMAVOPadMapper::ms_classId, holder));
    mapper->id = static_cast<s32>(input);
    for (u32 edge : {MAVO_PAD_EDGE_PRESSED, MAVO_PAD_EDGE_RELEASED}) {
      CMAVOPadEvent event;
      event.source = MAVO_PAD_SOURCE_MAPPING;
      event.edge = edge;
      event.mapper = mapper;
      event.inputClass = MAVO_PAD_INPUT_BUTTON;
      guiRoot->OnEvent(&event);
    }
    delete mapper;
  }

  CMAVOKel* context = nullptr;
  CMAVOGUIRoot* guiRoot = nullptr;
};

// The no plate's middle shows the skin's blue gradient, opaque (the yes
// plate too, when the box asks a question).
void ExpectPlates(const HostVIFrame& frame, const char* what, bool yes = true) {
  for (u32 x : {106u, 266u}) {
    if (x == 106u && !yes) continue;
    const u8* p = &frame.rgb[3 * (318 * 640 + x)];
    EXPECT_NEAR(f32(p[0]), 32.0f, 10.0f) << what << ", plate at " << x;
    EXPECT_GE(p[2], 96) << what << ", plate at " << x;
  }
}

TEST_F(CardPagePixelsTest, TheOverwriteQuestionAndSavingCompleteMatchTheirGoldens) {
  PutGameSave();
  ReadRacePages("CMAVOPagedGuiRoot");
  Draw(2);
  Choose("Save game");
  const HostVIFrame question = Draw(3);
  ASSERT_EQ(question.width, 640u);
  ExpectMatchesGolden("inrace_save_overwrite_question", RefImageOfFrame(question));
  ExpectPlates(question, "overwrite question");
  Yes();
  const HostVIFrame complete = Draw(3);
  EXPECT_EQ(save->state, ZMSave::kSaved);
  ExpectMatchesGolden("inrace_save_complete", RefImageOfFrame(complete));
  ExpectPlates(complete, "saving complete", false);
}

TEST_F(CardPagePixelsTest, ThePagedRootShowsAndNavigatesAsThePlainRoot) {
  struct Run {
    std::vector<std::string> trace;
    std::vector<u8> frame;
  };
  static std::vector<std::string>* s_trace = nullptr;
  auto walk = [this](const char* rootClass) {
    Run run;
    s_trace = &run.trace;
    std::optional<zmtest::HooksGuard<MAVOGUIHooks>> traced(std::in_place, MAVOGetGUIHooks());
    MAVOGetGUIHooks().trace = [](const char* line) { s_trace->push_back(line); };
    context = CMAVOKelSystem::Get()->CreateObject(CMAVOContextGame::ms_classId, holder);
    ReadRacePages(rootClass);
    save = nullptr;  // the pages are only shown here
    Draw(2);
    Press(MAVO_GUI_DOWN_K);
    Draw(2);
    Press(MAVO_GUI_LEFT_B);
    run.frame = Draw(3).rgb;
    traced.reset();
    // The load page's question is up: the box goes back before the pages go.
    CloseMessageBox();
    delete context;
    return run;
  };
  const Run plain = walk("CMAVOGUIRoot");
  const Run paged = walk("CMAVOPagedGuiRoot");
  EXPECT_FALSE(plain.trace.empty());
  EXPECT_EQ(paged.trace, plain.trace);
  EXPECT_TRUE(paged.frame == plain.frame) << "the frames differ";
}

}  // namespace
