// A node that turns its subtree towards the camera each time it is
// displayed. The mode (flag bits 10-12) says how: face the camera's plane
// keeping upright, turn about the model's up axis only, face it rigidly, or
// face the camera's position (upright or rigid). The model faces along its
// +z axis with +y up. Updates leave the world rotation unturned and widen
// the world bound to hold the subtree in every orientation; each display
// turns the node for the camera at hand and updates the subtree again with
// the last update's time.
#pragma once

#include "NiMain/NiNode.h"

class NiBillboardNode : public NiNode {
  NiDeclareRTTI

      public : static constexpr u16 MODE_MASK = 0x1C00;
  static constexpr u32 MODE_SHIFT = 10;
  enum FaceMode : u32 {
    ALWAYS_FACE_CAMERA = 0,
    ROTATE_ABOUT_UP = 1,
    RIGID_FACE_CAMERA = 2,
    ALWAYS_FACE_CENTER = 3,
    RIGID_FACE_CENTER = 4,
  };

  NiBillboardNode() { SetMode(ROTATE_ABOUT_UP); }
  ~NiBillboardNode() override = default;

  static NiObject* Create() { return MAVO_NEW NiBillboardNode; }
  NiObject* NewClone() override;

  // Old files keep the mode in bits 10-11 only: their flags are moved to
  // the current layout.
  void ReadFromStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  void UpdateDownward(f32 fTime, bool bUpdateControllers) override;
  void UpdateSelectiveDownward(f32 fTime) override;
  void UpdateRigidDownward(f32 fTime) override;
  // Widens the bound to a sphere about the node's origin (with at least one
  // child); the children's bounds are not merged again.
  void RecomputeWorldBound() override;
  // Turns the node for the camera, updates the subtree, then culls it.
  void Display(NiCamera* pkCamera) override;

  u32 GetMode() const { return u32(GetFlags() & MODE_MASK) >> MODE_SHIFT; }
  void SetMode(u32 uiMode) { SetFlags(u16((GetFlags() & ~MODE_MASK) | ((uiMode << MODE_SHIFT) & MODE_MASK))); }

 private:
  // The turn B (in node space) for the camera; the identity when no turn
  // can be made.
  NiMatrix3 ComputeFacing(NiCamera* pkCamera) const;

  f32 m_fLastUpdateTime = 0.0f;
  u32 m_uiLastUpdateControllers = 1;
};
