// A visibility space: an axis-aligned box of the room and the scene objects
// to hide while a viewing camera is inside it (see ZMPluginPVS). Spaces are
// found by their ids 1, 2, 3 ... A space takes no stage calls.
//
// `rname` takes the room's named box geometry out of the drawn scene (under
// the space's own node, which hangs under nothing) and measures the box from
// its vertices: offset mode 0 adds the object's world translation, any other
// mode the local translations up its new parent chain. It also makes the
// space's grouping node under the world's node (identity transform), under
// which the track manager hangs the pieces inside the box; that node stays
// in the scene when the space goes.
//
// The box is the named object when it is a geometry with vertices, else the
// first child of the named node when that is one; anything else leaves the
// box (0, 0, 0) ... (0, 0, 0) with a debug line.
#pragma once

#include "NiMain/NiGeometry.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiPoint3.h"
#include "NiMain/NiTArray.h"
#include "engine/Game/mavokelgame.h"

class ZMPVSSpace : public CMAVOKelGame {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The keywords `rname`, `Vis`, `StaticName` (once).
  static void RegisterWords();

  ZMPVSSpace(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~ZMPVSSpace() override;

  // The node of the game world with id 1, or null.
  static NiAVObject* WorldScene();
  // The object of that name in the world's scene, or null.
  static NiAVObject* FindInWorld(const char* name);
  // The geometry when the object is one with a vertex array, else null.
  static NiGeometry* GeometryWithVertices(NiAVObject* object);
  // Appends to the array, which grows to twice its count when full.
  static void AppendDoubling(NiTArray<NiRefPtr<NiAVObject>>& array, NiAVObject* object);
  // Both corners (0, 0, 0), then grown over every model-space vertex.
  static void MeasureVertices(const NiGeometry* geometry, NiPoint3* lower, NiPoint3* upper);

  // The `rname` steps; false when there is no world or no such object.
  bool BuildBox(const char* objectName, s32 offsetMode);
  // Appends the object to the hidden ones.
  void AddHidden(NiAVObject* object);
  // Whether the point lies in the box, faces included.
  bool Holds(const NiPoint3& point) const;

  static int ScriptRName(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptVis(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptStaticName(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  NiPoint3 upper;
  NiPoint3 lower;
  // The objects to hide, in script order; a full array grows to twice its
  // count.
  NiTArray<NiRefPtr<NiAVObject>> hidden{0, 1};
  NiRefPtr<NiAVObject> staticObject;
  // Made by a successful `rname`; null before.
  NiRefPtr<NiNode> groupNode;
};
