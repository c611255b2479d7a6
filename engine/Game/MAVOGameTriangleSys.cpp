/*
 * Holds a ribbon as a ring of quads in one NiTriShape and ages it each frame. BuildGeometry makes
 * the arrays, an emitter writes edges into them and moves currentSegment on, and UpdateTriangles
 * fades and moves the edges still alive. Each quad has two halves, its front and back edge, which
 * live and die separately. The vertex arrays belong to the geometry data, while the halves belong
 * to this object. Blend mode, bound and texture may be set before there is a geometry, and
 * BuildGeometry then applies them.
 */
#include "engine/Game/MAVOGameTriangleSys.h"

#include <iterator>

#include "NiMain/NiShadeProperty.h"
#include "NiMain/NiTriShape.h"
#include "engine/Game/amavogameparticlesys.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/Token/MAVOToken.h"

namespace {

CMAVOGameTriangleSys* Triangles(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOGameTriangleSys*>(reader->GetCurrentObject());
}

int KeyTriangles(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 count = 0;
  if (!MAVOReadScriptWhole(reader, &count)) return 1;
  // BuildGeometry refuses the same counts without a word, so the check is made here to give the
  // script an error.
  if (count < 1 || count > kMAVOMaxTriangleSegments) {
    reader->ReportError(reader->GetCursor(), "A segment count from 1 to 16383");
    return 1;
  }
  Triangles(reader)->BuildGeometry(count);
  return 1;
}

int KeyColour(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 v[8];
  if (!MAVOReadScriptNumbers(reader, v, 8)) return 1;
  Triangles(reader)->startColour = NiColorRGBA(v[0], v[1], v[2], v[3]);
  Triangles(reader)->endColour = NiColorRGBA(v[4], v[5], v[6], v[7]);
  return 1;
}

int KeyTexture(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOToken* token = reader->NextToken();
  // A token that is missing or not a string is reported and the present texture stays.
  if (token == nullptr || token->GetKind() != MAVO_TOKEN_STRING) {
    reader->ReportError(token, "No string");
    return 1;
  }
  const CMAVOString name = token->GetString();
  Triangles(reader)->SetTexture(name.c_str() != nullptr ? name.c_str() : "");
  return 1;
}

int KeyVelocity(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 v[3];
  if (MAVOReadScriptNumbers(reader, v, 3)) Triangles(reader)->driftVelocity = NiPoint3(v[0], v[1], v[2]);
  return 1;
}

int KeyBound(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 radius = 0.0f;
  if (MAVOReadScriptNumbers(reader, &radius, 1)) Triangles(reader)->SetBound(radius);
  return 1;
}

int KeyAlpha(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 mode = 0;
  if (MAVOReadScriptWhole(reader, &mode)) Triangles(reader)->SetAlphaMode(mode);
  return 1;
}

constexpr MAVOScriptKeyword kGameTriangleSysKeywords[] = {
    {"triangles", KeyTriangles}, {"colour", KeyColour}, {"texture", KeyTexture},
    {"velocity", KeyVelocity},   {"bound", KeyBound},   {"alpha", KeyAlpha},
};
// One entry longer than the keyword list and sized from it, so a new keyword needs no change here.
MAVOKelScriptMethod s_gameTriangleSysMethods[std::size(kGameTriangleSysKeywords) + 1] = {};

}  // namespace

MAVO_DEFINE_CREATE(CMAVOGameTriangleSys)

void CMAVOGameTriangleSys::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelGame::ms_classId, s_gameTriangleSysMethods);
}

void CMAVOGameTriangleSys::RegisterWords() {
  MAVORegisterScriptWords(s_gameTriangleSysMethods, kGameTriangleSysKeywords);
}

CMAVOGameTriangleSys::CMAVOGameTriangleSys(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelGame(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
  propagatestage = MAVO_PRESTAGE1;
}

CMAVOGameTriangleSys::~CMAVOGameTriangleSys() {
  DestroyGeometry();
  // DestroyGeometry leaves the halves alone, as the geometry does not own them, so they are freed
  // here.
  MAVODeleteArray(halves);
  halves = nullptr;
  textureName = CMAVOString();
  m_spAlpha = nullptr;
  m_spTexturing = nullptr;
  m_spTexture = nullptr;
}

void CMAVOGameTriangleSys::ReportOnce(const char* what) { MAVOReportParticleFault(&m_bReported, this, what); }

void CMAVOGameTriangleSys::BuildGeometry(s32 count) {
  // The vertex count and the indices must fit in 16 bits: 16383 segments make 65532 vertices,
  // while one more would make 65536, which wraps to 0.
  if (count < 1 || count > kMAVOMaxTriangleSegments) return;
  // From here the old ribbon is gone even if an allocation below fails. The old halves and
  // segmentCount then remain, but positions is null, and both Emit and UpdateTriangles stop on
  // that.
  DestroyGeometry();
  const u32 n = static_cast<u32>(count);
  NiPoint3* points = MAVO_NEW_ARRAY(NiPoint3, 4 * n);
  NiColorRGBA* pointColours = MAVO_NEW_ARRAY(NiColorRGBA, 4 * n);
  NiPoint2* coordinates = MAVO_NEW_ARRAY(NiPoint2, 4 * n);
  u16* list = MAVO_NEW_ARRAY(u16, 12 * n);
  MAVOTriangleHalf* newHalves = MAVO_NEW_ARRAY(MAVOTriangleHalf, 2 * n);
  NiRefPtr<NiTriShape> shape;
  if (points != nullptr && pointColours != nullptr && coordinates != nullptr && list != nullptr &&
      newHalves != nullptr) {
    shape = MAVO_NEW NiTriShape(static_cast<u16>(4 * n), points, nullptr, pointColours, coordinates,
                                static_cast<u16>(4 * n), list);
  }
  NiGeometryData* data = shape != nullptr ? shape->GetModelData() : nullptr;
  if (data == nullptr) {
    // The geometry data owns the arrays once it was made.
    if (shape == nullptr) {
      MAVODeleteArray(points);
      MAVODeleteArray(pointColours);
      MAVODeleteArray(coordinates);
      MAVODeleteArray(list);
    }
    // No geometry ever takes these over, so they are freed whether or not the shape was made.
    MAVODeleteArray(newHalves);
    return;
  }
  // The old halves are given up only now that the new ones are sure to replace them.
  MAVODeleteArray(halves);
  halves = newHalves;
  segmentCount = n;
  positions = points;
  colours = pointColours;
  textureCoordinates = coordinates;
  triangles = list;
  for (u32 i = 0; i < 4 * n; ++i) {
    positions[i] = NiPoint3(0.0f, 0.0f, 0.0f);
    colours[i] = NiColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
  }
  for (u32 i = 0; i < n; ++i) {
    // One texture copy covers each segment: the first coordinate runs from 0 at the front edge to
    // 1 at the back, the second from 0 to 1 along the edge.
    const u32 b = 4 * i;
    textureCoordinates[b] = NiPoint2(0.0f, 0.0f);
    textureCoordinates[b + 1] = NiPoint2(0.0f, 1.0f);
    textureCoordinates[b + 2] = NiPoint2(1.0f, 0.0f);
    textureCoordinates[b + 3] = NiPoint2(1.0f, 1.0f);
    // The quad in both windings: it shows from both sides.
    const u32 indices[12] = {b, b + 1, b + 2, b + 1, b + 3, b + 2, b + 1, b, b + 2, b + 1, b + 2, b + 3};
    // Four triangles give twelve indices a segment. Segment 1 starts at vertex 4, so its first
    // triangle is 4, 5, 6 and its third, the same one turned round, is 5, 4, 6.
    for (u32 k = 0; k < 12; ++k) triangles[12 * i + k] = static_cast<u16>(indices[k]);
    // Dead halves are skipped by the update, so a segment takes no part until an emitter has
    // written it.
    halves[2 * i].alive = 0;
    halves[2 * i + 1].alive = 0;
  }
  // The texturing property outlives DestroyGeometry, so a texture chosen before this build is
  // handed on to the new shape.
  m_spAlpha = MAVOAddParticleProperties(shape, m_spTexturing);
  NiRefPtr<NiShadeProperty> shade = MAVO_NEW NiShadeProperty;
  if (shade != nullptr) {
    shade->SetSmooth(true);
    shape->GetPropertyList().AddTail(shade);
  }
  m_spGeometry = shape.Get();
  shape->SetName("triangle_sys");
  DetachOldNode();
  if (NiNode* parentNode = ParentNode()) {
    parentNode->AddChild(shape);
  } else {
    ReportOnce("its parent has no node: the ribbon geometry stays unattached");
  }
  SetNode(shape);
  // Must stand before the waiting bound is applied below, or it would overwrite it. A radius set
  // while an earlier geometry existed is not waiting, so a rebuild goes back to 1000.
  data->SetBound(NiBound(NiPoint3(0.0f, 0.0f, 0.0f), 1000.0f));
  MarkChanged();
  // A ring rebuilt smaller must not be written past its end.
  currentSegment = 0;
  if (m_bAlphaModeWaiting) SetAlphaMode(alphaMode);
  if (m_bBoundWaiting) SetBound(m_fBoundRadius);
  m_bAlphaModeWaiting = m_bBoundWaiting = false;
  // Comes last, when the shape's property list is complete.
  shape->PropagateProperties();
}

void CMAVOGameTriangleSys::DestroyGeometry() {
  // These point into arrays owned by the geometry data, so they are cleared before the geometry is
  // let go. Null pointers also tell Emit and UpdateTriangles that there is nothing to work on.
  positions = nullptr;
  colours = nullptr;
  textureCoordinates = nullptr;
  triangles = nullptr;
  m_spAlpha = nullptr;
  if (m_spGeometry == nullptr) return;
  // The local reference keeps the geometry alive while the member, the parent and the node let go
  // of it one after another.
  NiRefPtr<NiGeometry> geometry = m_spGeometry;
  m_spGeometry = nullptr;
  geometry->GetPropertyList().RemoveAll();
  if (NiNode* parent = geometry->GetParent()) parent->RemoveChild(geometry);
  // The node is cleared only if it is still this geometry; another node set since then stays.
  if (m_spNode == geometry.Get()) SetNode(nullptr);
}

void CMAVOGameTriangleSys::SetAlphaMode(s32 mode) {
  alphaMode = mode;
  if (m_spAlpha == nullptr) {
    // The mode is kept in alphaMode and applied at the end of the next BuildGeometry.
    m_bAlphaModeWaiting = true;
    return;
  }
  MAVOSetParticleBlend(m_spAlpha, mode);
}

void CMAVOGameTriangleSys::SetBound(f32 radius) {
  // Stored in any case, so a radius given before `triangles` is not lost: the waiting flag makes
  // BuildGeometry apply it.
  m_fBoundRadius = radius;
  NiGeometryData* data = m_spGeometry != nullptr ? m_spGeometry->GetModelData() : nullptr;
  if (data == nullptr) {
    m_bBoundWaiting = true;
    return;
  }
  data->SetBound(NiBound(NiPoint3(0.0f, 0.0f, 0.0f), radius));
}

void CMAVOGameTriangleSys::SetTexture(const char* name) {
  textureName = CMAVOString(name != nullptr ? name : "");
  NiRefPtr<NiTexture> texture = MAVOFindParticleTexture(textureName);
  // The old property has to leave the list before the member is cleared, since the member is what
  // identifies it there.
  if (m_spGeometry != nullptr && m_spTexturing != nullptr) m_spGeometry->GetPropertyList().Remove(m_spTexturing);
  m_spTexturing = nullptr;
  m_spTexture = texture;
  // A texture that could not be loaded leaves the ribbon untextured.
  if (texture != nullptr) {
    m_spTexturing = MAVOMakeParticleTexturing(texture);
    if (m_spTexturing != nullptr && m_spGeometry != nullptr) m_spGeometry->GetPropertyList().AddTail(m_spTexturing);
  }
  if (m_spGeometry != nullptr) m_spGeometry->PropagateProperties();
}

void CMAVOGameTriangleSys::MarkChanged() {
  NiGeometryData* data = m_spGeometry != nullptr ? m_spGeometry->GetModelData() : nullptr;
  // Only positions and colours are marked, because texture coordinates and indices are written
  // once, in BuildGeometry.
  if (data != nullptr) data->MarkAsChanged(NiGeometryData::VERTEX_MASK | NiGeometryData::COLOR_MASK);
}

void CMAVOGameTriangleSys::UpdateTriangles() {
  const f32 dt = CMAVONDLInterface::Get()->frameTime;
  if (dt == 0.0f || m_spGeometry == nullptr || positions == nullptr || colours == nullptr || halves == nullptr) {
    return;
  }
  // The drift is the same for every edge, so it is worked out once for the frame.
  const NiPoint3 drift = driftVelocity * dt;
  bool anyAlive = false;
  // Half h owns vertices 2h and 2h+1. Half 7, for example, is the back edge of segment 3, with
  // vertices 14 and 15.
  for (u32 h = 0; h < 2 * segmentCount; ++h) {
    MAVOTriangleHalf& half = halves[h];
    if (half.alive == 0) continue;
    anyAlive = true;
    half.life -= dt;
    if (half.life > 0.0f) {
      // The share of life left: a total of 2 after a frame of 0.1 gives 0.95. An emitter sets both
      // values alike, and the test above lets only a positive life through, so the divisor is not
      // 0.
      const NiColorRGBA colour = MAVOParticleCurve(startColour, endColour, half.life / half.totalLife);
      colours[2 * h] = colour;
      colours[2 * h + 1] = colour;
      const NiPoint3 spread = half.velocity * dt;
      // Both ends drift together, while the spread pushes them in opposite directions, so the
      // middle of the edge follows the drift alone.
      positions[2 * h] += drift + spread;
      positions[2 * h + 1] += drift - spread;
    } else {
      half.life = 0.0f;
      // Only the alpha is cleared and the positions stay, so a segment with one dead edge still
      // reaches to where that edge was and fades out towards it.
      colours[2 * h].a = 0.0f;
      colours[2 * h + 1].a = 0.0f;
      half.alive = 0;
    }
  }
  if (anyAlive) MarkChanged();
  // Shown on the frame the last half dies, hidden from the next.
  m_spGeometry->SetAppCulled(!anyAlive);
}

int CMAVOGameTriangleSys::PreStage1(u32) {
  UpdateTriangles();
  return MAVO_STAGE_CONTINUE;
}
