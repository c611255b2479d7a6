/*
 * Places a camera in the world, derives its view planes and projection matrix, and draws a scene
 * with overlays through a renderer. UpdateWorldTransform is the source of the derived state: it
 * takes the view axes from the world rotation, then builds the frustum planes and the matrix from
 * them, and the projection methods read that matrix. RenderFrame passes the placement to the
 * renderer, culls the scene through the accumulator, then draws screen polygons and textures on
 * top. Overlay objects are handled only through the installed operations in ms_kOverlayOps. The
 * stream methods must keep one order of fields and links among themselves.
 */
#include "NiMain/NiCamera.h"

#include <cmath>
#include <cstring>

#include "NiMain/NiAccumulator.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiRenderer.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiCamera, NiAVObject);

// Shared by all cameras. While an entry is null, the matching overlays are not drawn, and while a
// type is null, loaded overlay links become empty slots.
NiScreenOverlayOps NiCamera::ms_kOverlayOps;

namespace {
// Files before this version have no screen textures in the camera record.
constexpr u32 kVersionScreenTextures = 0x04010004;
// A unit vector along v, or zero when v is 1e-6 long or shorter.
NiPoint3 UnitOrZero(const NiPoint3& kVector) {
  const float fLength = std::sqrt(kVector.SqrLength());
  if (fLength > 1e-6f) return kVector * (1.0f / fLength);
  return NiPoint3(0.0f, 0.0f, 0.0f);
}
}  // namespace

NiCamera::NiCamera() {
  // m_kPlanes holds pointers to the planes inside this camera, so writing new values into
  // m_akFrustumPlanes is enough to update both.
  for (u32 i = 0; i < kFrustumPlaneCount; ++i) m_kPlanes.SetAtAndGrow(i, &m_akFrustumPlanes[i]);
  // The bound takes its centre from the world translation, so the transform has to be brought up
  // to date first.
  NiCamera::UpdateWorldTransform();
  NiCamera::RecomputeWorldBound();
}

NiCamera::~NiCamera() {
  // These slots point at members of this object, so they are emptied and nothing is deleted
  // through them.
  for (u32 i = 0; i < m_kPlanes.GetSize(); ++i) m_kPlanes.SetAt(i, nullptr);
  m_spRenderer = nullptr;
  for (u32 i = 0; i < m_kScreenTextures.GetSize(); ++i) m_kScreenTextures.SetAt(i, nullptr);
  for (u32 i = 0; i < m_kScreenPolygons.GetSize(); ++i) m_kScreenPolygons.SetAt(i, nullptr);
  m_spScene = nullptr;
  m_pkContainingScene = nullptr;
}

NiObject* NiCamera::Create() { return MAVO_NEW NiCamera; }

void NiCamera::RegisterLoader() { NiStream::AddLoader("NiCamera", Create); }

void NiCamera::SetScene(NiAVObject* pkScene) {
  // The walk starts at the camera itself and goes up through the parents. A scene found on the way
  // already holds the camera, so it is kept outside the counted m_spScene; a count in both
  // directions would keep the two alive for good.
  const NiAVObject* pkAbove = this;
  while (pkAbove != nullptr && pkAbove != pkScene) pkAbove = pkAbove->GetParent();
  const bool bContains = pkScene != nullptr && pkAbove == pkScene;
  // Set before the old count goes, which may end the old scene.
  m_pkContainingScene = bContains ? pkScene : nullptr;
  m_spScene = bContains ? nullptr : pkScene;
}

void NiCamera::FinishLoading() {
  NiAVObject::FinishLoading();
  // ResolveLinks puts the scene in m_spScene wherever it lies in the tree. Setting it again here
  // moves it to m_pkContainingScene when it turns out to be above the camera.
  SetScene(GetScene());
}

void NiCamera::SetRenderer(NiRenderer* pkRenderer) { m_spRenderer = pkRenderer; }

// World placement, frame, planes and projection.

void NiCamera::RecomputeWorldBound() {
  // Only the centre moves; the radius stays as it was.
  NiBound kBound = GetWorldBound();
  kBound.m_kCenter = GetWorldTranslate();
  SetWorldBound(kBound);
}

void NiCamera::UpdateWorldTransform() {
  NiAVObject::UpdateWorldTransform();
  const NiMatrix3& kRotate = GetWorldRotate();
  // The camera looks along its own +x axis, with +y up and +z to the right. With no rotation the
  // view direction is (1, 0, 0). Both computations below read these three vectors, so the vectors
  // must be set first.
  m_kWorldDir = kRotate.GetColumn(0);
  m_kWorldUp = kRotate.GetColumn(1);
  m_kWorldRight = kRotate.GetColumn(2);
  ComputeFrustumPlanes();
  ComputeWorldToCamera();
}

void NiCamera::ComputeFrustumPlanes() {
  const NiPoint3& kLoc = GetWorldTranslate();
  const NiPoint3& kD = m_kWorldDir;
  const NiPoint3& kU = m_kWorldUp;
  const NiPoint3& kR = m_kWorldRight;

  // The normals point into the view volume, so a visible point is on the positive side of the
  // planes. The near and far planes lie at their distances along the view direction.
  m_akFrustumPlanes[NEAR_PLANE].SetNormalPoint(kD, kLoc + m_kFrustum.m_fNear * kD);
  m_akFrustumPlanes[FAR_PLANE].SetNormalPoint(-kD, kLoc + m_kFrustum.m_fFar * kD);

  // The four side values are slopes, that is, offsets at distance 1 from the camera. The side
  // planes all pass through the camera position. With left = -1 the left normal is the unit vector
  // along direction + right, and a point 5 ahead and 5 to the left lies exactly on the plane.
  const NiPoint3 kLeftEdge = kD + m_kFrustum.m_fLeft * kR;
  const NiPoint3 kRightEdge = kD + m_kFrustum.m_fRight * kR;
  const NiPoint3 kTopEdge = kD + m_kFrustum.m_fTop * kU;
  const NiPoint3 kBottomEdge = kD + m_kFrustum.m_fBottom * kU;
  m_akFrustumPlanes[LEFT_PLANE].SetNormalPoint(UnitOrZero(kLeftEdge.Cross(kU)), kLoc);
  m_akFrustumPlanes[RIGHT_PLANE].SetNormalPoint(UnitOrZero(kRightEdge.Cross(-kU)), kLoc);
  m_akFrustumPlanes[TOP_PLANE].SetNormalPoint(UnitOrZero(kTopEdge.Cross(kR)), kLoc);
  m_akFrustumPlanes[BOTTOM_PLANE].SetNormalPoint(UnitOrZero(kBottomEdge.Cross(-kR)), kLoc);
}

// Builds four rows that take a world point straight to clip space, with the camera position folded
// into the last column. The divisions need left and right, top and bottom, and near and far to
// differ.
void NiCamera::ComputeWorldToCamera() {
  const NiPoint3& kLoc = GetWorldTranslate();
  const NiPoint3& kD = m_kWorldDir;
  const NiPoint3& kU = m_kWorldUp;
  const NiPoint3& kR = m_kWorldRight;
  const float fL = m_kFrustum.m_fLeft;
  const float fR = m_kFrustum.m_fRight;
  const float fT = m_kFrustum.m_fTop;
  const float fB = m_kFrustum.m_fBottom;
  const float fN = m_kFrustum.m_fNear;
  const float fF = m_kFrustum.m_fFar;
  const float fDotD = kD.Dot(kLoc);

  // Scales and shifts so that, after division by depth, the left slope gives -1 and the right
  // slope 1. With left -1 and right 3 the scale is 0.5 and the shift 0.5, so slope 3 gives 1.5 -
  // 0.5 = 1.
  const float fXScale = 2.0f / (fR - fL);
  const float fXShift = (fR + fL) / (fR - fL);
  const NiPoint3 kRow0 = fXScale * kR - fXShift * kD;
  const float fLast0 = fXScale * (-kR.Dot(kLoc)) - fXShift * fDotD;

  const float fYScale = 2.0f / (fT - fB);
  const float fYShift = (fT + fB) / (fT - fB);
  const NiPoint3 kRow1 = fYScale * kU - fYShift * kD;
  const float fLast1 = fYScale * (-kU.Dot(kLoc)) - fYShift * fDotD;

  // Depth after the division runs from 0 at the near plane to 1 at the far plane. With near 1 and
  // far 2, a point at distance 2 gives 2 x 2 - 2 = 2, and 2 / 2 = 1.
  const float fZScale = fF / (fF - fN);
  const NiPoint3 kRow2 = fZScale * kD;
  const float fLast2 = -fN * fF / (fF - fN) - fZScale * fDotD;

  // The last row yields the distance along the view direction, which is the divisor for the other
  // three.
  const NiPoint3 kRows[4] = {kRow0, kRow1, kRow2, kD};
  const float afLast[4] = {fLast0, fLast1, fLast2, -fDotD};
  for (int i = 0; i < 4; ++i) {
    m_aafWorldToCamera[i][0] = kRows[i].x;
    m_aafWorldToCamera[i][1] = kRows[i].y;
    m_aafWorldToCamera[i][2] = kRows[i].z;
    m_aafWorldToCamera[i][3] = afLast[i];
  }
}

float NiCamera::ProjectRow(int iRow, const NiPoint3& kPoint) const {
  const float* pfRow = m_aafWorldToCamera[iRow];
  return pfRow[0] * kPoint.x + pfRow[1] * kPoint.y + pfRow[2] * kPoint.z + pfRow[3];
}

bool NiCamera::WorldPointToViewport(const NiPoint3& kPoint, float& fX, float& fY) const {
  const float fW = ProjectRow(3, kPoint);
  // A point beside or behind the camera has no usable projection; fX and fY are then left
  // untouched.
  if (fW <= 1e-5f) return false;
  const float fInvW = 1.0f / fW;
  const float fNX = ProjectRow(0, kPoint) * fInvW;
  const float fNY = ProjectRow(1, kPoint) * fInvW;
  if (fNX < -1.0f || fNX > 1.0f || fNY < -1.0f || fNY > 1.0f) {
    // Off the screen the outputs are in the -1 to 1 system, not in viewport units, so a caller
    // must look at the result before using them.
    fX = fNX;
    fY = fNY;
    return false;
  }
  // Maps -1 to the left edge and 1 to the right edge. In a port from 0 to 1, 0.5 becomes 0.5 x 0.5
  // + 0.5 = 0.75.
  fX = fNX * (m_kPort.m_right - m_kPort.m_left) * 0.5f + (m_kPort.m_left + m_kPort.m_right) * 0.5f;
  fY = fNY * (m_kPort.m_top - m_kPort.m_bottom) * 0.5f + (m_kPort.m_top + m_kPort.m_bottom) * 0.5f;
  return true;
}

namespace {
// Clamps an interval to [fLow, fHigh] the way the screen box does: a low
// end below the range pulls the low end up and clamps the high end; else a
// high end above the range pulls it down, and a low end above it follows.
void ClampInterval(float& fMin, float& fMax, float fLow, float fHigh) {
  // An interval wholly outside shrinks to the nearer end: for the range -1 to 1, [-3, -2] becomes
  // [-1, -1] and [2, 3] becomes [1, 1].
  if (fMin < fLow) {
    fMin = fLow;
    if (fMax < fLow) fMax = fLow;
    if (fMax > fHigh) fMax = fHigh;
  } else if (fMax > fHigh) {
    fMax = fHigh;
    if (fMin > fHigh) fMin = fHigh;
  }
}
}  // namespace

void NiCamera::GetScreenExtents(const NiBound& kBound, NiPoint3& kMin, NiPoint3& kMax) const {
  const NiPoint3& kCenter = kBound.m_kCenter;
  const float fRadius = kBound.m_fRadius;
  const NiPoint3 kToCenter = kCenter - GetWorldTranslate();
  const float fNear = m_kFrustum.m_fNear;
  const float fDepthRange = m_kFrustum.m_fFar - fNear;

  // This depth is linear between near and far, unlike the one from the matrix. With near 1, far
  // 101, a centre at distance 51 and radius 10, the box runs from 40 / 100 = 0.4 to 0.6.
  const float fDepth = m_kWorldDir.Dot(kToCenter) - fNear;
  kMin.z = (fDepth - fRadius) / fDepthRange;
  kMax.z = (fDepth + fRadius) / fDepthRange;

  // The sphere's extreme points across the view in x (along v x up) and in
  // y (along right x v).
  bool bWholeScreen = false;
  const NiPoint3 kAcross = UnitOrZero(kToCenter.Cross(m_kWorldUp));
  const NiPoint3 kAlong = UnitOrZero(m_kWorldRight.Cross(kToCenter));
  // The order must match apfOut below: low x, high x, low y, high y. For a sphere straight ahead
  // kAcross is the right vector and kAlong the up vector.
  const NiPoint3 akPoints[4] = {kCenter - fRadius * kAcross, kCenter + fRadius * kAcross, kCenter - fRadius * kAlong,
                                kCenter + fRadius * kAlong};
  float* apfOut[4] = {&kMin.x, &kMax.x, &kMin.y, &kMax.y};
  for (int i = 0; i < 4; ++i) {
    const float fW = ProjectRow(3, akPoints[i]);
    // One extreme point beside or behind the camera is enough to give up on a tight box, since
    // dividing by such a depth would blow up or mirror the result. The whole screen then replaces
    // any x and y already written, while z keeps its own values.
    if (fW <= 1e-5f) {
      bWholeScreen = true;
      break;
    }
    *apfOut[i] = ProjectRow(i < 2 ? 0 : 1, akPoints[i]) / fW;
  }
  if (bWholeScreen) {
    kMin.x = kMin.y = -1.0f;
    kMax.x = kMax.y = 1.0f;
  } else {
    ClampInterval(kMin.x, kMax.x, -1.0f, 1.0f);
    ClampInterval(kMin.y, kMax.y, -1.0f, 1.0f);
  }
  ClampInterval(kMin.z, kMax.z, 0.0f, 1.0f);
}

// Rendering.

void NiCamera::RenderFrame() {
  // Without a renderer nothing is drawn. Without a scene, or with one whose bound is not valid,
  // the overlays are still drawn and the frame is still ended.
  if (!m_spRenderer) return;
  NiRenderer* pkRenderer = m_spRenderer;
  pkRenderer->SetCameraData(GetWorldTranslate(), m_kWorldDir, m_kWorldUp, m_kWorldRight, m_kFrustum, m_kPort);
  pkRenderer->WaitUntilReady();

  if (NiAVObject* pkScene = GetScene(); pkScene != nullptr && pkScene->HasValidWorldBound()) {
    // This reference keeps the accumulator alive while it may be detached from the renderer, so
    // that it can be put back after the cull.
    NiRefPtr<NiAccumulator> spAccumulator = pkRenderer->GetAccumulator();
    // An accumulator already busy for another camera: this frame draws
    // everything at once.
    if (spAccumulator && !spAccumulator->StartAccumulating(this)) pkRenderer->SetAccumulator(nullptr);
    pkScene->Cull(this);
    // Asks the renderer again instead of using spAccumulator: if the start was refused the answer
    // is null, and the other camera's accumulation is not finished from here.
    if (NiAccumulator* pkActive = pkRenderer->GetAccumulator()) pkActive->FinishAccumulating();
    pkRenderer->SetAccumulator(spAccumulator);
  }

  for (u32 i = 0; i < m_kScreenPolygons.GetSize(); ++i) {
    NiObject* pkPolygon = m_kScreenPolygons.GetAt(i);
    if (pkPolygon != nullptr && ms_kOverlayOps.m_pfnDrawPolygon != nullptr) {
      ms_kOverlayOps.m_pfnDrawPolygon(pkPolygon, pkRenderer);
    }
  }
  DrawScreenTextures();
  pkRenderer->EndRender();
}

void NiCamera::DrawScreenTextures() {
  if (!m_spRenderer || ms_kOverlayOps.m_pfnDrawTexture == nullptr) return;
  for (u32 i = 0; i < m_kScreenTextures.GetSize(); ++i) {
    NiObject* pkTexture = m_kScreenTextures.GetAt(i);
    if (pkTexture != nullptr) ms_kOverlayOps.m_pfnDrawTexture(pkTexture, m_spRenderer);
  }
}

void NiCamera::ClearViewport(u32 uiFlags) {
  if (!m_spRenderer) return;
  // A viewport of almost no width or height is not cleared. The absolute values make the test work
  // whichever edge is larger.
  if (std::fabs(m_kPort.m_left - m_kPort.m_right) > 0.001f && std::fabs(m_kPort.m_top - m_kPort.m_bottom) > 0.001f) {
    m_spRenderer->ClearBuffers(&m_kPort, uiFlags);
  }
}

void NiCamera::PresentRendererFrame() {
  if (m_spRenderer) m_spRenderer->PresentFrame();
}

// A renderer must be set before this call. The passed bits are inverted and cut to the six frustum
// planes: passed planes 3 give 60, the other four.
void NiCamera::SendCullPlanesToRenderer() { m_spRenderer->SetActivePlanes(0, 0, 0, ~m_auiPassedPlanes[0] & 63u); }

void NiCamera::FlagScreenPolygonsChanged() {
  if (ms_kOverlayOps.m_pfnFlagPolygonChanged == nullptr) return;
  for (u32 i = 0; i < m_kScreenPolygons.GetSize(); ++i) {
    if (NiObject* pkPolygon = m_kScreenPolygons.GetAt(i)) ms_kOverlayOps.m_pfnFlagPolygonChanged(pkPolygon);
  }
}

void NiCamera::RemoveScreenTexture(NiObject* pkTexture) {
  if (pkTexture == nullptr) return;
  for (u32 i = 0; i < m_kScreenTextures.GetSize(); ++i) {
    if (m_kScreenTextures.GetAt(i).Get() == pkTexture) {
      // The slot is emptied, not closed up, so the other textures keep their indices; the loops
      // over this array skip empty slots. Only the first match goes.
      m_kScreenTextures.SetAt(i, nullptr);
      return;
    }
  }
}

// Stream.

void NiCamera::ReadFromStream(NiStream& kStream) {
  NiAVObject::ReadFromStream(kStream);
  // Reads six values in a row starting at m_fLeft, so the frustum's members must stay adjacent and
  // in file order. The viewport's four below need the same.
  NiBinaryLoad(kStream, &m_kFrustum.m_fLeft, 6);
  NiBinaryLoad(kStream, &m_kPort.m_left, 4);
  NiBinaryLoad(kStream, m_fLODAdjust);
  // The links are the scene, then the polygons, then the textures; ResolveLinks has to collect
  // them in this order.
  kStream.ReadLinkID();
  kStream.ReadLinkIDList();
  if (kStream.GetVersion() >= kVersionScreenTextures) kStream.ReadLinkIDList();
}

void NiCamera::ResolveLinks(NiStream& kStream) {
  NiAVObject::ResolveLinks(kStream);
  m_spScene = NiKindCast<NiAVObject>(kStream.GetNextLinkedObject());
  // A link to an object of another class than the installed overlay type
  // appends an empty slot, as a null link does.
  u32 uiCount = kStream.GetNextLinkCount();
  for (u32 i = 0; i < uiCount; ++i) {
    // The link is taken before the type is checked, so a rejected object still uses up its place
    // and the following links stay in step.
    NiObject* pkObject = kStream.GetNextLinkedObject();
    const NiTypeRecord* pkType = ms_kOverlayOps.m_pkPolygonType;
    m_kScreenPolygons.Add(pkType != nullptr && IsKindOf(pkObject, *pkType) ? pkObject : nullptr);
  }
  // Older records had no texture list read for them, so asking for its count here would take one
  // that belongs elsewhere.
  if (kStream.GetVersion() < kVersionScreenTextures) return;
  uiCount = kStream.GetNextLinkCount();
  for (u32 i = 0; i < uiCount; ++i) {
    NiObject* pkObject = kStream.GetNextLinkedObject();
    const NiTypeRecord* pkType = ms_kOverlayOps.m_pkTextureType;
    m_kScreenTextures.Add(pkType != nullptr && IsKindOf(pkObject, *pkType) ? pkObject : nullptr);
  }
}

bool NiCamera::RegisterForSave(NiStream& kStream) {
  // A false from the base ends the walk here, before the scene and the overlays are followed.
  if (!NiAVObject::RegisterForSave(kStream)) return false;
  if (NiAVObject* pkScene = GetScene()) pkScene->RegisterForSave(kStream);
  for (u32 i = 0; i < m_kScreenPolygons.GetSize(); ++i) {
    if (NiObject* pkPolygon = m_kScreenPolygons.GetAt(i)) pkPolygon->RegisterForSave(kStream);
  }
  for (u32 i = 0; i < m_kScreenTextures.GetSize(); ++i) {
    if (NiObject* pkTexture = m_kScreenTextures.GetAt(i)) pkTexture->RegisterForSave(kStream);
  }
  return true;
}

namespace {
void WriteLinkArray(NiStream& kStream, const NiTArray<NiRefPtr<NiObject>>& kArray) {
  // Empty slots are written too, so the number of ids agrees with the count and the positions
  // survive a reload.
  NiBinarySave(kStream, kArray.GetSize());
  for (u32 i = 0; i < kArray.GetSize(); ++i) kStream.WriteLinkID(kArray.GetAt(i));
}

bool LinkArraysEqual(const NiTArray<NiRefPtr<NiObject>>& kA, const NiTArray<NiRefPtr<NiObject>>& kB) {
  if (kA.GetSize() != kB.GetSize()) return false;
  for (u32 i = 0; i < kA.GetSize(); ++i) {
    NiObject* pkA = kA.GetAt(i);
    NiObject* pkB = kB.GetAt(i);
    // Two empty slots match, one empty slot does not. Objects are compared by content through
    // Equals, so separate but equal overlays count as the same.
    if (pkA == nullptr && pkB == nullptr) continue;
    if (pkA == nullptr || pkB == nullptr || !pkA->Equals(pkB)) return false;
  }
  return true;
}
}  // namespace

void NiCamera::WriteToStream(NiStream& kStream) {
  NiAVObject::WriteToStream(kStream);
  NiBinarySave(kStream, &m_kFrustum.m_fLeft, 6);
  NiBinarySave(kStream, &m_kPort.m_left, 4);
  NiBinarySave(kStream, m_fLODAdjust);
  kStream.WriteLinkID(GetScene());
  WriteLinkArray(kStream, m_kScreenPolygons);
  WriteLinkArray(kStream, m_kScreenTextures);
}

bool NiCamera::Equals(const NiObject* pkObject) const {
  if (!NiAVObject::Equals(pkObject)) return false;
  // The cast relies on the base's Equals having refused null and objects of another class.
  const NiCamera* pkOther = static_cast<const NiCamera*>(pkObject);
  if (!(m_kFrustum == pkOther->m_kFrustum) || !(m_kPort == pkOther->m_kPort)) return false;
  return LinkArraysEqual(m_kScreenPolygons, pkOther->m_kScreenPolygons) &&
         LinkArraysEqual(m_kScreenTextures, pkOther->m_kScreenTextures);
}

void NiCamera::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiAVObject::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiCamera::ms_kRTTI.GetName()));
  const char* pcFrustum = "m_kFrustum";
  pkStrings->Add(NiFormatViewerString(u32(std::strlen(pcFrustum)) + 80, "%s = (N=%g,F=%g,L=%g,R=%g,T=%g,B=%g)",
                                      pcFrustum, double(m_kFrustum.m_fNear), double(m_kFrustum.m_fFar),
                                      double(m_kFrustum.m_fLeft), double(m_kFrustum.m_fRight),
                                      double(m_kFrustum.m_fTop), double(m_kFrustum.m_fBottom)));
  const char* pcPort = "m_kPort";
  pkStrings->Add(NiFormatViewerString(u32(std::strlen(pcPort)) + 38, "%s = (L=%g,R=%g,T=%g,B=%g)", pcPort,
                                      double(m_kPort.m_left), double(m_kPort.m_right), double(m_kPort.m_top),
                                      double(m_kPort.m_bottom)));
  pkStrings->Add(m_kWorldDir.GetViewerString("m_kWorldDir"));
  pkStrings->Add(m_kWorldUp.GetViewerString("m_kWorldUp"));
  pkStrings->Add(m_kWorldRight.GetViewerString("m_kWorldRight"));
}

// Cloning.

NiObject* NiCamera::NewClone() {
  NiCamera* pkClone = MAVO_NEW NiCamera;
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}

void NiCamera::CopyMembersTo(NiCamera* pkClone) {
  NiAVObject::CopyMembersTo(pkClone);
  // The derived matrix is copied, as are the view axes below, so the clone can project points
  // before its first update.
  std::memcpy(pkClone->m_aafWorldToCamera, m_aafWorldToCamera, sizeof(m_aafWorldToCamera));
  // Only the translation is replaced; the clone's world rotation and scale stay as they are.
  NiTransformRecord kWorld = pkClone->GetWorldTransform();
  kWorld.m_kTranslate = GetWorldTranslate();
  pkClone->SetWorldTransform(kWorld);
  pkClone->m_kWorldDir = m_kWorldDir;
  pkClone->m_kWorldUp = m_kWorldUp;
  pkClone->m_kWorldRight = m_kWorldRight;
  pkClone->m_kFrustum = m_kFrustum;
  pkClone->m_kPort = m_kPort;
  pkClone->m_fLODAdjust = m_fLODAdjust;
  // Plane values only where both cameras have a plane at the index.
  for (u32 i = 0; i < m_uiPlaneCount && i < kMaxPlanes; ++i) {
    const NiPlane* pkSource = m_kPlanes.GetAt(i);
    NiPlane* pkTarget = pkClone->m_kPlanes.GetAt(i);
    // Values are copied through the clone's own pointers. Copying the pointers instead would tie
    // the clone to planes inside this camera.
    if (pkSource != nullptr && pkTarget != nullptr) *pkTarget = *pkSource;
  }
  // The overlays are shared with the clone, not cloned. The scene and the renderer are not passed
  // on here.
  for (u32 i = 0; i < m_kScreenPolygons.GetSize(); ++i) pkClone->m_kScreenPolygons.Add(m_kScreenPolygons.GetAt(i));
  for (u32 i = 0; i < m_kScreenTextures.GetSize(); ++i) pkClone->m_kScreenTextures.Add(m_kScreenTextures.GetAt(i));
}
