#include "game/FrontEnd/ZMPageRecords.h"

#include <cstdio>

CMAVOString CZMPageRecords::FormatLapTime(u32 hundredths) {
  // Room for the largest u32: 715827 minutes.
  char text[24];
  std::snprintf(text, sizeof text, "%02u:%02u.%02u", hundredths / 6000, hundredths % 6000 / 100, hundredths % 100);
  return CMAVOString(text);
}
