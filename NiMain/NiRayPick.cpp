/*
 * Owns the hit records of a pick and orders or thins them once the traversal is over. PickObjects
 * passes the query itself to the target's PickRay, and AddRecord collects the hits. Slots may be
 * empty, so each pass over them has to allow for null.
 */
#include "NiMain/NiRayPick.h"

NiRayPick::~NiRayPick() { ClearResults(); }

void NiRayPick::ClearResults() {
  // The loop depends on RemoveAt emptying a slot without moving the later ones down.
  for (u32 i = 0; i < m_kResults.GetSize(); ++i) FreeRecord(m_kResults.RemoveAt(i));
  m_pkLastRecord = nullptr;
}

void NiRayPick::AddRecord(NiRayPickRecord* pkRecord) {
  if (pkRecord == nullptr) return;
  m_pkLastRecord = pkRecord;
  for (u32 i = 0; i < m_kResults.GetSize(); ++i) {
    if (m_kResults.GetAt(i) == nullptr) {
      m_kResults.SetAt(i, pkRecord);
      return;
    }
  }
  m_kResults.Add(pkRecord);
}

bool NiRayPick::PickObjects(const NiPoint3& kOrigin, const NiPoint3& kDirection, bool bAppend) {
  if (!bAppend) ClearResults();
  if (m_spTarget == nullptr) return false;
  const bool bHit = m_spTarget->PickRay(kOrigin, kDirection, *this);
  if (!bHit || GetResultCount() == 0) return false;
  // Bound-level records keep distance 0, so without triangle tests there is nothing to sort by. On
  // this path a first-hit pick can return several records.
  if (m_bUnsorted || !m_bTestTriangles || GetResultCount() < 2) return true;

  const u32 uiSize = m_kResults.GetSize();
  NiRayPickRecord** ppkSlots = m_kResults.GetBase();
  if (m_eFindMode == FIND_ALL) {
    // Exchange sort over the slots, closest first; empty slots stay put.
    for (u32 i = 0; i < uiSize; ++i) {
      if (ppkSlots[i] == nullptr) continue;
      for (u32 j = i + 1; j < uiSize; ++j) {
        if (ppkSlots[j] != nullptr && ppkSlots[j]->m_fDistance < ppkSlots[i]->m_fDistance) {
          std::swap(ppkSlots[i], ppkSlots[j]);
        }
      }
    }
    return true;
  }

  // First hit: keep only the closest in slot 0; on equal distances the
  // record in the lower slot stays.
  NiRayPickRecord* pkBest = m_kResults.RemoveAt(0);
  // With bAppend set, records of earlier picks compete here too. Distances 5, 3, 3 keep the first
  // 3 and free the others.
  for (u32 i = 1; i < m_kResults.GetSize(); ++i) {
    NiRayPickRecord* pkRecord = m_kResults.RemoveAt(i);
    if (pkRecord == nullptr) continue;
    if (pkBest == nullptr || pkRecord->m_fDistance < pkBest->m_fDistance) {
      FreeRecord(pkBest);
      pkBest = pkRecord;
    } else {
      FreeRecord(pkRecord);
    }
  }
  m_kResults.SetAtAndGrow(0, pkBest);
  // The last added record may just have been freed, so the pointer moves to the survivor.
  m_pkLastRecord = pkBest;
  return true;
}
