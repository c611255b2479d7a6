// The free-flight plugin: a developer's way to fly a world object (usually
// a game camera) through the scene with the first pad. Placed as a child
// of the world object to fly, it reads the first pad device directly each
// update (pre-stage 1): the C stick turns the object about the up
// reference's third axis and about its own first axis, the main stick's x
// about its own second axis; the d-pad moves it along its own first and
// second axes, the R shoulder along its third; a press of the L shoulder
// slows both for good (a quarter each time). The speeds follow the frame
// steps of the display, not the time scale, so flight goes on while paused.
#pragma once

#include "engine/Plugin/AMAVOPlugin.h"
#include "engine/System/mavokelscript.h"

class CMAVOPluginFreeFlight : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;

  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // Fills the keyword table (once).
  static void RegisterWords();

  // Runs pre-stage 1 from its creation on; its children are never walked.
  CMAVOPluginFreeFlight(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOPluginFreeFlight() override;

  // Flies the parent world object; always answers 0.
  int PreStage1(u32 argument) override;

  f32 GetFlightSpeed() const { return m_fFlightSpeed; }
  f32 GetLookSpeed() const { return m_fLookSpeed; }
  bool GetPadLook() const { return m_iPadLook != 0; }
  bool GetPadMove() const { return m_iPadMove != 0; }
  const s32* GetKeyCodes() const { return m_aiKeys; }

  static int ScriptFlightSpeed(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptLookSpeed(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptPadLook(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptPadMove(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptKeyController(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptKeyMove(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptKeyLook(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptMouseLook(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptMouseMove(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

 private:
  // Reads the six key codes of a keycontroller or keymove line.
  static CMAVOPluginFreeFlight* ReadKeys(CMAVOCacheKelScriptCreator* reader);

  // Key codes are stored for scripts; nothing acts on them, nor on the key
  // and mouse flags.
  s32 m_aiKeys[6] = {};
  f32 m_fFlightSpeed = 1.0f;
  f32 m_fLookSpeed = 1.0f;
  s32 m_iMouseLook = 0;
  s32 m_iMouseMove = 0;
  s32 m_iPadLook = 0;
  s32 m_iPadMove = 0;
  s32 m_iKeyLook = 0;
  s32 m_iKeyMove = 0;
};
