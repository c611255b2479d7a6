/*
 * Aims a scene object at another by rebuilding its local rotation on each active update. Update
 * takes the direction between the two world positions, builds three perpendicular axes around it,
 * places them in the columns the chosen axis asks for and converts the result to the parent's
 * space. The look-at pointer is an uncounted link, so cloning and loading each set it in a second
 * step, once the other objects exist.
 */
#include "NiAnimation/NiLookAtController.h"

#include <cmath>

#include "NiMain/NiNode.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiLookAtController, NiTimeController);

namespace {
// The vector divided by its length, or zero when the length is 1e-6 or less.
NiPoint3 Unit(const NiPoint3& v) {
  const float fLength = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // Stops a division by a length at or near zero; callers get a zero vector instead.
  if (fLength <= 1e-6f) return NiPoint3(0.0f, 0.0f, 0.0f);
  return NiPoint3(v.x / fLength, v.y / fLength, v.z / fLength);
}
}  // namespace

// Update ignores its time argument, so scaled time is not needed.
NiLookAtController::NiLookAtController() { SetComputesScaledTime(false); }

NiLookAtController::~NiLookAtController() = default;

NiObject* NiLookAtController::Create() { return MAVO_NEW NiLookAtController; }

NiObject* NiLookAtController::NewClone() {
  NiLookAtController* pkClone = MAVO_NEW NiLookAtController;
  if (pkClone == nullptr) return nullptr;
  CopyMembersTo(pkClone);
  // Still the original's object at this point; FixUpClone swaps it later if that object was cloned
  // too.
  pkClone->m_pLookAt = m_pLookAt;
  return pkClone;
}

void NiLookAtController::FixUpClone() {
  NiTimeController::FixUpClone();
  if (m_pLookAt == nullptr) return;
  // This runs on the original, so it has to find its own clone before it can change the clone's
  // pointer.
  auto* pkClone = NiKindCast<NiLookAtController>(FindClone(this));
  if (pkClone == nullptr) return;
  auto* pkObjectClone = NiKindCast<NiAVObject>(FindClone(m_pLookAt));
  pkClone->m_pLookAt = pkObjectClone != nullptr ? pkObjectClone : m_pLookAt;
}

void NiLookAtController::ReadFromStream(NiStream& kStream) {
  NiTimeController::ReadFromStream(kStream);
  // Only the id is taken here; ResolveLinks turns it into a pointer, after the base class has
  // taken its own links.
  kStream.ReadLinkID();
}

void NiLookAtController::ResolveLinks(NiStream& kStream) {
  NiTimeController::ResolveLinks(kStream);
  m_pLookAt = NiKindCast<NiAVObject>(kStream.GetNextLinkedObject());
}

bool NiLookAtController::RegisterForSave(NiStream& kStream) {
  if (!NiTimeController::RegisterForSave(kStream)) return false;
  if (m_pLookAt != nullptr) m_pLookAt->RegisterForSave(kStream);
  return true;
}

void NiLookAtController::WriteToStream(NiStream& kStream) {
  NiTimeController::WriteToStream(kStream);
  kStream.WriteLinkID(m_pLookAt);
}

bool NiLookAtController::Equals(const NiObject* pkObject) const {
  if (!NiTimeController::Equals(pkObject)) return false;
  const NiAVObject* pkOther = static_cast<const NiLookAtController*>(pkObject)->m_pLookAt;
  if (m_pLookAt == nullptr || pkOther == nullptr) return m_pLookAt == nullptr && pkOther == nullptr;
  // Compares the objects by content, so two controllers aimed at equal copies count as equal.
  return m_pLookAt->Equals(pkOther);
}

void NiLookAtController::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiTimeController::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiLookAtController"));
}

bool NiLookAtController::TargetIsValid() const { return IsKindOf(GetTarget(), NiAVObject::ms_kRTTI); }

void NiLookAtController::Update(f32) {
  if (m_pLookAt == nullptr || !GetActive() || !TargetIsValid()) return;
  NiAVObject* pkTarget = static_cast<NiAVObject*>(GetTarget());
  const NiPoint3& kLookAt = m_pLookAt->GetWorldTranslate();

  NiMatrix3 kParentRotate = NiMatrix3::kIdentity;
  // The world position is worked out from the parent's world transform and the local translation;
  // without a parent the local translation is already the world one.
  NiPoint3 kPosition = pkTarget->GetTranslate();
  if (const NiNode* pkParent = pkTarget->GetParent()) {
    kParentRotate = pkParent->GetWorldRotate();
    kPosition = pkParent->GetWorldTranslate() + pkParent->GetWorldScale() * kParentRotate.TimesVector(kPosition);
  }

  NiPoint3 d = kLookAt - kPosition;
  // This is a squared distance, so the limit is about 0.032 units. Closer than that the direction
  // means little, and the local rotation is reset.
  if (d.x * d.x + d.y * d.y + d.z * d.z < 0.001f) {
    pkTarget->SetRotate(NiMatrix3::kIdentity);
    return;
  }
  d = Unit(d);
  // Along +Z the usual up vector is parallel to d and nothing would be left of it after the
  // projection below, so Y takes its place.
  const bool bStraightUp = d.z > 0.999f && d.z < 1.001f;
  const NiPoint3 kUp = bStraightUp ? NiPoint3(0.0f, 1.0f, 0.0f) : NiPoint3(0.0f, 0.0f, 1.0f);
  const float k = bStraightUp ? d.y : d.z;
  // Removes from the up vector its part along d, leaving a perpendicular: d = (0.6, 0, 0.8) gives
  // k = 0.8, then (-0.48, 0, 0.36), and u = (-0.8, 0, 0.6).
  const NiPoint3 u = Unit(NiPoint3(kUp.x - k * d.x, kUp.y - k * d.y, kUp.z - k * d.z));
  if (!GetFlip()) d = NiPoint3(-d.x, -d.y, -d.z);
  const NiPoint3 s(u.y * d.z - u.z * d.y, u.z * d.x - u.x * d.z, u.x * d.y - u.y * d.x);

  NiMatrix3 kRotate;
  // The negated columns keep the axes right-handed; without the minus signs the X and Y cases
  // would mirror the object.
  switch (GetAxis()) {
    case X:
      kRotate.SetColumns(d, u, NiPoint3(-s.x, -s.y, -s.z));
      break;
    case Y:
      kRotate.SetColumns(s, d, NiPoint3(-u.x, -u.y, -u.z));
      break;
    case Z:
      kRotate.SetColumns(s, u, d);
      break;
    default:
      return;  // no rotation is defined for the fourth value
  }
  // kRotate is in world space. The transpose of the parent's rotation is its inverse, so this
  // product is the local rotation.
  pkTarget->SetRotate(kParentRotate.TransposeTimes(kRotate));
}
