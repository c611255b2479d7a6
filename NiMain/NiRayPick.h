// A ray pick: which scene objects a ray from a point in a direction meets
// below a target. The query carries the options, the target and the hit
// records; the traversal is each scene object's PickRay (nodes test their
// world bound and descend, geometry tests its triangles). Not a counted
// object: its user makes it on the stack or the heap.
#pragma once

#include "NiMain/NiAVObject.h"
#include "NiMain/NiPoint2.h"
#include "NiMain/NiTArray.h"

// One hit, made by the object that reports it and freed by the query. A
// record made at bound level has only its object (and a zero colour).
struct NiRayPickRecord {
  MAVO_ALLOC_OPERATORS

  NiRefPtr<NiAVObject> m_spObject;
  NiPoint3 m_kIntersect;
  f32 m_fDistance = 0.0f;
  u16 m_usTriangleIndex = 0;
  u16 m_ausVertexIndex[3] = {0, 0, 0};
  NiPoint2 m_kTexture;
  NiPoint3 m_kNormal;
  f32 m_afColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class NiRayPick {
 public:
  MAVO_ALLOC_OPERATORS

  enum FindMode : u32 { FIND_ALL = 0, FIND_FIRST = 1 };

  NiRayPick() = default;
  ~NiRayPick();
  NiRayPick(const NiRayPick&) = delete;
  NiRayPick& operator=(const NiRayPick&) = delete;

  // Runs the pick from the target (append 0 clears earlier results first);
  // true when the ray hit something and a record is present. Sorted picks
  // come out closest first, first-hit sorted picks keep only the closest.
  bool PickObjects(const NiPoint3& kOrigin, const NiPoint3& kDirection, bool bAppend = false);
  // Frees every record; later records fill the slots from index 0 up.
  void ClearResults();
  // Records a hit: the lowest empty slot, else appended.
  void AddRecord(NiRayPickRecord* pkRecord);

  const NiTArray<NiRayPickRecord*>& GetResults() const { return m_kResults; }
  u32 GetResultCount() const { return m_kResults.GetEffectiveSize(); }
  NiRayPickRecord* GetLastRecord() const { return m_pkLastRecord; }
  void SetTarget(NiAVObject* pkTarget) { m_spTarget = pkTarget; }
  NiAVObject* GetTarget() const { return m_spTarget; }

  // Options (each 0 or 1).
  u32 m_eFindMode = FIND_ALL;
  u32 m_bUnsorted = 0;
  u32 m_bTestTriangles = 1;
  u32 m_bWorldCoordinates = 1;
  u32 m_bFrontFacesOnly = 1;
  u32 m_bSkipAppCulled = 0;
  u32 m_bUseCollisionTrees = 0;

 private:
  static void FreeRecord(NiRayPickRecord* pkRecord) { delete pkRecord; }

  NiRefPtr<NiAVObject> m_spTarget;
  NiTArray<NiRayPickRecord*> m_kResults{1, 1};
  NiRayPickRecord* m_pkLastRecord = nullptr;

 public:
  // What geometry adds to its records.
  u32 m_bWantTextureCoords = 0;
  u32 m_bWantNormal = 0;
  u32 m_bSmoothNormal = 0;
  u32 m_bWantColour = 0;
};
