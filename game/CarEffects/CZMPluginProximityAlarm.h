// The proximity alarm over the tail of a human player's car: three small
// camera-facing, additively blended signs, M for the nearest car closing
// from behind in the same lane, L for one in a lane with a lower number
// and R for one in a higher lane. A sign fades in as the gap closes (from
// 90 track units, most opaque at 0.9 when level) and is shown only in the
// driver's own view, while the game's warnings option is on.
//
// Script: tif "m", "l", "r" builds the three signs ("Car Proximity Alarm
// M", "... L", "... R") with their holders (each with its cull plug-in) as
// the plug-in's first three children. A line with a name missing builds
// nothing: the alarm then shows nothing.
#pragma once

#include "NiMain/NiNode.h"
#include "NiMain/NiRefPtr.h"
#include "engine/Plugin/AMAVOPlugin.h"
#include "engine/System/mavokelscript.h"

class CMAVOCacheKelScriptCreator;
class CMAVOKelGame;
class CZMCar;
struct MAVOKelScriptMethod;

class CZMPluginProximityAlarm : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  enum : u32 { kSame = 0, kLower = 1, kHigher = 2, kSigns = 3 };
  // The gap (track units, negative behind) from which a sign shows, and
  // the look-back across the start line.
  static constexpr f32 kLookBack = 100.0f;
  static constexpr f32 kNoCar = -100.0f;

  CZMPluginProximityAlarm(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Takes the three sign nodes out of their parent nodes.
  ~CZMPluginProximityAlarm() override;

  // Builds the M, L and R signs with the textures, hidden, and their
  // holders.
  void Build(const char* const textureNames[kSigns]);
  // Answers 1 (removed) when the parent is not a car, the car has no human
  // driver or the warnings option is off; else 0.
  int PreStage1(u32 phase) override;

  // The nearest gap behind (negative; kNoCar for none) in the same, a
  // lower and a higher lane, from the cars on the track. Nothing (all
  // kNoCar) while this car is off the track or there is no track manager.
  static void FindCarsBehind(CZMCar* car, f32 best[kSigns]);
  NiNode* Node(u32 sign) const;

  static int ReadTif(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  NiRefPtr<NiNode> nodeM;
  bool attached = false;
  NiRefPtr<NiNode> nodeL;
  NiRefPtr<NiNode> nodeR;

 private:
  // The first three children when they are world objects carrying the
  // three sign nodes; false otherwise.
  bool Holders(CMAVOKelGame* holders[kSigns]);
};
