// The sliding warning over the tail of a human player's car: while racing,
// a camera-facing sign ("Car sliding warning") stands there whenever the
// car's speed has reached the lowest speed limit the computer drivers'
// look-ahead finds over the next 100 track units, and the car is on the
// slot. Shown only in the driver's own view, while the game's warnings
// option is on; outside the race it keeps its last state.
//
// Script: tif "texture" builds the sign with its holder and cull plug-in;
// distance N is read and ignored (the look-ahead stays 100).
#pragma once

#include "NiMain/NiNode.h"
#include "NiMain/NiRefPtr.h"
#include "engine/Plugin/AMAVOPlugin.h"
#include "engine/System/mavokelscript.h"

class CMAVOCacheKelScriptCreator;
struct MAVOKelScriptMethod;

class CZMPluginCarWarning : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CZMPluginCarWarning(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Takes the sign node out of its parent node.
  ~CZMPluginCarWarning() override;

  // Builds the sign with the texture, hidden, and its holder.
  void Build(const char* textureName);
  // Answers 1 (removed) when the parent is not a car, the car has no human
  // driver or the warnings option is off; else 0.
  int PreStage1(u32 phase) override;

  static int ReadTif(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ReadDistance(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  bool attached = false;
  NiRefPtr<NiNode> warningNode;
  f32 lookAhead = 100.0f;
};
