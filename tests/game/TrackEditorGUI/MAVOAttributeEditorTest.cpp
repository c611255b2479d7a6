// The lane attribute page: the entries' values, deleting with the paddles'
// lane links, the stick latch, the busy editor and the status lines.
#include "game/TrackEditorGUI/MAVOAttributeEditor.h"

#include "tests/game/TrackEditorGUI/piece_editor_test_support.h"

namespace {

using piecetest::EditorPagesTest;

class AttributePageTest : public EditorPagesTest {
 protected:
  void SetUp() override {
    EditorPagesTest::SetUp();
    attributes = static_cast<CMAVOAttributeEditor*>(CMAVOAttributeEditor::Create(top));
    attributes->FindLinks();
    editor->FindLinks();
    plugin->FindPages();
    Chain({2011, 2011, 2011}, false);
    // Named by their ids, as the edit plugin names the pieces it adds.
    for (s32 id = 1; id <= 3; ++id) Piece(id)->name = CMAVOString(std::to_string(id).c_str());
    EnterMode(CMAVOPieceEditor::kModeLaneAttributes, 8001, 2, 1);
  }

 public:
  s32 Attribute(u32 pieceId, s32 lane) { return Piece(pieceId)->GetLaneAttribute(lane); }
  // A lane link on a paddle of its own, to the lane of the named piece.
  CZMPickUp* LinkedPaddle(const char* piece, s32 lane) {
    Read(std::string("class CZMPickUp{ name \"P") + piece + std::to_string(lane) +
         "\" catagory pickup_switch class CZMChangeLaneAttributeEventDispatcher{ target \"" + piece + "\" lane " +
         std::to_string(lane) + " attribute 4 } }");
    CZMPickUp* paddle = nullptr;
    for (CMAVOKel* child = top->Last(); child != nullptr && paddle == nullptr; child = top->Prev(child)) {
      if (child->IsA(CZMPickUp::ms_classId)) paddle = static_cast<CZMPickUp*>(child);
    }
    return paddle;
  }
  int StickEvent(s32 x, s32 y) {
    CMAVOPadEvent event = DeviceEvent(MAVO_PAD_KIND_PAD, MAVO_PAD_INPUT_ANALOGUE);
    event.SetAxes(x, y);
    event.axisSet = 2;
    event.recordIndex = 1;
    return attributes->OnEvent(&event);
  }

  CMAVOAttributeEditor* attributes = nullptr;
};

TEST_F(AttributePageTest, EachEntrySetsItsValueAndOtherEntriesChangeNothing) {
  struct Case {
    s32 entry, value;
  };
  for (const Case& c : {Case{8002, 4}, Case{8003, 5}, Case{8004, 6}, Case{8005, 2}, Case{8001, 3}, Case{9001, 3}}) {
    events->selectedEntry = c.entry;
    EXPECT_EQ(PagePress(attributes, "Place lane attribute - joypad"), 1) << c.entry;
    EXPECT_EQ(Attribute(2, 1), c.value) << c.entry;
    EXPECT_EQ(attributes->selectedEntry, u32(c.entry));
  }
  EXPECT_EQ(CMAVOAttributeEditor::ValueOfEntry(8006), 0);
  EXPECT_EQ(Attribute(2, 0), 2) << "the other lane";
  // Outside mode 4 the actions do nothing.
  editor->editMode = CMAVOPieceEditor::kModeEvents;
  events->selectedEntry = 8004;
  PagePress(attributes, "Place lane attribute");
  EXPECT_EQ(Attribute(2, 1), 3);
}

TEST_F(AttributePageTest, WithoutAnEventPagePlacingSetsBoost) {
  delete events;
  events = nullptr;
  attributes->selectedEntry = 8003;
  attributes->ResetSelection();
  PagePress(attributes, "Place lane attribute - mouse");
  EXPECT_EQ(Attribute(2, 1), 3);
  // No selected piece: nothing.
  plugin->SetCurrentPieceId(40);
  attributes->PlaceAttribute();
  attributes->DeleteAttribute();
  EXPECT_EQ(Attribute(2, 1), 3);
}

TEST_F(AttributePageTest, DeletingTakesOffTheAttributeAndThisLanesLinksOnly) {
  ASSERT_TRUE(Piece(2)->SetLaneAttribute(1, 4));
  ASSERT_TRUE(Piece(2)->SetLaneAttribute(0, 4));
  CZMPickUp* thisLane = LinkedPaddle("2", 1);
  CZMPickUp* otherLane = LinkedPaddle("2", 0);
  CZMPickUp* otherPiece = LinkedPaddle("3", 1);
  ASSERT_NE(thisLane, nullptr);
  EXPECT_EQ(attributes->CountAttributeActions(), 1);
  EXPECT_TRUE(attributes->HasAttribute());
  EXPECT_STREQ(attributes->GetAttributeName(), "Slow");
  PagePress(attributes, "Delete lane attribute - joypad");
  EXPECT_EQ(Attribute(2, 1), 2);
  EXPECT_FALSE(attributes->HasAttribute());
  EXPECT_STREQ(attributes->GetAttributeName(), " ");
  EXPECT_EQ(CMAVOPaddleEditor::LaneLinks(thisLane).size(), 0u);
  EXPECT_EQ(CMAVOPaddleEditor::LaneLinks(otherLane).size(), 1u);
  EXPECT_EQ(CMAVOPaddleEditor::LaneLinks(otherPiece).size(), 1u);
  EXPECT_EQ(attributes->CountAttributeActions(), 0);
  plugin->SetCurrentLane(0);
  EXPECT_EQ(attributes->CountAttributeActions(), 1);
}

TEST_F(AttributePageTest, TheStickStepsTheObjectsWindowOncePerDeflection) {
  events->selectedEntry = 8002;
  EXPECT_EQ(StickEvent(-60, 0), 1);
  EXPECT_EQ(events->selectedEntry, 8001);
  StickEvent(-90, 0);
  StickEvent(-90, 30);
  EXPECT_EQ(events->selectedEntry, 8001) << "held: no further step";
  StickEvent(0, 30);
  EXPECT_EQ(events->selectedEntry, 8001) << "y waits for its own return";
  StickEvent(0, 0);
  StickEvent(-60, 0);
  EXPECT_EQ(events->selectedEntry, 8004);
  // The frame takes the event page's entry and highlights its icon.
  StickEvent(0, 0);
  attributes->PreStage1(0);
  EXPECT_EQ(attributes->selectedEntry, 8004u);
  EXPECT_EQ(Colour(8004), (std::vector<f32>{1.0f, 1.0f, 0.0f, 1.0f}));
}

// Window 400's three pages each get pad 1's sticks every frame from a
// dispatcher of their own, in the editor script's order, and each acts only
// in its own mode. A step into another page's mode must not let that page
// step again on the same deflection, in the same frame or the next.
TEST_F(AttributePageTest, OneCStickDeflectionStepsTheObjectsWindowOnceWhateverPageItLeadsTo) {
  std::string dispatchers;
  for (const char* page : {"Track Event Editor", "Track Paddle Editor", "Track Lane Attribute Editor"}) {
    dispatchers += std::string("class CMAVOPadEventDispatcher{ target \"") + page +
                   "\" generalevent pad, 1, both eventallways }\n";
  }
  zmtest::ReadScript(dispatchers, groups);
  struct Case {
    s32 mode, from;
    s8 x, y;  // the C stick as the pad reads it: up is positive
    s32 to, toMode;
  };
  const Case cases[] = {
      {CMAVOPieceEditor::kModeEvents, 9004, 0, -127, 8001, CMAVOPieceEditor::kModeLaneAttributes},
      {CMAVOPieceEditor::kModeLaneAttributes, 8001, 0, -127, 9101, CMAVOPieceEditor::kModePaddles},
      {CMAVOPieceEditor::kModeLaneAttributes, 8001, 0, 127, 9004, CMAVOPieceEditor::kModeEvents},
      {CMAVOPieceEditor::kModeEvents, 9001, 0, 127, 9104, CMAVOPieceEditor::kModePaddles},
      {CMAVOPieceEditor::kModePaddles, 9104, 0, -127, 9001, CMAVOPieceEditor::kModeEvents},
      {CMAVOPieceEditor::kModeLaneAttributes, 8004, 127, 0, 8001, CMAVOPieceEditor::kModeLaneAttributes},
  };
  for (const Case& c : cases) {
    EnterMode(c.mode, c.from, 2, 1);
    // Held two frames, then centred two.
    for (bool held : {true, true, false, false}) {
      pads.Connect(0);
      pads.ports[0].substickX = held ? c.x : 0;
      pads.ports[0].substickY = held ? c.y : 0;
      padManager->RunStage1(MAVO_ALLSTAGES, 0);
      groups->RunStage1(MAVO_ALLSTAGES, 0);
    }
    EXPECT_EQ(events->selectedEntry, c.to) << "from " << c.from;
    EXPECT_EQ(editor->editMode, c.toMode) << "from " << c.from;
  }
}

TEST_F(AttributePageTest, ABusyEditorLeavesTheEventsToOthers) {
  for (u32* flag : {&editor->questionOpen, &editor->menuOpen, &editor->testDriving}) {
    *flag = 1;
    EXPECT_EQ(PagePress(attributes, "Place lane attribute"), 0);
    EXPECT_EQ(StickEvent(-60, 0), 0);
    *flag = 0;
  }
  EXPECT_EQ(Attribute(2, 1), 2);
  EXPECT_EQ(events->selectedEntry, 8001);
}

TEST_F(AttributePageTest, ThePieceEditorsStatusNamesTheLanesAttributeAndItsLinks) {
  ASSERT_TRUE(Piece(2)->SetLaneAttribute(1, 5));
  LinkedPaddle("2", 1);
  LinkedPaddle("2", 1);
  editor->UpdateStatus();
  EXPECT_EQ(Text(3), "Name : ");
  EXPECT_EQ(Text(31), "Lane lock");
  EXPECT_EQ(Text(4), "Paddles : ");
  EXPECT_EQ(Text(41), "2");
}

}  // namespace
