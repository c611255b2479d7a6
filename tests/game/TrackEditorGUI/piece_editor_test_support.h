// Shared fixture of the editor screen's tests: the edit plugin's fixture
// (world 1, track manager 1, the editor's piece types, pads) with a piece
// editor over it that has the GUI children the editor finds by id (status
// and legend texts, the four windows, items 500, 700 and 9007, the mode
// buttons and a few palette icons), a lock double, and helpers that read
// those children back.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/Gui/MAVOCompListBox.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPoly.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/System/MAVOGeneralDispatcher.h"
#include "game/Camera/CZMPluginTrackEditCam.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/TrackEditorGUI/MAVOEventEditor.h"
#include "game/TrackEditorGUI/MAVOPaddleEditor.h"
#include "game/TrackEditorGUI/MAVOPieceEditor.h"
#include "game/TrackManager/CZMChangeLaneAttributeEventDispatcher.h"
#include "game/core/ZMStartUpData.h"
#include "tests/game/TrackEdit/track_edit_test_support.h"

namespace piecetest {

// A piece editor whose locked types the test chooses.
class LockingPieceEditor : public CMAVOPieceEditor {
 public:
  explicit LockingPieceEditor(CMAVOKel* parent)
      : CMAVOPieceEditor(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(CMAVOPieceEditor::ms_classId)) {}
  bool IsPieceLocked(s32 typeId) override { return locked.count(typeId) != 0; }
  std::set<s32> locked;
};

// The children: texts, windows and items, mode buttons, the icons of four
// records of palette 1 (2001, 2002, 4001, 3002) and one of palette 2 (2050).
inline std::string EditorChildren() {
  std::string text;
  for (int id : {3, 4, 31, 41, 5, 51, 12, 14, 16, 18}) {
    text += "class CMAVOGUIText{ id " + std::to_string(id) + " }\n";
  }
  for (int id : {100, 200, 300, 400, 500, 700, 9007}) text += "class CMAVOGUI{ id " + std::to_string(id) + " }\n";
  for (int id : {110, 120, 130, 140, 150, 2001, 2002, 4001, 3002, 2050}) {
    text += "class CMAVOGUIPoly{ id " + std::to_string(id) + " colour 4, 1, 1, 1, 1 }\n";
  }
  return text;
}

class PieceEditorTest : public edittest::EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    editor = MAVO_NEW LockingPieceEditor(top);
    zmtest::ReadScript(EditorChildren(), editor);
    MakePlugin(false);
    editor->FindLinks();
  }

 public:
  std::string Text(s32 id) {
    auto* text = static_cast<CMAVOGUIText*>(editor->FindById(id));
    return text != nullptr && text->GetText() != nullptr ? text->GetText() : "";
  }
  bool Visible(s32 id) { return static_cast<CMAVOGUI*>(editor->FindById(id))->IsVisible(); }
  // The colour of corner 0 as r, g, b, a.
  std::vector<f32> Colour(s32 id) {
    NiColorRGBA c;
    static_cast<CMAVOGUIPoly*>(editor->FindById(id))->GetColour(c, 0);
    return {c.r, c.g, c.b, c.a};
  }
  // The windows shown, of 100 .. 400.
  std::vector<s32> Shown() {
    std::vector<s32> shown;
    for (s32 id : {100, 200, 300, 400}) {
      if (Visible(id)) shown.push_back(id);
    }
    return shown;
  }
  // Pieces 1 .. n of the types (two lanes each), each lane into the same
  // lane of the next; open at the end; rebuilt.
  void TwoLaneChain(const std::vector<s32>& types) {
    std::string text;
    for (std::size_t i = 0; i < types.size(); ++i) {
      text += "class CZMTrackPieceInstance{ id " + std::to_string(i + 1) + " trackpieceid " + std::to_string(types[i]);
      if (i + 1 < types.size()) {
        for (int lane = 0; lane < 2; ++lane) {
          text += " tracklaneto " + std::to_string(lane) + ", " + std::to_string(i + 2) + ", " + std::to_string(lane);
        }
      }
      text += " }\n";
    }
    ReadTrack(text);
    ASSERT_EQ(manager->Rebuild(0), 1);
  }
  // An editor frame: the pads sampled, the editor's frame work and the
  // plugin's editing step.
  void EditorFrame(u16 buttons = 0) {
    pads.Connect(0, buttons);
    padManager->RunStage1(MAVO_ALLSTAGES, 0);
    groups->RunStage1(MAVO_ALLSTAGES, 0);
    editor->PreStage1(0);
    ++CMAVONDLInterface::Get()->frameCounter;
  }
  // A pad event of a mapped action by name (a plain mapper of that name).
  int Action(const char* name, u32 edge) {
    CMAVOPadMapper* mapper = FindMapper(name);
    CMAVOPadEvent event;
    event.source = MAVO_PAD_SOURCE_MAPPING;
    event.edge = edge;
    event.mapper = mapper;
    event.inputClass = MAVO_PAD_INPUT_BUTTON;
    return editor->OnEvent(&event);
  }
  // A device event of pad 1 or the mouse.
  static CMAVOPadEvent DeviceEvent(u32 kind, u32 inputClass) {
    CMAVOPadEvent event;
    event.source = MAVO_PAD_SOURCE_DEVICE;
    event.inputClass = inputClass;
    event.deviceKind = kind;
    return event;
  }
  // A stick event of pad 1 (record 0 the main stick, 1 the C stick).
  int Stick(u32 record, s32 x, s32 y) {
    CMAVOPadEvent event = DeviceEvent(MAVO_PAD_KIND_PAD, MAVO_PAD_INPUT_ANALOGUE);
    event.SetAxes(x, y);
    event.axisSet = 2;
    event.recordIndex = record;
    return editor->OnEvent(&event);
  }
  // Mouse events: a button edge, or motion and wheel.
  int MouseButton(u32 button, u32 edge) {
    CMAVOPadEvent event = DeviceEvent(MAVO_PAD_KIND_MOUSE, MAVO_PAD_INPUT_BUTTON);
    event.inputIndex = button;
    event.edge = edge;
    return editor->OnEvent(&event);
  }
  int MouseMove(s32 x, s32 y, s32 wheel) {
    CMAVOPadEvent event = DeviceEvent(MAVO_PAD_KIND_MOUSE, MAVO_PAD_INPUT_ANALOGUE);
    event.SetAxes(x, y);
    event.firstValue = wheel;
    event.axisSet = 2;
    return editor->OnEvent(&event);
  }
  CMAVOPadMapper* FindMapper(const char* name) {
    CMAVOKel* found = groups->FindByName(CMAVOString(name));
    if (found == nullptr) {
      zmtest::ReadScript(std::string("class CMAVOPadMapper{ name \"") + name + "\" }", groups);
      found = groups->FindByName(CMAVOString(name));
    }
    return static_cast<CMAVOPadMapper*>(found);
  }

  LockingPieceEditor* editor = nullptr;
};

// An event page whose locked entries the test chooses (either lock flag).
class LockingEventEditor : public CMAVOEventEditor {
 public:
  explicit LockingEventEditor(CMAVOKel* parent)
      : CMAVOEventEditor(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(CMAVOEventEditor::ms_classId)) {}
  bool IsEntryLocked(s32 entry, s32) override { return locked.count(entry) != 0; }
  std::set<s32> locked;
};

// Window 400's icons, the attach indicator and the two link dialogs.
inline std::string PageChildren() {
  std::string text;
  for (const ZMPaletteRecord& record : CMAVOEventEditor::kRecords) {
    text += "class CMAVOGUIPoly{ id " + std::to_string(record.id) + " colour 4, 1, 1, 1, 1 }\n";
  }
  text += "class CMAVOGUIPoly{ id 9199 colour 4, 1, 1, 1, 1 }\n";
  return text;
}
inline const char kLinkDialogs[] = R"(
class CMAVOCompDialog { name "Paddle - event list box" rectposition 20, 60, 200, 10
  liststart 1000, 60, 1
  listend
}
class CMAVOCompDialog { name "Paddle - lane attribute list box" rectposition 20, 160, 200, 10
  liststart 1001, 60, 1
  listend
}
)";

// The piece editor with the event and paddle pages beside it (the paddle
// page named as the editor's scripts name it), the edit plugin finding
// them, the icons of window 400 and the link dialogs; two-lane straights.
class EditorPagesTest : public PieceEditorTest {
 protected:
  void SetUp() override {
    PieceEditorTest::SetUp();
    zmtest::ReadScript(PageChildren(), editor);
    zmtest::ReadScript(kLinkDialogs, top);
    events = MAVO_NEW LockingEventEditor(top);
    paddles = static_cast<CMAVOPaddleEditor*>(CMAVOPaddleEditor::Create(top));
    paddles->name = CMAVOString("Track Paddle Editor");
    editor->FindLinks();
    plugin->FindPages();
    events->FindLinks();
    paddles->FindLinks();
  }
  void TearDown() override {
    CloseMessageBox();
    delete CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("message box gui"), CMAVOGUIRoot::ms_classId, 1);
    PieceEditorTest::TearDown();
  }

 public:
  // Window 400 in mode m with the entry selected, the piece and lane chosen.
  void EnterMode(s32 mode, s32 entry, u32 pieceId = 1, s32 lane = 0) {
    if (editor->initialised == 0) EditorFrame();  // the first frame resets the windows
    editor->editMode = mode;
    events->selectedEntry = entry;
    plugin->SetCurrentPieceId(pieceId);
    plugin->SetCurrentLane(lane);
  }
  // A mapped action of the page: pressed, then released, in a frame of its
  // own (a press in the frame of a click that answered the editor is the
  // click's).
  int PagePress(CMAVOKel* page, const char* action) {
    ++CMAVONDLInterface::Get()->frameCounter;
    CMAVOPadEvent event;
    event.source = MAVO_PAD_SOURCE_MAPPING;
    event.edge = MAVO_PAD_EDGE_PRESSED;
    event.mapper = FindMapper(action);
    event.inputClass = MAVO_PAD_INPUT_BUTTON;
    const int handled = page->OnEvent(&event);
    event.edge = MAVO_PAD_EDGE_RELEASED;
    page->OnEvent(&event);
    return handled;
  }
  // "Mode" held on the page while the action is pressed.
  void PressWithMode(CMAVOKel* page, const char* action) {
    CMAVOPadEvent mode;
    mode.source = MAVO_PAD_SOURCE_MAPPING;
    mode.edge = MAVO_PAD_EDGE_PRESSED;
    mode.mapper = FindMapper("Mode");
    page->OnEvent(&mode);
    PagePress(page, action);
    mode.edge = MAVO_PAD_EDGE_RELEASED;
    page->OnEvent(&mode);
  }
  // An object dropped by the event page's entry at the position index on
  // the selected piece and lane.
  CZMPickUp* PlaceEvent(s32 entry, s32 position) {
    const s32 mode = editor->editMode;
    editor->editMode = CMAVOPieceEditor::kModeEvents;
    events->selectedEntry = entry;
    events->positionIndex = position;
    events->PlaceOrConfirm();
    editor->editMode = mode;
    return events->ObjectAtPointer();
  }
  CZMPickUp* PlacePaddle(s32 position) {
    paddles->positionIndex = position;
    paddles->Place();
    return paddles->PaddleAtPointer();
  }
  // The message box's root and script, as the start-up makes them.
  void ReadMessageBox() {
    Read(R"(class CMAVOGUIRoot { name "message box gui" clear 0 })");
    Read(kZMMessageBoxScript);
  }
  // A click on the item with the id, as the message box sends it.
  void ClickItem(s32 itemId) {
    CMAVOKel* box =
        CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("message_box_general"), CMAVOGUI::ms_classId, 1);
    ASSERT_NE(box, nullptr);
    auto* item = static_cast<CMAVOGUI*>(box->FindById(itemId));
    ASSERT_NE(item, nullptr) << itemId;
    CMAVOGUIEvent click(item, MAVO_GUI_CLICK);
    click.parameter = 1;
    editor->OnEvent(&click);
  }
  // The texts of a link list box (1000 or 1001) and whether its dialog shows.
  std::vector<std::string> ListTexts(s32 boxId) {
    std::vector<std::string> texts;
    auto* box = static_cast<CMAVOCompListBox*>(top->FindById(boxId));
    for (CMAVOKel* child = box->First(); child != nullptr; child = box->Next(child)) {
      if (CMAVOCompListBoxEntry* entry = box->AsEntry(child)) texts.push_back(entry->GetText());
    }
    return texts;
  }
  bool DialogShown(const char* dialog) {
    return static_cast<CMAVOGUI*>(top->FindByName(CMAVOString(dialog)))->IsVisible();
  }
  std::string PointerModel() {
    CMAVOKelGame* pointer = plugin->GetPointer();
    return pointer != nullptr && pointer->GetNode() != nullptr ? pointer->GetNode()->GetName() : "";
  }

  LockingEventEditor* events = nullptr;
  CMAVOPaddleEditor* paddles = nullptr;
};

}  // namespace piecetest
