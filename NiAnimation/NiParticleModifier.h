// The particle record that a particle system controller keeps per particle
// slot, and the abstract base of everything that acts on a live particle
// during its life (forces, colour, size, spin, meshes, collisions). A
// controller keeps its modifiers in a singly linked chain: one call on the
// first member runs every member in chain order. Members come only from
// model files and from cloning.
#pragma once

#include "NiMain/NiObject.h"
#include "NiMain/NiPoint3.h"

// pi in single precision, as the particle code takes it.
constexpr f32 kNiParticlePi = 3.1415927f;

class NiParticleSystemController;
class NiParticlesData;

// One particle slot. The same fields in the same order, 40 bytes, are a
// record of the controller's file record.
struct NiParticleRecord {
  static constexpr u32 kStreamSize = 40;

  NiPoint3 m_kVelocity;      // units per second, in the system's model space
  NiPoint3 m_kRotationAxis;  // the spin axis of a rotation modifier
  f32 m_fAge = 0.0f;
  f32 m_fLifeSpan = 0.0f;
  f32 m_fLastUpdate = 0.0f;  // controller time of the particle's last update
  u16 m_usGeneration = 0;    // 0 emitted, parent's + 1 spawned
  u16 m_usVertexID = 0;      // its slot in the particle data's arrays

  // Field by field, little-endian.
  void ReadFromStream(NiStream& kStream);
  void WriteToStream(NiStream& kStream) const;
  // Every field but the vertex index (what moves when a particle moves to
  // another slot).
  void CopyParticleFrom(const NiParticleRecord& kOther);
  bool operator==(const NiParticleRecord& kOther) const;
};

class NiParticleModifier : public NiObject {
  NiDeclareRTTI

      public : NiParticleModifier();
  // Lets go of the rest of the chain one member at a time.
  ~NiParticleModifier() override;

  // Record: the next member's link id, then the controller's.
  void ReadFromStream(NiStream& kStream) override;
  // A next link that would close a loop in the chain is refused (null).
  void ResolveLinks(NiStream& kStream) override;
  // Registers the rest of the chain too.
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  // Same class, a controller on both sides or on neither, and, when this one
  // has a next member, an equal next member on the other side.
  bool Equals(const NiObject* pkObject) const override;
  // Then the next member's fix-up.
  void FixUpClone() override;

  // Remembers the controller and puts this member at the head of its chain
  // unless it is already in it.
  virtual void Attach(NiParticleSystemController* pkController);
  // Unlinks this member from its controller's chain; it keeps its own next
  // link. Nothing happens when the chain does not hold it.
  virtual void Detach();

  // Runs the chain from this member on, in chain order, on one live
  // particle at the controller time fTime. Answers false when a member
  // removed the particle, true otherwise.
  bool Apply(NiParticleRecord& kRecord, f32 fTime);
  // Runs the chain's set-up of a new particle from this member on: each
  // member's InitParticle in chain order, as far as the members pass it on.
  void InitChain(NiParticleRecord& kRecord);

  NiParticleModifier* GetNext() const { return m_spNext; }
  // A next member that would close a loop is refused.
  void SetNext(NiParticleModifier* pkNext);
  NiParticleSystemController* GetController() const { return m_pkController; }
  void SetController(NiParticleSystemController* pkController) { m_pkController = pkController; }

 protected:
  // This member's own work on a particle; false means it removed it.
  virtual bool ApplyOwn(NiParticleRecord&, f32) { return true; }
  // This member's own set-up of a new particle.
  virtual void InitParticle(NiParticleRecord&) {}
  // Whether a call on this member goes on to the next one.
  virtual bool PassesOn() const { return true; }

  // The particle data of the controller's target, or null (no controller,
  // or a target that is not particle geometry with particle data).
  NiParticlesData* TargetData() const;

  // The chain this kind of member lives in on its controller.
  virtual NiRefPtr<NiParticleModifier>& ChainOf(NiParticleSystemController& kController) const;

  // The base part of every member's NewClone: enters the pair in the clone
  // map, takes the controller's clone (or none) and clones the next member.
  void CopyMembersTo(NiParticleModifier* pkClone);

 private:
  friend class NiParticleSystemController;

  NiRefPtr<NiParticleModifier> m_spNext;
  // The owning controller; not counted (the controller owns the chain).
  NiParticleSystemController* m_pkController = nullptr;
};
