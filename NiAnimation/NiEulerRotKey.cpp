/*
 * Implements the rotation key type whose value comes from three separate float tracks, one angle
 * per axis. Work on a track is forwarded to the float row of the shared function tables, picked by
 * that track's own key type. LoadArray, CopyKey and ClearTracks manage the tracks' memory and go
 * through SetTrack, which keeps pointer, count, type and cached index consistent. Interpolate
 * samples the three angles and multiplies their quaternions in the key's order.
 */
#include "NiAnimation/NiEulerRotKey.h"

#include "NiAnimation/NiKeyArray.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

namespace {

using Tables = NiAnimationKey::KeyFunctionTables;
const Tables& kTables = NiAnimationKey::FunctionTables;

u32 FloatRow(NiAnimationKey::KeyType eType) { return NiAnimationKey::TableRow(NiAnimationKey::CONTENT_FLOAT, eType); }

// The axes of each order, in the sequence their turns are applied.
constexpr u32 kSequence[NiEulerRotKey::kAxisOrders][3] = {
    {0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {0, 1, 0}, {1, 2, 1}, {2, 0, 2},
};

// The smallest stream form of one key: the order and three empty tracks.
constexpr u32 kMinimumKeyBytes = 16;

NiEulerRotKey* Keys(NiAnimationKey* pkKeys) { return static_cast<NiEulerRotKey*>(pkKeys); }

}  // namespace

// Each track is freed through the row of its own type and then reset, so a second call finds
// nothing left to free.
void NiEulerRotKey::ClearTracks(NiAnimationKey* pkKey) {
  NiEulerRotKey* pkEuler = Keys(pkKey);
  for (u32 a = 0; a < 3; ++a) {
    if (pkEuler->m_apkKeys[a] != nullptr) kTables.DeleteArray[FloatRow(pkEuler->m_aeKeyType[a])](pkEuler->m_apkKeys[a]);
    pkEuler->SetTrack(Axis(a), nullptr, 0, KEY_BASE);
  }
}

void NiEulerRotKey::SetTrack(Axis eAxis, NiAnimationKey* pkKeys, u32 uiNumKeys, KeyType eType) {
  // A track is either complete or empty: a null array or a zero count resets pointer, count and
  // type together, so the other methods can test the count alone.
  const bool bTake = pkKeys != nullptr && uiNumKeys != 0;
  m_apkKeys[eAxis] = bTake ? pkKeys : nullptr;
  m_auiNumKeys[eAxis] = bTake ? uiNumKeys : 0;
  m_aeKeyType[eAxis] = bTake ? eType : KEY_BASE;
  // The cached index belongs to the previous array and could lie beyond the end of the new one.
  m_auiLastIdx[eAxis] = 0;
}

// Tracks are not released here, so ClearTracks has to run on the keys first.
void NiEulerRotKey::DeleteArray(NiAnimationKey* pkKeys) { NiKeyArray::Delete(pkKeys); }

NiAnimationKey* NiEulerRotKey::CreateArray(u32 uiCount) { return NiKeyArray::Create<NiEulerRotKey>(uiCount); }

NiAnimationKey* NiEulerRotKey::LoadArray(NiStream& kStream, u32 uiCount) {
  // Checked before allocating, so a corrupt count cannot request a huge array: 10 keys need at
  // least 160 bytes. The product is 64-bit because a count of 0x10000000 times 16 would wrap to 0
  // in 32 bits.
  if (uiCount == 0 || !kStream.CheckAvailable(u64(uiCount) * kMinimumKeyBytes)) return nullptr;
  NiEulerRotKey* pkKeys = Keys(CreateArray(uiCount));
  if (pkKeys == nullptr) {
    kStream.MarkCutShort();
    return nullptr;
  }
  for (u32 i = 0; i < uiCount && !kStream.IsCutShort(); ++i) {
    NiEulerRotKey& kKey = pkKeys[i];
    u32 uiOrder = 0;
    NiBinaryLoad(kStream, uiOrder);
    if (uiOrder >= kAxisOrders) kStream.MarkCutShort();
    // A bad order is stored as 0 to keep the enum valid; the stream is already marked, so the axis
    // loop is skipped and the load fails below.
    kKey.m_eOrder = AxisOrder(uiOrder < kAxisOrders ? uiOrder : 0);
    for (u32 a = 0; a < 3 && !kStream.IsCutShort(); ++a) {
      u32 uiNumKeys = 0;
      NiBinaryLoad(kStream, uiNumKeys);
      if (uiNumKeys == 0 || kStream.IsCutShort()) continue;
      u32 uiType = 0;
      NiBinaryLoad(kStream, uiType);
      // Angle tracks hold linear, Bezier or TCB float keys only.
      NiAnimationKey* pkTrack = nullptr;
      // The type comes from the stream and is range-checked before it selects a table row.
      if (uiType >= KEY_LINEAR && uiType <= KEY_TCB)
        pkTrack = kTables.LoadArray[FloatRow(KeyType(uiType))](kStream, uiNumKeys);
      // A track that cannot be loaded ends the whole load, because the position of the data after
      // it is no longer known.
      if (pkTrack == nullptr) {
        kStream.MarkCutShort();
        break;
      }
      kKey.SetTrack(Axis(a), pkTrack, uiNumKeys, KeyType(uiType));
    }
  }
  if (kStream.IsCutShort()) {
    // Walks the full count, including keys the loop never reached, and so relies on CreateArray
    // handing out keys with empty tracks.
    for (u32 i = 0; i < uiCount; ++i) ClearTracks(&pkKeys[i]);
    DeleteArray(pkKeys);
    return nullptr;
  }
  return pkKeys;
}

void NiEulerRotKey::SaveArray(NiStream& kStream, NiAnimationKey* pkKeys, u32 uiCount) {
  for (u32 i = 0; i < uiCount; ++i) {
    const NiEulerRotKey& kKey = Keys(pkKeys)[i];
    NiBinarySave(kStream, u32(kKey.m_eOrder));
    for (u32 a = 0; a < 3; ++a) {
      NiBinarySave(kStream, kKey.m_auiNumKeys[a]);
      // An empty track is its zero count alone, with no type after it, matching the early continue
      // in LoadArray.
      if (kKey.m_auiNumKeys[a] == 0) continue;
      NiBinarySave(kStream, u32(kKey.m_aeKeyType[a]));
      kTables.SaveArray[FloatRow(kKey.m_aeKeyType[a])](kStream, kKey.m_apkKeys[a], kKey.m_auiNumKeys[a]);
    }
  }
}

// SetTrack does not free what the destination held, so the destination must be a new or cleared
// key. If a track cannot be allocated, it is left empty in the copy.
void NiEulerRotKey::CopyKey(NiAnimationKey* pkDest, const NiAnimationKey* pkSrc) {
  NiEulerRotKey* pkTo = Keys(pkDest);
  const NiEulerRotKey* pkFrom = static_cast<const NiEulerRotKey*>(pkSrc);
  pkTo->m_eOrder = pkFrom->m_eOrder;
  for (u32 a = 0; a < 3; ++a) {
    const u32 uiNumKeys = pkFrom->m_auiNumKeys[a];
    NiAnimationKey* pkTrack = nullptr;
    if (uiNumKeys != 0) {
      const u32 uiRow = FloatRow(pkFrom->m_aeKeyType[a]);
      pkTrack = kTables.CreateArray[uiRow](uiNumKeys);
      for (u32 k = 0; pkTrack != nullptr && k < uiNumKeys; ++k) {
        // Keys are reached through GetKeyAt because their concrete type, and so their size, is
        // known only at run time.
        kTables.CopyKey[uiRow](GetKeyAt(pkTrack, k), GetKeyAt(pkFrom->m_apkKeys[a], k));
      }
    }
    pkTo->SetTrack(Axis(a), pkTrack, uiNumKeys, pkFrom->m_aeKeyType[a]);
  }
}

// An array created here has only empty tracks, so the call returns false although uiCount has
// become 1.
bool NiEulerRotKey::InsertKeyAtTime(NiAnimationKey*& pkKeys, u32& uiCount, float fTime) {
  if (uiCount == 0) {
    pkKeys = CreateArray(1);
    if (pkKeys == nullptr) return false;
    uiCount = 1;
  }
  NiEulerRotKey* pkKey = Keys(pkKeys);
  bool bInserted = false;
  for (u32 a = 0; a < 3; ++a) {
    if (pkKey->m_auiNumKeys[a] == 0) continue;
    const u32 uiRow = FloatRow(pkKey->m_aeKeyType[a]);
    // Array and count are passed as the key's own members so that the insertion can replace them.
    if (kTables.InsertKeyAtTime[uiRow](pkKey->m_apkKeys[a], pkKey->m_auiNumKeys[a], fTime)) bInserted = true;
  }
  return bInserted;
}

// The second key is ignored, and fTime is a time on the tracks' own scale, not a fraction between
// two keys.
void NiEulerRotKey::Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey*, void* pvResult, float fTime) {
  // The tracks' cached indices live in the key and move with every lookup.
  NiEulerRotKey* pkKey = const_cast<NiEulerRotKey*>(static_cast<const NiEulerRotKey*>(pkKey0));
  static const NiPoint3 kAxes[3] = {NiPoint3::kUnitX, NiPoint3::kUnitY, NiPoint3::kUnitZ};
  NiQuaternion akTurns[3];
  for (u32 a = 0; a < 3; ++a) {
    // An empty track contributes a zero angle, which makes its turn the identity.
    const float fAngle = pkKey->m_auiNumKeys[a] == 0 ? 0.0f
                                                     : NiFloatContentKey::InterpolateAtTime(
                                                           pkKey->m_apkKeys[a], pkKey->m_aeKeyType[a],
                                                           pkKey->m_auiNumKeys[a], pkKey->m_auiLastIdx[a], fTime);
    akTurns[a].SetFromAngleAxis(fAngle, kAxes[a]);
  }
  const u32 uiOrder = u32(pkKey->m_eOrder) < kAxisOrders ? u32(pkKey->m_eOrder) : 0;
  NiQuaternion kResult = NiQuaternion::kIdentity;
  // Each new turn multiplies from the left, so XYZ gives qZ * qY * qX and a vector is turned about
  // X first. In YZY the Y track's turn is used twice and the X track has no effect.
  for (u32 s = 0; s < 3; ++s) kResult = akTurns[kSequence[uiOrder][s]] * kResult;
  *static_cast<NiQuaternion*>(pvResult) = kResult;
}

bool NiEulerRotKey::Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB) {
  const auto* pkA = static_cast<const NiEulerRotKey*>(pkKeyA);
  const auto* pkB = static_cast<const NiEulerRotKey*>(pkKeyB);
  if (pkA->m_eOrder != pkB->m_eOrder) return false;
  for (u32 a = 0; a < 3; ++a) {
    // Equal counts and types are established first, so one comparison function and one index range
    // serve both keys below.
    if (pkA->m_auiNumKeys[a] != pkB->m_auiNumKeys[a] || pkA->m_aeKeyType[a] != pkB->m_aeKeyType[a]) return false;
    if (pkA->m_auiNumKeys[a] == 0) continue;
    const EqualsFunction pfnEquals = kTables.Equals[FloatRow(pkA->m_aeKeyType[a])];
    for (u32 k = 0; k < pkA->m_auiNumKeys[a]; ++k) {
      if (!pfnEquals(GetKeyAt(pkA->m_apkKeys[a], k), GetKeyAt(pkB->m_apkKeys[a], k))) return false;
    }
  }
  return true;
}

void NiEulerRotKey::PrepareDerived(NiAnimationKey* pkKeys, u32 uiCount) {
  if (uiCount == 0) return;
  NiEulerRotKey* pkKey = Keys(pkKeys);
  for (u32 a = 0; a < 3; ++a) {
    if (pkKey->m_auiNumKeys[a] == 0) continue;
    const PrepareDerivedFunction pfnPrepare = kTables.PrepareDerived[FloatRow(pkKey->m_aeKeyType[a])];
    // A float key type may have no prepare function in its row.
    if (pfnPrepare != nullptr) pfnPrepare(pkKey->m_apkKeys[a], pkKey->m_auiNumKeys[a]);
  }
}

bool NiEulerRotKey::RegisterFunctions() {
  static bool s_bRegistered = false;
  // The row is filled by position, so its entries must stay in the order of the table's fields.
  return NiKeyArray::RegisterRow(s_bRegistered, CONTENT_ROTATION, KEY_EULER,
                                 {DeleteArray, LoadArray, SaveArray, CopyKey, CreateArray, InsertKeyAtTime, Interpolate,
                                  nullptr, Equals, PrepareDerived, nullptr, nullptr});
}
