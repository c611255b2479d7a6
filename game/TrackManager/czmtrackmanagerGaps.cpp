// The track manager's gap closing: open lane ends linked to the facing
// lane starts nearest them, and the gaps between linked lanes closed by a
// stretched run-time copy of a piece type inserted after the piece or by a
// bent copy of its own type; the index of lane starts it searches and the
// copies' own geometry.
#include "game/TrackManager/czmtrackmanager.h"

#include <limits>

#include "NiMain/NiGeometry.h"
#include "NiMain/NiProperty.h"
#include "engine/NDL/MAVONodeIterator.h"
#include "game/TrackManager/czmtrackmanagerInternal.h"
#include "platform/os/os.h"

using namespace ZMTrackManagerDetail;

// ---- Closing gaps -----------------------------------------------------------------------

namespace ZMTrackManagerDetail {

GapStartIndex::GapStartIndex(const std::vector<Piece*>& pieces) {
  for (std::size_t k = 0; k < pieces.size(); ++k) Index(pieces, k);
}

void GapStartIndex::Index(const std::vector<Piece*>& pieces, std::size_t k) {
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

Piece* GapStartIndex::Nearest(const std::vector<Piece*>& pieces, const Piece* p, const NiPoint3& end,
                              const NiPoint3& forward, f32 reach) const {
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

bool GapStartIndex::CellOf(const NiPoint3& point, Cell* cell) {
  const f32 coords[3] = {point.x, point.y, point.z};
  constexpr f64 kLimit = 1099511627776.0;
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(coords[k])) return false;
    (*cell)[std::size_t(k)] = static_cast<s64>(std::clamp(std::floor(f64{coords[k]} / 128.0), -kLimit, kLimit));
  }
  return true;
}

}  // namespace ZMTrackManagerDetail

namespace {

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
