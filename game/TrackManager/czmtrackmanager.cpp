#include "game/TrackManager/czmtrackmanager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <queue>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "NiMain/NiGeometry.h"
#include "NiMain/NiMatrix3.h"
#include "NiMain/NiProperty.h"
#include "NiMain/NiQuaternion.h"
#include "engine/NDL/MAVONodeIterator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "platform/os/os.h"

namespace {

MAVOKelScriptMethod s_trackManagerMethods[1] = {};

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
  // in cells (LaneStartIndex below).
  const class LaneStartIndex* starts = nullptr;
  // While gaps are closed: the lane starts of every piece, in cells that
  // follow the pieces inserted and bent (GapStartIndex below).
  const class GapStartIndex* gapStarts = nullptr;
};

NiQuaternion ToQuaternion(const NiMatrix3& m) {
  NiQuaternion q;
  q.FromRotation(m);
  return q;
}

f32 SquaredLength(const NiPoint3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
f32 Dot(const NiPoint3& a, const NiPoint3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
f32 MaxMagnitude(const NiPoint3& v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

// The world point of (fraction, lane coordinate) of a placed piece.
NiPoint3 PointOf(const Piece* piece, f32 fraction, f32 laneCoord) {
  const CZMTrackPiece* type = piece->GetPiece();
  if (type == nullptr) return NiPoint3(0.0f, 0.0f, 0.0f);
  return piece->GetLanePointWorld(type->GetLanePointBlended(fraction, laneCoord));
}
NiPoint3 EndOf(const Piece* piece, s32 lane) { return PointOf(piece, 1.0f, static_cast<f32>(lane)); }
NiPoint3 StartOf(const Piece* piece, s32 lane) { return PointOf(piece, 0.0f, static_cast<f32>(lane)); }

// The lane-frame forward direction; the cache is dropped first because the
// rebuild moves models between two questions with the same keys.
NiPoint3 ForwardOf(Piece* piece, f32 fraction, f32 laneCoord) {
  piece->laneKeyFraction = -1.0f;
  piece->laneKeyLane = -1.0f;
  piece->GetLaneFrame(&fraction, &laneCoord);
  return piece->laneForward;
}

f32 LaneZeroLength(const CZMTrackPiece* type) { return type != nullptr ? type->GetLaneLength(0.0f) : 0.0f; }

// Counts the link changes SetToLink and SetFromLink make: a search that
// linked nothing finds nothing again while the count stands.
u64 s_linkChanges = 0;

void SetToLink(Piece* piece, s32 lane, s32 toInstanceId, s32 toLane) {
  ++s_linkChanges;
  CZMTrackLaneLink* link = piece->GetLink(lane);
  link->toInstanceId = toInstanceId;
  link->toLane = toLane;
  link->nextInstance = nullptr;
}
void SetFromLink(Piece* piece, s32 lane, s32 fromInstanceId, s32 fromLane) {
  ++s_linkChanges;
  CZMTrackLaneLink* link = piece->GetLink(lane);
  link->fromInstanceId = fromInstanceId;
  link->fromLane = fromLane;
  link->previousInstance = nullptr;
}

// The start or end points of a piece's lanes, sorted into cells of 0.2 a
// side: a point within 0.1 of another lies in its cell or a neighbouring
// one, so finding the nearest lane point within 0.1 looks at 27 cells and
// not at every lane.
class LanePointGrid {
 public:
  LanePointGrid(const Piece* piece, bool starts) {
    const s32 lanes = std::max(piece->GetLaneCount(), 0);
    points_.reserve(std::size_t(lanes));
    for (s32 j = 0; j < lanes; ++j) {
      points_.push_back(starts ? StartOf(piece, j) : EndOf(piece, j));
      Cell cell;
      // A point that is not finite is never near anything.
      if (CellOf(points_.back(), &cell)) {
        sorted_.push_back({cell, j});
        bound_ = std::max(bound_, MaxMagnitude(points_.back()));
      }
    }
    std::sort(sorted_.begin(), sorted_.end());
  }

  // The lane whose point is nearest to `point` and below 0.01 squared from
  // it, the lowest lane of equals (as a walk over the lanes in order finds
  // it); -1 when none is.
  s32 Nearest(const NiPoint3& point) const {
    s32 found = -1;
    f32 best = 0.01f;
    ForEachNear(point, [&](s32 j) {
      const f32 d = SquaredLength(points_[std::size_t(j)] - point);
      if (d < best || (d == best && found >= 0 && j < found)) {
        best = d;
        found = j;
      }
    });
    return found;
  }

  // Visits every lane whose point lies in the cell of `point` or a
  // neighbouring one (every lane within 0.2 of it on each axis, and some
  // farther); nothing when `point` is not finite.
  template <class Visit>
  void ForEachNear(const NiPoint3& point, Visit visit) const {
    Cell centre;
    if (!CellOf(point, &centre)) return;
    for (s64 dx = -1; dx <= 1; ++dx) {
      for (s64 dy = -1; dy <= 1; ++dy) {
        for (s64 dz = -1; dz <= 1; ++dz) {
          const Cell cell{centre[0] + dx, centre[1] + dy, centre[2] + dz};
          auto at = std::lower_bound(sorted_.begin(), sorted_.end(), Entry{cell, std::numeric_limits<s32>::min()});
          for (; at != sorted_.end() && at->first == cell; ++at) visit(at->second);
        }
      }
    }
  }

  const NiPoint3& Point(s32 lane) const { return points_[std::size_t(lane)]; }
  // The largest magnitude of a coordinate of a finite point (0 when none).
  f32 Bound() const { return bound_; }

 private:
  using Cell = std::array<s64, 3>;
  using Entry = std::pair<Cell, s32>;
  // Cells are counted within +-2^40 (points farther out share the edge
  // cells, which are still searched exactly).
  static bool CellOf(const NiPoint3& point, Cell* cell) {
    const f32 coords[3] = {point.x, point.y, point.z};
    constexpr f64 kLimit = 1099511627776.0;
    for (int k = 0; k < 3; ++k) {
      if (!std::isfinite(coords[k])) return false;
      const f64 c = std::floor(f64{coords[k]} / 0.2);
      (*cell)[std::size_t(k)] = static_cast<s64>(std::clamp(c, -kLimit, kLimit));
    }
    return true;
  }

  std::vector<NiPoint3> points_;
  std::vector<Entry> sorted_;
  f32 bound_ = 0.0f;
};

// Links the lanes of p and q that meet, with p's lane ends already sorted
// into `ends` (p has not moved since). First every lane of p without a
// to-link, its end shifted by `offset`, goes to the nearest lane start of q
// below 0.01 squared from it (the lowest lane of equals) when that start is
// free or already p's; then every free lane start of q takes the nearest
// lane end of p (not shifted) when that end is open or already q's. The
// open ends are looked up from q's starts, so the work grows with q's lanes
// and the pairs that meet, not with p's lanes. Each lane of p given a
// to-link is appended to `linked` when it is set.
void LinkLanesThatMeet(Piece* p, Piece* q, const NiPoint3& offset, const LanePointGrid& ends,
                       std::vector<s32>* linked) {
  const s32 qLanes = std::max(q->GetLaneCount(), 0);
  std::vector<NiPoint3> starts;
  starts.reserve(std::size_t(qLanes));
  for (s32 j = 0; j < qLanes; ++j) starts.push_back(StartOf(q, j));

  // The open ends of p that meet a start of q, with the squared distance
  // as the search from each end weighs it (the end shifted first).
  struct Meeting {
    s32 lane;
    s32 start;
    f32 d;
  };
  std::vector<Meeting> meetings;
  auto weigh = [&](s32 i, s32 j) {
    if (p->GetLink(i)->toInstanceId != 0) return;
    const NiPoint3 e = ends.Point(i) + offset;
    const f32 d = SquaredLength(starts[std::size_t(j)] - e);
    if (d < 0.01f) meetings.push_back({i, j, d});
  };
  // The cells find every end within 0.2 of a start on each axis; the
  // shift is rounded in another order than the search from the ends does,
  // which stays far below that margin only while the coordinates are
  // small. Farther out every open end is weighed.
  constexpr f32 kCellSafe = 65536.0f;
  const bool finiteShift = std::isfinite(offset.x) && std::isfinite(offset.y) && std::isfinite(offset.z);
  const bool inCells = finiteShift && std::max(ends.Bound(), MaxMagnitude(offset)) < kCellSafe;
  for (s32 j = 0; j < qLanes && finiteShift; ++j) {
    const NiPoint3& s = starts[std::size_t(j)];
    // A start that is not finite meets nothing.
    if (!(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z))) continue;
    if (inCells && MaxMagnitude(s) < kCellSafe) {
      ends.ForEachNear(s - offset, [&](s32 i) { weigh(i, j); });
    } else {
      for (s32 i = 0; i < p->GetLaneCount(); ++i) weigh(i, j);
    }
  }
  std::sort(meetings.begin(), meetings.end(), [](const Meeting& a, const Meeting& b) {
    if (a.lane != b.lane) return a.lane < b.lane;
    return a.d != b.d ? a.d < b.d : a.start < b.start;
  });
  for (std::size_t k = 0; k < meetings.size(); ++k) {
    if (k > 0 && meetings[k].lane == meetings[k - 1].lane) continue;  // not the nearest start
    const s32 i = meetings[k].lane;
    const s32 j = meetings[k].start;
    const s32 from = q->GetLink(j)->fromInstanceId;
    if (from == 0 || from == p->id) {
      SetToLink(p, i, q->id, j);
      p->GetLink(i)->visited = 1;
      if (linked != nullptr) linked->push_back(i);
    }
    if (from == 0) SetFromLink(q, j, p->id, i);
  }

  for (s32 i = 0; i < qLanes; ++i) {
    if (q->GetLink(i)->fromInstanceId != 0) continue;
    const s32 j = ends.Nearest(starts[std::size_t(i)]);
    if (j < 0) continue;
    const s32 to = p->GetLink(j)->toInstanceId;
    if (to == 0 || to == q->id) SetFromLink(q, i, p->id, j);
    if (to == 0) {
      SetToLink(p, j, q->id, i);
      if (linked != nullptr) linked->push_back(j);
    }
  }
}

// The lane starts of every piece, sorted into cells of 1.0 a side: a start
// within 1.0 of a lane end lies in the end's cell or a neighbouring one,
// so a dangling end looks at 27 cells and not at every lane of every piece.
// The pieces stay where they are while dangling ends are linked.
class LaneStartIndex {
 public:
  explicit LaneStartIndex(const std::vector<Piece*>& pieces) {
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      for (s32 j = 0; j < pieces[k]->GetLaneCount(); ++j) {
        const NiPoint3 point = StartOf(pieces[k], j);
        Cell cell;
        // A point that is not finite is never near anything.
        if (CellOf(point, &cell)) entries_.push_back({cell, k, j, point});
      }
    }
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.cell < b.cell; });
  }

  // The first piece in `pieces` order, other than `p`, with a lane start
  // below `reach` squared from `end` that is within 0.1 squared of it or
  // ends ahead of it along `forward`; null when none has.
  Piece* FirstNear(const std::vector<Piece*>& pieces, const Piece* p, const NiPoint3& end, const NiPoint3& forward,
                   f32 reach) const {
    Cell centre;
    if (!CellOf(end, &centre)) return nullptr;
    std::size_t first = pieces.size();
    for (s64 dx = -1; dx <= 1; ++dx) {
      for (s64 dy = -1; dy <= 1; ++dy) {
        for (s64 dz = -1; dz <= 1; ++dz) {
          const Cell cell{centre[0] + dx, centre[1] + dy, centre[2] + dz};
          auto at = std::lower_bound(entries_.begin(), entries_.end(), cell,
                                     [](const Entry& e, const Cell& c) { return e.cell < c; });
          for (; at != entries_.end() && at->cell == cell; ++at) {
            Piece* q = pieces[at->piece];
            if (q == p || at->piece >= first) continue;
            const f32 dq = SquaredLength(at->point - end);
            if (dq < reach && (dq < 0.1f || Dot(EndOf(q, at->lane) - end, forward) > 0.0f)) first = at->piece;
          }
        }
      }
    }
    return first < pieces.size() ? pieces[first] : nullptr;
  }

 private:
  using Cell = std::array<s64, 3>;
  struct Entry {
    Cell cell;
    std::size_t piece;  // index in the table
    s32 lane;
    NiPoint3 point;
  };
  // Cells are counted within +-2^40 (points farther out share the edge
  // cells, which are still searched exactly).
  static bool CellOf(const NiPoint3& point, Cell* cell) {
    const f32 coords[3] = {point.x, point.y, point.z};
    constexpr f64 kLimit = 1099511627776.0;
    for (int k = 0; k < 3; ++k) {
      if (!std::isfinite(coords[k])) return false;
      (*cell)[std::size_t(k)] = static_cast<s64>(std::clamp(std::floor(f64{coords[k]}), -kLimit, kLimit));
    }
    return true;
  }

  std::vector<Entry> entries_;
};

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
  explicit GapStartIndex(const std::vector<Piece*>& pieces) {
    for (std::size_t k = 0; k < pieces.size(); ++k) Index(pieces, k);
  }

  // Indexes the lane starts of the piece at `k` in `pieces` as they are
  // now, dropping what was indexed of it before.
  void Index(const std::vector<Piece*>& pieces, std::size_t k) {
    if (k >= shapes_.size()) shapes_.resize(k + 1, 0);
    const u32 shape = ++shapes_[k];
    const Piece* piece = pieces[k];
    for (s32 j = 0; j < piece->GetLaneCount(); ++j) {
      const NiPoint3 point = StartOf(piece, j);
      Cell cell;
      // A point that is not finite is never near anything.
      if (CellOf(point, &cell)) cells_[cell].push_back({k, j, shape, point});
    }
  }

  // The piece, other than `p`, facing along `forward` (its start's forward
  // direction within 0.9 of it), with the free lane start nearest `end`
  // below `reach` squared (at most 10000) that is within 0.1 squared of it
  // or ends ahead of it along `forward`; of equals the first in `pieces`
  // order and lane order, as a walk over every lane of every piece finds
  // it. Null when none is.
  Piece* Nearest(const std::vector<Piece*>& pieces, const Piece* p, const NiPoint3& end, const NiPoint3& forward,
                 f32 reach) const {
    Cell centre;
    if (!CellOf(end, &centre)) return nullptr;
    std::vector<const Entry*> near;
    for (s64 dx = -1; dx <= 1; ++dx) {
      for (s64 dy = -1; dy <= 1; ++dy) {
        for (s64 dz = -1; dz <= 1; ++dz) {
          auto at = cells_.find(Cell{centre[0] + dx, centre[1] + dy, centre[2] + dz});
          if (at == cells_.end()) continue;
          for (const Entry& e : at->second) {
            if (e.shape == shapes_[e.piece] && pieces[e.piece] != p) near.push_back(&e);
          }
        }
      }
    }
    std::sort(near.begin(), near.end(), [](const Entry* a, const Entry* b) {
      return a->piece != b->piece ? a->piece < b->piece : a->lane < b->lane;
    });
    f32 best = reach;
    Piece* candidate = nullptr;
    Piece* facing = nullptr;  // the last piece asked, when it faces along
    const Piece* asked = nullptr;
    for (const Entry* e : near) {
      Piece* q = pieces[e->piece];
      if (q->GetLink(e->lane)->fromInstanceId != 0) continue;
      const f32 dq = SquaredLength(e->point - end);
      if (!(dq < best) || !(dq < 0.1f || Dot(EndOf(q, e->lane) - end, forward) > 0.0f)) continue;
      if (q != asked) {
        asked = q;
        facing = Dot(ForwardOf(q, 0.0f, 0.0f), forward) > 0.9f ? q : nullptr;
      }
      if (facing != q) continue;
      best = dq;
      candidate = q;
    }
    return candidate;
  }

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
  static bool CellOf(const NiPoint3& point, Cell* cell) {
    const f32 coords[3] = {point.x, point.y, point.z};
    constexpr f64 kLimit = 1099511627776.0;
    for (int k = 0; k < 3; ++k) {
      if (!std::isfinite(coords[k])) return false;
      (*cell)[std::size_t(k)] = static_cast<s64>(std::clamp(std::floor(f64{coords[k]} / 128.0), -kLimit, kLimit));
    }
    return true;
  }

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

// One piece of the walk that derives the from-links: while the piece has a
// linked lane not visited yet (the lowest first), the piece that lane leads
// into is placed after it (unless it is the start piece), every lane into
// it is visited and gives the lane it leads into its from-link when that is
// free, and the lanes of the two that meet are linked, which may link more
// lanes of the piece into the same target. The lanes are grouped by target
// once and the lane ends sorted into cells once (again only after the
// piece placed itself), so a piece whose lanes lead into many pieces costs
// its lanes and its targets' lanes, not their product.
void DeriveFrom(CZMTrackManager* manager, const PieceTable& table, Piece* start, Piece* p, Frontier& next) {
  struct Target {
    s32 lowest = std::numeric_limits<s32>::max();  // the lowest lane into it
    std::vector<s32> waiting;                      // the lanes into it not visited yet
  };
  std::unordered_map<s32, Target> targets;
  std::priority_queue<s32, std::vector<s32>, std::greater<s32>> waiting;
  auto linkedTo = [&](s32 lane) {
    const CZMTrackLaneLink* link = p->GetLink(lane);
    Target& target = targets[link->toInstanceId];
    target.lowest = std::min(target.lowest, lane);
    if (link->visited == 0) {
      target.waiting.push_back(lane);
      waiting.push(lane);
    }
  };
  for (s32 lane = 0; lane < p->GetLaneCount(); ++lane) {
    if (p->GetLink(lane)->toInstanceId != 0) linkedTo(lane);
  }
  std::optional<LanePointGrid> ends;
  std::vector<s32> linked;
  while (!waiting.empty()) {
    const s32 i = waiting.top();
    waiting.pop();
    if (p->GetLink(i)->visited != 0) continue;  // visited with its target already
    const s32 qid = p->GetLink(i)->toInstanceId;
    Piece* q = next.Find(qid);
    if (q == nullptr) {
      q = table.Find(qid);
      next.AppendOnce(q);
    }
    if (q != start) {
      manager->PlaceNextPiece(p, i, q);
      if (q == p) ends.reset();  // its own lane ends moved
    }
    Target& target = targets[qid];
    std::sort(target.waiting.begin(), target.waiting.end());
    for (const s32 j : target.waiting) {
      CZMTrackLaneLink* link = p->GetLink(j);
      if (link->visited != 0) continue;
      link->visited = 1;
      CZMTrackLaneLink* back = q->GetLink(link->toLane);
      if (back != nullptr && back->fromInstanceId == 0) SetFromLink(q, link->toLane, p->id, j);
    }
    target.waiting.clear();
    // As AutoLinkToNext: shifted by the lowest lane into the target.
    if (!ends) ends.emplace(p, false);
    const s32 first = target.lowest;
    linked.clear();
    LinkLanesThatMeet(p, q, StartOf(q, p->GetLink(first)->toLane) - EndOf(p, first), *ends, &linked);
    for (const s32 lane : linked) linkedTo(lane);
  }
}

// The geometries of a tree, depth first.
std::vector<NiGeometry*> GeometriesOf(NiAVObject* root) {
  std::vector<NiGeometry*> found;
  CMAVONodeIterator walk(root);
  for (NiAVObject* object = walk.Next(); object != nullptr; object = walk.Next()) {
    if (NiGeometry* geometry = NiKindCast<NiGeometry>(object)) found.push_back(geometry);
  }
  return found;
}

// Gives a run-time copy of a piece type a model of its own: a clone of its
// node whose geometries are deep copies, so that bending the copy leaves the
// vertices of the type it was made from alone. A shape that cannot be copied
// is left out of the copy's model. The texturing property stays
// shared by reference (a clone of it on the copy), not copied through the
// stream.
void GiveOwnGeometry(CZMTrackPiece* copy) {
  NiAVObject* node = copy->GetNode();
  if (node == nullptr) return;
  NiRefPtr<NiAVObject> clone = static_cast<NiAVObject*>(node->MakeClone());
  if (clone == nullptr) return;
  std::vector<NiGeometry*> cloned = GeometriesOf(clone);
  for (NiGeometry* g : GeometriesOf(node)) {
    auto match = std::find_if(cloned.begin(), cloned.end(),
                              [&](NiGeometry* g2) { return g2 != nullptr && g2->GetModelData() == g->GetModelData(); });
    if (match == cloned.end()) continue;
    NiGeometry* g2 = *match;
    *match = nullptr;
    NiRefPtr<NiProperty> texturing = g->RemovePropertyByType(NiProperty::TEXTURING);
    if (texturing != nullptr) g2->RemovePropertyByType(NiProperty::TEXTURING);
    NiRefPtr<NiObject> copied = NiObject::CopyThroughStream(g);
    auto* own = NiKindCast<NiAVObject>(copied.Get());
    if (own != nullptr) {
      if (NiNode* parent = g2->GetParent()) {
        for (u32 i = 0; i < parent->GetArrayCount(); ++i) {
          if (parent->GetAt(i) == g2) {
            parent->SetChildAt(i, own);
            break;
          }
        }
      } else if (g2 == clone.Get()) {
        clone = own;
      }
    } else if (NiNode* parent = g2->GetParent()) {
      // Without a copy of its own the shape would bend the type's
      // vertices: the copy goes without it.
      OSReport("Track piece copy %d: a shape of its model could not be copied\n", copy->id);
      parent->RemoveChild(g2);
    }
    if (texturing != nullptr) {
      g->GetPropertyList().AddHead(texturing);
      if (own != nullptr) {
        own->GetPropertyList().AddHead(NiRefPtr<NiProperty>(static_cast<NiProperty*>(texturing->MakeClone())));
      }
    }
  }
  copy->SetNode(clone);
}

}  // namespace

ZMTrackManagerHooks& ZMGetTrackManagerHooks() {
  static ZMTrackManagerHooks hooks;
  return hooks;
}

u32& ZMPickUpClassId() {
  static u32 classId = 0;
  return classId;
}

MAVO_DEFINE_CREATE(CZMTrackManager)

void CZMTrackManager::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, s_trackManagerMethods);
}

CZMTrackManager::CZMTrackManager(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  propagatestage = 0;
  enablestage = 0;
}

// ---- Writing ----------------------------------------------------------------------------

void CZMTrackManager::WriteChildren(CMAVOKelScriptWriter* writer, u32 classId) {
  if (classId == 0) return;
  for (CMAVOKel* child = First(); child != nullptr; child = Next(child)) {
    if (child->GetClassId() == classId) writer->WriteObject(child);
  }
}

int CZMTrackManager::WriteScript(CMAVOKelScriptWriter* writer) {
  WriteChildren(writer, Piece::ms_classId);
  // The pick-ups wherever they stand (the editor keeps its objects under
  // its event page), in the order they were made. Writing moves nothing:
  // the other track objects (cars, the pools of charges and mines) stay
  // where they are and are not written.
  if (const u32 pickUp = ZMPickUpClassId(); pickUp != 0) {
    CMAVOKelInstanceIterator pickUps(pickUp, 0);
    while (CMAVOKel* object = pickUps.Next()) writer->WriteObject(object);
  }
  return 0;
}

int CZMTrackManager::WriteScriptAlt(CMAVOKelScriptWriter* writer) {
  WriteChildren(writer, Piece::ms_classId);
  WriteChildren(writer, ZMPickUpClassId());
  return 0;
}

char* CZMTrackManager::WriteTrack() {
  static_assert(kTrackWriterMode == CMAVOKelScriptWriter::kModeKeys);
  CMAVOKelScriptWriter writer(nullptr, this, kTrackWriterMode, CMAVOKelScriptWriter::kOutputMemory);
  return writer.GetText();
}

void CZMTrackManager::ClearTrack() {
  const u32 pickUp = ZMPickUpClassId();
  for (CMAVOKel* child = First(); child != nullptr;) {
    CMAVOKel* next = Next(child);
    const u32 classId = child->GetClassId();
    if (classId == Piece::ms_classId || (pickUp != 0 && classId == pickUp) ||
        (classId == CZMTrackPiece::ms_classId && child->id > 9999)) {
      delete child;
    }
    child = next;
  }
}

// ---- Rebuild ----------------------------------------------------------------------------

int CZMTrackManager::Rebuild(int full) {
  PieceTable table;
  for (Piece* p : table.pieces) {
    p->rebuildTag = 0;
    for (s32 lane = 0; lane < p->GetLaneCount(); ++lane) {
      CZMTrackLaneLink* link = p->GetLink(lane);
      link->fromLane = 0;
      link->fromInstanceId = 0;
      link->visited = 0;
      link->previousInstance = nullptr;
    }
  }
  Piece* start = table.Find(1);
  if (start == nullptr) return 0;

  // A link into no placed piece, a piece without a type or a lane the
  // piece does not have cannot be walked: it is dropped, and the rest of the
  // track kept. One line tells of them all.
  s32 dropped = 0;
  s32 firstDropped[4] = {0, 0, 0, 0};  // piece, lane, the piece and lane it named
  for (Piece* p : table.pieces) {
    for (s32 lane = 0; lane < p->GetLaneCount(); ++lane) {
      CZMTrackLaneLink* link = p->GetLink(lane);
      if (link->toInstanceId == 0) continue;
      Piece* q = table.Find(link->toInstanceId);
      if (q != nullptr && q->GetPiece() != nullptr && q->IsLane(link->toLane)) continue;
      if (dropped++ == 0) {
        firstDropped[0] = p->id;
        firstDropped[1] = lane;
        firstDropped[2] = link->toInstanceId;
        firstDropped[3] = link->toLane;
      }
      SetToLink(p, lane, 0, 0);
    }
  }
  if (dropped != 0) {
    OSReport(
        "Track: %d link%s into a piece or lane the track does not hold dropped (the first: piece %d lane %d "
        "into piece %d lane %d)\n",
        dropped, dropped == 1 ? "" : "s", firstDropped[0], firstDropped[1], firstDropped[2], firstDropped[3]);
  }

  if (NiAVObject* node = start->GetNode()) {
    NiMatrix3 rotate = node->GetRotate();
    if (rotate == NiMatrix3::kZero) rotate = NiMatrix3::kIdentity;
    rotate.Reorthonormalize();
    node->SetRotate(rotate);
  }

  // Derive the from-links and place each piece after the one before it.
  WalkToLinks(table, start, [&](Piece* p, Frontier& next) { DeriveFrom(this, table, start, p, next); });

  AutoLinkDanglingLanes();

  int ok = 1;
  if (full != 0) {
    GroupIntoVisibilitySpaces(100.0f);
    ok = BuildLaneGeometry();
    if (ok == 0) TieLooseEnds();
    UpdateLaneStartDistances();
  }
  // The editor's rebuild numbers the track too: its branch cuts (an
  // insert, a removal) go by the branches of the track as it is now, not
  // by those a race left or by none.
  Number();
  for (Piece* p : PieceTable().pieces) p->ApplyLighting();
  return ok;
}

void CZMTrackManager::TieLooseEnds() {
  const PieceTable table;
  Piece* start = table.Find(1);
  if (start == nullptr) return;
  for (Piece* p : table.pieces) {
    for (s32 lane = 0; lane < p->GetLaneCount(); ++lane) {
      if (p->GetLink(lane)->toInstanceId != 0) continue;
      SetToLink(p, lane, 1, lane);
      if (start->IsLane(lane) && start->GetLink(lane)->fromInstanceId == 0) SetFromLink(start, lane, p->id, lane);
    }
  }
  for (Piece* p : table.pieces) {
    for (s32 lane = 0; lane < p->GetLaneCount(); ++lane) {
      if (p->GetLink(lane)->fromInstanceId == 0) SetFromLink(p, lane, 1, lane);
    }
  }
}

void CZMTrackManager::PlaceNextPiece(Piece* p, s32 lane, Piece* q) {
  const CZMTrackPiece* pt = p->GetPiece();
  const CZMTrackPiece* qt = q->GetPiece();
  NiAVObject* pn = p->GetNode();
  NiAVObject* qn = q->GetNode();
  if (pt == nullptr || qt == nullptr || pn == nullptr || qn == nullptr) return;
  const CZMSlotDefenition* end = pt->GetSlot(lane);
  const CZMSlotDefenition* begin = qt->GetSlot(p->GetLaneTarget(lane));
  if (end == nullptr || begin == nullptr) return;
  const f32 b = qt->GetTrackAngle().z < 0.0f ? -qt->GetStartAngle().y : qt->GetStartAngle().y;
  const NiQuaternion rotation =
      ToQuaternion(pn->GetRotate()) * pt->GetEndRotation() * NiQuaternion::FromAngleAxis(b, NiPoint3(0.0f, 1.0f, 0.0f));
  NiMatrix3 rotate = rotation.ToRotation();
  rotate.Reorthonormalize();
  qn->SetRotate(rotate);
  const NiPoint3 e = pn->GetRotate().TimesVector(end->endPoint) + pn->GetTranslate();
  const NiPoint3 s = rotate.TimesVector(begin->startPoint);
  qn->SetTranslate(e - s);
}

void CZMTrackManager::AutoLinkToNext(Piece* p, Piece* q, f32 maxSquared) {
  const s32 lanes = p->GetLaneCount();
  for (s32 i = 0; i < lanes; ++i) {
    if (p->GetLink(i)->toInstanceId == q->id) {
      LinkMatchingLanes(p, q, StartOf(q, p->GetLink(i)->toLane) - EndOf(p, i));
      return;
    }
  }
  const NiPoint3 f = ForwardOf(p, 1.0f, 0.0f);
  std::vector<f32> best(std::size_t(std::max(lanes, 0)), -1.0f);
  std::vector<s32> pick(best.size(), 0);
  for (s32 i = 0; i < lanes; ++i) {
    const NiPoint3 e = EndOf(p, i);
    for (s32 j = 0; j < q->GetLaneCount(); ++j) {
      const s32 from = q->GetLink(j)->fromInstanceId;
      if (from != 0 && from != p->id) continue;
      const f32 dq = SquaredLength(StartOf(q, j) - e);
      const f32 ahead = Dot(EndOf(q, j) - e, f);
      if ((best[i] == -1.0f || dq < best[i]) && (dq < 0.1f || ahead > 0.0f)) {
        best[i] = dq;
        pick[i] = j;
      }
    }
  }
  s32 chosen = 0;
  for (s32 i = 0; i < lanes; ++i) {
    if (best[i] > maxSquared) return;
    if (best[i] > best[chosen]) chosen = i;
  }
  const s32 target = lanes > 0 && best[chosen] != -1.0f ? pick[chosen] : 0;
  LinkMatchingLanes(p, q, StartOf(q, target) - EndOf(p, chosen));
}

void CZMTrackManager::LinkMatchingLanes(Piece* p, Piece* q, const NiPoint3& offset) {
  LinkLanesThatMeet(p, q, offset, LanePointGrid(p, false), nullptr);
}

void CZMTrackManager::LinkOpenLanes(const void* pieces, CZMTrackPieceInstance* p, void* frontier, bool facing) {
  const auto& table = *static_cast<const PieceTable*>(pieces);
  auto& next = *static_cast<Frontier*>(frontier);
  // Dangling ends look within 1.0 squared and take the first piece with a
  // candidate; the gap closing looks within 10000.0 at free lane starts of
  // pieces facing the same way, over all pieces.
  const f32 reach = facing ? 10000.0f : 1.0f;
  // The pieces AutoLinkToNext linked nothing with since the links last
  // changed: asked again it would weigh the same lanes to the same end (the
  // pieces do not move here), so it is not asked, and only the lane frame
  // it leaves behind on p is asked for again.
  std::unordered_set<const Piece*> refused;
  u64 refusedAt = s_linkChanges;
  auto linkToNext = [&](Piece* q) {
    if (s_linkChanges != refusedAt) {
      refused.clear();
      refusedAt = s_linkChanges;
    }
    if (refused.count(q) == 0) {
      AutoLinkToNext(p, q, reach);
      if (s_linkChanges == refusedAt) refused.insert(q);
      return;
    }
    for (s32 lane = 0; lane < p->GetLaneCount(); ++lane) {
      if (p->GetLink(lane)->toInstanceId == q->id) return;
    }
    ForwardOf(p, 1.0f, 0.0f);
  };
  for (s32 i = 0; i < p->GetLaneCount(); ++i) {
    if (p->GetLink(i)->toInstanceId == 0 && !facing && table.starts != nullptr) {
      // The first piece with a lane start near enough, from the cells.
      const NiPoint3 e = EndOf(p, i);
      const NiPoint3 f = ForwardOf(p, 1.0f, static_cast<f32>(i));
      if (Piece* candidate = table.starts->FirstNear(table.pieces, p, e, f, reach)) linkToNext(candidate);
    } else if (p->GetLink(i)->toInstanceId == 0 && facing && table.gapStarts != nullptr) {
      // The nearest free lane start facing along, from the cells.
      const NiPoint3 e = EndOf(p, i);
      const NiPoint3 f = ForwardOf(p, 1.0f, static_cast<f32>(i));
      if (Piece* candidate = table.gapStarts->Nearest(table.pieces, p, e, f, reach)) linkToNext(candidate);
    } else if (p->GetLink(i)->toInstanceId == 0) {
      const NiPoint3 e = EndOf(p, i);
      const NiPoint3 f = ForwardOf(p, 1.0f, static_cast<f32>(i));
      f32 best = reach;
      Piece* candidate = nullptr;
      for (Piece* q : table.pieces) {
        if (q == p) continue;
        const bool facesAlong = !facing || Dot(ForwardOf(q, 0.0f, 0.0f), f) > 0.9f;
        for (s32 j = 0; j < q->GetLaneCount(); ++j) {
          if (facing && q->GetLink(j)->fromInstanceId != 0) continue;
          const f32 dq = SquaredLength(StartOf(q, j) - e);
          const f32 ahead = Dot(EndOf(q, j) - e, f);
          if (facesAlong && dq < best && (dq < 0.1f || ahead > 0.0f)) {
            best = dq;
            candidate = q;
          }
        }
        if (!facing && candidate != nullptr) break;
      }
      if (candidate != nullptr) linkToNext(candidate);
    }
    if (Piece* q = table.Find(p->GetLink(i)->toInstanceId)) next.AppendOnce(q);
  }
}

int CZMTrackManager::AutoLinkDanglingLanes() {
  PieceTable table;
  Piece* start = table.Find(1);
  if (start == nullptr) return 1;
  const LaneStartIndex starts(table.pieces);
  table.starts = &starts;
  WalkToLinks(table, start, [&](Piece* p, Frontier& next) { LinkOpenLanes(&table, p, &next, false); });
  return 1;
}

void CZMTrackManager::GroupIntoVisibilitySpaces(f32) {
  const ZMTrackManagerHooks& hooks = ZMGetTrackManagerHooks();
  if (hooks.forEachSpace == nullptr) return;
  PieceTable table;
  hooks.forEachSpace(
      [](const ZMVisibilitySpace& space, void* context) {
        const auto* pieces = static_cast<const PieceTable*>(context);
        NiNode* track = MAVO_NEW NiNode;
        track->SetName("TrackNode");
        NiRefPtr<NiNode> hold = track;
        for (Piece* p : pieces->pieces) {
          const NiPoint3 c = PointOf(p, 0.5f, 0.0f);
          NiAVObject* node = p->GetNode();
          NiNode* parent = node != nullptr ? node->GetParent() : nullptr;
          if (parent == nullptr || !(c.x > space.lower.x && c.x < space.upper.x && c.y > space.lower.y &&
                                     c.y < space.upper.y && c.z > space.lower.z && c.z < space.upper.z)) {
            continue;
          }
          parent->AddChild(track);
          track->AddChild(node);
        }
        NiNode* group = MAVO_NEW NiNode;
        group->AddChild(track);
        if (space.node != nullptr) {
          space.node->AddChild(group);
        } else {
          NiRefPtr<NiNode> drop = group;
        }
      },
      &table);
}

// ---- Numbering and distances ------------------------------------------------------------

void CZMTrackManager::Number() {
  const PieceTable table;
  for (Piece* p : table.pieces) {
    p->branchId = 0;
    p->SetStartDistance(0.0f);
  }
  trackLength = 0.0f;
  Piece* start = table.Find(1);
  if (start == nullptr) return;

  // The walk's tree: a node per piece reached along a path, each with its
  // parent, its depth and its ancestors 2^k levels up, so that whether a
  // piece lies on the path to a node is asked of the piece's own nodes in a
  // few jumps each, not by walking back to the start.
  struct WalkNode {
    s32 parent;
    s32 pieceId;
    s32 depth;
    std::size_t jumps;  // into `up`: kJumps ancestors, 2^k levels up
  };
  constexpr int kJumps = 32;
  struct Entry {
    s32 node;
    Piece* piece;
  };
  std::vector<WalkNode> nodes{{0, 1, 0, 0}};
  std::vector<s32> up(kJumps, 0);
  // The walk nodes of each piece, by id (node 0, the start, is on no path
  // the check looks at).
  std::unordered_map<s32, std::vector<s32>> nodesOf;
  auto addNode = [&](s32 parent, s32 pieceId) {
    const s32 node = static_cast<s32>(nodes.size());
    const std::size_t jumps = up.size();
    nodes.push_back({parent, pieceId, nodes[std::size_t(parent)].depth + 1, jumps});
    up.resize(jumps + kJumps, 0);
    up[jumps] = parent;
    for (int k = 1; k < kJumps; ++k) {
      up[jumps + std::size_t(k)] = up[nodes[std::size_t(up[jumps + std::size_t(k - 1)])].jumps + std::size_t(k - 1)];
    }
    nodesOf[pieceId].push_back(node);
    return node;
  };
  // Whether node `a` (not the start's) is a proper ancestor of node `n`.
  auto isAncestor = [&](s32 a, s32 n) {
    const s32 levels = nodes[std::size_t(n)].depth - nodes[std::size_t(a)].depth;
    if (a == 0 || levels <= 0) return false;
    for (int k = 0; k < kJumps && n != 0; ++k) {
      if ((levels >> k) & 1) n = up[nodes[std::size_t(n)].jumps + std::size_t(k)];
    }
    return n == a;
  };
  std::vector<Entry> frontier{{0, start}};
  std::vector<Entry> next;
  // The pieces in `next`, by id (a piece enters the next frontier once).
  std::unordered_set<s32> inNext;
  s32 nextBranch = 1;
  std::unordered_set<s32> asked;
  while (!frontier.empty()) {
    next.clear();
    inNext.clear();
    for (const Entry& entry : frontier) {
      Piece* p = entry.piece;
      if (p->branchId == 0) p->branchId = nextBranch++;
      const f32 d = p->GetStartDistance() + LaneZeroLength(p->GetPiece());
      const std::size_t firstNew = next.size();
      // Lanes from one piece ask the same question: each piece is weighed
      // once, so that a piece's lanes cost no walk of the path each.
      asked.clear();
      for (s32 lane = 0; lane < p->GetLaneCount(); ++lane) {
        const s32 qid = p->GetLink(lane)->fromInstanceId;
        if (qid == 0 || !asked.insert(qid).second) continue;
        if (inNext.count(qid) != 0) continue;
        if (qid == 1) {
          trackLength = std::max(trackLength, d);
          continue;
        }
        bool onPath = false;
        if (auto at = nodesOf.find(qid); at != nodesOf.end()) {
          for (const s32 node : at->second) {
            if (node != entry.node && isAncestor(node, entry.node)) {
              onPath = true;
              break;
            }
          }
        }
        // A piece linked to itself is on its own path too.
        if (onPath || qid == p->id) continue;
        Piece* q = table.Find(qid);
        if (q != nullptr && q->GetStartDistance() < d) {
          next.push_back({0, q});
          inNext.insert(qid);
        }
      }
      for (std::size_t k = firstNew; k < next.size(); ++k) {
        Piece* q = next[k].piece;
        q->branchId = p->branchId;
        q->SetStartDistance(d);
        trackLength = std::max(trackLength, d);
        next[k].node = addNode(entry.node, q->id);
      }
    }
    frontier.swap(next);
  }
}

bool CZMTrackManager::HasLap() const {
  if (!(trackLength > 0.0f)) return false;
  const PieceTable table;
  if (table.pieces.size() == 1) return true;
  for (const Piece* p : table.pieces) {
    if (p->id != 1 && p->branchId != 0) return true;
  }
  return false;
}

void CZMTrackManager::UpdateLaneStartDistances() {
  const PieceTable table;
  // Lanes are numbered flat: piece k's lanes start at offset[k].
  std::unordered_map<const Piece*, std::size_t> indexOf;
  std::vector<std::size_t> offset(table.pieces.size() + 1, 0);
  for (std::size_t k = 0; k < table.pieces.size(); ++k) {
    Piece* p = table.pieces[k];
    indexOf.emplace(p, k);
    const s32 lanes = p->GetPiece() != nullptr ? p->GetPiece()->GetNumberOfLanes() : 0;
    for (s32 lane = 0; lane < lanes; ++lane) p->SetLaneStartDistance(lane, kUnreachable);
    offset[k + 1] = offset[k] + std::size_t(std::max(p->GetLaneCount(), 0));
  }
  // Considered lanes: those not hidden, or all when every one is.
  std::vector<char> considered(offset.back(), 0);
  for (std::size_t k = 0; k < table.pieces.size(); ++k) {
    Piece* p = table.pieces[k];
    bool allHidden = true;
    for (s32 lane = 0; lane < p->GetLaneCount(); ++lane) {
      if (p->GetLaneAttribute(lane) != Piece::kAttributeHidden) allHidden = false;
    }
    for (s32 lane = 0; lane < p->GetLaneCount(); ++lane) {
      considered[offset[k] + std::size_t(lane)] = allHidden || p->GetLaneAttribute(lane) != Piece::kAttributeHidden;
    }
  }
  // The considered lanes leading into each piece, in instance and lane order.
  std::vector<std::vector<std::pair<std::size_t, s32>>> into(table.pieces.size());
  for (std::size_t k = 0; k < table.pieces.size(); ++k) {
    Piece* p = table.pieces[k];
    for (s32 lane = 0; lane < p->GetLaneCount(); ++lane) {
      if (!considered[offset[k] + std::size_t(lane)]) continue;
      Piece* q = table.Find(p->GetLink(lane)->toInstanceId);
      if (q != nullptr) into[indexOf[q]].push_back({k, lane});
    }
  }
  Piece* start = table.Find(1);
  if (start == nullptr) return;
  // Each piece's lanes in, by the lane they lead into (then by their place
  // in `into`), so that a lane looks only at the lanes into its neighbours.
  std::vector<std::vector<std::pair<s32, std::size_t>>> intoByLane(table.pieces.size());
  for (std::size_t k = 0; k < table.pieces.size(); ++k) {
    for (std::size_t at = 0; at < into[k].size(); ++at) {
      const auto& [from, lane] = into[k][at];
      intoByLane[k].push_back({table.pieces[from]->GetLink(lane)->toLane, at});
    }
    std::sort(intoByLane[k].begin(), intoByLane[k].end());
  }

  struct Record {
    std::size_t piece;
    s32 lane;
    f32 distance;
  };
  std::vector<Record> records;
  records.reserve(offset.back());
  std::vector<s32> recordOf(offset.back(), -1);
  for (const auto& [k, lane] : into[indexOf[start]]) {
    recordOf[offset[k] + std::size_t(lane)] = static_cast<s32>(records.size());
    records.push_back({k, lane, 0.0f});
  }
  std::size_t cursor = 0;
  std::vector<std::size_t> near;
  while (cursor < records.size()) {
    const Record r = records[cursor];
    std::size_t after = cursor + 1;
    Piece* rp = table.pieces[r.piece];
    // The lanes into lanes r.lane - 1 to r.lane + 1, in their order in `into`.
    const auto& byLane = intoByLane[r.piece];
    near.clear();
    for (auto at = std::lower_bound(byLane.begin(), byLane.end(), std::pair<s32, std::size_t>{r.lane - 1, 0});
         at != byLane.end() && at->first <= r.lane + 1; ++at) {
      near.push_back(at->second);
    }
    std::sort(near.begin(), near.end());
    for (const std::size_t at : near) {
      const auto& [k, lane] = into[r.piece][at];
      const s32 t = table.pieces[k]->GetLink(lane)->toLane;
      const f32 candidate =
          r.distance + (rp->GetPiece() != nullptr ? rp->GetPiece()->GetLaneLength(static_cast<f32>(t)) : 0.0f);
      s32& slot = recordOf[offset[k] + std::size_t(lane)];
      if (slot >= 0) {
        if (candidate < records[std::size_t(slot)].distance) {
          records[std::size_t(slot)].distance = candidate;
          after = std::min(after, std::size_t(slot));
        }
      } else {
        slot = static_cast<s32>(records.size());
        records.push_back({k, lane, candidate});
      }
    }
    cursor = after;
  }
  const f32 line = start->GetPiece() != nullptr ? startLineFraction * start->GetPiece()->GetLaneLength(1.0f) : 0.0f;
  for (const Record& r : records) table.pieces[r.piece]->SetLaneStartDistance(r.lane, r.distance + line);
}

int CZMTrackManager::CutBranchEnd(Piece* piece) {
  if (piece == nullptr) return 0;
  std::unordered_set<Piece*> seen{piece};
  Piece* p = piece;
  for (;;) {
    Piece* q = p->GetNextInstance(0);
    if (q == nullptr) return 0;
    // Round to the start piece: the lap itself, closed by the piece that
    // never moves. Its last link stays.
    if (q->id == 1) return 0;
    if (q->branchId != p->branchId) {
      for (s32 lane = 0; lane < p->GetLaneCount(); ++lane) SetToLink(p, lane, 0, 0);
      return 1;
    }
    // Round again without reaching the start piece or another branch.
    if (!seen.insert(q).second) return 0;
    p = q;
  }
}

// ---- Closing gaps -----------------------------------------------------------------------

s32 CZMTrackManager::NextCopyId() {
  // Numbered on from the copies a rebuild before this one left, so that two
  // live types never share an id.
  // A type read with the largest id leaves no id above it: 0, no copy.
  s32 highest = kFirstCopyId - 1;
  CMAVOKelInstanceIterator it(CZMTrackPiece::ms_classId, 0);
  for (CMAVOKel* object = it.Next(); object != nullptr; object = it.Next()) highest = std::max(highest, object->id);
  return highest < std::numeric_limits<s32>::max() ? highest + 1 : 0;
}

int CZMTrackManager::BuildLaneGeometry() {
  PieceTable table;
  Piece* start = table.Find(1);
  if (start == nullptr) return 0;
  int result = 1;
  s32 copyId = NextCopyId();
  GapStartIndex gapStarts(table.pieces);
  table.gapStarts = &gapStarts;
  // The table position of each piece, for indexing a changed one again.
  std::unordered_map<const Piece*, std::size_t> position;
  for (std::size_t k = 0; k < table.pieces.size(); ++k) position.emplace(table.pieces[k], k);
  WalkToLinks(table, start, [&](Piece* p, Frontier& next) {
    LinkOpenLanes(&table, p, &next, true);

    // The first gap between linked lanes is closed by a stretched copy
    // inserted after the piece, or by bending a copy of the piece's type.
    CZMTrackPiece* type = p->GetPiece();
    for (s32 i = 0; i < p->GetLaneCount(); ++i) {
      if (p->GetLink(i)->toInstanceId == 0) {
        result = 0;
        continue;
      }
      Piece* q = table.Find(p->GetLink(i)->toInstanceId);
      if (q == nullptr || type == nullptr || p->GetNode() == nullptr) continue;
      const NiPoint3 gap = StartOf(q, p->GetLink(i)->toLane) - EndOf(p, i);
      if (SquaredLength(gap) <= 0.1f) continue;
      NiMatrix3 frame = (ToQuaternion(p->GetNode()->GetRotate()) * type->GetEndRotation()).ToRotation();
      frame.Reorthonormalize();
      NiPoint3 g = frame.VectorTimes(gap);

      f32 ratio = 1000.0f;
      const s32 typeId = p->GetPieceTypeId();
      if (typeId >= kFirstStretchType && typeId <= kLastStretchPiece) {
        ratio = (LaneZeroLength(type) + g.y) / LaneZeroLength(type);
      }
      CZMTrackPiece* chosen = nullptr;
      if (ratio > 1.0f) {
        for (s32 id = kFirstStretchType; id <= kLastStretchType; ++id) {
          auto* stretch = static_cast<CZMTrackPiece*>(
              CMAVOKelRegistrationManager::Get()->FindById(id, CZMTrackPiece::ms_classId, 0));
          if (stretch == nullptr || stretch->GetNumberOfLanes() != type->GetNumberOfLanes()) continue;
          f32 x = g.y / LaneZeroLength(stretch);
          if (x < 1.0f) x = 1.0f / x;
          if (x < ratio) {
            ratio = x;
            chosen = stretch;
          }
        }
      }

      if (copyId <= 0) break;  // no free id for a copy: the gap stays
      Piece* bent = p;
      CZMTrackPiece* copy = nullptr;
      if (chosen != nullptr) {
        auto* inserted = static_cast<Piece*>(Piece::Create(this));
        s32 freeId = 1;
        while (table.Find(freeId) != nullptr) ++freeId;
        inserted->id = freeId;
        copy = chosen->Clone();
        if (copy == nullptr) {
          delete inserted;
          break;
        }
        copy->id = copyId;
        inserted->SetPieceType(copy->id);
        table.Add(inserted);
        position.emplace(inserted, table.pieces.size() - 1);
        for (s32 j = 0; j < p->GetLaneCount(); ++j) {
          const s32 t = p->GetLink(j)->toInstanceId;
          const s32 tl = p->GetLink(j)->toLane;
          Piece* s = table.Find(t);
          s32 keptFromLane = 0;
          if (s != nullptr && s->IsLane(tl)) {
            keptFromLane = s->GetLink(tl)->fromLane;
            SetFromLink(s, tl, inserted->id, j);
          }
          if (inserted->IsLane(j)) {
            SetToLink(inserted, j, t, tl);
            SetFromLink(inserted, j, p->id, keptFromLane);
          }
          SetToLink(p, j, inserted->id, j);
        }
        g.y -= LaneZeroLength(copy);
        PlaceNextPiece(p, 0, inserted);
        bent = inserted;
      } else {
        copy = type->Clone();
        if (copy == nullptr) break;
        copy->id = copyId;
      }
      // The copy is made beside the type it copies, which need not be this
      // manager's: the manager takes it, so that it goes with the track
      // (ClearTrack, or the manager itself) and not with the types, which
      // may outlive many tracks and would gather a copy, with its
      // geometry, at every full rebuild.
      MoveToBack(copy);
      GiveOwnGeometry(copy);
      copy->SetConstructOffset(g);
      bent->ReplacePieceType(copy->id);
      copyId = copyId < std::numeric_limits<s32>::max() ? copyId + 1 : 0;
      bent->name = CMAVOString(bent->name.Length() != 0 ? bent->name.c_str() : "", "change");
      gapStarts.Index(table.pieces, position.at(bent));
      break;
    }
  });
  return result;
}
