#include "NiMain/NiDynamicEffectState.h"

#include "NiMain/NiDynamicEffect.h"

NiRefPtr<NiDynamicEffectState> NiDynamicEffectState::ms_spLastState;

NiDynamicEffectState::~NiDynamicEffectState() { FreeList(m_pkLightList); }

void NiDynamicEffectState::AddEffect(NiDynamicEffect* pkEffect) {
  if (pkEffect == nullptr) return;
  if (pkEffect->GetEffectType() <= NiDynamicEffect::SPOT_LIGHT) {
    SortedInsert(m_pkLightList, pkEffect);
  } else {
    m_uiHasTextureEffects = 1;
  }
}

NiDynamicEffectState* NiDynamicEffectState::Copy() const {
  NiDynamicEffectState* pkCopy = MAVO_NEW NiDynamicEffectState;
  pkCopy->m_uiHasTextureEffects = m_uiHasTextureEffects;
  CopyList(m_pkLightList, pkCopy->m_pkLightList);
  return pkCopy;
}

bool NiDynamicEffectState::Equals(const NiDynamicEffectState* pkOther) const {
  return pkOther != nullptr && ListsEqual(m_pkLightList, pkOther->m_pkLightList);
}

void NiDynamicEffectState::SortedInsert(ListItem*& pkList, NiDynamicEffect* pkEffect) {
  const s32 iIndex = pkEffect->GetIndex();
  if (pkList == nullptr || iIndex < pkList->m_pkItem->GetIndex()) {
    pkList = MAVO_NEW ListItem{pkList, pkEffect};
    return;
  }
  ListItem* pkAt = pkList;
  while (pkAt->m_pkNext != nullptr && pkAt->m_pkNext->m_pkItem->GetIndex() < iIndex) pkAt = pkAt->m_pkNext;
  if (pkAt->m_pkItem->GetIndex() == iIndex) return;
  if (pkAt->m_pkNext != nullptr && pkAt->m_pkNext->m_pkItem->GetIndex() == iIndex) return;
  pkAt->m_pkNext = MAVO_NEW ListItem{pkAt->m_pkNext, pkEffect};
}

void NiDynamicEffectState::CopyList(const ListItem* pkFrom, ListItem*& pkTo) {
  ListItem** ppkTail = &pkTo;
  for (; pkFrom != nullptr; pkFrom = pkFrom->m_pkNext) {
    *ppkTail = MAVO_NEW ListItem{nullptr, pkFrom->m_pkItem};
    ppkTail = &(*ppkTail)->m_pkNext;
  }
}

void NiDynamicEffectState::FreeList(ListItem*& pkList) {
  while (ListItem* pkItem = pkList) {
    pkList = pkItem->m_pkNext;
    delete pkItem;
  }
}

bool NiDynamicEffectState::ListsEqual(const ListItem* pkA, const ListItem* pkB) {
  for (; pkA != nullptr && pkB != nullptr; pkA = pkA->m_pkNext, pkB = pkB->m_pkNext) {
    if (pkA->m_pkItem != pkB->m_pkItem) return false;
  }
  return pkA == nullptr && pkB == nullptr;
}
