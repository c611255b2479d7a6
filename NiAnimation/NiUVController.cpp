/*
 * Animates a geometry's texture coordinates with four float tracks, an offset and a tiling for
 * each axis. The work has two stages: Update only marks the coordinates as pending, and
 * ApplyDeferred later samples the tracks and rewrites them. Each rewrite starts from a saved copy
 * of the original coordinates, so the effect does not build up from one pass to the next. That
 * copy belongs to one data object, vertex count and texture set, and is dropped when the target
 * changes.
 */
#include "NiAnimation/NiUVController.h"

#include <cfloat>

#include "NiMain/NiGeometry.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiUVController, NiTimeController);

namespace {
// The change bit that tells the renderer the texture coordinates moved.
constexpr u16 kTextureChanged = 0x0008;
// The cached index of each track: the stored order is U offset, U tiling,
// V offset, V tiling.
constexpr u32 kIndexOf[NiUVData::TRACK_COUNT] = {0, 2, 1, 3};
}  // namespace

NiUVController::~NiUVController() { DropOriginals(); }

NiObject* NiUVController::Create() { return MAVO_NEW NiUVController; }

void NiUVController::DropOriginals() {
  MAVODeleteArray(m_pkOriginals);
  m_pkOriginals = nullptr;
  m_spOriginalsOf = nullptr;
  m_usOriginalCount = 0;
}

void NiUVController::UpdateKeyTimeRange() {
  // The range starts inverted so that the first key found replaces both ends. Tracks running from
  // 0 to 2 and from 1 to 5 give 0 to 5; without any keys the inverted range is passed on as it is.
  f32 fLo = FLT_MAX;
  f32 fHi = -FLT_MAX;
  for (u32 t = 0; m_spUVData != nullptr && t < NiUVData::TRACK_COUNT; ++t) {
    u32 uiNumKeys = 0;
    NiAnimationKey::KeyType eType = NiAnimationKey::KEY_BASE;
    const NiAnimationKey* pkKeys = m_spUVData->GetAnim(NiUVData::Track(t), uiNumKeys, eType);
    if (uiNumKeys == 0) continue;
    if (pkKeys->m_fTime < fLo) fLo = pkKeys->m_fTime;
    // Key types differ in size, so the last key is reached through GetKeyAt and not by indexing
    // the base pointer. Taking the first and last key as the ends relies on keys sorted by time.
    const f32 fLast = NiAnimationKey::GetKeyAt(pkKeys, uiNumKeys - 1)->m_fTime;
    if (fLast > fHi) fHi = fLast;
  }
  SetKeyRange(fLo, fHi);
}

NiObject* NiUVController::NewClone() {
  NiUVController* pkClone = MAVO_NEW NiUVController;
  if (pkClone == nullptr) return nullptr;
  CopyMembersTo(pkClone);
  pkClone->m_usTextureSet = m_usTextureSet;
  if (m_spUVData != nullptr) {
    // The clone shares the track data instead of copying it. The saved originals are not handed
    // over, so the clone takes its own when it first needs them.
    pkClone->m_spUVData = m_spUVData;
    pkClone->UpdateKeyTimeRange();
  }
  return pkClone;
}

void NiUVController::ReadFromStream(NiStream& kStream) {
  NiTimeController::ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_usTextureSet);
  kStream.ReadLinkID();
}

void NiUVController::ResolveLinks(NiStream& kStream) {
  NiTimeController::ResolveLinks(kStream);
  // The linked object is taken in the order in which ReadFromStream read the link IDs, base class
  // first, so both methods have to keep the same order.
  m_spUVData = NiKindCast<NiUVData>(kStream.GetNextLinkedObject());
}

bool NiUVController::RegisterForSave(NiStream& kStream) {
  if (!NiTimeController::RegisterForSave(kStream)) return false;
  if (m_spUVData) m_spUVData->RegisterForSave(kStream);
  return true;
}

void NiUVController::WriteToStream(NiStream& kStream) {
  NiTimeController::WriteToStream(kStream);
  NiBinarySave(kStream, m_usTextureSet);
  kStream.WriteLinkID(m_spUVData);
}

bool NiUVController::Equals(const NiObject* pkObject) const {
  if (!NiTimeController::Equals(pkObject)) return false;
  const auto* pkOther = static_cast<const NiUVController*>(pkObject);
  if (m_usTextureSet != pkOther->m_usTextureSet) return false;
  if (m_spUVData == nullptr || pkOther->m_spUVData == nullptr) {
    return m_spUVData == nullptr && pkOther->m_spUVData == nullptr;
  }
  return m_spUVData->Equals(pkOther->m_spUVData);
}

void NiUVController::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiTimeController::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiUVController"));
}

bool NiUVController::TargetIsValid() const { return IsKindOf(GetTarget(), NiGeometry::ms_kRTTI); }

void NiUVController::Update(f32 fTime) {
  // Several updates before the next ApplyDeferred lead to a single rewrite.
  if (PassesUpdateGate(fTime) && TargetIsValid()) m_uiUVsPending = 1;
}

void NiUVController::SetTarget(NiObjectNET* pkTarget) {
  if (m_spUVData != nullptr) {
    // Offset 0 and tiling 1 are the neutral values, the same ones ApplyDeferred uses for a track
    // without keys.
    m_spUVData->SetLastValue(NiUVData::U_OFFSET, 0.0f);
    m_spUVData->SetLastValue(NiUVData::V_OFFSET, 0.0f);
    m_spUVData->SetLastValue(NiUVData::U_TILING, 1.0f);
    m_spUVData->SetLastValue(NiUVData::V_TILING, 1.0f);
  }
  DropOriginals();
  NiTimeController::SetTarget(pkTarget);
}

const NiPoint2* NiUVController::OriginalCoordinates(NiGeometryData* pkData, NiPoint2* pkCurrent) {
  const u16 usCount = pkData->GetVertexCount();
  // A change in any of the three makes the saved copy useless. A rebuild without coordinates,
  // vertices or memory returns null and leaves the copy empty, so the next call tries again.
  if (m_spOriginalsOf != pkData || usCount != m_usOriginalCount || m_usTextureSet != m_usOriginalSet) {
    DropOriginals();
    if (pkCurrent == nullptr || usCount == 0) return nullptr;
    m_pkOriginals = MAVO_NEW_ARRAY(NiPoint2, usCount);
    if (m_pkOriginals == nullptr) return nullptr;
    for (u16 i = 0; i < usCount; ++i) m_pkOriginals[i] = pkCurrent[i];
    m_spOriginalsOf = pkData;
    m_usOriginalCount = usCount;
    m_usOriginalSet = m_usTextureSet;
  }
  return m_pkOriginals;
}

void NiUVController::ApplyDeferred() {
  if (m_uiUVsPending == 0 || m_spUVData == nullptr || !TargetIsValid()) return;
  NiGeometryData* pkData = static_cast<NiGeometry*>(GetTarget())->GetModelData();
  // The early returns leave m_uiUVsPending as it is, so a pending change is tried again on the
  // next call.
  if (pkData == nullptr || m_usTextureSet >= pkData->GetTextureSets()) return;

  float afValue[NiUVData::TRACK_COUNT];
  for (u32 t = 0; t < NiUVData::TRACK_COUNT; ++t) {
    u32 uiNumKeys = 0;
    NiAnimationKey::KeyType eType = NiAnimationKey::KEY_BASE;
    NiAnimationKey* pkKeys = m_spUVData->GetAnim(NiUVData::Track(t), uiNumKeys, eType);
    const bool bTiling = t == NiUVData::U_TILING || t == NiUVData::V_TILING;
    // kIndexOf picks the remembered key position that belongs to the track: track 1 uses
    // m_auiLastIdx[2].
    afValue[t] = uiNumKeys == 0 ? (bTiling ? 1.0f : 0.0f)
                                : NiFloatContentKey::InterpolateAtTime(pkKeys, eType, uiNumKeys,
                                                                       m_auiLastIdx[kIndexOf[t]], GetScaledTime());
  }

  // Geometry baked for the renderer has no coordinates here: nothing moves.
  NiPoint2* pkUV = pkData->GetTextureSet(m_usTextureSet);
  if (const NiPoint2* pkFrom = OriginalCoordinates(pkData, pkUV)) {
    const float fTu = afValue[NiUVData::U_TILING];
    const float fTv = afValue[NiUVData::V_TILING];
    // Tiling scales about the middle of the texture, 0.5, and the two offsets act with opposite
    // signs. With tiling 2 and offset 0.25 on both axes, u = 1 becomes 2 * 0.5 + 0.25 = 1.25 and v
    // = 1 becomes 2 * 0.5 + 0.75 = 1.75.
    const float fDu = 0.5f - afValue[NiUVData::U_OFFSET];
    const float fDv = 0.5f + afValue[NiUVData::V_OFFSET];
    for (u16 i = 0; i < m_usOriginalCount; ++i) {
      pkUV[i].x = fTu * (pkFrom[i].x - 0.5f) + fDu;
      pkUV[i].y = fTv * (pkFrom[i].y - 0.5f) + fDv;
    }
  }
  // Reached even when no coordinates were rewritten: the sampled values are still recorded, the
  // data is marked as changed and the request counts as done.
  for (u32 t = 0; t < NiUVData::TRACK_COUNT; ++t) m_spUVData->SetLastValue(NiUVData::Track(t), afValue[t]);
  pkData->MarkAsChanged(kTextureChanged);
  m_uiUVsPending = 0;
}
