// A placed piece: one piece of a built track. It names its piece type by
// id, links each of its lanes to a lane of the next placed piece, carries a
// lane attribute per lane and owns the model cloned from the type. Track
// positions (placed piece, fraction 0..1 along it, lane coordinate) move
// across piece boundaries through it, and it turns them into world points,
// lane frames, track distances and turn angles.
//
// Lane attribute values: 1 hidden (a closed lane end), 2 none (the unset
// value), 3 boost, 4 slow, 5 lane lock, 6 magnetic.
//
// The frame operations cache their last result in the piece: they are not
// reentrant per piece; callers read the vectors before asking the same
// piece again. Cache keys compare floats exactly.
#pragma once

#include "NiMain/NiDynamicEffect.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiPoint3.h"
#include "engine/Game/mavokelgame.h"
#include "game/TrackManager/czmtrackpiece.h"

class CZMTrackObject;
class CZMTrackPieceInstance;

// What the placed pieces see of the room's lighting, set by the light
// objects and the room fog; unset, a piece is lit by nothing.
struct ZMSceneLight {
  enum : u32 { kOther = 0, kPoint = 1, kDirectional = 2 };
  u32 kind = kOther;
  NiDynamicEffect* light = nullptr;  // the light object's node
  NiPoint3 translation;              // its local translation
  f32 linear = 0.0f;                 // point lights' attenuation
  f32 quadratic = 0.0f;
};
struct ZMRoomFog {
  NiDynamicEffect* effect = nullptr;
  NiPoint3 centre;  // world-bound centre of the fog's volume node
  NiPoint3 lower;   // the volume's corners
  NiPoint3 upper;
};
// What the placed pieces reach of the scene effects, filled by the effects'
// registration (tests put stand-ins here).
struct ZMTrackPieceInstanceHooks {
  // Calls visit for every live light object.
  void (*forEachLight)(void (*visit)(const ZMSceneLight& light, void* context), void* context) = nullptr;
  // The first room fog; 0 when there is none.
  int (*firstFog)(ZMRoomFog* fog) = nullptr;
};
ZMTrackPieceInstanceHooks& ZMGetTrackPieceInstanceHooks();

// The class of the race world whose node holds the track's models under
// "track000" (0 while it is not registered: models stay out of any scene).
u32& ZMTrackWorldClassId();

// The link of one lane of a placed piece.
class CZMTrackLaneLink {
 public:
  MAVO_ALLOC_OPERATORS
  CZMTrackLaneLink() = default;
  virtual ~CZMTrackLaneLink() = default;
  CZMTrackLaneLink(const CZMTrackLaneLink&) = default;
  CZMTrackLaneLink& operator=(const CZMTrackLaneLink&) = default;

  s32 fromLane = 0;        // lane of the previous piece leading here (derived by the rebuild)
  s32 toLane = 0;          // lane of the next piece this lane leads into
  s32 fromInstanceId = 0;  // 0: none
  s32 toInstanceId = 0;    // 0: not linked
  s32 visited = 0;         // the rebuild's walk
  CZMTrackPieceInstance* previousInstance = nullptr;  // look-up caches, not owned
  CZMTrackPieceInstance* nextInstance = nullptr;
  s8 attribute = 2;
  s8 toggledAttribute = 2;
};

class CZMTrackPieceInstance : public CMAVOKelGame {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The keywords and the attribute constants (once).
  static void RegisterWords();

  enum : s32 { kAttributeHidden = 1, kAttributeNone = 2, kAttributeMagnetic = 6, kTrackFlagsHide = 1 };

  // No type, no links; never walked.
  CZMTrackPieceInstance(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Clears every neighbour's cached pointer to this piece, frees the links,
  // takes the track objects still on it off the track, then frees the list
  // and the lane start distances.
  ~CZMTrackPieceInstance() override;

  // Name and id, the type, the placement of the start piece (id 1) only,
  // the links, the attributes other than none, the camera name; answers 1.
  int WriteScript(CMAVOKelScriptWriter* writer) override;
  // The lane-attribute change event, for a lane of the piece: -1 toggles,
  // 1 .. 6 sets; answers 1. Other events (and lanes) change nothing and
  // answer 0.
  int OnEvent(CAMAVOEvent* event) override;

  // ---- Type and links ----
  CZMTrackPiece* GetPiece() const { return m_pkPieceType; }
  s32 GetPieceTypeId() const { return m_iPieceTypeId; }
  s32 GetLaneCount() const { return m_iLinkCount; }
  bool IsLane(s32 lane) const { return lane >= 0 && lane < m_iLinkCount; }
  // Finds the type among the live piece types (exact class); false, and
  // nothing changed, when there is none. Links are kept for the lanes both
  // types have; the model becomes a clone of the type's, hung under
  // "track000" of the race world unless the track flags keep it out.
  bool SetPieceType(s32 typeId);
  // The same-lane-count swap of the type, keeping links and placement.
  void ReplacePieceType(s32 typeId);
  // Links the lane into a lane of the next piece; any other lane leading
  // into that piece is unlinked.
  void SetLaneLink(s32 lane, s32 toInstanceId, s32 toLane);
  // Links the lane alone, as a written track states it: the other lanes
  // keep their links, so a piece whose lanes lead into one piece (a
  // crossover, lanes merging) reads back as it was written.
  void SetOwnLaneLink(s32 lane, s32 toInstanceId, s32 toLane);
  CZMTrackLaneLink* GetLink(s32 lane) const { return IsLane(lane) ? &m_pkLinks[lane] : nullptr; }

  // The type's slot attribute when non-zero, else the piece's own; 1
  // (hidden) for a lane outside the piece.
  s32 GetLaneAttribute(s32 lane) const;
  // The to-lane; 0 outside the piece.
  s32 GetLaneTarget(s32 lane) const;
  // The neighbours, looked up by id among the live placed pieces (exact
  // class) and cached; null when unlinked, missing or outside the piece.
  CZMTrackPieceInstance* GetNextInstance(s32 lane);
  CZMTrackPieceInstance* GetPreviousInstance(s32 lane);

  // Attributes 1 .. 6 are stored (false for another value or lane).
  virtual bool SetLaneAttribute(s32 lane, s32 attribute);
  bool SetLaneToggledAttribute(s32 lane, s32 attribute);
  void ToggleLaneAttribute(s32 lane);

  // Puts the model under a lighting node of its own (made once per model,
  // reused by later calls, which first take off the fog and lights chosen
  // before), attaches the room fog when the piece's centre lies inside it,
  // then PickLights. A model out of the scene is skipped.
  void ApplyLighting();
  // Attaches every directional light (the last is kept) and the nearest
  // point light that reaches the piece's centre to the model's parent.
  void PickLights();
  NiNode* GetLightingNode() const { return m_spLightingNode; }
  NiDynamicEffect* GetPointLight() const { return m_spPointLight; }
  NiDynamicEffect* GetDirectionalLight() const { return m_spDirectionalLight; }
  NiDynamicEffect* GetFogEffect() const { return m_pkFogEffect; }

  // The track editor's ghosted look: blending and alpha testing of every
  // geometry with an alpha property on or off, material alpha 0.5 or 1.0;
  // then the model is updated. Nothing without a model.
  void SetGhosted(bool on);
  // Casts a ray against root; when the closest object hit has that name it
  // is hidden (answers 1), else nothing changes (answers 0).
  virtual int HideRayHit(const NiPoint3& origin, const NiPoint3& direction, NiAVObject* root, const char* hitName);

  // ---- Track objects standing on the piece ----
  // Only CZMTrackObject::SetTrackPiece calls these. AddObject appends and
  // stores the index in the object; RemoveObject moves the last entry into
  // the removed one's index.
  void AddObject(CZMTrackObject* object);
  void RemoveObject(CZMTrackObject* object);
  // The first object of the list (null when empty) and the one after an
  // object (null at the end). List order is not track order.
  CZMTrackObject* GetFirstObject() const { return m_iObjectCount > 0 ? m_ppkObjects[0] : nullptr; }
  CZMTrackObject* GetNextObject(const CZMTrackObject* object) const;
  s32 GetObjectCount() const { return m_iObjectCount; }
  CZMTrackObject* GetObjectAt(s32 index) const {
    return index >= 0 && index < m_iObjectCount ? m_ppkObjects[index] : nullptr;
  }

  f32 GetStartDistance() const { return m_fStartDistance; }
  void SetStartDistance(f32 distance) { m_fStartDistance = distance; }
  // Per lane, written by the track manager; 0 for a lane without one.
  f32 GetLaneStartDistance(s32 lane) const;
  void SetLaneStartDistance(s32 lane, f32 distance);

  // ---- Movement ----
  // The world point of a surface point of this piece (the model node's
  // local rotation and translation; no scale).
  NiPoint3 GetLanePointWorld(const ZMSurfacePoint& point) const;
  // Moves a track position by a signed distance across any number of
  // pieces. Forward past an unlinked end (or into a lane of length 0) the
  // piece becomes null; backward past the first piece it rests at 0.0. A
  // lane shorter than 1e-4 counts as length 0, and a move steps through at
  // most one lap's worth of pieces (as many as there are): it stops at the
  // end (or start) of the piece it has reached then.
  void MoveAlongLane(CZMTrackPieceInstance** piece, f32* fraction, f32* laneCoord, f32 distance);
  // Fills the lane-frame cache (forward, up, side) for the position.
  void GetLaneFrame(const f32* fraction, const f32* laneCoord);
  // Fills the point-frame cache (position, forward, side, up).
  void ComputeFrameAt(const ZMSurfacePoint& point);
  // Distance towards the start line along lane 0.
  virtual f32 GetTrackDistanceAt(f32 fraction);
  // The track distance a look-ahead reaches; it never passes the start
  // piece, a hidden lane or an open end.
  f32 GetTrackDistanceAhead(s32 lane, f32 fraction, f32 distance);
  // The turn over the distance ahead (the type's formula on lanes without
  // sections).
  f32 GetTurnAngle(f32 distance, f32 fraction, f32 laneCoord);

  static int ScriptTrackPieceId(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTrackLaneTo(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTrackLaneAttribute(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTrackLaneAttributeToggled(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTrackCamera(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTrackFlags(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  // The point-frame cache.
  NiPoint3 framePosition, frameUp, frameForward, frameSide;
  ZMSurfacePoint frameKey{-1.0f, -1.0f, -1.0f};
  // The lane-frame cache.
  NiPoint3 laneForward, laneUp, laneSide;
  f32 laneKeyFraction = -1.0f;
  f32 laneKeyLane = -1.0f;

  s32 rebuildTag = 0;
  s32 trackFlags = 0;
  CMAVOString cameraName;
  s32 branchId = 0;

 private:
  // The cached neighbour, else the live placed piece of that id (kept in
  // the cache once found); null for id 0.
  static CZMTrackPieceInstance* FindNeighbour(s32 instanceId, CZMTrackPieceInstance** cache);
  // Takes the fog and lights off the lighting node; with dropNode the
  // lighting node also leaves the scene.
  void ClearLighting(bool dropNode);
  // The model cloned from the type, under "track000" unless kept out.
  void HangModel(NiAVObject* model, bool alwaysAddAlpha);
  // The lane length of this piece's type at a lane coordinate; 0 without a
  // type.
  f32 LaneLength(f32 laneCoord) const;
  f32 ClampLane(f32 laneCoord) const;
  NiPoint3 WorldPointOf(f32 fraction, f32 laneCoord) const;
  // The surface point moved sideways by the side probe's step.
  ZMSurfacePoint SideProbe(ZMSurfacePoint point) const;

  s32 m_iPieceTypeId = 0;
  CZMTrackLaneLink* m_pkLinks = nullptr;
  s32 m_iLinkCount = 0;
  CZMTrackPiece* m_pkPieceType = nullptr;
  f32* m_pfLaneStartDistances = nullptr;
  s32 m_iLaneStartCount = 0;
  f32 m_fStartDistance = 0.0f;
  NiRefPtr<NiDynamicEffect> m_spPointLight;
  NiRefPtr<NiDynamicEffect> m_spDirectionalLight;
  NiDynamicEffect* m_pkFogEffect = nullptr;
  NiRefPtr<NiNode> m_spLightingNode;
  CZMTrackObject** m_ppkObjects = nullptr;
  s32 m_iObjectCount = 0;
  s32 m_iObjectCapacity = 0;
};
