// The dynamic effects in force at one point of the scene graph. Lights,
// projected lights and projected shadows are kept once each in ascending
// effect index, so equal sets of effects give equal states whatever the
// order they were met in; an environment map and a fog map are kept one
// each. Geometry keeps the state it is handed and shares the last state made
// when it is equal.
//
// A state names its effects without holding them. So that a state kept by
// geometry never names an effect that is gone, every live state is in one
// program-wide chain, and an effect's destruction takes the effect out of
// every state that names it.
#pragma once

#include "NiMain/NiRefPtr.h"
#include "NiMain/NiTSimpleList.h"

class NiDynamicEffect;
class NiTextureEffect;

class NiDynamicEffectState : public NiRefCountedObject {
 public:
  NiDynamicEffectState();
  ~NiDynamicEffectState() override;
  NiDynamicEffectState(const NiDynamicEffectState&) = delete;
  NiDynamicEffectState& operator=(const NiDynamicEffectState&) = delete;

  // Lights go into the light list by index (once each). A texture effect
  // sets the texture-effect flag and is filed by its texture mode: the
  // projected-light or projected-shadow list, or as the environment or fog
  // map (replacing the earlier one); an effect of a texture type that is
  // not a texture effect, or of an unknown mode, goes nowhere. Null is
  // ignored, and the effect's on flag is not looked at.
  void AddEffect(NiDynamicEffect* pkEffect);
  // A new state holding the same effects in the same order.
  NiDynamicEffectState* Copy() const;
  // The same environment and fog maps and the same effects in the same
  // order in each list (false for null; the flag is not compared).
  bool Equals(const NiDynamicEffectState* pkOther) const;

  bool HasTextureEffects() const { return m_uiHasTextureEffects != 0; }

  struct ListItem {
    MAVO_ALLOC_OPERATORS
    ListItem* m_pkNext;
    NiDynamicEffect* m_pkItem;
  };
  const ListItem* GetLightList() const { return m_pkLightList; }
  const ListItem* GetProjLightList() const { return m_pkProjLightList; }
  const ListItem* GetProjShadowList() const { return m_pkProjShadowList; }
  NiTextureEffect* GetEnvironmentMap() const;
  NiTextureEffect* GetFogMap() const;

  // Takes the effect out of every live state (the effect is being
  // destroyed).
  static void ForgetEffect(NiDynamicEffect* pkEffect);

  // The last state made by the effect pass; cleared before and after it.
  static NiRefPtr<NiDynamicEffectState> ms_spLastState;

 private:
  static void SortedInsert(ListItem*& pkList, NiDynamicEffect* pkEffect);
  static void CopyList(const ListItem* pkFrom, ListItem*& pkTo);
  static void FreeList(ListItem*& pkList);
  static bool ListsEqual(const ListItem* pkA, const ListItem* pkB);
  static void RemoveFromList(ListItem*& pkList, const NiDynamicEffect* pkEffect);

  u32 m_uiHasTextureEffects = 0;
  ListItem* m_pkLightList = nullptr;
  ListItem* m_pkProjLightList = nullptr;
  ListItem* m_pkProjShadowList = nullptr;
  // Texture effects, kept by their effect part.
  NiDynamicEffect* m_pkEnvMap = nullptr;
  NiDynamicEffect* m_pkFogMap = nullptr;

  // The chain of live states.
  NiDynamicEffectState* m_pkPrevLive = nullptr;
  NiDynamicEffectState* m_pkNextLive = nullptr;
  static NiDynamicEffectState* ms_pkLiveHead;
};
