/*
 * Keeps a camera path as two arrays of animation keys, one for rotation and one for position, and
 * interpolates each at a given time. The key types come first, by SetKeyTypes or the keytype
 * keyword, since they fix the record size; keys are then added in order of time. AppendKey adds
 * one record to both arrays together, so their counts stay equal and duration is the time of the
 * last key. PositionAt and RotationAt read the arrays through the library's own interpolation. The
 * script keywords only read arguments and pass them to these methods.
 */
#include "game/Camera/CZMCameraKeySet.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#include "NiAnimation/NiBezPosKey.h"
#include "NiAnimation/NiBezRotKey.h"
#include "NiAnimation/NiTCBPosKey.h"
#include "NiAnimation/NiTCBRotKey.h"
#include "engine/Game/mavokelgame.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

CZMCameraKeySet* KeySetOf(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CZMCameraKeySet*>(reader->GetCurrentObject());
}

// The record size of each key type (linear, Bezier, TCB) of both contents.
u32 RotationStride(u32 type) {
  switch (type) {
    case NiAnimationKey::KEY_BEZIER:
      return sizeof(NiBezRotKey);
    case NiAnimationKey::KEY_TCB:
      return sizeof(NiTCBRotKey);
    default:
      return sizeof(NiLinRotKey);
  }
}

u32 PositionStride(u32 type) {
  switch (type) {
    case NiAnimationKey::KEY_BEZIER:
      return sizeof(NiBezPosKey);
    case NiAnimationKey::KEY_TCB:
      return sizeof(NiTCBPosKey);
    default:
      return sizeof(NiLinPosKey);
  }
}

// Room for one more record of the stride at the end of the array; false
// when no memory is had (the array is unchanged).
bool GrowKeys(NiAnimationKey** keys, u32 count, u32* capacity, u32 stride) {
  if (count < *capacity) return true;
  // Capacity goes 0, 4, 8, 16 and so on, so most appends need no allocation.
  const u32 wanted = *capacity == 0 ? 4 : *capacity * 2;
  void* block = MAVOAlloc(std::size_t(wanted) * stride, __LINE__, __FILE__);
  if (block == nullptr) return false;
  // Records move as plain bytes, without constructors or destructors, so a key type used here must
  // bear that. The old block is freed only after the copy, which is why a failed allocation loses
  // nothing.
  if (*keys != nullptr) std::memcpy(block, *keys, std::size_t(count) * stride);
  MAVOFree(*keys);
  *keys = static_cast<NiAnimationKey*>(block);
  *capacity = wanted;
  return true;
}

// The slot of key i of an array of the stride.
void* KeySlot(NiAnimationKey* keys, u32 index, u32 stride) {
  return reinterpret_cast<u8*>(keys) + std::size_t(index) * stride;
}

// The derived fields of the whole array, as the key type prepares them.
void PrepareKeys(NiAnimationKey::KeyContent content, u32 type, NiAnimationKey* keys, u32 count) {
  const NiAnimationKey::PrepareDerivedFunction prepare =
      NiAnimationKey::FunctionTables.PrepareDerived[NiAnimationKey::TableRow(content, NiAnimationKey::KeyType(type))];
  // The table may have no function for a type, in which case nothing is derived.
  if (prepare != nullptr) prepare(keys, count);
}

}  // namespace

MAVO_DEFINE_CREATE(CZMCameraKeySet)

namespace {

constexpr MAVOScriptKeyword kKeySetKeywords[] = {
    {"key", CZMCameraKeySet::ScriptKey},
    {"keytype", CZMCameraKeySet::ScriptKeyType},
};
MAVOKelScriptMethod s_keySetMethods[std::size(kKeySetKeywords) + 1] = {};

}  // namespace

void CZMCameraKeySet::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, s_keySetMethods);
}

void CZMCameraKeySet::RegisterWords() {
  static bool done = false;
  // The words are registered once; later calls do nothing.
  if (done) return;
  done = true;
  static const MAVOScriptConstant kTypeWords[] = {
      {"linkey", NiAnimationKey::KEY_LINEAR},
      {"bezkey", NiAnimationKey::KEY_BEZIER},
      {"tcbkey", NiAnimationKey::KEY_TCB},
  };
  MAVORegisterScriptWords(s_keySetMethods, kKeySetKeywords, kTypeWords);
}

CZMCameraKeySet::CZMCameraKeySet(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  enablestage = 0;
}

CZMCameraKeySet::~CZMCameraKeySet() {
  MAVOFree(rotationKeys);
  MAVOFree(positionKeys);
}

bool CZMCameraKeySet::SetKeyTypes(u32 positionType, u32 rotationType) {
  // A change of type would change the stride under records already stored, so types are fixed from
  // the first key on.
  if (rotationCount != 0 || positionCount != 0) return false;
  auto valid = [](u32 type) { return type >= NiAnimationKey::KEY_LINEAR && type <= NiAnimationKey::KEY_TCB; };
  // Both types are checked before either is stored, so a refused pair leaves the old pair whole.
  if (!valid(positionType) || !valid(rotationType)) return false;
  positionKeyType = positionType;
  rotationKeyType = rotationType;
  return true;
}

bool CZMCameraKeySet::AppendKey(const NiPoint3& keyPosition, const NiMatrix3& keyRotation, f32 time, const f32* extra) {
  // Keys in increasing time only: the segment search walks forwards.
  if (!std::isfinite(time)) return false;
  // Equal times are accepted: after a key at 2.0, another at 2.0 is taken and one at 1.5 is
  // refused. The first key may have any finite time. A NaN would pass this comparison, so it is
  // turned away above.
  if (positionCount != 0 && time < duration) return false;
  const u32 rotationStride = RotationStride(rotationKeyType);
  const u32 positionStride = PositionStride(positionKeyType);
  // If only the second array fails to grow, the first just keeps spare room; the counts have not
  // moved, so the set is unchanged for its readers.
  if (!GrowKeys(&rotationKeys, rotationCount, &rotationCapacity, rotationStride) ||
      !GrowKeys(&positionKeys, positionCount, &positionCapacity, positionStride)) {
    return false;
  }

  NiQuaternion quaternion;
  quaternion.FromRotation(keyRotation);
  void* rotationSlot = KeySlot(rotationKeys, rotationCount, rotationStride);
  NiRotContentKey* rotationKey = nullptr;
  // The slot is raw memory, so the record is constructed in place as its exact type; the time and
  // quaternion common to all types are then set through the base pointer.
  switch (rotationKeyType) {
    case NiAnimationKey::KEY_BEZIER:
      rotationKey = ::new (rotationSlot) NiBezRotKey();
      break;
    case NiAnimationKey::KEY_TCB:
      rotationKey = ::new (rotationSlot) NiTCBRotKey();
      break;
    default:
      rotationKey = ::new (rotationSlot) NiLinRotKey();
      break;
  }
  rotationKey->m_fTime = time;
  rotationKey->m_kQuat = quaternion;

  void* positionSlot = KeySlot(positionKeys, positionCount, positionStride);
  NiPosContentKey* positionKey = nullptr;
  // The caller's extra values must match the position type: six numbers for Bezier (in tangent,
  // then out tangent), three for TCB (tension, continuity, bias). Linear keys never read the
  // pointer.
  switch (positionKeyType) {
    case NiAnimationKey::KEY_BEZIER: {
      auto* key = ::new (positionSlot) NiBezPosKey();
      key->m_kInTan = NiPoint3(extra[0], extra[1], extra[2]);
      key->m_kOutTan = NiPoint3(extra[3], extra[4], extra[5]);
      positionKey = key;
      break;
    }
    case NiAnimationKey::KEY_TCB: {
      auto* key = ::new (positionSlot) NiTCBPosKey();
      key->m_fTension = extra[0];
      key->m_fContinuity = extra[1];
      key->m_fBias = extra[2];
      positionKey = key;
      break;
    }
    default:
      positionKey = ::new (positionSlot) NiLinPosKey();
      break;
  }
  positionKey->m_fTime = time;
  positionKey->m_kPos = keyPosition;
  // Counted only now that both records are complete; nothing after this point can refuse the key.
  ++rotationCount;
  ++positionCount;
  duration = time;

  // Curved keys derive their segment coefficients from their neighbours.
  if (rotationKeyType != NiAnimationKey::KEY_LINEAR) {
    // The whole array is prepared again after each key, because a new last key changes what its
    // neighbours derive. Building a long curved path thus costs one full pass per key.
    PrepareKeys(NiAnimationKey::CONTENT_ROTATION, rotationKeyType, rotationKeys, rotationCount);
  }
  if (positionKeyType != NiAnimationKey::KEY_LINEAR) {
    PrepareKeys(NiAnimationKey::CONTENT_POSITION, positionKeyType, positionKeys, positionCount);
  }
  return true;
}

NiPoint3 CZMCameraKeySet::PositionAt(f32 time) {
  NiPoint3 result(0.0f, 0.0f, 0.0f);
  // Position and rotation each have their own cached index, as the two arrays are searched
  // separately.
  NiPosContentKey::InterpolateAtTime(result, positionKeys, NiAnimationKey::KeyType(positionKeyType), positionCount,
                                     positionCachedIndex, time);
  return result;
}

NiQuaternion CZMCameraKeySet::RotationAt(f32 time) {
  NiQuaternion result;
  NiRotContentKey::InterpolateAtTime(result, rotationKeys, NiAnimationKey::KeyType(rotationKeyType), rotationCount,
                                     rotationCachedIndex, time);
  return result;
}

// ---- Keywords ------------------------------------------------------------

int CZMCameraKeySet::ScriptKeyType(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // The keyword's token is taken before the arguments are read, as reading moves the cursor on;
  // errors are then reported at the keyword.
  CMAVOToken* keyword = reader->GetCursor();
  s32 positionType = 0;
  s32 rotationType = 0;
  if (!MAVOReadScriptWhole(reader, &positionType) || reader->ReadComma() != ',' ||
      !MAVOReadScriptWhole(reader, &rotationType)) {
    return 1;
  }
  CZMCameraKeySet* set = KeySetOf(reader);
  if (set->rotationCount != 0 || set->positionCount != 0) {
    // Records already stored keep the type they were made with.
    reader->ReportError(keyword, "keytype before the first key");
    return 1;
  }
  if (!set->SetKeyTypes(static_cast<u32>(positionType), static_cast<u32>(rotationType))) {
    reader->ReportError(keyword, "linkey, bezkey or tcbkey");
  }
  return 1;
}

int CZMCameraKeySet::ScriptKey(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOToken* keyword = reader->GetCursor();
  CZMCameraKeySet* set = KeySetOf(reader);
  // Position, rotation columns and time, then the position type's extras.
  u32 extras = 0;
  // Linear positions take 13 numbers, TCB 16 and Bezier 19, which is the size of v. A type with
  // more extras would need a larger array.
  if (set->positionKeyType == NiAnimationKey::KEY_BEZIER) extras = 6;
  if (set->positionKeyType == NiAnimationKey::KEY_TCB) extras = 3;
  f32 v[19] = {};
  // An incomplete list of numbers adds no key.
  if (!MAVOReadScriptNumbers(reader, v, 13 + extras)) return 1;
  NiMatrix3 rotation;
  rotation.SetColumns(NiPoint3(v[3], v[4], v[5]), NiPoint3(v[6], v[7], v[8]), NiPoint3(v[9], v[10], v[11]));
  // v[0] to v[2] are the position, v[3] to v[11] the three rotation columns, v[12] the time, and
  // the extras start at v[13].
  if (!set->AppendKey(NiPoint3(v[0], v[1], v[2]), rotation, v[12], v + 13)) {
    reader->ReportError(keyword, "a key time not before the last key's");
  }
  return 1;
}
