// The track editor's working core: it holds the selection (one placed piece
// of track manager 1 and one lane of it, kept as ids, never pointers), shows
// it with a pointer model that sweeps along the piece, reads the editor's
// named pad actions once a frame and turns at most one of them into an edit
// (add, insert, replace, flip or remove a piece, move or turn the whole
// track, drop a test object), then rebuilds the track and stands every
// track object on its piece again. The editor's pages ask it for the
// selection and have it create, name and place the barriers, pick-ups,
// paddles and ramps they choose.
//
// The pages are found by name ("Track Piece Editor", "Track Event Editor",
// "Track Lane Attribute Editor", "Track Paddle Editor") and reached through
// ZMTrackEditPage, which the page classes implement and make known with
// ZMRegisterTrackEditPageClass. Without a piece editor the plugin works as
// in mode 0.
//
// The piece editing (BodgeTrackEditPieces.cpp) and the track objects
// (BodgeTrackEditObjects.cpp) are units of their own.
#pragma once

#include "NiMain/NiPoint3.h"
#include "engine/Plugin/AMAVOPlugin.h"
#include "engine/System/MAVOString.h"

class CMAVOKelGame;
class CMAVOKelReference;
class CMAVOPluginSFXProducer;
class CZMPickUp;
class CZMTrackManager;
class CZMTrackPieceInstance;

// What the plugin asks of the editor pages. Each page answers what concerns
// it; the defaults are those of a page that has nothing to say.
class ZMTrackEditPage {
 public:
  virtual ~ZMTrackEditPage() = default;

  // ---- The piece editor ----
  // Its blocking states: while any holds, the editing step does nothing.
  virtual bool IsTestDriving() { return false; }
  virtual bool IsSavePending() { return false; }
  virtual bool IsLoadPending() { return false; }
  virtual bool IsMenuOpen() { return false; }
  virtual bool IsQuestionOpen() { return false; }
  // The pads work the light panel.
  virtual bool IsLightPanelOpen() { return false; }
  // This frame's press went to the editor's own pages (it answered a
  // question, closed the menu, ended a save, a load or a test drive): it
  // edits nothing else.
  virtual bool IsPressTaken() { return false; }
  // 0-2 piece modes, 3 events, 4 lane attributes, 5 paddles.
  virtual s32 GetEditMode() { return 0; }
  // Its "Mode" action and its view drag are held.
  virtual bool IsModeHeld() { return false; }
  virtual bool IsViewDragHeld() { return false; }
  virtual s32 GetPaletteType() { return 0; }
  virtual void SetPaletteType(s32 /*typeId*/) {}
  // Refreshes its status and the world's scene graph.
  virtual void RefreshWorld() {}
  // Forgets the sizes of its two paddle lists, so that it builds them again
  // for the new selection.
  virtual void ClearPaddleListSizes() {}
  // Paddle list 0 (the first) or 1: select the entry after (+1) or before
  // (-1) the selected one, wrapping round; delete the selected entry.
  virtual void StepPaddleList(s32 /*list*/, s32 /*step*/) {}
  virtual void DeletePaddleListEntry(s32 /*list*/) {}

  // ---- Every page ----
  // Steps the page's type list by +1 or -1 (pages without one ignore it).
  virtual void StepPaletteSelection(s32 /*step*/) {}

  // ---- The event and paddle editors ----
  // The position along the selected piece that the page is at.
  virtual f32 GetPosition() { return 0.4f; }
  // The event editor: an object stands at the pointer.
  virtual bool IsObjectAtPointer() { return false; }
  // The event editor holds a grabbed object; the paddle editor is
  // attaching a paddle. The piece editor keeps its window while either
  // holds.
  virtual bool IsHoldingObject() { return false; }
  // The event editor: sets the piece editor's mode (3, 4 or 5) from its
  // selected entry; gives the pointer the selected entry's model and
  // colours its locked entries; deletes every pick-up on the track.
  virtual void UpdateModeFromSelection() {}
  virtual void ShowSelectedEntry() {}
  virtual void DeleteAllPickUps() {}
};

// A page class makes its objects reachable as pages: cast gives the page
// of an object of the class (or of a class derived from it).
using ZMTrackEditPageCast = ZMTrackEditPage* (*)(CMAVOKel* object);
void ZMRegisterTrackEditPageClass(u32 classId, ZMTrackEditPageCast cast);
// The page of an object, or null when its class is no page class.
ZMTrackEditPage* ZMTrackEditPageOf(CMAVOKel* object);

// What the editor hands to the program. Tests that replace hooks keep the
// whole struct in a zmtest::HooksGuard.
struct ZMTrackEditHooks {
  // One line per performed operation or refusal ("editor: frame 120 add
  // 2011 -> piece 3 (pieces 3)"), for the program's --trace-editor; unset,
  // nothing is printed.
  void (*editorTrace)(const char* line) = nullptr;
};
ZMTrackEditHooks& ZMGetTrackEditHooks();
// Prints "editor: frame <frame counter> " and the formatted text.
void ZMEditorTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

class BodgeTrackEditPlugin : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Edit modes.
  enum : s32 { kModeEvents = 3, kModeLaneAttributes = 4, kModePaddles = 5 };
  static constexpr u32 kMaxPieces = 100;
  static constexpr s32 kMaxObjects = 150;
  static constexpr f32 kMoveStep = 3.0f;
  static constexpr f32 kTurnStep = 0.19634375f;
  static constexpr f32 kRepeatDelay = 0.4f;
  static constexpr f32 kPointerStep = 0.01f;
  static constexpr f32 kObjectRaise = 9.0f;
  static constexpr const char* kModelFile = "data\\tracks\\models\\trackpieces.NIF";
  static constexpr const char* kEditSound = "data\\sound\\editor\\edit.sfx";

  // Pre-stage 1 off (as every plugin), children walked in pre-stage 1.
  BodgeTrackEditPlugin(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Deletes the sound child.
  ~BodgeTrackEditPlugin() override;

  // The editing step; always 0.
  int PreStage1(u32 argument) override;

  // ---- Selection ----
  u32 GetCurrentPieceId() const { return currentPieceId; }
  void SetCurrentPieceId(u32 pieceId) { currentPieceId = pieceId; }
  s32 GetCurrentLane() const { return currentLane; }
  void SetCurrentLane(s32 lane) { currentLane = lane; }
  // Lane 0; the piece editor forgets its paddle list sizes.
  void ResetLane();
  CZMTrackPieceInstance* GetCurrentPiece() const;
  s32 GetCurrentPieceTypeId() const;
  // The piece leading into the lane of the piece, else into the next higher
  // lane that has one; *foundLane gets the lane it was found on (the given
  // lane when none). Null when no lane from there up has a predecessor.
  CZMTrackPieceInstance* FindPreviousFromLane(CZMTrackPieceInstance* piece, s32 lane, s32* foundLane) const;
  // The piece leading into the current lane, else into the first lane above
  // it with a predecessor, then the lanes from the last down to 0; *foundLane
  // (when given) gets the lane. Null when no lane has one.
  CZMTrackPieceInstance* GetPreviousOfCurrent(s32* foundLane = nullptr) const;
  // The lane count of GetPreviousOfCurrent's piece; the selected piece's own
  // count for which -1, for piece 1 or without a predecessor; 0 without a
  // selected piece.
  s32 GetPreviousLaneCount(s32 which) const;
  // The current lane of the selected piece leads into no piece.
  bool IsAtTrackEnd() const;
  u32 CountPieces() const;
  // Walks |steps| pieces forwards (positive) or backwards along the lanes;
  // the number of pieces stepped, with the sign of steps.
  s32 StepAlongLanes(u32* pieceId, s32* lane, s32 steps) const;
  s32 StepSelection(s32 steps);
  // Whether the type may follow the current lane of the selected piece (of
  // its predecessor with fromPrevious); *suggested gets the type itself, or
  // the first of the lane's to-link group (the type when it has none).
  bool CanFollow(s32 typeId, s32* suggested, bool fromPrevious) const;
  void SetPieceHighlight(u32 pieceId, bool on) const;
  // No file: the default pointer at scale 0.5; else the object of the file
  // at scale 0.4.
  void SetPointerModel(const char* modelFile, const char* objectName);
  void ShowPointer();
  void HidePointer();
  CMAVOKelGame* GetPointer() const;
  CMAVOPluginSFXProducer* GetSound() const;

  // ---- Pieces and links (BodgeTrackEditPieces.cpp) ----
  bool CanLink(CZMTrackPieceInstance* from, s32 fromLane, CZMTrackPieceInstance* to, s32 toLane) const;
  CZMTrackPieceInstance* AddPieces(u32 afterId, const s32* types, s32 count, bool insert, bool* added);
  static s32 ExpandPair(s32 typeId, s32* types);
  // The left- or right-hand form of the type; 0 when it has none.
  static s32 FlipType(s32 typeId);
  void ChangePieceType(u32 pieceId, s32 typeId);
  bool ReplacePieceChecked(u32 pieceId, s32 typeId);
  void ReplaceCurrentPiece(s32 typeId);
  void FlipCurrentPiece();
  void RelinkToPrevious();
  bool ShiftIncomingLink(s32 offset);
  bool SelectJunctionLane(s32 typeId, bool apply, bool up);
  bool MoveJunctionLane(bool up);
  static bool IsJunctionWithSuccessor(CZMTrackPieceInstance* piece);
  bool RemovePiece(CZMTrackPieceInstance* piece, bool relink);
  static void UnlinkIncoming(CZMTrackPieceInstance* piece);
  void ClearTrack();
  static u32 FindFreePieceId(u32 startId);
  bool RebuildTrack(bool changed);

  // ---- Track objects (BodgeTrackEditObjects.cpp) ----
  CZMPickUp* DropObject(s32 kind, f32 fraction);
  CZMPickUp* CreateObject(f32 laneCoord, f32 fraction, u32 pieceId, const char* modelFile, const char* objectName,
                          s32 kind);
  static CMAVOString GetObjectBaseName(s32 kind);
  CZMPickUp* DropTestObject(f32 laneCoord, f32 fraction, u32 pieceId, const char* modelFile, const char* objectName);
  CZMPickUp* DropTestBarrier(f32 laneCoord, f32 fraction, u32 pieceId, const char* modelFile, const char* objectName);
  void AdoptObjects();
  void PlaceObjects();

  // The pages (null while not found).
  ZMTrackEditPage* PieceEditor() const;
  ZMTrackEditPage* EventEditor() const;
  ZMTrackEditPage* AttributeEditor() const;
  ZMTrackEditPage* PaddleEditor() const;
  CMAVOKel* EventEditorObject() const;
  // Looks up whichever page references are still empty.
  void FindPages();
  s32 GetEditMode() const;
  static bool IsPieceMode(s32 mode) { return mode >= 0 && mode <= 2; }

  // The track manager with id 1 and the world with id 1 (null when none).
  static CZMTrackManager* TrackManager();
  static CMAVOKelGame* World();
  // The first race world's scene brought up to date (at the frame's start
  // time, with controllers; its properties and effects propagated): what
  // the piece editor's refresh does, and the plugin's own without one.
  static void RefreshWorldScene();
  static CZMTrackPieceInstance* FindPiece(u32 pieceId);

  u32 currentPieceId = 1;
  CMAVOKelReference* pointer = nullptr;
  s32 currentLane = 0;
  f32 pointerFraction = 0.0f;
  s32 pointerDirection = 1;
  CMAVOKelReference* pieceEditor = nullptr;
  CMAVOKelReference* eventEditor = nullptr;
  CMAVOKelReference* attributeEditor = nullptr;
  f32 repeatTime = 0.0f;
  CMAVOKelReference* paddleEditor = nullptr;
  u32 pieceCount = 1;
  u32 changed = 0;
  u32 highlightedPieceId = 1;
  CMAVOKelReference* sound = nullptr;

 private:
  // The named pad actions of one frame.
  struct Actions;
  void ReadActions(Actions* actions) const;
  // Filter rules, the paddle-list rule and the repeat rule.
  void FilterActions(Actions* actions, s32 mode);
  // The dispatch order; what the frame did goes to the flags.
  void Dispatch(Actions* actions, s32 mode, bool* removed, bool* moved, bool* replaced);
  // Next, place and insert (BodgeTrackEditPieces.cpp): what is pressed or
  // down of "Insert piece" and "Place piece".
  void NextPlaceInsert(bool insertPress, bool placeDown, bool insertDown, s32 mode, bool* replaced);
  // "Remove piece": the selection moves to the predecessor.
  void RemoveSelected(bool* removed);
  // One of the six moves (forward .. down); true when the track moved or
  // turned.
  bool MoveTrack(int move, bool press, bool repeating, bool rotation);
  void OrientPointer(s32 mode);
  void PlacePointer(s32 mode);
  // The lane position u of the pointer in the mode.
  f32 PointerLanePosition(s32 mode) const;
  void CreatePointer();
  void LoadPointerModel(const char* modelFile, const char* objectName, f32 scale);
  void PlayEditSound();
  // The predecessor on lane i of the piece: the piece and the lane of it
  // that leads here; null for none (a link from a missing piece is none).
  static CZMTrackPieceInstance* PreviousOn(CZMTrackPieceInstance* piece, s32 lane, s32* fromLane);
  static CZMTrackPieceInstance* NextOn(CZMTrackPieceInstance* piece, s32 lane, s32* toLane);
  // Removal steps 2-5: the objects on the piece, the relinking, the cut
  // branch end, the links into it, the piece.
  void DeletePiece(CZMTrackPieceInstance* piece, bool relink);
  // The piece editor forgets its paddle list sizes.
  void Refresh();
  static ZMTrackEditPage* PageOf(CMAVOKelReference* reference);
  static void FindPage(CMAVOKelReference* reference, const char* name);
};
