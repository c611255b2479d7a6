// The track editor's lane attribute page: a script object named "Track Lane
// Attribute Editor" that the editor's scripts create. In edit mode 4 it sets
// the attribute of the edit plugin's selected lane (boost, slow, lane lock,
// magnetic) from the entry selected in the objects window, which the event
// page keeps, or takes it off again, and then also deletes the paddles' lane
// links that would change that lane. It answers the piece editor's status
// lines about the selected lane.
//
// With the piece editor's trace on (--trace-editor) it adds "attribute lane
// L value V" lines.
#pragma once

#include "engine/System/mavokelscript.h"
#include "game/TrackEdit/BodgeTrackEditPlugin.h"

class CMAVOEventEditor;
class CMAVOPadEvent;
class CMAVOPaddleEditor;
class CMAVOPieceEditor;
class CZMTrackPieceInstance;

class CMAVOAttributeEditor : public CMAVOKelScript, public ZMTrackEditPage {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  enum : s32 { kNone = 2, kBoost = 3, kSlow = 4, kLaneLock = 5, kMagnetic = 6 };
  static constexpr u32 kFirstEntry = 8001;

  CMAVOAttributeEditor(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOAttributeEditor() override;

  int OnEvent(CAMAVOEvent* event) override;
  int PreStage1(u32 argument) override;

  // The attribute value an objects-window entry sets: 8001-8004 boost,
  // slow, lane lock, magnetic; 8005 none; 0 for any other entry.
  static s32 ValueOfEntry(u32 entry);

  // The selected lane's attribute as its status line shows it, " " when
  // it has none or nothing is selected.
  const char* GetAttributeName() const;
  bool HasAttribute() const;
  // The paddles' lane links that target the selected piece and lane (0
  // when the lane has no attribute).
  s32 CountAttributeActions() const;
  void ResetSelection() { selectedEntry = kFirstEntry; }
  void PlaceAttribute();
  void DeleteAttribute();
  // The plugin's next and previous piece type: the page has no list.
  void StepTypeList(s32) {}
  // Handed to the event page, which keeps the objects window's stick latch.
  void StickStep(s32 x, s32 y);

  BodgeTrackEditPlugin* Plugin() const;
  CMAVOPieceEditor* PieceEditor() const;
  CMAVOEventEditor* EventEditor() const;
  CMAVOPaddleEditor* PaddleEditor() const;
  void FindLinks();

  u32 selectedEntry = kFirstEntry;
  CMAVOKelReference* pluginLink = nullptr;
  CMAVOKelReference* pieceEditorLink = nullptr;
  CMAVOKelReference* eventEditorLink = nullptr;
  CMAVOKelReference* paddleEditorLink = nullptr;

 private:
  CZMTrackPieceInstance* SelectedPiece() const;
  void SetSelectedLane(s32 value);
};
