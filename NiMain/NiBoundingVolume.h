// The collision volume that a scene object may carry beside its bounding
// sphere: an abstract interface whose kinds (ids 0 to 5) the collision
// system installs. A scene object owns one model volume and one world volume
// made from it, and reaches the kinds only through the operations below and
// the dispatch tables behind the static functions (NiBoundingVolumeHooks).
// While no kind is installed, every bound-level test falls back to the
// bounding spheres.
#pragma once

#include "NiMain/NiBound.h"
#include "NiMain/NiTArray.h"
#include "NiMain/NiTransformRecord.h"
#include "engine/Mem/MAVONew.h"

class NiStream;

class NiBoundingVolume {
 public:
  MAVO_ALLOC_OPERATORS

  static constexpr u32 kTypeCount = 6;

  virtual ~NiBoundingVolume() = default;

  // The kind, 0 to 5.
  virtual u32 GetType() const = 0;
  // This (world) volume from a model volume of the same kind placed by a
  // world transform.
  virtual void UpdateWorldData(const NiBoundingVolume& kModel, const NiTransformRecord& kWorld) = 0;
  // A new volume of the same kind (its contents to be filled by an update).
  virtual NiBoundingVolume* Create() const = 0;
  // A copy of this volume.
  virtual NiBoundingVolume* Clone() const = 0;
  // The kind as a u32, then the kind's own data.
  virtual void WriteToStream(NiStream& kStream) const = 0;
  // True when the two volumes differ.
  virtual bool operator!=(const NiBoundingVolume& kOther) const = 0;
  // One viewer line for the volume under the given label.
  virtual void AddViewerStrings(const char* pcLabel, NiTArray<char*>* pkStrings) const = 0;

  // The dispatch entries the collision system installs.
  using StreamLoader = NiBoundingVolume* (*)(NiStream& kStream);
  using SphereMaker = NiBoundingVolume* (*)(const NiBound& kBound);
  using PairTest = bool (*)(const NiBoundingVolume& kVolume0, const NiPoint3& kVelocity0,
                            const NiBoundingVolume& kVolume1, const NiPoint3& kVelocity1, f32 fSpan);
  using PairFind = bool (*)(const NiBoundingVolume& kVolume0, const NiPoint3& kVelocity0,
                            const NiBoundingVolume& kVolume1, const NiPoint3& kVelocity1, f32 fSpan, f32& fTime,
                            NiPoint3& kContact, bool bComputeNormals, NiPoint3& kNormal0, NiPoint3& kNormal1);
  // A volume against a moving triangle (three world corners).
  using TriangleTest = bool (*)(const NiBoundingVolume& kVolume, const NiPoint3& kVelocity, const NiPoint3& kP0,
                                const NiPoint3& kP1, const NiPoint3& kP2, const NiPoint3& kTriangleVelocity, f32 fSpan);
  using TriangleFind = bool (*)(const NiBoundingVolume& kVolume, const NiPoint3& kVelocity, const NiPoint3& kP0,
                                const NiPoint3& kP1, const NiPoint3& kP2, const NiPoint3& kTriangleVelocity, f32 fSpan,
                                f32& fTime, NiPoint3& kContact, bool bComputeNormals, NiPoint3& kVolumeNormal,
                                NiPoint3& kTriangleNormal);
  // Makes a model volume from a vertex array.
  using CreateHook = NiBoundingVolume* (*)(u32 uiVertices, const NiPoint3* pkVertices);

  // Reads the kind (u32); null for a kind above 5 or one without a loader.
  static NiBoundingVolume* CreateFromStream(NiStream& kStream);
  // A sphere volume around a bound, or null when no maker is installed.
  static NiBoundingVolume* MakeSphere(const NiBound& kBound);
  // The entry of the pair of kinds, else the exchanged pair's with the two
  // sides exchanged; false when neither exists or a volume is missing.
  static bool TestPair(const NiBoundingVolume* pkVolume0, const NiPoint3& kVelocity0, const NiBoundingVolume* pkVolume1,
                       const NiPoint3& kVelocity1, f32 fSpan);
  static bool FindPair(const NiBoundingVolume* pkVolume0, const NiPoint3& kVelocity0, const NiBoundingVolume* pkVolume1,
                       const NiPoint3& kVelocity1, f32 fSpan, f32& fTime, NiPoint3& kContact, bool bComputeNormals,
                       NiPoint3& kNormal0, NiPoint3& kNormal1);
  // The triangle entry of the volume's kind; false when it has none.
  static bool TestByType(const NiBoundingVolume* pkVolume, const NiPoint3& kVelocity, const NiPoint3& kP0,
                         const NiPoint3& kP1, const NiPoint3& kP2, const NiPoint3& kTriangleVelocity, f32 fSpan);
  static bool FindByType(const NiBoundingVolume* pkVolume, const NiPoint3& kVelocity, const NiPoint3& kP0,
                         const NiPoint3& kP1, const NiPoint3& kP2, const NiPoint3& kTriangleVelocity, f32 fSpan,
                         f32& fTime, NiPoint3& kContact, bool bComputeNormals, NiPoint3& kVolumeNormal,
                         NiPoint3& kTriangleNormal);
  // The create hook's volume for the vertices, or null without a hook.
  static NiBoundingVolume* CallCreateHook(u32 uiVertices, const NiPoint3* pkVertices);
};

// The dispatch tables the collision system fills, by kind (0 to 5); nothing
// in the program fills them yet. An unset entry: no volume of that kind is
// read, made or tested. Tests that fill them keep the whole struct in a
// zmtest::HooksGuard.
struct NiBoundingVolumeHooks {
  static constexpr u32 kTypeCount = NiBoundingVolume::kTypeCount;
  NiBoundingVolume::StreamLoader streamLoaders[kTypeCount] = {};
  NiBoundingVolume::SphereMaker sphereMaker = nullptr;
  // [kind of the first volume][kind of the second]
  NiBoundingVolume::PairTest pairTests[kTypeCount][kTypeCount] = {};
  NiBoundingVolume::PairFind pairFinds[kTypeCount][kTypeCount] = {};
  NiBoundingVolume::TriangleTest triangleTests[kTypeCount] = {};
  NiBoundingVolume::TriangleFind triangleFinds[kTypeCount] = {};
  NiBoundingVolume::CreateHook create = nullptr;
};
NiBoundingVolumeHooks& NiGetBoundingVolumeHooks();
