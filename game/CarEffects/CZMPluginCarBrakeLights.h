// Brake lights and headlights: a car plug-in that switches parts of the
// car's own model. It finds, once, the nodes "brakelighton",
// "brakelightoff" and (optionally) "headlights" under the model's "matt"
// node, and then, in the countdown and the race, shows the lit brake
// lights while the driver eases off the throttle (the unlit ones
// otherwise) and hides the headlights while the car is more than 0.4 above
// the track.
//
// The model it expects: the car's child object "shell" has a child world
// object "lodshell02" whose node's parent node holds "matt". A car without
// one of the required parts loses only this plug-in. No keywords.
#pragma once

#include "NiMain/NiAVObject.h"
#include "NiMain/NiRefPtr.h"
#include "engine/Plugin/AMAVOPlugin.h"

class CZMPluginCarBrakeLights : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // The height above the track over which the headlights go out.
  static constexpr f32 kHeadlightHeight = 0.4f;

  CZMPluginCarBrakeLights(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPluginCarBrakeLights() override;

  // Finds the model's nodes; false when a required one is missing.
  bool FindParts();
  // Answers 1 (removed) without a car or a required part, else 0.
  int PreStage1(u32 phase) override;

  bool found = false;
  NiRefPtr<NiAVObject> brakeLightOn;
  NiRefPtr<NiAVObject> brakeLightOff;
  f32 lastThrottle = 0.0f;
  NiRefPtr<NiAVObject> headlights;
};
