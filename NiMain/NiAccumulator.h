// The renderer's sorter. While a camera culls its scene, every geometry that
// survives asks the renderer whether to draw now or later; an accumulator
// that takes a geometry draws it after the whole scene has been culled, in
// its own order. An accumulator works for one camera at a time: idle (no
// camera), accumulating after a successful start, idle again after finish.
#pragma once

#include "NiMain/NiObject.h"

class NiAVObject;
class NiCamera;

class NiAccumulator : public NiObject {
  NiDeclareRTTI

      public : NiAccumulator() = default;
  ~NiAccumulator() override = default;

  // False when already accumulating (nothing changes then); else the camera
  // is kept (no reference) and true answered.
  virtual bool StartAccumulating(NiCamera* pkCamera);
  // Back to idle.
  virtual void FinishAccumulating();
  // True when the accumulator keeps the geometry to draw it later.
  virtual bool TakeObject(NiAVObject* pkGeometry) = 0;

  NiCamera* GetCamera() const { return m_pkCamera; }

 protected:
  NiCamera* m_pkCamera = nullptr;
};
