// The scroller as one table of presses, drags and settings with the sounds
// and value events they give; binding to the first sender and rebinding
// after its item died; the per-frame stage switched by the pointer.
#include <optional>

#include "engine/interface/MAVOIScroller.h"

#include "engine/Gui/MAVOGUIHooks.h"
#include "tests/engine/Gui/gui_test_support.h"
#include "tests/support/HooksGuard.h"

namespace {

using guitest::CTestTarget;

int g_hoverSounds = 0;
void CountSound(MAVOGUISoundKind kind) { g_hoverSounds += kind == MAVO_GUI_SOUND_HOVER ? 1 : 0; }

class ScrollerTest : public guitest::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    g_hoverSounds = 0;
    guiHooks.emplace(MAVOGetGUIHooks());
    MAVOGetGUIHooks().sound = CountSound;
    holder = CMAVOKelScript::Create(guitest::Root());
    Read(R"(class CMAVOIScroller { name "vol" settings 1, 2.0, 3.0, 4.0 }
            class CTestTarget { name "rt" })",
         holder);
    scroller = static_cast<CMAVOIScroller*>(holder->FindByName(CMAVOString("vol")));
    root->eventtarget = CMAVOString("rt");
    Read(R"(class CMAVOGUI { name "bar" rectposition 100, 100, 200, 20 eventtarget "vol"
              class CMAVOGUI { name "scroller" rectposition 0, 0, 10, 20 alignarea align_percent_left
                               rectpercent 50, 0, 0, 0 } }
            class CMAVOGUI { name "other" rectposition 100, 200, 200, 20 eventtarget "vol" })");
    // Laid out before the first pointer step, which would otherwise find
    // the items at the origin.
    Layout();
    Frame();
  }
  void TearDown() override {
    guiHooks.reset();
    delete holder;
    GuiTest::TearDown();
  }
  // A GUI event sent from the item, as the root sends it.
  void Send(const char* item, s32 code, s32 parameter = 0, f32 dx = 0.0f) {
    CMAVOGUI* from = Named<CMAVOGUI>(item);
    CMAVOGUIEvent event(from, code);
    event.parameter = parameter;
    event.deltaX = dx;
    CMAVOGUI::SendEvent(from, from, &event);
  }
  int ValueEvents() {
    int n = 0;
    for (const std::string& e : guitest::Log()) n += e == "rt:24(bar)" ? 1 : 0;
    return n;
  }

  CMAVOKel* holder = nullptr;
  CMAVOIScroller* scroller = nullptr;
  std::optional<zmtest::HooksGuard<MAVOGUIHooks>> guiHooks;
};

TEST_F(ScrollerTest, PressesDragsAndSettingsMoveTheValueWithinItsRange) {
  EXPECT_EQ(scroller->value, 50.0f);
  EXPECT_EQ(scroller->GetItem(), nullptr);
  const auto press = [&](s32 direction, int times) {
    return [=, this] {
      for (int i = 0; i < times; ++i) Send("bar", MAVO_GUI_NAVIGATED, direction);
    };
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    f32 value;
    int sounds;
    int events;
  };
  const Step steps[] = {
      {"right", press(MAVO_GUI_RIGHT, 1), 55.0f, 1, 1},
      {"twenty more", press(MAVO_GUI_RIGHT, 20), 100.0f, 21, 21},
      {"beyond the end", press(MAVO_GUI_RIGHT, 1), 100.0f, 22, 22},
      {"up and down",
       [&] {
         press(MAVO_GUI_UP, 1)();
         press(MAVO_GUI_DOWN, 1)();
       },
       100.0f, 22, 24},
      {"left", press(MAVO_GUI_LEFT, 1), 95.0f, 23, 25},
      {"set -7", [&] { scroller->SetValue(-7.0f); }, 0.0f, 23, 25},
      {"set 250", [&] { scroller->SetValue(250.0f); }, 100.0f, 23, 25},
      {"set 50", [&] { scroller->SetValue(50.0f); }, 50.0f, 23, 25},
      {"drag half the width", [&] { Send("bar", MAVO_GUI_DRAG, 0, 100.0f); }, 100.0f, 23, 25},
      {"drag back a quarter", [&] { Send("bar", MAVO_GUI_DRAG, 0, -50.0f); }, 75.0f, 23, 25},
  };
  const f32 pointerX = root->pointerX, pointerY = root->pointerY;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(scroller->value, s.value);
    EXPECT_EQ(g_hoverSounds, s.sounds);
    EXPECT_EQ(ValueEvents(), s.events);
  }
  // SetValue moved the slab to its value at once; the pointer stayed.
  scroller->SetValue(25.0f);
  EXPECT_EQ(Named<CMAVOGUI>("scroller")->rectpercent.left, 25.0f);
  EXPECT_EQ(Named<CMAVOGUI>("scroller")->screenRect.x, 150.0f);
  EXPECT_EQ(root->pointerX, pointerX);
  EXPECT_EQ(root->pointerY, pointerY);
  // Event 24 carries the scroller and its slab.
  Read("class CTestItem { name \"probe\" }");
  guitest::CTestItem* probe = Named("probe");
  probe->eventtarget = CMAVOString("vol");
  CMAVOGUIEvent nav(probe, MAVO_GUI_NAVIGATED);
  CMAVOGUI::SendEvent(probe, probe, &nav);
  // Sent while the navigation event is handled: the probe sees it first.
  ASSERT_EQ(probe->events.size(), 2u);
  EXPECT_EQ(probe->events[0].code, MAVO_GUI_VALUE_CHANGED);
  EXPECT_EQ(probe->events[0].firstObject, scroller);
  EXPECT_EQ(probe->events[0].secondObject, Named<CMAVOGUI>("scroller"));
}

TEST_F(ScrollerTest, BindsToTheFirstSenderUntilItsItemDies) {
  Send("bar", MAVO_GUI_PRESET);
  EXPECT_EQ(scroller->GetItem(), Named<CMAVOGUI>("bar"));
  EXPECT_EQ(scroller->GetSlab(), Named<CMAVOGUI>("scroller"));
  // Another item's events do not rebind it.
  Send("other", MAVO_GUI_NAVIGATED, MAVO_GUI_RIGHT);
  EXPECT_EQ(scroller->GetItem(), Named<CMAVOGUI>("bar"));
  EXPECT_EQ(scroller->value, 55.0f);
  delete Named<CMAVOGUI>("bar");
  EXPECT_EQ(scroller->GetItem(), nullptr);
  EXPECT_EQ(scroller->GetSlab(), nullptr);
  // The next sender binds; without a slab the value works all the same.
  Send("other", MAVO_GUI_NAVIGATED, MAVO_GUI_RIGHT);
  EXPECT_EQ(scroller->GetItem(), Named<CMAVOGUI>("other"));
  EXPECT_EQ(scroller->GetSlab(), nullptr);
  EXPECT_EQ(scroller->value, 60.0f);
  scroller->SetValue(30.0f);
  scroller->UpdateSlab();
  EXPECT_EQ(scroller->value, 30.0f);
}

TEST_F(ScrollerTest, ADragOnAnItemWithoutWidthChangesNothing) {
  Read(R"(class CMAVOGUI { name "flat" rectposition 100, 300, 0, 20 eventtarget "vol" })");
  root->Update();
  Send("flat", MAVO_GUI_DRAG, 0, 10.0f);
  EXPECT_EQ(scroller->GetItem(), Named<CMAVOGUI>("flat"));
  EXPECT_EQ(scroller->value, 50.0f);
}

TEST_F(ScrollerTest, ThePointerSwitchesTheSlabUpdateOnAndOff) {
  EXPECT_EQ(scroller->enablestage, 0);
  EXPECT_EQ(scroller->propagatestage, 0);
  Send("bar", MAVO_GUI_POINTER_ENTERED);
  EXPECT_EQ(scroller->enablestage, MAVO_PRESTAGE1);
  EXPECT_EQ(scroller->hovered, 1u);
  // While hovered, a change moves the slab and the pointer onto it.
  Send("bar", MAVO_GUI_NAVIGATED, MAVO_GUI_LEFT);
  holder->RunStage1(MAVO_ALLSTAGES, 0);
  EXPECT_EQ(Named<CMAVOGUI>("scroller")->rectpercent.left, 45.0f);
  const CMAVOGUIArea& slab = Named<CMAVOGUI>("scroller")->screenRect;
  EXPECT_EQ(slab.x, 100.0f + 90.0f);
  EXPECT_NEAR(root->pointerX, slab.x + slab.w * 0.5f, 1.0f);
  EXPECT_NEAR(root->pointerY, slab.y + slab.h * 0.5f, 1.0f);
  Send("bar", MAVO_GUI_POINTER_LEFT);
  EXPECT_EQ(scroller->enablestage, 0);
  EXPECT_EQ(scroller->hovered, 0u);
  Send("bar", MAVO_GUI_NAVIGATED, MAVO_GUI_LEFT);
  holder->RunStage1(MAVO_ALLSTAGES, 0);
  EXPECT_EQ(Named<CMAVOGUI>("scroller")->rectpercent.left, 45.0f);
}

}  // namespace
