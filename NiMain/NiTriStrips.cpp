/*
 * Scene object for a set of indexed strips: it draws them, starts their collision tree and looks
 * up triangle corners. GetStripsData guards drawing and tree building, which do nothing for model
 * data of another kind. Corner lookups go through GetIndexedCorners, which differs between model
 * and world space only in the vertex array it is given.
 */
#include "NiMain/NiTriStrips.h"

#include "NiMain/NiRenderer.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiTriStrips, NiTriBasedGeom);

NiTriStrips::NiTriStrips(NiTriStripsData* pkModelData) : NiTriBasedGeom(pkModelData) {}

NiTriStrips::NiTriStrips() = default;

NiObject* NiTriStrips::Create() { return MAVO_NEW NiTriStrips; }

NiObject* NiTriStrips::NewClone() {
  NiTriStrips* pkClone = MAVO_NEW NiTriStrips;
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}

void NiTriStrips::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiTriBasedGeom::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiTriStrips::ms_kRTTI.GetName()));
}

void NiTriStrips::CreateCollisionData(u32 uiSplitThreshold) {
  if (GetStripsData() != nullptr) BuildOBBRootFromTriangles(uiSplitThreshold);
}

void NiTriStrips::Display(NiCamera* pkCamera) {
  NiTriStripsData* pkData = GetStripsData();
  if (pkData == nullptr) return;
  if (NiRenderer* pkRenderer = PrepareDisplay(pkCamera)) {
    // Unlike the single strip's draw call, this one also takes the skin instance.
    pkRenderer->DrawTriStrips(pkData, GetSkinInstance(), GetWorldTransform(), GetWorldBound());
  }
}

void NiTriStrips::GetModelTriangle(u16 usTriangle, NiPoint3*& pkP0, NiPoint3*& pkP1, NiPoint3*& pkP2) {
  NiTriStripsData* pkData = GetStripsData();
  // The kind cast can give null, so the data is tested before its vertices are read.
  GetIndexedCorners(pkData, pkData != nullptr ? pkData->GetVertices() : nullptr, usTriangle, pkP0, pkP1, pkP2);
}

void NiTriStrips::GetWorldTriangle(u16 usTriangle, NiPoint3*& pkP0, NiPoint3*& pkP1, NiPoint3*& pkP2) {
  // Data and cache are passed on untested; either may be null, and the corners are then null.
  GetIndexedCorners(GetStripsData(), GetWorldVertices(), usTriangle, pkP0, pkP1, pkP2);
}
