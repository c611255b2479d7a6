/*
 * Turns a node's children towards the camera at display time. The update methods record the time
 * and widen the bound; Display later builds the facing rotation and updates the children again
 * with the recorded values. ComputeFacing works from the unturned world rotation, so Display must
 * rebuild that first.
 */
#include "NiMain/NiBillboardNode.h"

#include <cmath>

#include "NiMain/NiCamera.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiBillboardNode, NiNode);

namespace {
constexpr u32 kVersionThreeBitMode = 0x04020003;  // 4.2.0.3: the mode has three bits

const char* const kModeNames[] = {"ALWAYS_FACE_CAMERA", "ROTATE_ABOUT_UP", "RIGID_FACE_CAMERA", "ALWAYS_FACE_CENTER",
                                  "RIGID_FACE_CENTER"};

// The camera's frame turned towards the point t (the centre modes): false
// when the camera is too close to t for a direction.
bool MakeCenterFrame(const NiPoint3& kCamera, const NiPoint3& kT, NiPoint3& kD, NiPoint3& kU, NiPoint3& kRt) {
  NiPoint3 kW = kCamera - kT;
  // This compares a squared distance, so the cut-off is about 0.032 units. ComputeFacing answers
  // false with the identity.
  if (kW.Dot(kW) < 0.001f) return false;
  const f32 fLength = kW.Length();
  kW = fLength > 1e-6f ? kW * (1.0f / fLength) : NiPoint3::kZero;
  const f32 fK = kW.Dot(kD);
  // The frame already points at the camera, so it is left as it is.
  if (fK >= 0.999999f) return true;
  f32 fAngle;
  // Rounding can push the dot product slightly outside -1 to 1, where acos has no result.
  if (fK <= -1.0f) {
    fAngle = kNiPi;
  } else if (fK >= 1.0f) {
    fAngle = 0.0f;
  } else {
    fAngle = std::acos(fK);
  }
  NiPoint3 kAxis = kW.Cross(kD);
  const f32 fAxisLength = kAxis.Length();
  kAxis = fAxisLength > 1e-6f ? kAxis * (1.0f / fAxisLength) : NiPoint3::kZero;
  // The turn that carries D onto w.
  NiMatrix3 kQ;
  kQ.MakeRotation(fAngle, kAxis.x, kAxis.y, kAxis.z);
  kD = kW;
  kU = kQ.TimesVector(kU);
  kRt = kQ.TimesVector(kRt);
  return true;
}
}  // namespace

NiObject* NiBillboardNode::NewClone() {
  NiBillboardNode* pkClone = MAVO_NEW NiBillboardNode;
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}

void NiBillboardNode::ReadFromStream(NiStream& kStream) {
  NiNode::ReadFromStream(kStream);
  if (kStream.GetVersion() < kVersionThreeBitMode) {
    const u16 usFlags = GetFlags();
    // Older records hold the mode one bit lower. Bits 12 to 14 move to 13 to 15 and the low twelve
    // bits stay, so 0x3005 becomes 0x6005.
    SetFlags(u16((usFlags & 0x0FFF) | ((usFlags << 1) & 0xE000)));
  }
}

bool NiBillboardNode::Equals(const NiObject* pkObject) const {
  if (!NiNode::Equals(pkObject)) return false;
  return GetMode() == static_cast<const NiBillboardNode*>(pkObject)->GetMode();
}

void NiBillboardNode::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiNode::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiBillboardNode::ms_kRTTI.GetName()));
  pkStrings->Add(
      NiProperty::GetEnumViewerString("m_eMode", GetMode(), kModeNames, sizeof(kModeNames) / sizeof(kModeNames[0])));
}

void NiBillboardNode::UpdateDownward(f32 fTime, bool bUpdateControllers) {
  m_fLastUpdateTime = fTime;
  // Display passes this flag on to the children. The selective and rigid updates leave it as the
  // last full update set it.
  m_uiLastUpdateControllers = bUpdateControllers ? 1 : 0;
  NiNode::UpdateDownward(fTime, bUpdateControllers);
  RecomputeWorldBound();
}

void NiBillboardNode::UpdateSelectiveDownward(f32 fTime) {
  m_fLastUpdateTime = fTime;
  NiNode::UpdateSelectiveDownward(fTime);
  RecomputeWorldBound();
}

void NiBillboardNode::UpdateRigidDownward(f32 fTime) {
  m_fLastUpdateTime = fTime;
  NiNode::UpdateRigidDownward(fTime);
  RecomputeWorldBound();
}

// Makes the bound hold for any facing by centring it on the node's origin, the point the children
// turn about. A bound of radius 2 whose centre lies 3 away becomes radius 5. It must run after the
// base update has set the bound; running it again adds nothing, as the offset is then zero.
void NiBillboardNode::RecomputeWorldBound() {
  if (GetChildCount() == 0) return;
  NiBound kBound = GetWorldBound();
  const NiPoint3& kOrigin = GetWorldTranslate();
  kBound.m_fRadius += (kBound.m_kCenter - kOrigin).Length();
  kBound.m_kCenter = kOrigin;
  SetWorldBound(kBound);
}

NiMatrix3 NiBillboardNode::ComputeFacing(NiCamera* pkCamera) const {
  const NiMatrix3& kR = GetWorldRotate();
  const NiPoint3& kCameraPos = pkCamera->GetWorldTranslate();
  const u32 uiMode = GetMode();
  NiMatrix3 kB = NiMatrix3::kIdentity;

  if (uiMode == ROTATE_ABOUT_UP) {
    // The camera's offset in node space. Its y part is ignored below, which limits the turn to the
    // node's y axis.
    const NiPoint3 kV = kR.VectorTimes(kCameraPos - GetWorldTranslate()) * (1.0f / GetWorldScale());
    const f32 fLength = std::sqrt(kV.x * kV.x + kV.z * kV.z);
    // The camera is straight above or below, so no heading can be found.
    if (fLength < 1e-12f) return kB;
    // Sine and cosine of the heading without calling a trigonometric function: x = 3 and z = 4
    // give 0.6 and 0.8.
    const f32 fA = kV.x / fLength;
    const f32 fC = kV.z / fLength;
    return NiMatrix3(fC, 0.0f, fA, 0.0f, 1.0f, 0.0f, -fA, 0.0f, fC);
  }
  // The mode bits can hold values past the last mode; those get no turn.
  if (uiMode > RIGID_FACE_CENTER) return kB;

  // The direction is negated so that the third column points back towards the camera.
  NiPoint3 kD = -pkCamera->GetWorldDirection();
  NiPoint3 kU = pkCamera->GetWorldUpVector();
  NiPoint3 kRt = pkCamera->GetWorldRightVector();
  if ((uiMode == ALWAYS_FACE_CENTER || uiMode == RIGID_FACE_CENTER) &&
      !MakeCenterFrame(kCameraPos, GetWorldTranslate(), kD, kU, kRt)) {
    return kB;
  }
  // Into node space.
  kD = kR.VectorTimes(kD);
  kU = kR.VectorTimes(kU);
  kRt = kR.VectorTimes(kRt);
  if (uiMode == RIGID_FACE_CAMERA || uiMode == RIGID_FACE_CENTER) {
    // The rigid modes take the camera's frame unchanged, so the children also follow its roll.
    kB.SetColumns(kRt, kU, kD);
    return kB;
  }
  // Keep upright: the x axis stays horizontal in node space, y leans
  // towards the node's +y.
  const f32 fLength = std::sqrt(kU.y * kU.y + kRt.y * kRt.y);
  if (fLength > 1e-6f) {
    const f32 fC = kU.y / fLength;
    const f32 fS = kRt.y / fLength;
    kB.SetColumns(kRt * fC - kU * fS, kRt * fS + kU * fC, kD);
  } else {
    // The view runs along the node's y axis, so neither vector gives an upright direction.
    kB.SetColumns(-kRt, -kU, kD);
  }
  return kB;
}

void NiBillboardNode::Display(NiCamera* pkCamera) {
  // Rebuilt from the parent, which drops the turn of the previous display.
  NiAVObject::UpdateWorldTransform();
  NiTransformRecord kWorld = GetWorldTransform();
  // The facing is in node space, so it goes on the right of the world rotation.
  kWorld.m_kRotate = kWorld.m_kRotate * ComputeFacing(pkCamera);
  SetWorldTransform(kWorld);
  // The children's world transforms depend on the one just set, so they are updated before the
  // base draws them. The recorded time keeps them at the moment of the last update.
  for (u32 i = 0; i < GetArrayCount(); ++i) {
    if (NiAVObject* pkChild = GetAt(i)) pkChild->UpdateDownward(m_fLastUpdateTime, m_uiLastUpdateControllers != 0);
  }
  NiNode::Display(pkCamera);
}
