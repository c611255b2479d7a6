// The track manager: the parent of a track's placed pieces, pick-ups and
// run-time piece types. A rebuild turns the placed pieces' to-links into a
// raceable track: it derives the from-links, places every model where the
// lanes before it end, links lane ends that meet, closes the gaps a closed
// loop leaves (full rebuild), measures every piece's distance to the start
// line, numbers the branches and lights the pieces. It also empties the
// track and writes its placed pieces back as script text.
//
// Distances count down towards the start line (the end of the start piece,
// id 1) as a position moves forward along the to-links.
#pragma once

#include "NiMain/NiNode.h"
#include "NiMain/NiPoint3.h"
#include "engine/System/mavokelscript.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"

// A visibility space as the manager groups pieces under it: its box in
// world coordinates and the grouping node the space made under the world's
// node.
struct ZMVisibilitySpace {
  NiPoint3 lower;
  NiPoint3 upper;
  NiNode* node = nullptr;
};
// What the manager reaches of the scene effects: the visibility spaces,
// filled by the effects' registration (tests put stand-ins here); unset,
// there are no spaces.
struct ZMTrackManagerHooks {
  void (*forEachSpace)(void (*visit)(const ZMVisibilitySpace& space, void* context), void* context) = nullptr;
};
ZMTrackManagerHooks& ZMGetTrackManagerHooks();

// The pick-up class (0 while it is not registered: the track has none).
u32& ZMPickUpClassId();

class CZMTrackManager : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // The distance of a lane that cannot reach the start line.
  static constexpr f32 kUnreachable = 3.4028235e38f;
  // Stretch piece types, and the placed pieces that count as stretched.
  static constexpr s32 kFirstStretchType = 2001;
  static constexpr s32 kLastStretchType = 2048;
  static constexpr s32 kLastStretchPiece = 2049;
  // Run-time copies of piece types are numbered from here.
  static constexpr s32 kFirstCopyId = 10000;

  // No per-frame work: both stage masks 0.
  CZMTrackManager(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMTrackManager() override = default;

  // Writes the placed pieces that are its direct children, then every
  // pick-up (exactly the class), wherever it stands; moves nothing and
  // writes no other track object. Answers 0.
  int WriteScript(CMAVOKelScriptWriter* writer) override;
  // The placed pieces and pick-ups only; answers 0.
  int WriteScriptAlt(CMAVOKelScriptWriter* writer) override;
  // The track as script text that reads back under a track manager: the
  // placed pieces and pick-ups as top-level blocks, without a block of the
  // manager's own around them (the writer in key mode, with the manager as
  // its root). Allocated with MAVOAlloc; null when out of memory.
  char* WriteTrack();
  static constexpr u32 kTrackWriterMode = 1;  // CMAVOKelScriptWriter::kModeKeys

  // 1 when done; 0 without a start piece (nothing else changed) or, with
  // full set, when a lane stayed unlinked (dangling ends are then tied to
  // the same lane of the start piece, and the track is still measured).
  // Either rebuild numbers the track (start distances, branch ids, length).
  int Rebuild(int full);
  // Ties every lane end left without a link to the same lane of the start
  // piece. A tied end leading into a start-piece lane that nothing leads
  // into becomes that lane's from-link, as every link does, so that an
  // open track's lap runs along its chain of pieces from the start piece
  // to its last one and back; start-piece lanes still without one are
  // tied to themselves.
  void TieLooseEnds();
  // Deletes the placed pieces, pick-ups and run-time piece types (ids above
  // 9999) that are direct children.
  void ClearTrack();

  // Start distances, branch ids and the track length.
  virtual void Number();
  // Hangs the pieces whose centre lies inside a visibility space under a
  // "TrackNode" of that space. The argument is not used.
  virtual void GroupIntoVisibilitySpaces(f32 unused = 100.0f);
  // Every lane's distance to the start line.
  void UpdateLaneStartDistances();
  // Unlinks the end of the branch the piece lies on (the piece whose lane 0
  // leads into a piece of another branch): 1. 0 for null, an open end, a
  // lane-0 walk that comes round again, and a walk that reaches the start
  // piece: a closed lap keeps its last link (the start piece never moves,
  // so nothing placed after the piece drags it).
  int CutBranchEnd(CZMTrackPieceInstance* piece);

  // Places q after lane i of p.
  void PlaceNextPiece(CZMTrackPieceInstance* p, s32 lane, CZMTrackPieceInstance* q);
  // Links the lanes of p to those of q that meet (after a shift).
  void AutoLinkToNext(CZMTrackPieceInstance* p, CZMTrackPieceInstance* q, f32 maxSquared);
  void LinkMatchingLanes(CZMTrackPieceInstance* p, CZMTrackPieceInstance* q, const NiPoint3& offset);
  // Links open lane ends to lane starts just ahead.
  int AutoLinkDanglingLanes();
  // Links open ends to facing pieces, then closes the gaps between linked
  // lanes by inserting or bending run-time copies of piece types; 1 when
  // every lane met has a to-link.
  int BuildLaneGeometry();

  f32 GetTrackLength() const { return trackLength; }
  // Whether the numbering found a lap: a track length, with a piece other
  // than the start piece on the way back to it (or the start piece alone on
  // the track). A start piece tied to itself because nothing leads into it
  // closes no lap: its pieces never lead back to it.
  bool HasLap() const;
  f32 GetStartLineFraction() const { return startLineFraction; }

  f32 trackLength = 0.0f;
  f32 startLineFraction = 0.5f;

 private:
  // Links the open lane ends of a piece of the walk to the lane starts just
  // ahead (with facing: of pieces facing the same way, over a longer
  // reach), then appends every to-instance to the walk's next frontier.
  // pieces is the walk's piece table, frontier its next frontier.
  void LinkOpenLanes(const void* pieces, CZMTrackPieceInstance* p, void* frontier, bool facing);
  // Writes the direct children of exactly the class.
  void WriteChildren(CMAVOKelScriptWriter* writer, u32 classId);
  // The id after the highest live run-time piece-type id (10000 when none);
  // 0 when a type holds the largest id, so that no copy can be numbered.
  static s32 NextCopyId();
};
