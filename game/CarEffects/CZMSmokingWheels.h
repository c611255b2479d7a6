// Wheel smoke while a car runs through a box of the room: placed under the
// car, it restarts the car's two wheel-smoke emitters ("smokeemmiterL" and
// "smokeemmiterR", 2.5 s of ejection each) every frame the car's position
// lies strictly inside the box, so smoke pours out inside it and for 2.5 s
// after leaving it. Without a box, the first idle frame deletes the first
// "smoke" particle system, the car's two emitters and the plug-in itself.
//
// Script: box "NAME" reads the box from the room's object of that name: a
// strips geometry, or a node whose first child is one (the race build keeps
// the vertices only of geometry under a node named "firebox"). A name the
// room lacks, an object of any other kind, or strips without vertices leave
// the box as it was. Emitters that are missing, or objects of those names
// that are no particle emitters, are skipped.
#pragma once

#include "NiMain/NiPoint3.h"
#include "engine/Plugin/AMAVOPlugin.h"

class CMAVOCacheKelScriptCreator;
struct MAVOKelScriptMethod;

class CZMSmokingWheels : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CZMSmokingWheels(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMSmokingWheels() override;

  // The `box` steps for the named object of the world (id 1).
  void ReadBox(const char* objectName);
  // Both corners exactly (0, 0, 0): no box.
  bool HasBox() const;
  // Answers 1 when it removed itself, else 0.
  int PreStage1(u32 phase) override;

  static int ScriptBox(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  NiPoint3 boxMinimum{0.0f, 0.0f, 0.0f};
  NiPoint3 boxMaximum{0.0f, 0.0f, 0.0f};
};
