// The drawable leaf of the scene graph. It keeps the property and effect
// states it is drawn with, a reference to its vertex data (shared with its
// clones), an optional skin instance, and two world-space caches (vertices,
// normals) that the collision code reads. The caches are refreshed lazily:
// a world-transform update only marks them dirty, and the next update call
// from a consumer recomputes them.
#pragma once

#include "NiMain/NiAVObject.h"
#include "NiMain/NiDynamicEffectState.h"
#include "NiMain/NiGeometryData.h"
#include "NiMain/NiSkinInstance.h"

class NiRenderer;

class NiGeometry : public NiAVObject {
  NiDeclareRTTI

      public : explicit NiGeometry(NiGeometryData* pkModelData);
  NiGeometry();
  ~NiGeometry() override;

  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  void FixUpClone() override;

  // Bakes the transform into the model positions and normals (the local
  // transform stays); bInParentSpace gives it in the parent's space.
  void ApplyTransform(const NiMatrix3& kRotate, const NiPoint3& kTranslate, bool bInParentSpace) override;
  void CreateWorldVertices() override;
  void UpdateWorldVertices() override;
  void DestroyWorldVertices() override;
  void CreateWorldNormals() override;
  void UpdateWorldNormals() override;
  void DestroyWorldNormals() override;
  // A skinned geometry needs selective, non-rigid updates.
  void SetSelectiveUpdateFlags(bool& bSelectiveUpdate, bool bTransformsChange, bool& bRigid) override;
  void ApplyPropertyStateDownward(NiPropertyState* pkState) override;
  // Equal effect states become one shared object (the pass's last state).
  void ApplyEffectStateDownward(NiDynamicEffectState* pkState) override;
  NiRefPtr<NiPropertyState> GetCurrentPropertyState() override { return m_spPropertyState; }
  NiRefPtr<NiDynamicEffectState> GetCurrentEffectState() override { return m_spEffectState; }
  void RecomputeWorldBound() override;
  // The world transform, then both caches marked dirty.
  void UpdateWorldTransform() override;

  // The model data's arrays (texture coordinates: all sets). The model data
  // must be set.
  virtual NiPoint3* GetVertices() const { return m_spModelData->GetVertices(); }
  virtual NiPoint3* GetNormals() const { return m_spModelData->GetNormals(); }
  virtual NiColorRGBA* GetColors() const { return m_spModelData->GetColors(); }
  virtual NiPoint2* GetTextureCoordinates() const { return m_spModelData->GetTextures(); }
  // Replaces the data (null is ignored); existing caches follow a new
  // vertex count and are refreshed.
  virtual void SetModelData(NiGeometryData* pkModelData);
  virtual NiGeometryData* GetModelData() const { return m_spModelData; }
  virtual void CalculateNormals() { m_spModelData->CalculateNormals(); }

  NiPropertyState* GetPropertyState() const { return m_spPropertyState; }
  NiDynamicEffectState* GetEffectState() const { return m_spEffectState; }
  NiSkinInstance* GetSkinInstance() const { return m_spSkinInstance; }
  void SetSkinInstance(NiSkinInstance* pkSkinInstance) { m_spSkinInstance = pkSkinInstance; }
  NiPoint3* GetWorldVertices() const { return m_pkWorldVertex; }
  NiPoint3* GetWorldNormals() const { return m_pkWorldNormal; }
  bool GetWorldVerticesDirty() const { return m_bWorldVerticesDirty; }
  bool GetWorldNormalsDirty() const { return m_bWorldNormalsDirty; }

 protected:
  // The member copy of every derived class's NewClone: the data is shared.
  void CopyMembersTo(NiGeometry* pkClone);
  // The display steps every concrete class shares: hands this geometry's
  // states to the camera's renderer; answers null when the renderer's
  // accumulator keeps the geometry for sorted drawing (or there is no
  // renderer); else runs the controllers' display-time work, sends the cull
  // planes and answers the renderer for the class's draw operation.
  NiRenderer* PrepareDisplay(NiCamera* pkCamera);

 private:
  NiRefPtr<NiPropertyState> m_spPropertyState;
  NiRefPtr<NiDynamicEffectState> m_spEffectState;
  NiRefPtr<NiGeometryData> m_spModelData;
  NiRefPtr<NiSkinInstance> m_spSkinInstance;
  NiPoint3* m_pkWorldVertex = nullptr;
  NiPoint3* m_pkWorldNormal = nullptr;
  u32 m_bWorldVerticesDirty = 0;
  u32 m_bWorldNormalsDirty = 0;
};
