// Small stand-ins for the scene graph tests: properties of every type id,
// a geometry leaf with a model bound and scripted ray hits, a controller that
// counts its updates, a light, a camera, a collision volume, and a builder of
// NIF files as bytes.
#pragma once

#include <string>
#include <vector>

#include "NiMain/NiBoundingVolume.h"
#include "NiMain/NiCamera.h"
#include "NiMain/NiDynamicEffect.h"
#include "NiMain/NiDynamicEffectState.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiProperty.h"
#include "NiMain/NiRayPick.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTimeController.h"

// A property of any type id ("NiTestProperty" in files); the record adds
// one u32 value after the base record.
class NiTestProperty : public NiProperty {
  NiDeclareRTTI

      public : explicit NiTestProperty(u32 uiType = 0, u32 uiValue = 0)
      : m_uiType(uiType), m_uiValue(uiValue) {}
  static NiObject* Create() { return MAVO_NEW NiTestProperty; }
  NiObject* NewClone() override;
  u32 GetType() const override { return m_uiType; }
  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;

  u32 m_uiType;
  u32 m_uiValue;
};

// A geometry leaf ("NiTestGeometry"): its world bound is its model bound
// placed by the world transform; it keeps the property and effect states it
// is handed, counts its displays and reports the ray hits scripted for it.
class NiTestGeometry : public NiAVObject {
  NiDeclareRTTI

      public : static NiObject*
               Create() {
    return MAVO_NEW NiTestGeometry;
  }
  NiObject* NewClone() override;

  void RecomputeWorldBound() override;
  void ApplyPropertyStateDownward(NiPropertyState* pkState) override;
  void ApplyEffectStateDownward(NiDynamicEffectState* pkState) override;
  NiRefPtr<NiPropertyState> GetCurrentPropertyState() override { return m_spPropertyState; }
  NiRefPtr<NiDynamicEffectState> GetCurrentEffectState() override { return m_spEffectState; }
  void Display(NiCamera*) override { ++m_iDisplayed; }
  bool PickRay(const NiPoint3& kOrigin, const NiPoint3& kDirection, NiRayPick& kPick) override;
  void ApplyTransform(const NiMatrix3& kRotate, const NiPoint3& kTranslate, bool bInParentSpace) override;

  NiBound m_kModelBound{NiPoint3(0.0f, 0.0f, 0.0f), 1.0f};
  NiRefPtr<NiPropertyState> m_spPropertyState;
  NiRefPtr<NiDynamicEffectState> m_spEffectState;
  int m_iDisplayed = 0;
  std::vector<f32> m_kHitDistances;  // one record per distance
  NiMatrix3 m_kAppliedRotate;
  NiPoint3 m_kAppliedTranslate;
  int m_iApplied = 0;
};

// A controller that logs "name" into a shared trace on every update.
class NiTestSceneController : public NiTimeController {
  NiDeclareRTTI

      public : static NiObject*
               Create() {
    return MAVO_NEW NiTestSceneController;
  }
  NiObject* NewClone() override;
  void Update(f32 fTime) override;
  bool TargetIsValid() const override { return true; }
  bool AnimatesTransform() const override { return m_bTransform; }

  bool m_bTransform = false;
  std::string m_kTag;
  f32 m_fLastUpdate = -1.0f;
  static std::vector<std::string>* ms_pkTrace;
};

// A light of a chosen effect type.
class NiTestLight : public NiDynamicEffect {
  NiDeclareRTTI

      public : explicit NiTestLight(u32 uiType = AMBIENT_LIGHT)
      : m_uiType(uiType) {}
  static NiObject* Create() { return MAVO_NEW NiTestLight; }
  NiObject* NewClone() override;
  u32 GetEffectType() const override { return m_uiType; }
  u32 m_uiType;
};

class NiTestCamera : public NiCamera {
  NiDeclareRTTI

      public : NiObject*
               NewClone() override {
    return MAVO_NEW NiTestCamera;
  }
};

// A collision volume of kind 1 holding one value; its world form is the
// value plus the world translation's x.
class NiTestVolume : public NiBoundingVolume {
 public:
  explicit NiTestVolume(f32 fValue = 0.0f) : m_fValue(fValue) { ++ms_iLive; }
  ~NiTestVolume() override { --ms_iLive; }
  u32 GetType() const override { return 1; }
  void UpdateWorldData(const NiBoundingVolume& kModel, const NiTransformRecord& kWorld) override {
    m_fValue = static_cast<const NiTestVolume&>(kModel).m_fValue + kWorld.m_kTranslate.x;
  }
  NiBoundingVolume* Create() const override { return MAVO_NEW NiTestVolume; }
  NiBoundingVolume* Clone() const override { return MAVO_NEW NiTestVolume(m_fValue); }
  void WriteToStream(NiStream& kStream) const override;
  bool operator!=(const NiBoundingVolume& kOther) const override {
    return m_fValue != static_cast<const NiTestVolume&>(kOther).m_fValue;
  }
  void AddViewerStrings(const char* pcLabel, NiTArray<char*>* pkStrings) const override;
  static NiBoundingVolume* Load(NiStream& kStream);

  f32 m_fValue;
  static int ms_iLive;
};

// Loaders, default properties (one NiTestProperty per type id) and the
// volume loader; idempotent.
void NiRegisterSceneTestClasses();

// The description of an object as texts.
std::vector<std::string> NiSceneViewerLines(NiObject* pkObject);

// A NIF file as bytes, little-endian.
class NiSceneBytes {
 public:
  NiSceneBytes& Raw(const std::string& kText) {
    m_kBytes.insert(m_kBytes.end(), kText.begin(), kText.end());
    return *this;
  }
  NiSceneBytes& U8(u8 v) {
    m_kBytes.push_back(v);
    return *this;
  }
  NiSceneBytes& U16(u16 v) { return U8(u8(v)).U8(u8(v >> 8)); }
  NiSceneBytes& U32(u32 v) { return U16(u16(v)).U16(u16(v >> 16)); }
  NiSceneBytes& F32(f32 f);
  NiSceneBytes& Str(const std::string& kText) { return U32(u32(kText.size())).Raw(kText); }
  NiSceneBytes& Header(u32 uiVersion, u32 uiCount) {
    return Raw("Zarmindale File Format, Version 4.2.1.0\n").U32(uiVersion).U32(uiCount);
  }
  // The named-object part: no name, no extra data, no controller.
  NiSceneBytes& Unnamed() { return U32(0).U32(NiStream::kNullLink).U32(NiStream::kNullLink); }
  // The named part (no extra data, no controller) and the scene-object
  // part with identity placement, the given flags, property links and the
  // has-volume field of the version's width.
  NiSceneBytes& AVObject(u32 uiVersion, u16 usFlags, const std::vector<u32>& kProperties, const std::string& kName = "",
                         bool bHasVolume = false);
  std::vector<u8> m_kBytes;
};
