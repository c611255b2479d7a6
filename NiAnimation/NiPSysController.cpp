/*
 * Runs a pool of particles through time and writes their positions, normals, colours and sizes
 * into the target's particle data. Update matches the pool to that data and catches a new system
 * up; AdvanceParticles then ages the live particles, emits new ones and refreshes the bound.
 * UpdateParticle handles death, modifiers, collisions and movement for one particle, and a death
 * can spawn children through the same EmitParticle that serves births. The live records fill the
 * front of the pool, and record i must describe vertex i of the data. Loading needs ResolveLinks
 * and then FinishLoading before the system is stepped.
 */
#include "NiAnimation/NiPSysController.h"

#include <cmath>

#include "NiAnimation/NiParticleCollider.h"
#include "NiAnimation/NiParticleRotation.h"
#include "NiMain/NiAutoNormalParticlesData.h"
#include "NiMain/NiBound.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiParticleMeshesData.h"
#include "NiMain/NiParticles.h"
#include "NiMain/NiRotatingParticles.h"
#include "NiMain/NiRotatingParticlesData.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"
#include "platform/os/OSRandom.h"

NiImplementRTTI(NiParticleSystemController, NiTimeController);

namespace {
// Files from this version on store the static bound flag.
constexpr u32 kStaticBoundVersion = 0x0303000F;  // 3.3.0.15
// The change flags of the particle data: vertices, normals and colours.
constexpr u16 kStepChanges = 1 | 2 | 4;
// Key time between two samples of ComputeStaticBound. A range 0.25 long gives 2.5 steps and so 2 +
// 1 = 3 samples, at 0, 0.1 and 0.2.
constexpr f32 kBoundSampleStep = 0.1f;

// The matrix K with K x = k x x.
NiMatrix3 CrossMatrix(const NiPoint3& k) { return NiMatrix3(0.0f, -k.z, k.y, k.z, 0.0f, -k.x, -k.y, k.x, 0.0f); }

// Returns a new array for the caller to hand on, or null for a null source, a count of zero or a
// failed allocation.
template <class T>
T* CopyArray(const T* pkSource, u32 uiCount) {
  if (pkSource == nullptr || uiCount == 0) return nullptr;
  T* pkCopy = MAVO_NEW_ARRAY(T, uiCount);
  for (u32 i = 0; pkCopy != nullptr && i < uiCount; ++i) pkCopy[i] = pkSource[i];
  return pkCopy;
}

// A private copy of particle data by its kind (null for plain particle
// data, which has no copy): the vertices, colours, normals, rotations and
// meshes of every slot, then the radius, live count, sizes and bound.
NiParticlesData* CopyParticleData(NiParticlesData* pkData) {
  const u16 c = pkData->GetVertexCount();
  NiParticlesData* pkCopy = nullptr;
  // This kind is built from vertices and colours alone, so it has a branch without normals.
  if (IsKindOf(pkData, NiAutoNormalParticlesData::ms_kRTTI)) {
    pkCopy =
        MAVO_NEW NiAutoNormalParticlesData(c, CopyArray(pkData->GetVertices(), c), CopyArray(pkData->GetColors(), c));
  } else if (auto* pkRotating = NiKindCast<NiRotatingParticlesData>(pkData)) {
    NiPoint3* pkVertices = CopyArray(pkData->GetVertices(), c);
    NiPoint3* pkNormals = CopyArray(pkData->GetNormals(), c);
    NiColorRGBA* pkColors = CopyArray(pkData->GetColors(), c);
    NiRotatingParticlesData* pkRotatingCopy;
    // Mesh data is itself a kind of rotating data, so it has to be recognised before the plain
    // rotating copy is made; otherwise the meshes would be lost.
    if (auto* pkMeshes = NiKindCast<NiParticleMeshesData>(pkData)) {
      auto* pkMeshesCopy = MAVO_NEW NiParticleMeshesData(c, pkVertices, pkNormals, pkColors);
      NiNode* pkContainer = pkMeshes->GetContainer();
      // The container may hold fewer entries than there are vertices, or empty ones; those slots
      // get no mesh. Each mesh is cloned so that the two sets of data do not share scene objects.
      for (u32 i = 0; pkMeshesCopy != nullptr && i < c && i < pkContainer->GetArrayCount(); ++i) {
        if (NiAVObject* pkMesh = pkContainer->GetAt(i)) {
          pkMeshesCopy->SetMeshAt(u16(i), NiKindCast<NiAVObject>(pkMesh->NewClone()));
        }
      }
      pkRotatingCopy = pkMeshesCopy;
    } else {
      pkRotatingCopy = MAVO_NEW NiRotatingParticlesData(c, pkVertices, pkNormals, pkColors);
    }
    if (pkRotatingCopy != nullptr) pkRotatingCopy->SetRotations(CopyArray(pkRotating->GetRotations(), c));
    pkCopy = pkRotatingCopy;
  }
  // Reached for a kind without a copy and for a failed allocation alike. NewClone then leaves the
  // data shared.
  if (pkCopy == nullptr) return nullptr;
  pkCopy->SetRadius(pkData->GetRadius());
  pkCopy->SetActiveCount(pkData->GetActiveCount());
  pkCopy->SetSizes(CopyArray(pkData->GetSizes(), c));
  // A static bound is never recomputed: the copy keeps it.
  pkCopy->SetBound(pkData->GetBound());
  return pkCopy;
}
}  // namespace

NiParticleSystemController::NiParticleSystemController() = default;

// Clears the back links that name this controller and leaves those naming another. The walk
// follows the next links, so it has to come before the chains are released.
NiParticleSystemController::~NiParticleSystemController() {
  // Members that outlive the controller (held elsewhere) no longer name it.
  for (NiParticleModifier* pkChain : {m_spModifiers.Get(), m_spColliders.Get()}) {
    for (NiParticleModifier* pkItem = pkChain; pkItem != nullptr; pkItem = pkItem->GetNext()) {
      if (pkItem->GetController() == this) pkItem->SetController(nullptr);
    }
  }
  MAVODeleteArray(m_pkRecords);
  NiReleaseChain(m_spModifiers, &NiParticleModifier::m_spNext);
  NiReleaseChain(m_spColliders, &NiParticleModifier::m_spNext);
}

NiObject* NiParticleSystemController::Create() { return MAVO_NEW NiParticleSystemController; }

bool NiParticleSystemController::TargetIsValid() const { return IsKindOf(GetTarget(), NiParticles::ms_kRTTI); }

// Besides a missing target or missing data, this refuses data that counts vertices but has no
// vertex array, so callers can index the vertices without a further check. Data with zero vertices
// passes.
NiParticlesData* NiParticleSystemController::TargetData() const {
  NiParticles* pkTarget = NiKindCast<NiParticles>(GetTarget());
  if (pkTarget == nullptr) return nullptr;
  NiParticlesData* pkData = pkTarget->GetParticlesData();
  if (pkData == nullptr || (pkData->GetVertexCount() != 0 && pkData->GetVertices() == nullptr)) return nullptr;
  return pkData;
}

// The target's data can be exchanged for another of a different size. Records and vertices are
// matched by index, so the pool is then remade and starts empty: a pool of 50 facing 80 vertices
// becomes 80 records with none alive.
NiParticlesData* NiParticleSystemController::FittedData() {
  NiParticlesData* pkData = TargetData();
  if (pkData == nullptr) return nullptr;
  if (pkData->GetVertexCount() != m_usParticleCount) {
    ResizePool(pkData->GetVertexCount());
    pkData->SetActiveCount(0);
  }
  return pkData;
}

// Drops the records and restarts the counts, so pointers into the old pool are dead after this
// call. A failed allocation leaves a count of 0; a caller that must know compares
// m_usParticleCount with what it asked for.
void NiParticleSystemController::ResizePool(u16 usCount) {
  MAVODeleteArray(m_pkRecords);
  m_pkRecords = usCount != 0 ? MAVO_NEW_ARRAY(NiParticleRecord, usCount) : nullptr;
  m_usParticleCount = m_pkRecords != nullptr ? usCount : 0;
  m_usActiveCount = 0;
  m_usIteration = 0;
}

void NiParticleSystemController::SetTarget(NiObjectNET* pkTarget) {
  NiTimeController::SetTarget(pkTarget);
  // Clearing the target leaves the pool as it stands; a new target gets a fresh, empty one.
  if (pkTarget == nullptr) return;
  NiParticlesData* pkData = TargetData();
  ResizePool(pkData != nullptr ? pkData->GetVertexCount() : 0);
  if (pkData != nullptr) pkData->SetActiveCount(0);
}

// AdvanceParticles makes the emitter the bound anchor when the bound is static, so forgetting the
// emitter has to clear the anchor as well.
void NiParticleSystemController::ForgetObject(const NiAVObject* pkObject) {
  if (m_pkEmitter != pkObject) return;
  m_pkEmitter = nullptr;
  if (NiParticles* pkTarget = NiKindCast<NiParticles>(GetTarget())) {
    if (pkTarget->GetBoundAnchor() == pkObject) pkTarget->SetBoundAnchor(nullptr);
  }
}

// Simulation.

u16 NiParticleSystemController::EmissionCount(f32 fCount) {
  // Converting a float outside the integer's range is undefined in C++, so NaN and both ends are
  // settled before the cast. The low 16 bits are kept: 3.9 gives 3, 70000.9 gives 70000 - 65536 =
  // 4464, and a huge count gives 65535.
  s32 iCount;
  if (std::isnan(fCount)) {
    iCount = 0;
  } else if (fCount >= 2147483648.0f) {
    iCount = 0x7FFFFFFF;
  } else if (fCount <= -2147483648.0f) {
    iCount = s32(0x80000000u);
  } else {
    iCount = s32(fCount);
  }
  return u16(u32(iCount) & 0xFFFFu);
}

void NiParticleSystemController::ResetParticles() {
  m_usActiveCount = 0;
  if (NiParticlesData* pkData = TargetData()) pkData->SetActiveCount(0);
  m_bFirstStep = true;
}

// m_usIteration holds the index after the record just handed out. It is a member, so one walk can
// run at a time. RemoveParticle moves it back when a record is refilled.
NiParticleRecord* NiParticleSystemController::FirstParticle() {
  m_usIteration = 0;
  if (m_usActiveCount == 0) return nullptr;
  m_usIteration = 1;
  return &m_pkRecords[0];
}

NiParticleRecord* NiParticleSystemController::NextParticle() {
  // The live count is read afresh on each call, so records appended during the walk are reached
  // too.
  if (m_usIteration >= m_usActiveCount) return nullptr;
  return &m_pkRecords[m_usIteration++];
}

void NiParticleSystemController::Update(f32 fTime) {
  NiParticlesData* pkData = FittedData();
  // The flag stops re-entry: a linked controller whose update leads back here returns at once
  // instead of recursing.
  if (pkData == nullptr || m_bUpdating || !PassesUpdateGate(fTime)) return;
  m_bUpdating = true;
  const f32 fScaled = GetScaledTime();
  if (fTime < m_fLastStepTime && m_bResetOnTimeReversal) ResetParticles();
  if (m_spLinked) m_spLinked->Update(fScaled);
  pkData->SetRadius(m_fInitialSize);
  if (m_bFirstStep) {
    // Catch a starting system up to now in thirtieths of a second.
    m_fLastStepTime = m_fEmitStart;
    f32 t0 = m_fEmitStart;
    // With an emit start of 0 and a present time of 0.1, this steps at 0, 1/30 and 2/30, and the
    // call after the loop makes the step to 0.1. The small margin avoids an extra step caused by
    // rounding, and kMaxSteps limits the work when the start lies far back; the last call then
    // covers the rest in one step.
    for (u32 i = 0; fScaled - t0 > 0.0001f && i < kMaxSteps; ++i) {
      AdvanceParticles(t0);
      t0 += kCatchUpStep;
    }
  }
  AdvanceParticles(fScaled);
  pkData->MarkAsChanged(kStepChanges);
  m_bUpdating = false;
}

// One step of the system: live particles first, then births, then the bound. The order matters,
// because births use the slots freed by deaths and the bound must cover the particles that are
// left.
void NiParticleSystemController::AdvanceParticles(f32 fTime) {
  NiParticlesData* pkData = TargetData();
  if (pkData == nullptr) return;
  NiParticles* pkTarget = static_cast<NiParticles*>(GetTarget());
  // The first step has no past, so both clocks start at this time and the elapsed time is zero.
  if (m_bFirstStep) {
    m_fLastStepTime = fTime;
    m_fLastEmission = fTime;
  }

  // Time going backwards: a looped timeline shifts back one loop, or the
  // system starts again.
  f32 fShift = 0.0f;
  if (fTime < m_fLastStepTime) {
    fShift = LoopLength();
    if (m_bResetOnTimeReversal) {
      m_fLastStepTime = 0.0f;
      m_fLastEmission = 0.0f;
      pkData->SetActiveCount(0);
      m_usActiveCount = 0;
    } else {
      // With a loop length of 2, a last step at 1.9 and a new time of 0.1, the clock moves to -0.1
      // and the elapsed time comes out as 0.2 instead of -1.8.
      m_fLastStepTime -= fShift;
      m_fLastEmission -= fShift;
    }
  }

  for (NiParticleRecord* pkRecord = FirstParticle(); pkRecord != nullptr; pkRecord = NextParticle()) {
    UpdateParticle(*pkRecord, pkData, fTime, fShift);
  }

  // Emission.
  f32 fRate;
  // Without a set birth rate, the pool is to fill once per life span: 100 slots and a life span of
  // 5 give 20 per time unit. When particles live at least as long as the key range, the pool is
  // spread over the emission window instead: 100 slots over 4 units give 25. A zero divisor yields
  // infinity or NaN, which the finite check below turns into no emission.
  if (m_bUseBirthRate) {
    fRate = m_fBirthRate;
  } else if (m_fLifeSpan < GetEndKeyTime() - GetBeginKeyTime()) {
    fRate = f32(m_usParticleCount) / m_fLifeSpan;
  } else {
    fRate = f32(m_usParticleCount) / (m_fEmitStop - m_fEmitStart);
  }
  u16 usEmit = 0;
  f32 fEmission = fTime;
  if (fTime >= m_fEmitStart) {
    const f32 fFrom = m_fEmitStart > m_fLastEmission ? m_fEmitStart : m_fLastEmission;
    const f32 fTo = fTime < m_fEmitStop ? fTime : m_fEmitStop;
    // A rate of 0 (or no rate at all) emits nothing: the emission time
    // catches up with the step.
    if (fTo > fFrom && fRate != 0.0f && std::isfinite(fRate)) {
      // Whole particles are born, and the emission clock advances just by the time they stand for,
      // so the fraction carries over. At a rate of 10 with the clock at 1.0 and the time at 1.25,
      // 2.5 becomes 2 births and the clock goes to 1.2. A count of 0 leaves the clock where it
      // was, so low rates still add up over several steps.
      usEmit = EmissionCount(fRate * (fTo - fFrom));
      fEmission = m_fLastEmission + f32(usEmit) / fRate;
    }
    // The first step has no elapsed time and so no births by rate; this one particle starts the
    // system.
    if (m_bFirstStep) ++usEmit;
  }

  // The emitter's frame in the particles' model space.
  NiMatrix3 kRotate = NiMatrix3::kIdentity;
  NiPoint3 kPosition = NiPoint3::kZero;
  // The frame is worked out just when a birth will follow; the test on the slots matches that of
  // the birth loop.
  if (m_pkEmitter != nullptr && usEmit > 0 && m_usActiveCount + 1 < m_usParticleCount) {
    NiMatrix3 kParentRotate = NiMatrix3::kIdentity;
    NiPoint3 kParentTranslate = NiPoint3::kZero;
    if (const NiNode* pkParent = pkTarget->GetParent()) {
      kParentRotate = pkParent->GetWorldRotate();
      kParentTranslate = pkParent->GetWorldTranslate();
    }
    const NiMatrix3 kModel = kParentRotate * pkTarget->GetRotate();
    // The transpose serves as the inverse, which holds because these are rotations. Without any
    // rotation, an emitter at x = 10, a parent at 4 and a target offset of 1 give 10 - 4 - 1 = 5
    // in model space.
    kRotate = kModel.TransposeTimes(m_pkEmitter->GetWorldRotate());
    kPosition = kModel.VectorTimes(m_pkEmitter->GetWorldTranslate() - kParentTranslate) -
                pkTarget->GetRotate().VectorTimes(pkTarget->GetTranslate());
  }

  // Births, keeping one slot free.
  while (usEmit > 0 && m_usActiveCount + 1 < m_usParticleCount) {
    --usEmit;
    NiParticleRecord* pkRecord = EmitParticle(kRotate, kPosition, nullptr, fTime, m_fLastEmission);
    if (pkRecord == nullptr) break;
    // A newborn goes through the step like the others and can die in it, so the record must not be
    // used after this call.
    UpdateParticle(*pkRecord, pkData, fTime, 0.0f);
  }
  // Set after the births, because EmitParticle draws their ages from the time since the previous
  // emission.
  m_fLastEmission = fEmission;

  // The live particles occupy the first vertices, so the live count is enough to select the
  // points. With a static bound the stored one stays and is tied to the emitter.
  if (!m_bStaticBound) {
    NiBound kBound;
    kBound.ComputeFromPoints(m_usActiveCount, pkData->GetVertices());
    pkData->SetBound(kBound);
    pkTarget->SetBoundAnchor(nullptr);
  } else {
    pkTarget->SetBoundAnchor(m_pkEmitter);
  }
  m_fLastStepTime = fTime;
  m_bFirstStep = false;
}

void NiParticleSystemController::UpdateParticle(NiParticleRecord& kRecord, NiParticlesData* pkData, f32 fTime,
                                                f32 fShift) {
  // A particle whose age equals its life span still lives. Children are spawned before the
  // removal, since they read the parent's record and vertex. At time 5 with a life span of 2 and
  // an age of 2.3, the death is put at 4.7, so the children start 0.3 old. After RemoveParticle
  // the record may hold a different particle, hence the immediate return.
  kRecord.m_fAge += fTime - m_fLastStepTime;
  if (kRecord.m_fAge > kRecord.m_fLifeSpan) {
    if (m_bSpawnOnDeath) SpawnParticles(kRecord, fTime, fTime + kRecord.m_fLifeSpan - kRecord.m_fAge - fShift);
    RemoveParticle(kRecord);
    return;
  }
  if (m_spModifiers) m_spModifiers->Apply(kRecord, fTime + fShift);

  // The collider hit first in this step, if any, answers the collision;
  // the particle then moves on from the collision time.
  f32 fStart = m_fLastStepTime;
  if (m_spColliders) {
    f32 fCollision = fTime;
    NiParticleCollider* pkHit =
        static_cast<NiParticleCollider*>(m_spColliders.Get())->FindCollision(m_fLastStepTime, fCollision, kRecord);
    if (pkHit != nullptr) {
      // When the collider answers false, the particle's step ends here, without the move or the
      // new update time.
      if (!pkHit->Apply(kRecord, fTime + fShift)) return;
      // In a step from 1.0 to 1.1 with a hit at 1.04, the move below covers the remaining 0.06
      // with the velocity the collider left.
      fStart = fCollision;
    }
  }
  if (kRecord.m_usVertexID < pkData->GetVertexCount()) {
    pkData->GetVertices()[kRecord.m_usVertexID] += (fTime - fStart) * kRecord.m_kVelocity;
  }
  kRecord.m_fLastUpdate = fTime;
}

// Takes the next free slot and fills it in one of two ways: without a parent from the emitter
// settings and the given frame, with a parent as a child that copies from the parent's vertex and
// ignores the frame. Returns null without data, with a full pool, or when the pool is larger than
// the data.
NiParticleRecord* NiParticleSystemController::EmitParticle(const NiMatrix3& kRotate, const NiPoint3& kPosition,
                                                           NiParticleRecord* pkParent, f32 fTime, f32 fReferenceTime) {
  NiParticlesData* pkData = TargetData();
  if (pkData == nullptr || m_usActiveCount >= m_usParticleCount || m_usParticleCount > pkData->GetVertexCount()) {
    return nullptr;
  }
  // A reference later than the present means the timeline has looped in between: 1.9 against 0.1
  // with a loop length of 2 becomes -0.1, which keeps the age from being negative.
  if (fReferenceTime > fTime) fReferenceTime -= LoopLength();

  NiParticleRecord& kRecord = m_pkRecords[m_usActiveCount];
  const u16 v = m_usActiveCount;
  kRecord.m_usVertexID = v;
  pkData->SetActiveCount(u16(v + 1));
  ++m_usActiveCount;
  NiPoint3* pkVertices = pkData->GetVertices();
  NiPoint3* pkNormals = pkData->GetNormals();
  NiColorRGBA* pkColors = pkData->GetColors();
  f32* pfSizes = pkData->GetSizes();

  if (pkParent == nullptr) {
    const f32 u1 = OSRandomUnit();
    // Spreads the births of one step over the time since the last emission, so they do not move as
    // one clump.
    kRecord.m_fAge = u1 * (fTime - fReferenceTime);
    const f32 u2 = OSRandomUnit();
    // The variations are not all read alike. Speed and life span take theirs as a full width: 10
    // with a variation of 4 gives 8 to 12. The two angles take theirs to either side: 0.5 with a
    // variation of 0.1 gives 0.4 to 0.6.
    const f32 fSpeed = m_fSpeed + m_fSpeedVariation * (u2 - 0.5f);
    const f32 u3 = OSRandomUnit();
    const f32 fDeclination = m_fDeclination + m_fDeclinationVariation * (2.0f * u3 - 1.0f);
    const f32 u4 = OSRandomUnit();
    const f32 fPlanar = m_fPlanarAngle + m_fPlanarAngleVariation * (2.0f * u4 - 1.0f);
    const f32 fSinDeclination = std::sin(fDeclination);
    // The declination is measured from +Z and the planar angle turns about Z, so a declination of
    // 0 points along +Z whatever the planar angle.
    const NiPoint3 kDirection(fSinDeclination * std::cos(fPlanar), fSinDeclination * std::sin(fPlanar),
                              std::cos(fDeclination));
    kRecord.m_kVelocity = fSpeed * kDirection;
    const f32 u5 = OSRandomUnit();
    kRecord.m_fLifeSpan = m_fLifeSpan + m_fLifeSpanVariation * (u5 - 0.5f);
    kRecord.m_usGeneration = 0;
    kRecord.m_kRotationAxis = NiPoint3(1.0f, 0.0f, 0.0f);
    // Each draw has its own statement because C++ does not fix the order in which arguments are
    // evaluated; inside the constructor call the draws could change places. In this block u8 names
    // a draw and hides the integer type.
    const f32 u6 = OSRandomUnit();
    const f32 u7 = OSRandomUnit();
    const f32 u8 = OSRandomUnit();
    NiPoint3 kVertex(m_fEmitterWidth * (u6 - 0.5f), m_fEmitterHeight * (u7 - 0.5f), m_fEmitterDepth * (u8 - 0.5f));
    // The velocity is a direction and is just turned; the position is turned and moved. Without an
    // emitter the birth box stays centred on the model's origin.
    if (m_pkEmitter != nullptr) {
      kRecord.m_kVelocity = kRotate.TimesVector(kRecord.m_kVelocity);
      kVertex = kRotate.TimesVector(kVertex) + kPosition;
    }
    pkVertices[v] = kVertex;
    if (pkNormals != nullptr) pkNormals[v] = m_kInitialNormal;
    if (pkColors != nullptr) pkColors[v] = m_kInitialColor;
    if (pfSizes != nullptr) pfSizes[v] = 1.0f;
  } else {
    const NiPoint3 kParentVelocity = pkParent->m_kVelocity;
    const f32 m = kParentVelocity.Length();
    const f32 u1 = OSRandomUnit();
    // For a chaos of 0.5 the child gets between 1 and 1.5 times the parent's speed.
    const f32 fSpeed = (m_fSpawnSpeedChaos * u1 + 1.0f) * m;
    const f32 u2 = OSRandomUnit();
    // The angle away from +Z: a chaos of 0 keeps the direction exactly on +Z, and 1 allows a half
    // turn and so any direction.
    const f32 a1 = u2 * m_fSpawnDirChaos * kNiParticlePi;
    const f32 u3 = OSRandomUnit();
    const f32 a2 = u3 * 2.0f * kNiParticlePi;
    const f32 fSinA1 = std::sin(a1);
    const NiPoint3 d(fSinA1 * std::cos(a2), fSinA1 * std::sin(a2), std::cos(a1));

    // The turn of +Z towards the parent's direction (or its mirror in Z),
    // by the side of the sampled direction.
    const f32 vx = kParentVelocity.x, vy = kParentVelocity.y, vz = kParentVelocity.z;
    // This axis is perpendicular to both Z and the parent's velocity. It is zero when the parent
    // moves along Z or stands still; s is then 0 too, which keeps the divisions by m and by vx *
    // vx + vy * vy out of reach.
    const NiPoint3 k(vy, -vx, 0.0f);
    const NiMatrix3 K = CrossMatrix(k);
    const f32 s = d.Cross(kParentVelocity).Dot(k);
    NiMatrix3 Q;
    if (s > 0.0001f) {
      const f32 c = (m - vz) / (vx * vx + vy * vy);
      Q = NiMatrix3::kIdentity + K.Scaled(1.0f / m) * (NiMatrix3::kIdentity + K.Scaled(c));
    } else if (s < -0.0001f) {
      // For a parent velocity of (3, 0, 4), m is 5 and c is (5 - 4) / 9. The sample (0, 0, 1)
      // gives s = -9 and is turned to (0.6, 0, 0.8), the parent's own direction.
      const f32 c = (m - vz) / (vx * vx + vy * vy);
      Q = NiMatrix3::kIdentity - K.Scaled(1.0f / m) * (NiMatrix3::kIdentity - K.Scaled(c));
    } else {
      Q = vz >= 0.0f ? NiMatrix3::kIdentity : NiMatrix3::kIdentity.Scaled(-1.0f);
    }
    kRecord.m_kVelocity = Q.Scaled(fSpeed).TimesVector(d);
    // A child's age is exactly the time since its parent's death, with no random part. Its life
    // span comes from the system's settings, not from the parent.
    kRecord.m_fAge = fTime - fReferenceTime;
    const f32 u4 = OSRandomUnit();
    kRecord.m_fLifeSpan = m_fLifeSpan + m_fLifeSpanVariation * (u4 - 0.5f);
    kRecord.m_usGeneration = u16(pkParent->m_usGeneration + 1);
    kRecord.m_kRotationAxis = pkParent->m_kRotationAxis;
    // A parent index beyond the data falls back to the child's own slot, which keeps the reads
    // below inside the arrays.
    const u16 p = pkParent->m_usVertexID < pkData->GetVertexCount() ? pkParent->m_usVertexID : v;
    pkVertices[v] = pkVertices[p] + kRecord.m_fAge * kRecord.m_kVelocity;
    if (pkNormals != nullptr) pkNormals[v] = pkNormals[p];
    if (pkColors != nullptr) pkColors[v] = pkColors[p];
    if (pfSizes != nullptr) pfSizes[v] = pfSizes[p];
  }
  // Dated back to the moment of birth. The modifiers are initialised last, when the record is
  // complete.
  kRecord.m_fLastUpdate = fTime - kRecord.m_fAge;
  if (m_spModifiers) m_spModifiers->InitChain(kRecord);
  return &kRecord;
}

void NiParticleSystemController::SpawnParticles(NiParticleRecord& kParent, f32 fTime, f32 fSpawnTime) {
  // Emitted particles are generation 0, so a limit of 1 lets them spawn but not their children,
  // and a limit of 0 turns spawning off.
  if (kParent.m_usGeneration >= m_usSpawnGenerations) return;
  // One draw decides for the whole group of children. The value is a fraction: 0.25 lets about one
  // death in four spawn.
  if (OSRandomUnit() > m_fSpawnPercentage) return;
  u32 uiChildren = m_usSpawnMultiplier;
  // The dying parent still holds its slot here. With 10 slots, 9 live and a multiplier of 3, one
  // child is born.
  const u32 uiFree = u32(m_usParticleCount) - m_usActiveCount;
  if (uiChildren > uiFree) uiChildren = uiFree;
  for (u32 i = 0; i < uiChildren; ++i) {
    if (EmitParticle(NiMatrix3::kIdentity, NiPoint3::kZero, &kParent, fTime, fSpawnTime) == nullptr) break;
  }
}

// Fills the gap with the last live record, so the live ones stay together at the front. The vertex
// index is read before the record is overwritten. The walk steps back by one so that the moved
// record is visited: with 5 live and record 1 removed, record 4 moves into slot 1 and NextParticle
// returns slot 1 again. Outside a walk the step back does no harm, since FirstParticle restarts
// the index.
void NiParticleSystemController::RemoveParticle(NiParticleRecord& kRecord) {
  if (m_usActiveCount == 0) return;
  // Only a live record of this pool can be removed.
  if (&kRecord < m_pkRecords || &kRecord >= m_pkRecords + m_usActiveCount) return;
  --m_usActiveCount;
  if (NiParticlesData* pkData = TargetData()) pkData->RemoveParticle(kRecord.m_usVertexID);
  NiParticleRecord& kLast = m_pkRecords[m_usActiveCount];
  if (&kRecord != &kLast) kRecord.CopyParticleFrom(kLast);
  if (m_usIteration > 0) --m_usIteration;
}

// Plays the key range through in fixed steps, merges the bounds of the samples and keeps the
// result for good. It changes the live particles on the way, as it runs the ordinary Update.
void NiParticleSystemController::ComputeStaticBound() {
  NiParticlesData* pkData = FittedData();
  if (pkData == nullptr) return;
  const f32 fLo = GetBeginKeyTime();
  const f32 fHi = GetEndKeyTime();
  // Without a sane key range the bound is computed in every step instead.
  const f32 fSteps = (fHi - fLo) / kBoundSampleStep;
  // The negated comparisons also catch NaN, for which the plain ones would be false.
  if (!std::isfinite(fLo) || !std::isfinite(fHi) || !(fLo <= fHi) || !(fSteps < f32(kMaxSteps))) {
    m_bStaticBound = false;
    return;
  }
  const u32 uiSamples = u32(fSteps) + 1;
  NiBound* pkBounds = MAVO_NEW_ARRAY(NiBound, uiSamples);
  if (pkBounds == nullptr) {
    m_bStaticBound = false;
    return;
  }
  NiTArray<NiBound*> kBounds(uiSamples, 1);

  // Must be off while sampling, or AdvanceParticles would leave the bound alone and the samples
  // would repeat the old one.
  m_bStaticBound = false;
  const bool bFirstStep = m_bFirstStep;
  u32 uiTaken = 0;
  for (f32 t = fLo; t <= fHi && uiTaken < uiSamples; t += kBoundSampleStep) {
    Update(t);
    pkBounds[uiTaken] = pkData->GetBound();
    kBounds.Add(&pkBounds[uiTaken]);
    ++uiTaken;
  }
  NiBound kBound;
  kBound.MergeArray(kBounds);
  // A margin of 5 percent for positions between the samples: a radius of 10 becomes 10.5.
  kBound.m_fRadius *= 1.05f;
  pkData->SetBound(kBound);
  // kBounds holds pointers into this array, so it is freed after the merge.
  MAVODeleteArray(pkBounds);
  m_bStaticBound = true;
  // Put back so that a system not yet started still treats its next step as the first.
  m_bFirstStep = bFirstStep;
}

// Loading and saving.

void NiParticleSystemController::ReadFromStream(NiStream& kStream) {
  // The fields have no tags, so their order here has to match WriteToStream exactly. Early returns
  // further down leave the pool without live particles.
  NiTimeController::ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_fSpeed);
  NiBinaryLoad(kStream, m_fSpeedVariation);
  NiBinaryLoad(kStream, m_fDeclination);
  NiBinaryLoad(kStream, m_fDeclinationVariation);
  NiBinaryLoad(kStream, m_fPlanarAngle);
  NiBinaryLoad(kStream, m_fPlanarAngleVariation);
  m_kInitialNormal.ReadFromStream(kStream);
  m_kInitialColor.ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_fInitialSize);
  NiBinaryLoad(kStream, m_fEmitStart);
  NiBinaryLoad(kStream, m_fEmitStop);
  u8 ucFlag = 0;
  NiBinaryLoad(kStream, ucFlag);
  m_bResetOnTimeReversal = ucFlag != 0;
  NiBinaryLoad(kStream, m_fBirthRate);
  NiBinaryLoad(kStream, m_fLifeSpan);
  NiBinaryLoad(kStream, m_fLifeSpanVariation);
  NiBinaryLoad(kStream, ucFlag);
  m_bUseBirthRate = ucFlag != 0;
  NiBinaryLoad(kStream, ucFlag);
  m_bSpawnOnDeath = ucFlag != 0;
  NiBinaryLoad(kStream, m_fEmitterWidth);
  NiBinaryLoad(kStream, m_fEmitterHeight);
  NiBinaryLoad(kStream, m_fEmitterDepth);
  kStream.ReadLinkID();  // emitter
  NiBinaryLoad(kStream, m_usSpawnGenerations);
  NiBinaryLoad(kStream, m_fSpawnPercentage);
  NiBinaryLoad(kStream, m_usSpawnMultiplier);
  NiBinaryLoad(kStream, m_fSpawnSpeedChaos);
  NiBinaryLoad(kStream, m_fSpawnDirChaos);
  u16 usCount = 0;
  u16 usActive = 0;
  NiBinaryLoad(kStream, usCount);
  NiBinaryLoad(kStream, usActive);
  ResizePool(0);
  // The pool is emptied first and the count is checked against the bytes left before it is used
  // for an allocation, so a wrong count cannot ask for memory the file does not back.
  if (!kStream.CheckAvailable(u64(usCount) * NiParticleRecord::kStreamSize)) return;
  ResizePool(usCount);
  if (m_usParticleCount != usCount) {
    kStream.MarkCutShort();
    return;
  }
  for (u16 i = 0; i < usCount; ++i) m_pkRecords[i].ReadFromStream(kStream);
  kStream.ReadLinkID();  // linked controller
  kStream.ReadLinkID();  // first modifier
  kStream.ReadLinkID();  // first collider
  if (kStream.GetVersion() >= kStaticBoundVersion) {
    NiBinaryLoad(kStream, ucFlag);
    m_bStaticBound = ucFlag != 0;
  }

  // The live set must leave a slot free and hold each live particle in the
  // slot of its vertex; a file that breaks that starts with an empty pool.
  if (usCount == 0) {
    // Handled apart, because usCount - 1 would be -1 here and the cast below would make 65535 of
    // it.
    usActive = 0;
  } else if (usActive > usCount - 1) {
    usActive = u16(usCount - 1);
  }
  // Vertex numbers 0, 1, 3 in the first three live records break the match at slot 2, and the live
  // count becomes 0.
  for (u16 i = 0; i < usActive; ++i) {
    if (m_pkRecords[i].m_usVertexID != i) {
      usActive = 0;
      break;
    }
  }
  // Set at the end, since ResizePool clears it.
  m_usActiveCount = usActive;
}

// The base part resolves the target, which the pool is then fitted to. ResizePool clears the live
// count, so a size that differs from the file's also sets the data to none alive. The links follow
// in the order ReadFromStream read them: emitter, linked controller, modifiers, colliders.
void NiParticleSystemController::ResolveLinks(NiStream& kStream) {
  NiTimeController::ResolveLinks(kStream);
  if (NiParticlesData* pkData = TargetData()) {
    if (pkData->GetVertexCount() != m_usParticleCount) ResizePool(pkData->GetVertexCount());
    pkData->SetActiveCount(m_usActiveCount);
  } else {
    ResizePool(0);
  }
  m_pkEmitter = NiKindCast<NiAVObject>(kStream.GetNextLinkedObject());
  SetLinkedController(NiKindCast<NiTimeController>(kStream.GetNextLinkedObject()));
  m_spModifiers = NiKindCast<NiParticleModifier>(kStream.GetNextLinkedObject());
  m_spColliders = NiKindCast<NiParticleCollider>(kStream.GetNextLinkedObject());
}

void NiParticleSystemController::FinishLoading() {
  NiTimeController::FinishLoading();
  // A member's controller link may name another controller, which may die
  // first: the chains belong to this one.
  for (NiParticleModifier* pkChain : {m_spModifiers.Get(), m_spColliders.Get()}) {
    for (NiParticleModifier* pkItem = pkChain; pkItem != nullptr; pkItem = pkItem->GetNext()) {
      pkItem->SetController(this);
    }
  }
  // Plain rotating particles turn by their own rotations, not by rotation
  // modifiers (particle meshes keep them).
  if (IsExactKindOf(GetTarget(), NiRotatingParticles::ms_kRTTI)) {
    NiRefPtr<NiParticleModifier> spItem = m_spModifiers;
    while (spItem) {
      // The next item is fetched before Detach takes this one out of the chain, and both are held
      // by reference so that neither goes away during the loop.
      NiRefPtr<NiParticleModifier> spNext = spItem->GetNext();
      if (IsKindOf(spItem, NiParticleRotation::ms_kRTTI)) spItem->Detach();
      spItem = spNext;
    }
  }
  // Comes last, because it runs the simulation and needs the final modifier chain with its
  // controller links in place.
  if (m_bStaticBound) ComputeStaticBound();
}

bool NiParticleSystemController::RegisterForSave(NiStream& kStream) {
  if (!NiTimeController::RegisterForSave(kStream)) return false;
  if (m_spLinked) m_spLinked->RegisterForSave(kStream);
  if (m_spModifiers) m_spModifiers->RegisterForSave(kStream);
  if (m_spColliders) m_spColliders->RegisterForSave(kStream);
  return true;
}

// Mirrors ReadFromStream field by field. Records are written for the whole pool, live or not,
// because the reader expects as many as the stored count.
void NiParticleSystemController::WriteToStream(NiStream& kStream) {
  NiTimeController::WriteToStream(kStream);
  NiBinarySave(kStream, m_fSpeed);
  NiBinarySave(kStream, m_fSpeedVariation);
  NiBinarySave(kStream, m_fDeclination);
  NiBinarySave(kStream, m_fDeclinationVariation);
  NiBinarySave(kStream, m_fPlanarAngle);
  NiBinarySave(kStream, m_fPlanarAngleVariation);
  m_kInitialNormal.WriteToStream(kStream);
  m_kInitialColor.WriteToStream(kStream);
  NiBinarySave(kStream, m_fInitialSize);
  NiBinarySave(kStream, m_fEmitStart);
  NiBinarySave(kStream, m_fEmitStop);
  NiBinarySave(kStream, u8(m_bResetOnTimeReversal ? 1 : 0));
  NiBinarySave(kStream, m_fBirthRate);
  NiBinarySave(kStream, m_fLifeSpan);
  NiBinarySave(kStream, m_fLifeSpanVariation);
  NiBinarySave(kStream, u8(m_bUseBirthRate ? 1 : 0));
  NiBinarySave(kStream, u8(m_bSpawnOnDeath ? 1 : 0));
  NiBinarySave(kStream, m_fEmitterWidth);
  NiBinarySave(kStream, m_fEmitterHeight);
  NiBinarySave(kStream, m_fEmitterDepth);
  kStream.WriteLinkID(m_pkEmitter);
  NiBinarySave(kStream, m_usSpawnGenerations);
  NiBinarySave(kStream, m_fSpawnPercentage);
  NiBinarySave(kStream, m_usSpawnMultiplier);
  NiBinarySave(kStream, m_fSpawnSpeedChaos);
  NiBinarySave(kStream, m_fSpawnDirChaos);
  NiBinarySave(kStream, m_usParticleCount);
  NiBinarySave(kStream, m_usActiveCount);
  for (u16 i = 0; i < m_usParticleCount; ++i) m_pkRecords[i].WriteToStream(kStream);
  kStream.WriteLinkID(m_spLinked);
  kStream.WriteLinkID(m_spModifiers);
  kStream.WriteLinkID(m_spColliders);
  NiBinarySave(kStream, u8(m_bStaticBound ? 1 : 0));
}

bool NiParticleSystemController::Equals(const NiObject* pkObject) const {
  if (!NiTimeController::Equals(pkObject)) return false;
  const NiParticleSystemController* pkOther = static_cast<const NiParticleSystemController*>(pkObject);
  const bool bFields =
      m_fSpeed == pkOther->m_fSpeed && m_fSpeedVariation == pkOther->m_fSpeedVariation &&
      m_fDeclination == pkOther->m_fDeclination && m_fDeclinationVariation == pkOther->m_fDeclinationVariation &&
      m_fPlanarAngle == pkOther->m_fPlanarAngle && m_fPlanarAngleVariation == pkOther->m_fPlanarAngleVariation &&
      m_kInitialNormal == pkOther->m_kInitialNormal && m_kInitialColor == pkOther->m_kInitialColor &&
      m_fInitialSize == pkOther->m_fInitialSize && m_fEmitStart == pkOther->m_fEmitStart &&
      m_fEmitStop == pkOther->m_fEmitStop && m_bResetOnTimeReversal == pkOther->m_bResetOnTimeReversal &&
      m_fBirthRate == pkOther->m_fBirthRate && m_fLifeSpan == pkOther->m_fLifeSpan &&
      m_fLifeSpanVariation == pkOther->m_fLifeSpanVariation && m_bUseBirthRate == pkOther->m_bUseBirthRate &&
      m_bSpawnOnDeath == pkOther->m_bSpawnOnDeath && m_fEmitterWidth == pkOther->m_fEmitterWidth &&
      m_fEmitterHeight == pkOther->m_fEmitterHeight && m_fEmitterDepth == pkOther->m_fEmitterDepth &&
      m_usSpawnGenerations == pkOther->m_usSpawnGenerations && m_fSpawnPercentage == pkOther->m_fSpawnPercentage &&
      m_usSpawnMultiplier == pkOther->m_usSpawnMultiplier && m_fSpawnSpeedChaos == pkOther->m_fSpawnSpeedChaos &&
      m_fSpawnDirChaos == pkOther->m_fSpawnDirChaos && m_usParticleCount == pkOther->m_usParticleCount &&
      m_usActiveCount == pkOther->m_usActiveCount && m_bStaticBound == pkOther->m_bStaticBound &&
      (m_pkEmitter == nullptr) == (pkOther->m_pkEmitter == nullptr);
  if (!bFields) return false;
  // The counts were found equal above, so the index stays inside both pools. Slots past the live
  // count are not compared.
  for (u16 i = 0; i < m_usActiveCount; ++i) {
    if (!(m_pkRecords[i] == pkOther->m_pkRecords[i])) return false;
  }
  // The emitter was compared by presence alone; these members are compared by content.
  if (m_spLinked && !m_spLinked->Equals(pkOther->m_spLinked)) return false;
  if (m_spModifiers && !m_spModifiers->Equals(pkOther->m_spModifiers)) return false;
  if (m_spColliders && !m_spColliders->Equals(pkOther->m_spColliders)) return false;
  return true;
}

void NiParticleSystemController::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiTimeController::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiParticleSystemController::ms_kRTTI.GetName()));
}

// Cloning.

NiObject* NiParticleSystemController::NewClone() {
  NiParticleSystemController* pkClone = MAVO_NEW NiParticleSystemController;
  if (pkClone == nullptr) return nullptr;
  NiTimeController::CopyMembersTo(pkClone);
  pkClone->m_fSpeed = m_fSpeed;
  pkClone->m_fSpeedVariation = m_fSpeedVariation;
  pkClone->m_fDeclination = m_fDeclination;
  pkClone->m_fDeclinationVariation = m_fDeclinationVariation;
  pkClone->m_fPlanarAngle = m_fPlanarAngle;
  pkClone->m_fPlanarAngleVariation = m_fPlanarAngleVariation;
  pkClone->m_kInitialNormal = m_kInitialNormal;
  pkClone->m_kInitialColor = m_kInitialColor;
  pkClone->m_fInitialSize = m_fInitialSize;
  pkClone->m_fEmitStart = m_fEmitStart;
  pkClone->m_fEmitStop = m_fEmitStop;
  pkClone->m_bResetOnTimeReversal = m_bResetOnTimeReversal;
  pkClone->m_fBirthRate = m_fBirthRate;
  pkClone->m_fLifeSpan = m_fLifeSpan;
  pkClone->m_fLifeSpanVariation = m_fLifeSpanVariation;
  pkClone->m_bUseBirthRate = m_bUseBirthRate;
  pkClone->m_bSpawnOnDeath = m_bSpawnOnDeath;
  pkClone->m_fEmitterWidth = m_fEmitterWidth;
  pkClone->m_fEmitterHeight = m_fEmitterHeight;
  pkClone->m_fEmitterDepth = m_fEmitterDepth;
  pkClone->m_usSpawnGenerations = m_usSpawnGenerations;
  pkClone->m_fSpawnPercentage = m_fSpawnPercentage;
  pkClone->m_usSpawnMultiplier = m_usSpawnMultiplier;
  pkClone->m_fSpawnSpeedChaos = m_fSpawnSpeedChaos;
  pkClone->m_fSpawnDirChaos = m_fSpawnDirChaos;
  // The live records are copied just when the clone's pool could be had; otherwise it stays empty.
  // The emitter is left to FixUpClone, when its own clone can be looked up.
  pkClone->ResizePool(m_usParticleCount);
  if (pkClone->m_usParticleCount == m_usParticleCount) {
    pkClone->m_usActiveCount = m_usActiveCount;
    pkClone->m_usIteration = m_usIteration;
    for (u16 i = 0; i < m_usActiveCount; ++i) pkClone->m_pkRecords[i] = m_pkRecords[i];
  }
  if (m_spLinked) pkClone->SetLinkedController(NiKindCast<NiTimeController>(m_spLinked->NewClone()));
  if (m_spModifiers) pkClone->m_spModifiers = NiKindCast<NiParticleModifier>(m_spModifiers->NewClone());
  if (m_spColliders) pkClone->m_spColliders = NiKindCast<NiParticleModifier>(m_spColliders->NewClone());
  pkClone->m_bStaticBound = m_bStaticBound;

  // The source's target stops sharing its particle data with the clone's.
  if (NiParticlesData* pkData = TargetData()) {
    // Without this, both controllers would write into the same vertices. The cast relies on
    // TargetData, which returns data for a particle target alone.
    if (NiParticlesData* pkCopy = CopyParticleData(pkData))
      static_cast<NiParticles*>(GetTarget())->SetModelData(pkCopy);
  }
  return pkClone;
}

void NiParticleSystemController::FixUpClone() {
  NiTimeController::FixUpClone();
  auto* pkClone = NiKindCast<NiParticleSystemController>(FindClone(this));
  if (pkClone != nullptr && m_pkEmitter != nullptr) {
    NiAVObject* pkEmitterClone = NiKindCast<NiAVObject>(FindClone(m_pkEmitter));
    // An emitter that was not cloned along stays in use by the clone as well.
    pkClone->m_pkEmitter = pkEmitterClone != nullptr ? pkEmitterClone : m_pkEmitter;
  }
  if (m_spModifiers) m_spModifiers->FixUpClone();
}
