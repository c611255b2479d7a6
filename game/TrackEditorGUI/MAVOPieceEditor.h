// The track editor's screen: a GUI root named "Track Piece Editor" that the
// editor's scripts create. It starts the editor (Launch runs the editor's
// scripts, the room and an optional track), keeps the edit mode and the four
// objects windows (three piece palettes and the window shared by the track
// events, lane attributes and paddles), writes the status lines and button
// legends, colours the mode buttons, and steers the editor camera's view
// (distance, pitch, yaw) from the pads and the mouse.
//
// The editing itself is the edit plugin's ("Bodge Track Editor"); the piece
// editor answers the plugin as its page (ZMTrackEditPage). The palettes'
// data and steps are in MAVOPiecePalettes.cpp.
//
// GUI children found by id in its subtree: 3, 4 status labels; 31, 41 status
// values; 5, 51 the "Piece : " label and the selected piece's id; 12, 14,
// 16, 18 button legends; 100, 200, 300, 400 the objects windows; 500, 700
// hidden whenever a window is shown; 9007 hidden on the first frame; 110 ..
// 150 the mode buttons; piece type ids the palette icons.
//
// In mode 5 it shows the links of the paddle shown by the paddle editor in
// two list boxes (1000 in the dialog "Paddle - event list box", 1001 in
// "Paddle - lane attribute list box"); the paddle editor asks its delete
// question through OpenQuestion (kind 4). The lists and the question are
// in MAVOPieceEditorLists.cpp.
//
// The "Editor menu" page (MAVOPieceEditorMenu.cpp), opened with "Menu":
// items 3000 new track, 3001 save, 3002 load, 3003 test track, 3004 quit,
// 3005 back ("Return", where the pointer starts) and 3006 lights. "Lights"
// gives the pads to the light panel (the first CZMTrackEditorLightPanel):
// the pointer goes onto its first row, up and down walk its rows, left and
// right step a slider, A presses; B (once released) gives the pads back to
// the track. The panel open is a busy state, as the menu is. A test drive races
// on the editor's own world; the track is kept as text when it starts and
// read back when the race hands the world back (EndTestDrive).
//
// "Save track" hands track manager 1 to the first save page (CZMPageSave),
// "Load track" makes it the first load-track page's (ZMLoadTrack) target;
// while a page is pending every event goes to it through the GUI root, and
// a track the load page read (or put back) is taken up: rebuilt, piece 1
// selected and highlighted, its objects adopted.
//
// With ms_trace set (the program's --trace-editor) it adds "mode M window W",
// "palette T", "menu ID", "lights open|closed", "question K yes|no", "test drive start|end
// (pieces P)", "save NAME status S" and "load NAME result R (pieces P)"
// lines to the edit plugin's trace, and the editor context a
// "quit" line.
#pragma once

#include <initializer_list>

#include "NiMain/NiPoint3.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/System/MAVOString.h"
#include "game/TrackEdit/BodgeTrackEditPlugin.h"

class CZMPluginTrackEditCam;
class CMAVOCompListBox;
class CMAVOEventEditor;
class CMAVOGUIPoly;
class CMAVOPaddleEditor;
class CMAVOPadEvent;
class CMAVOPadMapper;

// One palette entry: the piece type (and icon id) and the entries reached
// with the directions 1 to 4 (left, right, up, down).
struct ZMPaletteRecord {
  s32 id;
  s32 left;
  s32 right;
  s32 up;
  s32 down;
  s32 index;
};

// A palette: its records in table order.
struct ZMPalette {
  const ZMPaletteRecord* records;
  s32 count;
  s32 window;
};

// The stick rule the editor's pages share: at most one direction per
// deflection, horizontal first (1 for x < 0, 2 for x > 0, else 3 for y < 0,
// 4 for y > 0); a latch is released when its axis is back at 0. 0: none.
s32 ZMEditorStickDirection(u32* latchX, u32* latchY, s32 x, s32 y);
// The position after index by step (+1 or -1), wrapping within count.
s32 ZMEditorStepIndex(s32 index, s32 count, s32 step);
// Points the reference at the object of the name and class (with
// subclasses) while it points at nothing.
void ZMEditorFindLink(CMAVOKelReference* reference, const char* name, u32 classId);
// The mapped action is one of the names.
bool ZMEditorActionIs(const CMAVOPadMapper* mapper, std::initializer_list<const char*> names);

class CMAVOPieceEditor : public CMAVOGUIRoot, public ZMTrackEditPage {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The --trace-editor lines of the screen.
  static inline bool ms_trace = false;

  enum : s32 { kModeEvents = 3, kModeLaneAttributes = 4, kModePaddles = 5 };
  static constexpr s32 kWindowCount = 4;
  static constexpr s32 kWindows[kWindowCount] = {100, 200, 300, 400};
  // The view opens at the editor camera's own distance from the piece's
  // middle, and comes no nearer: from 180 it stood beyond the sample room's
  // walls.
  static constexpr f32 kOpeningDistance = 30.0f;
  static constexpr f32 kMinDistance = kOpeningDistance;
  static constexpr f32 kMaxDistance = 1200.0f;
  static constexpr const char* kModeSound = "data\\sound\\editor\\mode.sfx";
  static constexpr const char* kMenuSound = "data\\sound\\editor\\menu.sfx";
  static constexpr const char* kEditorScript = "scripts\\trackeditor\\zmEditor.kec";
  static constexpr const char* kChildrenScript = "scripts\\trackeditor\\zmEditorChildren.kec";
  static constexpr const char* kTrackChildrenScript = "scripts\\trackeditor\\zmEditorTrackChildren.kec";

  CMAVOPieceEditor(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOPieceEditor() override;

  // Starts the editor: the editor's scripts, the room under "mainloop", the
  // editor's children under world 1 and its track manager, piece 1 put at
  // "trackdummy", the track script when one is named; then the disc reads
  // finished. A broken editor script (no "mainloop" or no piece editor)
  // is reported and the front end comes back.
  static void Launch(const char* roomScript, const char* trackScript);
  // The first piece editor, or null.
  static CMAVOPieceEditor* Find();

  int OnEvent(CAMAVOEvent* event) override;
  int PreStage1(u32 argument) override;
  int PostStage1(u32 argument) override;

  // ---- The page interface the edit plugin and the other pages use ----
  bool IsTestDriving() override { return testDriving != 0; }
  bool IsSavePending() override { return savePending != 0; }
  bool IsLoadPending() override { return loadPending != 0; }
  bool IsMenuOpen() override { return menuOpen != 0; }
  bool IsQuestionOpen() override { return questionOpen != 0; }
  bool IsLightPanelOpen() override { return lightsOpen != 0; }
  bool IsPressTaken() override;
  s32 GetEditMode() override { return editMode; }
  bool IsModeHeld() override { return modeHeld != 0; }
  bool IsViewDragHeld() override { return viewDragHeld != 0; }
  s32 GetPaletteType() override { return paletteType; }
  void SetPaletteType(s32 typeId) override;
  void RefreshWorld() override;
  void ClearPaddleListSizes() override;
  // List 0 the event links, 1 the lane links; step +1 the next entry.
  void StepPaddleList(s32 list, s32 step) override;
  void DeletePaddleListEntry(s32 list) override;
  // The plugin's next (+1) and previous (-1) piece-type actions: a palette
  // step by index (directions 2 and 1).
  void StepPaletteSelection(s32 step) override;
  bool IsQuitRequested() const { return quitRequested != 0; }
  // Any of the six busy flags.
  bool IsBusy() const;
  // The press of this frame answered the editor (a question, the menu, a
  // pending page, the end of a test drive): the edit plugin and the other
  // pages' pad input leave it (IsPressTaken, for the rest of the frame).
  void TakePress();

  // ---- Screen ----
  void SetEditMode(s32 mode);
  void ResetWindows();
  void ShowWindow(s32 windowId, s32 transition);
  void NextWindow();
  void PreviousWindow();
  void UpdateButtonLegends();
  void UpdateModeButtons();
  void UpdateStatus();
  void ShowChild(s32 id, bool show);
  void SetChildText(s32 id, const char* text);
  // The colour of the polygon child with the id, on all corners.
  void SetIconColour(s32 id, f32 r, f32 g, f32 b, f32 a);

  // ---- Paddle link lists and the question (MAVOPieceEditorLists.cpp) ----
  enum : s32 { kEventList = 0, kLaneList = 1 };
  static constexpr const char* kListDialogs[2] = {"Paddle - event list box", "Paddle - lane attribute list box"};
  static constexpr s32 kListBoxIds[2] = {1000, 1001};
  void FillLinkList(s32 list);
  void SelectLink(s32 list, s32 index);
  void StepLink(s32 list, bool forwards);
  void DeleteSelectedLink(s32 list);
  void ShowLinkList(s32 list, bool show);
  void FillEventLinkList() { FillLinkList(kEventList); }
  void FillLaneLinkList() { FillLinkList(kLaneList); }
  void SelectEventLink(s32 index) { SelectLink(kEventList, index); }
  void SelectLaneLink(s32 index) { SelectLink(kLaneList, index); }
  void StepEventLink(bool forwards) { StepLink(kEventList, forwards); }
  void StepLaneLink(bool forwards) { StepLink(kLaneList, forwards); }
  void DeleteSelectedEventLink() { DeleteSelectedLink(kEventList); }
  void DeleteSelectedLaneLink() { DeleteSelectedLink(kLaneList); }
  void ShowEventLinkList(bool show) { ShowLinkList(kEventList, show); }
  void ShowLaneLinkList(bool show) { ShowLinkList(kLaneList, show); }
  // Mode 5's status step: each list hidden without links, filled again when
  // its count changed, else shown unless a question is open.
  void RefreshLinkLists();
  // The shared yes/no box with the piece editor as its target; only a box
  // that exists opens the question.
  void OpenQuestion(s32 kind, const char* title, const char* message);
  // A click on the question's yes or no item; false for other items.
  bool AnswerQuestion(s32 itemId);
  // The type is locked in the game's progress.
  virtual bool IsPieceLocked(s32 typeId);

  // ---- The editor menu and the test drive (MAVOPieceEditorMenu.cpp) ----
  static constexpr const char* kMenuPage = "Editor menu";
  // The save page's item in the editor's GUI.
  static constexpr const char* kSavePage = "save_page_main";
  static constexpr const char* kTestDriveLabel = "Test string";
  enum : s32 { kQuestionNewTrack = 1, kQuestionQuit = 3, kQuestionDeletePaddle = 4 };
  // The "Menu" action's press: 0 while busy, else the menu shown.
  int OpenMenu();
  void ShowMenu(bool show);
  // A GUI event that the root passed on (clicked: the clicked item's id,
  // 0 for other events): the menu's items, its closing and the question's
  // answer; ignored unless the menu or a question is open.
  void OnGuiEvent(s32 clicked);
  // Starts the test drive of the track (only when none runs).
  void StartTestDrive();
  // Menu item 3006: the pads to the light panel (shown, its sliders at the
  // light's values), the pointer onto its first row on the next frame;
  // nothing without a panel.
  void OpenLights();
  // B on the panel: the pointer leaves it, and the pads go back to the
  // track once B is released.
  void CloseLights();
  // B released after CloseLights: the pads back to the track, the panel
  // hidden.
  void LightsClosed();
  // Menu items 3001 and 3002: the track to the save page, or the load
  // page opened on it; nothing pending without such a page.
  void RequestTrackSave();
  void RequestTrackLoad();
  // The first step of every event: an event for a pending page that is
  // still open goes to it through the GUI root (true, its answer in
  // handled); a page that finished or no longer exists ends its pending.
  bool ForwardToPendingPage(CAMAVOEvent* event, int* handled);
  // The track manager's track read anew: rebuilt, piece 1 selected and
  // highlighted, the objects adopted, the world refreshed; the camera looks
  // at piece 1 at once.
  void TakeUpTrack();
  // The race handed the world back: the label goes, the pointer shows,
  // the environment sounds go and the track is read back from its text.
  void EndTestDrive();
  // The text kept at the last test drive's start (empty before one).
  const CMAVOString& KeptTrackText() const { return keptTrackText; }
  CMAVOKel* TestDriveLabel() const;

  // ---- View ----
  f32 GetDistance() const { return viewOffset.y; }
  // Changes the distance by delta, from where the view stands when the
  // room's walls keep it nearer, then keeps it within 30 to 1200.
  void ChangeDistance(f32 delta);
  void RotateView(f32 pitchStep, f32 yawStep);

  // ---- Palettes (MAVOPiecePalettes.cpp) ----
  static const ZMPalette& Palette(s32 number);  // 1 to 3
  static constexpr s32 kVariantOffsets[12] = {0, 10, 20, 100, 50, 300, 120, 110, 70, 60, 320, 310};
  // 1 to 3 for edit modes 0 to 2, else 0.
  s32 PaletteOfMode() const;
  s32 AdjustForLaneClass(s32 targetClass, s32 typeId, bool store);
  s32 NeighbourPieceType(s32 typeId, s32 direction, bool byIndex) const;
  void StepPaletteSelection(s32 direction, bool byIndex);
  void StickStep(s32 x, s32 y);
  void SelectPaletteOfType(s32 typeId);
  void FindFittingPiece(bool forwards);
  s32 FindPaletteOfType(s32 typeId) const;
  bool IsInOtherPalette(s32 typeId) const;
  void UpdatePieceIcons();
  void HighlightPieceIcon(s32 typeId);
  void ShadePaletteIcons(s32 palette);
  static s32 PieceFamily(s32 typeId);
  static s32 MapVariantType(s32 typeId);
  // The palette type when a palette window is shown.
  void ChoosePaletteTypeForWindow();
  void FallbackPieceType(s32 start, s32 direction, bool byIndex, s32 laneClass);

  // The links (null while not found).
  BodgeTrackEditPlugin* Plugin() const;
  ZMTrackEditPage* EventEditor() const;
  ZMTrackEditPage* PaddleEditor() const;
  // The event and paddle pages of their own classes (null for others).
  CMAVOEventEditor* Events() const;
  CMAVOPaddleEditor* Paddles() const;
  void FindLinks();
  static CZMPluginTrackEditCam* Camera();

  // Fields.
  CMAVOKelReference* pluginLink = nullptr;
  CMAVOKelReference* eventEditorLink = nullptr;
  CMAVOKelReference* paddleEditorLink = nullptr;
  CMAVOKelReference* attributeEditorLink = nullptr;
  s32 editMode = 0;
  s32 windows[kWindowCount] = {0, 0, 0, 0};
  s32 windowCount = 0;
  s32 cycleCount = 0;
  u32 initialised = 0;
  s32 paletteType = 2001;
  s32 laneClass = 1;
  s32 lastHighlightedType = 0;
  s32 lastHighlightedIcon = 0;  // the icon's id, 0 for none
  u32 stickLatchX = 0;
  u32 stickLatchY = 0;
  NiPoint3 viewOffset{0.0f, kOpeningDistance, 0.0f};
  f32 pitch = 0.4f;
  f32 yaw = 0.4f;
  u32 modeHeld = 0;
  u32 viewDragHeld = 0;
  u32 testDriving = 0;
  u32 savePending = 0;
  u32 loadPending = 0;
  u32 menuOpen = 0;
  u32 questionOpen = 0;
  // The light panel has the pads; closing waits for B's release, so that
  // the press does not reach the track.
  u32 lightsOpen = 0;
  u32 lightsClosing = 0;
  // The panel's row that the pointer goes onto on the next frame (0: none).
  s32 lightsPointerRow = 0;
  u32 quitRequested = 0;
  s32 questionKind = 0;
  s32 questionYesId = 0;
  CMAVOString roomScriptName;
  s32 paddleListSelected[2] = {0, 0};
  s32 paddleListShown[2] = {0, 0};
  s32 startupRefreshCount = 0;
  // The frame counter + 1 of the frame whose press the editor took (0:
  // none).
  u32 pressTakenFrame = 0;
  // The track manager's pieces and objects as the track text, renewed at
  // every test drive's start.
  CMAVOString keptTrackText;
  // The label under the race context while a test drive runs.
  CMAVOKelReference* testDriveLabelLink = nullptr;

 private:
  // The open end takes the palette's piece after a window change.
  void ReplaceOpenEnd(bool forwards, bool laneForJunction);
  // "Mode" with "Previous piece" or "Next piece": ten pieces at a time.
  void StepTenPieces();
  // The view and the selected piece to the editor camera.
  void SendView();
  int HandleAction(CMAVOPadEvent* event);
  int HandleDevice(CMAVOPadEvent* event);
  CMAVOGUIPoly* Icon(s32 id);
  // The icon of the palette entry, or of its id's variants as HighlightPieceIcon tries them.
  s32 FindIconFor(s32 typeId);
  CMAVOCompListBox* ListBox(s32 list);
  void PlaySound(const char* file);
  // Shades one record of the palette (steps 1 to 3).
  bool RecordFits(const ZMPalette& palette, const ZMPaletteRecord& record);
};
