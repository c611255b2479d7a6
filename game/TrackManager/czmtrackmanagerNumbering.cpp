// The track manager's numbering: the branches numbered by a walk back
// along the from-links, the track length, whether the track has a lap, the
// lanes' distances to the start line, and a branch's end cut.
#include "game/TrackManager/czmtrackmanager.h"

#include <unordered_set>

#include "game/TrackManager/czmtrackmanagerInternal.h"

using namespace ZMTrackManagerDetail;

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
