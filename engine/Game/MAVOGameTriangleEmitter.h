// The triangle emitter: lays a ribbon into a triangle system. It carries two
// ejector points in its own frame; while its ejection time runs it writes
// their world positions as the front edge of the ribbon's current segment
// each frame and, every segment period, closes that segment and starts the
// next one, whose back edge is joined to the closed segment's front edge.
// Its node, "triangle_emitter", hangs under the parent's node.
#pragma once

#include "NiMain/NiPoint3.h"
#include "engine/Game/mavokelgame.h"

class CMAVOGameTriangleSys;

class CMAVOGameTriangleEmitter : public CMAVOKelGame {
 public:
  static inline u32 ms_classId = 0;

  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // Fills the keyword table (once).
  static void RegisterWords();

  // Makes the node and hangs it under the parent's node; a parent without
  // an NiNode is reported once and the node stays unattached (the emitter
  // then works from its own frame).
  CMAVOGameTriangleEmitter(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOGameTriangleEmitter() override;

  // Writes this frame's front edge into the system's current segment and
  // closes the segment when its period ran out. A system without segments
  // takes nothing.
  virtual void Emit(CMAVOGameTriangleSys* system);
  // Finds the receiving system (once, then through the owned reference) and
  // emits into it; nothing after that system died until `system` is given
  // again.
  virtual void EmitIntoSystem();

  // While ejection time is left: spends it and emits. Else the next
  // ejection starts a fresh, unjoined ribbon. Answers 0.
  int PreStage1(u32 argument) override;

  f32 GetEjectionLeft() const { return ejectionLeft; }
  void SetEjectionLeft(f32 seconds) { ejectionLeft = seconds; }
  const CMAVOString& GetSystemName() const { return systemName; }
  // Also forgets the system found, so the next emission looks again.
  void SetSystemName(const char* name);

  NiPoint3 ejectorA{5.0f, 0.0f, 0.0f};
  NiPoint3 ejectorB{-5.0f, 0.0f, 0.0f};
  CMAVOString systemName;
  f32 segmentTimer = 0.0f;
  f32 segmentPeriod = 0.25f;
  f32 ejectionLeft = 0.0f;
  s32 continuing = 0;
  f32 turbulence = 0.0f;
  f32 expansion = 0.1f;
  f32 life = 2.0f;
  f32 timeExtra = 0.0f;

 private:
  bool m_bReported = false;
};
