// What a sequence does on each update of its manager, by its state: play,
// blend from a recorded pose, morph into a partner, sum with one; root
// motion carried across loops; leaving a running state.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "NiAnimation/NiKeyframeManager.h"
#include "NiAnimation/NiSequence.h"
#include "NiMain/NiAVObject.h"

namespace {
// Turns the manager's clock into scene object transforms. Playing, blending, morphing and summing
// all end in UpdateController, which lets one keyframe controller write its target and folds root
// motion in. A blend records two pose lists once, then interpolates between them on each update,
// while a morph or sum samples both sequences afresh each time. Root motion passes through the
// single accumulated transform of the manager, so code that runs two sequences loads and saves
// that transform around each root update.
constexpr const char* kBlendSourceName = "TempBlendSource";

// The span's weight; a span without length is over at once.
f32 SpanWeight(f32 fTime, f32 fStart, f32 fEnd) { return fEnd == fStart ? 1.0f : (fTime - fStart) / (fEnd - fStart); }

// A pose in a form that can be interpolated: the rotation is kept as a quaternion so that
// WriteBlend can slerp it, where an element-wise mix of two matrices would not stay a rotation.
struct Sample {
  NiPoint3 m_kTranslate;
  NiQuaternion m_kRotate;
  f32 m_fScale = 1.0f;
};

Sample SampleOf(const NiAVObject* pkObject) {
  Sample kSample;
  kSample.m_kTranslate = pkObject->GetTranslate();
  kSample.m_kRotate.FromRotation(pkObject->GetRotate());
  kSample.m_fScale = pkObject->GetScale();
  return kSample;
}

// Writes the weighted blend of two samples into the object, along the
// shorter arc.
void WriteBlend(NiAVObject* pkObject, Sample kFrom, const Sample& kTo, f32 w) {
  const NiQuaternion& a = kFrom.m_kRotate;
  const NiQuaternion& b = kTo.m_kRotate;
  // q and -q are the same rotation, but slerp between quaternions with a negative dot product
  // takes the long way round. kFrom is a copy, so the flip does not reach the caller's sample.
  if (a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z < 0.0f) kFrom.m_kRotate = a.Negated();
  // Weight 0 gives kFrom and 1 gives kTo; with scales 1 and 2 and w = 0.25 the scale written is
  // 1.25.
  pkObject->SetTranslate(kFrom.m_kTranslate * (1.0f - w) + kTo.m_kTranslate * w);
  pkObject->SetRotate(NiSequenceRotation(NiQuaternion::Slerp(w, kFrom.m_kRotate, kTo.m_kRotate)));
  pkObject->SetScale(std::fabs((1.0f - w) * kFrom.m_fScale + w * kTo.m_fScale));
}

Sample SampleOf(const NiSequence::PoseRecord& kRecord) {
  Sample kSample;
  kSample.m_kTranslate = kRecord.m_kTranslate;
  kSample.m_kRotate.FromRotation(kRecord.m_kRotate);
  kSample.m_fScale = kRecord.m_fScale;
  return kSample;
}
}  // namespace

// Null both for an empty controller slot and for a target that is not an NiAVObject.
NiAVObject* NiSequence::TargetOf(u32 uiIndex) const {
  NiKeyframeController* pkController = m_kControllers.GetAt(uiIndex);
  return pkController != nullptr ? NiKindCast<NiAVObject>(pkController->GetTarget()) : nullptr;
}

void NiSequence::UpdateActive(f32 fTime) { UpdateControllers(fTime + m_fTimeOffset); }

// Takes a time with the offset already added. After the root has moved, its accumulated transform
// is copied into this sequence, so that a later blend or morph can carry on from it.
void NiSequence::UpdateControllers(f32 fTime) {
  for (u32 i = 0; i < m_kControllers.GetSize(); ++i) {
    UpdateController(i, fTime);
    if (m_uiAccumulateRoot != 0 && i == m_uiRootIndex && m_pkOwner != nullptr) {
      m_pkOwner->GetAccumulatedTransform(m_kSavedRootRotate, m_kSavedRootTranslate);
    }
  }
}

// Answers whether the controller was run, which BlendPair uses to decide if there is a pose to
// sample. The time is unscaled; the root branch scales it itself to detect loops.
bool NiSequence::UpdateController(u32 uiIndex, f32 fTime) {
  NiKeyframeController* pkController = m_kControllers.GetAt(uiIndex);
  if (pkController == nullptr) return false;
  NiObjectNET* pkTarget = pkController->GetTarget();
  // Only the highest-priority keyframe controllers of an object move it.
  s32 iHighest = INT_MIN;
  // With priorities 0 and 5 on one object, the 0 is skipped and the 5 runs; equal priorities all
  // run. Without a target iHighest stays at INT_MIN and the controller is not held back.
  for (NiTimeController* pkOther = pkTarget != nullptr ? pkTarget->GetControllers() : nullptr; pkOther != nullptr;
       pkOther = pkOther->GetNext()) {
    if (const NiKeyframeController* pkKeyframe = NiKindCast<NiKeyframeController>(pkOther)) {
      if (pkKeyframe->GetPriority() > iHighest) iHighest = pkKeyframe->GetPriority();
    }
  }
  if (pkController->GetPriority() < iHighest) return false;

  // The controller stays inactive between the sequence's updates, so the
  // scene's own controller pass leaves it alone.
  pkController->SetForceUpdate(true);
  pkController->SetActive(true);
  pkController->Update(fTime);
  pkController->SetActive(false);

  NiAVObject* pkObject = NiKindCast<NiAVObject>(pkTarget);
  if (m_uiAccumulateRoot == 0 || uiIndex != m_uiRootIndex || m_pkOwner == nullptr || pkObject == nullptr) return true;
  const f32 fScaled = pkController->ScaleTime(fTime);
  if (m_uiRootFirstUpdate != 0) {
    // The first pose of the root is taken out of the accumulated motion.
    const f32 fScale = pkObject->GetScale();
    if (fScale != 0.0f) {
      // Inverse of x -> s * R * x + t, which is R transposed over s, applied to x - t. With no
      // rotation, scale 1 and a first translation of (5, 0, 0), the composed translation is (-5,
      // 0, 0), so an accumulated transform that was identity puts the root at the origin. A zero
      // scale has no inverse and is passed over.
      const NiMatrix3 kInverse = pkObject->GetRotate().Transpose().Scaled(1.0f / fScale);
      m_pkOwner->ComposeAccumulatedTransform(kInverse, kInverse.TimesVector(-pkObject->GetTranslate()));
    }
    m_uiRootFirstUpdate = 0;
  } else if (fScaled < m_fLastRootTime) {
    // The root wrapped around its key range: one more loop.
    m_pkOwner->ComposeAccumulatedTransform(m_kLoopRotate, m_kLoopTranslate);
  }
  // Kept in scaled time, since only that falls back at a loop. With keys from 0 to 2, a step from
  // 1.9 to 0.1 counts as one loop. The initial value is the lowest float, so a first update cannot
  // look like a wrap.
  m_fLastRootTime = fScaled;
  NiMatrix3 kAccumRotate;
  NiPoint3 kAccumTranslate;
  m_pkOwner->GetAccumulatedTransform(kAccumRotate, kAccumTranslate);
  const NiMatrix3 kRotate = pkObject->GetRotate();
  const NiPoint3 kTranslate = pkObject->GetTranslate();
  // The controller has just written the pose within the clip; the accumulated transform goes in
  // front of it as the parent. Running this twice without a controller update between would apply
  // the accumulation twice.
  pkObject->SetRotate(kAccumRotate * kRotate);
  pkObject->SetTranslate(kAccumTranslate + kAccumRotate.TimesVector(kTranslate));
  return true;
}

bool NiSequence::UpdateControllerWithRoot(u32 uiIndex, f32 fTime, NiMatrix3& kSavedRotate, NiPoint3& kSavedTranslate) {
  const bool bRoot = m_uiAccumulateRoot != 0 && uiIndex == m_uiRootIndex && m_pkOwner != nullptr;
  // Two sequences in a blend share the manager's one accumulated transform, so each must load its
  // own before the update and take the result back. Otherwise the loops of one would add to the
  // motion of the other.
  if (bRoot) m_pkOwner->SetAccumulatedTransform(kSavedRotate, kSavedTranslate);
  const bool bUpdated = UpdateController(uiIndex, fTime);
  if (bRoot) m_pkOwner->GetAccumulatedTransform(kSavedRotate, kSavedTranslate);
  return bUpdated;
}

void NiSequence::UpdateBlend(f32 fTime) {
  NiSequence* pkPartner = m_pkPartner;
  // The partner's blend time is the start of the span and this sequence's is its end. Without a
  // partner the span starts now, so the first blended update has weight 0 unless the end is now
  // too.
  const f32 fStart = pkPartner != nullptr ? pkPartner->m_fBlendTime : fTime;
  const f32 fEnd = m_fBlendTime;
  NiAVObject* pkManagerTarget = m_pkOwner != nullptr ? m_pkOwner->GetSceneTarget() : nullptr;
  if (fTime < fStart) {
    if (pkPartner != nullptr) pkPartner->UpdateActive(fTime);
    if (pkManagerTarget != nullptr) {
      // The accumulated transform has no separate scale, so the scale is multiplied into the
      // matrix. Saving it on each update before the span lets the blend take over from where the
      // target stands.
      m_kSavedRootRotate = pkManagerTarget->GetRotate().Scaled(pkManagerTarget->GetScale());
      m_kSavedRootTranslate = pkManagerTarget->GetTranslate();
    }
    return;
  }
  // The test is strict: at exactly fEnd the blend still runs, with weight 1.
  if (fTime > fEnd) {
    NiSequence* pkSource = m_pkOwner != nullptr ? m_pkOwner->GetSequence(kBlendSourceName) : nullptr;
    if (m_iState == BLEND_THEN_PLAY) {
      if (pkSource != nullptr) pkSource->m_iState = INACTIVE;
      m_iState = ACTIVE;
      UpdateActive(fTime);
    } else if (m_iState == BLEND_THEN_STOP) {
      if (pkSource != nullptr) pkSource->m_iState = INACTIVE;
      // Must come before the state is set, because Deactivate returns at once for an inactive
      // sequence. Passing true leaves the manager's accumulated transform as it is.
      Deactivate(true);
      m_iState = INACTIVE;
    } else {
      UpdateActive(fTime);
    }
    return;
  }
  // Poses are sampled only on the first update inside the span. This sequence is sampled at the
  // end of the span, not now, so the blend arrives at the pose from which normal playback goes on.
  if (m_uiBlendPending != 0) {
    if (pkPartner != nullptr && m_uiMatchedBlend != 0) {
      SampleMatchedPoses(pkPartner, fEnd + m_fTimeOffset, fStart + pkPartner->m_fTimeOffset);
      m_uiMatchedBlend = 0;
    } else if (pkPartner != nullptr) {
      pkPartner->SamplePose(fStart + pkPartner->m_fTimeOffset);
      SamplePose(fEnd + m_fTimeOffset);
    } else {
      // No partner: the objects' current pose is the source, kept by a
      // temporary sequence that shares this one's controllers.
      // The manager's map holds it; without a manager there is no source.
      NiRefPtr<NiSequence> spSource = m_pkOwner != nullptr ? MAVO_NEW NiSequence(kBlendSourceName, 12, 12) : nullptr;
      if (spSource != nullptr) {
        for (u32 i = 0; i < m_kControllers.GetSize(); ++i)
          spSource->m_kControllers.SetAtAndGrow(i, m_kControllers.GetAt(i));
        // Becomes fStart on the following updates. A source made at 10 with an end at 10.5 gives
        // weight 0.5 at 10.25.
        spSource->m_fBlendTime = fTime;
        spSource->m_iState = BLEND_SOURCE;
        m_pkOwner->AddSequence(spSource, false);
        m_pkPartner = spSource;
        // Must run before SamplePose below, which moves the same objects and would overwrite the
        // pose to blend from.
        spSource->CapturePose();
      }
      SamplePose(m_iState == BLEND_THEN_STOP ? fEnd : fEnd + m_fTimeOffset);
    }
    m_uiBlendPending = 0;
  }
  ApplyBlend(SpanWeight(fTime, fStart, fEnd));
}

// Moves the objects as it goes and leaves them at the sampled pose; in UpdateBlend, ApplyBlend
// then writes the mixed one. Slots are recorded in controller order, the order CapturePose uses,
// so the two lists pair up by position.
void NiSequence::SamplePose(f32 fTime) {
  m_kPoses.Clear();
  for (u32 i = 0; i < m_kControllers.GetSize(); ++i) {
    UpdateControllerWithRoot(i, fTime, m_kSavedRootRotate, m_kSavedRootTranslate);
    m_kPoses.AddCurrent(TargetOf(i));
  }
}

void NiSequence::CapturePose() {
  m_kPoses.Clear();
  for (u32 i = 0; i < m_kControllers.GetSize(); ++i) m_kPoses.AddCurrent(TargetOf(i));
}

// Builds two lists that name the same object at each position although the sequences may animate
// different objects. For an object that only one side drives, the other side records its current
// pose. With own targets A, B, C and partner targets A, C, the passes handle A together, then B
// with the partner recording its current pose, then C together.
void NiSequence::SampleMatchedPoses(NiSequence* pkPartner, f32 fTime, f32 fPartnerTime) {
  m_kPoses.Clear();
  pkPartner->m_kPoses.Clear();
  NiTMap<NiAVObject*, u32> kOwnTargets;
  NiTMap<NiAVObject*, u32> kPartnerTargets;
  const u32 uiOwn = m_kControllers.GetSize();
  const u32 uiPartner = pkPartner->m_kControllers.GetSize();
  for (u32 i = 0; i < uiOwn; ++i) kOwnTargets.Insert(TargetOf(i), 1);
  for (u32 j = 0; j < uiPartner; ++j) kPartnerTargets.Insert(pkPartner->TargetOf(j), 1);
  u32 i = 0;
  u32 j = 0;
  while (true) {
    // Empty controller slots take no part.
    while (i < uiOwn && m_kControllers.GetAt(i) == nullptr) ++i;
    while (j < uiPartner && pkPartner->m_kControllers.GetAt(j) == nullptr) ++j;
    if (i >= uiOwn && j >= uiPartner) break;
    bool bOwn = i < uiOwn;
    bool bPartner = j < uiPartner;
    NiAVObject* pkA = bOwn ? TargetOf(i) : nullptr;
    NiAVObject* pkB = bPartner ? pkPartner->TargetOf(j) : nullptr;
    u32 uiFound = 0;
    if (!bOwn) {
      m_kPoses.AddCurrent(pkB);
    } else if (!bPartner) {
      pkPartner->m_kPoses.AddCurrent(pkA);
    } else if (pkA != pkB) {
      // The map serves as a set. If the partner also animates pkA, the own side waits and the
      // partner's pkB is handled first; if not, pkA is handled alone. Exactly one side is held
      // back, so each pass advances and the loop ends.
      if (kPartnerTargets.Lookup(pkA, uiFound)) {
        m_kPoses.AddCurrent(pkB);
        bOwn = false;
      } else {
        pkPartner->m_kPoses.AddCurrent(pkA);
        bPartner = false;
      }
    }
    if (bOwn) {
      UpdateControllerWithRoot(i, fTime, m_kSavedRootRotate, m_kSavedRootTranslate);
      m_kPoses.AddCurrent(pkA);
      ++i;
    }
    if (bPartner) {
      pkPartner->UpdateControllerWithRoot(j, fPartnerTime, pkPartner->m_kSavedRootRotate,
                                          pkPartner->m_kSavedRootTranslate);
      pkPartner->m_kPoses.AddCurrent(pkB);
      ++j;
    }
  }
}

// Weight 0 is the partner's pose and 1 this sequence's, the reverse of BlendPair. Records pair by
// position alone, and the walk stops at the end of the shorter list.
void NiSequence::ApplyBlend(f32 fWeight) {
  if (m_pkPartner == nullptr) return;
  const PoseList::Node* pkSource = m_pkPartner->m_kPoses.GetHead();
  const PoseList::Node* pkDest = m_kPoses.GetHead();
  for (; pkSource != nullptr && pkDest != nullptr; pkSource = pkSource->m_pkNext, pkDest = pkDest->m_pkNext) {
    WriteBlend(pkDest->m_pkRecord->m_pkObject, SampleOf(*pkSource->m_pkRecord), SampleOf(*pkDest->m_pkRecord), fWeight);
  }
}

void NiSequence::UpdateMorph(f32 fTime) {
  NiSequence* pkPartner = m_pkPartner;
  if (pkPartner == nullptr) {
    UpdateActive(fTime);
    return;
  }
  // The roles are swapped against UpdateBlend: this sequence is the one being left, its blend time
  // starts the span and the partner's ends it.
  const f32 fStart = m_fBlendTime;
  const f32 fEnd = pkPartner->m_fBlendTime;
  if (fTime < fStart) {
    UpdateActive(fTime);
    if (NiAVObject* pkTarget = m_pkOwner != nullptr ? m_pkOwner->GetSceneTarget() : nullptr) {
      pkPartner->m_kSavedRootRotate = pkTarget->GetRotate().Scaled(pkTarget->GetScale());
      pkPartner->m_kSavedRootTranslate = pkTarget->GetTranslate();
    }
    return;
  }
  if (fTime > fEnd) {
    pkPartner->UpdateActive(fTime);
    return;
  }
  const f32 fPartnerTime = fTime + pkPartner->m_fTimeOffset;
  const f32 fScaled = MorphTime(pkPartner, fPartnerTime);
  const NiKeyframeController* pkRoot = GetRootController();
  // Undoes the root controller's phase and frequency, because UpdateController expects unscaled
  // time. With phase 0.5 and frequency 2, a scaled 2.5 becomes 1.0.
  const f32 fOwnTime = pkRoot != nullptr ? (fScaled - pkRoot->GetPhase()) / pkRoot->GetFrequency() : fScaled;
  BlendPair(fOwnTime, fPartnerTime, SpanWeight(fTime, fStart, fEnd));
}

// Finds where the partner stands between two of its "morph:" keys and answers the scaled time at
// the same fraction between the keys of equal text in this sequence, so that matching moments of
// both clips meet.
f32 NiSequence::MorphTime(NiSequence* pkPartner, f32 fPartnerTime) const {
  NiKeyframeController* pkPartnerRoot = pkPartner->GetRootController();
  if (pkPartnerRoot == nullptr) return fPartnerTime;
  const f32 fScaled = pkPartnerRoot->ScaleTime(fPartnerTime);
  const f32 fLo = pkPartnerRoot->GetBeginKeyTime();
  const f32 fHi = pkPartnerRoot->GetEndKeyTime();
  const NiTextKeyExtraData* pkKeys = pkPartner->m_spTextKeys;
  const NiTextKey* pkFirst = nullptr;
  const NiTextKey* pkLast = nullptr;
  const NiTextKey* pkPrev = nullptr;
  const NiTextKey* pkNext = nullptr;
  for (u32 k = 0; pkKeys != nullptr && k < pkKeys->GetNumKeys(); ++k) {
    const NiTextKey* pkKey = &pkKeys->GetKeys()[k];
    if (pkKey->GetText() == nullptr || std::strncmp(pkKey->GetText(), "morph:", 6) != 0) continue;
    if (pkFirst == nullptr) pkFirst = pkKey;
    pkLast = pkKey;
    // Relies on keys in ascending time. Each morph key falls on one side of fScaled, so at least
    // one of pkPrev and pkNext is set once pkFirst is.
    if (pkKey->m_fTime < fScaled) pkPrev = pkKey;
    if (pkNext == nullptr && pkKey->m_fTime >= fScaled) pkNext = pkKey;
  }
  // Without morph keys the time lines are not aligned.
  if (pkFirst == nullptr) return fScaled;
  auto Fraction = [](f32 fNumerator, f32 fDenominator) {
    return fDenominator != 0.0f ? fNumerator / fDenominator : 0.0f;
  };
  f32 f = 0.0f;
  if (pkNext == nullptr) {
    // Past the last morph key the segment runs over the loop to the first. With a range of 0 to 2
    // and keys at 0.5 and 1.5, time 1.75 gives 0.25 / 1.0 = 0.25.
    f = Fraction(fScaled - pkPrev->m_fTime, (fHi - fLo) + pkFirst->m_fTime - pkPrev->m_fTime);
    pkNext = pkFirst;
  } else if (pkPrev == nullptr) {
    // Before the first morph key, the last one is moved back by one loop. In a range of 0 to 2
    // with keys at 0.5 and 1.5, b is -0.5 and time 0.25 gives 0.75 / 1.0 = 0.75.
    const f32 b = (fLo - fHi) + pkLast->m_fTime;
    f = Fraction(fScaled - b, pkNext->m_fTime - b);
    pkPrev = pkLast;
  } else {
    f = Fraction(fScaled - pkPrev->m_fTime, pkNext->m_fTime - pkPrev->m_fTime);
  }
  f32 fA = 0.0f;
  f32 fB = 0.0f;
  bool bFoundA = false;
  bool bFoundB = false;
  for (u32 k = 0; m_spTextKeys != nullptr && k < m_spTextKeys->GetNumKeys(); ++k) {
    const NiTextKey& kKey = m_spTextKeys->GetKeys()[k];
    if (kKey.GetText() == nullptr) continue;
    // The whole text must match, and the first key with it wins. A text that this sequence lacks
    // leaves its time at 0.
    if (!bFoundA && std::strcmp(kKey.GetText(), pkPrev->GetText()) == 0) {
      fA = kKey.m_fTime;
      bFoundA = true;
    }
    if (!bFoundB && std::strcmp(kKey.GetText(), pkNext->GetText()) == 0) {
      fB = kKey.m_fTime;
      bFoundB = true;
    }
  }
  // The segment crosses this sequence's own loop, so its end moves one key range on. With a range
  // of 0 to 3, fA = 2 and fB = 1, fB becomes 4 and f = 0.75 answers 3.5, past the end key.
  if (fA > fB) {
    const NiKeyframeController* pkRoot = GetRootController();
    if (pkRoot != nullptr) fB += pkRoot->GetEndKeyTime() - pkRoot->GetBeginKeyTime();
  }
  return fA + f * (fB - fA);
}

// Both sequences write the same object in turn and are sampled in between. Controllers are paired
// by index, so slot i must animate the same object in both. Weight 0 is this sequence and 1 the
// partner; if only one side ran, its pose stands unblended.
void NiSequence::BlendPair(f32 fTime, f32 fPartnerTime, f32 fWeight) {
  NiSequence* pkPartner = m_pkPartner;
  if (pkPartner == nullptr) return;
  for (u32 i = 0; i < m_kControllers.GetSize(); ++i) {
    NiAVObject* pkObject = TargetOf(i);
    const bool bRoot = m_uiAccumulateRoot != 0 && i == m_uiRootIndex && m_pkOwner != nullptr;
    if (bRoot) m_pkOwner->SetAccumulatedTransform(m_kSavedRootRotate, m_kSavedRootTranslate);
    Sample kA;
    Sample kB;
    const bool bA = UpdateController(i, fTime);
    if (bA && pkObject != nullptr) kA = SampleOf(pkObject);
    if (bA && bRoot) {
      // Puts this sequence's root motion away and loads the partner's before the partner's
      // controller runs, so each keeps its own loop count.
      m_pkOwner->GetAccumulatedTransform(m_kSavedRootRotate, m_kSavedRootTranslate);
      m_pkOwner->SetAccumulatedTransform(pkPartner->m_kSavedRootRotate, pkPartner->m_kSavedRootTranslate);
    }
    const bool bB = pkPartner->UpdateController(i, fPartnerTime);
    if (bB && pkObject != nullptr) kB = SampleOf(pkObject);
    if (bB && bRoot)
      m_pkOwner->GetAccumulatedTransform(pkPartner->m_kSavedRootRotate, pkPartner->m_kSavedRootTranslate);
    if (bA && bB && pkObject != nullptr) WriteBlend(pkObject, kA, kB, fWeight);
  }
}

// Each sequence runs on its own offset, with no alignment by morph keys, and the weight is the
// caller's rather than one derived from a time span.
void NiSequence::UpdateSum(f32 fTime, f32 fWeight) {
  if (m_pkPartner == nullptr) return;
  BlendPair(fTime + m_fTimeOffset, fTime + m_pkPartner->m_fTimeOffset, fWeight);
}

// Leaves m_iState alone, so the caller must set it afterwards. Answers false, with nothing
// changed, when the sequence is already inactive.
bool NiSequence::Deactivate(bool bKeep) {
  if (m_iState == INACTIVE) return false;
  if (m_uiAccumulateRoot != 0 && !bKeep && m_pkOwner != nullptr) {
    if (NiAVObject* pkTarget = m_pkOwner->GetSceneTarget()) {
      m_pkOwner->SetAccumulatedTransform(pkTarget->GetRotate().Scaled(pkTarget->GetScale()), pkTarget->GetTranslate());
    }
  }
  if (const NiKeyframeController* pkRoot = GetRootController();
      pkRoot != nullptr && pkRoot->GetLastTime() != -FLT_MAX) {
    // Carries the root controller's progress into the offset; a root that has not been updated
    // leaves it as it is. With offset 1, accumulated time 6, frequency 2 and last time 10 the new
    // offset is 1 + 3 - 10 = -6.
    m_fTimeOffset = (m_fTimeOffset + pkRoot->GetAccumulatedTime() / pkRoot->GetFrequency()) - pkRoot->GetLastTime();
  }
  DetachControllers();
  return true;
}
