/*
 * Gathers geometry while a camera's scene is culled, then at the finish sorts it and passes it to
 * the camera's renderer one object at a time. The sorter's nodes point into the item list, so the
 * list must not change between the sort and the release of the nodes. The camera is held by base
 * class and sorter alike from start to finish.
 */
#include "NiMain/NiClusterAccumulator.h"

#include <cstring>

#include "NiMain/NiCamera.h"
#include "NiMain/NiRenderer.h"
#include "NiMain/NiStream.h"

NiImplementRTTI(NiClusterAccumulator, NiAccumulator);

NiClusterAccumulator::NiClusterAccumulator() : m_pkItems(MAVO_NEW NiTList<NiAccumulatedObject>(2)) {}

NiClusterAccumulator::~NiClusterAccumulator() {
  delete m_pkItems;
  m_pkItems = nullptr;
}

NiObject* NiClusterAccumulator::Create() { return MAVO_NEW NiClusterAccumulator; }

void NiClusterAccumulator::RegisterLoader() { NiStream::AddLoader("NiClusterAccumulator", Create); }

NiObject* NiClusterAccumulator::NewClone() { return MAVO_NEW NiClusterAccumulator; }

bool NiClusterAccumulator::StartAccumulating(NiCamera* pkCamera) {
  if (!NiAccumulator::StartAccumulating(pkCamera)) return false;
  m_kSorter.SetCamera(pkCamera);
  return true;
}

bool NiClusterAccumulator::Keep(NiAVObject* pkGeometry) {
  if (m_pkCamera == nullptr || m_pkItems == nullptr) return false;
  NiAccumulatedObject kItem;
  kItem.m_pkObject = pkGeometry;
  // Copied by value, because the culling descent goes on changing the camera's own four words.
  std::memcpy(kItem.m_auiPassedPlanes, m_pkCamera->GetPassedPlanes(), sizeof(kItem.m_auiPassedPlanes));
  return m_pkItems->AddTail(kItem) != nullptr;
}

bool NiClusterAccumulator::TakeObject(NiAVObject* pkGeometry) { return Keep(pkGeometry); }

void NiClusterAccumulator::FinishAccumulating() {
  if (m_pkCamera == nullptr) return;
  NiCamera* pkCamera = m_pkCamera;
  NiRenderer* pkRenderer = pkCamera->GetRenderer();
  if (m_pkItems != nullptr) {
    m_kSorter.Sort(*m_pkItems);
    m_kSorter.ResetIteration();
    u32* puiPassed = pkCamera->GetPassedPlanes();
    for (const NiAccumulatedObject* pkItem = m_kSorter.Next(); pkItem != nullptr; pkItem = m_kSorter.Next()) {
      // The item's set stands in the camera only during its own draw; restoring the saved words
      // leaves the camera's culling state as it was.
      u32 auiSaved[4];
      std::memcpy(auiSaved, puiPassed, sizeof(auiSaved));
      std::memcpy(puiPassed, pkItem->m_auiPassedPlanes, sizeof(auiSaved));
      if (pkRenderer != nullptr) pkRenderer->RenderAccumulated(pkCamera, pkItem->m_pkObject);
      std::memcpy(puiPassed, auiSaved, sizeof(auiSaved));
    }
    // Nodes hold addresses of list elements, so they go before the list is emptied.
    m_kSorter.ReleaseNodes();
    m_pkItems->RemoveAll();
  }
  m_kSorter.SetCamera(nullptr);
  NiAccumulator::FinishAccumulating();
}
