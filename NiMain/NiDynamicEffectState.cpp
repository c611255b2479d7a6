/*
 * Collects the effects that act on a piece of geometry, sorted into lights, projected lights,
 * projected shadows and one slot each for environment and fog map. The lists hold plain pointers
 * and own only their items, not the effects. Every state therefore links itself into a class-wide
 * chain, which ForgetEffect walks to remove an effect that is being destroyed. Lists are kept in
 * ascending effect index, so that two states can be compared item by item.
 */
#include "NiMain/NiDynamicEffectState.h"

#include "NiMain/NiDynamicEffect.h"
#include "NiMain/NiTextureEffect.h"

NiRefPtr<NiDynamicEffectState> NiDynamicEffectState::ms_spLastState;
NiDynamicEffectState* NiDynamicEffectState::ms_pkLiveHead = nullptr;

NiDynamicEffectState::NiDynamicEffectState() {
  // New states go in at the head, which needs no search; the previous link lets the destructor
  // unlink without walking the chain.
  m_pkNextLive = ms_pkLiveHead;
  if (ms_pkLiveHead != nullptr) ms_pkLiveHead->m_pkPrevLive = this;
  ms_pkLiveHead = this;
}

NiDynamicEffectState::~NiDynamicEffectState() {
  FreeList(m_pkLightList);
  FreeList(m_pkProjLightList);
  FreeList(m_pkProjShadowList);
  // A state without a predecessor is the head, so the class-wide pointer must move on instead.
  if (m_pkPrevLive != nullptr) {
    m_pkPrevLive->m_pkNextLive = m_pkNextLive;
  } else {
    ms_pkLiveHead = m_pkNextLive;
  }
  if (m_pkNextLive != nullptr) m_pkNextLive->m_pkPrevLive = m_pkPrevLive;
}

void NiDynamicEffectState::AddEffect(NiDynamicEffect* pkEffect) {
  if (pkEffect == nullptr) return;
  if (pkEffect->GetEffectType() <= NiDynamicEffect::SPOT_LIGHT) {
    SortedInsert(m_pkLightList, pkEffect);
    return;
  }
  // Set for any effect above the light types, before the cast and the mode decide whether it is
  // filed anywhere.
  m_uiHasTextureEffects = 1;
  NiTextureEffect* pkTexture = NiKindCast<NiTextureEffect>(pkEffect);
  if (pkTexture == nullptr) return;
  switch (pkTexture->GetTextureMode()) {
    case NiTextureEffect::PROJECTED_LIGHT:
      SortedInsert(m_pkProjLightList, pkEffect);
      break;
    case NiTextureEffect::PROJECTED_SHADOW:
      SortedInsert(m_pkProjShadowList, pkEffect);
      break;
    case NiTextureEffect::ENVIRONMENT_MAP:
      // There is one slot, so the environment map added last wins; the fog map works the same way.
      m_pkEnvMap = pkEffect;
      break;
    case NiTextureEffect::FOG_MAP:
      m_pkFogMap = pkEffect;
      break;
    default:
      break;
  }
}

// The static cast holds because AddEffect fills the slot only after NiKindCast succeeded, and Copy
// takes it over unchanged.
NiTextureEffect* NiDynamicEffectState::GetEnvironmentMap() const { return static_cast<NiTextureEffect*>(m_pkEnvMap); }

NiTextureEffect* NiDynamicEffectState::GetFogMap() const { return static_cast<NiTextureEffect*>(m_pkFogMap); }

NiDynamicEffectState* NiDynamicEffectState::Copy() const {
  // The constructor links the copy into the live chain, so ForgetEffect reaches it as well. The
  // effects themselves are shared, not cloned.
  NiDynamicEffectState* pkCopy = MAVO_NEW NiDynamicEffectState;
  if (pkCopy == nullptr) return nullptr;
  pkCopy->m_uiHasTextureEffects = m_uiHasTextureEffects;
  CopyList(m_pkLightList, pkCopy->m_pkLightList);
  CopyList(m_pkProjLightList, pkCopy->m_pkProjLightList);
  CopyList(m_pkProjShadowList, pkCopy->m_pkProjShadowList);
  pkCopy->m_pkEnvMap = m_pkEnvMap;
  pkCopy->m_pkFogMap = m_pkFogMap;
  return pkCopy;
}

bool NiDynamicEffectState::Equals(const NiDynamicEffectState* pkOther) const {
  // Effects are compared by address, so two separate effects with the same settings count as
  // different.
  return pkOther != nullptr && m_pkEnvMap == pkOther->m_pkEnvMap && m_pkFogMap == pkOther->m_pkFogMap &&
         ListsEqual(m_pkLightList, pkOther->m_pkLightList) &&
         ListsEqual(m_pkProjLightList, pkOther->m_pkProjLightList) &&
         ListsEqual(m_pkProjShadowList, pkOther->m_pkProjShadowList);
}

void NiDynamicEffectState::ForgetEffect(NiDynamicEffect* pkEffect) {
  for (NiDynamicEffectState* pkState = ms_pkLiveHead; pkState != nullptr; pkState = pkState->m_pkNextLive) {
    RemoveFromList(pkState->m_pkLightList, pkEffect);
    RemoveFromList(pkState->m_pkProjLightList, pkEffect);
    RemoveFromList(pkState->m_pkProjShadowList, pkEffect);
    if (pkState->m_pkEnvMap == pkEffect) pkState->m_pkEnvMap = nullptr;
    if (pkState->m_pkFogMap == pkEffect) pkState->m_pkFogMap = nullptr;
  }
}

// Keeps the list ascending and free of duplicates: with indices 2, 5 and 9, a 7 stops at 5 and
// goes in behind it, while a second 5 is ignored. If no item can be allocated, the list stays as
// it was.
void NiDynamicEffectState::SortedInsert(ListItem*& pkList, NiDynamicEffect* pkEffect) {
  const s32 iIndex = pkEffect->GetIndex();
  if (pkList == nullptr || iIndex < pkList->m_pkItem->GetIndex()) {
    ListItem* pkItem = MAVO_NEW ListItem{pkList, pkEffect};
    if (pkItem != nullptr) pkList = pkItem;
    return;
  }
  ListItem* pkAt = pkList;
  while (pkAt->m_pkNext != nullptr && pkAt->m_pkNext->m_pkItem->GetIndex() < iIndex) pkAt = pkAt->m_pkNext;
  // The walk looks only at following items, so a match with the first one is caught here and a
  // later match by the next line.
  if (pkAt->m_pkItem->GetIndex() == iIndex) return;
  if (pkAt->m_pkNext != nullptr && pkAt->m_pkNext->m_pkItem->GetIndex() == iIndex) return;
  ListItem* pkItem = MAVO_NEW ListItem{pkAt->m_pkNext, pkEffect};
  if (pkItem != nullptr) pkAt->m_pkNext = pkItem;
}

void NiDynamicEffectState::CopyList(const ListItem* pkFrom, ListItem*& pkTo) {
  // Appending through the tail link keeps the order. pkTo must start empty, as its old head is
  // overwritten; a failed allocation leaves a shorter list that still ends in null.
  ListItem** ppkTail = &pkTo;
  for (; pkFrom != nullptr; pkFrom = pkFrom->m_pkNext) {
    *ppkTail = MAVO_NEW ListItem{nullptr, pkFrom->m_pkItem};
    if (*ppkTail == nullptr) return;
    ppkTail = &(*ppkTail)->m_pkNext;
  }
}

void NiDynamicEffectState::FreeList(ListItem*& pkList) {
  while (ListItem* pkItem = pkList) {
    // The head moves on before the item is deleted, so the caller's pointer ends as null.
    pkList = pkItem->m_pkNext;
    delete pkItem;
  }
}

bool NiDynamicEffectState::ListsEqual(const ListItem* pkA, const ListItem* pkB) {
  for (; pkA != nullptr && pkB != nullptr; pkA = pkA->m_pkNext, pkB = pkB->m_pkNext) {
    if (pkA->m_pkItem != pkB->m_pkItem) return false;
  }
  // Both must run out together; otherwise one list is only the beginning of the other.
  return pkA == nullptr && pkB == nullptr;
}

void NiDynamicEffectState::RemoveFromList(ListItem*& pkList, const NiDynamicEffect* pkEffect) {
  // Walks the links instead of the items, so removing the first item needs no special case. After
  // a removal the link already names the next item and must not advance.
  for (ListItem** ppkAt = &pkList; *ppkAt != nullptr;) {
    ListItem* pkItem = *ppkAt;
    if (pkItem->m_pkItem == pkEffect) {
      *ppkAt = pkItem->m_pkNext;
      delete pkItem;
    } else {
      ppkAt = &pkItem->m_pkNext;
    }
  }
}
