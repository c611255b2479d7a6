/*
 * Gives the scene tests small concrete classes that can be cloned, streamed and compared, and that
 * record what was done to them instead of doing real work. It also builds stream records byte by
 * byte for files that the engine's own writer would not produce. NiRegisterSceneTestClasses has to
 * run before a file naming these classes is loaded, as it installs their loaders and the volume
 * loader. Stream code comes in pairs: the fields written by one function must be read in the same
 * order by its counterpart.
 */
#include "tests/NiMain/NiSceneTestObjects.h"

#include <cstring>

#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiTestProperty, NiProperty);
NiImplementRTTI(NiTestGeometry, NiAVObject);
NiImplementRTTI(NiTestSceneController, NiTimeController);
NiImplementRTTI(NiTestLight, NiDynamicEffect);
NiImplementRTTI(NiTestCamera, NiCamera);

NiObject* NiTestProperty::NewClone() {
  NiTestProperty* pkClone = MAVO_NEW NiTestProperty(m_uiType, m_uiValue);
  CopyMembersTo(pkClone);
  return pkClone;
}

void NiTestProperty::ReadFromStream(NiStream& kStream) {
  NiProperty::ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_uiType);
  NiBinaryLoad(kStream, m_uiValue);
}

void NiTestProperty::WriteToStream(NiStream& kStream) {
  NiProperty::WriteToStream(kStream);
  NiBinarySave(kStream, m_uiType);
  NiBinarySave(kStream, m_uiValue);
}

// The cast is valid only if the base comparison has already settled that the other object is of
// the same class, so that check has to stay first.
bool NiTestProperty::Equals(const NiObject* pkObject) const {
  if (!NiProperty::Equals(pkObject)) return false;
  const NiTestProperty* pkOther = static_cast<const NiTestProperty*>(pkObject);
  return m_uiType == pkOther->m_uiType && m_uiValue == pkOther->m_uiValue;
}

NiObject* NiTestGeometry::NewClone() {
  NiTestGeometry* pkClone = MAVO_NEW NiTestGeometry;
  CopyMembersTo(pkClone);
  // The clone takes over the inputs a test sets up, the bound and the hit distances. The recorded
  // states and applied transform are not copied here.
  pkClone->m_kModelBound = m_kModelBound;
  pkClone->m_kHitDistances = m_kHitDistances;
  return pkClone;
}

void NiTestGeometry::RecomputeWorldBound() {
  NiBound kBound;
  kBound.Transformed(m_kModelBound, GetWorldTransform());
  SetWorldBound(kBound);
}

void NiTestGeometry::ApplyPropertyStateDownward(NiPropertyState* pkState) {
  m_spPropertyState = ApplyPropertiesToState(pkState, true);
}

void NiTestGeometry::ApplyEffectStateDownward(NiDynamicEffectState* pkState) { m_spEffectState = pkState; }

// Only notes the arguments and counts the calls; the model bound stays as it was.
void NiTestGeometry::ApplyTransform(const NiMatrix3& kRotate, const NiPoint3& kTranslate, bool) {
  m_kAppliedRotate = kRotate;
  m_kAppliedTranslate = kTranslate;
  ++m_iApplied;
}

// Tests culling, then the world bound, and only then the prepared distances. Without triangle
// testing a hit on the bound adds one record and sets no distance in it. With it, an empty
// distance list is a miss even though the bound was hit.
bool NiTestGeometry::PickRay(const NiPoint3& kOrigin, const NiPoint3& kDirection, NiRayPick& kPick) {
  if (kPick.m_bSkipAppCulled && GetAppCulled()) return false;
  if (!RayHitsBound(kOrigin, kDirection)) return false;
  if (!kPick.m_bTestTriangles || m_kHitDistances.empty()) {
    if (kPick.m_bTestTriangles) return false;
    NiRayPickRecord* pkRecord = MAVO_NEW NiRayPickRecord;
    pkRecord->m_spObject = this;
    kPick.AddRecord(pkRecord);
    return true;
  }
  for (f32 fDistance : m_kHitDistances) {
    NiRayPickRecord* pkRecord = MAVO_NEW NiRayPickRecord;
    pkRecord->m_spObject = this;
    pkRecord->m_fDistance = fDistance;
    kPick.AddRecord(pkRecord);
    // Stops after one record only when the order does not matter. With distances 5 and 3, an
    // unsorted find-first adds just 5; a sorted one adds both, since a later entry may be nearer.
    if (kPick.m_eFindMode == NiRayPick::FIND_FIRST && kPick.m_bUnsorted) break;
  }
  return true;
}

std::vector<std::string>* NiTestSceneController::ms_pkTrace = nullptr;

NiObject* NiTestSceneController::NewClone() {
  NiTestSceneController* pkClone = MAVO_NEW NiTestSceneController;
  CopyMembersTo(pkClone);
  pkClone->m_bTransform = m_bTransform;
  // The tag is copied, so updates of a clone appear in the trace under the same name as those of
  // the original.
  pkClone->m_kTag = m_kTag;
  return pkClone;
}

void NiTestSceneController::Update(f32 fTime) {
  m_fLastUpdate = fTime;
  // The trace is optional and shared by all controllers, so its entries show the order in which
  // they were updated.
  if (ms_pkTrace != nullptr) ms_pkTrace->push_back(m_kTag);
}

NiObject* NiTestLight::NewClone() {
  NiTestLight* pkClone = MAVO_NEW NiTestLight(m_uiType);
  CopyMembersTo(pkClone);
  return pkClone;
}

int NiTestVolume::ms_iLive = 0;

void NiTestVolume::WriteToStream(NiStream& kStream) const {
  NiBinarySave(kStream, GetType());
  NiBinarySave(kStream, m_fValue);
}

void NiTestVolume::AddViewerStrings(const char* pcLabel, NiTArray<char*>* pkStrings) const {
  pkStrings->Add(NiGetViewerString(pcLabel, m_fValue));
}

// Reads the value alone: the type word that WriteToStream puts in front has already been used to
// choose this loader.
NiBoundingVolume* NiTestVolume::Load(NiStream& kStream) {
  NiTestVolume* pkVolume = MAVO_NEW NiTestVolume;
  NiBinaryLoad(kStream, pkVolume->m_fValue);
  return pkVolume;
}

void NiRegisterSceneTestClasses() {
  NiStream::RegisterObjectLoaders();
  NiNode::RegisterLoaders();
  NiStream::AddLoader("NiTestProperty", NiTestProperty::Create);
  NiStream::AddLoader("NiTestGeometry", NiTestGeometry::Create);
  NiStream::AddLoader("NiTestSceneController", NiTestSceneController::Create);
  NiStream::AddLoader("NiTestLight", NiTestLight::Create);
  NiGetBoundingVolumeHooks().streamLoaders[1] = NiTestVolume::Load;
  for (u32 i = 0; i < NiProperty::MAX_TYPES; ++i) {
    // Only empty slots are filled, so calling this again before each test keeps the defaults
    // already there.
    if (NiProperty::GetDefaultProperty(i) == nullptr) NiProperty::SetDefaultProperty(MAVO_NEW NiTestProperty(i, 0));
  }
}

std::vector<std::string> NiSceneViewerLines(NiObject* pkObject) {
  NiTArray<char*> kStrings(16, 16);
  pkObject->AppendViewerStrings(&kStrings);
  std::vector<std::string> kLines;
  for (u32 i = 0; i < kStrings.GetSize(); ++i) kLines.emplace_back(kStrings.GetAt(i) ? kStrings.GetAt(i) : "");
  // The lines have been copied into strings by now; the pointers in kStrings must not be used
  // after this.
  NiFreeViewerStrings(kStrings);
  return kLines;
}

NiSceneBytes& NiSceneBytes::F32(f32 f) {
  u32 v;
  // Copies the bit pattern without converting the number, so 1.0f goes out as 0x3F800000.
  std::memcpy(&v, &f, 4);
  return U32(v);
}

NiSceneBytes& NiSceneBytes::AVObject(u32 uiVersion, u16 usFlags, const std::vector<u32>& kProperties,
                                     const std::string& kName, bool bHasVolume) {
  // Lays out name, two null links, flags, translation, identity rotation, scale 1, velocity,
  // property links and volume flag. With no properties and the one-byte flag, the part from the
  // flags on takes 2 + 64 + 4 + 1 = 71 bytes.
  Str(kName).U32(NiStream::kNullLink).U32(NiStream::kNullLink).U16(usFlags);
  F32(0).F32(0).F32(0);
  F32(1).F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1);
  F32(1);
  F32(0).F32(0).F32(0);
  U32(u32(kProperties.size()));
  for (u32 uiLink : kProperties) U32(uiLink);
  if (uiVersion < 0x04010000) return U32(bHasVolume ? 1 : 0);
  return U8(bHasVolume ? 1 : 0);
}
