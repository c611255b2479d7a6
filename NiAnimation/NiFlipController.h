// Plays a flip-book: one map slot of a texturing property shows one source
// texture after another, each for a fixed key time (the delta), from the
// start of the flip sequence on. The key range runs from the flip start
// over n x delta; the cycle type loops, reverses or clamps it.
#pragma once

#include "NiMain/NiSourceTexture.h"
#include "NiMain/NiTArray.h"
#include "NiMain/NiTimeController.h"

class NiFlipController : public NiTimeController {
  NiDeclareRTTI

      public : NiFlipController() = default;
  ~NiFlipController() override;

  static NiObject* Create();

  // Stores the texture at the index, first growing the list to exactly
  // index + 1 slots when the index lies beyond it; then the duration.
  void SetTexture(NiSourceTexture* pkTexture, u32 uiIndex);
  // Null at or beyond the list's size.
  NiSourceTexture* GetTexture(u32 uiIndex) const { return m_kTextures.GetAt(uiIndex); }
  u32 GetTextureCount() const { return m_kTextures.GetSize(); }
  // Duration = delta x n, the high key time = flip start + duration, and an
  // index past the list back to 0.
  void UpdateDuration();
  void SetStartTime(f32 fTime);
  void SetDelta(f32 fDelta);
  f32 GetFlipStartTime() const { return m_fFlipStartTime; }
  f32 GetDelta() const { return m_fDelta; }
  f32 GetDuration() const { return m_fDuration; }
  u32 GetIndex() const { return m_uiIndex; }
  u32 GetAffectedMap() const { return m_uiAffectedMap; }
  void SetAffectedMap(u32 uiMap) { m_uiAffectedMap = uiMap; }

  // A new controller sharing the textures, flipping the same slot.
  NiObject* NewClone() override;
  // Record: the controller part, the affected map (u32), the flip start and
  // delta (f32), the texture count and one link id per slot. The links are
  // taken whatever the target, so the objects after this one link right.
  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  // The controller part, the affected map, the flip start, duration and
  // delta; the textures are not compared.
  bool Equals(const NiObject* pkObject) const override;

  void Update(f32 fTime) override;
  // The target is a texturing property.
  bool TargetIsValid() const override;

  // The index for a float quotient: truncated toward zero with the values
  // a signed 32-bit integer cannot hold saturated (NaN as the most negative
  // value), then read as unsigned.
  static u32 IndexFromQuotient(f32 fQuotient);

 private:
  NiTArray<NiRefPtr<NiSourceTexture>> m_kTextures{1, 1};
  u32 m_uiIndex = 0;
  u32 m_uiAffectedMap = 0;
  f32 m_fFlipStartTime = FLT_MAX;
  f32 m_fDuration = 0.0f;
  f32 m_fDelta = 1.0f / 30.0f;
};
