#include "NiMain/NiBoundingVolume.h"

#include "NiSystem/Console/NiBinaryLoadSave.h"

namespace {
NiBoundingVolume::StreamLoader s_apfnLoaders[NiBoundingVolume::kTypeCount] = {};
NiBoundingVolume::SphereMaker s_pfnSphereMaker = nullptr;
NiBoundingVolume::PairTest s_apfnTest[NiBoundingVolume::kTypeCount][NiBoundingVolume::kTypeCount] = {};
NiBoundingVolume::PairFind s_apfnFind[NiBoundingVolume::kTypeCount][NiBoundingVolume::kTypeCount] = {};

bool ValidType(u32 uiType) { return uiType < NiBoundingVolume::kTypeCount; }
}  // namespace

void NiBoundingVolume::SetStreamLoader(u32 uiType, StreamLoader pfnLoader) {
  if (ValidType(uiType)) s_apfnLoaders[uiType] = pfnLoader;
}

void NiBoundingVolume::SetSphereMaker(SphereMaker pfnMaker) { s_pfnSphereMaker = pfnMaker; }

void NiBoundingVolume::SetPairFunctions(u32 uiType0, u32 uiType1, PairTest pfnTest, PairFind pfnFind) {
  if (!ValidType(uiType0) || !ValidType(uiType1)) return;
  s_apfnTest[uiType0][uiType1] = pfnTest;
  s_apfnFind[uiType0][uiType1] = pfnFind;
}

NiBoundingVolume* NiBoundingVolume::CreateFromStream(NiStream& kStream) {
  u32 uiType = 0;
  NiBinaryLoad(kStream, uiType);
  if (!ValidType(uiType) || s_apfnLoaders[uiType] == nullptr) return nullptr;
  return s_apfnLoaders[uiType](kStream);
}

NiBoundingVolume* NiBoundingVolume::MakeSphere(const NiBound& kBound) {
  return s_pfnSphereMaker != nullptr ? s_pfnSphereMaker(kBound) : nullptr;
}

bool NiBoundingVolume::TestPair(const NiBoundingVolume* pkVolume0, const NiPoint3& kVelocity0,
                                const NiBoundingVolume* pkVolume1, const NiPoint3& kVelocity1, f32 fSpan) {
  if (pkVolume0 == nullptr || pkVolume1 == nullptr) return false;
  const u32 uiType0 = pkVolume0->GetType();
  const u32 uiType1 = pkVolume1->GetType();
  if (!ValidType(uiType0) || !ValidType(uiType1)) return false;
  if (PairTest pfnTest = s_apfnTest[uiType0][uiType1]) return pfnTest(*pkVolume0, kVelocity0, *pkVolume1, kVelocity1, fSpan);
  if (PairTest pfnTest = s_apfnTest[uiType1][uiType0]) return pfnTest(*pkVolume1, kVelocity1, *pkVolume0, kVelocity0, fSpan);
  return false;
}

bool NiBoundingVolume::FindPair(const NiBoundingVolume* pkVolume0, const NiPoint3& kVelocity0,
                                const NiBoundingVolume* pkVolume1, const NiPoint3& kVelocity1, f32 fSpan, f32& fTime,
                                NiPoint3& kContact, bool bComputeNormals, NiPoint3& kNormal0, NiPoint3& kNormal1) {
  if (pkVolume0 == nullptr || pkVolume1 == nullptr) return false;
  const u32 uiType0 = pkVolume0->GetType();
  const u32 uiType1 = pkVolume1->GetType();
  if (!ValidType(uiType0) || !ValidType(uiType1)) return false;
  if (PairFind pfnFind = s_apfnFind[uiType0][uiType1]) {
    return pfnFind(*pkVolume0, kVelocity0, *pkVolume1, kVelocity1, fSpan, fTime, kContact, bComputeNormals, kNormal0,
                   kNormal1);
  }
  if (PairFind pfnFind = s_apfnFind[uiType1][uiType0]) {
    return pfnFind(*pkVolume1, kVelocity1, *pkVolume0, kVelocity0, fSpan, fTime, kContact, bComputeNormals, kNormal0,
                   kNormal1);
  }
  return false;
}
