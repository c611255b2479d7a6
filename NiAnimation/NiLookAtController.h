// Turns its target so that one chosen local axis lies on the line to
// another scene object, the look-at object. It has no keys and ignores
// time: every update while active recomputes the target's local rotation
// from the current world positions. Flag bit 4 flips the axis towards the
// object (clear: away from it); bits 5 and 6 choose the axis (0 X, 1 Y,
// 2 Z; 3 leaves the rotation as it was).
//
// The look-at object is not counted: the scene holds it, and an object
// being destroyed is cleared from every look-at controller that names it.
#pragma once

#include "NiMain/NiAVObject.h"
#include "NiMain/NiAVObjectWatcher.h"
#include "NiMain/NiTimeController.h"

class NiLookAtController : public NiTimeController {
  NiDeclareRTTI

      public : static constexpr u16 kFlipMask = 0x0010;
  static constexpr u16 kAxisMask = 0x0060;
  static constexpr u16 kAxisShift = 5;
  enum Axis : u16 { X = 0, Y = 1, Z = 2 };

  NiLookAtController();
  ~NiLookAtController() override;

  static NiObject* Create();

  bool GetFlip() const { return (GetFlags() & kFlipMask) != 0; }
  void SetFlip(bool bFlip) { SetFlags(u16(bFlip ? GetFlags() | kFlipMask : GetFlags() & ~kFlipMask)); }
  u16 GetAxis() const { return u16((GetFlags() & kAxisMask) >> kAxisShift); }
  void SetAxis(u16 usAxis) { SetFlags(u16((GetFlags() & ~kAxisMask) | ((usAxis << kAxisShift) & kAxisMask))); }
  NiAVObject* GetLookAt() const { return m_pLookAt; }
  void SetLookAt(NiAVObject* pkObject) { m_pLookAt = pkObject; }

  // A new controller looking at the same object (FixUpClone moves it to
  // that object's clone when the clone map has one).
  NiObject* NewClone() override;
  void FixUpClone() override;
  // Record: the controller part (carrying flip and axis), then the look-at
  // object's link id.
  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  // The controller part, then a look-at object on both sides (equal) or on
  // neither; flip and axis are not compared.
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  void Update(f32 fTime) override;
  bool AnimatesTransform() const override { return true; }
  // The target is a scene object.
  bool TargetIsValid() const override;

  // Called through the watcher as a scene object is destroyed.
  void ForgetObject(const NiAVObject* pkObject) {
    if (m_pLookAt == pkObject) m_pLookAt = nullptr;
  }

 private:
  NiAVObject* m_pLookAt = nullptr;
  NiAVObjectWatch<NiLookAtController> m_kWatch{this};
};
