// The point particle system: one point of an NiParticles geometry per
// particle, with its own colour and size, moved under a constant
// acceleration, faded by the life curves and bounced on a floor. Positions
// are world coordinates drawn through the system's own node.
#pragma once

#include "engine/Game/amavogameparticlesys.h"

class CMAVOGameParticleSys : public CAMAVOGameParticleSys {
 public:
  static inline u32 ms_classId = 0;

  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CMAVOGameParticleSys(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Removes the geometry.
  ~CMAVOGameParticleSys() override;

  // Count records and the NiParticles over them (radius 2.0, vertex
  // colours, depth test without writes, additive blending); the look reset,
  // the bound 1000 and the next slot 0. A count outside 1-65535 changes
  // nothing.
  void BuildGeometry(s32 count) override;
  void DestroyGeometry() override;
  void KillAll() override;
  virtual void UpdateParticles();
  virtual void UpdateParticlesMidpoint();

  // The midpoint update when a midpoint is set, else the plain one. A
  // system without geometry skips its update. Answers 0.
  int PreStage1(u32 argument) override;

 private:
  // One update over the live slots, with the midpoint curves or without.
  void UpdatePass(bool withMidpoint);
  // The step shared by both updates for one live slot: colour and size
  // given, then motion and the bounce.
  void MoveParticle(u32 slot, CMAVOParticle* particle, const NiColorRGBA& colour, f32 size, f32 dt);
  // The dying branch.
  void KillSlot(u32 slot, CMAVOParticle* particle);
  // The app-culled flag and the changed arrays after a pass.
  void FinishPass(bool anyAlive);
  // The slots both the records and the arrays have.
  u32 SlotCount() const;
};
