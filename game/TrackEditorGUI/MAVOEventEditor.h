// The track editor's event page: a script object named "Track Event Editor"
// that the editor's scripts create. It places the track's barriers,
// pick-ups, paddles and ramps on the selected piece and lane at one of ten
// positions along the piece, deletes them, moves them up and down, lets the
// player grab one and carry it to another place, and switches whether an
// object starts up. It also owns the selection in the piece editor's
// objects window (window 400), whose entries lead into the edit modes 3
// (events, this page), 4 (lane attributes) and 5 (paddles).
//
// An object's place is its initial piece, lane and fraction, the keys the
// track text keeps and the edit plugin stands it on after every rebuild.
//
// With the piece editor's trace on (--trace-editor) it adds "event place
// kind K -> NAME" and "grab NAME" lines.
#pragma once

#include "engine/System/mavokelscript.h"
#include "game/TrackEdit/BodgeTrackEditPlugin.h"
#include "game/TrackEditorGUI/MAVOPieceEditor.h"

class CMAVOPadEvent;
class CMAVOPaddleEditor;
class CZMPickUp;

class CMAVOEventEditor : public CMAVOKelScript, public ZMTrackEditPage {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // The objects window: 15 records (id, left, right, up, down, row).
  static constexpr s32 kRecordCount = 15;
  static const ZMPaletteRecord kRecords[kRecordCount];
  static constexpr s32 kAnyCategory = 10;
  static constexpr s32 kPositionCount = 10;
  static constexpr f32 kHeightStep = 0.4f;
  static constexpr const char* kLanePointer = "ed-pointer-lane";

  CMAVOEventEditor(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOEventEditor() override;

  int OnEvent(CAMAVOEvent* event) override;
  int PreStage1(u32 argument) override;
  int PostStage1(u32) override { return 0; }

  // ---- The page interface ----
  f32 GetPosition() override { return GetPositionFraction(); }
  bool IsObjectAtPointer() override { return HasObjectAtPointer(); }
  bool IsHoldingObject() override { return IsGrabbing(); }
  void UpdateModeFromSelection() override;
  // Entry into window 400: the pointer model of the entry, the locks.
  void ShowSelectedEntry() override;
  // Every pick-up and object of a subclass, gathered first, then deleted.
  void DeleteAllPickUps() override { DeleteEveryPickUp(); }
  // The plugin's next (+1) and previous (-1): a step by index.
  void StepPaletteSelection(s32 step) override { StepObjectSelection(step > 0 ? 2 : 1, true); }

  static void DeleteEveryPickUp();
  // The first pick-up (that exact class) on the piece, lane and fraction
  // (exact comparisons) of the category, or of any with kAnyCategory.
  static CZMPickUp* FindObjectAt(u32 pieceId, s32 lane, s32 category, f32 fraction);

  bool IsGrabbing() const { return grabbing != 0 && Grabbed() != nullptr; }
  CZMPickUp* Grabbed() const;
  CZMPickUp* ObjectAtPointer() const;
  bool HasObjectAtPointer() const { return ObjectAtPointer() != nullptr; }
  // The name of the object at the pointer, or null.
  const char* GetObjectNameAtPointer() const;
  s32 CountObjectsOnPiece() const;
  f32 GetPositionFraction() const { return positions[positionIndex]; }
  s32 GetSelectedEntry() const { return selectedEntry; }

  // Directions 1-4: left, right, up, down by links; by index 1 the
  // previous record, 2 the next (wrapping); 0 stays.
  void StepObjectSelection(s32 direction, bool byIndex);
  void SetPointerForEntry();
  void ColourLockedEntries();
  // flag 1: the event itself; 0: its type.
  virtual bool IsEntryLocked(s32 entry, s32 flag);
  void ShadePaddleEntries(bool all);
  // A C-stick reading of window 400: one step per deflection. The window
  // has one latch, here, for all three of its pages: each page is sent the
  // stick every frame but reads it only in its own mode, so a step into
  // another page's mode would otherwise let that page, whose latch never
  // saw the deflection, step again on it (in the same frame or the next).
  void StickStep(s32 x, s32 y);

  // ---- Actions ----
  void PlaceOrConfirm();
  void DeleteAtPointer();
  void StepPosition(s32 step);
  void StepHeight(f32 step);
  void ToggleAtPointer();
  void Grab();
  void CancelGrab();

  // The links (null while not found).
  BodgeTrackEditPlugin* Plugin() const;
  CMAVOPieceEditor* PieceEditor() const;
  CMAVOPaddleEditor* PaddleEditor() const;
  void FindLinks();

  static const ZMPaletteRecord* Record(s32 entry);
  // The mode of an entry: 3, 4 or 5; 0 for none of the table.
  static s32 ModeOfEntry(s32 entry);

  CMAVOKelReference* pluginLink = nullptr;
  CMAVOKelReference* pieceEditorLink = nullptr;
  CMAVOKelReference* paddleEditorLink = nullptr;
  s32 selectedEntry = 9001;
  s32 pointerEntry = 0;
  u32 modeHeld = 0;
  u32 stickLatchX = 0;
  u32 stickLatchY = 0;
  s32 positionCount = kPositionCount;
  s32 positionIndex = 4;
  f32 positions[kPositionCount] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
  u32 grabbing = 0;
  // Self-clearing: clearing or loading the track deletes the object.
  CMAVOKelReference* grabbedLink = nullptr;
  u32 grabPieceId = 0;
  s32 grabLane = 0;
  f32 grabFraction = 0.0f;

 private:
  // The piece editor is busy or took this frame's press (or is missing):
  // pad input is left to others.
  bool IsBusy() const;
  int HandleAction(CMAVOPadEvent* event);
  // The grab's end: the legends back to place and toggle.
  void EndGrab();
  // Where the grab ends up when its object has gone.
  void DropLostGrab();
  void UpdateGrabAndLegends();
  // Places the object and stores its new place.
  static void MoveObject(CZMPickUp* object, u32 pieceId, f32 lane, f32 fraction);
  // The switches on the old piece to the new one, at the grabbed fraction.
  void MoveSwitches(u32 fromPieceId, u32 toPieceId, f32 fraction);
  // The entry after skipping locked ones in the direction (at most a full
  // round); the start when every entry that way is locked.
  s32 SkipLocked(s32 start, s32 fallback, s32 direction, bool byIndex, s32 flag);
  s32 Neighbour(s32 entry, s32 direction, bool byIndex) const;
  s32 LockFlag() const;
};
