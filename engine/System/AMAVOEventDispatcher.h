// An event dispatcher finds its target object by name (from the root, depth
// first) and sends it something; each dispatcher kind overrides Dispatch.
// The target is held through a self-clearing reference: while it lives the
// dispatcher never searches again; once it dies the next dispatch drops the
// reference and the one after that searches anew.
#pragma once

#include "engine/System/mavokelscript.h"

class CMAVOKelReference;

class CAMAVOEventDispatcher : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CAMAVOEventDispatcher(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // The reference, owned by the dispatcher, goes with it.
  ~CAMAVOEventDispatcher() override = default;

  // Name, id and stages, then "target" when the name is not empty.
  int WriteScript(CMAVOKelScriptWriter* writer) override;
  // Sends this kind's signal to the target; nothing in the base.
  virtual void Dispatch();

  void ResolveTarget();
  // The live target, or null.
  CMAVOKel* GetTarget() const;

  static int ScriptTarget(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  CMAVOString targetName;
  CMAVOKelReference* targetReference = nullptr;
};
