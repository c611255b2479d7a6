/*
 * Turns script keywords into the settings of a particle system, keeps those settings in step with
 * its geometry and writes them back as script. Each keyword handler reads its arguments and then
 * stores fields or calls a setter on the object being read. Setters that need geometry store the
 * value first and raise a waiting flag when there is none, and FinishBuild replays the flagged
 * ones once a derived BuildGeometry has attached its geometry. ReleaseGeometry undoes that
 * attachment but keeps the texture and texturing property. The free functions supply the life
 * curves, the blend modes and the render properties shared by the particle effects.
 */
#include "engine/Game/amavogameparticlesys.h"

#include <cstdio>
#include <iterator>

#include "NiMain/NiVertexColorProperty.h"
#include "NiMain/NiZBufferProperty.h"
#include "engine/NDL/MAVONDLScriptOperators.h"
#include "engine/ResManager/MAVOResourceInstanceTexture.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/Token/MAVOToken.h"
#include "platform/os/os.h"

namespace {

// The cast is unchecked: it relies on these handlers standing in the keyword table of this class,
// so the object being read is a particle system.
CAMAVOGameParticleSys* System(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CAMAVOGameParticleSys*>(reader->GetCurrentObject());
}

// Without this limit a particle slightly past its death (t below 0) would run beyond the end
// value, for example to a negative size.
f32 Fraction(f32 t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

// Checks the count before building, so a bad one is reported and leaves the present geometry as it
// was. Like the other handlers here it answers 1 even after an error.
int KeyParticles(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 count = 0;
  if (!MAVOReadScriptWhole(reader, &count)) return 1;
  CAMAVOGameParticleSys* system = System(reader);
  // The limit is virtual: a derived system with a smaller maximum narrows both the check and the
  // message.
  const s32 most = system->GetMaxParticles();
  if (count < 1 || count > most) {
    char expected[48];
    std::snprintf(expected, sizeof(expected), "A particle count from 1 to %d", static_cast<int>(most));
    reader->ReportError(reader->GetCursor(), expected);
    return 1;
  }
  system->BuildGeometry(count);
  return 1;
}

// Reports a missing token as well as one of another kind. An empty string is valid and takes the
// texture off.
int ParticleSysKeyTexture(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOToken* token = reader->NextToken();
  if (token == nullptr || token->GetKind() != MAVO_TOKEN_STRING) {
    reader->ReportError(token, "No string");
    return 1;
  }
  const CMAVOString name = token->GetString();
  System(reader)->SetTexture(name.c_str() != nullptr ? name.c_str() : "");
  return 1;
}

// Three numbers in the order birth, midpoint, end. They go through a local array, so a failed read
// changes none of the sizes.
int KeySize(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 v[3];
  if (!MAVOReadScriptNumbers(reader, v, 3)) return 1;
  CAMAVOGameParticleSys* system = System(reader);
  system->startSize = v[0];
  system->middleSize = v[1];
  system->endSize = v[2];
  return 1;
}

// Twelve numbers, red, green, blue and alpha for birth, midpoint and end in turn. WriteScript must
// keep this order, which is not the order in which the fields are declared.
int ParticleSysKeyColour(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 v[12];
  if (!MAVOReadScriptNumbers(reader, v, 12)) return 1;
  CAMAVOGameParticleSys* system = System(reader);
  system->startColour = NiColorRGBA(v[0], v[1], v[2], v[3]);
  system->middleColour = NiColorRGBA(v[4], v[5], v[6], v[7]);
  system->endColour = NiColorRGBA(v[8], v[9], v[10], v[11]);
  return 1;
}

int KeyAcc(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 v[3];
  if (MAVOReadScriptNumbers(reader, v, 3)) System(reader)->acceleration = NiPoint3(v[0], v[1], v[2]);
  return 1;
}

int ParticleSysKeyBound(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 radius = 0.0f;
  if (MAVOReadScriptNumbers(reader, &radius, 1)) System(reader)->SetBound(radius);
  return 1;
}

int ParticleSysKeyAlpha(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 mode = 0;
  if (MAVOReadScriptWhole(reader, &mode)) System(reader)->SetAlphaMode(mode);
  return 1;
}

int KeyMidpoint(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 fraction = 0.0f;
  if (MAVOReadScriptNumbers(reader, &fraction, 1)) System(reader)->midpoint = fraction;
  return 1;
}

// Giving a height also switches the bounce on. The separate flag is needed because 0 is a usable
// floor height and so cannot mean no bounce.
int KeyBounce(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 height = 0.0f;
  if (!MAVOReadScriptNumbers(reader, &height, 1)) return 1;
  System(reader)->bounceHeight = height;
  System(reader)->bounceOn = 1;
  return 1;
}

// Takes no argument: the word alone sets the flag, so WriteScript leaves the word out when the
// flag is 0.
int KeyOverbrightAlt(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  System(reader)->overbrightalt = 1;
  return 1;
}

// Any number other than 0 becomes 1, because SetAlphaSort takes exactly 1 as sorted.
int KeyAlphaSort(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 sorted = 0;
  if (MAVOReadScriptWhole(reader, &sorted)) System(reader)->SetAlphaSort(sorted != 0 ? 1 : 0);
  return 1;
}

}  // namespace

// ---- Life curves ------------------------------------------

f32 MAVOParticleCurve(f32 start, f32 end, f32 t) { return end + (start - end) * Fraction(t); }

// Two straight pieces that meet at t = m. With start 0, middle 10, end 4 and m 0.25: t = 1 gives
// 0, t = 0.625 gives 10 - 10 * 0.5 = 5, t = 0.25 gives 10, t = 0.125 gives 4 + 6 * 0.5 = 7 and t =
// 0 gives 4. Expects m above 0; midpoint 0 means no middle stage, which is the case of the curve
// without a middle.
f32 MAVOParticleCurve(f32 start, f32 middle, f32 end, f32 t, f32 m) {
  t = Fraction(t);
  // A midpoint of 1 or more leaves every fraction on the first branch, so
  // 1 - m is never a divisor there.
  if (t <= m) return end + (middle - end) * (t / m);
  return middle + (start - middle) * ((t - m) / (1.0f - m));
}

NiColorRGBA MAVOParticleCurve(const NiColorRGBA& start, const NiColorRGBA& end, f32 t) {
  return NiColorRGBA(MAVOParticleCurve(start.r, end.r, t), MAVOParticleCurve(start.g, end.g, t),
                     MAVOParticleCurve(start.b, end.b, t), MAVOParticleCurve(start.a, end.a, t));
}

// The four channels, alpha among them, run separately but share t and m, so they all reach the
// middle colour at the same moment.
NiColorRGBA MAVOParticleCurve(const NiColorRGBA& start, const NiColorRGBA& middle, const NiColorRGBA& end, f32 t,
                              f32 m) {
  return NiColorRGBA(
      MAVOParticleCurve(start.r, middle.r, end.r, t, m), MAVOParticleCurve(start.g, middle.g, end.g, t, m),
      MAVOParticleCurve(start.b, middle.b, end.b, t, m), MAVOParticleCurve(start.a, middle.a, end.a, t, m));
}

// ---- Class and script words -------------------------------------------------

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kParticleSysKeywords[] = {
    {"particles", KeyParticles},
    {"texture", ParticleSysKeyTexture},
    {"size", KeySize},
    {"colour", ParticleSysKeyColour},
    {"acc", KeyAcc},
    {"bound", ParticleSysKeyBound},
    {"alpha", ParticleSysKeyAlpha},
    {"midpoint", KeyMidpoint},
    {"bounce", KeyBounce},
    {"overbrightalt", KeyOverbrightAlt},
    {"alphasort", KeyAlphaSort},
};
// Sized from the keyword list plus one entry, so adding a keyword above needs no change here.
MAVOKelScriptMethod s_particleSysMethods[std::size(kParticleSysKeywords) + 1] = {};

}  // namespace

CMAVOKel* CAMAVOGameParticleSys::Create(CMAVOKelChildList*) { return nullptr; }

void CAMAVOGameParticleSys::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelGame::ms_classId, s_particleSysMethods);
}

void CAMAVOGameParticleSys::RegisterWords() { MAVORegisterScriptWords(s_particleSysMethods, kParticleSysKeywords); }

// ---- The object -------------------------------------------------------------

CAMAVOGameParticleSys::CAMAVOGameParticleSys(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelGame(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
  propagatestage = MAVO_PRESTAGE1;
}

// DestroyGeometry cannot be called from here: the derived part is already gone and the base has no
// body for it. The derived destructor must therefore release the geometry first, while the records
// it draws still exist.
CAMAVOGameParticleSys::~CAMAVOGameParticleSys() {
  m_kTextureName = CMAVOString();
  m_spTexturing = nullptr;
  m_spTexture = nullptr;
  m_spAlpha = nullptr;
  DeleteRecords();
}

CMAVOParticle* CAMAVOGameParticleSys::GetParticle(u32 index) { return m_kParticles.GetAt(index); }

u32 CAMAVOGameParticleSys::GetParticleCount() { return m_kParticles.GetSize(); }

// The mode is stored before anything else, so WriteScript writes back what the script gave, even a
// mode outside 0-4 or one still waiting for a build.
void CAMAVOGameParticleSys::SetAlphaMode(s32 mode) {
  m_iAlphaMode = mode;
  if (m_spAlpha == nullptr) {
    m_bAlphaModeWaiting = true;
    return;
  }
  MAVOSetParticleBlend(m_spAlpha, mode);
}

// The bound is a sphere around the geometry's own origin and is not computed from the particles,
// so the radius has to cover the distance they travel.
void CAMAVOGameParticleSys::SetBound(f32 radius) {
  m_fBoundRadius = radius;
  NiGeometryData* data = m_spGeometry != nullptr ? m_spGeometry->GetModelData() : nullptr;
  if (data == nullptr) {
    m_bBoundWaiting = true;
    return;
  }
  data->SetBound(NiBound(NiPoint3(0.0f, 0.0f, 0.0f), radius));
}

void CAMAVOGameParticleSys::SetAlphaSort(s32 sorted) {
  m_iAlphaSort = sorted;
  if (m_spAlpha == nullptr) {
    m_bAlphaSortWaiting = true;
    return;
  }
  // The flag has the opposite sense: the bit set means not sorted. Only this bit changes, so the
  // blend and test settings held in the same flags survive.
  const u16 flags = m_spAlpha->GetFlags();
  m_spAlpha->SetFlags(sorted == 1 ? u16(flags & ~NiAlphaProperty::NO_SORTER_MASK)
                                  : u16(flags | NiAlphaProperty::NO_SORTER_MASK));
}

// The name is kept even when no texture is found for it, so writing the script back does not lose
// it.
void CAMAVOGameParticleSys::SetTexture(const char* name) {
  m_kTextureName = CMAVOString(name != nullptr ? name : "");
  SetTexture(MAVOFindParticleTexture(m_kTextureName));
}

// Replaces the texture and its property together. Without geometry both are still made and kept
// for a later build. The stored name is not touched, so WriteScript goes on writing the last one
// given by name.
void CAMAVOGameParticleSys::SetTexture(NiTexture* texture) {
  // The caller may pass the texture already held here; this reference keeps it alive while the
  // members below are cleared.
  NiRefPtr<NiTexture> keep = texture;
  if (m_spTexture != nullptr || m_spTexturing != nullptr) {
    // The old property leaves the list before its pointer is dropped, or the geometry would keep
    // it beside the new one.
    if (m_spGeometry != nullptr && m_spTexturing != nullptr) m_spGeometry->GetPropertyList().Remove(m_spTexturing);
    m_spTexturing = nullptr;
    m_spTexture = nullptr;
  }
  // A texture that could not be loaded leaves the system untextured.
  if (texture != nullptr) {
    m_spTexture = texture;
    m_spTexturing = MAVOMakeParticleTexturing(texture);
    if (m_spTexturing != nullptr && m_spGeometry != nullptr) m_spGeometry->GetPropertyList().AddTail(m_spTexturing);
  }
  RefreshProperties();
}

// The reference is taken first, so the geometry is owned even if no parent node takes it. The old
// node is detached before the new geometry is hung in its place.
void CAMAVOGameParticleSys::AttachGeometry(NiGeometry* geometry, const char* nodeName) {
  m_spGeometry = geometry;
  if (nodeName != nullptr) geometry->SetName(nodeName);
  DetachOldNode();
  if (NiNode* parentNode = ParentNode()) {
    parentNode->AddChild(geometry);
  } else {
    ReportOnce("its parent has no node: the particle geometry stays unattached");
  }
  SetNode(geometry);
}

// The build must have set the geometry and the alpha property before this call. A setter that
// still finds none only raises its flag again, and the clearing below would then lose the waiting
// value.
void CAMAVOGameParticleSys::FinishBuild() {
  if (m_bAlphaModeWaiting) SetAlphaMode(m_iAlphaMode);
  if (m_bAlphaSortWaiting) SetAlphaSort(m_iAlphaSort);
  if (m_bBoundWaiting) SetBound(m_fBoundRadius);
  m_bAlphaModeWaiting = m_bAlphaSortWaiting = m_bBoundWaiting = false;
  RefreshProperties();
}

// The array pointers are cleared even when there is no geometry, so nothing can go on using them
// after a release.
void CAMAVOGameParticleSys::ReleaseGeometry() {
  positions = nullptr;
  colours = nullptr;
  sizes = nullptr;
  m_spAlpha = nullptr;
  if (m_spGeometry == nullptr) return;
  // Keeps the geometry alive through the detaching below, since the member and the parent may hold
  // the last other references.
  NiRefPtr<NiGeometry> geometry = m_spGeometry;
  m_spGeometry = nullptr;
  geometry->GetPropertyList().RemoveAll();
  if (NiNode* parent = geometry->GetParent()) parent->RemoveChild(geometry);
  // Only when the geometry is still the node: a script may have put another node in its place, and
  // that one must stay.
  if (m_spNode == geometry.Get()) SetNode(nullptr);
}

void CAMAVOGameParticleSys::DeleteRecords() {
  while (m_kParticles.GetSize() != 0) delete m_kParticles.RemoveAt(m_kParticles.GetSize() - 1);
}

void CAMAVOGameParticleSys::RefreshProperties() {
  if (m_spGeometry != nullptr) m_spGeometry->PropagateProperties();
}

void CAMAVOGameParticleSys::ReportOnce(const char* what) { MAVOReportParticleFault(&m_bReported, this, what); }

// The flag covers every text: after an object's first fault, later ones stay silent even if they
// are different.
void MAVOReportParticleFault(bool* reported, const CMAVOKel* object, const char* what) {
  if (*reported) return;
  *reported = true;
  OSReport("%s \"%s\": %s\n", object->GetClassName(), object->name.c_str() != nullptr ? object->name.c_str() : "",
           what);
}

// ---- Shared by the particle effects ----------------------------------------

bool MAVOSetParticleBlend(NiAlphaProperty* alpha, s32 mode) {
  struct Blend {
    u32 source;
    u32 destination;
  };
  // Indexed by the mode: 0 is ordinary transparency, 1 adds the source weighted by its alpha, 2
  // only darkens by the source alpha, 3 adds the source in full and 4 multiplies the background by
  // the source colour. In mode 2 an alpha of 0.25 leaves 0.75 of the background.
  static const Blend kModes[] = {
      {NiAlphaProperty::ALPHA_SRCALPHA, NiAlphaProperty::ALPHA_INVSRCALPHA},
      {NiAlphaProperty::ALPHA_SRCALPHA, NiAlphaProperty::ALPHA_ONE},
      {NiAlphaProperty::ALPHA_ZERO, NiAlphaProperty::ALPHA_INVSRCALPHA},
      {NiAlphaProperty::ALPHA_ONE, NiAlphaProperty::ALPHA_ONE},
      {NiAlphaProperty::ALPHA_ZERO, NiAlphaProperty::ALPHA_SRCCOLOR},
  };
  if (alpha == nullptr || mode < 0 || mode >= static_cast<s32>(std::size(kModes))) return false;
  alpha->SetSourceBlend(kModes[mode].source);
  alpha->SetDestinationBlend(kModes[mode].destination);
  return true;
}

NiTexture* MAVOFindParticleTexture(const CMAVOString& name) {
  CMAVOResourceManager* manager = CMAVOResourceManager::Get();
  // An empty name (what an effect without a texture writes back) means no
  // texture; it never reaches the resource manager.
  if (name.Length() == 0 || manager == nullptr) return nullptr;
  // The cast is unchecked and rests on the class id passed in the request.
  auto* resource = static_cast<CMAVOResourceInstanceTexture*>(
      manager->FindOrLoadResource(CMAVOResourceInstanceTexture::ms_classId, name.c_str()));
  return resource != nullptr ? resource->GetTexture() : nullptr;
}

NiRefPtr<NiTexturingProperty> MAVOMakeParticleTexturing(NiTexture* texture) {
  NiRefPtr<NiTexturingProperty> texturing = MAVO_NEW NiTexturingProperty;
  if (texturing == nullptr) return nullptr;
  texturing->SetApplyMode(NiTexturingProperty::APPLY_MODULATE);
  texturing->SetBaseMapTexture(texture);
  if (NiTexturingPropertyMap* map = texturing->GetMap(NiTexturingProperty::BASE_INDEX)) {
    map->m_eClamp = NiTexturingPropertyMap::WRAP_S_WRAP_T;
    map->m_eFilter = NiTexturingPropertyMap::FILTER_BILERP_MIPNEAREST;
  }
  return texturing;
}

// The caller should keep the returned property: SetAlphaMode and SetAlphaSort work through it, and
// the blending and sorting set here are only the starting state.
NiRefPtr<NiAlphaProperty> MAVOAddParticleProperties(NiGeometry* geometry, NiTexturingProperty* texturing) {
  NiRefPtr<NiVertexColorProperty> vertexColours = MAVO_NEW NiVertexColorProperty;
  NiRefPtr<NiZBufferProperty> depth = MAVO_NEW NiZBufferProperty;
  NiRefPtr<NiAlphaProperty> alpha = MAVO_NEW NiAlphaProperty;
  if (vertexColours != nullptr) {
    vertexColours->m_eSource = NiVertexColorProperty::SOURCE_EMISSIVE;
    vertexColours->m_eLighting = NiVertexColorProperty::LIGHTING_E;
  }
  if (depth != nullptr) {
    depth->SetTest(true);
    // Particles are hidden by solid objects in front of them but write no depth, so overlapping
    // transparent particles do not cut each other out.
    depth->SetWrite(false);
    depth->SetTestFunction(NiZBufferProperty::TEST_LESSEQUAL);
  }
  if (alpha != nullptr) {
    // Additive, weighted by alpha, whatever the alpha mode field says.
    alpha->SetBlending(true);
    alpha->SetSourceBlend(NiAlphaProperty::ALPHA_SRCALPHA);
    alpha->SetDestinationBlend(NiAlphaProperty::ALPHA_ONE);
    alpha->SetTesting(true);
    // Greater than 0 drops fully transparent pixels, which would add nothing to the picture.
    alpha->SetTestFunction(NiAlphaProperty::TEST_GREATER);
    alpha->SetTestReference(0);
    alpha->SetFlags(static_cast<u16>(alpha->GetFlags() & ~NiAlphaProperty::NO_SORTER_MASK));
  }
  auto& properties = geometry->GetPropertyList();
  if (texturing != nullptr) properties.AddTail(texturing);
  properties.AddTail(vertexColours);
  properties.AddTail(depth);
  properties.AddTail(alpha);
  return alpha;
}

// ---- Write-back -------------------------------------------------------------

int CAMAVOGameParticleSys::WriteScript(CMAVOKelScriptWriter* writer) {
  WriteNameAndId(writer);
  // A system that never built its particles writes no count: read back, a
  // count of 0 would be a script error.
  if (GetParticleCount() != 0) {
    writer->WriteKey("particles");
    writer->WriteInt(static_cast<s32>(GetParticleCount()));
  }
  writer->WriteKey("texture");
  writer->WriteStringObject(m_kTextureName);
  writer->WriteKey("size");
  writer->WriteFloat(startSize);
  writer->WriteFloat(middleSize);
  writer->WriteFloat(endSize);
  if (overbrightalt != 0) writer->WriteKey("overbrightalt");
  writer->WriteKey("colour");
  *writer << startColour << middleColour << endColour;
  writer->WriteKey("acc");
  *writer << acceleration;
  writer->WriteKey("bound");
  writer->WriteFloat(m_fBoundRadius);
  writer->WriteKey("alpha");
  writer->WriteInt(m_iAlphaMode);
  writer->WriteKey("midpoint");
  writer->WriteFloat(midpoint);
  // Written only when on, because reading the word back switches the bounce on whatever the
  // height.
  if (bounceOn != 0) {
    writer->WriteKey("bounce");
    writer->WriteFloat(bounceHeight);
  }
  writer->WriteKey("alphasort");
  writer->WriteInt(m_iAlphaSort);
  // The transform lines come from the geometry: a system that never built
  // one writes none.
  if (m_spGeometry != nullptr) {
    writer->WriteKey("position");
    *writer << m_spGeometry->GetTranslate();
    writer->WriteKey("matrix");
    *writer << m_spGeometry->GetRotate();
    writer->WriteKey("static");
  }
  return 0;
}
