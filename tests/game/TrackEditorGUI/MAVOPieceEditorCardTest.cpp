// The editor's track on the memory card: the load-track page's list and
// answers, the save through the menu, the save page and the name entry and
// the load back through the load-track page, byte for byte, and the card
// failures that must cost the player nothing (full, missing or pulled card,
// a cancelled name, a damaged, vanished or foreign file), over a fresh card
// in slot A and the program's message box.
#include <memory>
#include <optional>

#include "engine/Gui/MAVOGUIPage.h"
#include "engine/Storage/CMAVOStorageDeviceFile.h"
#include "engine/Storage/CMAVOStorageDeviceManagerConsole.h"
#include "engine/Storage/CMAVOStorageDeviceSaveGame.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "game/FrontEnd/ZMPageAutoSaveLoad.h"
#include "game/FrontEnd/ZMPageSave.h"
#include "game/LoadSave/CMAVONameEntry.h"
#include "tests/game/TrackEditorGUI/piece_editor_test_support.h"
#include "tests/support/HooksGuard.h"
#include "tests/support/MemoryCard.h"

namespace {

// The menu, the save page and the load-track page as the editor's script
// places them in the piece editor's GUI.
constexpr const char kCardPages[] = R"(
class CMAVOGUIPage { name "Editor menu" rectposition 200, 100, 240, 260
  class CMAVOGUIAutoText { id 3000 name "menu new" rectposition 0, 30, 1, 1 }
  class CMAVOGUIAutoText { id 3001 name "menu save" rectposition 0, 66, 1, 1 }
  class CMAVOGUIAutoText { id 3002 name "menu load" rectposition 0, 102, 1, 1 }
  class CMAVOGUIAutoText { id 3005 name "Return" rectposition 0, 210, 1, 1 }
}
class CMAVOGUIPage { name "save_page_main" eventtarget "editor save page" rectposition 0, 0, 640, 480
  class CMAVOGUIAutoText { name "back_but" id 7003 rectposition 10, 400, 100, 20 }
}
class CMAVOGUIPage { name "trackpage" eventtarget "editor load page" rectposition 100, 80, 440, 320
  class CMAVOGUIAutoText { name "load_track_text" rectposition 10, 10, 420, 40 }
  class CMAVOGUI { name "car_slider1" rectposition 120, 60, 200, 180
    class CMAVOGUI { name "slider_slab" rectposition 0, 0, 200, 180 } }
  class CMAVOGUIAutoText { name "load_yes" id 20101 rectposition 100, 280, 80, 20 }
  class CMAVOGUIAutoText { name "load_no" id 20102 rectposition 260, 280, 80, 20 }
}
)";
constexpr const char kEntryButton[] = R"(class CMAVOGUIAutoIcon { name "button" rectposition 0, 0, 200, 20
  class CMAVOGUIAutoText { id 8888 rectposition 0, 0, 200, 20 } })";

// The editor's trace lines of the card (save and load).
std::vector<std::string>& CardLines() {
  static std::vector<std::string> lines;
  return lines;
}
void KeepCardLine(const char* line) {
  // "editor: frame N " comes first.
  std::string text = line;
  const std::size_t frame = text.find("frame ");
  if (frame != std::string::npos) text = text.substr(text.find(' ', frame + 6) + 1);
  if (text.rfind("save ", 0) == 0 || text.rfind("load ", 0) == 0) CardLines().push_back(text);
}

class EditorCardTest : public piecetest::EditorPagesTest {
 protected:
  void SetUp() override {
    EditorPagesTest::SetUp();
    disc.Write("scripts/gui/button_normal.kec", kEntryButton);
    card = std::make_unique<zmtest::TestCard>(disc);
    storage = static_cast<CMAVOStorageDeviceManagerConsole*>(CMAVOStorageDeviceManagerConsole::Create(top));
    device = static_cast<CMAVOStorageDeviceConsole*>(storage->GetDevice(0));
    device->SetComment(kZMSaveName);
    ReadMessageBox();
    zmtest::ReadScript(kCardPages, editor);
    zmtest::ReadScript(R"(class CZMPageSave { name "editor save page" }
                          class ZMLoadTrack { name "editor load page" }
                          class CMAVONameEntry { })",
                       top);
    save = static_cast<CZMPageSave*>(ZMFirstInstance(CZMPageSave::ms_classId));
    load = static_cast<ZMLoadTrack*>(ZMFirstInstance(ZMLoadTrack::ms_classId));
    entry = static_cast<CMAVONameEntry*>(ZMFirstInstance(CMAVONameEntry::ms_classId));
    ASSERT_NE(save, nullptr);
    ASSERT_NE(load, nullptr);
    ASSERT_NE(entry, nullptr);
  }
  void TearDown() override {
    CloseMessageBox();
    delete CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("message box gui"), CMAVOGUIRoot::ms_classId, 1);
    delete storage;
    card.reset();
    EditorPagesTest::TearDown();
  }

 public:
  CMAVOGUI* Item(const char* itemName) { return static_cast<CMAVOGUI*>(editor->FindByName(CMAVOString(itemName))); }
  CMAVOGUI* PageItem(const char* page, const char* itemName) {
    return static_cast<CMAVOGUI*>(Item(page)->FindByName(CMAVOString(itemName)));
  }
  // An event on an item, delivered as the GUI delivers it: the item, its
  // page (and the page's event target), up to the editor.
  static void Send(CMAVOGUI* item, s32 code) {
    ASSERT_NE(item, nullptr);
    CMAVOGUIEvent event(item, code);
    event.parameter = 1;
    CMAVOGUI::SendEvent(item, item, &event);
  }
  // A click on a menu item, or on an item of the load-track page.
  void ClickId(s32 id) {
    CMAVOKel* scope = id >= ZMLoadTrack::kFirstEntryId ? Item("trackpage") : Item("Editor menu");
    Send(static_cast<CMAVOGUI*>(scope->FindById(id)), MAVO_GUI_CLICK);
  }
  void MenuItem(s32 id) {
    Action("Menu", MAVO_PAD_EDGE_PRESSED);
    Action("Menu", MAVO_PAD_EDGE_RELEASED);
    ASSERT_TRUE(editor->IsMenuOpen());
    ClickId(id);
  }
  // The open message box's title key and its answers.
  static CMAVOGUI* BoxPart(const char* part) {
    CMAVOKel* box =
        CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("message_box_general"), CMAVOGUI::ms_classId, 1);
    return box != nullptr ? static_cast<CMAVOGUI*>(box->FindByName(CMAVOString(part))) : nullptr;
  }
  static std::string BoxTitle() {
    auto* box = static_cast<CMAVOGUI*>(
        CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("message_box_general"), CMAVOGUI::ms_classId, 1));
    if (box == nullptr || !box->IsVisible()) return "";
    auto* title = static_cast<CMAVOGUIText*>(BoxPart("message_title"));
    return title != nullptr && title->GetKey().c_str() != nullptr ? title->GetKey().c_str() : "";
  }
  static void BoxYes() { Send(BoxPart("message_yes_text"), MAVO_GUI_CLICK); }
  static void BoxNo() { Send(BoxPart("message_no_text"), MAVO_GUI_CLICK); }
  // Frames of the save page's own step.
  void SaveFrames(int n) {
    for (int i = 0; i < n; ++i) save->PostStage2(0);
  }
  // Any event reaching the editor: the pending pages' first step.
  void Nudge() { Send(Item("Return"), MAVO_GUI_POINTER_MOVED); }
  std::string LoadText() {
    auto* text = static_cast<CMAVOGUIText*>(PageItem("trackpage", "load_track_text"));
    return text->GetKey().c_str() != nullptr ? text->GetKey().c_str() : "";
  }
  // The entries listed: label texts with their ids.
  std::vector<std::string> Listed() {
    std::vector<std::string> out;
    CMAVOKel* slab = PageItem("trackpage", "slider_slab");
    for (CMAVOKel* button = slab->Next(nullptr); button != nullptr; button = slab->Next(button)) {
      CMAVOKel* label = button->First();
      if (label == nullptr || !label->IsA(CMAVOGUIText::ms_classId)) continue;
      const char* key = static_cast<CMAVOGUIText*>(label)->GetKey().c_str();
      out.push_back(std::string(key != nullptr ? key : "") + "=" + std::to_string(label->id));
    }
    return out;
  }
  std::string WrittenTrack() {
    char* text = manager->WriteTrack();
    std::string out = text != nullptr ? text : "";
    MAVOFree(text);
    return out;
  }
  // A save of that name on the card holding the object's text, as the
  // save page writes it.
  void PutSave(const char* saveName, CMAVOKel* object) {
    device->SetComment(saveName);
    device->Scan();
    device->FindSave(saveName);
    ASSERT_EQ(ZMCardWriteSave(object, 1), u32(MAVO_STORAGE_OK)) << saveName;
  }
  // A save of that name on the card holding the text.
  void PutText(const char* saveName, const std::string& text) {
    device->SetComment(saveName);
    device->Scan();
    device->FindSave(saveName);
    CMAVOStorageDeviceFile file(device);
    ASSERT_TRUE(file.Open(kZMSaveFile, MAVO_STORAGE_CREATE, 1) && file.Write(text.c_str(), u32(text.size())) &&
                file.Flush() && file.Close())
        << saveName;
  }
  // The editor's track saved as the name through the menu, the save page
  // and its questions (the name as the name entry hands it over).
  void SaveThroughMenu(const char* saveName) {
    MenuItem(3001);
    ASSERT_TRUE(editor->IsSavePending());
    EXPECT_EQ(save->ObjectToSave(), manager);
    Nudge();  // the run starts: the name entry opens
    EXPECT_EQ(save->askName, 0u);
    save->saveName = CMAVOString(saveName);
    Nudge();  // the run goes on with the name
  }
  // The load page opened through the menu.
  void OpenLoadPage() {
    MenuItem(3002);
    ASSERT_TRUE(editor->IsLoadPending());
    EXPECT_EQ(load->TargetTrack(), manager);
    Nudge();
  }
  s32 EntryId(const char* saveName) {
    device->Scan();
    for (u32 i = 0; i < device->GetSaveGameCount(); ++i) {
      if (device->GetSaveGame(i)->description == CMAVOString(saveName)) return ZMLoadTrack::kFirstEntryId + s32(i);
    }
    return -1;
  }
  // The fixture track: straights and a curve, a barrier, a boost lane and
  // a paddle that toggles the barrier.
  void BuildFixtureTrack() {
    TwoLaneChain({2011, 4011, 2011});
    EnterMode(CMAVOPieceEditor::kModePaddles, 9101);
    ASSERT_NE(PlaceEvent(9001, 6), nullptr);
    Piece(2)->SetLaneAttribute(1, 3);
    ASSERT_NE(PlacePaddle(2), nullptr);
    PagePress(paddles, "Set paddle action attaching");
    paddles->positionIndex = 6;
    events->selectedEntry = 9101;
    PagePress(paddles, "Tag event");
    editor->editMode = 0;
  }

  DiscRoot disc;
  std::unique_ptr<zmtest::TestCard> card;
  CMAVOStorageDeviceManagerConsole* storage = nullptr;
  CMAVOStorageDeviceConsole* device = nullptr;
  CZMPageSave* save = nullptr;
  ZMLoadTrack* load = nullptr;
  CMAVONameEntry* entry = nullptr;
};

TEST_F(EditorCardTest, TheLoadPageListsTheCardsTracksAndAnswersByState) {
  BuildFixtureTrack();
  const std::string track = WrittenTrack();
  struct Row {
    const char* what;
    std::vector<const char*> saves;  // "" for the game's save
    bool card;
    s32 state;
    const char* text;
    std::vector<std::string> listed;
  };
  const Row rows[] = {
      {"the game's save only", {""}, true, ZMLoadTrack::kNoTracks, ZMLoadTrack::kNoTracksText, {}},
      {"no card", {}, false, ZMLoadTrack::kNoCard, ZMLoadTrack::kNoCardText, {}},
      {"two tracks",
       {"LOOP", "OVAL"},
       true,
       ZMLoadTrack::kIdle,
       ZMLoadTrack::kSelectText,
       {"LOOP=10000", "OVAL=10001"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CARDFormat(CARD_SLOT_A);
    for (const char* saveName : row.saves) PutSave(saveName[0] != '\0' ? saveName : kZMSaveName, manager);
    if (!row.card) HostCardRemove(CARD_SLOT_A);
    load->pageState = ZMLoadTrack::kIdle;
    OpenLoadPage();
    EXPECT_EQ(load->done, 0);
    EXPECT_EQ(load->pageState, row.state);
    EXPECT_EQ(LoadText(), row.text);
    EXPECT_EQ(Listed(), row.listed);
    EXPECT_EQ(std::string(editor->tracktoName.c_str()), row.listed.empty() ? "load_no" : "car_slider1");
    if (row.listed.empty()) {
      // Yes looks at the card again; No closes with nothing loaded.
      ClickId(ZMLoadTrack::kYesId);
      EXPECT_EQ(load->pageState, row.state);
      ClickId(ZMLoadTrack::kNoId);
      EXPECT_EQ(load->done, 1);
      EXPECT_EQ(load->result, 0);
      Nudge();
      EXPECT_FALSE(editor->IsLoadPending());
      EXPECT_EQ(WrittenTrack(), track);
    }
    HostCardInsert(CARD_SLOT_A);
  }

  // The second track chosen: the question; No goes back to the list as it
  // was, Yes reads the track into the editor's and closes.
  ClickId(10001);
  EXPECT_EQ(load->pageState, ZMLoadTrack::kConfirming);
  EXPECT_EQ(load->selectedEntry, 1);
  EXPECT_EQ(LoadText(), ZMLoadTrack::kConfirmText);
  ClickId(ZMLoadTrack::kNoId);
  EXPECT_EQ(load->pageState, ZMLoadTrack::kSelecting);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"LOOP=10000", "OVAL=10001"}));
  plugin->ClearTrack();
  ClickId(10001);
  ClickId(ZMLoadTrack::kYesId);
  EXPECT_EQ(load->result, 1);
  EXPECT_EQ(load->done, 1);
  EXPECT_FALSE(static_cast<CMAVOGUI*>(Item("trackpage"))->IsVisible());
  Nudge();
  EXPECT_FALSE(editor->IsLoadPending());
  EXPECT_EQ(WrittenTrack(), track);
  EXPECT_EQ(plugin->GetCurrentPieceId(), 1u);
  EXPECT_EQ(plugin->highlightedPieceId, 1u);
}

// The fixture track, and the fixture with each further change the editor
// makes, saved through the menu, the save page and the name entry, a new
// track started, and loaded back through the load-track page: the card's
// file holds the editor's text and the loaded track writes it again, byte
// for byte; a race naming the card track reads the same text.
TEST_F(EditorCardTest, ASavedTrackComesBackByteForByte) {
  struct Row {
    const char* what;
    const char* saveName;
    void (*change)(EditorCardTest& test);
    const char* shows;  // what the change adds to the track's text
  };
  const Row rows[] = {
      {"the fixture", "LOOP", [](EditorCardTest&) {}, "class CMAVOGeneralDispatcher"},
      {"a flipped bend", "FLIP",
       [](EditorCardTest& t) {
         t.plugin->ChangePieceType(3, 1050);
         t.plugin->SetCurrentPieceId(3);
         t.plugin->FlipCurrentPiece();
       },
       "trackpieceid 1150"},
      {"an inserted piece", "INSR",
       [](EditorCardTest& t) {
         const s32 straight = 2011;
         bool added = false;
         ASSERT_NE(t.plugin->AddPieces(1, &straight, 1, true, &added), nullptr);
         EXPECT_TRUE(added);
       },
       "tracklaneto 0, 4, 0"},
      {"a link shifted one lane", "SHFT",
       [](EditorCardTest& t) {
         t.plugin->SetCurrentPieceId(3);
         t.plugin->SetCurrentLane(0);
         ASSERT_TRUE(t.plugin->ShiftIncomingLink(+1));
       },
       "tracklaneto 1, 3, 0"},
      {"a barrier raised 0.8", "RAIS",
       [](EditorCardTest& t) {
         t.EnterMode(CMAVOPieceEditor::kModeEvents, 9001);
         t.events->positionIndex = 6;
         t.PressWithMode(t.events, "Move event up");
         t.PressWithMode(t.events, "Move event up");
         t.editor->editMode = 0;
       },
       "initialheightabovetrack 0.8"},
      {"a paddle's lane link", "LANE",
       [](EditorCardTest& t) {
         t.EnterMode(CMAVOPieceEditor::kModePaddles, 9101, 2, 1);
         ASSERT_TRUE(t.paddles->IsAttaching());
         t.paddles->positionIndex = 5;
         t.PagePress(t.paddles, "Tag event");
         t.editor->editMode = 0;
       },
       "class CZMChangeLaneAttributeEventDispatcher"},
      {"the track moved and turned", "MOVE",
       [](EditorCardTest& t) {
         t.plugin->SetCurrentPieceId(1);
         const u16 up = u16(edittest::Button("Mode 1") | edittest::Button("Move track forward"));
         t.Frame(up);
         t.Frame(0);
         t.Frame(edittest::Button("Track rotation"));
         t.Frame(u16(up | edittest::Button("Track rotation")));
         t.Frame(0);
       },
       "position 0.0, 0.0, 3.0\n\tmatrix 0.9808, 0.0, 0.1951"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    manager->ClearTrack();
    CMAVOEventEditor::DeleteEveryPickUp();
    BuildFixtureTrack();
    row.change(*this);
    ASSERT_TRUE(plugin->RebuildTrack(true));
    const std::string track = WrittenTrack();
    EXPECT_NE(track.find(row.shows), std::string::npos) << track;
    const u32 pieces = plugin->CountPieces();

    CardLines().clear();
    std::optional<zmtest::HooksGuard<ZMTrackEditHooks>> traced(std::in_place, ZMGetTrackEditHooks());
    ZMGetTrackEditHooks().editorTrace = KeepCardLine;
    CMAVOPieceEditor::ms_trace = true;
    SaveThroughMenu(row.saveName);
    EXPECT_EQ(BoxTitle(), "titlem12t");
    BoxYes();
    SaveFrames(101);
    EXPECT_EQ(BoxTitle(), "titlem11t");
    BoxNo();  // "Continue"
    EXPECT_EQ(save->finished, 1u);
    Nudge();
    EXPECT_FALSE(editor->IsSavePending());
    EXPECT_EQ(zmtest::TestCard::Payload(row.saveName), track);

    // A new track, then the saved one loaded back: the same text again.
    plugin->ClearTrack();
    ASSERT_EQ(plugin->CountPieces(), 1u);
    OpenLoadPage();
    ClickId(EntryId(row.saveName));
    ClickId(ZMLoadTrack::kYesId);
    Nudge();
    EXPECT_FALSE(editor->IsBusy());
    EXPECT_EQ(load->result, 1);
    EXPECT_EQ(WrittenTrack(), track);
    CMAVOPieceEditor::ms_trace = false;
    traced.reset();
    const std::string name = row.saveName;
    EXPECT_EQ(CardLines(),
              (std::vector<std::string>{"save " + name + " status 0",
                                        "load " + name + " result 1 (pieces " + std::to_string(pieces) + ")"}));

    // A race naming the card track reads the same text, as the race build
    // reads it.
    manager->ClearTrack();
    CMAVOEventEditor::DeleteEveryPickUp();
    {
      CMAVOCacheKelScriptCreator reader(("MEM0:\\" + name).c_str(), manager, CMAVOTokenCache::kSourceFile, 1000, 1,
                                        ZMUserTrackCardRules());
    }
    ASSERT_EQ(manager->Rebuild(0), 1);
    EXPECT_EQ(WrittenTrack(), track);
  }
}

TEST_F(EditorCardTest, ASaveThatCannotBeMadeChangesNothing) {
  BuildFixtureTrack();
  CMAVOKel* older = CMAVOKelScript::Create(top);
  zmtest::ReadScript("class CMAVOKelScript { name \"older\" }", older);
  struct Row {
    const char* what;
    void (*before)(EditorCardTest* test);
    const char* title;
  };
  const Row rows[] = {
      {"room for less than a save",
       [](EditorCardTest* test) { HostCardShrinkFreeSpace(CARD_SLOT_A, test->device->GetFreeSpace() / 8192 - 2); },
       "titlem1"},
      {"no card", [](EditorCardTest*) { HostCardRemove(CARD_SLOT_A); }, "titlem4"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CARDFormat(CARD_SLOT_A);
    PutSave("OLDS", older);
    const std::vector<u8> olds = zmtest::TestCard::Bytes("OLDS");
    const std::string track = WrittenTrack();
    row.before(this);
    SaveThroughMenu("LOOP");
    if (std::string(row.title) == "titlem1") {
      BoxYes();  // create
      SaveFrames(101);
    }
    EXPECT_EQ(BoxTitle(), row.title);
    BoxNo();
    Nudge();
    EXPECT_FALSE(editor->IsBusy());
    EXPECT_EQ(WrittenTrack(), track);
    HostCardClearInjections();
    HostCardInsert(CARD_SLOT_A);
    EXPECT_TRUE(zmtest::TestCard::Bytes("LOOP").empty());
    EXPECT_EQ(zmtest::TestCard::Bytes("OLDS"), olds);
  }

  // The card pulled during the write over an older "LOOP": that one stays
  // whole.
  CARDFormat(CARD_SLOT_A);
  PutSave("LOOP", older);
  const std::vector<u8> loop = zmtest::TestCard::Bytes("LOOP");
  SaveThroughMenu("LOOP");
  EXPECT_EQ(BoxTitle(), "titlem10t");  // overwrite
  BoxYes();
  HostCardPullDuringWrite(CARD_SLOT_A, 100);
  SaveFrames(101);
  HostCardClearInjections();
  HostCardInsert(CARD_SLOT_A);
  EXPECT_EQ(zmtest::TestCard::Bytes("LOOP"), loop);
  BoxNo();
  Nudge();
  EXPECT_FALSE(editor->IsBusy());

  // The name entry cancelled: nothing written, the editor free again.
  CARDFormat(CARD_SLOT_A);
  MenuItem(3001);
  Nudge();
  entry->cancelled = 1;
  SaveFrames(1);
  Nudge();
  EXPECT_FALSE(editor->IsBusy());
  device->Scan();
  EXPECT_EQ(device->GetSaveGameCount(), 0u);
  delete older;
}

TEST_F(EditorCardTest, AFailedLoadPutsTheEditorsTrackBack) {
  BuildFixtureTrack();
  const std::string track = WrittenTrack();
  struct Row {
    const char* what;
    const char* saveName;
    void (*spoil)();
    bool restored;
  };
  const Row rows[] = {
      {"a flipped payload byte", "LOOP", [] { ASSERT_TRUE(zmtest::TestCard::FlipPayloadByte("LOOP", 20)); }, true},
      {"a card rewritten before the Yes", "LOOP",
       [] {
         CARDMount(CARD_SLOT_A, nullptr, nullptr);
         ASSERT_EQ(CARDRename(CARD_SLOT_A, "LOOP", "LOOQ"), CARD_RESULT_READY);
       },
       false},
      {"another save under a track's name", "ABCD", [] {}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CARDFormat(CARD_SLOT_A);
    if (std::string(row.saveName) == "ABCD") {
      PutText(row.saveName, "class CMAVOKelScript { name \"game status\" }\n");
    } else {
      PutSave(row.saveName, manager);
    }
    OpenLoadPage();
    ClickId(EntryId(row.saveName));
    row.spoil();
    ClickId(ZMLoadTrack::kYesId);
    EXPECT_EQ(load->result, 0);
    EXPECT_EQ(load->done, 0) << "the page stays with its message";
    Nudge();
    EXPECT_EQ(WrittenTrack(), track);
    EXPECT_EQ(plugin->CountPieces(), 3u);
    EXPECT_EQ(load->trackRestored, 0u) << "the editor took the track up again";
    if (row.restored) {
      EXPECT_EQ(LoadText(), ZMLoadTrack::kFailedText);
      EXPECT_EQ(load->pageState, ZMLoadTrack::kNoCard);
    }
    // No leaves with nothing loaded.
    if (load->pageState != ZMLoadTrack::kNoCard && load->pageState != ZMLoadTrack::kNoTracks) {
      load->pageState = ZMLoadTrack::kNoTracks;
    }
    ClickId(ZMLoadTrack::kNoId);
    Nudge();
    EXPECT_FALSE(editor->IsBusy());
    EXPECT_EQ(WrittenTrack(), track);
  }
}

TEST_F(EditorCardTest, APendingPageThatIsGoneFreesTheEditor) {
  MenuItem(3002);
  ASSERT_TRUE(editor->IsLoadPending());
  delete load;
  Nudge();
  EXPECT_FALSE(editor->IsLoadPending());
  MenuItem(3001);
  ASSERT_TRUE(editor->IsSavePending());
  delete save;
  Nudge();
  EXPECT_FALSE(editor->IsBusy());
}

TEST_F(EditorCardTest, ACardTrackMakesOnlyTheUserTracksClasses) {
  PutText("EVIL",
          "class CZMTrackPieceInstance { id 1 trackpieceid 2011 }\nclass CMAVOKelScript { name \"intruder\" }\n");
  plugin->ClearTrack();
  manager->ClearTrack();
  {
    CMAVOCacheKelScriptCreator reader("MEM0:\\EVIL", manager, CMAVOTokenCache::kSourceFile, 1000, 1,
                                      ZMUserTrackCardRules());
  }
  ASSERT_NE(manager->First(), nullptr);
  EXPECT_TRUE(manager->First()->IsA(CZMTrackPieceInstance::ms_classId));
  EXPECT_EQ(manager->FindByName(CMAVOString("intruder")), nullptr) << "not a user track's class";
}

// A user track on the card whose piece 2 links into piece 9, which it does
// not hold: loaded through the load page, the editor says so in one line,
// keeps the rest of the track (piece 1's link into piece 2) and edits on.
TEST_F(EditorCardTest, ACardTrackLinkingIntoAMissingPieceLoadsWithOneLine) {
  PutText("GAPS",
          "class CZMTrackPieceInstance { id 1 trackpieceid 2011 tracklaneto 0, 2, 0 tracklaneto 1, 2, 1 }\n"
          "class CZMTrackPieceInstance { id 2 trackpieceid 2011 tracklaneto 0, 9, 0 tracklaneto 1, 9, 1 }\n");
  plugin->ClearTrack();
  OpenLoadPage();
  ClickId(EntryId("GAPS"));
  ::testing::internal::CaptureStderr();
  ClickId(ZMLoadTrack::kYesId);
  Nudge();
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(load->result, 1);
  EXPECT_FALSE(editor->IsBusy());
  EXPECT_EQ(report,
            "Track: 2 links into a piece or lane the track does not hold dropped (the first: piece 2 lane 0 into piece "
            "9 lane 0)\n");
  EXPECT_EQ(plugin->CountPieces(), 2u);
  EXPECT_EQ(Piece(1)->GetLink(0)->toInstanceId, 2);
  EXPECT_EQ(Piece(2)->GetLink(0)->toInstanceId, 0);
  // Piece 2 is the open end: the next press of "Next piece" adds after it.
  plugin->SetCurrentPieceId(2);
  Frame(0);
  Frame(edittest::Button("Next piece"));
  EXPECT_EQ(plugin->CountPieces(), 3u);
  EXPECT_EQ(Piece(2)->GetLink(0)->toInstanceId, 3);
}

}  // namespace
