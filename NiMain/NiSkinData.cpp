/*
 * Loads, saves and compares a skin's transform, bones and vertex weights. The object owns the bone
 * array, and each bone owns its weight array, while the partition is held through a counted
 * pointer. The stream layout varies with the file's version, so ReadFromStream and ResolveLinks
 * must test the same constant to agree on whether a partition link exists. A load that runs out of
 * data or memory stops early and leaves the remaining bones at their defaults.
 */
#include "NiMain/NiSkinData.h"

#include "NiMain/NiStream.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiSkinData, NiObject);

namespace {
constexpr u32 kVersionPartitionLink = 0x04000001;    // 4.0.0.1: the partition's link follows the bone count
constexpr u32 kVersionOneTrailingByte = 0x04010009;  // 4.1.0.9 alone: one byte after the bones
constexpr u32 kVersionWeightsFlag = 0x0401000D;      // 4.1.0.13: whether the bones carry weights
// A bone's record without its weights: two transforms' worth of floats, the
// bound and the weight count.
constexpr u32 kBoneRecordBytes = 13 * 4 + 4 * 4 + 2;
// This is the size in the stream; a VertexWeight in memory may be padded beyond it, which is why
// weights are loaded and saved field by field.
constexpr u32 kWeightRecordBytes = 2 + 4;
}  // namespace

NiSkinData::NiSkinData() = default;

// A null array forces the count to zero, so loops over the count never index a null pointer.
NiSkinData::NiSkinData(const NiTransformRecord& kSkinTransform, u32 uiBones, BoneData* pkBones)
    : m_kSkinTransform(kSkinTransform), m_uiBones(pkBones != nullptr ? uiBones : 0), m_pkBones(pkBones) {}

NiSkinData::~NiSkinData() { FreeBones(); }

NiObject* NiSkinData::Create() { return MAVO_NEW NiSkinData; }

// Deleting the array runs each bone's destructor, which frees its weights. The members are reset
// so that ReadFromStream can refill an object that already held bones.
void NiSkinData::FreeBones() {
  MAVODeleteArray(m_pkBones);
  m_pkBones = nullptr;
  m_uiBones = 0;
}

void NiSkinData::ReadFromStream(NiStream& kStream) {
  NiObject::ReadFromStream(kStream);
  const u32 uiVersion = kStream.GetVersion();
  FreeBones();
  m_kSkinTransform.ReadFromStream(kStream);
  u32 uiBones = 0;
  NiBinaryLoad(kStream, uiBones);
  if (uiVersion >= kVersionPartitionLink) kStream.ReadLinkID();
  // Files from before the flag carry weights without saying so, hence the default of 1.
  u8 ucHasWeights = 1;
  if (uiVersion >= kVersionWeightsFlag) NiBinaryLoad(kStream, ucHasWeights);

  // Checks the part each bone must have, 52 + 16 + 2 = 70 bytes, so 100 bones need at least 7,000.
  // Weights are checked bone by bone below, once their counts are known.
  if (uiBones != 0 && kStream.CheckAvailable(u64(uiBones) * kBoneRecordBytes)) {
    // Every bone's bound starts as the zero sphere (BoneData's default).
    m_pkBones = MAVO_NEW_ARRAY(BoneData, uiBones);
    if (m_pkBones == nullptr) {
      kStream.MarkCutShort();
    } else {
      m_uiBones = uiBones;
    }
  }
  for (u32 b = 0; b < m_uiBones && !kStream.IsCutShort(); ++b) {
    BoneData& kBone = m_pkBones[b];
    kBone.m_kSkinToBone.ReadFromStream(kStream);
    kBone.m_kBound.ReadFromStream(kStream);
    NiBinaryLoad(kStream, kBone.m_usVerts);
    // Without stored weights the count is still kept while the array stays null, so code that
    // walks weights must test the pointer and not the count alone.
    if (ucHasWeights == 0 || kBone.m_usVerts == 0) continue;
    if (!kStream.CheckAvailable(u64(kBone.m_usVerts) * kWeightRecordBytes)) break;
    kBone.m_pkBoneVertData = MAVO_NEW_ARRAY(VertexWeight, kBone.m_usVerts);
    if (kBone.m_pkBoneVertData == nullptr) {
      kStream.MarkCutShort();
      break;
    }
    for (u32 w = 0; w < kBone.m_usVerts; ++w) {
      NiBinaryLoad(kStream, kBone.m_pkBoneVertData[w].m_usVert);
      NiBinaryLoad(kStream, kBone.m_pkBoneVertData[w].m_fWeight);
    }
  }
  // The value is not used, but the byte must be consumed to leave the stream at the end of this
  // object's data.
  if (uiVersion == kVersionOneTrailingByte) {
    u8 ucIgnored = 0;
    NiBinaryLoad(kStream, ucIgnored);
  }
}

void NiSkinData::ResolveLinks(NiStream& kStream) {
  NiObject::ResolveLinks(kStream);
  // Must be the same test as in ReadFromStream: taking a link that was never read would shift the
  // links that follow.
  if (kStream.GetVersion() >= kVersionPartitionLink) {
    m_spSkinPartition = NiKindCast<NiSkinPartition>(kStream.GetNextLinkedObject());
  }
}

bool NiSkinData::RegisterForSave(NiStream& kStream) {
  if (!NiObject::RegisterForSave(kStream)) return false;
  if (m_spSkinPartition != nullptr) m_spSkinPartition->RegisterForSave(kStream);
  return true;
}

void NiSkinData::WriteToStream(NiStream& kStream) {
  NiObject::WriteToStream(kStream);
  m_kSkinTransform.WriteToStream(kStream);
  NiBinarySave(kStream, m_uiBones);
  // Written with or without a partition, since the reader expects a link in this place, between
  // the bone count and the weights flag.
  kStream.WriteLinkID(m_spSkinPartition);
  const bool bHasWeights = m_uiBones != 0 && m_pkBones[0].m_pkBoneVertData != nullptr;
  NiBinarySave(kStream, u8(bHasWeights ? 1 : 0));
  for (u32 b = 0; b < m_uiBones; ++b) {
    const BoneData& kBone = m_pkBones[b];
    kBone.m_kSkinToBone.WriteToStream(kStream);
    kBone.m_kBound.WriteToStream(kStream);
    // With weights in the record, a bone without a weight array goes out
    // with none, so that the count matches what follows it.
    const u16 usVerts = bHasWeights && kBone.m_pkBoneVertData == nullptr ? 0 : kBone.m_usVerts;
    NiBinarySave(kStream, usVerts);
    if (!bHasWeights) continue;
    for (u32 w = 0; w < usVerts; ++w) {
      NiBinarySave(kStream, kBone.m_pkBoneVertData[w].m_usVert);
      NiBinarySave(kStream, kBone.m_pkBoneVertData[w].m_fWeight);
    }
  }
}

bool NiSkinData::Equals(const NiObject* pkObject) const {
  if (!NiObject::Equals(pkObject)) return false;
  const NiSkinData* pkOther = static_cast<const NiSkinData*>(pkObject);
  if (m_kSkinTransform != pkOther->m_kSkinTransform) return false;
  // Equal bone counts let the loop below use one index for both arrays.
  if (m_uiBones != pkOther->m_uiBones) return false;
  if (m_spSkinPartition != nullptr && !m_spSkinPartition->Equals(pkOther->m_spSkinPartition)) return false;
  for (u32 b = 0; b < m_uiBones; ++b) {
    const BoneData& kA = m_pkBones[b];
    const BoneData& kB = pkOther->m_pkBones[b];
    if (kA.m_kSkinToBone != kB.m_kSkinToBone) return false;
    if (!(kA.m_kBound == kB.m_kBound)) return false;
    if (kA.m_usVerts != kB.m_usVerts) return false;
    // One array missing means unequal. After this test and the count test above, both weight
    // arrays can be walked together; the weights must match exactly, with no tolerance.
    if ((kA.m_pkBoneVertData == nullptr) != (kB.m_pkBoneVertData == nullptr)) return false;
    if (kA.m_pkBoneVertData == nullptr) continue;
    for (u32 w = 0; w < kA.m_usVerts; ++w) {
      if (kA.m_pkBoneVertData[w].m_usVert != kB.m_pkBoneVertData[w].m_usVert ||
          kA.m_pkBoneVertData[w].m_fWeight != kB.m_pkBoneVertData[w].m_fWeight) {
        return false;
      }
    }
  }
  return true;
}
