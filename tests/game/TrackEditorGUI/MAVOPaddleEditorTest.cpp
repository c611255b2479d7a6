// The paddle page: tagging event and lane links, the link texts and lists,
// deleting paddles with the question, and the attach source's end.
#include "tests/game/TrackEditorGUI/piece_editor_test_support.h"

namespace {

using piecetest::EditorPagesTest;

// Both helpers work through the page's button presses, so attaching is real page state: AttachOn
// switches it on for one paddle, and each later TagAt adds to or changes that paddle's links until
// attaching ends or the source is deleted.
class PaddlePagesTest : public EditorPagesTest {
 public:
  // A paddle at the position on the selected piece and lane, made the
  // attach source.
  CZMPickUp* AttachOn(s32 position) {
    CZMPickUp* paddle = PlacePaddle(position);
    // EXPECT instead of ASSERT, because the fatal form returns without a value and does not
    // compile in a function that returns a pointer.
    EXPECT_NE(paddle, nullptr);
    PagePress(paddles, "Set paddle action attaching");
    EXPECT_TRUE(paddles->IsAttaching());
    return paddle;
  }
  // "Tag event" with the entry selected at the position.
  void TagAt(s32 position, s32 entry) {
    // The pointer stays at this position after the press, so a test that then wants the paddle
    // itself has to set positionIndex back.
    paddles->positionIndex = position;
    events->selectedEntry = entry;
    PagePress(paddles, "Tag event");
  }
};

TEST_F(PaddlePagesTest, TaggingAnObjectTwiceKeepsOneLinkWithTheSecondAction) {
  TwoLaneChain({2011, 2011});
  EnterMode(CMAVOPieceEditor::kModePaddles, 9101);
  CZMPickUp* barrier = PlaceEvent(9001, 6);
  ASSERT_NE(barrier, nullptr);
  CZMPickUp* paddle = AttachOn(2);
  TagAt(6, 9101);
  EXPECT_EQ(paddles->GetEventLinkText(0), std::string(barrier->name.c_str()) + " : Enable");
  TagAt(6, 9102);
  // The second tag finds the link by its target and rewrites its action: 9101 gave Enable, 9102
  // turns the same link into Toggle, event number 2.
  const auto links = CMAVOPaddleEditor::EventLinks(paddle);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(std::string(links[0]->name.c_str()), "Event - Toggle");
  EXPECT_EQ(links[0]->eventNumber, 2);
  EXPECT_EQ(std::string(links[0]->targetName.c_str()), barrier->name.c_str());
  // The source itself is no target.
  TagAt(2, 9100);
  EXPECT_EQ(CMAVOPaddleEditor::EventLinks(paddle).size(), 1u);
}

TEST_F(PaddlePagesTest, TaggingALaneNamesThePieceAndKeepsOneLinkPerLane) {
  Chain(std::vector<s32>(12, 2011), false);
  EnterMode(CMAVOPieceEditor::kModePaddles, 9101, 12, 1);
  // The attribute has to be set before tagging, since a lane without one is refused; 3 reads as
  // "Boost" in the link text.
  ASSERT_TRUE(Piece(12)->SetLaneAttribute(1, 3));
  CZMPickUp* paddle = AttachOn(2);
  TagAt(5, 9101);
  TagAt(5, 9101);
  const auto links = CMAVOPaddleEditor::LaneLinks(paddle);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(std::string(Piece(12)->name.c_str()), "12");
  // Lane indices count from 0 and the text counts from 1, so lane 1 appears as "Lane : 2".
  EXPECT_EQ(paddles->GetLaneLinkText(0), "Piece : 12 - Lane : 2 - Boost");
  // Each entry's attribute on a boost lane.
  struct Case {
    s32 entry, attribute;
  };
  // 9100 stores 2 (Off), 9101 the lane's own attribute 3 and 9102 stores -1 (Toggle); 9103 and
  // 9104 store 0, which has no action text. Each case overwrites the one link left by the case
  // before.
  for (const Case& c : {Case{9100, 2}, Case{9101, 3}, Case{9102, -1}, Case{9103, 0}, Case{9104, 0}}) {
    // Set afresh for each case, so that the change made by 9102, from 5 to 2, cannot leak into the
    // cases after it.
    Piece(12)->SetLaneToggledAttribute(1, 5);
    TagAt(5, c.entry);
    const auto now = CMAVOPaddleEditor::LaneLinks(paddle);
    ASSERT_EQ(now.size(), 1u) << c.entry;
    EXPECT_EQ(now[0]->attribute, c.attribute) << c.entry;
    EXPECT_EQ(now[0]->lane, 1) << c.entry;
    EXPECT_EQ(Piece(12)->GetLink(1)->toggledAttribute, c.entry == 9102 ? 2 : 5) << c.entry;
  }
  // A lane without an attribute gets no link.
  plugin->SetCurrentLane(0);
  // The one link counted below is still that of lane 1; lane 0 was never given an attribute.
  TagAt(5, 9101);
  EXPECT_EQ(CMAVOPaddleEditor::LaneLinks(paddle).size(), 1u);
}

TEST_F(PaddlePagesTest, ANinthLinkOfAKindIsRefused) {
  TwoLaneChain({2011, 2011});
  EnterMode(CMAVOPieceEditor::kModePaddles, 9101);
  for (s32 position = 1; position <= 9; ++position) ASSERT_NE(PlaceEvent(9001, position), nullptr);
  // Position 0 keeps the paddle clear of the nine barriers at 1 to 9, so every tag meets a barrier
  // and not the source.
  CZMPickUp* paddle = AttachOn(0);
  for (s32 position = 1; position <= 9; ++position) TagAt(position, 9100);
  EXPECT_EQ(CMAVOPaddleEditor::EventLinks(paddle).size(), 8u);
  // Tagging selects the last entry of the list.
  EXPECT_EQ(editor->paddleListSelected[0], 7);
}

TEST_F(PaddlePagesTest, LinkTextsNameTheTargetAndTheAction) {
  // The text functions need only a dispatcher with its fields set, so no track, paddle or page is
  // built here.
  auto* holder = CMAVOKelScript::Create(top);
  auto* event = static_cast<CMAVOGeneralDispatcher*>(CMAVOGeneralDispatcher::Create(holder));
  event->targetName = CMAVOString("BarrierLeft1");
  // Numbers 0 to 4 have an action word; 7 stands for an unknown number, which leaves the name and
  // the separator with nothing after them.
  const std::pair<s32, const char*> events[] = {{0, "BarrierLeft1 : Disable"},  {1, "BarrierLeft1 : Enable"},
                                                {2, "BarrierLeft1 : Toggle"},   {3, "BarrierLeft1 : Deactivate"},
                                                {4, "BarrierLeft1 : Activate"}, {7, "BarrierLeft1 : "}};
  for (const auto& [number, text] : events) {
    event->eventNumber = number;
    EXPECT_EQ(CMAVOPaddleEditor::EventLinkText(event), text);
  }
  auto* lane =
      static_cast<CZMChangeLaneAttributeEventDispatcher*>(CZMChangeLaneAttributeEventDispatcher::Create(holder));
  lane->targetName = CMAVOString("12");
  lane->lane = 1;
  const std::pair<s32, const char*> lanes[] = {
      {3, "Piece : 12 - Lane : 2 - Boost"}, {4, "Piece : 12 - Lane : 2 - Slow"},
      {5, "Piece : 12 - Lane : 2 - Lock"},  {6, "Piece : 12 - Lane : 2 - Magnetic"},
      {2, "Piece : 12 - Lane : 2 - Off"},   {-1, "Piece : 12 - Lane : 2 - Toggle"},
      {0, "Piece : 12 - Lane : 2"},
  };
  for (const auto& [attribute, text] : lanes) {
    lane->attribute = attribute;
    EXPECT_EQ(CMAVOPaddleEditor::LaneLinkText(lane), text);
  }
}

TEST_F(PaddlePagesTest, DeletingAPaddleWithLinksAsksFirst) {
  TwoLaneChain({2011, 2011});
  ReadMessageBox();
  EnterMode(CMAVOPieceEditor::kModePaddles, 9100);
  // Without links: gone at once.
  ASSERT_NE(PlacePaddle(2), nullptr);
  PagePress(paddles, "Delete paddle");
  EXPECT_EQ(CountObjects(), 0);
  EXPECT_EQ(editor->questionOpen, 0u);
  // With links: the question; "Mode 1" held does nothing.
  ASSERT_NE(PlaceEvent(9001, 6), nullptr);
  CZMPickUp* paddle = AttachOn(2);
  TagAt(6, 9100);
  PagePress(paddles, "Set paddle action attaching");
  // The pad manager runs before the groups so that the mappers see the new buttons in the same
  // call.
  auto holdMode1 = [&](u16 buttons) {
    pads.Connect(0, buttons);
    padManager->RunStage1(MAVO_ALLSTAGES, 0);
    groups->RunStage1(MAVO_ALLSTAGES, 0);
  };
  holdMode1(PAD_TRIGGER_L);
  // Without this check, a mapper that never went down would make the missing question below prove
  // nothing.
  ASSERT_NE(FindMapper("Mode 1")->IsDown(), 0u);
  PagePress(paddles, "Delete paddle");
  EXPECT_EQ(editor->questionOpen, 0u);
  holdMode1(0);
  // TagAt left the pointer on the barrier at 6; the delete acts on the paddle at the pointer, so
  // it goes back to 2.
  paddles->positionIndex = 2;
  PagePress(paddles, "Delete paddle - joypad");
  ASSERT_EQ(editor->questionOpen, 1u);
  EXPECT_EQ(editor->questionKind, 4);
  auto* box = static_cast<CMAVOGUI*>(
      CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("message_box_general"), CMAVOGUI::ms_classId, 1));
  ASSERT_NE(box, nullptr);
  auto* title = static_cast<CMAVOGUIText*>(box->FindByName(CMAVOString("message_title")));
  auto* message = static_cast<CMAVOGUIText*>(box->FindByName(CMAVOString("message_text")));
  ASSERT_NE(title, nullptr);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(std::string(title->GetKey().c_str()), "Delete Paddle ?");
  EXPECT_EQ(std::string(message->GetKey().c_str()), "Warning - all attached links will be lost !");
  EXPECT_TRUE(editor->IsBusy());
  // No: the paddle stays, the box closes, the lists fill again.
  editor->paddleListShown[0] = 3;
  ClickItem(editor->questionYesId + 1);
  EXPECT_EQ(editor->questionOpen, 0u);
  EXPECT_FALSE(box->IsVisible());
  EXPECT_EQ(editor->paddleListShown[0], 0);
  EXPECT_EQ(CountObjects(), 2);
  // Yes: the paddle and its links go.
  PagePress(paddles, "Delete paddle");
  ASSERT_EQ(editor->questionOpen, 1u);
  ClickItem(editor->questionYesId);
  EXPECT_EQ(editor->questionOpen, 0u);
  EXPECT_EQ(editor->questionKind, 0);
  // The barrier is what remains: deleting a paddle takes its links but not the objects they name.
  EXPECT_EQ(CountObjects(), 1);
  EXPECT_EQ(paddles->PaddleAtPointer(), nullptr);
  (void)paddle;
}

// The paddle in question goes before the answer: yes deletes nothing.
TEST_F(PaddlePagesTest, AConfirmedDeleteWhosePaddleWentDeletesNothing) {
  TwoLaneChain({2011, 2011});
  ReadMessageBox();
  EnterMode(CMAVOPieceEditor::kModePaddles, 9100);
  ASSERT_NE(PlaceEvent(9001, 6), nullptr);
  CZMPickUp* paddle = AttachOn(2);
  TagAt(6, 9100);
  PagePress(paddles, "Set paddle action attaching");
  paddles->positionIndex = 2;
  PagePress(paddles, "Delete paddle");
  ASSERT_EQ(editor->questionOpen, 1u);
  // Deleted behind the open question, so the answer must not reach the paddle through an old
  // pointer. The count of 1 below is the barrier, which must not be deleted in its place.
  delete paddle;
  ClickItem(editor->questionYesId);
  EXPECT_EQ(editor->questionOpen, 0u);
  EXPECT_EQ(CountObjects(), 1);
}

TEST_F(PaddlePagesTest, AttachingEndsWithItsSource) {
  TwoLaneChain({2011, 2011});
  EnterMode(CMAVOPieceEditor::kModePaddles, 9101);
  CZMPickUp* paddle = AttachOn(2);
  paddles->PreStage1(0);
  EXPECT_TRUE(Visible(9199));
  EXPECT_EQ(Colour(9199), (std::vector<f32>{0.0f, 0.0f, 1.0f, 1.0f}));
  delete paddle;
  // Attaching ends at once with the source, while the indicator 9199 follows only at the next
  // PreStage1.
  EXPECT_FALSE(paddles->IsAttaching());
  paddles->PreStage1(0);
  EXPECT_FALSE(Visible(9199));
  // With no source there is no paddle to take a link, and the press has to pass without harm.
  TagAt(6, 9100);
  events->selectedEntry = 9101;
  // With attaching over, stepping from the action entry 9101 leaves the actions and lands on 8001.
  events->StepObjectSelection(3, false);
  EXPECT_EQ(events->selectedEntry, 8001);
}

TEST_F(PaddlePagesTest, TheListsShowTheLinksOfThePaddleAtThePointer) {
  Chain({2011, 2011}, false);
  EnterMode(CMAVOPieceEditor::kModePaddles, 9101, 1, 1);
  ASSERT_TRUE(Piece(1)->SetLaneAttribute(1, 3));
  ASSERT_TRUE(Piece(2)->SetLaneAttribute(1, 5));
  ASSERT_NE(PlaceEvent(9001, 6), nullptr);
  CZMPickUp* paddle = AttachOn(2);
  TagAt(6, 9100);
  TagAt(8, 9101);
  // The source stays on piece 1 while the current piece changes, so one paddle can collect links
  // to lanes of several pieces.
  plugin->SetCurrentPieceId(2);
  TagAt(8, 9100);
  plugin->SetCurrentPieceId(1);
  PagePress(paddles, "Set paddle action attaching");
  paddles->positionIndex = 2;
  EditorFrame();
  EXPECT_EQ(Text(3), "Name - ");
  EXPECT_EQ(Text(31), paddle->name.c_str());
  EXPECT_EQ(Text(41), "1");
  EXPECT_TRUE(DialogShown(CMAVOPaddleEditor::kEventListDialog));
  EXPECT_TRUE(DialogShown(CMAVOPaddleEditor::kLaneListDialog));
  // Links are listed in the order they were tagged. Piece 2 shows "Off" although its lane holds 5,
  // because 9100 stores 2 whatever the lane has.
  EXPECT_EQ(ListTexts(1001), (std::vector<std::string>{"Piece : 1 - Lane : 2 - Boost", "Piece : 2 - Lane : 2 - Off"}));
  // Tagging selected the last; stepping wraps; deleting one of two selects
  // the first.
  EXPECT_EQ(editor->paddleListSelected[1], 1);
  // With two entries the index goes from 1 round to 0, back round to 1, then down to 0, which
  // leaves the boost link selected for the delete.
  editor->StepPaddleList(1, +1);
  EXPECT_EQ(editor->paddleListSelected[1], 0);
  editor->StepPaddleList(1, -1);
  EXPECT_EQ(editor->paddleListSelected[1], 1);
  editor->StepPaddleList(1, -1);
  EXPECT_EQ(editor->paddleListSelected[1], 0);
  // The argument picks the list, 1 being the lane links; the entry removed is the selected one,
  // here index 0.
  editor->DeletePaddleListEntry(1);
  EXPECT_EQ(CMAVOPaddleEditor::LaneLinks(paddle).size(), 1u);
  EXPECT_EQ(editor->paddleListSelected[1], 0);
  EditorFrame();
  EXPECT_EQ(ListTexts(1001), (std::vector<std::string>{"Piece : 2 - Lane : 2 - Off"}));
  // The last lane link deleted: the list hides at the next status update,
  // and stepping or deleting on the empty list keeps index 0.
  editor->DeleteSelectedLaneLink();
  EXPECT_TRUE(CMAVOPaddleEditor::LaneLinks(paddle).empty());
  EditorFrame();
  EXPECT_FALSE(DialogShown(CMAVOPaddleEditor::kLaneListDialog));
  EXPECT_TRUE(DialogShown(CMAVOPaddleEditor::kEventListDialog));
  editor->StepLaneLink(false);
  EXPECT_EQ(editor->paddleListSelected[1], 0);
  editor->DeleteSelectedLaneLink();
  // With a single event link only index 0 is valid; -1 and 1 lie just outside on either side and
  // must remove nothing.
  paddles->RemoveEventLinkAt(-1);
  paddles->RemoveEventLinkAt(1);
  EXPECT_EQ(CMAVOPaddleEditor::EventLinks(paddle).size(), 1u);
  // Outside mode 5 a window change hides both.
  editor->editMode = CMAVOPieceEditor::kModeEvents;
  // The event link still exists, so the list hides because of the mode and not because it is
  // empty.
  editor->ShowWindow(400, 0);
  EXPECT_FALSE(DialogShown(CMAVOPaddleEditor::kEventListDialog));
}

}  // namespace
