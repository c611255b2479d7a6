// The base of the scripted particle emitters: a world object with a node of
// its own, "particle_emitter", whose world transform places and orients the
// emission. While its ejection window (a start delay, then a duration) is
// open it finds the named particle system each frame and lets the derived
// emitter write new particles into it. It also gives the spawn sampling both
// derived emitters use, drawn from a generator word of the concrete class.
#pragma once

#include "NiMain/NiMatrix3.h"
#include "NiMain/NiPoint3.h"
#include "engine/Game/mavokelgame.h"

class CAMAVOGameParticleSys;

// The world frame of an emitter's node, brought up to date first: its
// rotation (columns: first, second and third axis) and translation. An
// unattached node gives its own local frame, no node the identity.
void MAVOEmitterFrame(CMAVOKelGame* emitter, NiMatrix3* rotation, NiPoint3* translation);

class CAMAVOGameParticleEmitter : public CMAVOKelGame {
 public:
  static inline u32 ms_classId = 0;

  // Makes no object: scripts create the derived emitters.
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // Fills the keyword table (once).
  static void RegisterWords();

  // Makes the node and hangs it under the parent's node; a parent without
  // an NiNode is reported once and the node stays unattached (the emitter
  // then emits in its own frame).
  CAMAVOGameParticleEmitter(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CAMAVOGameParticleEmitter() override;

  // Writes the particles due this frame into the system.
  virtual void Emit(CAMAVOGameParticleSys* system) = 0;
  // Opens the ejection window again.
  virtual void Restart();
  // Finds the receiving system (once, then through the owned reference) and
  // emits into it; nothing after that system died until `system` is given
  // again.
  virtual void EmitIntoSystem();

  // The start delay, then the ejection window. Answers 0.
  int PreStage1(u32 argument) override;
  // The keys; answers 0: the children are not written.
  int WriteScript(CMAVOKelScriptWriter* writer) override;

  f32 GetRate() const { return rate; }
  void SetRate(f32 value) { rate = value; }
  f32 GetEjectionTime() const { return ejectionTime; }
  void SetEjectionTime(f32 seconds) { ejectionTime = seconds; }
  f32 GetEjectionLeft() const { return ejectionLeft; }
  void SetEjectionLeft(f32 seconds) { ejectionLeft = seconds; }
  f32 GetStartDelay() const { return startDelay; }
  void SetStartDelay(f32 seconds) { startDelay = seconds; }
  const CMAVOString& GetSystemName() const { return systemName; }
  // Also forgets the system found, so the next emission looks again.
  void SetSystemName(const char* name);

  // The generator: x <- 9x + 7; a k-bit draw steps once and answers
  // (x ^ (x >> 16)) & (2^k - 1).
  static u32 Draw(u32& word, u32 bits);
  // An 11-bit draw n as n * 2 / 2047 - 1, in [-1, 1].
  static f32 SignedSquare(u32& word);
  // A pair of 10-bit draws inside the quarter disc's acceptance rule, signed
  // by one more step's sign word; both in [-1, 1].
  static void DiscPair(u32& word, f32* first, f32* second);
  // A 10-bit draw between the lowest and the highest speed.
  f32 Speed(u32& word) const;
  // A new particle's birth position and velocity from the emitter frame
  // (rotation columns: first, second and third axis; translation).
  void Sample(u32& word, const NiMatrix3& rotation, const NiPoint3& translation, NiPoint3* position,
              NiPoint3* velocity) const;
  // The emitter node's world frame, brought up to date first.
  void EmitterFrame(NiMatrix3* rotation, NiPoint3* translation);
  // Prints the text on the debug console the first time only.
  void ReportOnce(const char* what);

  f32 areaX = 0.0f;
  f32 areaZ = 0.0f;
  f32 spread = 5.0f;
  s32 radial = 0;
  s32 spreadDisc = 0;
  f32 speedMax = 10.0f;
  f32 speedMin = 5.0f;
  f32 speedExtra = 0.0f;
  f32 life = 2.0f;
  f32 timeExtra = 0.0f;
  NiPoint3 baseVelocity{0.0f, 0.0f, 0.0f};
  f32 rate = 0.0f;
  CMAVOString systemName;
  f32 ejectionLeft = 0.0f;
  s32 areaDisc = 0;
  f32 accumulator = 0.0f;
  f32 ejectionTime = 0.0f;
  f32 delayLeft = 0.0f;
  f32 startDelay = 0.0f;

 private:
  bool m_bReported = false;
};
