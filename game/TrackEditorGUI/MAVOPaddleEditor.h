// The track editor's paddle page: a script object the editor's scripts
// create (constructed as "Track Padddle Editor", named "Track Paddle Editor"
// by the script, the name the other pages look it up by). Paddles are the
// switch pick-ups (category 2); their links are their children: event links
// (general dispatchers sending disable, enable, toggle, deactivate or
// activate to a named object) and lane links (lane attribute changes of one
// lane of a named piece). The page places and deletes paddles on the
// selected piece and lane and attaches links: attaching starts on a paddle
// (the source), the player points at an object or a lane, picks an action
// in the objects window and tags it.
//
// With the piece editor's trace on (--trace-editor) it adds "paddle tag NAME
// entry E" lines.
#pragma once

#include <string>
#include <vector>

#include "engine/System/mavokelscript.h"
#include "game/TrackEdit/BodgeTrackEditPlugin.h"

class CMAVOEventEditor;
class CMAVOGeneralDispatcher;
class CMAVOPadEvent;
class CMAVOPieceEditor;
class CZMChangeLaneAttributeEventDispatcher;
class CZMPickUp;

class CMAVOPaddleEditor : public CMAVOKelScript, public ZMTrackEditPage {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  static constexpr s32 kMaxLinks = 8;
  static constexpr s32 kPositionCount = 10;
  static constexpr const char* kEventListDialog = "Paddle - event list box";
  static constexpr const char* kLaneListDialog = "Paddle - lane attribute list box";

  CMAVOPaddleEditor(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOPaddleEditor() override;

  int OnEvent(CAMAVOEvent* event) override;
  int PreStage1(u32 argument) override;

  // ---- The page interface ----
  f32 GetPosition() override { return positions[positionIndex]; }
  bool IsHoldingObject() override { return IsAttaching(); }
  // The paddle entries are stepped by the event editor.
  void StepPaletteSelection(s32) override {}

  // confirmed 0: the paddle at the pointer (a question first when it has
  // links); 1: the paddle the question was about.
  void DeletePaddle(bool confirmed);
  void StepSelection(s32, bool) {}
  bool IsAttaching();
  // events 1: every paddle's event links to the name; 0: its lane links
  // to the name on the plugin's selected lane.
  static void RemoveLinksTo(const char* targetName, bool events, s32 selectedLane);
  void RemoveLinksTo(const char* targetName, bool events);

  CZMPickUp* PaddleAtPointer() const;
  // The paddle at the pointer, or while attaching the source.
  CZMPickUp* ShownPaddle();
  CZMPickUp* AttachSource() const;
  bool HasPaddleAtPointer() const { return PaddleAtPointer() != nullptr; }
  const char* GetPaddleName() const;
  s32 CountEventLinks();
  s32 CountLaneLinks();
  std::string GetEventLinkCountText();
  std::string GetEventLinkText(s32 index);
  std::string GetLaneLinkText(s32 index);
  void RemoveEventLinkAt(s32 index);
  void RemoveLaneLinkAt(s32 index);

  static std::vector<CMAVOGeneralDispatcher*> EventLinks(CZMPickUp* paddle);
  static std::vector<CZMChangeLaneAttributeEventDispatcher*> LaneLinks(CZMPickUp* paddle);
  static std::string EventLinkText(const CMAVOGeneralDispatcher* link);
  static std::string LaneLinkText(const CZMChangeLaneAttributeEventDispatcher* link);

  // ---- Actions ----
  void Place();
  void StepPosition(s32 step);
  void ToggleAttaching();
  void Tag();
  void UpdateAttachIndicator();
  // Handed to the event page, which keeps the objects window's stick latch.
  void StickStep(s32 x, s32 y);

  BodgeTrackEditPlugin* Plugin() const;
  CMAVOPieceEditor* PieceEditor() const;
  CMAVOEventEditor* EventEditor() const;
  void FindLinks();

  CMAVOKelReference* pluginLink = nullptr;
  CMAVOKelReference* pieceEditorLink = nullptr;
  CMAVOKelReference* eventEditorLink = nullptr;
  u32 modeHeld = 0;
  s32 positionCount = kPositionCount;
  s32 positionIndex = 4;
  f32 positions[kPositionCount] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
  u32 attaching = 0;
  // Self-clearing: a source or a paddle in question that goes is no more.
  CMAVOKelReference* sourceLink = nullptr;
  s32 selectedEntry = 9101;
  CMAVOKelReference* awaitingLink = nullptr;

 private:
  // The piece editor is busy or took this frame's press (or is missing):
  // pad input is left to others.
  bool IsBusy() const;
  int HandleAction(CMAVOPadEvent* event);
};
