// The running order: ranks the cars every frame of the countdown and of the
// race, records the place at which each car finishes, and answers which car
// holds a position, which position a car holds and how far a car has got.
// It receives the race phase as its stage argument (the race build parks it
// in the world's stage-1-only holder).
//
// Cars are indexed by id - 1. Only cars whose id lies in 1 .. the car count
// are ranked: a car with another id (a script car, one added after the
// build) is passed over and answers position 0.
#pragma once

#include "engine/System/mavokelscript.h"

class CZMRaceStatus : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // No cars; pre-stage 1 only.
  CZMRaceStatus(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Releases the four arrays.
  ~CZMRaceStatus() override;

  // The phase step (see the class comment); answers 0.
  int Update(u32 phase);
  int PreStage1(u32 argument) override { return Update(argument); }

  // The car's last progress; 0.0 for an id of 0 or above the car count.
  virtual f32 GetProgress(u32 carId);
  // The car index (id - 1) at a 0-based position; 0 past the car count.
  virtual u32 GetCarAtPosition(u32 position);
  // The car's 0-based position; 0 for an id of 0 or above the car count.
  virtual u32 GetPositionOfCar(u32 carId);

  u32 carCount = 0;
  u32* runningOrder = nullptr;
  u32* positions = nullptr;
  s32* finishPlaces = nullptr;
  f32* progress = nullptr;

 private:
  void FreeArrays();
  // Four arrays of n entries (positions 0, no finish places, progress 0);
  // without memory the count stays 0.
  void MakeArrays(u32 n);
  void Rank();
};
