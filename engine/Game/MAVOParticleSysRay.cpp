/*
 * Draws each particle of a fixed ring as one thin triangle and moves the live ones every frame.
 * BuildGeometry allocates the vertex arrays, hands them to an NiTriShape and adds one record a
 * slot; an emitter then fills slots, and PreStage1 runs one UpdatePass, which ages, colours, sizes
 * and moves them. Records, sizes and vertices are tied together only by the slot number, so the
 * update and the ray emitter both take their limit from SlotCount. The vertex pointers are
 * borrowed from the geometry data, so a rebuild goes through DestroyGeometry first.
 */
#include "engine/Game/MAVOParticleSysRay.h"

#include <iterator>

#include "NiMain/NiTriShape.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

// A failed read leaves the old factor in place; the answer is 1 either way.
int KeyFollowFactor(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 factor = 0.0f;
  if (MAVOReadScriptNumbers(reader, &factor, 1)) {
    static_cast<CMAVOParticleSysRay*>(reader->GetCurrentObject())->followFactor = factor;
  }
  return 1;
}

constexpr MAVOScriptKeyword kRayKeywords[] = {{"followfac", KeyFollowFactor}};
MAVOKelScriptMethod s_rayMethods[std::size(kRayKeywords) + 1] = {};

}  // namespace

MAVO_DEFINE_CREATE(CMAVOParticleSysRay)

void CMAVOParticleSysRay::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOGameParticleSys::ms_classId, s_rayMethods);
}

void CMAVOParticleSysRay::RegisterWords() { MAVORegisterScriptWords(s_rayMethods, kRayKeywords); }

CMAVOParticleSysRay::CMAVOParticleSysRay(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOGameParticleSys(parent, registration) {}

// The call must be made here: once this destructor ends, the base class can no longer reach this
// override, and the sizes would leak.
CMAVOParticleSysRay::~CMAVOParticleSysRay() { DestroyGeometry(); }

void CMAVOParticleSysRay::BuildGeometry(s32 count) {
  // Tested before the old geometry goes, so a bad count keeps the running system. An allocation
  // that fails further down leaves the system empty instead.
  if (count < 1 || count > kMAVOMaxRays) return;
  DestroyGeometry();
  const u32 n = static_cast<u32>(count);
  NiPoint3* points = MAVO_NEW_ARRAY(NiPoint3, 3 * n);
  NiColorRGBA* pointColours = MAVO_NEW_ARRAY(NiColorRGBA, 3 * n);
  NiPoint2* coordinates = MAVO_NEW_ARRAY(NiPoint2, 3 * n);
  u16* list = MAVO_NEW_ARRAY(u16, 6 * n);
  f32* raySizes = MAVO_NEW_ARRAY(f32, n);
  NiRefPtr<NiTriShape> shape;
  if (points != nullptr && pointColours != nullptr && coordinates != nullptr && list != nullptr &&
      raySizes != nullptr) {
    // The casts hold at the upper limit: 21845 rays give 65535 vertices and 43690 triangles, both
    // within 16 bits.
    shape = MAVO_NEW NiTriShape(static_cast<u16>(3 * n), points, nullptr, pointColours, coordinates,
                                static_cast<u16>(2 * n), list);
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
    // The sizes are never handed to the shape, so they are freed here whether or not it was made.
    MAVODeleteArray(raySizes);
    return;
  }
  // Added only after the shape and its data exist, so a failed build adds no records.
  for (u32 i = 0; i < n; ++i) m_kParticles.Add(MAVO_NEW CMAVOParticle);
  positions = points;
  colours = pointColours;
  textureCoordinates = coordinates;
  triangles = list;
  sizes = raySizes;
  for (u32 i = 0; i < n; ++i) {
    sizes[i] = 0.0f;
    const u32 b = 3 * i;
    for (u32 v = 0; v < 3; ++v) {
      positions[b + v] = NiPoint3(0.0f, 0.0f, 0.0f);
      // Alpha starts at 1, yet an unused slot covers no area because its three vertices coincide.
      colours[b + v] = NiColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    }
    textureCoordinates[b] = NiPoint2(1.0f, 1.0f);
    textureCoordinates[b + 1] = NiPoint2(1.0f, 0.0f);
    textureCoordinates[b + 2] = NiPoint2(0.0f, 0.5f);
    // The same triangle in both windings: it shows from both sides.
    const u16 head = static_cast<u16>(b);
    const u16 top = static_cast<u16>(b + 1);
    const u16 tail = static_cast<u16>(b + 2);
    // Slot 2, for example, owns vertices 6, 7 and 8 and gets the indices 6, 7, 8 and 7, 6, 8 at
    // places 12 to 17.
    const u16 indices[6] = {head, top, tail, top, head, tail};
    for (u32 k = 0; k < 6; ++k) triangles[6 * i + k] = indices[k];
  }
  m_spAlpha = MAVOAddParticleProperties(shape, m_spTexturing);
  AttachGeometry(shape, nullptr);
  // Set once: UpdatePass moves the vertices without refitting this sphere.
  data->SetBound(NiBound(NiPoint3(0.0f, 0.0f, 0.0f), 1000.0f));
  data->MarkAsChanged(NiGeometryData::VERTEX_MASK | NiGeometryData::COLOR_MASK);
  // A ring rebuilt smaller must not be written past its end.
  m_uiNextSlot = 0;
  FinishBuild();
}

void CMAVOParticleSysRay::DestroyGeometry() {
  DeleteRecords();
  MAVODeleteArray(sizes);
  // Only forgotten, not freed: the geometry data owns this array and the texture coordinates,
  // while the sizes above belong to the system.
  triangles = nullptr;
  textureCoordinates = nullptr;
  ReleaseGeometry();
}

// Only ends the lives. The next UpdatePass with time in it sees them at or below 0 and does the
// real clearing, so the records stay alive until then.
void CMAVOParticleSysRay::KillAll() {
  for (u32 i = 0; i < m_kParticles.GetSize(); ++i) {
    CMAVOParticle* particle = m_kParticles.GetAt(i);
    if (particle != nullptr && particle->alive != 0) particle->life = 0.0f;
  }
}

// The smaller of the two counts keeps an index valid in both: 30 vertices are 10 rays, and with 8
// records the answer is 8.
u32 CMAVOParticleSysRay::SlotCount() const {
  if (m_spGeometry == nullptr || positions == nullptr || colours == nullptr || sizes == nullptr) return 0;
  const NiGeometryData* data = m_spGeometry->GetModelData();
  const u32 rays = data != nullptr ? data->GetVertexCount() / 3u : 0u;
  const u32 records = m_kParticles.GetSize();
  return records < rays ? records : rays;
}

void CMAVOParticleSysRay::UpdateParticles() { UpdatePass(false); }

void CMAVOParticleSysRay::UpdateParticlesMidpoint() { UpdatePass(true); }

void CMAVOParticleSysRay::UpdatePass(bool withMidpoint) {
  const CMAVONDLInterface* display = CMAVONDLInterface::Get();
  const f32 dt = display->frameTime;
  const u32 slots = SlotCount();
  // A frame without time leaves everything as it was, the culled state included.
  if (dt == 0.0f || slots == 0) return;
  // Without a midpoint the tail's lag scales with the display's time scale.
  const f32 follow = withMidpoint ? followFactor : followFactor * display->timeScale;
  bool anyAlive = false;
  for (u32 i = 0; i < slots; ++i) {
    CMAVOParticle* particle = m_kParticles.GetAt(i);
    if (particle == nullptr || particle->alive == 0) continue;
    // Noted before the ageing, so the pass in which the last ray dies still marks its cleared
    // vertices as changed.
    anyAlive = true;
    NiPoint3& head = positions[3 * i];
    NiPoint3& top = positions[3 * i + 1];
    NiPoint3& tail = positions[3 * i + 2];
    particle->life -= dt;
    // A life of exactly 0 counts as over.
    if (particle->life > 0.0f) {
      // The tail shows the head's colour of the update before.
      colours[3 * i + 2] = colours[3 * i];
      // Runs from 1 at birth down to 0 at death: a life of 2 seconds with 0.5 left gives 0.5 * 0.5
      // = 0.25.
      const f32 t = particle->life * particle->inverseLife;
      const NiColorRGBA colour = withMidpoint ? MAVOParticleCurve(startColour, middleColour, endColour, t, midpoint)
                                              : MAVOParticleCurve(startColour, endColour, t);
      colours[3 * i] = colour;
      colours[3 * i + 1] = colour;
      sizes[i] = withMidpoint ? MAVOParticleCurve(startSize, middleSize, endSize, t, midpoint)
                              : MAVOParticleCurve(startSize, endSize, t);
      // Velocity first, so this update's acceleration already counts in the head's step.
      particle->velocity += acceleration * dt;
      head += particle->velocity * dt;
      top = head + NiPoint3(0.0f, 0.0f, sizes[i]);
      // The tail closes a share of the gap per update, not per second: with a follow of 0.5, a
      // head at 10 and a tail at 0, it moves to 5.
      tail += (head - tail) * follow;
      if (bounceOn != 0 && head.z < bounceHeight) {
        // One floor for every ray: the height plus slot 0's current size,
        // so a head put back there is above the height and stays up.
        head.z = bounceHeight + sizes[0];
        // Turns the fall round and keeps nine tenths of it: -10 becomes 9. The sideways speed is
        // untouched.
        particle->velocity.z = -0.9f * particle->velocity.z;
        // Drops the streak, which then grows again from the point of the bounce.
        tail = head;
      }
    } else {
      // Clears what would still be drawn; the record stays in its slot for the emitter to fill
      // again.
      sizes[i] = 0.0f;
      for (u32 v = 0; v < 3; ++v) {
        colours[3 * i + v].a = 0.0f;
        positions[3 * i + v] = NiPoint3(0.0f, 0.0f, 0.0f);
      }
      particle->alive = 0;
    }
  }
  if (anyAlive) {
    if (NiGeometryData* data = m_spGeometry->GetModelData()) {
      data->MarkAsChanged(NiGeometryData::VERTEX_MASK | NiGeometryData::COLOR_MASK);
    }
  }
  // Shown on the frame the last ray dies, hidden from the next.
  m_spGeometry->SetAppCulled(!anyAlive);
}

int CMAVOParticleSysRay::PreStage1(u32) {
  if (midpoint != 0.0f) {
    UpdateParticlesMidpoint();
  } else {
    UpdateParticles();
  }
  return MAVO_STAGE_CONTINUE;
}
