// An accumulator that keeps every geometry offered to it and draws them
// after culling back to front in depth clusters, each with the camera's
// passed-plane set as it was when the geometry was kept. The item list and
// the sorter's node arrays are reused from frame to frame.
#pragma once

#include "NiMain/NiAccumulator.h"
#include "NiMain/NiClusterSorter.h"
#include "NiMain/NiTList.h"

class NiClusterAccumulator : public NiAccumulator {
  NiDeclareRTTI

      public : NiClusterAccumulator();
  ~NiClusterAccumulator() override;

  static NiObject* Create();
  static void RegisterLoader();
  // A new empty accumulator; nothing kept is copied.
  NiObject* NewClone() override;

  // The base start, then the sorter takes the camera.
  bool StartAccumulating(NiCamera* pkCamera) override;
  // Draws what was kept, empties the list and lets go of the camera.
  void FinishAccumulating() override;
  // Keeps every geometry (false only while idle, when there is no camera
  // whose frame it could be drawn in).
  bool TakeObject(NiAVObject* pkGeometry) override;

  const NiTList<NiAccumulatedObject>& GetItems() const { return *m_pkItems; }
  const NiClusterSorter& GetSorter() const { return m_kSorter; }

 protected:
  // Appends the geometry with the camera's passed-plane set.
  bool Keep(NiAVObject* pkGeometry);

 private:
  NiTList<NiAccumulatedObject>* m_pkItems;
  NiClusterSorter m_kSorter;
};
