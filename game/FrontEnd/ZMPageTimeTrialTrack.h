// The time-trial track page's logic: it lists the tracks of the chosen
// level like the track page ("track_slider2"; locked tracks can be looked
// at but not chosen) and shows beside the list the best-lap table of the
// track under the pointer for the current voltage and level. A click on an
// open track stores the race number, sets the time trial's rules (special
// race 10) and completes the race set-up; with the game-speed cheat on, the
// shared message box asks first ("Continue" goes on, "Return" puts the
// focus back on the list).
//
// Best-lap records are "BestLap" under the game status: for one voltage v,
// level l and track t the record with id v * 1000 + l * 100 + t and the
// records of class CZMDataItem that follow it up to the next record with an
// id of its own (the next key's), four at most, best first; a record's
// name is the driver's and its value 1 the lap time in hundredths.
//
// No script keywords.
#pragma once

#include "game/FrontEnd/ZMPageHandler.h"

class CZMPageTimeTrialTrack : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMPageTimeTrialTrack(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPageTimeTrialTrack() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;

  // Fills "rectt1_name", "rectt1_time" to "rectt4_name", "rectt4_time"
  // from the records of the voltage, level and focused track.
  void ShowBestLaps();
  // The table of the key in the page's texts "<prefix>N_name" and
  // "<prefix>N_time" (N 1 to 4). Without "BestLap" the texts stay as they
  // are; a key without records empties all eight; rows past the key's
  // last record (the next key's table begins there) are empty.
  static void ShowBestLapTable(CZMPageHandler* page, u32 key, const char* prefix);

  // The button the box was opened for, or null.
  CMAVOGUI* GetChosenButton() const;

  u16 level = 0;
  u16 focusedTrack = 0;
  u16 voltage = 0;
  // Id of the open box's first button ("Continue"; "Return" is the next
  // id); 0 when no box is open.
  u32 messageBoxButton = 0;

 private:
  // Race number k - 10000, the time trial's rules, selection complete.
  void Start(s32 id);
  // Closes the box and forgets it.
  void CloseBox();

  // Self-clearing: a button deleted meanwhile reads as none.
  CMAVOKelReference* m_chosenButton = nullptr;
};
