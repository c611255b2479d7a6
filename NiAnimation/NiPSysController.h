// The time controller that runs a particle system from a model file: its
// target is particle geometry whose particle data holds one vertex per
// particle slot. Each update ages and moves the live particles, runs the
// modifier chain and the collider chain on each, kills those past their
// lifespan (optionally spawning children), emits new ones from an emitter
// box at a birth rate and keeps the data's live count, bound and change
// flags current. The game's own particle effects do not use it.
//
// The emitter is not counted: it is a scene object that the scene holds
// (often an ancestor of the particles, which hold this controller), and a
// scene object being destroyed is cleared from every controller that names
// it.
#pragma once

#include "NiAnimation/NiParticleModifier.h"
#include "NiMain/NiAVObject.h"
#include "NiMain/NiAVObjectWatcher.h"
#include "NiMain/NiColorRGBA.h"
#include "NiMain/NiMatrix3.h"
#include "NiMain/NiTimeController.h"

class NiParticles;
class NiParticlesData;

class NiParticleSystemController : public NiTimeController {
  NiDeclareRTTI

      public :
      // The catch-up step of a starting system, a thirtieth of a second.
      static constexpr f32 kCatchUpStep = 1.0f / 30.0f;
  // The most catch-up steps one update takes, and the most samples of the
  // static bound's pre-run; a longer range is not run step by step.
  static constexpr u32 kMaxSteps = 10000;

  NiParticleSystemController();
  ~NiParticleSystemController() override;

  static NiObject* Create();

  // Every field, the live records, clones of the linked controller and of
  // both chains; the target's particle data is first given a private copy
  // (by its kind) so that the source and the clone stop sharing it.
  NiObject* NewClone() override;
  void ReadFromStream(NiStream& kStream) override;
  // Fits the pool to the target's data, then takes the emitter, linked
  // controller and the heads of both chains.
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  // The emitter moves to its clone when it was cloned; then the modifier
  // chain's fix-up.
  void FixUpClone() override;
  // Claims every member of both chains, drops rotation modifiers on plain
  // rotating particles and precomputes the static bound.
  void FinishLoading() override;

  void Update(f32 fTime) override;
  // Sizes an empty pool to the new target's particle data.
  void SetTarget(NiObjectNET* pkTarget) override;
  // The target is particle geometry.
  bool TargetIsValid() const override;

  // No live particles; the next update starts the system again.
  void ResetParticles();
  NiParticleRecord* FirstParticle();
  NiParticleRecord* NextParticle();
  // Kills a live particle: the last live one moves into its slot, and an
  // iteration in progress visits the slot again.
  void RemoveParticle(NiParticleRecord& kRecord);
  // Spawns children of a particle at time fTime, born at fSpawnTime.
  void SpawnParticles(NiParticleRecord& kParent, f32 fTime, f32 fSpawnTime);
  // Creates one particle (emitted when pkParent is null, else spawned from
  // it) and answers its record; null when the pool is full.
  NiParticleRecord* EmitParticle(const NiMatrix3& kRotate, const NiPoint3& kPosition, NiParticleRecord* pkParent,
                                 f32 fTime, f32 fReferenceTime);
  // One simulation step to controller time fTime.
  void AdvanceParticles(f32 fTime);
  void UpdateParticle(NiParticleRecord& kRecord, NiParticlesData* pkData, f32 fTime, f32 fShift);
  // Runs the system over its key range in steps of 0.1 s and keeps the
  // sphere around every step's particles as the data's fixed bound.
  void ComputeStaticBound();

  // The emission count of a float: saturated to s32 (NaN as 0), then its
  // low 16 bits.
  static u16 EmissionCount(f32 fCount);

  // Fields.
  f32 GetSpeed() const { return m_fSpeed; }
  void SetSpeed(f32 f) { m_fSpeed = f; }
  f32 GetSpeedVariation() const { return m_fSpeedVariation; }
  void SetSpeedVariation(f32 f) { m_fSpeedVariation = f; }
  f32 GetDeclination() const { return m_fDeclination; }
  void SetDeclination(f32 f) { m_fDeclination = f; }
  f32 GetDeclinationVariation() const { return m_fDeclinationVariation; }
  void SetDeclinationVariation(f32 f) { m_fDeclinationVariation = f; }
  f32 GetPlanarAngle() const { return m_fPlanarAngle; }
  void SetPlanarAngle(f32 f) { m_fPlanarAngle = f; }
  f32 GetPlanarAngleVariation() const { return m_fPlanarAngleVariation; }
  void SetPlanarAngleVariation(f32 f) { m_fPlanarAngleVariation = f; }
  const NiPoint3& GetInitialNormal() const { return m_kInitialNormal; }
  void SetInitialNormal(const NiPoint3& k) { m_kInitialNormal = k; }
  const NiColorRGBA& GetInitialColor() const { return m_kInitialColor; }
  void SetInitialColor(const NiColorRGBA& k) { m_kInitialColor = k; }
  f32 GetInitialSize() const { return m_fInitialSize; }
  void SetInitialSize(f32 f) { m_fInitialSize = f; }
  f32 GetEmitStartTime() const { return m_fEmitStart; }
  f32 GetEmitStopTime() const { return m_fEmitStop; }
  void SetEmitTimes(f32 fStart, f32 fStop) {
    m_fEmitStart = fStart;
    m_fEmitStop = fStop;
  }
  bool GetResetOnTimeReversal() const { return m_bResetOnTimeReversal; }
  void SetResetOnTimeReversal(bool b) { m_bResetOnTimeReversal = b; }
  f32 GetBirthRate() const { return m_fBirthRate; }
  void SetBirthRate(f32 f) { m_fBirthRate = f; }
  f32 GetLifeSpan() const { return m_fLifeSpan; }
  void SetLifeSpan(f32 f) { m_fLifeSpan = f; }
  f32 GetLifeSpanVariation() const { return m_fLifeSpanVariation; }
  void SetLifeSpanVariation(f32 f) { m_fLifeSpanVariation = f; }
  bool GetUseBirthRate() const { return m_bUseBirthRate; }
  void SetUseBirthRate(bool b) { m_bUseBirthRate = b; }
  bool GetSpawnOnDeath() const { return m_bSpawnOnDeath; }
  void SetSpawnOnDeath(bool b) { m_bSpawnOnDeath = b; }
  void SetEmitterDimensions(f32 fWidth, f32 fHeight, f32 fDepth) {
    m_fEmitterWidth = fWidth;
    m_fEmitterHeight = fHeight;
    m_fEmitterDepth = fDepth;
  }
  f32 GetEmitterWidth() const { return m_fEmitterWidth; }
  f32 GetEmitterHeight() const { return m_fEmitterHeight; }
  f32 GetEmitterDepth() const { return m_fEmitterDepth; }
  NiAVObject* GetEmitter() const { return m_pkEmitter; }
  void SetEmitter(NiAVObject* pkEmitter) { m_pkEmitter = pkEmitter; }
  u16 GetSpawnGenerations() const { return m_usSpawnGenerations; }
  void SetSpawnGenerations(u16 us) { m_usSpawnGenerations = us; }
  f32 GetSpawnPercentage() const { return m_fSpawnPercentage; }
  void SetSpawnPercentage(f32 f) { m_fSpawnPercentage = f; }
  u16 GetSpawnMultiplier() const { return m_usSpawnMultiplier; }
  void SetSpawnMultiplier(u16 us) { m_usSpawnMultiplier = us; }
  f32 GetSpawnedSpeedChaos() const { return m_fSpawnSpeedChaos; }
  void SetSpawnedSpeedChaos(f32 f) { m_fSpawnSpeedChaos = f; }
  f32 GetSpawnedDirectionChaos() const { return m_fSpawnDirChaos; }
  void SetSpawnedDirectionChaos(f32 f) { m_fSpawnDirChaos = f; }
  u16 GetParticleCount() const { return m_usParticleCount; }
  u16 GetActiveCount() const { return m_usActiveCount; }
  u16 GetIterationIndex() const { return m_usIteration; }
  // The record at a slot (below the particle count), or null.
  NiParticleRecord* GetRecordAt(u16 usIndex) const {
    return usIndex < m_usParticleCount ? &m_pkRecords[usIndex] : nullptr;
  }
  NiTimeController* GetLinkedController() const { return m_spLinked; }
  // A controller cannot be its own linked controller.
  void SetLinkedController(NiTimeController* pkController) {
    m_spLinked = pkController != this ? pkController : nullptr;
  }
  NiParticleModifier* GetModifiers() const { return m_spModifiers; }
  // The head of the collider chain: only colliders are put there.
  NiParticleModifier* GetColliders() const { return m_spColliders; }
  bool GetStaticBound() const { return m_bStaticBound; }
  void SetStaticBound(bool b) { m_bStaticBound = b; }
  bool GetFirstStep() const { return m_bFirstStep; }
  f32 GetLastStepTime() const { return m_fLastStepTime; }
  f32 GetLastEmissionTime() const { return m_fLastEmission; }

  // Called through the watcher as a scene object is destroyed: an emitter
  // being destroyed is cleared here and as the target's bound anchor.
  void ForgetObject(const NiAVObject* pkObject);

 private:
  friend class NiParticleModifier;
  friend class NiParticleCollider;

  // The target's particle data when the target is particle geometry with
  // particle data, else null.
  NiParticlesData* TargetData() const;
  // As TargetData, with the pool refitted when the data's vertex count is
  // no longer the pool's.
  NiParticlesData* FittedData();
  // Frees the records and makes a fresh pool of usCount empty records.
  void ResizePool(u16 usCount);
  f32 LoopLength() const { return (GetEndKeyTime() - GetBeginKeyTime()) * GetFrequency(); }

  f32 m_fLastStepTime = 0.0f;
  f32 m_fSpeed = 0.0f;
  f32 m_fSpeedVariation = 0.0f;
  f32 m_fDeclination = 0.0f;
  f32 m_fDeclinationVariation = 0.0f;
  f32 m_fPlanarAngle = 0.0f;
  f32 m_fPlanarAngleVariation = 0.0f;
  NiPoint3 m_kInitialNormal{1.0f, 0.0f, 0.0f};
  NiColorRGBA m_kInitialColor{1.0f, 1.0f, 1.0f, 1.0f};
  f32 m_fInitialSize = 1.0f;
  f32 m_fEmitStart = 0.0f;
  f32 m_fEmitStop = 0.0f;
  bool m_bResetOnTimeReversal = false;
  f32 m_fBirthRate = 0.0f;
  f32 m_fLifeSpan = 0.0f;
  f32 m_fLifeSpanVariation = 0.0f;
  bool m_bUseBirthRate = false;
  bool m_bSpawnOnDeath = false;
  f32 m_fEmitterWidth = 0.0f;
  f32 m_fEmitterHeight = 0.0f;
  f32 m_fEmitterDepth = 0.0f;
  NiAVObject* m_pkEmitter = nullptr;
  u16 m_usSpawnGenerations = 1;
  f32 m_fSpawnPercentage = 1.0f;
  u16 m_usSpawnMultiplier = 0;
  f32 m_fSpawnSpeedChaos = 0.0f;
  f32 m_fSpawnDirChaos = 0.0f;
  u16 m_usParticleCount = 0;
  u16 m_usActiveCount = 0;
  u16 m_usIteration = 0;
  NiParticleRecord* m_pkRecords = nullptr;
  NiRefPtr<NiTimeController> m_spLinked;
  NiRefPtr<NiParticleModifier> m_spModifiers;
  NiRefPtr<NiParticleModifier> m_spColliders;
  bool m_bStaticBound = true;
  bool m_bFirstStep = true;
  f32 m_fLastEmission = 0.0f;
  // Set while an update runs: a linked controller that leads back here
  // does not update this one again.
  bool m_bUpdating = false;
  NiAVObjectWatch<NiParticleSystemController> m_kWatch{this};
};
