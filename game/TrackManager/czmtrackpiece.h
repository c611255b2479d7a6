// A piece type: one kind of track piece. Its lanes (slots) are computed on
// demand from a handful of parameters by closed formulas (track angle,
// length, start angle, radius, lane count, the lanes' slot sections, the
// track flags and the construct offset); the same formulas build its
// procedural models. Placed pieces name a type by its object id and ask it
// every geometric question. It is a world object whose node holds the model,
// and pure data: it takes no part in the frame walk.
//
// Ids other code relies on: 2001-2048 are the straight pieces that may be
// stretched into a gap, 3000 a piece whose model carries its own
// level-of-detail node, 10000 and up run-time copies.
#pragma once

#include "NiMain/NiPoint3.h"
#include "NiMain/NiQuaternion.h"
#include "NiMain/NiTriShape.h"
#include "engine/Game/mavokelgame.h"
#include "game/TrackManager/CZMSlotDefenition.h"

class CZMTrackLaneLinkList;

// A point of a piece's surface: lateral 0..1 across the piece's full width,
// fraction 0..1 along the piece, height in lane heights above the surface.
struct ZMSurfacePoint {
  f32 lateral = 0.0f;
  f32 fraction = 0.0f;
  f32 height = 0.0f;
};

class CZMTrackPiece : public CMAVOKelGame {
 public:
  static inline u32 ms_classId = 0;

  // Lane width and the height of a lane point above the surface.
  static constexpr f32 kLaneWidth = 4.0f;
  static constexpr f32 kLaneHeight = 1.0f;
  // The track flags and the hidden slot attribute.
  static constexpr s32 kSlotAttributeHidden = 1;
  static constexpr s32 kSmoothShearInZ = 1;
  static constexpr s32 kSmoothShearOutZ = 2;
  static constexpr s32 kChicane = 4;
  // The largest vertex and triangle count of a model (16-bit indices).
  static constexpr u32 kMaxModelCount = 65535;

  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  // Set by any type's `enablewritemodeldata`: every procedural lane model
  // built is also written out as ASCII mesh text.
  static inline bool ms_bEnableWriteModelData = false;

  CZMTrackPiece(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMTrackPiece() override;

  // Piece types are never written back.
  int WriteScript(CMAVOKelScriptWriter* writer) override;
  // A new type under the same parent with this one's geometry, lanes and a
  // clone of its node; track flags and flipped start at 0.
  virtual CZMTrackPiece* Clone();
  // Before a race: white vertex colours, a wrapper node over a two-level
  // LOD node holding the model and the simplified model, lane-strip nodes
  // renamed for the placed pieces.
  virtual void PrepareModel();

  // ---- Links ----
  s32 GetToLinkCount(s32 lane) const;
  const s32* GetToLinkIds(s32 lane) const;
  s32 GetFromLinkCount(s32 lane) const;
  const s32* GetFromLinkIds(s32 lane) const;

  // ---- Lane geometry ----
  ZMSurfacePoint GetLaneSection(s32 lane, f32 fraction) const;
  ZMSurfacePoint GetLanePointBlended(f32 fraction, f32 laneCoord) const;
  NiPoint3 GetLanePoint(const ZMSurfacePoint& point) const;
  f32 GetLaneLength(f32 laneCoord) const;
  f32 GetTurnAngleForDistance(f32 distance, f32 laneCoord) const;
  NiQuaternion GetEndRotation() const;
  void ComputeLaneEnds();
  // Bends the model so that its far end moves by the offset, then computes
  // the lane ends again.
  void SetConstructOffset(const NiPoint3& offset);
  void BendModel(NiAVObject* object, f32 y0);
  // Whether every lane's length is finite and above 0.
  bool HasUsableLaneLengths() const;

  // ---- Models ----
  // ComputeLaneEnds, then the procedural lane model replaces the model.
  // False (the model kept) when there are no lanes or the model would pass
  // the 16-bit counts.
  bool Construct();
  // Null when there are no lanes or no slices, or when the vertex or
  // triangle count would pass kMaxModelCount.
  NiTriShape* BuildLaneModel() const;
  NiTriShape* BuildLowModel() const;
  // The counts BuildLaneModel and BuildLowModel use, in 32 bits.
  void GetModelCounts(bool low, u32* vertices, u32* triangles) const;
  void Flip();

  // ---- Fields ----
  const NiPoint3& GetTrackAngle() const { return m_kTrackAngle; }
  const NiPoint3& GetTrackLength() const { return m_kTrackLength; }
  const NiPoint3& GetStartAngle() const { return m_kStartAngle; }
  const NiPoint3& GetTrackRadius() const { return m_kTrackRadius; }
  const NiPoint3& GetConstructOffset() const { return m_kConstructOffset; }
  void SetTrackAngle(const NiPoint3& v) { m_kTrackAngle = v; }
  void SetTrackLength(const NiPoint3& v) { m_kTrackLength = v; }
  void SetStartAngle(const NiPoint3& v) { m_kStartAngle = v; }
  void SetTrackRadius(const NiPoint3& v) { m_kTrackRadius = v; }
  s32 GetNumberOfLanes() const { return m_iNumberOfLanes; }
  // The most lanes a piece type has: far more than a slot-car track lays
  // side by side, and few enough that a rebuild's lane-by-lane linking
  // stays quick whatever a track file asks for.
  static constexpr s32 kMaxLanes = 256;
  // Sets the lane count; the slot definitions are made by the first call
  // and never grow: false (nothing changed) for a negative count, one above
  // kMaxLanes or one above the definitions made.
  bool SetNumberOfLanes(s32 count);
  s32 GetFlipped() const { return m_iFlipped; }
  s32 GetTrackFlags() const { return m_iTrackFlags; }
  void SetTrackFlags(s32 flags) { m_iTrackFlags = flags; }
  s32 GetNumberOfSlices() const { return m_iNumberOfSlices; }
  void SetNumberOfSlices(s32 slices) { m_iNumberOfSlices = slices; }
  // The slot definition of a lane, null outside 0 .. lanes - 1.
  CZMSlotDefenition* GetSlot(s32 lane) const;

  static int ScriptNIF(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptNIFGroup(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTrackAngle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTrackLength(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTrackRadius(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTrackStartAngle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptConstruct(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptNumberOfLanes(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptNumberOfSlices(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSlotSections(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptLinkGroupId(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptFromLinkGroupId(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSlotAttribute(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptEnableWriteModelData(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptFlipPiece(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTrackFlags(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

 private:
  // The lane model or the simplified one (no colours, texture coordinates
  // or ribs).
  NiTriShape* BuildModel(bool low) const;
  void FreeSlots();

  NiPoint3 m_kTrackAngle;
  NiPoint3 m_kTrackLength;
  NiPoint3 m_kStartAngle;
  s32 m_iNumberOfLanes = 0;
  s32 m_iFlipped = 0;
  s32 m_iTrackFlags = 0;
  NiPoint3 m_kTrackRadius;
  CZMSlotDefenition* m_pkSlots = nullptr;
  s32 m_iNumberOfSlices = 10;
  NiPoint3 m_kConstructOffset;
  s32 m_iSlotCount = 0;  // slot definitions made
};
