// A scripted camera flight: keys of a time, a camera position and a camera
// rotation, read in increasing time from the track's scripts. Its presence
// turns on the track preview before the start; the preview camera plays it.
// The key arrays are records of the key types of the animation keys (linear
// by default; Bezier or TCB after `keytype`), evaluated through the key
// function tables with the set's own cached segment indices.
#pragma once

#include "NiMain/NiAnimationKey.h"
#include "engine/System/mavokelscript.h"

class CZMCameraKeySet : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The keywords and the key type words (once).
  static void RegisterWords();

  // No keys, both types linear; no per-frame work.
  CZMCameraKeySet(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Frees both arrays.
  ~CZMCameraKeySet() override;

  // Appends one rotation key (from the matrix) and one position key at the
  // time; the extra values are the tangents (in, out) of a Bezier position
  // type or the tension, continuity and bias of a TCB one. False, with
  // nothing appended, for a time that is not a number or lies before the
  // last key's, or when no memory is had.
  bool AppendKey(const NiPoint3& keyPosition, const NiMatrix3& keyRotation, f32 time, const f32* extra);
  // False (nothing changes) once keys exist or for a type outside 1 to 3.
  bool SetKeyTypes(u32 positionType, u32 rotationType);

  // The values at the time, walking on from the cached segments.
  NiPoint3 PositionAt(f32 time);
  NiQuaternion RotationAt(f32 time);

  static int ScriptKeyType(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptKey(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  NiAnimationKey* rotationKeys = nullptr;
  u32 rotationCount = 0;
  u32 rotationCapacity = 0;
  NiAnimationKey* positionKeys = nullptr;
  u32 positionCount = 0;
  u32 positionCapacity = 0;
  u32 rotationCachedIndex = 0;
  u32 positionCachedIndex = 0;
  f32 duration = 0.0f;
  u32 rotationKeyType = NiAnimationKey::KEY_LINEAR;
  u32 positionKeyType = NiAnimationKey::KEY_LINEAR;
};
