/*
 * Supplies the fixed key operations that do nothing or give a neutral answer, the exact
 * comparisons, and the storage of the function tables. Callers pass plain NiAnimationKey pointers,
 * and each function casts to the type its table row implies, so a wrong row would misread memory.
 * Linear comparisons forward to those of their content.
 */
#include "NiMain/NiAnimationKey.h"

namespace {

// The untyped output must point to an NiPoint3; all three components are overwritten.
void ZeroPoint(void* pvResult) { *static_cast<NiPoint3*>(pvResult) = NiPoint3::kZero; }

}  // namespace

void NiFloatContentKey::DeleteArray(NiAnimationKey*) {}
void NiFloatContentKey::CopyKey(NiAnimationKey*, const NiAnimationKey*) {}
// Null here means no array is made, whatever the count.
NiAnimationKey* NiFloatContentKey::CreateArray(u32) { return nullptr; }
void NiFloatContentKey::PrepareDerived(NiAnimationKey*, u32) {}

bool NiPosContentKey::Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB) {
  const auto* pkA = static_cast<const NiPosContentKey*>(pkKeyA);
  const auto* pkB = static_cast<const NiPosContentKey*>(pkKeyB);
  // The stride is not compared, so a base key and a linear key with the same time and point are
  // equal.
  return pkA->m_fTime == pkB->m_fTime && pkA->m_kPos == pkB->m_kPos;
}
void NiPosContentKey::DeleteArray(NiAnimationKey*) {}
void NiPosContentKey::CopyKey(NiAnimationKey*, const NiAnimationKey*) {}
NiAnimationKey* NiPosContentKey::CreateArray(u32) { return nullptr; }
// Neither key is read, so the result doesn't depend on the segment or the time.
void NiPosContentKey::Interpolate(const NiAnimationKey*, const NiAnimationKey*, void* pvResult, float) {
  ZeroPoint(pvResult);
}
void NiPosContentKey::FirstDerivative(const NiAnimationKey*, const NiAnimationKey*, void* pvResult, float) {
  ZeroPoint(pvResult);
}
void NiPosContentKey::SecondDerivative(const NiAnimationKey*, const NiAnimationKey*, void* pvResult, float) {
  ZeroPoint(pvResult);
}
float NiPosContentKey::MaxCurvature(NiAnimationKey*, u32) { return 0.0f; }
void NiPosContentKey::PrepareDerived(NiAnimationKey*, u32) {}

bool NiRotContentKey::Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB) {
  const auto* pkA = static_cast<const NiRotContentKey*>(pkKeyA);
  const auto* pkB = static_cast<const NiRotContentKey*>(pkKeyB);
  // Components are compared, not orientations: q and -q describe the same rotation but are unequal
  // here.
  return pkA->m_fTime == pkB->m_fTime && pkA->m_kQuat.w == pkB->m_kQuat.w && pkA->m_kQuat.x == pkB->m_kQuat.x &&
         pkA->m_kQuat.y == pkB->m_kQuat.y && pkA->m_kQuat.z == pkB->m_kQuat.z;
}
void NiRotContentKey::DeleteArray(NiAnimationKey*) {}
void NiRotContentKey::CopyKey(NiAnimationKey*, const NiAnimationKey*) {}
NiAnimationKey* NiRotContentKey::CreateArray(u32) { return nullptr; }

bool NiColorContentKey::Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB) {
  const auto* pkA = static_cast<const NiColorContentKey*>(pkKeyA);
  const auto* pkB = static_cast<const NiColorContentKey*>(pkKeyB);
  return pkA->m_fTime == pkB->m_fTime && pkA->m_kColor == pkB->m_kColor;
}
void NiColorContentKey::DeleteArray(NiAnimationKey*) {}
void NiColorContentKey::CopyKey(NiAnimationKey*, const NiAnimationKey*) {}
NiAnimationKey* NiColorContentKey::CreateArray(u32) { return nullptr; }
// The output needs room for four components; an NiPoint3 would be overrun.
void NiColorContentKey::Interpolate(const NiAnimationKey*, const NiAnimationKey*, void* pvResult, float) {
  *static_cast<NiColorRGBA*>(pvResult) = NiColorRGBA::kBlack;
}

bool NiLinPosKey::Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB) {
  return NiPosContentKey::Equals(pkKeyA, pkKeyB);
}
void NiLinPosKey::PrepareDerived(NiAnimationKey*, u32) {}

bool NiLinRotKey::Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB) {
  return NiRotContentKey::Equals(pkKeyA, pkKeyB);
}

bool NiLinColorKey::Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB) {
  return NiColorContentKey::Equals(pkKeyA, pkKeyB);
}

// The empty initialiser makes every entry null before any dynamic initialiser runs, so entries
// registered during start-up are not wiped afterwards. Linear colour, for example, uses row 3 x 5
// + 1 = 16 in each table.
NiAnimationKey::KeyFunctionTables NiAnimationKey::FunctionTables = {};
