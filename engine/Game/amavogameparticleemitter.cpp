/*
 * Decides when an emitter emits, finds the particle system it feeds and picks each new particle's
 * position and velocity. Each frame PreStage1 runs down the start delay, then the ejection time,
 * and while the latter lasts EmitIntoSystem passes the linked system to the derived class's Emit.
 * An Emit such as the ray emitter's calls EmitterFrame once and then Sample for each particle. The
 * script handlers fill the fields these steps read, and WriteScript puts the settings back out
 * under the same words.
 */
#include "engine/Game/amavogameparticleemitter.h"

#include <iterator>

#include "NiMain/NiNode.h"
#include "engine/Game/amavogameparticlesys.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/NDL/MAVONDLScriptOperators.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/Token/MAVOToken.h"

namespace {

CAMAVOGameParticleEmitter* ParticleEmitterEmitter(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CAMAVOGameParticleEmitter*>(reader->GetCurrentObject());
}

// Any value but 0 becomes 1, so WriteScript puts out plain 0 or 1.
s32 Flag(f32 value) { return value != 0.0f ? 1 : 0; }

int KeyRate(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 rate = 0.0f;
  if (MAVOReadScriptNumbers(reader, &rate, 1)) ParticleEmitterEmitter(reader)->rate = rate;
  return 1;
}

int KeyArea(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 v[5];
  // All five go into a local array first, so a failed read changes none of the emitter's fields.
  if (!MAVOReadScriptNumbers(reader, v, 5)) return 1;
  CAMAVOGameParticleEmitter* emitter = ParticleEmitterEmitter(reader);
  emitter->areaX = v[0];
  emitter->areaZ = v[1];
  emitter->spreadDisc = Flag(v[2]);
  emitter->areaDisc = Flag(v[3]);
  emitter->radial = Flag(v[4]);
  return 1;
}

int KeyRadius(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 spread = 0.0f;
  // The word `radius` sets the sideways spread of the velocity; the size of the birth area comes
  // from `area`.
  if (MAVOReadScriptNumbers(reader, &spread, 1)) ParticleEmitterEmitter(reader)->spread = spread;
  return 1;
}

int ParticleEmitterKeySystem(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOToken* token = reader->NextToken();
  if (token == nullptr || token->GetKind() != MAVO_TOKEN_STRING) {
    reader->ReportError(token, "No string");
    return 1;
  }
  const CMAVOString name = token->GetString();
  // A string token may carry a null pointer, which is turned into an empty name here.
  ParticleEmitterEmitter(reader)->SetSystemName(name.c_str() != nullptr ? name.c_str() : "");
  return 1;
}

int ParticleEmitterKeyTime(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 v[2];
  if (!MAVOReadScriptNumbers(reader, v, 2)) return 1;
  ParticleEmitterEmitter(reader)->life = v[0];
  ParticleEmitterEmitter(reader)->timeExtra = v[1];
  return 1;
}

int KeySpeed(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 v[3];
  if (!MAVOReadScriptNumbers(reader, v, 3)) return 1;
  CAMAVOGameParticleEmitter* emitter = ParticleEmitterEmitter(reader);
  emitter->speedMin = v[0];
  emitter->speedMax = v[1];
  emitter->speedExtra = v[2];
  return 1;
}

int ParticleEmitterKeyVelocity(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 v[3];
  if (MAVOReadScriptNumbers(reader, v, 3)) ParticleEmitterEmitter(reader)->baseVelocity = NiPoint3(v[0], v[1], v[2]);
  return 1;
}

int ParticleEmitterKeyEjectTime(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 seconds = 0.0f;
  if (!MAVOReadScriptNumbers(reader, &seconds, 1)) return 1;
  ParticleEmitterEmitter(reader)->ejectionTime = seconds;
  // The running counter is set along with the setting, so the word takes effect at once, even on
  // an emitter whose time had run out.
  ParticleEmitterEmitter(reader)->ejectionLeft = seconds;
  return 1;
}

int KeyEjectTimeStart(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 seconds = 0.0f;
  if (!MAVOReadScriptNumbers(reader, &seconds, 1)) return 1;
  ParticleEmitterEmitter(reader)->startDelay = seconds;
  ParticleEmitterEmitter(reader)->delayLeft = seconds;
  return 1;
}

}  // namespace

// ---- Class and script words -------------------------------------------------

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kParticleEmitterKeywords[] = {
    {"particles", KeyRate},
    {"area", KeyArea},
    {"radius", KeyRadius},
    {"system", ParticleEmitterKeySystem},
    {"time", ParticleEmitterKeyTime},
    {"speed", KeySpeed},
    {"velocity", ParticleEmitterKeyVelocity},
    {"ejecttime", ParticleEmitterKeyEjectTime},
    {"ejecttimestart", KeyEjectTimeStart},
};
MAVOKelScriptMethod s_particleEmitterMethods[std::size(kParticleEmitterKeywords) + 1] = {};

}  // namespace

// Answers no object: a usable emitter is a derived class that brings its own Emit.
CMAVOKel* CAMAVOGameParticleEmitter::Create(CMAVOKelChildList*) { return nullptr; }

void CAMAVOGameParticleEmitter::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelGame::ms_classId, s_particleEmitterMethods);
}

void CAMAVOGameParticleEmitter::RegisterWords() {
  MAVORegisterScriptWords(s_particleEmitterMethods, kParticleEmitterKeywords);
}

// ---- The object -------------------------------------------------------------

CAMAVOGameParticleEmitter::CAMAVOGameParticleEmitter(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelGame(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
  propagatestage = MAVO_PRESTAGE1;
  NiRefPtr<NiNode> node = MAVO_NEW NiNode;
  if (node == nullptr) return;
  node->SetName("particle_emitter");
  if (NiNode* parentNode = ParentNode()) {
    parentNode->AddChild(node);
  } else {
    ReportOnce("its parent has no node: it emits in its own frame");
  }
  // The node is kept even when it hangs under no parent; MAVOEmitterFrame then reads its local
  // transform.
  SetNode(node);
}

CAMAVOGameParticleEmitter::~CAMAVOGameParticleEmitter() { systemName = CMAVOString(); }

void CAMAVOGameParticleEmitter::ReportOnce(const char* what) { MAVOReportParticleFault(&m_bReported, this, what); }

void CAMAVOGameParticleEmitter::SetSystemName(const char* name) {
  systemName = CMAVOString(name != nullptr ? name : "");
  // Without this, EmitIntoSystem would find the old link and go on feeding the former system; with
  // it, the next emission looks up the new name.
  DeleteOwnedReferences();
}

void CAMAVOGameParticleEmitter::Restart() {
  // Drops the carried time too, so a restarted emitter does not begin with part of a particle
  // already due.
  accumulator = 0.0f;
  ejectionLeft = ejectionTime;
  delayLeft = startDelay;
}

int CAMAVOGameParticleEmitter::PreStage1(u32) {
  const f32 dt = CMAVONDLInterface::Get()->frameTime;
  // The test comes before the subtraction: every frame that starts with
  // time left emits.
  if (delayLeft > 0.0f) {
    // The overshoot is not passed on to the ejection time. A delay of 0.25 at 0.1 a frame takes
    // three frames (0.15, 0.05, -0.05), and the fourth is the first to emit.
    delayLeft -= dt;
  } else if (ejectionLeft > 0.0f) {
    // Runs down even when no system is found, so a system that appears late gets only the rest.
    ejectionLeft -= dt;
    EmitIntoSystem();
  }
  return MAVO_STAGE_CONTINUE;
}

void CAMAVOGameParticleEmitter::EmitIntoSystem() {
  CMAVOKelReference* link = FirstOwnedReference();
  if (link == nullptr) {
    CMAVOKel* found = CMAVOKelRegistrationManager::Get()->FindByName(systemName, CAMAVOGameParticleSys::ms_classId, 1);
    // No link is made on a miss, so the search is repeated on each emitting frame until the system
    // exists.
    if (found == nullptr) return;
    link = CreateReference(found);
    if (link == nullptr) return;
  }
  // A link whose system died stays empty: no new lookup until `system`.
  CMAVOKel* target = link->GetTarget();
  if (target == nullptr) return;
  // The cast rests on the lookup above, which asks for the particle system's class id.
  Emit(static_cast<CAMAVOGameParticleSys*>(target));
}

// ---- Spawn sampling ---------------------------------------------------------

u32 CAMAVOGameParticleEmitter::Draw(u32& word, u32 bits) {
  // The arithmetic wraps at 32 bits. A factor one above a multiple of 4 and an odd addend make the
  // word pass through all 2^32 values before it repeats.
  word = 9u * word + 7u;
  // The low bits of such a generator repeat quickly, so the upper half is mixed into them. From
  // word 1 the next word is 16, and 10 bits of it give 16. `bits` must stay below 32 for the
  // shift.
  return (word ^ (word >> 16)) & ((1u << bits) - 1u);
}

f32 CAMAVOGameParticleEmitter::SignedSquare(u32& word) {
  // Maps 0 to -1 and 2047 to 1. The count of steps is even, so exactly 0 never comes out; the
  // nearest are about 0.0005 to either side.
  return static_cast<f32>(Draw(word, 11)) * 2.0f / 2047.0f - 1.0f;
}

void CAMAVOGameParticleEmitter::DiscPair(u32& word, f32* first, f32* second) {
  u32 u = 0;
  u32 v = 0;
  // The generator runs through every word, so an accepted pair always
  // comes.
  do {
    // Draws two magnitudes and rejects pairs too far out, with the larger plus half the smaller
    // standing in for the length. 800 and 400 give 1000 and pass; 800 and 600 give 1100 and are
    // drawn again, though their true length is 1000.
    u = Draw(word, 10);
    v = Draw(word, 10);
  } while ((u > v ? u : v) + (u < v ? u : v) / 2 > 1023u);
  word = 9u * word + 7u;
  // One more step of the generator supplies both signs: bit 0 for the first value, bit 1 for the
  // second, a set bit meaning plus.
  const u32 signs = (word & 0xFFFFu) ^ (word >> 16);
  *first = static_cast<f32>(u) / 1023.0f * ((signs & 1u) != 0 ? 1.0f : -1.0f);
  *second = static_cast<f32>(v) / 1023.0f * ((signs & 2u) != 0 ? 1.0f : -1.0f);
}

f32 CAMAVOGameParticleEmitter::Speed(u32& word) const {
  // Both ends can come out: draw 0 gives speedMin and draw 1023 gives speedMax. With 2 and 6, a
  // draw of 512 gives about 4.
  return static_cast<f32>(Draw(word, 10)) / 1023.0f * (speedMax - speedMin) + speedMin;
}

void CAMAVOGameParticleEmitter::Sample(u32& word, const NiMatrix3& rotation, const NiPoint3& translation,
                                       NiPoint3* position, NiPoint3* velocity) const {
  // Columns 0 and 2 span the birth area and column 1 is the direction of ejection. The draws run
  // in a fixed order, area, spread, speed, so reordering them changes every later particle from
  // the same generator word.
  const NiPoint3 e0 = rotation.GetColumn(0);
  const NiPoint3 e1 = rotation.GetColumn(1);
  const NiPoint3 e2 = rotation.GetColumn(2);
  f32 a = 0.0f;
  f32 b = 0.0f;
  if (areaDisc == 0) {
    a = SignedSquare(word) * areaX;
    b = SignedSquare(word) * areaZ;
  } else {
    DiscPair(word, &a, &b);
    a *= areaX;
    // Both axes use areaX, which keeps the disc round; areaZ has no part in it.
    b *= areaX;
  }
  const NiPoint3 offset = e0 * a + e2 * b;
  *position = translation + offset;
  // The offset doubles as the sideways velocity, so a particle born 3 units out also moves out at
  // 3 units a second. baseVelocity and the spread are left out here. In the other branches
  // baseVelocity is added unrotated, so turning the emitter does not turn it.
  if (radial != 0) {
    *velocity = offset + e1 * Speed(word);
  } else if (spread == 0.0f) {
    *velocity = baseVelocity + e1 * Speed(word);
  } else {
    f32 c = 0.0f;
    f32 d = 0.0f;
    if (spreadDisc == 0) {
      c = SignedSquare(word);
      d = SignedSquare(word);
    } else {
      DiscPair(word, &c, &d);
    }
    // Scaled after either kind of draw, so spread is the half width of the square or the radius of
    // the disc.
    c *= spread;
    d *= spread;
    const f32 s = Speed(word);
    *velocity = baseVelocity + e0 * c + e2 * d + e1 * s;
  }
}

void CAMAVOGameParticleEmitter::EmitterFrame(NiMatrix3* rotation, NiPoint3* translation) {
  MAVOEmitterFrame(this, rotation, translation);
}

// Without a node the frame is the identity at the origin, so Sample then works along the world
// axes.
void MAVOEmitterFrame(CMAVOKelGame* emitter, NiMatrix3* rotation, NiPoint3* translation) {
  emitter->UpdateNewNode();
  NiAVObject* node = emitter->GetNode();
  if (node == nullptr) {
    rotation->MakeIdentity();
    *translation = NiPoint3(0.0f, 0.0f, 0.0f);
    return;
  }
  // A node that hangs nowhere is never brought up to date by a scene
  // update: its own local frame is its frame.
  const bool attached = node->GetParent() != nullptr;
  *rotation = attached ? node->GetWorldRotate() : node->GetRotate();
  *translation = attached ? node->GetWorldTranslate() : node->GetTranslate();
}

// ---- Write-back -------------------------------------------------------------

int CAMAVOGameParticleEmitter::WriteScript(CMAVOKelScriptWriter* writer) {
  // The values after each key go out in the order its handler reads them; a change to one side,
  // such as the five numbers of `area`, needs the same change on the other.
  WriteNameAndId(writer);
  writer->WriteKey("particles");
  writer->WriteFloat(rate);
  writer->WriteKey("area");
  writer->WriteFloat(areaX);
  writer->WriteFloat(areaZ);
  writer->WriteInt(spreadDisc);
  writer->WriteInt(areaDisc);
  writer->WriteInt(radial);
  writer->WriteKey("radius");
  writer->WriteFloat(spread);
  writer->WriteKey("system");
  writer->WriteStringObject(systemName);
  writer->WriteKey("time");
  writer->WriteFloat(life);
  writer->WriteFloat(timeExtra);
  writer->WriteKey("ejecttimestart");
  // The full setting is written, not delayLeft, so an emitter read back starts its delay from the
  // beginning; the ejection time is treated the same way.
  writer->WriteFloat(startDelay);
  writer->WriteKey("speed");
  writer->WriteFloat(speedMin);
  writer->WriteFloat(speedMax);
  writer->WriteFloat(speedExtra);
  writer->WriteKey("velocity");
  *writer << baseVelocity;
  writer->WriteKey("ejecttime");
  writer->WriteFloat(ejectionTime);
  if (m_spNode != nullptr) {
    writer->WriteKey("position");
    *writer << m_spNode->GetTranslate();
  }
  return 0;
}
