/*
 * Displays a subtree with the renderer's accumulator swapped according to the sorting mode, and
 * clones, saves and compares the node together with its own accumulator. In a file the accumulator
 * is a link: its id is read with the record and becomes a pointer in ResolveLinks.
 */
#include "NiMain/NiSortAdjustNode.h"

#include "NiMain/NiCamera.h"
#include "NiMain/NiRenderer.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiSortAdjustNode, NiNode);

NiObject* NiSortAdjustNode::NewClone() {
  NiSortAdjustNode* pkClone = MAVO_NEW NiSortAdjustNode;
  if (pkClone == nullptr) return nullptr;
  CopyMembersTo(pkClone);
  pkClone->m_eSortingMode = m_eSortingMode;
  if (m_spAccumulator != nullptr) pkClone->m_spAccumulator = NiKindCast<NiAccumulator>(m_spAccumulator->NewClone());
  return pkClone;
}

void NiSortAdjustNode::Display(NiCamera* pkCamera) {
  NiRenderer* pkRenderer = pkCamera->GetRenderer();
  if (pkRenderer == nullptr) {
    NiNode::Display(pkCamera);
    return;
  }
  // The counted pointer keeps the renderer's accumulator alive while another takes its place.
  // Nested nodes unwind level by level, because each puts back what it found.
  const NiRefPtr<NiAccumulator> spSaved = pkRenderer->GetAccumulator();
  if (m_eSortingMode == SORTING_OFF) {
    pkRenderer->SetAccumulator(nullptr);
    NiNode::Display(pkCamera);
  } else if (m_eSortingMode == SORTING_SUBSORT) {
    pkRenderer->SetAccumulator(m_spAccumulator);
    // FinishAccumulating runs only after a successful start. Without an accumulator, or when the
    // start is refused, the subtree is drawn with none, as under SORTING_OFF.
    if (m_spAccumulator != nullptr && m_spAccumulator->StartAccumulating(pkCamera)) {
      NiNode::Display(pkCamera);
      m_spAccumulator->FinishAccumulating();
    } else {
      pkRenderer->SetAccumulator(nullptr);
      NiNode::Display(pkCamera);
    }
  } else {
    // Reached for SORTING_INHERIT and also for a value outside the enum, since the mode is a plain
    // u32.
    NiNode::Display(pkCamera);
  }
  pkRenderer->SetAccumulator(spSaved);
}

void NiSortAdjustNode::ReadFromStream(NiStream& kStream) {
  NiNode::ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_eSortingMode);
  kStream.ReadLinkID();
}

void NiSortAdjustNode::ResolveLinks(NiStream& kStream) {
  NiNode::ResolveLinks(kStream);
  m_spAccumulator = NiKindCast<NiAccumulator>(kStream.GetNextLinkedObject());
}

bool NiSortAdjustNode::RegisterForSave(NiStream& kStream) {
  if (!NiNode::RegisterForSave(kStream)) return false;
  if (m_spAccumulator != nullptr) m_spAccumulator->RegisterForSave(kStream);
  return true;
}

void NiSortAdjustNode::WriteToStream(NiStream& kStream) {
  NiNode::WriteToStream(kStream);
  NiBinarySave(kStream, m_eSortingMode);
  kStream.WriteLinkID(m_spAccumulator);
}

bool NiSortAdjustNode::Equals(const NiObject* pkObject) const {
  if (!NiNode::Equals(pkObject)) return false;
  const NiSortAdjustNode* pkOther = static_cast<const NiSortAdjustNode*>(pkObject);
  if (m_eSortingMode != pkOther->m_eSortingMode) return false;
  if (m_spAccumulator == nullptr || pkOther->m_spAccumulator == nullptr) {
    return m_spAccumulator == nullptr && pkOther->m_spAccumulator == nullptr;
  }
  return m_spAccumulator->Equals(pkOther->m_spAccumulator);
}
