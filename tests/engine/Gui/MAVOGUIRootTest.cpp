// The GUI root driven by synthetic pad events and a stepped frame start
// time: pointer mode, tracking mode with the focus repeat, neighbours,
// the analogue latch, clicks, back, buttons, focus requests, disabled input,
// enter and leave, trackto, the cursor item, the camera and the clear, and
// a frame without allocations.
#include <gtest/gtest.h>

#include "engine/Controller/AMAVOPadManager.h"
#include "engine/Mem/MAVOAllocTracker.h"
#include "tests/engine/Controller/pad_test_support.h"
#include "tests/engine/Gui/gui_test_support.h"
#include "tests/support/HooksGuard.h"

namespace {

using guitest::CTestItem;
using guitest::CTestTarget;

// Stick positions of the pad (raw) and the analogue values they give.
constexpr s8 kStick08 = 59;   // 0.811
constexpr s8 kStick05 = 37;   // 0.504
constexpr s8 kStick021 = 16;  // 0.220
constexpr s8 kStick015 = 11;  // 0.150
constexpr s8 kStick01 = 7;    // 0.094

class RootTest : public guitest::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    HostPadResetForTest();
    HostPadSetSource(&pads);
    inputs = CMAVOKelScript::Create(guitest::Root());
    // A target on the root shows what reaches the root itself.
    rootTarget = static_cast<CTestTarget*>(CTestTarget::Create(inputs));
    rootTarget->name = CMAVOString("rt");
    root->eventtarget = CMAVOString("rt");
    xStick = Mapper(MAVO_GUI_X_ANALOGUE, "analogue left_stick_x");
    yStick = Mapper(MAVO_GUI_Y_ANALOGUE, "analogue left_stick_y");
    xAxis = Mapper(MAVO_GUI_X_AXIS, "analogue left_stick_x");
    yAxis = Mapper(MAVO_GUI_Y_AXIS, "analogue left_stick_y");
    // The pointer step runs before the layout pass: the first frame lays
    // the root out to the display size.
    Frame();
  }
  void TearDown() override {
    delete inputs;
    HostPadResetForTest();
    GuiTest::TearDown();
  }

  // A pad mapper with the id, reading the first pad.
  CMAVOPadMapper* Mapper(u32 id, const char* keys = "") {
    Read(std::string("class CMAVOPadMapper { id ") + std::to_string(id) + " device pad " + keys + " }", inputs);
    return static_cast<CMAVOPadMapper*>(inputs->Last());
  }
  CMAVOPadMapper* MapperFor(u32 id) {
    for (CMAVOKel* k = inputs->First(); k != nullptr; k = inputs->Next(k)) {
      if (k->IsA(CMAVOPadMapper::ms_classId) && static_cast<u32>(k->id) == id) return static_cast<CMAVOPadMapper*>(k);
    }
    return Mapper(id);
  }
  // The pad event of a mapper's press (1), release (2) or analogue change (0).
  int Pad(CMAVOPadMapper* mapper, u32 edge) {
    CMAVOPadEvent event;
    event.source = MAVO_PAD_SOURCE_MAPPING;
    event.edge = edge;
    event.mapper = mapper;
    return root->OnEvent(&event);
  }
  int Pad(u32 id, u32 edge) { return Pad(MapperFor(id), edge); }
  // The sticks of the first pad; the mappers sample them.
  void Sticks(s8 x, s8 y) {
    pads.ports[0].stickX = x;
    pads.ports[0].stickY = y;
    CAMAVOPadManager::Find()->RunStage1(MAVO_ALLSTAGES, 0);
    for (CMAVOKel* k = inputs->First(); k != nullptr; k = inputs->Next(k)) k->RunStage1(MAVO_ALLSTAGES, 0);
  }
  void At(f32 seconds) { CMAVONDLInterface::Get()->frameStartTime = seconds; }

  // Three 50 x 50 items in a row at x 0, 100 and 200, ids 1, 2, 3; they
  // handle their events, so the root's target sees only what is sent to
  // the root itself.
  void Row(const char* extraA = "", const char* extraB = "", const char* extraC = "") {
    Read(std::string("class CTestItem { name \"a\" id 1 rectposition 0, 0, 50, 50 ") + extraA + " }\n" +
         "class CTestItem { name \"b\" id 2 rectposition 100, 0, 50, 50 " + extraB + " }\n" +
         "class CTestItem { name \"c\" id 3 rectposition 200, 0, 50, 50 " + extraC + " }\n");
    for (const char* n : {"a", "b", "c"}) Named(n)->handles = 1;
    Frame();
  }

 public:
  padtest::TestPads pads;
  CMAVOKel* inputs = nullptr;
  CTestTarget* rootTarget = nullptr;
  CMAVOPadMapper* xStick = nullptr;
  CMAVOPadMapper* yStick = nullptr;
  CMAVOPadMapper* xAxis = nullptr;
  CMAVOPadMapper* yAxis = nullptr;
};

TEST_F(RootTest, TheDpadMovesThePointerFourPixelsAFrameWithinTheRoot) {
  const struct {
    u32 input;
    u32 edge;  // 0: no pad event, just the frames
    int frames;
    f32 x, y, dx, dy;
  } kSteps[] = {
      {MAVO_GUI_RIGHT_K, 1, 3, 12, 0, 4, 0}, {MAVO_GUI_RIGHT_K, 2, 1, 12, 0, 0, 0},
      {MAVO_GUI_DOWN_K, 1, 2, 12, 8, 0, 4},  {MAVO_GUI_LEFT_K, 1, 1, 8, 12, -4, 4},
      {MAVO_GUI_DOWN_K, 2, 1, 4, 12, -4, 0}, {MAVO_GUI_LEFT_K, 2, 1, 4, 12, 0, 0},
      {MAVO_GUI_RIGHT_K, 1, 1, 8, 12, 4, 0}, {MAVO_GUI_UP_K, 1, 4, 24, 0, 4, 0},  // clamped at 0
      {MAVO_GUI_UP_K, 2, 160, 639, 0, 0, 0}, {MAVO_GUI_DOWN_K, 1, 130, 639, 479, 0, 0},
  };
  for (const auto& s : kSteps) {
    SCOPED_TRACE(std::to_string(s.input) + "/" + std::to_string(s.edge));
    if (s.edge != 0) Pad(s.input, s.edge);
    for (int i = 0; i < s.frames; ++i) Frame();
    EXPECT_EQ(root->pointerX, s.x);
    EXPECT_EQ(root->pointerY, s.y);
    EXPECT_EQ(root->pointerDeltaX, s.dx);
    EXPECT_EQ(root->pointerDeltaY, s.dy);
  }
}

TEST_F(RootTest, TheStickMovesThePointerByItsValueTimesEight) {
  const struct {
    s8 x, y;
    f32 dx, dy;
  } kCases[] = {
      {kStick015, 0, 0, 0},
      {kStick021, 0, 1, 0},
      {kStick05, 0, 4, 0},
      {static_cast<s8>(-kStick05), 0, -4, 0},
      {0, static_cast<s8>(-kStick05), 0, 4},  // the pad's y is upwards
      {kStick08, kStick021, 6, -1},
  };
  root->MovePointerToPosition(300, 200);
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    Sticks(c.x, c.y);
    Pad(xAxis, 0);
    Pad(yAxis, 0);
    const f32 x = root->pointerX;
    const f32 y = root->pointerY;
    Frame();
    EXPECT_EQ(root->pointerX - x, c.dx);
    EXPECT_EQ(root->pointerY - y, c.dy);
  }
  // The d-pad wins over the stick.
  Pad(MAVO_GUI_LEFT_K, 1);
  const f32 x = root->pointerX;
  Frame();
  EXPECT_EQ(root->pointerX - x, -4.0f);
}

TEST_F(RootTest, TrackingModeMovesAtOnceAndRepeatsAtTheTrackingSpeed) {
  Read("tracking trackingspeed 0.5");
  Row("tracking 0, 2, 0, 0", "tracking 1, 3, 0, 0", "tracking 2, 0, 0, 0");
  root->MovePointerTo(Named("a"));
  guitest::Log().clear();
  const struct {
    f32 time;
    u32 input, edge;  // edge 0: a frame only
    const char* under;
    const char* log;
  } kSteps[] = {
      {0.0f, MAVO_GUI_RIGHT_K, 1, "b", "a:9(a) b:8(b) b:11(b)"},
      {0.1f, 0, 0, "b", ""},
      {0.49f, 0, 0, "b", ""},
      {0.5f, 0, 0, "c", "b:9(b) c:8(c) c:11(c)"},
      {0.6f, 0, 0, "c", ""},
      {5.0f, 0, 0, "c", "c:11(c)"},  // no neighbour: one move a frame, the pointer stays
      {5.1f, MAVO_GUI_RIGHT_K, 2, "c", ""},
      {9.0f, 0, 0, "c", "c:7(c)"},  // released: back to pointer steps
      {9.0f, MAVO_GUI_LEFT_K, 1, "b", "c:9(c) b:8(b) b:11(b)"},
      {9.2f, MAVO_GUI_UP_K, 1, "b", "b:11(b)"},  // a new direction replaces the repeat
      {9.7f, 0, 0, "b", "b:11(b)"},
  };
  for (const auto& s : kSteps) {
    SCOPED_TRACE(s.time);
    guitest::Log().clear();
    At(s.time);
    if (s.edge != 0) {
      Pad(s.input, s.edge);
    } else {
      Frame();
    }
    EXPECT_EQ(guitest::NameOf(root->GetUnderPointer()), s.under);
    EXPECT_EQ(Events(), s.log);
  }
  const CMAVOGUIEvent& last = Named("b")->events.back();
  EXPECT_EQ(last.parameter, static_cast<s32>(MAVO_GUI_UP));
  EXPECT_EQ(last.firstObject, Named("b"));
  EXPECT_EQ(last.secondObject, nullptr);
  EXPECT_EQ(root->pointerX, 125.0f);
  EXPECT_EQ(root->pointerY, 25.0f);
}

TEST_F(RootTest, FocusMovesFindNeighboursByIdThenByNamePassingRefusingItems) {
  const struct {
    const char* label;
    const char* a;  // extra keys of a, b and c; d (id 4) lies at x 300
    const char* b;
    const char* c;
    int refusing;  // bit 0 a, bit 1 b, bit 2 c
    const char* reached;
  } kCases[] = {
      {"id before name", "tracking 0, 2, 0, 0 trackto \"\", \"c\", \"\", \"\"", "", "", 0, "b"},
      {"id of nothing, then name", "tracking 0, 99, 0, 0 trackto \"\", \"c\", \"\", \"\"", "", "", 0, "c"},
      {"refusing passed over", "tracking 0, 2, 0, 0", "tracking 0, 3, 0, 0", "", 2, "c"},
      {"refusing by names", "trackto \"\", \"b\", \"\", \"\"", "trackto \"\", \"d\", \"\", \"\"", "", 2, "d"},
      {"back to the start", "tracking 0, 2, 0, 0", "tracking 0, 1, 0, 0", "", 2, "none"},
      {"refusing cycle", "tracking 0, 2, 0, 0 trackto \"\", \"b\", \"\", \"\"",
       "tracking 0, 3, 0, 0 trackto \"\", \"c\", \"\", \"\"", "tracking 0, 2, 0, 0 trackto \"\", \"b\", \"\", \"\"", 6,
       "none"},
      {"cycle by ids, name found", "tracking 0, 2, 0, 0 trackto \"\", \"d\", \"\", \"\"", "tracking 0, 3, 0, 0",
       "tracking 0, 2, 0, 0", 6, "d"},
      {"no focus target", "tracking 0, 2, 0, 0", "flag $8", "", 0, "none"},
      {"refusing item at the end", "tracking 0, 2, 0, 0", "", "", 2, "none"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    Row(c.a, c.b, c.c);
    Read("class CTestItem { name \"d\" id 4 rectposition 300, 0, 50, 50 }");
    Named("d")->handles = 1;
    Frame();
    CTestItem* items[] = {Named("a"), Named("b"), Named("c")};
    for (int i = 0; i < 3; ++i) items[i]->refuses = (c.refusing >> i) & 1;
    root->MovePointerTo(items[0]);
    guitest::Log().clear();
    root->MoveFocus(MAVO_GUI_RIGHT);
    if (std::string(c.reached) == "none") {
      EXPECT_EQ(guitest::NameOf(root->GetUnderPointer()), "a");
      EXPECT_EQ(Events(), "a:11(a)");
      ASSERT_FALSE(items[0]->events.empty());
      EXPECT_EQ(items[0]->events.back().secondObject, nullptr);
      EXPECT_EQ(items[0]->events.back().firstObject, items[0]);
    } else {
      const std::string n = c.reached;
      EXPECT_EQ(guitest::NameOf(root->GetUnderPointer()), n);
      EXPECT_EQ(Events(), "a:9(a) " + n + ":8(" + n + ") " + n + ":11(" + n + ")");
      CTestItem* reached = Named(c.reached);
      EXPECT_EQ(reached->events.back().firstObject, items[0]);
      EXPECT_EQ(reached->events.back().secondObject, reached);
      EXPECT_EQ(reached->events.back().parameter, static_cast<s32>(MAVO_GUI_RIGHT));
    }
    root->DeleteAllChildren();
  }

  // No move starts from an item with flag 0x8, nor without an item under
  // the pointer.
  Row("flag $8 tracking 0, 2, 0, 0");
  root->MovePointerTo(Named("a"));
  guitest::Log().clear();
  root->MoveFocus(MAVO_GUI_RIGHT);
  root->ReleaseItem(nullptr);
  root->MoveFocus(MAVO_GUI_RIGHT);
  EXPECT_EQ(Events(), "");
}

// A hidden page ahead of the shown items in the tree, holding items of the
// same ids and names (as a screen's hidden page may reuse the message box's
// yes and no): focus moves find the shown ones and never the hidden ones.
TEST_F(RootTest, FocusMovesPassOverHiddenItemsOfTheSameIdOrName) {
  const struct {
    const char* label;
    const char* a;       // extra keys of a
    const char* hidden;  // the hidden page's items
    const char* reached;
  } kCases[] = {
      {"by id", "tracking 0, 2, 0, 0", "class CTestItem { name \"b\" id 2 rectposition 0, 100, 50, 50 }", "b"},
      {"by name", "trackto \"\", \"b\", \"\", \"\"", "class CTestItem { name \"b\" id 2 rectposition 0, 100, 50, 50 }",
       "b"},
      {"only a hidden one by id, then the name", "tracking 0, 7, 0, 0 trackto \"\", \"c\", \"\", \"\"",
       "class CTestItem { name \"h\" id 7 rectposition 0, 100, 50, 50 }", "c"},
      {"only a hidden one", "tracking 0, 7, 0, 0", "class CTestItem { name \"h\" id 7 rectposition 0, 100, 50, 50 }",
       "a"},
      {"a shown item inside a hidden one", "tracking 0, 7, 0, 0",
       "class CTestItem { name \"h\" id 7 rectposition 0, 100, 50, 50 visible 1 }", "a"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    Read(std::string("class CMAVOGUI { name \"hidden page\" visible 0 ") + c.hidden + " }");
    Row(c.a);
    root->MovePointerTo(Named("a"));
    root->MoveFocus(MAVO_GUI_RIGHT);
    CMAVOGUI* under = root->GetUnderPointer();
    EXPECT_EQ(guitest::NameOf(under), c.reached);
    ASSERT_NE(under, nullptr);
    EXPECT_NE(under->GetGUIParent(), Named<CMAVOGUI>("hidden page"));
    root->DeleteAllChildren();
  }
}

TEST_F(RootTest, TheAnalogueLatchPressesOnceAndReleasesInsideTheDeadZone) {
  Read("tracking");
  Row("tracking 0, 2, 0, 0", "tracking 1, 3, 0, 0");
  root->MovePointerTo(Named("a"));
  const struct {
    CMAVOPadMapper* RootTest::*mapper;
    s8 x, y;
    const char* log;
    u32 latch;
    u32 repeat;
  } kSteps[] = {
      {&RootTest::xStick, kStick08, 0, "a:9(a) b:8(b) b:11(b)", MAVO_GUI_RIGHT_K, 1},
      {&RootTest::xStick, kStick08, 0, "", MAVO_GUI_RIGHT_K, 1},
      {&RootTest::yStick, kStick08, static_cast<s8>(-kStick08), "", MAVO_GUI_RIGHT_K, 1},  // the other axis
      {&RootTest::yStick, kStick08, 0, "", MAVO_GUI_RIGHT_K, 1},
      {&RootTest::xStick, kStick05, 0, "", MAVO_GUI_RIGHT_K, 1},
      {&RootTest::xStick, kStick01, 0, "", 0, 0},          // released
      {&RootTest::xStick, kStick05, 0, "rt:13(-)", 0, 0},  // no direction: a button
      {&RootTest::xStick, static_cast<s8>(-kStick08), 0, "b:9(b) a:8(a) a:11(a)", MAVO_GUI_LEFT_K, 1},
      {&RootTest::yStick, 0, static_cast<s8>(-kStick01), "", MAVO_GUI_LEFT_K, 1},  // not its latch
      {&RootTest::xStick, static_cast<s8>(-kStick01), 0, "", 0, 0},
      {&RootTest::yStick, 0, static_cast<s8>(-kStick08), "a:11(a)", MAVO_GUI_DOWN_K, 1},
  };
  int step = 0;
  for (const auto& s : kSteps) {
    SCOPED_TRACE(step++);
    Sticks(s.x, s.y);
    guitest::Log().clear();
    Pad(this->*s.mapper, 0);
    EXPECT_EQ(Events(), s.log);
    EXPECT_EQ(root->analogueLatch, s.latch);
    EXPECT_EQ(root->focusRepeatActive, s.repeat);
  }
  ASSERT_FALSE(rootTarget->senders.empty());
}

TEST_F(RootTest, StickAxesMoveFocusInTrackingMode) {
  Read("tracking");
  Row("tracking 0, 2, 0, 0", "tracking 1, 3, 0, 0");
  root->MovePointerTo(Named("a"));
  CMAVOPadMapper* axis = xAxis;
  const struct {
    s8 x;
    const char* under;
    u32 repeat;
  } kSteps[] = {{kStick05, "a", 0},  {kStick08, "b", 1}, {kStick08, "b", 1},
                {kStick021, "b", 1}, {kStick01, "b", 0}, {static_cast<s8>(-kStick08), "a", 1}};
  for (const auto& s : kSteps) {
    SCOPED_TRACE(s.x);
    Sticks(s.x, 0);
    Pad(axis, 0);
    EXPECT_EQ(guitest::NameOf(root->GetUnderPointer()), s.under);
    EXPECT_EQ(root->focusRepeatActive, s.repeat);
  }
}

TEST_F(RootTest, SelectBackAndOtherButtonsBecomeGuiEvents) {
  Row();
  CTestItem* b = Named("b");
  root->MovePointerTo(b);
  const struct {
    u32 input, edge;
    const char* log;
    s32 parameter;
  } kSteps[] = {
      {MAVO_GUI_LEFT_B, 1, "b:3(b)", 1},
      {MAVO_GUI_RIGHT_B, 1, "b:3(b)", 2},
      {MAVO_GUI_MIDDLE_B, 1, "b:3(b)", 3},
      {MAVO_GUI_LEFT_B, 2, "", 0},
      {MAVO_GUI_GO_BACK, 1, "b:22(b)", 0},
      {MAVO_GUI_GO_BACK, 2, "", 0},
      {77, 1, "rt:13(-)", 77},
      {77, 2, "rt:12(-)", 77},
      {77, 0, "", 0},
  };
  for (const auto& s : kSteps) {
    SCOPED_TRACE(std::to_string(s.input) + "/" + std::to_string(s.edge));
    guitest::Log().clear();
    b->events.clear();
    EXPECT_EQ(Pad(s.input, s.edge), 0);
    EXPECT_EQ(Events(), s.log);
    if (!b->events.empty()) {
      EXPECT_EQ(b->events[0].parameter, s.parameter);
      EXPECT_EQ(b->events[0].pointerX, 125.0f);
      EXPECT_EQ(b->events[0].pointerY, 25.0f);
    }
    EXPECT_EQ(root->GetPressed(), nullptr);
  }

  // Focus: 16 to the old item, then 15 to the new; buttons then go there.
  CTestItem* a = Named("a");
  a->handles = 0;
  b->handles = 0;
  CMAVOGUIEvent wants(a, MAVO_GUI_WANTS_FOCUS);
  guitest::Log().clear();
  CMAVOGUI::SendEvent(nullptr, a, &wants);
  EXPECT_EQ(Events(), "a:14(a) rt:14(a) a:15(a)");
  CMAVOGUIEvent wantsB(b, MAVO_GUI_WANTS_FOCUS);
  guitest::Log().clear();
  CMAVOGUI::SendEvent(nullptr, b, &wantsB);
  EXPECT_EQ(Events(), "b:14(b) rt:14(b) a:16(a) b:15(b)");
  EXPECT_EQ(root->GetFocused(), b);
  guitest::Log().clear();
  b->events.clear();
  b->handles = 1;
  Pad(77, 1);
  EXPECT_EQ(Events(), "b:13(b)");
  EXPECT_EQ(b->events[0].parameter, 77);
  EXPECT_EQ(b->events[0].firstObject, MapperFor(77));

  // Pad events from a device binding are not the root's; a focus request
  // that the root's event target handles goes no further.
  CMAVOPadEvent device;
  device.source = MAVO_PAD_SOURCE_DEVICE;
  device.edge = 1;
  device.mapper = MapperFor(MAVO_GUI_LEFT_B);
  guitest::Log().clear();
  EXPECT_EQ(root->OnEvent(&device), 0);
  EXPECT_EQ(Events(), "");
  rootTarget->handles = 1;
  EXPECT_EQ(root->OnEvent(&wants), 1);
  EXPECT_EQ(Events(), "rt:14(a)");
  EXPECT_EQ(root->GetFocused(), b);

  // A click with nothing under the pointer does nothing.
  rootTarget->handles = 0;
  root->flag = MAVO_GUI_NO_HIT;
  root->MovePointerToPosition(400, 400);
  EXPECT_EQ(root->GetUnderPointer(), nullptr);
  guitest::Log().clear();
  Pad(MAVO_GUI_LEFT_B, 1);
  Pad(MAVO_GUI_GO_BACK, 1);
  EXPECT_EQ(Events(), "");
}

TEST_F(RootTest, DisabledInputStopsThePointerButNotLayoutOrTrackto) {
  Row();
  root->inputEnabled = 0;
  EXPECT_EQ(Pad(MAVO_GUI_RIGHT_K, 1), 0);
  EXPECT_EQ(root->dpadVelocityX, 0.0f);
  root->dpadVelocityX = 4.0f;
  Named("c")->rectposition.x = 400;
  Read("trackto \"c\"");
  Frame();
  EXPECT_EQ(Named("c")->screenRect.x, 400.0f);
  EXPECT_EQ(root->pointerX, 425.0f);
  EXPECT_EQ(root->tracktoName.Length(), 0u);
  Frame();
  EXPECT_EQ(root->pointerX, 425.0f);

  root->inputEnabled = 1;
  root->tracktoName = CMAVOString("nothing by this name");
  Frame();
  EXPECT_EQ(root->pointerX, 429.0f);
  EXPECT_EQ(root->tracktoName.Length(), 0u);
}

// A player's root stopped by its page keeps its links: idle (both stage
// masks 0) a press must not click the item still under its pointer, nor a
// direction move its focus; one mask set again and the pads work.
TEST_F(RootTest, AnIdleRootIgnoresItsPadsUntilAStageMaskIsSetAgain) {
  Row();
  CTestItem* b = Named("b");
  root->MovePointerTo(b);
  root->trackingMode = 1;
  const u16 enable = root->GetEnableStage();
  const u16 propagate = root->propagatestage;
  root->SetEnableStage(0);
  root->propagatestage = 0;
  guitest::Log().clear();
  const u32 presses[] = {MAVO_GUI_LEFT_B, MAVO_GUI_GO_BACK, MAVO_GUI_RIGHT_K, MAVO_GUI_LEFT_K, 77};
  for (const u32 input : presses) {
    EXPECT_EQ(Pad(input, 1), 0);
    Pad(input, 2);
  }
  EXPECT_EQ(Events(), "");
  EXPECT_EQ(root->GetUnderPointer(), b);
  EXPECT_EQ(root->focusRepeatActive, 0u);

  for (const bool enableOnly : {true, false}) {
    SCOPED_TRACE(enableOnly ? "enable stage" : "propagate stage");
    root->SetEnableStage(enableOnly ? enable : 0);
    root->propagatestage = enableOnly ? 0 : propagate;
    guitest::Log().clear();
    Pad(MAVO_GUI_LEFT_B, 1);
    EXPECT_EQ(Events(), "b:3(b)");
  }
  root->SetEnableStage(enable);
}

TEST_F(RootTest, ItemsMovingUnderARestingPointerAreEnteredAndLeft) {
  Read("class CTestItem { name \"x\" rectposition 0, 0, 10, 10 }");
  root->flag = MAVO_GUI_NO_HIT;
  CTestItem* x = Named("x");
  x->handles = 1;
  Frame();
  root->MovePointerToPosition(5, 5);
  // The pointer step comes before the layout pass: an item's move shows in
  // the events of the frame after.
  const struct {
    f32 itemX;
    const char* log;
  } kFrames[] = {{0, "x:7(x)"}, {100, "x:7(x)"}, {100, "x:9(x)"}, {100, ""}, {0, ""}, {0, "x:8(x)"}, {0, "x:7(x)"}};
  for (const auto& f : kFrames) {
    x->rectposition.x = f.itemX;
    guitest::Log().clear();
    Frame();
    EXPECT_EQ(Events(), f.log);
  }
}

TEST_F(RootTest, AClickHandlerThatMovesThePointerDragsThePressedItem) {
  Row();
  CTestItem* a = Named("a");
  root->MovePointerTo(a);
  a->action = [this](CTestItem*, CMAVOGUIEvent* e) {
    if (e->code == MAVO_GUI_CLICK) root->MovePointerTo(Named("c"));
    return 1;
  };
  guitest::Log().clear();
  Pad(MAVO_GUI_LEFT_B, 1);
  EXPECT_EQ(Events(), "a:3(a) a:6(a)");
  EXPECT_EQ(a->events.back().deltaX, 200.0f);
  EXPECT_EQ(root->GetUnderPointer(), a);
  guitest::Log().clear();
  Frame();
  EXPECT_EQ(Events(), "a:9(a) c:8(c)");
}

TEST_F(RootTest, TheCursorItemIsDrawnLastAndNeverHit) {
  Read(
      "class CTestItem { name \"cursor\" id $9999 rectposition 0, 0, 8, 8 }\n"
      "class CTestItem { name \"panel\" rectposition 0, 0, 300, 300 class CTestItem { name \"deep\" } }");
  Frame();
  root->MovePointerToPosition(40, 30);
  root->UpdateCursorSprite();
  CTestItem* cursor = Named("cursor");
  EXPECT_EQ(root->Last(), cursor);
  EXPECT_EQ(cursor->rectposition.x, 40.0f);
  EXPECT_EQ(cursor->rectposition.y, 30.0f);
  Frame();
  EXPECT_EQ(guitest::NameOf(root->GetUnderPointer()), "panel");

  // A cursor deeper in the tree is moved up to the root's end.
  cursor->id = 0;
  Named("deep")->id = 0x9999;
  root->UpdateCursorSprite();
  EXPECT_EQ(root->Last(), Named("deep"));
}

TEST_F(RootTest, TheRootSetsAScreenCameraAndClearsBeforeItsTreeIsDrawn) {
  auto* renderer = new guitest::RendererDouble();
  CMAVONDLInterface::Get()->renderer = renderer;  // held until the fixture's end
  Read("background 0.25, 0.5, 1 clear 5");
  EXPECT_EQ(root->RunStage2(MAVO_ALLSTAGES, 0), 0);
  EXPECT_EQ(guitest::Join(renderer->calls), "camera|background 0.250000 0.500000 1.000000|clear all 5");
  const std::vector<f32> kCamera = {0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0};
  EXPECT_EQ(renderer->camera, kCamera);
  EXPECT_TRUE(renderer->frustum == NiCameraFrustum(-1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 10.0f));
  EXPECT_TRUE(renderer->port == NiRect(0.0f, 1.0f, 1.0f, 0.0f));

  renderer->calls.clear();
  Read("clear 0");
  root->PreRender(0);
  EXPECT_EQ(guitest::Join(renderer->calls), "camera");
}

TEST_F(RootTest, ReleaseItemClearsTheLinksAndStopsTheRepeat) {
  Read("tracking");
  Row("tracking 0, 2, 0, 0");
  root->MovePointerTo(Named("a"));
  CMAVOGUIEvent wants(Named("b"), MAVO_GUI_WANTS_FOCUS);
  root->OnEvent(&wants);
  Pad(MAVO_GUI_RIGHT_K, 1);
  EXPECT_EQ(root->focusRepeatActive, 1u);
  root->ReleaseItem(Named("a"));
  EXPECT_EQ(root->GetFocused(), Named("b"));
  EXPECT_EQ(root->GetUnderPointer(), Named("b"));
  EXPECT_EQ(root->focusRepeatActive, 0u);
  root->ReleaseItem(Named("b"));
  EXPECT_EQ(root->GetFocused(), nullptr);
  EXPECT_EQ(root->GetUnderPointer(), nullptr);
  // Links clear themselves when their item dies.
  root->MovePointerTo(Named("c"));
  delete Named("c");
  EXPECT_EQ(root->GetUnderPointer(), nullptr);
}

TEST_F(RootTest, TheTraceReportsRootEventsAndFocusChanges) {
  static std::vector<std::string> lines;
  lines.clear();
  Row();
  const zmtest::HooksGuard<MAVOGUIHooks> traced(MAVOGetGUIHooks());
  MAVOGetGUIHooks().trace = [](const char* line) { lines.push_back(line); };
  root->MovePointerTo(Named("b"));
  Pad(MAVO_GUI_LEFT_B, 1);
  CMAVOGUIEvent wants(Named("b"), MAVO_GUI_WANTS_FOCUS);
  root->OnEvent(&wants);
  EXPECT_EQ(guitest::Join(lines),
            "gui event 9 item \"c\" id 3 param 0|gui event 8 item \"b\" id 2 param 0|gui event 3 item \"b\" id 2 param "
            "1|gui focus \"\" -> \"b\"|"
            "gui event 15 item \"b\" id 2 param 0");
}

TEST_F(RootTest, AFrameOverAnUnchangedTreeAllocatesNothing) {
  // 20 panels of 15 items in three levels.
  for (int p = 0; p < 20; ++p) {
    auto* panel = static_cast<CMAVOGUI*>(CMAVOGUI::Create(root));
    panel->rectposition = CMAVOGUIArea(static_cast<f32>(p * 30), 10, 30, 400);
    panel->alignarea = MAVO_ALIGN_EXPAND_BOTTOM;
    for (int i = 0; i < 7; ++i) {
      auto* row = static_cast<CMAVOGUI*>(CMAVOGUI::Create(panel));
      row->rectposition = CMAVOGUIArea(2, static_cast<f32>(i * 50), 26, 40);
      row->alignarea = MAVO_ALIGN_PERCENT_WIDTH;
      row->rectpercent = CMAVOGUIRect(50, 0, 0, 0);
      auto* leaf = static_cast<CMAVOGUI*>(CMAVOGUI::Create(row));
      leaf->rectposition = CMAVOGUIArea(1, 1, 10, 10);
    }
  }
  Pad(MAVO_GUI_RIGHT_K, 1);
  Pad(MAVO_GUI_DOWN_K, 1);
  Frame();
  CMAVOAllocTracker* tracker = CMAVOAllocTracker::Get();
  const u32 before = tracker->GetAllocCount();
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(tracker->GetAllocCount(), before);
  EXPECT_EQ(root->pointerX, 44.0f);
}

}  // namespace
