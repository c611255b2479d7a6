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

  // The level list of the voltage, the page's level selected; when the list
  // lacks the level, the page takes its first level and that level's track
  // 1. Answers the number of levels listed.
  u32 FillRoomList();
  // The four tracks of the level, the page's track selected; empty when
  // the level list is.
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
  u32 m_levelCount = 0;
};
