// The dynamic effects in force at one point of the scene graph. Lights are
// kept once each in ascending effect index, so equal sets of lights give
// equal states whatever the order they were met in. Geometry keeps the
// state it is handed and shares the last state made when it is equal.
#pragma once

#include "NiMain/NiRefPtr.h"
#include "NiMain/NiTSimpleList.h"

class NiDynamicEffect;

class NiDynamicEffectState : public NiRefCountedObject {
 public:
  NiDynamicEffectState() = default;
  ~NiDynamicEffectState() override;
  NiDynamicEffectState(const NiDynamicEffectState&) = delete;
  NiDynamicEffectState& operator=(const NiDynamicEffectState&) = delete;

  // Lights go into the light list by index (once each); any other effect
  // sets the texture-effect flag.
  void AddEffect(NiDynamicEffect* pkEffect);
  // A new state holding the same effects in the same order.
  NiDynamicEffectState* Copy() const;
  // The same lights in the same order (false for null).
  bool Equals(const NiDynamicEffectState* pkOther) const;

  bool HasTextureEffects() const { return m_uiHasTextureEffects != 0; }

  struct ListItem {
    MAVO_ALLOC_OPERATORS
    ListItem* m_pkNext;
    NiDynamicEffect* m_pkItem;
  };
  const ListItem* GetLightList() const { return m_pkLightList; }

  // The last state made by the effect pass; cleared before and after it.
  static NiRefPtr<NiDynamicEffectState> ms_spLastState;

 private:
  static void SortedInsert(ListItem*& pkList, NiDynamicEffect* pkEffect);
  static void CopyList(const ListItem* pkFrom, ListItem*& pkTo);
  static void FreeList(ListItem*& pkList);
  static bool ListsEqual(const ListItem* pkA, const ListItem* pkB);

  u32 m_uiHasTextureEffects = 0;
  ListItem* m_pkLightList = nullptr;
};
