// The ray particle system: each particle drawn as a thin two-sided triangle
// whose head moves with the particle, whose top stands above the head by the
// particle's size and whose tail follows the head with a lag (the follow
// factor), so fast particles leave a short streak. Slot i owns vertices 3i
// (head), 3i + 1 (top) and 3i + 2 (tail) and size i. Positions are world
// coordinates drawn through the system's own node.
#pragma once

#include "NiMain/NiPoint2.h"
#include "engine/Game/amavogameparticlesys.h"

// The most rays a system holds: three vertices each in one 16-bit count.
constexpr s32 kMAVOMaxRays = 21845;

class CMAVOParticleSysRay : public CAMAVOGameParticleSys {
 public:
  static inline u32 ms_classId = 0;

  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // Fills the keyword table (once).
  static void RegisterWords();

  CMAVOParticleSysRay(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Removes the geometry and frees the sizes.
  ~CMAVOParticleSysRay() override;

  // Count records and an unnamed NiTriShape over them (two triangles a ray,
  // one in each winding; vertex colours, depth test without writes,
  // additive blending), the bound 1000 and the next slot 0; the colours and
  // sizes are not reset. A count outside 1-21845 changes nothing.
  void BuildGeometry(s32 count) override;
  void DestroyGeometry() override;
  void KillAll() override;
  s32 GetMaxParticles() const override { return kMAVOMaxRays; }
  virtual void UpdateParticles();
  virtual void UpdateParticlesMidpoint();

  // The midpoint update when a midpoint is set, else the plain one. A
  // system without geometry skips its update. Answers 0.
  int PreStage1(u32 argument) override;

  // The rays both the records and the arrays have (0 without geometry).
  u32 SlotCount() const;

  u16* triangles = nullptr;
  NiPoint2* textureCoordinates = nullptr;
  f32 followFactor = 0.5f;

 private:
  // One update over the live slots, with the midpoint curves or without.
  void UpdatePass(bool withMidpoint);
};
