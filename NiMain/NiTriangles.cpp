/*
 * Scene object for a plain triangle list: it draws the list, starts its collision tree and gives
 * out triangle corners. GetTrianglesData guards drawing and tree building, so other kinds of model
 * data are passed over. Corner lookups share GetIndexedCorners with the indexed strips, the
 * indices being computed by the data object instead of read from a list.
 */
#include "NiMain/NiTriangles.h"

#include "NiMain/NiRenderer.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiTriangles, NiTriBasedGeom);

NiTriangles::NiTriangles(NiTrianglesData* pkModelData) : NiTriBasedGeom(pkModelData) {}

NiTriangles::NiTriangles() = default;

NiObject* NiTriangles::Create() { return MAVO_NEW NiTriangles; }

NiObject* NiTriangles::NewClone() {
  NiTriangles* pkClone = MAVO_NEW NiTriangles;
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}

void NiTriangles::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiTriBasedGeom::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiTriangles::ms_kRTTI.GetName()));
}

void NiTriangles::CreateCollisionData(u32 uiSplitThreshold) {
  // The split threshold is passed on unchanged; without triangle-list data no tree is built.
  if (GetTrianglesData() != nullptr) BuildOBBRootFromTriangles(uiSplitThreshold);
}

void NiTriangles::Display(NiCamera* pkCamera) {
  NiTrianglesData* pkData = GetTrianglesData();
  if (pkData == nullptr) return;
  if (NiRenderer* pkRenderer = PrepareDisplay(pkCamera)) {
    pkRenderer->DrawTriangles(pkData, GetWorldTransform(), GetWorldBound());
  }
}

void NiTriangles::GetModelTriangle(u16 usTriangle, NiPoint3*& pkP0, NiPoint3*& pkP1, NiPoint3*& pkP2) {
  NiTrianglesData* pkData = GetTrianglesData();
  // Avoids reading vertices through a null result of the kind cast.
  GetIndexedCorners(pkData, pkData != nullptr ? pkData->GetVertices() : nullptr, usTriangle, pkP0, pkP1, pkP2);
}

void NiTriangles::GetWorldTriangle(u16 usTriangle, NiPoint3*& pkP0, NiPoint3*& pkP1, NiPoint3*& pkP2) {
  // The same lookup in the world cache, which may be null.
  GetIndexedCorners(GetTrianglesData(), GetWorldVertices(), usTriangle, pkP0, pkP1, pkP2);
}
