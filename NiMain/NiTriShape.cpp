/*
 * Puts an indexed triangle list into the scene: it draws the list, hands out triangle corners,
 * builds the collision tree and renumbers vertices. Each of these goes through GetShapeData, so a
 * shape whose data is absent or of another kind draws nothing, builds no tree and gives null
 * corners. RemapVertices replaces the vertex arrays while the index list still names the old
 * places, so the caller must rewrite the list before the triangles are used again. The
 * registration at the end ties class names to their Create functions for loading.
 */
#include "NiMain/NiTriShape.h"

#include "NiMain/NiLines.h"
#include "NiMain/NiRenderer.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTriShapeDynamicData.h"
#include "NiMain/NiTriStrip.h"
#include "NiMain/NiTriStrips.h"
#include "NiMain/NiTriangles.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiTriShape, NiTriBasedGeom);

NiTriShape::NiTriShape(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor,
                       NiPoint2* pkTexture, u16 usTriangles, u16* pusTriList)
    : NiTriBasedGeom(
          MAVO_NEW NiTriShapeData(usVertices, pkVertex, pkNormal, pkColor, pkTexture, usTriangles, pusTriList)) {}

NiTriShape::NiTriShape(NiTriShapeData* pkModelData) : NiTriBasedGeom(pkModelData) {}

NiTriShape::NiTriShape() = default;

NiObject* NiTriShape::Create() { return MAVO_NEW NiTriShape; }

NiObject* NiTriShape::NewClone() {
  NiTriShape* pkClone = MAVO_NEW NiTriShape;
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}

void NiTriShape::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiTriBasedGeom::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiTriShape::ms_kRTTI.GetName()));
}

void NiTriShape::CreateCollisionData(u32 uiSplitThreshold) {
  const NiTriShapeData* pkData = GetShapeData();
  // The tree reads three indices for each triangle, so a list of 30 entries with 12 triangles (36
  // needed) gets none. The full triangle count is used, not the active one.
  if (pkData == nullptr || pkData->GetTriListLength() < 3u * pkData->GetTriangleCount()) return;
  BuildOBBRoot(pkData->GetTriangleCount(), pkData->GetTriList(), uiSplitThreshold);
}

void NiTriShape::Display(NiCamera* pkCamera) {
  NiTriShapeData* pkData = GetShapeData();
  if (pkData == nullptr) return;
  // Nothing is drawn when PrepareDisplay gives no renderer.
  if (NiRenderer* pkRenderer = PrepareDisplay(pkCamera)) {
    pkRenderer->DrawTriShape(pkData, GetSkinInstance(), GetWorldTransform(), GetWorldBound());
  }
}

void NiTriShape::GetModelTriangle(u16 usTriangle, NiPoint3*& pkP0, NiPoint3*& pkP1, NiPoint3*& pkP2) {
  NiTriShapeData* pkData = GetShapeData();
  // The null data is passed on as it is, since GetIndexedCorners answers it with three null
  // corners.
  GetIndexedCorners(pkData, pkData != nullptr ? pkData->GetVertices() : nullptr, usTriangle, pkP0, pkP1, pkP2);
}

void NiTriShape::GetWorldTriangle(u16 usTriangle, NiPoint3*& pkP0, NiPoint3*& pkP1, NiPoint3*& pkP2) {
  GetIndexedCorners(GetShapeData(), GetWorldVertices(), usTriangle, pkP0, pkP1, pkP2);
}

void NiTriShape::RemapVertices(u16 usVertices, const u32* puiMap) {
  NiTriShapeData* pkData = GetShapeData();
  if (pkData == nullptr || puiMap == nullptr) return;
  const u32 uiOld = pkData->GetVertexCount();
  const u32 uiNew = usVertices;
  const u32 uiSets = pkData->GetTextureSets();
  const NiPoint3* pkOldVertex = pkData->GetVertices();
  const NiPoint3* pkOldNormal = pkData->GetNormals();
  const NiColorRGBA* pkOldColor = pkData->GetColors();
  const NiPoint2* pkOldTexture = pkData->GetTextures();

  NiPoint3* pkVertex = MAVO_NEW_ARRAY(NiPoint3, uiNew);
  NiPoint3* pkNormal = pkOldNormal != nullptr ? MAVO_NEW_ARRAY(NiPoint3, uiNew) : nullptr;
  NiColorRGBA* pkColor = pkOldColor != nullptr ? MAVO_NEW_ARRAY(NiColorRGBA, uiNew) : nullptr;
  // The coordinate count in 32 bits: several sets of many vertices need
  // more than 16 bits.
  NiPoint2* pkTexture = pkOldTexture != nullptr ? MAVO_NEW_ARRAY(NiPoint2, uiNew * uiSets) : nullptr;
  // A null array counts as a failure only when it should have held something, so remapping to 0
  // vertices is not taken for lack of memory.
  const bool bMissing = (uiNew != 0 && pkVertex == nullptr) || (pkOldNormal != nullptr && uiNew != 0 && !pkNormal) ||
                        (pkOldColor != nullptr && uiNew != 0 && !pkColor) ||
                        (pkOldTexture != nullptr && uiNew * uiSets != 0 && !pkTexture);
  if (bMissing) {
    // No memory for the new arrays: the data stays as it was.
    MAVODeleteArray(pkVertex);
    MAVODeleteArray(pkNormal);
    MAVODeleteArray(pkColor);
    MAVODeleteArray(pkTexture);
    return;
  }

  // The map must hold one entry for each old vertex. When two old vertices go to the same place,
  // the one with the higher index is copied last and stays.
  for (u32 i = 0; i < uiOld; ++i) {
    const u32 uiTo = puiMap[i];
    // 0xFFFFFFFF drops the vertex; so does a place past the new arrays.
    if (uiTo >= uiNew) continue;
    if (pkOldVertex != nullptr) pkVertex[uiTo] = pkOldVertex[i];
    if (pkNormal != nullptr) pkNormal[uiTo] = pkOldNormal[i];
    if (pkColor != nullptr) pkColor[uiTo] = pkOldColor[i];
    if (pkTexture != nullptr) {
      // Texture sets lie one after another, each as long as the vertex count, so the stride
      // changes with the count. Going from 4 vertices to 3 with vertex 2 moving to 1, its
      // coordinate in set 1 moves from 1 * 4 + 2 = 6 to 1 * 3 + 1 = 4.
      for (u32 s = 0; s < uiSets; ++s) pkTexture[s * uiNew + uiTo] = pkOldTexture[s * uiOld + i];
    }
  }
  // The box tree points into the old arrays, and caches made for the old
  // vertices hold the old order: all of it is made again.
  DeleteCollisionData();
  // Noted before the caches are destroyed, so that only those that existed are made again.
  const bool bWorldVertices = GetWorldVertices() != nullptr;
  const bool bWorldNormals = GetWorldNormals() != nullptr;
  DestroyWorldVertices();
  DestroyWorldNormals();

  pkData->ReplaceArrays(usVertices, pkVertex, pkNormal, pkColor, pkTexture);
  pkData->SetTextureSets(pkTexture != nullptr ? u16(uiSets) : 0);

  // The caches must follow ReplaceArrays, because they are made from the vertices the data holds
  // at that moment.
  if (bWorldVertices) CreateWorldVertices();
  if (bWorldNormals) CreateWorldNormals();
}

void NiRegisterTriangleClasses() {
  // A stream holding one of these classes can be loaded only after its name is registered.
  // Geometry and data are separate objects in the stream, so both need a loader.
  // NiTriShapeDynamicData has no geometry class of its own here.
  NiStream::AddLoader("NiTriStrip", NiTriStrip::Create);
  NiStream::AddLoader("NiTriStripData", NiTriStripData::Create);
  NiStream::AddLoader("NiTriStrips", NiTriStrips::Create);
  NiStream::AddLoader("NiTriStripsData", NiTriStripsData::Create);
  NiStream::AddLoader("NiTriangles", NiTriangles::Create);
  NiStream::AddLoader("NiTrianglesData", NiTrianglesData::Create);
  NiStream::AddLoader("NiLines", NiLines::Create);
  NiStream::AddLoader("NiLinesData", NiLinesData::Create);
  NiStream::AddLoader("NiTriShape", NiTriShape::Create);
  NiStream::AddLoader("NiTriShapeData", NiTriShapeData::Create);
  NiStream::AddLoader("NiTriShapeDynamicData", NiTriShapeDynamicData::Create);
}
