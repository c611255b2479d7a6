// The base of every animation controller. A controller sits in a chain
// owned by its target (a named object) and turns the application time into
// its own key time by its frequency, phase, key range and cycle type before
// applying its animated value to the target.
#pragma once

#include <cfloat>

#include "NiMain/NiLiveListLink.h"
#include "NiMain/NiObject.h"

class NiObjectNET;

class NiTimeController : public NiObject {
  NiDeclareRTTI

      public : enum AnimType : u16 {
        APP_TIME = 0,
        APP_INIT = 1
      };
  // 3 is not used; it folds like CLAMP.
  enum CycleType : u16 { LOOP = 0, REVERSE = 1, CLAMP = 2 };

  // A part of a controller's time line: begin, end and whether it loops.
  struct TimeRange {
    f32 m_fBegin;
    f32 m_fEnd;
    u32 m_uiLoop;
  };

  // Flag bits: bit 0 the anim type, bits 1 and 2 the cycle type, bit 3
  // active.
  static constexpr u16 kAnimTypeMask = 0x0001;
  static constexpr u16 kCycleTypeMask = 0x0006;
  static constexpr u16 kCycleTypeShift = 1;
  static constexpr u16 kActiveMask = 0x0008;
  // The value of the start, last and scaled times before they are set.
  static constexpr f32 kUnset = -FLT_MAX;

  NiTimeController();
  ~NiTimeController() override;

  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  // Same class, anim and cycle types, frequency, phase, key range, and a
  // target on both sides or on neither.
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  void FixUpClone() override;
  // A target read from a file must hold the controller in its own chain
  // (which it does whenever the controller was aimed with SetTarget); any
  // other target is refused, reported on the debug console and cleared.
  void FinishLoading() override;

  virtual void Start(f32 fTime);
  virtual void Stop();
  virtual void Update(f32 fTime) = 0;
  // Moves the controller from its old target's chain to the head of the
  // new target's chain.
  virtual void SetTarget(NiObjectNET* pkTarget);
  virtual bool AnimatesTransform() const { return false; }
  // The key time for an application time.
  virtual f32 ScaleTime(f32 fTime);
  virtual void ApplyDeferred() {}
  virtual NiTimeController* ExtractTimeRange(const TimeRange&) { return nullptr; }
  virtual void AddKeysAtTimes(const TimeRange&) {}
  virtual bool TargetIsValid() const = 0;

  u16 GetFlags() const { return m_usFlags; }
  void SetFlags(u16 usFlags) { m_usFlags = usFlags; }
  AnimType GetAnimType() const { return AnimType(m_usFlags & kAnimTypeMask); }
  void SetAnimType(AnimType eType) { m_usFlags = u16((m_usFlags & ~kAnimTypeMask) | (eType & kAnimTypeMask)); }
  u16 GetCycleType() const { return u16((m_usFlags & kCycleTypeMask) >> kCycleTypeShift); }
  void SetCycleType(u16 usType) {
    m_usFlags = u16((m_usFlags & ~kCycleTypeMask) | ((usType << kCycleTypeShift) & kCycleTypeMask));
  }
  bool GetActive() const { return (m_usFlags & kActiveMask) != 0; }
  void SetActive(bool bActive) { m_usFlags = u16(bActive ? m_usFlags | kActiveMask : m_usFlags & ~kActiveMask); }

  f32 GetFrequency() const { return m_fFrequency; }
  void SetFrequency(f32 fFrequency) { m_fFrequency = fFrequency; }
  f32 GetPhase() const { return m_fPhase; }
  void SetPhase(f32 fPhase) { m_fPhase = fPhase; }
  f32 GetBeginKeyTime() const { return m_fLoKeyTime; }
  f32 GetEndKeyTime() const { return m_fHiKeyTime; }
  void SetKeyRange(f32 fLo, f32 fHi) {
    m_fLoKeyTime = fLo;
    m_fHiKeyTime = fHi;
  }
  f32 GetStartTime() const { return m_fStartTime; }
  f32 GetLastTime() const { return m_fLastTime; }
  f32 GetAccumulatedTime() const { return m_fAccumulatedTime; }
  f32 GetScaledTime() const { return m_fScaledTime; }
  void SetScaledTime(f32 fTime) { m_fScaledTime = fTime; }
  bool GetComputesScaledTime() const { return m_uiComputesScaledTime != 0; }
  void SetComputesScaledTime(bool bComputes) { m_uiComputesScaledTime = bComputes ? 1 : 0; }

  NiObjectNET* GetTarget() const { return m_pTarget; }
  NiTimeController* GetNext() const { return m_spNext; }
  void SetNext(NiTimeController* pkNext) { m_spNext = pkNext; }

  // Clears the target of every live controller that names pkTarget: the
  // target pointer holds no reference, so an object going away calls it.
  static void ForgetTarget(const NiObjectNET* pkTarget);

  // Controllers from first along the next links (0 for null).
  static u32 CountChain(const NiTimeController* pkFirst);
  // The timing of a controller cut out of source for a time range.
  static void CopyTimingForRange(const NiTimeController* pkSource, NiTimeController* pkDest, const TimeRange& kRange);

 protected:
  // The base part of every controller's NewClone: this is the source.
  void CopyMembersTo(NiTimeController* pkClone);
  // What every Update does first: true when the controller has a target, is
  // active, sees a new time and, when it scales its own time, a new key
  // time (stored in the scaled time).
  bool PassesUpdateGate(f32 fTime);

 private:
  u16 m_usFlags = kActiveMask | (CLAMP << kCycleTypeShift);
  f32 m_fFrequency = 1.0f;
  f32 m_fPhase = 0.0f;
  f32 m_fLoKeyTime = FLT_MAX;
  f32 m_fHiKeyTime = -FLT_MAX;
  f32 m_fStartTime = kUnset;
  f32 m_fLastTime = kUnset;
  f32 m_fAccumulatedTime = 0.0f;
  f32 m_fScaledTime = kUnset;
  u32 m_uiComputesScaledTime = 1;
  NiObjectNET* m_pTarget = nullptr;
  NiRefPtr<NiTimeController> m_spNext;
  NiLiveListLink<NiTimeController> m_kLiveLink{this};
};
