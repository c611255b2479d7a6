// The save page ("save_page_main"): showing it, or a request from the track
// editor, starts a run that polls the card in slot A and asks, through the
// shared message box, to create or overwrite the save, to format, to retry
// or to leave; then writes "details.kec": the game status, or the editor's
// object under the name the player types in the name entry. Also the query
// the title page asks: whether the card holds the game's save.
//
// No script keywords.
#pragma once

#include "engine/System/MAVOString.h"
#include "game/FrontEnd/ZMPageAutoSaveLoad.h"

class CMAVOKelReference;

class CZMPageSave : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Stage mask 8: the step runs in post-stage 2.
  CZMPageSave(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPageSave() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  int PostStage2(u32 argument) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;

  // 1 when the card in slot A is usable and holds the game's save.
  static int IsSaveOnCard();
  // The editor's request: the next GUI event that reaches the handler starts
  // a run writing the object (asking for its name first); null saves the
  // game status. The caller then polls `finished`.
  void RequestSave(CMAVOKel* object);
  // The object to save; null when none was given or it was deleted.
  CMAVOKel* ObjectToSave() const;

  // States of a run.
  enum : s32 {
    kNoCard = 1,
    kOverwrite = 2,
    kUnformatted = 4,
    kFormatting = kZMCardFormatting,
    kSaving = 6,
    kCreate = 7,
    kFailed = 8,
    kNoRoom = 9,
    kSaved = 10,
    kIOError = kZMCardIOError,
    kWrongDevice = kZMCardWrongDevice,
    kUnusable = kZMCardUnusable,
    kCorrupt = kZMCardCorrupt,
  };
  // The save name before a name was given.
  static constexpr const char* kNoName = "          ";

  CMAVOString saveName;
  u32 finished = 1;
  s32 state = 0;
  u32 askName = 0;
  u32 runRequested = 0;
  s32 yesId = 0;
  u8 delay = 0;
  u32 infoBoxOpen = 0;
  // The name and card status of the run's last write (an empty name and -1
  // before one), for the editor's trace.
  CMAVOString lastSaveName;
  s32 lastSaveStatus = -1;

 private:
  void StartRun();
  void OpenBox(s32 newState, u32 cardState = 0);
  void BeginSaving();
  // Ends the run as a cancelled name entry does: nothing written.
  void CancelRun();
  void ForgetObject();
  void Leave();
  void StepFormat();
  void StepSave();
  bool EditorRuns() const;
  bool ObjectGone() const { return objectGiven != 0 && ObjectToSave() == nullptr; }

  // Self-clearing: an object deleted meanwhile reads as none.
  CMAVOKelReference* m_object = nullptr;
  // Set while the run saves an object (so its loss is noticed).
  u32 objectGiven = 0;
};
