// The name entry over a fixture page "trackname" (the name box with its
// text and the key row with its slab, driven by "tracknameslider"): the
// keys it builds, typing, DEL, END and back, taking the name, a name that
// carries over to the next entry, a text changed by someone else, the page
// made from its script when the game has none, and an entry opened where
// no race GUI root exists.
#include "game/LoadSave/CMAVONameEntry.h"

#include <string>
#include <vector>

#include "engine/Gui/MAVOGUIPage.h"
#include "engine/interface/MAVOISlider.h"
#include "game/HUD/ZMGUIRootHUD.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/game/FrontEnd/frontend_test_support.h"

namespace {

using frontendtest::FrontEndTest;

using frontendtest::NameEntryPage;

class NameEntryTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    entry = static_cast<CMAVONameEntry*>(CMAVOKelSystem::Get()->CreateObject(CMAVONameEntry::ms_classId, holder));
  }
  // The fixture page under a race GUI root (or another root class), opened.
  void OpenOn(const char* rootClass = "CZMGUIRootHUD") {
    Read(NameEntryPage(rootClass));
    entry->Open();
  }
  CMAVOGUIPage* Page() { return Named<CMAVOGUIPage>("trackname"); }
  CMAVOGUIText* NameText() { return Named<CMAVOGUIText>("load_track_text"); }
  std::string Typed() {
    const char* text = NameText()->GetText();
    return text != nullptr ? text : "";
  }
  CMAVOGUI* Slab() { return Named("slider_slab"); }
  CMAVOISlider* Slider() { return Named<CMAVOISlider>("tracknameslider"); }
  // A click on the key of that id, from the key upwards; the answer of the
  // entry (1 when it was handled there).
  int Key(s32 id) {
    auto* key = static_cast<CMAVOGUI*>(Slab()->FindById(id));
    if (key == nullptr) {
      // Ids past END have no key: a click about any key with that id.
      key = static_cast<CMAVOGUI*>(Slab()->Next(nullptr));
      const s32 saved = key->id;
      key->id = id;
      const int handled = Send(key, MAVO_GUI_CLICK);
      key->id = saved;
      return handled;
    }
    return Send(key, MAVO_GUI_CLICK);
  }
  int Send(CMAVOGUI* item, s32 code) {
    CMAVOGUIEvent event(item, code);
    event.parameter = 1;
    return CMAVOGUI::SendEvent(item, item, &event);
  }
  static std::string Str(const CMAVOString& s) { return s.c_str() != nullptr ? s.c_str() : ""; }

  CMAVONameEntry* entry = nullptr;
};

TEST_F(NameEntryTest, OpenBuildsTheKeyRowAndSelectsTheFirstKey) {
  OpenOn();
  EXPECT_EQ(entry->cancelled, 0);
  EXPECT_TRUE(Page()->IsVisible());
  EXPECT_EQ(Page()->enabled, 1u);
  EXPECT_EQ(Named("old key"), nullptr);
  std::vector<std::string> texts;
  std::vector<s32> ids;
  for (CMAVOKel* key = Slab()->Next(nullptr); key != nullptr; key = Slab()->Next(key)) {
    ASSERT_TRUE(key->IsA(CMAVOGUIAutoText::ms_classId));
    auto* text = static_cast<CMAVOGUIAutoText*>(key);
    texts.push_back(text->GetText() != nullptr ? text->GetText() : "");
    ids.push_back(text->id);
    EXPECT_EQ(text->alignarea, 0x2000u);
    EXPECT_EQ(text->rectpercent.top, 50.0f);
    EXPECT_EQ(text->GetFont() != nullptr, true);
    EXPECT_EQ(text->looks.hoverColours[2].r, 1.0f);
    EXPECT_EQ(text->looks.hoverColours[2].g, 1.0f);
    EXPECT_EQ(text->looks.hoverColours[2].b, 0.0f);
    EXPECT_EQ(text->looks.hoverColours[2].a, 0.8f);
  }
  ASSERT_EQ(texts.size(), 38u);
  std::vector<std::string> want;
  for (char c = 'A'; c <= 'Z'; ++c) want.push_back(std::string(1, c));
  for (char c = '0'; c <= '9'; ++c) want.push_back(std::string(1, c));
  want.push_back("DEL");
  want.push_back("END");
  EXPECT_EQ(texts, want);
  for (s32 k = 0; k < 38; ++k) EXPECT_EQ(ids[static_cast<size_t>(k)], 8800 + k);
  EXPECT_EQ(Slider()->selected, 0);
  EXPECT_EQ(Slider()->GetSlab(), Slab());
  auto* root = Named<CMAVOGUIRoot>("entry root");
  EXPECT_EQ(Str(root->tracktoName), "name_entry");
}

TEST_F(NameEntryTest, KeysTypeDeleteAndFinishTheName) {
  struct Case {
    const char* what;
    std::vector<s32> keys;  // ids; 0 is back
    const char* text;
    s32 length;
    s32 done;
    s32 cancelled;
    s32 sliderItem;  // -1: not looked at
    int lastHandled;
  };
  const Case cases[] = {
      {"five letters keep four, then END", {8800, 8801, 8802, 8803, 8804}, "ABCD", 4, 0, 0, 37, 1},
      {"DEL on an empty name", {8836}, "", 0, 0, 0, 0, 1},
      {"DEL drops the last", {8800, 8801, 8836}, "A", 1, 0, 0, 0, 1},
      {"a digit", {8834}, "8", 1, 0, 0, 0, 1},
      {"END finishes", {8800, 8837}, "A", 1, 1, 0, -1, 1},
      {"keys after END are not taken", {8837, 8801}, "", 0, 1, 0, -1, 0},
      {"ids past END are handled and do nothing", {8845}, "", 0, 0, 0, 0, 1},
      {"back cancels", {8800, 0}, "A", 1, 0, 1, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadFresh("");
    entry = static_cast<CMAVONameEntry*>(CMAVOKelSystem::Get()->CreateObject(CMAVONameEntry::ms_classId, holder));
    OpenOn();
    int handled = -1;
    for (s32 id : c.keys) {
      handled = id == 0 ? Send(Named("name_entry"), MAVO_GUI_BACK) : Key(id);
    }
    EXPECT_EQ(handled, c.lastHandled);
    EXPECT_EQ(Typed(), c.text);
    EXPECT_EQ(entry->length, c.length);
    EXPECT_EQ(entry->done, c.done);
    EXPECT_EQ(entry->cancelled, c.cancelled);
    if (c.sliderItem >= 0) {
      EXPECT_EQ(Slider()->selected, c.sliderItem);
    }
    EXPECT_EQ(Page()->IsVisible(), c.cancelled == 0);
  }
}

// END is the next key whenever the name is full: after the fourth
// character, and for a letter or digit pressed when the name already has
// four (the player had moved off END); a name of three takes the key.
TEST_F(NameEntryTest, AFullNameSelectsEndForEveryLetterOrDigit) {
  struct Case {
    const char* what;
    const char* start;  // typed before, then the slider moved to "A"
    s32 key;
    const char* text;
    s32 sliderItem;
    s32 done;
  };
  const Case cases[] = {
      {"length 3, a letter", "ABC", 8825, "ABCZ", 37, 0}, {"length 3, a digit", "ABC", 8826, "ABC0", 37, 0},
      {"length 3, END", "ABC", 8837, "ABC", 0, 1},        {"length 4, a letter", "ABCD", 8825, "ABCD", 37, 0},
      {"length 4, a digit", "ABCD", 8835, "ABCD", 37, 0}, {"length 4, END", "ABCD", 8837, "ABCD", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadFresh("");
    entry = static_cast<CMAVONameEntry*>(CMAVOKelSystem::Get()->CreateObject(CMAVONameEntry::ms_classId, holder));
    OpenOn();
    for (const char* p = c.start; *p != '\0'; ++p) Key(8800 + (*p - 'A'));
    Slider()->SetSelection(0);
    EXPECT_EQ(Key(c.key), 1);
    EXPECT_EQ(Typed(), c.text);
    EXPECT_EQ(entry->length, static_cast<s32>(std::string(c.text).size()));
    EXPECT_EQ(Slider()->selected, c.sliderItem);
    EXPECT_EQ(entry->done, c.done);
  }
}

TEST_F(NameEntryTest, TheNameIsTakenAndCarriesOverToTheNextEntry) {
  OpenOn();
  for (s32 id : {8800, 8801, 8802, 8803, 8837}) Key(id);
  EXPECT_EQ(entry->done, 1);
  EXPECT_EQ(Str(entry->TakeName()), "ABCD");
  EXPECT_EQ(entry->done, 0);
  EXPECT_FALSE(Page()->IsVisible());
  EXPECT_EQ(Page()->enabled, 0u);

  // The next entry starts from the last name; DEL removes its characters.
  entry->Open();
  EXPECT_TRUE(Page()->IsVisible());
  EXPECT_EQ(Typed(), "ABCD");
  EXPECT_EQ(entry->length, 4);
  Key(8836);
  Key(8825);
  EXPECT_EQ(Typed(), "ABCZ");

  // Without the page, there is no name: TakeName answers "none", and an
  // owner asking with TryTakeName keeps the name it had.
  delete Page();
  entry->done = 1;
  EXPECT_EQ(Str(entry->TakeName()), "none");
  CMAVOString kept("ZarmindaleSave");
  EXPECT_FALSE(entry->TryTakeName(&kept));
  EXPECT_EQ(Str(kept), "ZarmindaleSave");
  EXPECT_EQ(entry->done, 1);
}

TEST_F(NameEntryTest, ATextChangedBySomeoneElseIsAppendedToAndNeverReadBefore) {
  OpenOn();
  for (s32 id : {8800, 8801, 8802}) Key(id);
  // Shorter than the three typed characters.
  NameText()->SetText("Q");
  Key(8836);
  EXPECT_EQ(Typed(), "");
  EXPECT_EQ(entry->length, 2);
  Key(8836);
  EXPECT_EQ(Typed(), "");
  EXPECT_EQ(entry->length, 1);
  NameText()->SetText("XY");
  Key(8826);
  EXPECT_EQ(Typed(), "XY0");
  EXPECT_EQ(entry->length, 2);
}

TEST_F(NameEntryTest, MissingPartsMakeOpeningAndKeysDoNothing) {
  // No page at all and no race GUI root: nothing opens, nothing is taken.
  entry->Open();
  EXPECT_EQ(Str(entry->TakeName()), "none");
  // A page without its name box: keys are not handled.
  Read(R"(class CMAVOGUIRoot { name "bare root"
            class CMAVOGUIPage { name "trackname" eventtarget "tracknameentry"
              class CMAVOGUIAutoIcon { name "name_entry" class CMAVOGUI { name "slider_slab" } } } })");
  entry->Open();
  EXPECT_EQ(Named("slider_slab")->FindById(8800) != nullptr, true);
  EXPECT_EQ(Key(8800), 0);
  EXPECT_EQ(entry->length, 0);
  EXPECT_EQ(Str(entry->TakeName()), "none");
}

TEST_F(NameEntryTest, WithoutTheKeyRowTheRaceGUIRootGetsThePageFromItsScript) {
  DiscRoot disc;
  disc.Write("scripts/trackeditor/trackname.kec", NameEntryPage("CMAVOGUI"));
  Read(R"(class CZMGUIRootHUD { name "Zarmin HUD Root" rectposition 0, 0, 640, 480 })");
  entry->Open();
  auto* root = Named<CZMGUIRootHUD>("Zarmin HUD Root");
  ASSERT_NE(Page(), nullptr);
  EXPECT_EQ(Page()->GetRoot(), root);
  EXPECT_TRUE(Page()->IsVisible());
  EXPECT_NE(Slab()->FindById(8837), nullptr);
  EXPECT_EQ(Str(root->tracktoName), "name_entry");
}

TEST_F(NameEntryTest, WithoutARaceGUIRootThePagesOwnRootServes) {
  OpenOn("CMAVOGUIRoot");
  auto* root = Named<CMAVOGUIRoot>("entry root");
  EXPECT_EQ(Str(root->tracktoName), "name_entry");
  EXPECT_NE(Slab()->FindById(8800), nullptr);
  Key(8800);
  EXPECT_EQ(Typed(), "A");
}

}  // namespace
