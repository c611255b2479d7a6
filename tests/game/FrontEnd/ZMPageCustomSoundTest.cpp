// The custom soundtrack page over a music plug-in of two tracks: one entry
// a track, the chosen one played from the plug-in's next pre-stage on, the
// list re-centred on a focus move, and "Done" going back.
#include "game/FrontEnd/ZMPageCustomSound.h"

#include "engine/Gui/MAVOGUIText.h"
#include "engine/Sound/MAVOPluginMusic.h"
#include "engine/interface/MAVOISlider.h"
#include "tests/game/FrontEnd/frontend_button_scripts.h"
#include "tests/game/FrontEnd/frontend_test_support.h"

namespace {

using frontendtest::FrontEndTest;

const char* const kSoundtrackPageScript = R"(
class CZMGameStatus { }
class CMAVOPluginMusic { name "menu music" track "data\music\sample1.dsp" track "data\music\sample2.dsp" }
class CZMPageCustomSound { name "soundh" }
class CMAVOISlider { name "SliderHandler_CustomSound_List1" }
class CZMGUIRoot { name "Zarmin Gui Root"
  class CMAVOGUIPageSwitch { name "sw" rectposition 0, 0, 640, 480
    class CMAVOGUIPage { name "prev_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "prev_item" } }
    class CMAVOGUIPage { name "opt_sound_page_other" eventtarget "soundh" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "othersound_slider1" eventtarget "SliderHandler_CustomSound_List1"
        rectposition 0, 100, 200, 280 alignarea align_left
        class CMAVOGUI { name "slider_slab" rectposition 0, 0, 200, 280 } }
      class CMAVOGUIAutoText { name "customsound_but1" rectposition 0, 420, 100, 20 alignarea align_right } } } }
)";

class PageCustomSoundTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    frontendtest::WriteButtonScripts(disc);
    Read(kSoundtrackPageScript);
    music = Named<CMAVOPluginMusic>("menu music");
    handler = Named<CZMPageCustomSound>("soundh");
    SwitchPage("prev_page", "prev_item");
    Frames(8);
    SwitchPage("opt_sound_page_other", "othersound_slider1");
    Frames(8);
  }
  // The entries as "text id".
  std::vector<std::string> Entries() {
    std::vector<std::string> out;
    for (CMAVOGUIAutoText* t : Texts("othersound_slider1")) {
      out.push_back(std::string(t->GetText() != nullptr ? t->GetText() : "") + " " + std::to_string(t->id));
    }
    return out;
  }
  CMAVOISlider* Slider() {
    return static_cast<CMAVOISlider*>(CMAVOKelRegistrationManager::Get()->FindByName(
        CMAVOString("SliderHandler_CustomSound_List1"), CMAVOISlider::ms_classId, 1));
  }
  std::string Playing() { return music->effectName.c_str() != nullptr ? music->effectName.c_str() : ""; }

  DiscRoot disc;
  CMAVOPluginMusic* music = nullptr;
  CZMPageCustomSound* handler = nullptr;
};

TEST_F(PageCustomSoundTest, EachTrackIsAnEntryAndAClickPlaysItFromTheNextPreStageOn) {
  EXPECT_EQ(Entries(), (std::vector<std::string>{"sample1 19001", "sample2 19002"}));
  EXPECT_EQ(handler->Music(), music);
  struct Case {
    s32 id;
    const char* track;
  } const cases[] = {{19002, "data\\music\\sample2.dsp"}, {19001, "data\\music\\sample1.dsp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id);
    SendGUIEvent(TextWithId("othersound_slider1", c.id), MAVO_GUI_CLICK);
    music->PreStage1(0);
    EXPECT_EQ(Playing(), c.track);
    EXPECT_EQ(music->GetTrackIndex(), static_cast<u32>(c.id - 19001));
  }
}

// The pad reaches "Done" from the list: right from any track.
TEST_F(PageCustomSoundTest, RightFromEveryTrackIsDone) {
  for (s32 id : {19001, 19002}) {
    EXPECT_EQ(std::string(TextWithId("othersound_slider1", id)->trackto[MAVO_GUI_RIGHT].c_str()), "customsound_but1")
        << id;
  }
}

TEST_F(PageCustomSoundTest, AFocusMoveKeepsTheSelectionAndDoneGoesBack) {
  Slider()->SetSelection(1);
  SendGUIEvent(TextWithId("othersound_slider1", 19002), MAVO_GUI_NAVIGATED, 3);
  EXPECT_EQ(Slider()->selected, 1);
  // A track list that shrank meanwhile: the entry it no longer holds plays
  // the first track.
  SendGUIEvent(TextWithId("othersound_slider1", 19002), MAVO_GUI_CLICK);
  music->PreStage1(0);
  ASSERT_EQ(Playing(), "data\\music\\sample2.dsp");
  music->tracks.Clear();
  music->AddTrack(CMAVOString("data\\music\\sample1.dsp"));
  SendGUIEvent(TextWithId("othersound_slider1", 19002), MAVO_GUI_CLICK);
  music->PreStage1(0);
  EXPECT_EQ(Playing(), "data\\music\\sample1.dsp");
  SendGUIEvent(Named("customsound_but1"), MAVO_GUI_CLICK);
  // The list slides out with the back tag: the page goes back when it ends.
  const CMAVOGUITransition* t = Named("othersound_slider1")->transition;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->tag, ZM_SLIDE_BACK);
}

}  // namespace
