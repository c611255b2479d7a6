// The plugin action: a plugin that plays a scripted sequence of steps on the
// scene of the world object it sits under. Each step line of its KEC block
// makes one step object, appended to the plugin's step list in script
// order; the steps pick a target node, move, turn and scale it, fade a
// light, change a material's alpha or colours or an alpha-test reference,
// wait, fire an event dispatcher, and stop, pause or rest. They play one
// after the other against game time (the scaled frame time, 0 while the
// game is paused); after the last step the sequence goes on at the first.
// General events start (action_start) and stop (action_stop) it, as do the
// callers that find a plugin action by name.
//
// How time is spent: the plugin keeps the game time not yet used up by the
// steps. A step that ends takes its own length out of it (a timed step its
// duration, a wait its seconds) and the next step starts with the rest in
// the same frame; target and trigger take no time; stop, pause and loop
// never end. In one frame at most as many steps end as the list holds, so a
// sequence whose steps all end at once plays each step once a frame.
//
// Dispatchers inside the block are the plugin's children; they take no part
// in the frame walk (propagatestage stays 0) and act only when a trigger
// step fires them. The plugin writes itself back as its keys, then one line
// per step, then the children.
#pragma once

#include "NiMain/NiAVObject.h"
#include "NiMain/NiColor.h"
#include "NiMain/NiPoint3.h"
#include "NiMain/NiRefPtr.h"
#include "engine/Mem/MAVONew.h"
#include "engine/Plugin/AMAVOPlugin.h"
#include "engine/System/MAVOString.h"

class CMAVOCacheKelScriptCreator;
class CMAVOKelScriptWriter;
class CMAVOPluginActionStep;

class CMAVOPluginAction : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;

  // The event numbers of the start and stop events.
  enum : s32 { action_start = 0, action_stop = 1 };

  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // Fills the keyword table and registers the constants of the plugin and
  // its steps (once).
  static void RegisterWords();

  // Switched on (pre-stage 1): a new plugin action runs from the first
  // frame walk that reaches it, at its first step.
  CMAVOPluginAction(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Deletes the steps, first to last.
  ~CMAVOPluginAction() override;

  // The first step next, no elapsed time, switched on.
  void Start();
  // Switched off; a later start begins again at the first step.
  void Stop();
  // Switched off while paused, on when not.
  void Pause(bool paused);

  // A general event's number 0 starts and 1 stops the sequence; every
  // other event changes nothing. Every event is answered 1 (handled).
  int OnEvent(CAMAVOEvent* event) override;
  // The run of one frame; answers 0.
  int PreStage1(u32 argument) override;
  // The script object's keys, then one line per step in list order;
  // answers 1 so that the children (the dispatchers) follow.
  int WriteScript(CMAVOKelScriptWriter* writer) override;

  // The step list, in script order.
  void AppendStep(CMAVOPluginActionStep* step);
  // Takes the step out of the list (its destructor does).
  void UnlinkStep(CMAVOPluginActionStep* step);
  CMAVOPluginActionStep* FirstStep() const { return m_pFirstStep; }
  CMAVOPluginActionStep* LastStep() const { return m_pLastStep; }
  u32 GetStepCount() const { return m_uiStepCount; }
  // The step after the given one (the first when given none), or null.
  CMAVOPluginActionStep* NextStep(CMAVOPluginActionStep* step) const;
  // The step before the given one (the last when given none), or null.
  CMAVOPluginActionStep* PrevStep(CMAVOPluginActionStep* step) const;
  void DeleteAllSteps();

  CMAVOPluginActionStep* GetCurrentStep() const { return m_pCurrentStep; }
  f32 GetElapsedTime() const { return m_fElapsedTime; }
  void SetElapsedTime(f32 seconds) { m_fElapsedTime = seconds; }
  // The scene object the timed steps act on. Held counted: a node that
  // its world object replaced stays alive, out of the scene, while the
  // plugin still targets it, so nothing visible changes through it.
  NiAVObject* GetTarget() const { return m_spTarget; }
  void SetTarget(NiAVObject* target) { m_spTarget = target; }

  // The step keywords: each makes its step for the plugin being read.
  static int ScriptTarget(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTrigger(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptStop(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptPause(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptLoop(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptWait(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptAction(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptFade(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptMaterial(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptMaterialColor(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptAlphaTest(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

 private:
  CMAVOPluginActionStep* m_pFirstStep = nullptr;
  CMAVOPluginActionStep* m_pLastStep = nullptr;
  u32 m_uiStepCount = 0;
  CMAVOPluginActionStep* m_pCurrentStep = nullptr;
  f32 m_fElapsedTime = 0.0f;
  NiRefPtr<NiAVObject> m_spTarget;
  // Counts the starts, so that the run sees a start made by an event that
  // one of its own steps fired.
  u32 m_uiStarts = 0;
};

// The base of the steps. A step appends itself to its owner's list when it
// is made and takes itself out when it is deleted.
class CMAVOPluginActionStep {
 public:
  MAVO_ALLOC_OPERATORS

  explicit CMAVOPluginActionStep(CMAVOPluginAction* owner);
  virtual ~CMAVOPluginActionStep();
  CMAVOPluginActionStep(const CMAVOPluginActionStep&) = delete;
  CMAVOPluginActionStep& operator=(const CMAVOPluginActionStep&) = delete;

  // Plays the step for the owner's elapsed time: 1 when it has ended, 0
  // while it goes on.
  virtual u32 Update();
  // Writes the step's line as it was read.
  virtual void Write(CMAVOKelScriptWriter* writer) const;

  CMAVOPluginAction* owner;
  CMAVOPluginActionStep* previous = nullptr;
  CMAVOPluginActionStep* next = nullptr;
};

// Curves of the timed steps.
enum : s32 { MAVO_ACTION_LINEAR = 1, MAVO_ACTION_SIN = 2 };
// Channels of the transform step.
enum : s32 {
  MAVO_ACTION_R_X = 1,
  MAVO_ACTION_R_Y = 2,
  MAVO_ACTION_R_Z = 4,
  MAVO_ACTION_M_X = 8,
  MAVO_ACTION_M_Y = 16,
  MAVO_ACTION_M_Z = 32,
  MAVO_ACTION_S_XYZ = 64,
};
// Channels of the fade step.
enum : s32 { MAVO_ACTION_C_AMB = 1, MAVO_ACTION_C_DIF = 2, MAVO_ACTION_C_SPEC = 4 };

// target "name": the owner's target becomes the object of that name in the
// scene of the plugin's parent world object (its node itself when the name
// is empty); none when the parent is no world object, has no node, or the
// scene has no such object. Ends at once.
class CMAVOPluginActionTarget : public CMAVOPluginActionStep {
 public:
  using CMAVOPluginActionStep::CMAVOPluginActionStep;
  u32 Update() override;
  void Write(CMAVOKelScriptWriter* writer) const override;

  CMAVOString name;
};

// trigger "name": fires the first event dispatcher of that name among the
// plugin and its descendants (objects of that name that are no dispatcher
// are passed over). Ends at once.
class CMAVOPluginActionTrigger : public CMAVOPluginActionStep {
 public:
  using CMAVOPluginActionStep::CMAVOPluginActionStep;
  u32 Update() override;
  void Write(CMAVOKelScriptWriter* writer) const override;

  CMAVOString name;
};

// stop, pause, loop (never end) and wait seconds (ends when the elapsed
// time reaches the seconds, compared as an unsigned whole number).
class CMAVOPluginActionControl : public CMAVOPluginActionStep {
 public:
  enum : s32 { kStop = 1, kPause = 2, kLoop = 3, kWait = 4 };

  using CMAVOPluginActionStep::CMAVOPluginActionStep;
  u32 Update() override;
  void Write(CMAVOKelScriptWriter* writer) const override;

  s32 type = 0;
  s32 seconds = 0;
};

// The timed steps share the fraction of their duration: the step ends once
// the elapsed time is past the duration (leaving the rest to the next
// step); a duration of 0 stands at its end value at once, and a negative
// one counts as 0.
class CMAVOPluginActionTimed : public CMAVOPluginActionStep {
 public:
  using CMAVOPluginActionStep::CMAVOPluginActionStep;
  u32 Update() override;

  // Applies the fraction t (eased already) to the owner's target.
  virtual void Apply(NiAVObject* target, f32 t) = 0;

  f32 duration = 0.0f;
  s32 curve = 0;
};

// action: scale, rotation (Z X Y of the angles, unselected axes at their
// start angle) and move (unselected axes keep the node's value).
class CMAVOPluginActionTransform : public CMAVOPluginActionTimed {
 public:
  using CMAVOPluginActionTimed::CMAVOPluginActionTimed;
  void Apply(NiAVObject* target, f32 t) override;
  void Write(CMAVOKelScriptWriter* writer) const override;

  NiPoint3 moveFrom{0.0f, 0.0f, 0.0f};
  NiPoint3 moveTo{0.0f, 0.0f, 0.0f};
  NiPoint3 rotationTo{0.0f, 0.0f, 0.0f};    // degrees
  NiPoint3 rotationFrom{0.0f, 0.0f, 0.0f};  // degrees
  s32 channels = 0;
  f32 scaleFrom = 0.0f;
  f32 scaleTo = 0.0f;
};

// fade: the selected colours of a light target; other targets are left
// alone.
class CMAVOPluginActionFade : public CMAVOPluginActionTimed {
 public:
  using CMAVOPluginActionTimed::CMAVOPluginActionTimed;
  void Apply(NiAVObject* target, f32 t) override;
  void Write(CMAVOKelScriptWriter* writer) const override;

  NiColor ambientFrom{0.0f, 0.0f, 0.0f};
  NiColor ambientTo{0.0f, 0.0f, 0.0f};
  NiColor diffuseFrom{0.0f, 0.0f, 0.0f};
  NiColor diffuseTo{0.0f, 0.0f, 0.0f};
  NiColor specularFrom{0.0f, 0.0f, 0.0f};
  NiColor specularTo{0.0f, 0.0f, 0.0f};
  s32 channels = 0;
};

// material: the alpha of the target's own material.
class CMAVOPluginActionMaterial : public CMAVOPluginActionTimed {
 public:
  using CMAVOPluginActionTimed::CMAVOPluginActionTimed;
  void Apply(NiAVObject* target, f32 t) override;
  void Write(CMAVOKelScriptWriter* writer) const override;

  f32 alphaFrom = 0.0f;
  f32 alphaTo = 0.0f;
};

// materialcolor: ambient, diffuse and emissive colour of the target's own
// material (the specular colour stays).
class CMAVOPluginActionMaterialColor : public CMAVOPluginActionTimed {
 public:
  using CMAVOPluginActionTimed::CMAVOPluginActionTimed;
  void Apply(NiAVObject* target, f32 t) override;
  void Write(CMAVOKelScriptWriter* writer) const override;

  NiColor colourFrom{1.0f, 1.0f, 1.0f};
  NiColor colourTo{1.0f, 1.0f, 1.0f};
};

// alphatest: the test reference of the target's own alpha property, the
// whole part of the value times 255 kept to its low 8 bits.
class CMAVOPluginActionAlphaTest : public CMAVOPluginActionTimed {
 public:
  using CMAVOPluginActionTimed::CMAVOPluginActionTimed;
  void Apply(NiAVObject* target, f32 t) override;
  void Write(CMAVOKelScriptWriter* writer) const override;

  f32 from = 0.0f;
  f32 to = 0.0f;
};

// Registers the plugin action class (after every other class of the
// program, so no class id moves) with its keywords and constants.
void MAVORegisterPluginActionClasses();
