// The dynamic effect that lays a texture over the geometry it affects: a
// projected light, a projected shadow, an environment map or a fog map. It
// carries a projection from model space into texture coordinates and an
// optional clipping plane, both carried into world space at every
// world-transform update (which also counts as a change for renderers).
// Effect states file it by its texture mode.
#pragma once

#include "NiMain/NiDynamicEffect.h"
#include "NiMain/NiMatrix3.h"
#include "NiMain/NiPlane.h"
#include "NiMain/NiTexture.h"

class NiTextureEffect : public NiDynamicEffect {
  NiDeclareRTTI

      public : enum TextureMode : u32 {
        PROJECTED_LIGHT = 0,
        PROJECTED_SHADOW = 1,
        ENVIRONMENT_MAP = 2,
        FOG_MAP = 3
      };
  enum CoordMode : u32 {
    WORLD_PARALLEL = 0,
    WORLD_PERSPECTIVE = 1,
    SPHERE_MAP = 2,
    SPECULAR_CUBE_MAP = 3,
    DIFFUSE_CUBE_MAP = 4,
  };

  NiTextureEffect();
  // Every renderer drops its data for the effect, then the texture is let go.
  ~NiTextureEffect() override;

  static NiObject* Create() { return MAVO_NEW NiTextureEffect; }
  NiObject* NewClone() override;

  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  // The texture is not compared.
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  u32 GetEffectType() const override { return TEXTURE_EFFECT; }
  // The world placement, then the world projection and plane.
  void UpdateWorldTransform() override;
  // The world projection and world clipping plane from the current world
  // placement; the revision goes up by one.
  void UpdateWorldProjection();

  u32 GetTextureMode() const { return m_eTextureMode; }
  NiTexture* GetTexture() const { return m_spTexture; }
  void SetTexture(NiTexture* pkTexture) { m_spTexture = pkTexture; }
  const NiMatrix3& GetWorldProjectionMatrix() const { return m_kWorldProjMat; }
  const NiPoint3& GetWorldProjectionTranslation() const { return m_kWorldProjTrans; }
  const NiPlane& GetWorldClippingPlane() const { return m_kWorldPlane; }

  // The member copy of NewClone.
  void CopyMembersTo(NiTextureEffect* pkClone);

  // Fields in record order. The public ones are set directly by their
  // owners; a change of the projection, the coordinate mode or the model
  // plane shows at the next world update.
  NiMatrix3 m_kModelProjMat = NiMatrix3::kIdentity;
  NiPoint3 m_kModelProjTrans;

 private:
  NiMatrix3 m_kWorldProjMat = NiMatrix3::kIdentity;
  NiPoint3 m_kWorldProjTrans;
  NiRefPtr<NiTexture> m_spTexture;

 public:
  u32 m_eFilter = 0;  // the texturing property's filter modes
  u32 m_eClamp = 3;   // the texturing property's clamp modes
  u32 m_eTextureMode = PROJECTED_LIGHT;
  u32 m_eCoordMode = WORLD_PARALLEL;
  u8 m_bPlaneEnable = 0;
  NiPlane m_kModelPlane{NiPoint3(1.0f, 0.0f, 0.0f), 0.0f};

 private:
  NiPlane m_kWorldPlane{NiPoint3(1.0f, 0.0f, 0.0f), 0.0f};

 public:
  s16 m_sL = 0;
  s16 m_sK = -75;
};
