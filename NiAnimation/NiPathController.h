// Moves a scene object along a curve: the keys of a position data object are
// the curve, their times its parameter; a float data object says, over
// animation time, where on the curve the object is. Options: constant speed
// (the percentage is a share of the arc length), turning the object to
// follow the curve (with the curve's own frame or an upright one, normal
// smoothing around the keys, a flipped frame, a chosen forward axis) and
// banking about the tangent.
#pragma once

#include "NiAnimation/NiFloatData.h"
#include "NiAnimation/NiPosData.h"
#include "NiMain/NiMatrix3.h"
#include "NiMain/NiTimeController.h"

class NiPathController : public NiTimeController {
  NiDeclareRTTI

      public :
      // Option bits of the flag word.
      static constexpr u16 kLengthStaleMask = 0x0010;
  static constexpr u16 kOpenPathMask = 0x0020;
  static constexpr u16 kCurveFrameMask = 0x0040;
  static constexpr u16 kBankMask = 0x0080;
  static constexpr u16 kConstantSpeedMask = 0x0100;
  static constexpr u16 kFollowMask = 0x0200;
  static constexpr u16 kFlipMask = 0x0400;
  static constexpr u16 kOptionMask = 0x07F0;

  explicit NiPathController(NiPosData* pkPathData = nullptr, NiFloatData* pkPctData = nullptr);
  ~NiPathController() override;

  static NiObject* Create();

  NiPosData* GetPathData() const { return m_spPathData; }
  NiFloatData* GetPctData() const { return m_spPctData; }
  void SetPathData(NiPosData* pkData) { m_spPathData = pkData; }
  void SetPctData(NiFloatData* pkData) { m_spPctData = pkData; }

  bool GetOption(u16 usMask) const { return (GetFlags() & usMask) != 0; }
  void SetOption(u16 usMask, bool bSet) { SetFlags(u16(bSet ? (GetFlags() | usMask) : (GetFlags() & ~usMask))); }
  f32 GetMaxBankAngle() const { return m_fMaxBankAngle; }
  void SetMaxBankAngle(f32 fAngle) { m_fMaxBankAngle = fAngle; }
  f32 GetSmoothing() const { return m_fSmoothing; }
  void SetSmoothing(f32 fSmoothing) { m_fSmoothing = fSmoothing; }
  s16 GetFollowAxis() const { return m_sFollowAxis; }
  void SetFollowAxis(s16 sAxis) { m_sFollowAxis = sAxis; }
  s32 GetBankDir() const { return m_iBankDir; }
  void SetBankDir(s32 iDir) { m_iBankDir = iDir; }
  f32 GetTotalLength() const { return m_fTotalLength; }
  const f32* GetLengths() const { return m_pfLengths; }

  // The segment (first key, first key + 1) and the parameter in it for a
  // percentage: by key time, or by arc length with constant speed. Each
  // segment is visited at most once: a percentage that matches none (not a
  // number, keys out of order) gives segment 0 at u = 0.
  void FindSegment(f32 fPct, u32& uiKey, f32& fU);
  void FindSegmentConstantSpeed(f32 fPct, u32& uiKey, f32& fU);
  // The total arc length, building the length table once.
  f32 ComputePathLength();
  void RefreshPathLength();
  f32 SegmentSpeed(u32 uiKey, f32 fU) const;
  f32 SegmentLength(u32 uiKey, f32 fU) const;
  NiPoint3 ComputePosition(u32 uiKey, f32 fU) const;
  // False (kRotate untouched) where the curve has no tangent.
  bool ComputeRotation(u32 uiKey, f32 fU, NiMatrix3& kRotate) const;

  NiObject* NewClone() override;
  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  void Update(f32 fTime) override;
  bool AnimatesTransform() const override { return true; }
  bool TargetIsValid() const override;

 private:
  u32 GetNumPathKeys() const { return m_spPathData != nullptr ? m_spPathData->GetNumKeys() : 0; }
  // The curve's frame at (key, u); false where it has no tangent.
  bool Frame(u32 uiKey, f32 fU, NiPoint3& kT, NiPoint3& kN, NiPoint3& kB, f32& fCurvature) const;

  u32 m_uiLastPathIdx = 0;
  u32 m_uiLastPctIdx = 0;
  NiRefPtr<NiPosData> m_spPathData;
  NiRefPtr<NiFloatData> m_spPctData;
  f32* m_pfLengths = nullptr;
  f32 m_fTotalLength = -1.0f;
  f32 m_fMaxBankAngle = 0.0f;
  f32 m_fSmoothing = 0.0f;
  s16 m_sFollowAxis = 0;
  s32 m_iBankDir = 1;
};
