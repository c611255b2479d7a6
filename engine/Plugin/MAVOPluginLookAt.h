// The look-at plugin: keeps its parent world object (the looker) turned
// towards another object of the tree named in its script. Each update
// (pre-stage 1) it finds the target by name from the root (depth-first,
// the first match) while it follows none, brings the target's world
// transform up to date and turns the looker to it with its up vector. The
// link to the target is an owned, self-clearing reference: once found, the
// target is followed by identity, and when it dies the next frame searches
// by name again.
#pragma once

#include "NiMain/NiPoint3.h"
#include "engine/Plugin/AMAVOPlugin.h"
#include "engine/System/MAVOString.h"

class CMAVOPluginLookAt : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;

  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // Fills the keyword table (once).
  static void RegisterWords();

  // Runs pre-stage 1 from its creation on; its children are never walked.
  CMAVOPluginLookAt(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOPluginLookAt() override;

  // Turns the parent world object to the target; always answers 0.
  int PreStage1(u32 argument) override;

  const CMAVOString& GetTargetName() const { return m_kTargetName; }
  const NiPoint3& GetUpVector() const { return m_kUpVector; }

  static int ScriptTarget(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptUpVector(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

 private:
  CMAVOString m_kTargetName;
  NiPoint3 m_kUpVector{0.0f, 0.0f, 1.0f};
};
