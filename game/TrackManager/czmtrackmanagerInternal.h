// What the track manager's files share (czmtrackmanager.h is the public side):
//   czmtrackmanager.cpp          the hooks, construction, writing the track
//                                as script text and emptying it
//   czmtrackmanagerRebuild.cpp   the rebuild: the from-links derived and
//                                every piece placed after the one before it,
//                                the lanes that meet linked, dangling lane
//                                ends linked, the visibility spaces; the
//                                link setters, which count their changes
//   czmtrackmanagerNumbering.cpp the branches numbered, the track length,
//                                the lanes' distances to the start line and
//                                a branch's end cut
//   czmtrackmanagerGaps.cpp      the gaps between linked lanes closed by
//                                inserting or bending run-time copies of
//                                piece types, and the lane starts it searches
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "NiMain/NiMatrix3.h"
#include "NiMain/NiQuaternion.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/TrackManager/czmtrackmanager.h"

namespace ZMTrackManagerDetail {

using Piece = CZMTrackPieceInstance;

// The live placed pieces (exactly the class) in instance order, with a
// look-up by id (the first live piece of an id wins, as the registry's).
class PieceTable {
 public:
  PieceTable() {
    CMAVOKelInstanceIterator it(Piece::ms_classId, 0);
    for (CMAVOKel* object = it.Next(); object != nullptr; object = it.Next()) Add(static_cast<Piece*>(object));
  }
  void Add(Piece* piece) {
    pieces.push_back(piece);
    byId.emplace(piece->id, piece);
  }
  Piece* Find(s32 id) const {
    if (id == 0) return nullptr;
    auto it = byId.find(id);
    return it != byId.end() ? it->second : nullptr;
  }
  std::vector<Piece*> pieces;
  std::unordered_map<s32, Piece*> byId;
  // While dangling lane ends are linked: the lane starts of every piece,
  // in cells (LaneStartIndex, czmtrackmanagerRebuild.cpp).
  const class LaneStartIndex* starts = nullptr;
  // While gaps are closed: the lane starts of every piece, in cells that
  // follow the pieces inserted and bent (GapStartIndex below).
  const class GapStartIndex* gapStarts = nullptr;
};

inline NiQuaternion ToQuaternion(const NiMatrix3& m) {
  NiQuaternion q;
  q.FromRotation(m);
  return q;
}

inline f32 SquaredLength(const NiPoint3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
inline f32 Dot(const NiPoint3& a, const NiPoint3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline f32 MaxMagnitude(const NiPoint3& v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

// The world point of (fraction, lane coordinate) of a placed piece.
inline NiPoint3 PointOf(const Piece* piece, f32 fraction, f32 laneCoord) {
  const CZMTrackPiece* type = piece->GetPiece();
  if (type == nullptr) return NiPoint3(0.0f, 0.0f, 0.0f);
  return piece->GetLanePointWorld(type->GetLanePointBlended(fraction, laneCoord));
}
inline NiPoint3 EndOf(const Piece* piece, s32 lane) { return PointOf(piece, 1.0f, static_cast<f32>(lane)); }
inline NiPoint3 StartOf(const Piece* piece, s32 lane) { return PointOf(piece, 0.0f, static_cast<f32>(lane)); }

// The lane-frame forward direction; the cache is dropped first because the
// rebuild moves models between two questions with the same keys.
inline NiPoint3 ForwardOf(Piece* piece, f32 fraction, f32 laneCoord) {
  piece->laneKeyFraction = -1.0f;
  piece->laneKeyLane = -1.0f;
  piece->GetLaneFrame(&fraction, &laneCoord);
  return piece->laneForward;
}

inline f32 LaneZeroLength(const CZMTrackPiece* type) { return type != nullptr ? type->GetLaneLength(0.0f) : 0.0f; }

// A lane's to-link and from-link; each call counts as a link change
// (czmtrackmanagerRebuild.cpp).
void SetToLink(Piece* piece, s32 lane, s32 toInstanceId, s32 toLane);
void SetFromLink(Piece* piece, s32 lane, s32 fromInstanceId, s32 fromLane);

// The lane starts of every piece in cells of 128 a side, for the gap
// closing's search within 100 of a lane end: a start it takes has a
// squared distance below 10000 as rounded, so each rounded coordinate
// difference is below 100 and the exact one barely more: the start lies in
// the end's cell or a neighbouring one at any magnitude. The gap closing
// inserts and bends pieces while it walks: such a piece is indexed again
// (its table position then names its new shape) and the entries of its
// earlier shape are skipped.
class GapStartIndex {
 public:
  explicit GapStartIndex(const std::vector<Piece*>& pieces);

  // Indexes the lane starts of the piece at `k` in `pieces` as they are
  // now, dropping what was indexed of it before.
  void Index(const std::vector<Piece*>& pieces, std::size_t k);

  // The piece, other than `p`, facing along `forward` (its start's forward
  // direction within 0.9 of it), with the free lane start nearest `end`
  // below `reach` squared (at most 10000) that is within 0.1 squared of it
  // or ends ahead of it along `forward`; of equals the first in `pieces`
  // order and lane order, as a walk over every lane of every piece finds
  // it. Null when none is.
  Piece* Nearest(const std::vector<Piece*>& pieces, const Piece* p, const NiPoint3& end, const NiPoint3& forward,
                 f32 reach) const;

 private:
  using Cell = std::array<s64, 3>;
  struct Entry {
    std::size_t piece;  // index in the table
    s32 lane;
    u32 shape;  // the piece's shape when indexed
    NiPoint3 point;
  };
  struct CellHash {
    std::size_t operator()(const Cell& c) const {
      u64 h = 1469598103934665603ull;
      for (const s64 v : c) h = (h ^ u64(v)) * 1099511628211ull;
      return std::size_t(h);
    }
  };
  // Cells are counted within +-2^40 (points farther out share the edge
  // cells, which are still searched exactly).
  static bool CellOf(const NiPoint3& point, Cell* cell);

  std::unordered_map<Cell, std::vector<Entry>, CellHash> cells_;
  std::vector<u32> shapes_;  // the current shape of each piece by table index
};

// A walk's next frontier: the pieces in order, each id once.
struct Frontier {
  void Clear() {
    pieces.clear();
    byId.clear();
  }
  // Appends the piece unless one of its id is there already.
  void AppendOnce(Piece* piece) {
    if (byId.emplace(piece->id, piece).second) pieces.push_back(piece);
  }
  // The piece of that id in the frontier, null when none is.
  Piece* Find(s32 id) const {
    auto it = byId.find(id);
    return it != byId.end() ? it->second : nullptr;
  }
  std::vector<Piece*> pieces;
  std::unordered_map<s32, Piece*> byId;
};

// A walk over to-links from the start piece, each piece taken once (the
// rebuild tag); visit gets every taken piece and the next frontier.
template <class Visit>
void WalkToLinks(const PieceTable& table, Piece* start, Visit visit) {
  for (Piece* p : table.pieces) p->rebuildTag = 0;
  std::vector<Piece*> frontier{start};
  Frontier next;
  while (!frontier.empty()) {
    next.Clear();
    for (Piece* p : frontier) {
      if (p->rebuildTag != 0) continue;
      p->rebuildTag = 1;
      visit(p, next);
    }
    frontier.swap(next.pieces);
  }
}

}  // namespace ZMTrackManagerDetail
