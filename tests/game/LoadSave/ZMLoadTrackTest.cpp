// The shared message box over the program's compiled-in message-box script:
// the root it opens under, the buttons by the keys given, the owner, closing
// and parking, attaching, no box, and a script lacking a part.
#include "game/LoadSave/ZMLoadTrack.h"

#include "engine/Game/mavocontextgame.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "game/core/ZMStartUpData.h"
#include "tests/game/FrontEnd/frontend_test_support.h"

namespace {

using frontendtest::FrontEndTest;

// The trace hook is a plain function that carries no test object, so the lines go to one static
// list shared by the tests. SetUp has to empty it, or lines of an earlier test would stay.
std::vector<std::string>& BoxTrace() {
  static std::vector<std::string> lines;
  return lines;
}
void KeepBoxTrace(const char* line) {
  const std::string text = line;
  // Searching back from position 0 is a prefix test: "gui message box closed" is kept, a "gui card
  // load" line is not.
  if (text.rfind("gui message box", 0) == 0) BoxTrace().push_back(text);
}

class MessageBoxTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    // The box's root as the start-up makes it; the box's script reopens it.
    Read(R"(class CMAVOGUIRoot { name "message box gui" clear clear_stencil | clear_zbuffer | clear_backbuffer
                                 background 1.0, 1.0, 1.0 })");
    Read(kZMMessageBoxScript);
    boxRoot = Global<CMAVOGUIRoot>("message box gui", CMAVOGUIRoot::ms_classId);
    box = Global<CMAVOGUIAutoIcon>("message_box_general", CMAVOGUIAutoIcon::ms_classId);
    ASSERT_NE(boxRoot, nullptr);
    ASSERT_NE(box, nullptr);
    BoxTrace().clear();
  }
  void TearDown() override {
    // Closing parks the box's root under the program's root.
    delete Global<CMAVOGUIRoot>("message box gui", CMAVOGUIRoot::ms_classId);
    FrontEndTest::TearDown();
  }
  template <class T>
  T* Global(const char* n, u32 classId) {
    // The search is not tied to `holder`, so it still finds the box's root after it has moved; the
    // class id is what the unchecked cast relies on.
    return static_cast<T*>(CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(n), classId, 1));
  }
  template <class T = CMAVOGUI>
  T* Part(const char* n) {
    // Null when the box has no part of that name. The cast is unchecked, so T must fit the part's
    // class.
    return static_cast<T*>(box->FindByName(CMAVOString(n)));
  }
  // The order of calls matters: the last context made is the newest, and that is where the box
  // opens.
  CMAVOKel* MakeContext(const char* contextName) {
    CMAVOKel* context = CMAVOKelSystem::Get()->CreateObject(CMAVOContextGame::ms_classId, holder);
    context->name = CMAVOString(contextName);
    return context;
  }
  static std::string Name(const CMAVOString& s) { return s.c_str() != nullptr ? s.c_str() : ""; }
  static std::string ParentName(CMAVOKel* object) {
    // A parent is a child list and need not be an object with a name, hence the check before the
    // cast.
    CMAVOKelChildList* parent = object->GetParent();
    return parent != nullptr && parent->IsObject() ? Name(static_cast<CMAVOKel*>(parent)->name) : "-";
  }

  CMAVOGUIRoot* boxRoot = nullptr;
  CMAVOGUIAutoIcon* box = nullptr;
};

TEST_F(MessageBoxTest, OpensUnderTheNewestContextsFirstGUIRootAndFocusesNo) {
  MAVOGetGUIHooks().trace = KeepBoxTrace;
  CMAVOKel* older = MakeContext("older");
  Read("class CMAVOGUIRoot { name \"older gui\" }", older);
  CMAVOKel* newest = MakeContext("newest");
  Read(R"(class CMAVOKelScript { name "world"
            class CMAVOGUIRoot { name "first gui" } }
          class CMAVOGUIRoot { name "second gui" })",
       newest);
  const s32 yes = OpenMessageBox("titlem1", "messagem1", "Yes", "No", nullptr, 0, 0, "");
  EXPECT_EQ(yes, 20101);
  // "first gui" wins although it lies a level deeper than "second gui": the search goes into
  // "world" before it moves on to the next child.
  EXPECT_EQ(ParentName(box), "first gui");
  EXPECT_TRUE(box->IsVisible());
  auto* root = Global<CMAVOGUIRoot>("first gui", CMAVOGUIRoot::ms_classId);
  EXPECT_EQ(Name(root->tracktoName), "message_no_text");
  EXPECT_EQ(Name(Part<CMAVOGUIText>("message_title")->GetKey()), "titlem1");
  EXPECT_EQ(Name(Part<CMAVOGUIText>("message_text")->GetKey()), "messagem1");
  EXPECT_EQ(ParentName(boxRoot), "holder") << "the parked root stays";

  // A context without a GUI root: the box's own root moves under it.
  CMAVOKel* bare = MakeContext("bare");
  // The context "newest" still has its GUI roots, but the box does not fall back to them: the
  // newest context decides alone.
  OpenMessageBox("titlem2", "messagem2", "Yes", "", nullptr, 0, 0, "");
  EXPECT_EQ(ParentName(boxRoot), "bare");
  EXPECT_EQ(bare->Last(), boxRoot);
  EXPECT_EQ(ParentName(box), "message box gui");
  EXPECT_NE(boxRoot->enablestage & MAVO_PRESTAGE1, 0) << "the root runs";
  EXPECT_TRUE(boxRoot->IsVisible());

  CloseMessageBox();
  // The second opening came without a close before it and adds no closed line, so two openings
  // stand against one close.
  const std::vector<std::string> trace = {"gui message box opened \"titlem1\"", "gui message box opened \"titlem2\"",
                                          "gui message box closed"};
  EXPECT_EQ(BoxTrace(), trace);
}

TEST_F(MessageBoxTest, TheKeysGivenChooseTheButtons) {
  CMAVOKel* context = MakeContext("game");
  Read("class CMAVOGUIRoot { name \"game gui\" }", context);
  struct Case {
    const char* yes;
    const char* no;
    const char* other;
    const char* plates;  // yes, no, other: 1 shown, 0 hidden
    bool yesNavigable;
    bool noNavigable;
    const char* yesLeft;
    const char* noRight;
  };
  // The last two rows differ in the yes key alone: without it Cancel stays hidden although its key
  // is given. A button shown alone carries the no-focus flag. With three buttons the ring is Yes,
  // No, Other, so left of Yes and right of No both lead to Other.
  const Case cases[] = {
      {"Yes", "", "", "100", false, true, "message_no_text", "message_yes_text"},
      {"Yes", "No", "", "110", true, true, "message_no_text", "message_yes_text"},
      {"Yes", "No", "Cancel", "111", true, true, "message_other_text", "message_other_text"},
      {"", "No", "Cancel", "010", true, false, "message_no_text", "message_yes_text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.yes) + "/" + c.no + "/" + c.other);
    // The box is not closed between rows, so each opening must undo the one before: the third row
    // links Yes and No to the other button, the fourth links them to each other again.
    OpenMessageBox("t", "m", c.yes, c.no, nullptr, 1, 0, c.other);
    std::string plates;
    for (const char* plate : {"message_yes_but", "message_no_but", "message_other_but"}) {
      plates += Part(plate)->IsVisible() ? "1" : "0";
    }
    EXPECT_EQ(plates, c.plates);
    auto* yes = Part<CMAVOGUIAutoText>("message_yes_text");
    auto* no = Part<CMAVOGUIAutoText>("message_no_text");
    EXPECT_EQ((yes->flag & MAVO_GUI_NO_FOCUS) == 0, c.yesNavigable);
    EXPECT_EQ((no->flag & MAVO_GUI_NO_FOCUS) == 0, c.noNavigable);
    EXPECT_EQ(Name(yes->trackto[MAVO_GUI_LEFT]), c.yesLeft);
    EXPECT_EQ(Name(no->trackto[MAVO_GUI_RIGHT]), c.noRight);
    if (c.yes[0] != '\0') {
      EXPECT_EQ(Name(yes->GetKey()), c.yes);
    }
    // Decided by the plate and not by the key given, since the fourth row gives a key to a button
    // that stays hidden.
    if (c.plates[2] == '1') {
      EXPECT_EQ(Name(Part<CMAVOGUIText>("message_other_text")->GetKey()), c.other);
    }
    EXPECT_EQ(Name(Global<CMAVOGUIRoot>("game gui", CMAVOGUIRoot::ms_classId)->tracktoName), "message_no_text");
  }
}

TEST_F(MessageBoxTest, TheOwnerGetsTheAnswersAndClosingParksTheBox) {
  CMAVOKel* context = MakeContext("game");
  Read("class CMAVOGUIRoot { name \"game gui\" } class CTestPageHandler { name \"owner\" }", context);
  OpenMessageBox("t", "m", "Yes", "No", context->FindByName(CMAVOString("owner")), 0, 0, "Other");
  EXPECT_EQ(Name(box->eventtarget), "owner");
  auto* yes = Part<CMAVOGUIAutoText>("message_yes_text");
  // The click starts at the Yes text and has to climb to the box, whose event target names the
  // owner.
  CMAVOGUIEvent click(yes, MAVO_GUI_CLICK);
  CMAVOGUI::SendEvent(yes, yes, &click);
  EXPECT_EQ(frontendtest::ClickSounds(), 1) << "the owner's handler had the click";

  // Closing: the answer texts' hover looks go back to normal.
  auto* other = Part<CMAVOGUIAutoText>("message_other_text");
  for (CMAVOGUIAutoText* text : {yes, other}) {
    text->looks.hasHover = 1;
    text->looks.hover = 1;
  }
  CloseMessageBox();
  EXPECT_EQ(yes->looks.hover, 0u);
  EXPECT_EQ(other->looks.hover, 0u);
  EXPECT_FALSE(box->IsVisible());
  EXPECT_EQ(ParentName(box), "message box gui");
  EXPECT_EQ(boxRoot->GetParent(), CMAVOKelSystem::Get()->root);
  EXPECT_EQ(CMAVOKelSystem::Get()->root->Last(), boxRoot);

  // Attaching: the root under the target, the box under the root.
  CMAVOKel* loading = MakeContext("loading");
  // Takes the box away from its own root, so attaching has to bring it back as well as move the
  // root.
  context->MoveToBack(box);
  AttachMessageBox(loading);
  EXPECT_EQ(loading->Last(), boxRoot);
  EXPECT_EQ(boxRoot->Last(), box);
}

TEST_F(MessageBoxTest, WithoutABoxNothingOpensAndAMissingPartIsSkippedAndNamedOnce) {
  CMAVOKel* context = MakeContext("game");
  Read("class CMAVOGUIRoot { name \"game gui\" }", context);
  while (CMAVOGUI* plate = Part("but_m")) plate->name = CMAVOString("plate");
  // A part can be missing in two ways here: the title is deleted, while the "but_m" plates stay in
  // the box under another name and can no longer be found.
  delete Part("message_title");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(OpenMessageBox("t", "m", "Yes", "No", nullptr, 0, 0, ""), 20101);
  // Opened again to show that the report is not repeated; below, the same position found from the
  // front and from the back means a single mention.
  EXPECT_EQ(OpenMessageBox("t", "m", "Yes", "No", nullptr, 0, 0, ""), 20101);
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Part("message_yes_but")->IsVisible());
  EXPECT_EQ(Name(Part<CMAVOGUIText>("message_text")->GetKey()), "m");
  EXPECT_NE(report.find("\"message_title\""), std::string::npos) << report;
  EXPECT_EQ(report.find("\"message_title\""), report.rfind("\"message_title\"")) << "once";
  EXPECT_NE(report.find("\"but_m\""), std::string::npos) << report;

  delete box;
  // Part() goes through this pointer, which would otherwise point at a deleted object.
  box = nullptr;
  EXPECT_EQ(OpenMessageBox("t", "m", "Yes", "No", nullptr, 0, 0, ""), 0);
  CloseMessageBox();
  AttachMessageBox(context);
  // The root still moves under the target when there is no box to put in it.
  EXPECT_EQ(ParentName(boxRoot), "game");
}

}  // namespace
