// Animation key records and the fixed entries that the base key of each
// content (float, position, rotation, colour) and the linear position,
// rotation and colour keys place in the key function tables.
//
// Keys are plain records with no virtual operations. Every key starts with
// its time and its stride (the byte size of its concrete type, set by its
// constructor), so generic code can walk an array of any key type. The key
// function tables are indexed by content x 5 + key type; the entries here are
// the ones that create, copy and free nothing in a base-key row, answer a
// neutral value, or give linear keys the plain equality of time and value.
// Each entry has the form of its table, so it can be installed there.
#pragma once

#include "NiMain/NiColorRGBA.h"
#include "NiMain/NiPoint3.h"
#include "NiMain/NiQuaternion.h"
#include "platform/os/types.h"

class NiAnimationKey {
 public:
  float m_fTime = 0.0f;
  u32 m_uiStride = sizeof(NiAnimationKey);

  enum KeyContent { CONTENT_FLOAT = 0, CONTENT_POSITION = 1, CONTENT_ROTATION = 2, CONTENT_COLOR = 3 };
  enum KeyType { KEY_BASE = 0, KEY_LINEAR = 1, KEY_BEZIER = 2, KEY_TCB = 3, KEY_EULER = 4 };
  static constexpr u32 TableRow(KeyContent eContent, KeyType eType) { return u32(eContent) * 5 + u32(eType); }

  // The forms of the table entries given here.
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
  static void FirstDerivative(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult,
                              float fTime);
  static void SecondDerivative(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult,
                               float fTime);
  static float MaxCurvature(NiAnimationKey* pkKeys, u32 uiCount);
  static void PrepareDerived(NiAnimationKey* pkKeys, u32 uiCount);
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
};

// A linear key carries nothing beside its time and value, so its equality is
// its content's equality.
class NiLinPosKey : public NiPosContentKey {
 public:
  NiLinPosKey() { m_uiStride = sizeof(NiLinPosKey); }

  static bool Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB);
  // Linear keys derive nothing after loading.
  static void PrepareDerived(NiAnimationKey* pkKeys, u32 uiCount);
};

class NiLinRotKey : public NiRotContentKey {
 public:
  NiLinRotKey() { m_uiStride = sizeof(NiLinRotKey); }

  static bool Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB);
};

class NiLinColorKey : public NiColorContentKey {
 public:
  NiLinColorKey() { m_uiStride = sizeof(NiLinColorKey); }

  static bool Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB);
};

// Keys are records of 4-byte fields with no gaps.
static_assert(sizeof(NiAnimationKey) == 8);
static_assert(sizeof(NiFloatContentKey) == 12);
static_assert(sizeof(NiLinPosKey) == 20);
static_assert(sizeof(NiLinRotKey) == 24);
static_assert(sizeof(NiLinColorKey) == 24);
