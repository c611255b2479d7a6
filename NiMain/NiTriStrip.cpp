/*
 * Scene object for one unindexed strip: it draws the strip, starts its collision tree and hands
 * out triangle corners. Each of these goes through GetStripData, so a model data object of another
 * kind leads to no drawing, no tree and null corners. Corners are pointers straight into the model
 * or world vertex array, not copies.
 */
#include "NiMain/NiTriStrip.h"

#include "NiMain/NiRenderer.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiTriStrip, NiTriBasedGeom);

NiTriStrip::NiTriStrip(NiTriStripData* pkModelData) : NiTriBasedGeom(pkModelData) {}

NiTriStrip::NiTriStrip() = default;

NiObject* NiTriStrip::Create() { return MAVO_NEW NiTriStrip; }

NiObject* NiTriStrip::NewClone() {
  NiTriStrip* pkClone = MAVO_NEW NiTriStrip;
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}

void NiTriStrip::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiTriBasedGeom::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiTriStrip::ms_kRTTI.GetName()));
}

void NiTriStrip::CreateCollisionData(u32 uiSplitThreshold) {
  if (GetStripData() != nullptr) BuildOBBRootFromTriangles(uiSplitThreshold);
}

void NiTriStrip::Display(NiCamera* pkCamera) {
  NiTriStripData* pkData = GetStripData();
  if (pkData == nullptr) return;
  // A null renderer from PrepareDisplay means nothing is drawn this time.
  if (NiRenderer* pkRenderer = PrepareDisplay(pkCamera)) {
    pkRenderer->DrawTriStrip(pkData, GetWorldTransform(), GetWorldBound());
  }
}

namespace {
// Triangle 3 yields points 3, 4 and 5. There is no bounds test, so the caller keeps usTriangle + 2
// inside the array.
void StripCorners(NiPoint3* pkPoints, u16 usTriangle, NiPoint3*& pkP0, NiPoint3*& pkP1, NiPoint3*& pkP2) {
  if (pkPoints == nullptr) {
    pkP0 = pkP1 = pkP2 = nullptr;
    return;
  }
  pkP0 = pkPoints + usTriangle;
  pkP1 = pkPoints + usTriangle + 1;
  pkP2 = pkPoints + usTriangle + 2;
}
}  // namespace

void NiTriStrip::GetModelTriangle(u16 usTriangle, NiPoint3*& pkP0, NiPoint3*& pkP1, NiPoint3*& pkP2) {
  NiTriStripData* pkData = GetStripData();
  StripCorners(pkData != nullptr ? pkData->GetVertices() : nullptr, usTriangle, pkP0, pkP1, pkP2);
}

void NiTriStrip::GetWorldTriangle(u16 usTriangle, NiPoint3*& pkP0, NiPoint3*& pkP1, NiPoint3*& pkP2) {
  // The world cache is asked for only once strip data is known to exist.
  StripCorners(GetStripData() != nullptr ? GetWorldVertices() : nullptr, usTriangle, pkP0, pkP1, pkP2);
}
