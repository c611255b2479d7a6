/*
 * Lays a ribbon, frame by frame, into the segment ring of a triangle system. PreStage1 spends the
 * ejection time and calls EmitIntoSystem, which finds the system by name and keeps a reference to
 * it, and Emit then writes the current segment straight into the system's arrays. Two values carry
 * the ribbon from frame to frame: segmentTimer says when a segment closes, and continuing says
 * whether the next one is joined to it. The system's currentSegment is the write position.
 */
#include "engine/Game/MAVOGameTriangleEmitter.h"

#include <iterator>

#include "NiMain/NiMatrix3.h"
#include "NiMain/NiNode.h"
#include "engine/Game/MAVOGameTriangleSys.h"
#include "engine/Game/amavogameparticleemitter.h"
#include "engine/Game/amavogameparticlesys.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/Token/MAVOToken.h"
#include "platform/os/OSRandom.h"

namespace {

CMAVOGameTriangleEmitter* Emitter(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOGameTriangleEmitter*>(reader->GetCurrentObject());
}

int KeyEjector(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 v[7];
  // The numbers go into a local array first, so a line that cannot be read in full leaves the
  // emitter as it was. They are three for each ejector point and then the segment period.
  if (!MAVOReadScriptNumbers(reader, v, 7)) return 1;
  CMAVOGameTriangleEmitter* emitter = Emitter(reader);
  emitter->ejectorA = NiPoint3(v[0], v[1], v[2]);
  emitter->ejectorB = NiPoint3(v[3], v[4], v[5]);
  emitter->segmentPeriod = v[6];
  return 1;
}

int KeySystem(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOToken* token = reader->NextToken();
  if (token == nullptr || token->GetKind() != MAVO_TOKEN_STRING) {
    reader->ReportError(token, "No string");
    return 1;
  }
  const CMAVOString name = token->GetString();
  // Goes through the setter and not the field, because the setter also drops the reference to the
  // system found before.
  Emitter(reader)->SetSystemName(name.c_str() != nullptr ? name.c_str() : "");
  return 1;
}

int KeyEjectTime(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 seconds = 0.0f;
  if (MAVOReadScriptNumbers(reader, &seconds, 1)) Emitter(reader)->ejectionLeft = seconds;
  return 1;
}

int KeyExpansion(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 expansion = 0.0f;
  if (MAVOReadScriptNumbers(reader, &expansion, 1)) Emitter(reader)->expansion = expansion;
  return 1;
}

int KeyTurbulence(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 seconds = 0.0f;
  if (MAVOReadScriptNumbers(reader, &seconds, 1)) Emitter(reader)->turbulence = seconds;
  return 1;
}

int KeyTime(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 v[2];
  if (!MAVOReadScriptNumbers(reader, v, 2)) return 1;
  Emitter(reader)->life = v[0];
  Emitter(reader)->timeExtra = v[1];
  return 1;
}

constexpr MAVOScriptKeyword kGameTriangleEmitterKeywords[] = {
    {"ejector", KeyEjector},     {"system", KeySystem},         {"ejecttime", KeyEjectTime},
    {"expansion", KeyExpansion}, {"turbulence", KeyTurbulence}, {"time", KeyTime},
};
MAVOKelScriptMethod s_gameTriangleEmitterMethods[std::size(kGameTriangleEmitterKeywords) + 1] = {};

}  // namespace

MAVO_DEFINE_CREATE(CMAVOGameTriangleEmitter)

void CMAVOGameTriangleEmitter::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelGame::ms_classId, s_gameTriangleEmitterMethods);
}

void CMAVOGameTriangleEmitter::RegisterWords() {
  MAVORegisterScriptWords(s_gameTriangleEmitterMethods, kGameTriangleEmitterKeywords);
}

CMAVOGameTriangleEmitter::CMAVOGameTriangleEmitter(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelGame(parent, registration) {
  // Both masks name the stage in which PreStage1 does the emitting.
  enablestage = MAVO_PRESTAGE1;
  propagatestage = MAVO_PRESTAGE1;
  NiRefPtr<NiNode> node = MAVO_NEW NiNode;
  if (node == nullptr) return;
  node->SetName("triangle_emitter");
  if (NiNode* parentNode = ParentNode()) {
    parentNode->AddChild(node);
  } else {
    MAVOReportParticleFault(&m_bReported, this, "its parent has no node: it lays its ribbon in its own frame");
  }
  SetNode(node);
}

CMAVOGameTriangleEmitter::~CMAVOGameTriangleEmitter() { systemName = CMAVOString(); }

// EmitIntoSystem looks a system up only when there is no owned reference, so deleting it forces a
// new lookup, even when the same name is given again.
void CMAVOGameTriangleEmitter::SetSystemName(const char* name) {
  systemName = CMAVOString(name != nullptr ? name : "");
  DeleteOwnedReferences();
}

int CMAVOGameTriangleEmitter::PreStage1(u32) {
  if (ejectionLeft > 0.0f) {
    // The time is spent before emitting, and the frame that uses it up still emits. With 0.05 left
    // and a frame time of 0.02, three frames emit, at 0.03, 0.01 and -0.01, and the fourth takes
    // the other branch.
    ejectionLeft -= CMAVONDLInterface::Get()->frameTime;
    EmitIntoSystem();
  } else {
    // The next ejection starts a ribbon of its own.
    continuing = 0;
    segmentTimer = segmentPeriod;
  }
  return MAVO_STAGE_CONTINUE;
}

void CMAVOGameTriangleEmitter::EmitIntoSystem() {
  CMAVOKelReference* link = FirstOwnedReference();
  if (link == nullptr) {
    // A system not found leaves no reference behind, so the search is repeated each frame until
    // one with that name exists. The cast at the end relies on the class id given here.
    CMAVOKel* found = CMAVOKelRegistrationManager::Get()->FindByName(systemName, CMAVOGameTriangleSys::ms_classId, 1);
    if (found == nullptr) return;
    link = CreateReference(found);
    if (link == nullptr) return;
  }
  // A link whose system died stays empty: no new lookup until `system`.
  CMAVOKel* target = link->GetTarget();
  if (target == nullptr) return;
  Emit(static_cast<CMAVOGameTriangleSys*>(target));
}

// Segment i owns vertices 4i to 4i+3 and halves 2i and 2i+1. The first two vertices and the first
// half are the front edge, the others the back edge. Segment 3, for example, has vertices 12 to 15
// and halves 6 and 7.
void CMAVOGameTriangleEmitter::Emit(CMAVOGameTriangleSys* system) {
  if (system == nullptr) return;
  const u32 n = system->segmentCount;
  // A system without segments (or without geometry) has nowhere to write.
  if (n == 0 || system->GetGeometry() == nullptr || system->positions == nullptr || system->colours == nullptr ||
      system->halves == nullptr) {
    return;
  }
  // Every index below comes from this value, so it is brought back into the ring first.
  if (system->currentSegment >= n) system->currentSegment = 0;
  const u32 i = system->currentSegment;
  // The segment before this one in the ring. In a ring of 10, segment 0 follows segment 9.
  const u32 p = i == 0 ? n - 1 : i - 1;
  NiMatrix3 rotation;
  NiPoint3 origin;
  MAVOEmitterFrame(this, &rotation, &origin);
  const NiPoint3 e0 = rotation.GetColumn(0);
  const NiPoint3 e1 = rotation.GetColumn(1);
  const NiPoint3 e2 = rotation.GetColumn(2);
  // An ejector's second coordinate runs along the third axis, its third
  // along the second.
  const NiPoint3 a = origin + e0 * ejectorA.x + e2 * ejectorA.y + e1 * ejectorA.z;
  const NiPoint3 b = origin + e0 * ejectorB.x + e2 * ejectorB.y + e1 * ejectorB.z;
  NiPoint3* positions = system->positions;
  NiColorRGBA* colours = system->colours;
  positions[4 * i] = a;
  positions[4 * i + 1] = b;
  colours[4 * i] = system->startColour;
  colours[4 * i + 1] = system->startColour;
  MAVOTriangleHalf& front = system->halves[2 * i];
  f32 halfLife = life;
  if (turbulence != 0.0f) {
    // The masked random number divided by 1023 runs from 0 to 1, so a life of 2 with a turbulence
    // of 0.5 gives 1.5 to 2. It is drawn again each frame while the segment stays current, and the
    // last draw is the one that counts.
    halfLife = life - turbulence * static_cast<f32>(OSRandom() & 1023) / 1023.0f;
  }
  front.life = halfLife;
  front.totalLife = halfLife;
  // The system adds this to the first vertex of the edge and subtracts it from the second, so the
  // edge widens. With points 10 apart and an expansion of 0.1, each end moves outwards 1 unit a
  // second.
  front.velocity = (a - b) * expansion;
  MAVOTriangleHalf& back = system->halves[2 * i + 1];
  if (continuing != 0) {
    // Joined to the previous segment's front edge.
    positions[4 * i + 2] = positions[4 * p];
    positions[4 * i + 3] = positions[4 * p + 1];
    colours[4 * i + 2] = colours[4 * p];
    colours[4 * i + 3] = colours[4 * p + 1];
    // Life, total life and velocity are copied along with the edge, so both edges fade and drift
    // alike and the ribbon does not tear at the joint.
    back = system->halves[2 * p];
  } else {
    positions[4 * i + 2] = a;
    positions[4 * i + 3] = b;
    colours[4 * i + 2] = system->startColour;
    colours[4 * i + 3] = system->startColour;
    back = front;
  }
  // Set after the copies, since back took over the flag of another half, which may be dead by now.
  front.alive = 1;
  back.alive = 1;
  segmentTimer -= CMAVONDLInterface::Get()->frameTime;
  if (segmentTimer <= 0.0f) {
    // The ring wraps here, and the segment written longest ago is the next to be overwritten.
    system->currentSegment = (i + 1) % n;
    continuing = 1;
    // Starts again from the full period and drops the overshoot. A period of 0.25 with frames of
    // 0.1 closes on the third frame, after 0.3 seconds.
    segmentTimer = segmentPeriod;
  }
  system->MarkChanged();
}
