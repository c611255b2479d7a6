// The script object: the base of every object that KEC scripts create and
// configure and that can be written back as KEC text.
//
// A keyword line inside an object's block goes to the handler that the
// object's class, or its nearest base class, binds to that keyword
// (DispatchMethod). When a block ends, the reader calls OnScriptParsed on the
// new object and then OnChildCreated on its parent. Writing back asks each
// object to write its own keys (only those that differ from their defaults)
// and whether its children follow.
//
// A scriptable class derived from CMAVOKelScript provides, like every class,
// a create function and a script-initialisation function; the latter calls
// MAVOKelScriptInitClass with the direct base class's id and its keyword
// table (or null).
#pragma once

#include "engine/System/MAVOUserDataScriptMethodTable.h"
#include "engine/System/mavokel.h"

class CMAVOKelScriptWriter;

// The script-initialisation every scriptable class runs: names the parent
// class, registers the class name as a class-name token whose id is the
// class id, and attaches the keyword table when there is one.
void MAVOKelScriptInitClass(CMAVOKelRegistration* registration, u32 parentClassId, const MAVOKelScriptMethod* table);

class CMAVOKelScript : public CMAVOKel {
 public:
  static inline u32 ms_classId = 0;

  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // Fills the keyword table and registers the stage constants (once).
  static void RegisterWords();

  CMAVOKelScript(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOKelScript() override = default;

  // On the parent, after the block of a new child has been read.
  virtual void OnChildCreated(CMAVOKel* child);
  // On an object, after its own block has been read.
  virtual void OnScriptParsed();
  virtual int HookA();
  virtual int HookB();
  // Writes this object's keys; non-zero makes the writer write the
  // children too.
  virtual int WriteScript(CMAVOKelScriptWriter* writer);
  virtual int WriteScriptAlt(CMAVOKelScriptWriter* writer);

  // Runs the current keyword against the keyword tables of the object's
  // class chain, own class first. 1 handled, 0 not bound anywhere.
  int DispatchMethod(CMAVOCacheKelScriptCreator* reader);

  // Key "name" when the name is not empty, then key "id" when it is not 0.
  void WriteNameAndId(CMAVOKelScriptWriter* writer);
  // Keys "enablestage" and "propagatestage" when not 15, "propagatestate"
  // when not 0.
  void WriteStageFields(CMAVOKelScriptWriter* writer);

  static int ScriptName(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptId(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptEnableStage(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptPropagateStage(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptPropagateState(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptHeirarchy(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
};

// Registers the script classes of the object system (CMAVOKelScript, the
// context base, the event condition and the two dispatchers) and, first,
// every script word of the object system: the keywords and constants of the
// script object, of the reader and of the dispatchers. Runs after
// MAVORegisterKelClasses and before every other subsystem's registration.
void MAVORegisterKelScriptClasses();
// The script words alone (once per process); MAVORegisterKelScriptClasses
// runs it.
void MAVORegisterKelScriptWords();
