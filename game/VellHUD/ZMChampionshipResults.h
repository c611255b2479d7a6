// The running points of a championship: one total per car slot, added to
// by the results page after each championship race (slot i is the i-th
// row of the results, the i-th car in creation order). A script makes it
// before the championship's first race and it lives until the last; only
// its construction clears the totals. It never runs per frame.
#pragma once

#include "engine/System/mavokelscript.h"

class CZMChampionshipResults : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  static constexpr u32 kSlots = 8;

  // Totals 0; stage mask 0.
  CZMChampionshipResults(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMChampionshipResults() override = default;

  // The first live one (derived classes included), or null.
  static CZMChampionshipResults* Find();

  s32 totals[kSlots] = {};
};
