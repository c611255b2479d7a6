// The track manager's rebuild: the from-links derived from the to-links
// and every piece placed after the one before it, the lanes that meet
// linked, dangling lane ends linked to the lane starts just ahead, and the
// pieces grouped into the visibility spaces; the link setters with the
// count of link changes.
#include "game/TrackManager/czmtrackmanager.h"

#include <functional>
#include <limits>
#include <optional>
#include <queue>
#include <unordered_set>

#include "game/TrackManager/czmtrackmanagerInternal.h"
#include "platform/os/os.h"

using namespace ZMTrackManagerDetail;

namespace {

// Counts the link changes SetToLink and SetFromLink make: a search that
// linked nothing finds nothing again while the count stands.
u64 s_linkChanges = 0;

}  // namespace

namespace ZMTrackManagerDetail {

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

}  // namespace ZMTrackManagerDetail

namespace {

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

}  // namespace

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
