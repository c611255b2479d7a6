// The track page's logic: the last step to an arcade, championship or
// free-for-all race. Each time the page is shown it lists the tracks of the
// chosen level (the shared button-list routine with the track row; locked
// tracks can be previewed but not chosen), previews the track under the
// pointer with the room page's picture show, and a click on an open track
// stores the race number and completes the race set-up.
//
// No script keywords.
#pragma once

#include "game/FrontEnd/ZMPageHandler.h"

struct ZMButtonListRow;

class CZMPageTrack : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMPageTrack(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPageTrack() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  // The preview: the picture show's cross-fade on "track_pic1" and
  // "track_pic2".
  int PreStage1(u32 argument) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;

  // The track row of the button list for a level and voltage (the
  // time-trial track page uses it with its own list and slider).
  static ZMButtonListRow TrackRow(const u32* levelAndVoltage);

  // The track whose button the pointer last entered (program-wide).
  static inline u32 ms_focusedTrack = 0;
};
