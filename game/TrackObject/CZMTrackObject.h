// The base of everything that stands or moves on the track (cars, pick-ups,
// obstacles, switches, ramps, charges, mines). A track object holds a track
// position (placed piece, fraction along it, lane coordinate) and a height
// above the lane surface, stands in the object list of the piece it is on,
// places its model on the lane surface facing along the lane, and finds
// and hits other track objects. On its first frames it places itself from
// its initial keywords; every frame it takes the clamped frame step that
// subclasses use as their time unit.
//
// The model's axes on the track: x to the side of increasing lane index, y
// forward along the lane, z up.
#pragma once

#include "NiMain/NiPoint3.h"
#include "engine/Game/mavokelgame.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"

class CZMTrackManager;

class CZMTrackObject : public CMAVOKelGame {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The keywords (once).
  static void RegisterWords();

  // The class of charges, which do not take a new piece's lights (0 while
  // it is not registered).
  static inline u32 ms_chargeClassId = 0;
  // The largest frame step an object moves by in one frame.
  static constexpr f32 kMaxFrameStep = 5.0f;
  // The lateral scale of the lane overlap.
  static constexpr f32 kLaneOverlapScale = 16.0f;

  // Off the track; only pre-stage 1 runs.
  CZMTrackObject(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Takes the object off the track first.
  ~CZMTrackObject() override;

  // Places the object from the initial keywords while it is off the track
  // (retried every frame until the piece exists), then takes the frame
  // step, clamped to kMaxFrameStep; answers 0.
  int PreStage1(u32 argument) override;
  // Nothing; answers 0 (stays on).
  int PostStage1(u32 argument) override;
  // Name and id, the initial keys (the height only when not 0), the model
  // source line and the scale; answers 0 (children are not written).
  int WriteScript(CMAVOKelScriptWriter* writer) override;

  // Sizes: the radius of the model's world bound (0 without a model).
  virtual f32 GetHeight();
  virtual f32 GetLength();
  // The model-space point that sits on the lane surface: (0, 0, 0).
  virtual void GetPinOffset(NiPoint3* pin);
  virtual f32 GetWidth();
  // PlaceAt with the object's pin offset.
  virtual void PlaceOnTrack(CZMTrackPieceInstance* piece, f32 laneCoord, f32 fraction);

  // Moves the object into the new piece's object list (null: off the
  // track). A car or pick-up with a model takes the new piece's fog and
  // lights in place of the old piece's, kind by kind.
  void SetTrackPiece(CZMTrackPieceInstance* piece);
  // Puts the object at (fraction, lane coordinate) of the piece with the
  // pin on the lane surface, raised by the initial height along world z,
  // and turns the model to the lane frame. Nothing for a null piece.
  void PlaceAt(CZMTrackPieceInstance* piece, const NiPoint3& pin, f32 laneCoord, f32 fraction);
  // Moves a node of one of the object's effects (an emitter's burst) to
  // where the object stands: to the origin of its parent when it hangs
  // under the object's own node, else to the object's world position in
  // its parent's frame.
  void MoveNodeHere(NiAVObject* node) const;
  // How much a lane coordinate overlaps this object across the lanes, 0..1.
  f32 GetLaneOverlap(f32 laneCoord);

  // The object of the class (or derived) on the piece, other than the
  // excluded one, overlapping the lane coordinate by more than half: with
  // the smallest fraction in [lower, upper) / the largest in (lower, upper].
  static CZMTrackObject* FindNextOnPiece(CZMTrackObject* excluded, CZMTrackPieceInstance* piece, u32 classId,
                                         f32 laneCoord, f32 lower, f32 upper);
  static CZMTrackObject* FindPreviousOnPiece(CZMTrackObject* excluded, CZMTrackPieceInstance* piece, u32 classId,
                                             f32 laneCoord, f32 lower, f32 upper);
  // The nearest object of the class ahead of (behind) the fraction along
  // the lane, piece by piece: the walk stops at the first piece with a hit,
  // at an open end, before coming back to the start piece, and once the
  // distance walked reaches the maximum (the start piece is searched even
  // for a maximum of 0). De-slotted cars are skipped. The distance (0 when
  // none) goes to distance when given. An object at exactly the fraction
  // counts as ahead (distance 0), as the on-piece searches count it as
  // next, so that neither search misses it; a second object can be left
  // out of the ahead search too.
  static CZMTrackObject* FindAhead(CZMTrackObject* excluded, CZMTrackPieceInstance* piece, s32 lane, f32* distance,
                                   u32 classId, f32 fraction, f32 maximum, CZMTrackObject* alsoExcluded = nullptr);
  static CZMTrackObject* FindBehind(CZMTrackObject* excluded, CZMTrackPieceInstance* piece, s32 lane, f32* distance,
                                    u32 classId, f32 fraction, f32 maximum);
  // Whether two objects collide: their heights overlap and they are on the
  // same piece, or on neighbouring pieces linked through their lanes, close
  // enough along the lane.
  static bool Overlaps(CZMTrackObject* a, CZMTrackObject* b);

  CZMTrackPieceInstance* GetTrackPiece() const { return piece; }

  // Reads count comma-separated numbers (with a comma before the first when
  // leadingComma) for the keyword lines of the track objects and the
  // tuning; false, reported as a script error, when a number or a comma is
  // missing, so that a malformed line stores nothing.
  static bool ReadNumbers(CMAVOCacheKelScriptCreator* reader, f32* values, u32 count, bool leadingComma);

  static int ScriptInitialLane(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptInitialTrackFraction(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptInitialTrackPiece(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptInitialHeightAboveTrack(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  f32 laneCoord = 0.0f;
  CZMTrackPieceInstance* piece = nullptr;  // not owned; null: off the track
  f32 fraction = 0.0f;
  f32 heightAboveTrack = 0.0f;
  f32 initialLane = 0.0f;
  f32 initialTrackFraction = 0.0f;
  s32 initialTrackPiece = 1;
  s32 listIndex = 0;  // the index in the piece's object list
  f32 initialHeightAboveTrack = 0.0f;
  f32 frameStep = 0.0f;

 private:
  // The two directions of the on-piece searches and of the lane walks.
  static CZMTrackObject* FindOnPiece(CZMTrackObject* excluded, CZMTrackPieceInstance* piece, u32 classId, f32 laneCoord,
                                     f32 lower, f32 upper, bool next);
  static CZMTrackObject* FindAlongLane(CZMTrackObject* excluded, CZMTrackObject* alsoExcluded,
                                       CZMTrackPieceInstance* piece, s32 lane, f32* distance, u32 classId, f32 fraction,
                                       f32 maximum, bool ahead);
};
