// The power-up tuning: one process-wide set of values that the pick-ups,
// obstacles, switches, ramps, charges, mines, cars and computer drivers
// read (durations in frame steps, launch values, angles in radians, the
// collection weights by race place, the default sizes per object category
// and three sound entries). The values live from program start to program
// end and change only through the keywords of CZMPickUpGlobalSetup
// objects: a later script keeps whatever it does not name. The object
// itself holds nothing and never runs a stage.
#pragma once

#include "engine/System/MAVOString.h"
#include "engine/System/mavokelscript.h"

// The default size of one category of track object (0 pick-up, 1 obstacle,
// 2 switch, 3 ramp).
struct ZMCategoryDimensions {
  s32 category;
  f32 x;  // width
  f32 y;  // length
  f32 z;  // height
};

// A sound the tuning names: played at the volume, heard between the ranges.
struct ZMTuningSound {
  CMAVOString name;
  f32 volume = 0.0f;
  f32 minRange = 0.0f;
  f32 maxRange = 0.0f;
};

class CZMPickUpGlobalSetup : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The 28 keywords (once).
  static void RegisterWords();

  static constexpr s32 kWeightRows = 7;     // power-up kinds 0 (none) .. 6
  static constexpr s32 kWeightColumns = 8;  // race places 0 .. 7 and below

  // Never runs a stage; changes no value.
  CZMPickUpGlobalSetup(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPickUpGlobalSetup() override = default;

  // The power-up kind 1 .. 6 a car collecting in that place (0-based;
  // above 7 counts as 7) receives: a weighted draw from the place's column;
  // 3 (boost) when the draw falls into row 0 or the column is all 0.
  static s32 PickPowerUp(u32 place);
  // Draws a run asks for (1 .. 100, at most kMaxFixedDraws): the next
  // collections take them in turn in place of the random draw, which is
  // still made so that everything else drawing from the random stream sees
  // the same numbers; the place's weights still decide the kind. Later
  // collections draw at random again. Null or 0 clears them.
  static constexpr u32 kMaxFixedDraws = 16;
  static void SetFixedDraws(const s32* draws, u32 count);
  // A category's size; a category without a record gets {1, 1, 1} and 1.0
  // is answered.
  static f32 GetCategoryWidth(s32 category);
  static f32 GetCategoryLength(s32 category);
  static f32 GetCategoryHeight(s32 category);
  // The record of the category, inserted in key order with 1.0 for each
  // size when new; null only when memory runs out.
  static ZMCategoryDimensions* FindOrInsertCategory(s32 category);
  static s32 GetCategoryCount() { return ms_categoryCount; }
  static const ZMCategoryDimensions* GetCategoryAt(s32 index) {
    return index >= 0 && index < ms_categoryCount ? &ms_categories[index] : nullptr;
  }
  // Every value back to its start value, the records freed (tests).
  static void ResetTuning();

  static int ScriptFloat(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptAngle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptChargeTexture(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptCollectionWeights(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptDimensions(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSound(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  // ---- The tuning values ----
  static inline f32 boostSpeedFactor = 1.5f;
  static inline f32 boostAccelFactor = 1.5f;
  static inline f32 boostTime = 300.0f;
  static inline f32 chargeSpeed = 4.0f;
  static inline f32 aftChargeSpeed = 2.0f;
  static CMAVOString& ChargeTexture();
  static inline f32 chargeSize = 10.0f;
  static inline f32 chargeTime = 300.0f;
  static inline f32 laneLockTime = 300.0f;
  static inline f32 pickupRespawnDelay = 60.0f;
  static inline f32 paddleUpDelay = 300.0f;
  static inline f32 sheildTime = 300.0f;
  static inline f32 spikeTime = 1800.0f;
  static inline f32 rampVertical = 0.5f;
  static inline f32 rampHorizontal = 0.5f;
  static inline f32 rampAngle = 0.39269909f;  // 22.5 degrees
  static inline f32 obstacleKnockDownVertical = 0.2f;
  static inline f32 obstacleKnockDownHorizontal = 0.8f;
  static inline f32 obstacleKnockDownAngle = 0.19634955f;  // 11.25 degrees
  static inline f32 obstacleCrashOutThreshold = 0.75f;
  static inline f32 raceHandicapFactor = 0.1f;
  static inline f32 jumpVertical = 0.375f;
  static inline f32 magnetGMod = 0.0f;
  // [kind][place].
  static f32 collectionWeights[kWeightRows][kWeightColumns];
  static const f32 kDefaultWeights[kWeightRows][kWeightColumns];
  // The pick-up collection, charge and mine sounds.
  static ZMTuningSound& CollectPickUpSound();
  static ZMTuningSound& ChargeSound();
  static ZMTuningSound& MineSound();

 private:
  // Sorted by category, no duplicates.
  static inline ZMCategoryDimensions* ms_categories = nullptr;
  static inline s32 ms_categoryCount = 0;
  static inline s32 ms_categoryCapacity = 0;
};
