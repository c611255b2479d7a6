// Sparks under the tail of a fast car: a large camera-facing, additively
// blended square ("Car Spark") at the car's centre-back point whose size
// jumps at random every frame. Shown in the countdown and the race while
// the car is not airborne and runs at 0.2 units a frame or more; hidden in
// the other phases but the pause, which keeps it as it was.
//
// Script: nif "texture" builds the square (a texture, despite the
// keyword); its first child (a world object block) carries it into the
// scene.
#pragma once

#include "NiMain/NiNode.h"
#include "NiMain/NiRefPtr.h"
#include "engine/Plugin/AMAVOPlugin.h"
#include "engine/System/mavokelscript.h"

class CMAVOCacheKelScriptCreator;
struct MAVOKelScriptMethod;

class CZMPluginCarSpark : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CZMPluginCarSpark(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Takes the spark node out of its parent node.
  ~CZMPluginCarSpark() override;

  virtual void Reserved() {}

  // Builds the spark node with the texture.
  void Build(const char* textureName);
  // Answers 1 (removed) when the parent is not a car, else 0.
  int PreStage1(u32 phase) override;

  static int ReadNif(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  bool active = false;
  NiRefPtr<NiNode> sparkNode;
  bool attached = false;
};
