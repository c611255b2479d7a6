// Scrolls and tiles one texture-coordinate set of a geometry from the four
// float tracks of its UV data. The update only notes that the key time
// moved on; the rewrite happens when the geometry is about to be drawn, so
// several updates between two draws cost one rewrite and an object not
// drawn is not rewritten.
//
// The rewrite computes every coordinate from a copy of the set as it was
// before the first rewrite (made again when the target's data object or
// its vertex count changes): u = U tiling x (u0 - 0.5) + 0.5 - U offset,
// v = V tiling x (v0 - 0.5) + 0.5 + V offset. Undoing the last values
// instead would divide by a tiling of 0 and lose the coordinates for good.
#pragma once

#include "NiAnimation/NiUVData.h"
#include "NiMain/NiGeometryData.h"
#include "NiMain/NiTimeController.h"

class NiUVController : public NiTimeController {
  NiDeclareRTTI

      public : explicit NiUVController(NiUVData* pkData = nullptr)
      : m_spUVData(pkData) {}
  ~NiUVController() override;

  static NiObject* Create();

  NiUVData* GetUVData() const { return m_spUVData; }
  void SetUVData(NiUVData* pkData) { m_spUVData = pkData; }
  u16 GetTextureSet() const { return m_usTextureSet; }
  void SetTextureSet(u16 usSet) { m_usTextureSet = usSet; }
  bool GetUVsPending() const { return m_uiUVsPending != 0; }

  // The key range from the first and last keys of every track with keys.
  void UpdateKeyTimeRange();

  // A new controller sharing the data and rewriting the same set.
  NiObject* NewClone() override;
  // Record: the controller part, the texture set (u16), the data's link id.
  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  // The controller part, the same set and equal data (none on both sides
  // counts as equal).
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  // Marks a rewrite pending at every new key time.
  void Update(f32 fTime) override;
  // Resets the data's last-applied values (the new target's coordinates are
  // taken as untransformed), then moves to the new target.
  void SetTarget(NiObjectNET* pkTarget) override;
  // The pending rewrite; a set the geometry does not have keeps it pending.
  void ApplyDeferred() override;
  // The target is a geometry.
  bool TargetIsValid() const override;

 private:
  // The coordinates before the first rewrite of this data's set; null when
  // the set has no coordinates.
  const NiPoint2* OriginalCoordinates(NiGeometryData* pkData, NiPoint2* pkCurrent);
  void DropOriginals();

  u32 m_auiLastIdx[4] = {0, 0, 0, 0};  // U offset, U tiling, V offset, V tiling
  u16 m_usTextureSet = 0;
  NiRefPtr<NiUVData> m_spUVData;
  u32 m_uiUVsPending = 0;
  // The copy the rewrite starts from, and what it was taken of.
  NiPoint2* m_pkOriginals = nullptr;
  NiRefPtr<NiGeometryData> m_spOriginalsOf;
  u16 m_usOriginalCount = 0;
  u16 m_usOriginalSet = 0;
};
