/*
 * Keeps a texture projection and a plane in model space and derives their world-space forms from
 * the effect's world transform. UpdateWorldTransform triggers that derivation, so a change to the
 * model values or the coordinate mode shows in the world values only after the next update.
 * Streams carry the model values alone. Loading takes two steps: ReadFromStream reads the fields
 * and the texture's link ID, and ResolveLinks later turns the link into the texture.
 */
#include "NiMain/NiTextureEffect.h"

#include "NiMain/NiRenderer.h"
#include "NiMain/NiTexturingProperty.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiTextureEffect, NiDynamicEffect);

namespace {
constexpr u32 kVersionNoTrailingPad = 0x04010010;  // 4.1.0.16: no dropped 2-byte value after K

const char* const kTextureModeNames[] = {"PROJECTED_LIGHT", "PROJECTED_SHADOW", "ENVIRONMENT_MAP", "FOG_MAP"};
const char* const kCoordModeNames[] = {"WORLD_PARALLEL", "WORLD_PERSPECTIVE", "SPHERE_MAP", "SPECULAR_CUBE_MAP",
                                       "DIFFUSE_CUBE_MAP"};
}  // namespace

NiTextureEffect::NiTextureEffect() = default;

NiTextureEffect::~NiTextureEffect() {
  // Renderers are told while the effect still has its texture; the reference is dropped only
  // afterwards.
  NiRenderer::PurgeEffectDataAll(this);
  m_spTexture = nullptr;
}

NiObject* NiTextureEffect::NewClone() {
  NiTextureEffect* pkClone = MAVO_NEW NiTextureEffect;
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}

// The clone refers to the same texture, not to a copy of it. The world projection is not copied
// here, as UpdateWorldProjection derives it; the world plane is.
void NiTextureEffect::CopyMembersTo(NiTextureEffect* pkClone) {
  NiDynamicEffect::CopyMembersTo(pkClone);
  pkClone->m_kModelProjMat = m_kModelProjMat;
  pkClone->m_kModelProjTrans = m_kModelProjTrans;
  pkClone->m_spTexture = m_spTexture;
  pkClone->m_eFilter = m_eFilter;
  pkClone->m_eClamp = m_eClamp;
  pkClone->m_eTextureMode = m_eTextureMode;
  pkClone->m_eCoordMode = m_eCoordMode;
  pkClone->m_bPlaneEnable = m_bPlaneEnable;
  pkClone->m_kModelPlane = m_kModelPlane;
  pkClone->m_kWorldPlane = m_kWorldPlane;
  pkClone->m_sL = m_sL;
  pkClone->m_sK = m_sK;
}

void NiTextureEffect::UpdateWorldTransform() {
  // The base goes first because the projection is computed from the world rotation, translation
  // and scale it updates.
  NiDynamicEffect::UpdateWorldTransform();
  UpdateWorldProjection();
}

void NiTextureEffect::UpdateWorldProjection() {
  const NiMatrix3& kRotate = GetWorldRotate();
  const NiPoint3& kTranslate = GetWorldTranslate();
  const f32 fScale = GetWorldScale();
  // Sphere mapping uses the rotation alone and ignores the model projection. Without rotation a
  // direction (x, y, z) maps to (0.5 + 0.5z, 0.5 - 0.5y), so unit directions stay within 0 to 1.
  if (m_eCoordMode == SPHERE_MAP) {
    // Half the third column, minus half the second column, as rows.
    const NiPoint3 kRow0 = kRotate.GetColumn(2) * 0.5f;
    const NiPoint3 kRow1 = kRotate.GetColumn(1) * -0.5f;
    m_kWorldProjMat = NiMatrix3(kRow0.x, kRow0.y, kRow0.z, kRow1.x, kRow1.y, kRow1.z, 0.0f, 0.0f, 0.0f);
    m_kWorldProjTrans = NiPoint3(0.5f, 0.5f, 0.0f);
  } else {
    // A world point's projection equals the model projection of the
    // point's model-space position.
    m_kWorldProjMat = (m_kModelProjMat * kRotate.Transpose()).Scaled(1.0f / fScale);
    // Taking the mapped translation off here saves subtracting it from each point. With identity
    // matrices, scale 2 and translation (10, 0, 0), world point (14, 0, 0) gives 7 - 5 = 2, its
    // model-space x. The scale must not be zero, and the transpose undoes the rotation only while
    // that matrix is a pure rotation.
    m_kWorldProjTrans = m_kModelProjTrans - m_kWorldProjMat.TimesVector(kTranslate);
  }
  // The plane is the set of points whose dot product with the normal equals the constant. Normal
  // (1, 0, 0) and constant 3, under scale 2 and translation (10, 0, 0), give 10 + 6 = 16, which is
  // where model point (3, 0, 0) lands.
  m_kWorldPlane.m_kNormal = kRotate.TimesVector(m_kModelPlane.m_kNormal);
  m_kWorldPlane.m_fConstant = m_kWorldPlane.m_kNormal.Dot(kTranslate) + fScale * m_kModelPlane.m_fConstant;
  // Raised on every call, even when the results are the same as before.
  IncRevisionID();
}

// The order and width of these reads are the file format; WriteToStream must keep the same
// sequence.
void NiTextureEffect::ReadFromStream(NiStream& kStream) {
  NiDynamicEffect::ReadFromStream(kStream);
  m_kModelProjMat.ReadFromStream(kStream);
  m_kModelProjTrans.ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_eFilter);
  NiBinaryLoad(kStream, m_eClamp);
  NiBinaryLoad(kStream, m_eTextureMode);
  NiBinaryLoad(kStream, m_eCoordMode);
  // Only the ID is taken here, at its place between the coordinate mode and the plane flag.
  kStream.ReadLinkID();
  NiBinaryLoad(kStream, m_bPlaneEnable);
  m_kModelPlane.ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_sL);
  NiBinaryLoad(kStream, m_sK);
  // Older streams hold two more bytes here; left unread, they would shift whatever is read next.
  if (kStream.GetVersion() < kVersionNoTrailingPad) {
    s16 sDropped = 0;
    NiBinaryLoad(kStream, sDropped);
  }
}

void NiTextureEffect::ResolveLinks(NiStream& kStream) {
  NiDynamicEffect::ResolveLinks(kStream);
  // Linked objects are handed out in sequence, so the base must have fetched its own before this
  // call.
  m_spTexture = NiTexturingProperty::AsTexture(kStream.GetNextLinkedObject());
}

bool NiTextureEffect::RegisterForSave(NiStream& kStream) {
  // When the base declines, the texture is not registered through this effect either.
  if (!NiDynamicEffect::RegisterForSave(kStream)) return false;
  if (m_spTexture != nullptr) m_spTexture->RegisterForSave(kStream);
  return true;
}

void NiTextureEffect::WriteToStream(NiStream& kStream) {
  NiDynamicEffect::WriteToStream(kStream);
  m_kModelProjMat.WriteToStream(kStream);
  m_kModelProjTrans.WriteToStream(kStream);
  NiBinarySave(kStream, m_eFilter);
  NiBinarySave(kStream, m_eClamp);
  NiBinarySave(kStream, m_eTextureMode);
  NiBinarySave(kStream, m_eCoordMode);
  kStream.WriteLinkID(m_spTexture);
  NiBinarySave(kStream, m_bPlaneEnable);
  m_kModelPlane.WriteToStream(kStream);
  NiBinarySave(kStream, m_sL);
  NiBinarySave(kStream, m_sK);
}

bool NiTextureEffect::Equals(const NiObject* pkObject) const {
  if (!NiDynamicEffect::Equals(pkObject)) return false;
  // The cast relies on the base comparison having accepted the object first. The texture and the
  // derived world values take no part, so effects that differ only in their texture compare equal.
  const NiTextureEffect* pkOther = static_cast<const NiTextureEffect*>(pkObject);
  return m_kModelProjMat == pkOther->m_kModelProjMat && m_kModelProjTrans == pkOther->m_kModelProjTrans &&
         m_eFilter == pkOther->m_eFilter && m_eClamp == pkOther->m_eClamp &&
         m_eTextureMode == pkOther->m_eTextureMode && m_eCoordMode == pkOther->m_eCoordMode &&
         m_bPlaneEnable == pkOther->m_bPlaneEnable && m_kModelPlane.m_kNormal == pkOther->m_kModelPlane.m_kNormal &&
         m_kModelPlane.m_fConstant == pkOther->m_kModelPlane.m_fConstant && m_sL == pkOther->m_sL &&
         m_sK == pkOther->m_sK;
}

void NiTextureEffect::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiDynamicEffect::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiTextureEffect::ms_kRTTI.GetName()));
  pkStrings->Add(m_kModelProjMat.GetViewerString("m_kModelProjMat"));
  pkStrings->Add(m_kModelProjTrans.GetViewerString("m_kModelProjTrans"));
  pkStrings->Add(NiProperty::GetEnumViewerString("m_eTextureMode", m_eTextureMode, kTextureModeNames,
                                                 sizeof(kTextureModeNames) / sizeof(kTextureModeNames[0])));
  // Filter and clamp names come from the texturing property's tables, while the two mode lists are
  // local to this class.
  pkStrings->Add(NiProperty::GetEnumViewerString("m_eFilter", m_eFilter, NiTexturingPropertyMap::kFilterNames,
                                                 NiTexturingPropertyMap::kFilterModeCount));
  pkStrings->Add(NiProperty::GetEnumViewerString("m_eClamp", m_eClamp, NiTexturingPropertyMap::kClampNames,
                                                 NiTexturingPropertyMap::kClampModeCount));
  pkStrings->Add(NiProperty::GetEnumViewerString("m_eCoordMode", m_eCoordMode, kCoordModeNames,
                                                 sizeof(kCoordModeNames) / sizeof(kCoordModeNames[0])));
  pkStrings->Add(NiGetViewerString("m_bPlaneEnable", m_bPlaneEnable));
  pkStrings->Add(m_kModelPlane.GetViewerString("m_kModelPlane"));
  pkStrings->Add(NiGetViewerString("m_sL", m_sL));
  pkStrings->Add(NiGetViewerString("m_sK", m_sK));
}
