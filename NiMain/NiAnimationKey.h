// Animation key records, the key function tables and the fixed entries that
// the base key of each content (float, position, rotation, colour) and the
// linear position, rotation and colour keys place in them.
//
// Keys are plain records with no virtual operations. Every key starts with
// its time and its stride (the byte size of its concrete type, set by its
// constructor), so generic code can walk an array of any key type. All
// type-dependent work on keys goes through the twelve key function tables,
// indexed by content x 5 + key type; the entries defined in this unit are
// the ones that create, copy and free nothing in a base-key row, answer a
// neutral value, or give linear keys the plain equality of time and value.
// The animation library defines the other members declared here (the lookups,
// the remaining entries and the register functions that fill the tables).
#pragma once

#include <cstddef>

#include "NiMain/NiColorRGBA.h"
#include "NiMain/NiPoint3.h"
#include "NiMain/NiQuaternion.h"
#include "platform/os/types.h"

class NiStream;

// Declares, in a key type's class, the stream form of one key (LoadKey,
// SaveKey: the streamed fields only) and the array entries every
// interpolating key type has in the same form (the animation library
// defines them with NiImplementKeyArrayFunctions), and its register
// function.
#define NiDeclareKeyArrayFunctions(classname)                                    \
  static void LoadKey(NiStream& kStream, classname& kKey);                       \
  static void SaveKey(NiStream& kStream, const classname& kKey);                 \
  static void DeleteArray(NiAnimationKey* pkKeys);                               \
  static NiAnimationKey* LoadArray(NiStream& kStream, u32 uiCount);              \
  static void SaveArray(NiStream& kStream, NiAnimationKey* pkKeys, u32 uiCount); \
  static void CopyKey(NiAnimationKey* pkDest, const NiAnimationKey* pkSrc);      \
  static NiAnimationKey* CreateArray(u32 uiCount);                               \
  static bool RegisterFunctions()

class NiAnimationKey {
 public:
  float m_fTime = 0.0f;
  u32 m_uiStride = sizeof(NiAnimationKey);

  enum KeyContent { CONTENT_FLOAT = 0, CONTENT_POSITION = 1, CONTENT_ROTATION = 2, CONTENT_COLOR = 3 };
  enum KeyType { KEY_BASE = 0, KEY_LINEAR = 1, KEY_BEZIER = 2, KEY_TCB = 3, KEY_EULER = 4 };
  static constexpr u32 TableRow(KeyContent eContent, KeyType eType) { return u32(eContent) * 5 + u32(eType); }

  // The forms of the table entries.
  typedef void (*DeleteArrayFunction)(NiAnimationKey* pkKeys);
  typedef void (*CopyKeyFunction)(NiAnimationKey* pkDest, const NiAnimationKey* pkSrc);
  typedef NiAnimationKey* (*CreateArrayFunction)(u32 uiCount);
  // Interpolate, FirstDerivative and SecondDerivative: keys i and i + 1, the
  // output value (the content's value type) and the normalised time.
  typedef void (*InterpFunction)(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult,
                                 float fTime);
  typedef bool (*EqualsFunction)(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB);
  typedef void (*PrepareDerivedFunction)(NiAnimationKey* pkKeys, u32 uiCount);
  typedef float (*CurvatureFunction)(NiAnimationKey* pkKeys, u32 uiCount);
  // A new array of count keys read from the stream, or null (nothing to
  // read, a count the stream cannot hold, a bad key time, no memory).
  typedef NiAnimationKey* (*LoadArrayFunction)(NiStream& kStream, u32 uiCount);
  typedef void (*SaveArrayFunction)(NiStream& kStream, NiAnimationKey* pkKeys, u32 uiCount);
  // True when a key was inserted, false when one already has that time.
  typedef bool (*InsertKeyFunction)(NiAnimationKey*& pkKeys, u32& uiCount, float fTime);

  static constexpr u32 kTableRows = 30;

  // The twelve tables, one entry per row; a null entry is never called.
  struct KeyFunctionTables {
    DeleteArrayFunction DeleteArray[kTableRows];
    LoadArrayFunction LoadArray[kTableRows];
    SaveArrayFunction SaveArray[kTableRows];
    CopyKeyFunction CopyKey[kTableRows];
    CreateArrayFunction CreateArray[kTableRows];
    InsertKeyFunction InsertKeyAtTime[kTableRows];
    InterpFunction Interpolate[kTableRows];
    InterpFunction SecondDerivative[kTableRows];
    EqualsFunction Equals[kTableRows];
    PrepareDerivedFunction PrepareDerived[kTableRows];
    CurvatureFunction MaxCurvature[kTableRows];
    InterpFunction FirstDerivative[kTableRows];
  };
  // Filled once at start-up by the key types' register functions and only
  // read afterwards.
  static KeyFunctionTables FunctionTables;

  // Key i of an array of any type, stepping by the stride of key 0.
  static NiAnimationKey* GetKeyAt(NiAnimationKey* pkKeys, u32 uiIndex) {
    return reinterpret_cast<NiAnimationKey*>(reinterpret_cast<u8*>(pkKeys) + std::size_t(uiIndex) * pkKeys->m_uiStride);
  }
  static const NiAnimationKey* GetKeyAt(const NiAnimationKey* pkKeys, u32 uiIndex) {
    return reinterpret_cast<const NiAnimationKey*>(reinterpret_cast<const u8*>(pkKeys) +
                                                   std::size_t(uiIndex) * pkKeys->m_uiStride);
  }

  // The helpers every key family shares (animation library). LoadTime
  // marks the stream as failed when the time read is not a number, so that
  // the array being read is refused.
  static void LoadTime(NiStream& kStream, NiAnimationKey* pkKey);
  static void SaveTime(NiStream& kStream, const NiAnimationKey* pkKey);
  static bool TimeEquals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB);
  // The index of the first key whose time is not below fTime (the count
  // when there is none); false only when that key's time equals fTime.
  static bool FindInsertPosition(const NiAnimationKey* pkKeys, u32 uiCount, u32& uiIndex, float fTime);
  // The first steps of every InsertKeyAtTime entry: the insert position and
  // a new array of count + 1 keys of the row's type holding the old keys
  // bitwise and, at the position, a freshly made key carrying the time.
  // Null when a key already has the time or no memory is had.
  static NiAnimationKey* BeginInsert(const NiAnimationKey* pkKeys, u32 uiCount, float fTime, u32 uiRow,
                                     u32& uiPosition);
  // The last steps: frees the old array, installs the new one with count + 1
  // and runs the row's PrepareDerived over it.
  static void EndInsert(NiAnimationKey*& pkKeys, u32& uiCount, NiAnimationKey* pkNewKeys, u32 uiRow);

  // Range editing over any key array of the tables (animation library);
  // Euler arrays are edited track by track in their first key.
  // A new array of copies of the keys whose time lies in [fBegin, fEnd],
  // re-timed to start at 0 (null and 0 when there is none; an Euler array
  // always gives one key). The source is not changed.
  static void ExtractRange(KeyContent eContent, KeyType eType, const NiAnimationKey* pkKeys, u32 uiCount, float fBegin,
                           float fEnd, NiAnimationKey*& pkNewKeys, u32& uiNewCount);
  // Keys at both ends of the range (where none is), then DropRedundantKeys.
  static void InsertRangeEnds(KeyContent eContent, KeyType eType, NiAnimationKey*& pkKeys, u32& uiCount, float fBegin,
                              float fEnd);
  // When the first two keys share a time, keeps the first key of each time;
  // an array left with one key (or holding one) is deleted.
  static void DropRedundantKeys(KeyContent eContent, KeyType eType, NiAnimationKey*& pkKeys, u32& uiCount);

  // Visibility keys: no stride, no type.
  struct BoolKey {
    float m_fTime = 0.0f;
    u32 m_uiVisible = 0;
  };
  // The visibility in force at the time: the visible field of the key that
  // starts the segment holding the time, 1 at or after the last key's time.
  static u32 FindBoolKey(const BoolKey* pkKeys, u32 uiCount, u32& uiLastIdx, float fTime);
};

// Float content: the base key holds one float value.
class NiFloatContentKey : public NiAnimationKey {
 public:
  float m_fValue = 0.0f;

  NiFloatContentKey() { m_uiStride = sizeof(NiFloatContentKey); }

  // Base-key row: there is no base-key array to free, copy or make.
  static void DeleteArray(NiAnimationKey* pkKeys);
  static void CopyKey(NiAnimationKey* pkDest, const NiAnimationKey* pkSrc);
  static NiAnimationKey* CreateArray(u32 uiCount);
  static void PrepareDerived(NiAnimationKey* pkKeys, u32 uiCount);

  // Animation library: the rest of the base row (nothing is read, written
  // or interpolated; equality is time and value), its register function and
  // the float lookups.
  static NiAnimationKey* LoadArray(NiStream& kStream, u32 uiCount);
  static void SaveArray(NiStream& kStream, NiAnimationKey* pkKeys, u32 uiCount);
  static void Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime);
  static bool Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB);
  static bool RegisterFunctions();
  // The value at the time, walking on from the cached segment; 0.0 for no
  // keys or a type without an Interpolate entry.
  static float InterpolateAtTime(NiAnimationKey* pkKeys, KeyType eType, u32 uiCount, u32& uiLastIdx, float fTime);
  // As above from a fresh index, clamped to the first and last keys.
  static float ValueAtTime(NiAnimationKey* pkKeys, KeyType eType, u32 uiCount, float fTime);
};

// Position content: the key holds one point.
class NiPosContentKey : public NiAnimationKey {
 public:
  NiPoint3 m_kPos;

  NiPosContentKey() { m_uiStride = sizeof(NiPosContentKey); }

  // Equal times and equal x, y, z, each compared exactly.
  static bool Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB);

  static void DeleteArray(NiAnimationKey* pkKeys);
  static void CopyKey(NiAnimationKey* pkDest, const NiAnimationKey* pkSrc);
  static NiAnimationKey* CreateArray(u32 uiCount);
  // A base-key curve does not move: the value and both derivatives are the
  // zero point (an NiPoint3 output), and its curvature is 0.
  static void Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime);
  static void FirstDerivative(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime);
  static void SecondDerivative(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime);
  static float MaxCurvature(NiAnimationKey* pkKeys, u32 uiCount);
  static void PrepareDerived(NiAnimationKey* pkKeys, u32 uiCount);

  // Animation library.
  static NiAnimationKey* LoadArray(NiStream& kStream, u32 uiCount);
  static void SaveArray(NiStream& kStream, NiAnimationKey* pkKeys, u32 uiCount);
  static bool RegisterFunctions();
  // The zero point for no keys or a type without an Interpolate entry.
  static void InterpolateAtTime(NiPoint3& kResult, NiAnimationKey* pkKeys, KeyType eType, u32 uiCount, u32& uiLastIdx,
                                float fTime);
  static void ValueAtTime(NiPoint3& kResult, NiAnimationKey* pkKeys, KeyType eType, u32 uiCount, float fTime);
  // The moving frame of the curve at normalised time t of the segment from
  // key 0 to key 1: unit tangent, unit normal, binormal and curvature.
  static void ValueAndDerivatives(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, KeyType eType,
                                  NiPoint3& kTangent, NiPoint3& kNormal, NiPoint3& kBinormal, float& fCurvature,
                                  float fTime);
};

// Rotation content: the key holds one quaternion.
class NiRotContentKey : public NiAnimationKey {
 public:
  NiQuaternion m_kQuat;

  NiRotContentKey() { m_uiStride = sizeof(NiRotContentKey); }

  // Equal times and equal w, x, y, z, each compared exactly.
  static bool Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB);

  static void DeleteArray(NiAnimationKey* pkKeys);
  static void CopyKey(NiAnimationKey* pkDest, const NiAnimationKey* pkSrc);
  static NiAnimationKey* CreateArray(u32 uiCount);

  // Animation library. The base row interpolates to the identity; its
  // preparation makes consecutive keys take the shorter arc (each key
  // negated when its dot product with the aligned previous one is below 0)
  // and clamps every w to [-1, 1]. Every quaternion key type prepares so
  // first.
  static NiAnimationKey* LoadArray(NiStream& kStream, u32 uiCount);
  static void SaveArray(NiStream& kStream, NiAnimationKey* pkKeys, u32 uiCount);
  static void Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime);
  static void PrepareDerived(NiAnimationKey* pkKeys, u32 uiCount);
  static bool RegisterFunctions();
  // The identity for no keys or a type without an Interpolate entry. Euler
  // keys (type 4) interpolate from the whole array at the time itself.
  static void InterpolateAtTime(NiQuaternion& kResult, NiAnimationKey* pkKeys, KeyType eType, u32 uiCount,
                                u32& uiLastIdx, float fTime);
  static void ValueAtTime(NiQuaternion& kResult, NiAnimationKey* pkKeys, KeyType eType, u32 uiCount, float fTime);
};

// Colour content: the key holds one RGBA colour.
class NiColorContentKey : public NiAnimationKey {
 public:
  NiColorRGBA m_kColor;

  NiColorContentKey() { m_uiStride = sizeof(NiColorContentKey); }

  // Equal times and equal r, g, b, a, each compared exactly.
  static bool Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB);

  static void DeleteArray(NiAnimationKey* pkKeys);
  static void CopyKey(NiAnimationKey* pkDest, const NiAnimationKey* pkSrc);
  static NiAnimationKey* CreateArray(u32 uiCount);
  // Opaque black (an NiColorRGBA output), whatever the keys and the time.
  static void Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime);

  // Animation library.
  static NiAnimationKey* LoadArray(NiStream& kStream, u32 uiCount);
  static void SaveArray(NiStream& kStream, NiAnimationKey* pkKeys, u32 uiCount);
  static bool RegisterFunctions();
  // The output is cleared to (0, 0, 0, 0) first, which is also the answer
  // for no keys or a type without an Interpolate entry.
  static void InterpolateAtTime(NiColorRGBA& kResult, NiAnimationKey* pkKeys, KeyType eType, u32 uiCount,
                                u32& uiLastIdx, float fTime);
};

// A linear key carries nothing beside its time and value, so its equality is
// its content's equality.
class NiLinPosKey : public NiPosContentKey {
 public:
  NiLinPosKey() { m_uiStride = sizeof(NiLinPosKey); }

  static bool Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB);
  // Linear keys derive nothing after loading.
  static void PrepareDerived(NiAnimationKey* pkKeys, u32 uiCount);

  // Animation library: the rest of the linear position row.
  // Stream form: time, x, y, z.
  static constexpr u32 kStreamSize = 16;
  NiDeclareKeyArrayFunctions(NiLinPosKey);
  static bool InsertKeyAtTime(NiAnimationKey*& pkKeys, u32& uiCount, float fTime);
  // P0 (1 - t) + P1 t; the first derivative is P1 - P0 at every t.
  static void Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime);
  static void FirstDerivative(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime);
};

class NiLinRotKey : public NiRotContentKey {
 public:
  NiLinRotKey() { m_uiStride = sizeof(NiLinRotKey); }

  static bool Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB);

  // Animation library: the rest of the linear rotation row; interpolation
  // is the fast slerp from q0 to q1.
  // Stream form: time, w, x, y, z.
  static constexpr u32 kStreamSize = 20;
  NiDeclareKeyArrayFunctions(NiLinRotKey);
  static bool InsertKeyAtTime(NiAnimationKey*& pkKeys, u32& uiCount, float fTime);
  static void Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime);
};

class NiLinColorKey : public NiColorContentKey {
 public:
  NiLinColorKey() { m_uiStride = sizeof(NiLinColorKey); }

  static bool Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB);

  // Animation library: the rest of the linear colour row (no insertion, no
  // preparation); interpolation lerps each component.
  // Stream form: time, r, g, b, a.
  static constexpr u32 kStreamSize = 20;
  NiDeclareKeyArrayFunctions(NiLinColorKey);
  static void Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime);
};

// Keys are records of 4-byte fields with no gaps.
static_assert(sizeof(NiAnimationKey) == 8);
static_assert(sizeof(NiFloatContentKey) == 12);
static_assert(sizeof(NiLinPosKey) == 20);
static_assert(sizeof(NiLinRotKey) == 24);
static_assert(sizeof(NiLinColorKey) == 24);
