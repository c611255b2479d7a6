// The records page's logic. For now it holds the lap-time format of the
// best-lap tables, which the time-trial track page shares.
#pragma once

#include "engine/System/MAVOString.h"
#include "game/FrontEnd/ZMPageHandler.h"

class CZMPageRecords : public CZMPageHandler {
 public:
  // A lap time in hundredths of a second as minutes, seconds and
  // hundredths, each at least two digits: 83456 gives "13:54.56", 600000
  // gives "100:00.00".
  static CMAVOString FormatLapTime(u32 hundredths);
};
