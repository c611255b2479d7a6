// Names the triangle system a car's trail or skid emitter feeds, while the
// car's script is read: placed in a triangle emitter's block, `setsystem`
// gives the emitter the next trail system ("FirstTSys" to "FourthTSys" in
// turn) and `setsystemskid V` the next skid system of variant V (variant 1
// "FirstTSysSkid" .. "SixthTSysSkid" on the odd counts, any other variant
// "FirstTSysSkid2" .. "SixthTSysSkid2" on the even ones). So cars built
// from the same script text feed different systems. The two counters live
// for the whole program run, starting at 1; a counter found outside its
// cycle starts the cycle again. `color` is accepted and does nothing.
//
// Under anything but a triangle emitter the keywords change nothing (no
// counter moves) and the script reader reports the line. The plug-in never
// takes part in the frame walk.
#pragma once

#include "engine/Plugin/AMAVOPlugin.h"

class CMAVOCacheKelScriptCreator;
class CMAVOGameTriangleEmitter;
struct MAVOKelScriptMethod;

class CZMPluginTrail : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CZMPluginTrail(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPluginTrail() override;

  // The next names, counting on.
  static const char* NextTrailName();
  static const char* NextSkidName(s32 variant);
  // The emitter's system becomes the next name.
  static void SetSystem(CMAVOGameTriangleEmitter* emitter);
  static void SetSystemSkid(CMAVOGameTriangleEmitter* emitter, s32 variant);

  static int ScriptColor(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSetSystem(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSetSystemSkid(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  // Never reset by the program; tests may set them.
  static inline s32 ms_trailCounter = 1;
  static inline s32 ms_skidCounter = 1;
};
