// The records page's logic, reached from the options: three lists pick a
// voltage (the front-end script's list: entries 0, 1, 2 for 3, 6 and 9
// volts), a level (the levels of that voltage in the database's
// "roomvoltagelevelorder") and a track of the level, and the page shows the
// four best laps of that combination in "rec1_name", "rec1_time" to
// "rec4_name", "rec4_time". The lists select the page's voltage, level and
// track, which it keeps from one visit to the next.
//
// No script keywords.
#pragma once

#include <vector>

#include "engine/System/MAVOString.h"
#include "game/FrontEnd/ZMPageHandler.h"

class CZMPageRecords : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CZMPageRecords(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPageRecords() override = default;

  int OnEvent(CAMAVOEvent* event) override;
  void SlideIn() override;
  void SlideOut(s32 tag) override;

  // The level list of the voltage, the page's level selected (the first
  // entry when the list lacks it: the level stays what it is). A level of
  // the order none of whose tracks is on the disc is left out, said once.
  void FillRoomList();
  // The tracks of the page's level, named as the track page names them, the
  // page's track selected (else the first); a track the disc lacks is left
  // out, said once.
  void FillTrackList();
  // The best-lap table of voltage * 1000 + track key.
  void ShowBestLaps();

  // A lap time in hundredths of a second as minutes, seconds and
  // hundredths, each at least two digits: 83456 gives "13:54.56", 600000
  // gives "100:00.00".
  static CMAVOString FormatLapTime(u32 hundredths);

  u16 level = 1;
  u16 trackKey = 101;
  u16 voltage = 3;

 private:
  // Says once for this page (per voltage) that a level (track 0) or a track
  // the disc lacks is left out of the lists.
  void NoteLeftOut(u32 level, u32 track);

  std::vector<u32> m_leftOut;
};
