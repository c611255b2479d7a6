// Stand-ins for the geometry tests: a triangle data class with an index
// list ("NiTestTriData" in files) and its geometry ("NiTestTriGeom"), a node
// builder, stand-in box trees and moving-triangle tests installed as the
// collision functions, and a builder of NIF files as bytes.
#pragma once

#include <string>
#include <vector>

#include "NiMain/NiCamera.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiRayPick.h"
#include "NiMain/NiRenderer.h"
#include "NiMain/NiSkinInstance.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTimeController.h"
#include "NiMain/NiTriBasedGeom.h"
#include "tests/support/HooksGuard.h"
#include "tests/support/NullRenderer.h"

// Triangle data over an owned index list (three per triangle); its record
// adds the list after the base record.
class NiTestTriData : public NiTriBasedGeomData {
  NiDeclareRTTI

      public : NiTestTriData() = default;
  // Copies the points and indices into tracked arrays.
  NiTestTriData(const std::vector<NiPoint3>& kPoints, const std::vector<u16>& kIndices);
  ~NiTestTriData() override;
  static NiObject* Create() { return MAVO_NEW NiTestTriData; }
  NiObject* NewClone() override { return nullptr; }

  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  void CalculateNormals() override;
  void GetTriangleIndices(u16 usTriangle, u16& usI0, u16& usI1, u16& usI2) const override;
  void GetIndexData(u16& usPrimitives, u16*& pusLengths, u16*& pusList, u32& uiIndices) const override;
  // Drops the index list as a renderer that baked the data would.
  void DropIndexList() {
    MAVODeleteArray(m_pusList);
    m_pusList = nullptr;
  }
  u16* GetIndexList() const { return m_pusList; }

 private:
  u16* m_pusList = nullptr;
};

class NiTestTriGeom : public NiTriBasedGeom {
  NiDeclareRTTI

      public : explicit NiTestTriGeom(NiTestTriData* pkData = nullptr)
      : NiTriBasedGeom(pkData) {}
  static NiObject* Create() { return MAVO_NEW NiTestTriGeom; }
  NiObject* NewClone() override;
  void CreateCollisionData(u32 uiSplitThreshold) override;
  void GetModelTriangle(u16 usTriangle, NiPoint3*& pkP0, NiPoint3*& pkP1, NiPoint3*& pkP2) override;
  void GetWorldTriangle(u16 usTriangle, NiPoint3*& pkP0, NiPoint3*& pkP1, NiPoint3*& pkP2) override;
  // Draws as a tri shape.
  void Display(NiCamera* pkCamera) override;
};

// A renderer that logs the calls geometry makes ("states", "planes",
// "draw", "purge geometry", "purge partition"). The log is shared by every
// instance.
class NiLoggingRenderer : public zmtest::NullRenderer {
 public:
  bool SetRenderTarget(NiRenderedTexture*) override { return false; }
  void SetStates(NiPropertyState* pkProperties, NiDynamicEffectState* pkEffects) override;
  void DrawTriShape(NiTriShapeData*, NiSkinInstance* pkSkin, const NiTransformRecord& kWorld,
                    const NiBound& kWorldBound) override;
  void SetActivePlanes(u32, u32, u32, u32) override { ms_kLog.push_back("planes"); }
  void PurgeGeometryData(NiGeometryData*) override { ms_kLog.push_back("purge geometry"); }
  void PurgeSkinPartitionData(NiSkinPartition*) override { ms_kLog.push_back("purge partition"); }
  bool CreateRenderTarget(NiRenderedTexture*) override { return false; }

  NiSkinInstance* m_pkDrawnSkin = nullptr;
  NiTransformRecord m_kDrawnWorld;
  NiBound m_kDrawnBound;
  static std::vector<std::string> ms_kLog;
};

// A controller that logs its display-time work as "deferred".
class NiLoggingController : public NiTimeController {
 public:
  NiObject* NewClone() override { return nullptr; }
  void Update(f32) override {}
  bool TargetIsValid() const override { return true; }
  void ApplyDeferred() override { NiLoggingRenderer::ms_kLog.push_back("deferred"); }
};

// A stand-in box tree: it records what the geometry hands it.
struct NiFakeTree {
  u16 m_usTriangles = 0;
  std::vector<u16> m_kIndices;
  const NiPoint3* m_pkModel = nullptr;
  NiPoint3* m_pkWorld = nullptr;
  u32 m_uiSplitThreshold = 0;
  f32 m_fTime = -1.0f;
  NiPoint3 m_kVelocity;
  NiTransformRecord m_kTransform;
  u32 m_uiChangeCount = 0;
};

// What the stand-in collision functions saw; reset by Install.
struct NiFakeCollisionLog {
  int m_iTreesMade = 0;
  int m_iTreesDeleted = 0;
  std::vector<std::string> m_kCalls;  // "test-trees", "find-trees", "pick", "pair"
  int m_iPairsTested = 0;
  s32 m_aiDepth[2] = {0, 0};
  NiAVObject* m_apkFindObjects[4] = {nullptr, nullptr, nullptr, nullptr};
  // Answers of the tree operations.
  int m_iTreeAnswer = 1;
  // Triangles whose world centroids lie closer than this touch.
  f32 m_fTouchDistance = 0.5f;
};

// Installs the stand-in collision functions (or removes them all).
NiFakeCollisionLog& NiInstallFakeCollision();
void NiRemoveCollisionFunctions();
// Keeps the collision hooks for the length of a test: a fixture holds one,
// so that whatever its test installs or removes, the hooks are as before
// the test when it ends.
using NiCollisionHooksGuard = zmtest::HooksGuard<NiTriBasedGeomHooks>;
NiFakeTree* NiAsFakeTree(NiOBBRoot* pkRoot);

// A collision callback that keeps a copy of every report it hears (the
// members, tested objects, time, point and normals as handed over) and
// answers NiFirstContactAnswer() to the first report, 0 to later ones.
struct NiHeardContact {
  NiAVObject* m_pkSelf;
  NiAVObject* m_pkOther;
  NiAVObject* m_pkPart0;
  NiAVObject* m_pkPart1;
  f32 m_fTime;
  NiPoint3 m_kPoint;
  NiPoint3 m_kNormal0;
  NiPoint3 m_kNormal1;
};
int NiListenToContact(NiCollisionRecord* pkRecord);
std::vector<NiHeardContact>& NiHeardContacts();
int& NiFirstContactAnswer();

// Loaders of the skin classes and the stand-ins above; idempotent.
void NiRegisterGeometryTestClasses();

// A unit right triangle in the z = 0 plane facing +z, and a quad of two.
std::vector<NiPoint3> NiUnitTrianglePoints();

// A NIF file as bytes, little-endian.
class NiGeomBytes {
 public:
  NiGeomBytes& Raw(const std::string& kText) {
    m_kBytes.insert(m_kBytes.end(), kText.begin(), kText.end());
    return *this;
  }
  NiGeomBytes& U8(u8 v) {
    m_kBytes.push_back(v);
    return *this;
  }
  NiGeomBytes& U16(u16 v) { return U8(u8(v)).U8(u8(v >> 8)); }
  NiGeomBytes& U32(u32 v) { return U16(u16(v)).U16(u16(v >> 16)); }
  NiGeomBytes& F32(f32 f);
  NiGeomBytes& Floats(const std::vector<f32>& kValues) {
    for (f32 f : kValues) F32(f);
    return *this;
  }
  NiGeomBytes& Str(const std::string& kText) { return U32(u32(kText.size())).Raw(kText); }
  NiGeomBytes& Header(u32 uiVersion, u32 uiCount) {
    return Raw("Zarmindale File Format, Version 4.2.1.0\n").U32(uiVersion).U32(uiCount);
  }
  // The identity transform record: rotation, translation, scale.
  NiGeomBytes& Identity() { return Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}); }
  // The scene-object part of a current file: no name, extra data,
  // controllers or properties; identity placement.
  NiGeomBytes& AVObject();
  NiGeomBytes& Top(const std::vector<u32>& kLinks) {
    U32(u32(kLinks.size()));
    for (u32 uiLink : kLinks) U32(uiLink);
    return *this;
  }
  bool Load(NiStream& kStream) const { return kStream.LoadMemory(m_kBytes.data(), u32(m_kBytes.size())); }
  std::vector<u8> m_kBytes;
};

// Saves the object alone and answers the bytes.
std::vector<u8> NiSaveBytes(NiObject* pkObject);
// The description of an object as texts.
std::vector<std::string> NiGeomViewerLines(NiObject* pkObject);
