// The track edit plugin's piece editing: adding, inserting, replacing,
// flipping and removing placed pieces of track manager 1, and the lane-link
// rules that decide which lanes of neighbouring pieces are joined.
//
// Tracks the editor did not make may link into missing pieces, name lanes a
// type lacks, loop or use undefined types: lanes are read only through the
// placed pieces' checked queries, a link into no piece counts as none, and
// every walk is bounded.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "NiMain/NiAVObject.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/TrackEdit/BodgeTrackEditPlugin.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/TrackManager/czmtrackpiece.h"
#include "game/TrackObject/CZMPickUp.h"

namespace {

// A null list or a count of zero lists nothing, so the answer is false. A caller that treats an
// empty list as "no restriction" has to test the count itself, as ReplacePieceChecked does for the
// piece that follows.
bool Lists(const s32* ids, s32 count, s32 typeId) {
  for (s32 i = 0; ids != nullptr && i < count; ++i) {
    if (ids[i] == typeId) return true;
  }
  return false;
}

bool IsOneOf(s32 typeId, std::initializer_list<s32> ids) {
  for (s32 id : ids) {
    if (id == typeId) return true;
  }
  return false;
}

// The result is null while the piece class has no id or when no type carries typeId;
// ReplacePieceChecked then refuses the change.
CZMTrackPiece* FindType(s32 typeId) {
  if (CZMTrackPiece::ms_classId == 0) return nullptr;
  return static_cast<CZMTrackPiece*>(
      CMAVOKelRegistrationManager::Get()->FindById(typeId, CZMTrackPiece::ms_classId, 0));
}

// Every live placed piece, gathered first so that the caller may change links
// or delete pieces while it works through them.
std::vector<CZMTrackPieceInstance*> AllPieces() {
  // The list holds plain pointers, so it does not notice deletions: a loop that deletes pieces
  // must be done with a piece before it deletes it, as ClearTrack is.
  std::vector<CZMTrackPieceInstance*> pieces;
  if (CZMTrackPieceInstance::ms_classId == 0) return pieces;
  CMAVOKelInstanceIterator it(CZMTrackPieceInstance::ms_classId, 1);
  for (CMAVOKel* object = it.Next(); object != nullptr; object = it.Next()) {
    pieces.push_back(static_cast<CZMTrackPieceInstance*>(object));
  }
  return pieces;
}

// The lane a new piece (or a neighbour of a reversed crossing) is entered
// at: 3 for the four-lane crossing 3001, 1 for 3011, else the given lane.
constexpr s32 kCrossing = 3001;
constexpr s32 kCrossingTwo = 3011;

}  // namespace

// ---- Link rules ---------------------------------------------------------------------------

bool BodgeTrackEditPlugin::CanLink(CZMTrackPieceInstance* from, s32 fromLane, CZMTrackPieceInstance* to,
                                   s32 toLane) const {
  // A link joins the pieces side by side, not just in the named lanes, so every overlapping lane
  // pair is checked with the same offset d. From lane 2 into lane 0 gives d = -2; with four lanes
  // against two, first is 2 and end is min(4, 2 + 2) = 4, so lanes 2 and 3 are tested against 0
  // and 1. A pair passes when it is free or already joined to the same partner. With no overlap
  // the loop does not run and the answer is true.
  if (from == nullptr || to == nullptr) return false;
  const s32 d = toLane - fromLane;
  const s32 first = d < 0 ? -d : 0;
  const s32 end = std::min(from->GetLaneCount(), to->GetLaneCount() - d);
  for (s32 i = first; i < end; ++i) {
    CZMTrackPieceInstance* next = from->GetNextInstance(i);
    if (next != nullptr && next != to) return false;
    CZMTrackPieceInstance* previous = to->GetPreviousInstance(i + d);
    if (previous != nullptr && previous != from) return false;
  }
  return true;
}

// The caller's array needs room for two entries: types[0] is filled in every case, types[1] only
// when 2 is returned. 2050 gives {2050, 2350} and 2; a type outside the table gives itself and 1.
s32 BodgeTrackEditPlugin::ExpandPair(s32 typeId, s32* types) {
  static const s32 kPairs[][2] = {{2050, 2350}, {2060, 2360}, {3002, 3302}, {3012, 3322}, {3003, 3303}, {3013, 3313}};
  types[0] = typeId;
  for (const auto& pair : kPairs) {
    if (pair[0] == typeId) {
      types[1] = pair[1];
      return 2;
    }
  }
  return 1;
}

// The ranges do not overlap, so their order in the table does not matter. 1005 lies in 1001 to
// 1100 and becomes 1105; 1105 lies in 1101 to 2000 and goes back to 1005. Zero means that the type
// has no counterpart, which FlipCurrentPiece takes as nothing to do.
s32 BodgeTrackEditPlugin::FlipType(s32 typeId) {
  struct Range {
    s32 first, last, delta;
  };
  static const Range kRanges[] = {
      {1001, 1100, 100},  {4501, 4600, 100},  {5001, 5100, 100},  {6001, 6100, 100},  {7002, 7005, 100},
      {7012, 7015, 100},  {7022, 7025, 100},  {1101, 2000, -100}, {4601, 5000, -100}, {5101, 6000, -100},
      {6101, 6150, -100}, {7102, 7105, -100}, {7112, 7115, -100}, {7122, 7125, -100}, {3600, 3607, 300},
      {3610, 3617, 300},  {3620, 3627, 300},  {3900, 3907, -300}, {3910, 3917, -300}, {3920, 3927, -300},
  };
  for (const Range& range : kRanges) {
    if (typeId >= range.first && typeId <= range.last) return typeId + range.delta;
  }
  return 0;
}

// One linked lane on one of the listed types is enough. RemovePiece refuses such a piece, because
// a single bridge between its neighbours could not stand in for its branches; ClearTrack gets past
// this by calling DeletePiece directly.
bool BodgeTrackEditPlugin::IsJunctionWithSuccessor(CZMTrackPieceInstance* piece) {
  if (piece == nullptr || !IsOneOf(piece->GetPieceTypeId(), {3003, 3013, 3004, 2050, 2060, 2350, 2360})) return false;
  for (s32 lane = 0; lane < piece->GetLaneCount(); ++lane) {
    if (NextOn(piece, lane, nullptr) != nullptr) return true;
  }
  return false;
}

// Links are matched by the stored id, not through GetNextInstance. The piece itself is among those
// searched, so a link from it into itself is cleared too. The cost is a walk over the lanes of the
// whole track.
void BodgeTrackEditPlugin::UnlinkIncoming(CZMTrackPieceInstance* piece) {
  if (piece == nullptr) return;
  for (CZMTrackPieceInstance* other : AllPieces()) {
    for (s32 lane = 0; lane < other->GetLaneCount(); ++lane) {
      if (other->GetLink(lane)->toInstanceId == piece->GetId()) other->SetLaneLink(lane, 0, 0);
    }
  }
}

// The search goes upwards from startId and takes the first gap: with pieces 1, 2, 3 and 5 and a
// start of 2, it passes 2 and 3 and returns 4. Id 0 stands for "no piece" in links and look-ups,
// so a start of 0 becomes 1.
u32 BodgeTrackEditPlugin::FindFreePieceId(u32 startId) {
  if (startId == 0) startId = 1;
  // Among piece count + 1 ids one is always free.
  const u32 count = u32(AllPieces().size());
  for (u32 n = 0; n <= count; ++n) {
    if (FindPiece(startId + n) == nullptr) return startId + n;
  }
  return startId + count;
}

// PlaceObjects comes after the manager's rebuild so that it works on the rebuilt pieces. The
// changed flag is picked up at the end of PreStage1, which refreshes the scene and clears it
// again.
bool BodgeTrackEditPlugin::RebuildTrack(bool changedFlag) {
  if (CZMTrackManager* manager = TrackManager()) manager->Rebuild(0);
  PlaceObjects();
  if (changedFlag) changed = 1;
  return true;
}

// ---- Adding -------------------------------------------------------------------------------

CZMTrackPieceInstance* BodgeTrackEditPlugin::AddPieces(u32 afterId, const s32* types, s32 count, bool insert,
                                                       bool* added) {
  *added = false;
  // An afterId that names no piece leaves previous null; the new piece is then made without a link
  // into it. The early returns hand back previous, so a caller that selects the result keeps its
  // selection when nothing was made.
  CZMTrackPieceInstance* previous = FindPiece(afterId);
  if (count <= 0) return previous;
  // The batch is refused as a whole, before the first piece exists, so that an inserted pair is
  // not left half built at the limit.
  if (pieceCount + u32(count) > kMaxPieces) {
    ZMEditorTrace("refused %s %d (limit)", insert ? "insert" : "add", types[0]);
    return previous;
  }
  CZMTrackManager* manager = TrackManager();
  if (manager == nullptr || CZMTrackPieceInstance::ms_classId == 0) return previous;
  CZMTrackPieceInstance* made = nullptr;
  for (s32 i = 0; i < count; ++i) {
    // Both neighbours are looked up again in each round because afterId moves on to the piece just
    // made. The successor must be read here, before the insertion below clears the links that lead
    // to it.
    previous = FindPiece(afterId);
    CZMTrackPieceInstance* next = NextOn(previous, currentLane, nullptr);
    // The second piece of an inserted pair is joined to the piece the first
    // one was linked into, whatever the current lane.
    if (insert && next == nullptr && made != nullptr && previous == made) next = NextOn(previous, 0, nullptr);
    if (pieceCount + 1 > kMaxPieces) {
      *added = false;
      return previous;
    }
    auto* piece = static_cast<CZMTrackPieceInstance*>(CZMTrackPieceInstance::Create(manager));
    if (piece == nullptr) break;
    piece->propagatestage = 0;
    ++pieceCount;
    *added = true;
    const s32 type = types[i];
    // The caller moves currentPieceId only after this method returns, so both pieces of a pair
    // start searching at the same id and the second finds the first one's id taken. With pieces 1
    // to 5 and 5 selected, a pair gets 6 and 7.
    piece->id = s32(FindFreePieceId(currentPieceId + 1));
    piece->SetPieceType(type);
    char name[16];
    std::snprintf(name, sizeof name, "%d", piece->id);
    piece->name = CMAVOString(name);
    // An insertion opens the chain: the predecessor loses its outgoing links, and lane 0 of the
    // new piece takes over the successor. Without the clearing, CanLink below would find the old
    // successor in the way and leave the new piece without its incoming link.
    if (insert && previous != nullptr) {
      manager->CutBranchEnd(previous);
      for (s32 lane = 0; lane < previous->GetLaneCount(); ++lane) previous->SetLaneLink(lane, 0, 0);
      if (next != nullptr) {
        piece->SetLaneLink(0, next->GetId(), type == kCrossing ? 3 : (type == kCrossingTwo ? 1 : 0));
      }
    }
    if (previous != nullptr) {
      // The lowest lane of the new piece that can be joined to the current lane is wanted. If none
      // fits, the piece stays in the track without a link from its predecessor.
      s32 k = 0;
      while (k < piece->GetLaneCount() && !CanLink(previous, currentLane, piece, k)) ++k;
      if (k < piece->GetLaneCount()) {
        const s32 previousType = previous->GetPieceTypeId();
        s32 lane = k;
        // For the crossings k only shows that a join is possible; the lane stored is the fixed
        // one, 3 or 1. A piece added after a 3001 is therefore entered at lane 3 even when k came
        // out as 0.
        if ((type == kCrossing && !insert) || previousType == kCrossing) {
          lane = 3;
        } else if ((type == kCrossingTwo && !insert) || previousType == kCrossingTwo) {
          lane = 1;
        }
        previous->SetLaneLink(currentLane, piece->GetId(), lane);
      }
    }
    // The rebuild happens once per piece, so in a pair the second piece is joined to a predecessor
    // that is already in place.
    RebuildTrack(true);
    afterId = u32(piece->GetId());
    made = piece;
    ZMEditorTrace("%s %d -> piece %d (pieces %u)", insert ? "insert" : "add", type, piece->GetId(), pieceCount);
  }
  // If creating the second piece of a pair fails, the first one stays and is returned as the new
  // end.
  return made != nullptr ? made : previous;
}

void BodgeTrackEditPlugin::NextPlaceInsert(bool insertPress, bool placeDown, bool insertDown, s32 mode,
                                           bool* replaced) {
  // One press leads to one of three results: a new piece when nothing follows or Insert was
  // pressed, a change of the selected piece's type when a successor exists and Place or Insert is
  // held, or else a plain step to the successor.
  CZMTrackPieceInstance* selected = GetCurrentPiece();
  if (selected == nullptr) return;
  ZMTrackEditPage* editor = PieceEditor();
  s32 entered = 0;
  CZMTrackPieceInstance* next = NextOn(selected, currentLane, &entered);
  s32 lane = currentLane;
  bool added = false;
  bool paletteMoved = false;
  if (next == nullptr || insertPress) {
    // With neither key held this is "Next" at the end of the track, which extends it with another
    // piece of the selected type.
    const s32 candidate =
        (placeDown || insertDown) && editor != nullptr ? editor->GetPaletteType() : selected->GetPieceTypeId();
    s32 suggested = candidate;
    bool allowed = false;
    // The same shape may exist under several ids, so the palette type is tried with these offsets
    // and the first one the current lane allows is taken. Candidate 3002 is tried as 3002, 3012,
    // 3022 and 3052; if the list holds 3012, the loop stops there with suggested at 3012.
    for (s32 variant : {0, 10, 20, 50}) {
      if (CanFollow(candidate + variant, &suggested, false)) {
        allowed = true;
        break;
      }
    }
    // A refusal stops the insertion or the plain extension, but not a held Place: that goes on
    // with suggested, which CanFollow has set to the first type the lane's list allows.
    if (!allowed && !placeDown) {
      ZMEditorTrace("refused add %d (link)", candidate);
    } else if (IsPieceMode(mode)) {
      s32 type = suggested == 3000 ? 2001 : suggested;
      // Insert at the end of the track has nothing to insert before and becomes a plain addition.
      // Only a true insertion expands a type into its pair.
      const bool insert = next != nullptr && !placeDown;
      s32 types[2] = {type, 0};
      const s32 count = insert ? ExpandPair(type, types) : 1;
      CZMTrackPieceInstance* last = AddPieces(currentPieceId, types, count, insert, &added);
      if (last != nullptr) {
        currentPieceId = u32(last->GetId());
        lane = 0;
      }
      // The palette type was not the one placed, so the palette goes back to the type of the piece
      // that was selected before.
      if (!allowed && editor != nullptr) {
        editor->SetPaletteType(selected->GetPieceTypeId());
        paletteMoved = true;
      }
    }
  } else if (placeDown || insertDown) {
    const s32 type = editor != nullptr ? editor->GetPaletteType() : selected->GetPieceTypeId();
    if (ReplacePieceChecked(currentPieceId, type)) {
      *replaced = true;
      if (editor != nullptr) {
        editor->SetPaletteType(type);
        paletteMoved = true;
      }
    }
  } else {
    currentPieceId = u32(next->GetId());
    lane = entered;
    if (editor != nullptr) {
      editor->SetPaletteType(next->GetPieceTypeId());
      paletteMoved = true;
    }
    ZMEditorTrace("next -> piece %u lane %d", currentPieceId, lane);
  }
  // ResetLane sets the lane to 0, which is what the piece modes keep. The other modes follow the
  // lane on which the new selection was entered, which is why it was held in a local until now.
  ResetLane();
  if (!IsPieceMode(mode)) currentLane = lane;
  if ((added || paletteMoved) && placeDown) PlayEditSound();
}

// ---- Changing a piece's type --------------------------------------------------------------

void BodgeTrackEditPlugin::ChangePieceType(u32 pieceId, s32 typeId) {
  CZMTrackPieceInstance* piece = FindPiece(pieceId);
  if (piece == nullptr) return;
  // The type goes first: the lane checks that follow must see the lanes of the new type, not those
  // of the old one.
  piece->SetPieceType(typeId);
  // Links into lanes the new type lacks move to the lowest lane that fits,
  // or go.
  for (CZMTrackPieceInstance* other : AllPieces()) {
    // This is tracked per predecessor. Once one of its links has been kept, a later one that no
    // longer fits is dropped. Four links into lanes 0 to 3 of a piece that now has two lanes: the
    // first two stay, the last two are cleared.
    bool kept = false;
    for (s32 i = 0; i < other->GetLaneCount(); ++i) {
      if (other->GetLink(i)->toInstanceId != piece->GetId()) continue;
      if (piece->IsLane(other->GetLaneTarget(i))) {
        kept = true;
        continue;
      }
      // Starting at the lane count means "no lane found", so a link that is not searched for falls
      // straight through to the clearing branch.
      s32 k = piece->GetLaneCount();
      if (!kept) {
        k = 0;
        while (k < piece->GetLaneCount() && !CanLink(other, i, piece, k)) ++k;
      }
      if (k < piece->GetLaneCount()) {
        other->SetLaneLink(i, piece->GetId(), k);
        kept = true;
      } else {
        other->SetLaneLink(i, 0, 0);
      }
    }
  }
  // The crossings: their lanes are joined in reverse order (3001) or
  // through lane 1 (3011).
  s32 entered = 0;
  // The predecessor is looked at only when nothing follows on lane 0.
  if (CZMTrackPieceInstance* next = NextOn(piece, 0, &entered)) {
    if (typeId == kCrossing) piece->SetLaneLink(0, next->GetId(), 3);
    if (typeId == kCrossingTwo) piece->SetLaneLink(0, next->GetId(), 1);
  } else if (CZMTrackPieceInstance* previous = PreviousOn(piece, 0, nullptr)) {
    if (previous->GetPieceTypeId() == kCrossing) {
      for (s32 lane = 0; lane < piece->GetLaneCount(); ++lane) piece->SetLaneLink(lane, 0, 0);
      // Four lanes into one piece: each link is set on its own.
      for (s32 lane = 0; lane < 4; ++lane) previous->SetOwnLaneLink(lane, piece->GetId(), 3 - lane);
    } else if (previous->GetPieceTypeId() == kCrossingTwo) {
      previous->SetLaneLink(1, piece->GetId(), 0);
    }
  }
  RebuildTrack(true);
}

bool BodgeTrackEditPlugin::ReplacePieceChecked(u32 pieceId, s32 typeId) {
  CZMTrackPieceInstance* piece = FindPiece(pieceId);
  // The test on currentPieceId keeps the check away while the first piece is selected; as that
  // piece starts the track, there is no predecessor to judge the new type by.
  bool allowed = currentPieceId != 1 && piece != nullptr;
  const CZMTrackPiece* newType = FindType(typeId);
  allowed = allowed && newType != nullptr;
  s32 foundLane = currentLane;
  CZMTrackPieceInstance* previous = allowed ? FindPreviousFromLane(piece, currentLane, &foundLane) : nullptr;
  allowed = allowed && previous != nullptr;
  if (allowed) {
    // The predecessor's lane must allow the type after it.
    const s32 f = piece->GetLink(foundLane)->fromLane;
    const CZMTrackPiece* previousType = previous->GetPiece();
    allowed = previousType != nullptr && Lists(previousType->GetToLinkIds(f), previousType->GetToLinkCount(f), typeId);
  }
  if (allowed) {
    // The new type must allow what follows (nothing following passes).
    const s32 t = piece->GetLaneTarget(currentLane);
    if (const CZMTrackPieceInstance* next = NextOn(piece, t, nullptr)) {
      const s32 count = newType->GetToLinkCount(t);
      // An empty list lets any successor through here, while an empty list on the predecessor
      // above refuses the change, since Lists finds nothing in it.
      allowed = count == 0 || Lists(newType->GetToLinkIds(t), count, next->GetPieceTypeId());
    }
  }
  if (!allowed) {
    ZMEditorTrace("refused replace piece %u -> %d", pieceId, typeId);
    return false;
  }
  ChangePieceType(pieceId, typeId);
  ZMEditorTrace("replace piece %u -> %d", pieceId, typeId);
  return true;
}

void BodgeTrackEditPlugin::ReplaceCurrentPiece(s32 typeId) {
  // The track stays where it is: piece 1 keeps its world position.
  CZMTrackPieceInstance* first = FindPiece(1);
  NiAVObject* node = first != nullptr ? first->GetNode() : nullptr;
  NiPoint3 kept;
  if (node != nullptr) {
    // The node is brought up to date before its world position is read, or the position kept could
    // be an older one.
    first->UpdateNewNode();
    kept = node->GetWorldTranslate();
  }
  ChangePieceType(currentPieceId, typeId);
  // Piece 1 is looked up again because it may be the very piece whose type changed, and its node
  // may then be a different one.
  first = FindPiece(1);
  node = first != nullptr ? first->GetNode() : nullptr;
  if (node != nullptr) {
    node->SetTranslate(kept);
    first->StampFrame();
  }
  // Off comes before on: when both ids name the same piece, the other order would leave it without
  // its highlight. Setting highlightedPieceId here leaves PreStage1 no highlight to move.
  SetPieceHighlight(highlightedPieceId, false);
  SetPieceHighlight(currentPieceId, true);
  changed = 1;
  highlightedPieceId = currentPieceId;
}

void BodgeTrackEditPlugin::FlipCurrentPiece() {
  ZMTrackEditPage* editor = PieceEditor();
  // With nothing selected the type is 0, which lies in no range, so this also covers the missing
  // selection.
  const s32 flipped = FlipType(GetCurrentPieceTypeId());
  if (editor == nullptr || flipped == 0) return;
  ReplaceCurrentPiece(flipped);
  editor->SetPaletteType(flipped);
  ZMEditorTrace("flip piece %u -> %d", currentPieceId, flipped);
}

// ---- Lane links of the selection ----------------------------------------------------------

void BodgeTrackEditPlugin::RelinkToPrevious() {
  CZMTrackPieceInstance* selected = GetCurrentPiece();
  s32 foundLane = 0;
  CZMTrackPieceInstance* previous = FindPreviousFromLane(selected, currentLane, &foundLane);
  if (previous == nullptr) return;
  const s32 previousType = previous->GetPieceTypeId();
  const CZMTrackPiece* type = selected->GetPiece();
  // The selected type's own lists decide the lane at which it accepts this predecessor. The first
  // lane without a list ends the search and leads to the general rule below.
  for (s32 i = 0; type != nullptr && i < selected->GetLaneCount(); ++i) {
    const s32 count = type->GetFromLinkCount(i);
    if (count == 0) break;
    if (!Lists(type->GetFromLinkIds(i), count, previousType)) continue;
    if (previousType == 3003 || previousType == 3013) return;
    if (i == 0) {
      // The old links go before the new one is set; the other way round UnlinkIncoming would clear
      // the new link as well.
      UnlinkIncoming(selected);
      previous->SetLaneLink(0, selected->GetId(), 0);
    } else {
      ShiftIncomingLink(-i);
    }
    currentLane = 0;
    RebuildTrack(true);
    return;
  }
  // These types keep the lane they were joined on; other predecessors are joined from lane 0 to
  // lane 0.
  if (IsOneOf(previousType, {3004, 3013, 3003, 3001, 3011})) return;
  UnlinkIncoming(selected);
  previous->SetLaneLink(0, selected->GetId(), 0);
  currentLane = 0;
  RebuildTrack(true);
}

bool BodgeTrackEditPlugin::ShiftIncomingLink(s32 offset) {
  CZMTrackPieceInstance* piece = GetCurrentPiece();
  s32 f = 0;
  CZMTrackPieceInstance* previous = PreviousOn(piece, currentLane, &f);
  if (previous == nullptr) return false;
  const s32 nC = piece->GetLaneCount();
  s32 nP = previous->GetLaneCount();
  if (previous->GetPieceTypeId() == 3002) nP = 2;
  if (previous->GetPieceTypeId() == 3012) nP = 1;
  s32 t = previous->GetLaneTarget(f);
  s32 shifted = f + offset;
  // The predecessor's end of the link moves first. If that would leave its lanes, the end on this
  // piece moves the opposite way instead. With f = 0, t = 0 and an offset of -1, lane -1 does not
  // exist, so f stays 0 and t becomes 1, provided the piece has a lane 1.
  if (shifted < 0 || shifted >= nP) {
    shifted = f;
    if (t - offset >= 0 && t - offset < nC) t -= offset;
  }
  // The test comes before UnlinkIncoming so that a refusal leaves the existing links as they were.
  // Lanes already joined between these two pieces do not count as an obstacle.
  if (!CanLink(previous, shifted, piece, t)) return false;
  UnlinkIncoming(piece);
  previous->SetLaneLink(shifted, piece->GetId(), t);
  currentLane -= offset;
  // The upper limit comes first, then the lower, so a piece with no lanes ends at 0 and not at -1.
  if (currentLane > nC - 1) currentLane = nC - 1;
  if (currentLane < 0) currentLane = 0;
  return true;
}

bool BodgeTrackEditPlugin::SelectJunctionLane(s32 typeId, bool apply, bool up) {
  const bool junction = IsOneOf(typeId, {3003, 3013, 3004});
  // Without apply this is a pure question about the type; neither the selection nor a link
  // changes.
  if (!apply) return junction;
  s32& lane = currentLane;
  switch (typeId) {
    case 3003:
      if (up && lane == 2)
        lane = 0;
      else if (!up && lane == 0)
        lane = 2;
      return true;
    case 3013:
      if (up && lane == 1)
        lane = 0;
      else if (!up && lane == 0)
        lane = 1;
      return true;
    case 3004:
      // Lanes 0, 1 and 3 are the stops, and lane 2 is passed over. Up goes 3, 1, 0 and down goes
      // 0, 1, 3; at either end the lane stays put.
      if (up) {
        if (lane == 3)
          lane = 1;
        else if (lane == 1)
          lane = 0;
      } else {
        if (lane == 0)
          lane = 1;
        else if (lane == 1)
          lane = 3;
      }
      return true;
    default:
      break;
  }
  // The merges: the lane selection moves the incoming link.
  s32 exit = 0;
  if (typeId == 3303) exit = 2;
  if (typeId == 3313) exit = 1;
  if (typeId == 3304) exit = 3;
  if (exit == 0) return false;
  s32 found = 0;
  if (FindPreviousFromLane(GetCurrentPiece(), currentLane, &found) == nullptr) return false;
  // ShiftIncomingLink works on the link at currentLane, so the selection moves to the lane that
  // has a predecessor first.
  currentLane = found;
  s32 shift = 0;
  // For 3303, entered at lane 0 from lane 0 of a two-lane piece, up gives a shift of -2: the
  // predecessor has no lane -2, so the entry moves to lane 2. Down from there gives +2 and brings
  // it back to 0. In other positions the shift is 0 and the link stays on its lanes.
  if (up && found == 0) shift = -exit;
  if (!up && found == exit) shift = exit;
  ShiftIncomingLink(shift);
  currentLane = 0;
  RebuildTrack(true);
  return false;
}

bool BodgeTrackEditPlugin::MoveJunctionLane(bool up) { return SelectJunctionLane(GetCurrentPieceTypeId(), true, up); }

// ---- Removing -----------------------------------------------------------------------------

bool BodgeTrackEditPlugin::RemovePiece(CZMTrackPieceInstance* piece, bool relink) {
  // Piece 1 starts every track and is never removed.
  if (piece == nullptr || piece->GetId() == 1 || IsJunctionWithSuccessor(piece)) return false;
  // No rebuild happens here or in DeletePiece; the caller has to do it once its removals are
  // finished.
  DeletePiece(piece, relink);
  return true;
}

void BodgeTrackEditPlugin::DeletePiece(CZMTrackPieceInstance* piece, bool relink) {
  // Every object standing on the piece goes, so that none is left with an
  // id a new piece may take.
  if (CZMPickUp::ms_classId != 0) {
    // The objects are gathered first because deleting one would disturb the iterator that is
    // walking them.
    std::vector<CMAVOKel*> objects;
    CMAVOKelInstanceIterator it(CZMPickUp::ms_classId, 1);
    for (CMAVOKel* object = it.Next(); object != nullptr; object = it.Next()) {
      if (static_cast<CZMPickUp*>(object)->initialTrackPiece == piece->GetId()) objects.push_back(object);
    }
    for (CMAVOKel* object : objects) delete object;
  }
  if (relink) {
    for (s32 lane = 0; lane < piece->GetLaneCount(); ++lane) {
      s32 from = 0;
      s32 to = 0;
      CZMTrackPieceInstance* previous = PreviousOn(piece, lane, &from);
      CZMTrackPieceInstance* next = NextOn(piece, lane, &to);
      // A lane is bridged only when it has a neighbour on both sides. A piece leading into itself
      // is skipped, since the link would point at the piece about to be deleted.
      if (previous == nullptr || next == nullptr || next == piece) continue;
      // A crossing swaps its lanes, so joining them one by one would carry the swap over to the
      // neighbours. One link from lane 0 to lane 0 replaces it.
      if (IsOneOf(piece->GetPieceTypeId(), {kCrossing, kCrossingTwo})) {
        previous->SetLaneLink(0, next->GetId(), 0);
        break;
      }
      // The two links become one: if lane 1 of the predecessor led into this lane, and this lane
      // led into lane 2 of the successor, lane 1 now leads into lane 2.
      previous->SetLaneLink(from, next->GetId(), to);
    }
  }
  if (CZMTrackManager* manager = TrackManager()) manager->CutBranchEnd(piece);
  // Links left over after the bridging must go before the piece does: FindFreePieceId may hand out
  // its id again, and an old link would then lead into an unrelated piece.
  UnlinkIncoming(piece);
  delete piece;
  if (pieceCount > 0) --pieceCount;
}

void BodgeTrackEditPlugin::RemoveSelected(bool* removed) {
  if (currentPieceId == 1) return;
  CZMTrackPieceInstance* selected = GetCurrentPiece();
  if (selected == nullptr) return;
  s32 lane = currentLane;
  CZMTrackPieceInstance* previous = FindPreviousFromLane(selected, currentLane, &lane);
  // If no lane from the current one upwards has a predecessor, the lanes are tried from the
  // highest down. The piece is refused when none has one, as there would be nothing left to
  // select.
  for (s32 i = selected->GetLaneCount() - 1; previous == nullptr && i >= 0; --i) {
    previous = PreviousOn(selected, i, nullptr);
    lane = i;
  }
  const u32 selectedId = currentPieceId;
  if (previous == nullptr) {
    ZMEditorTrace("refused remove piece %u", selectedId);
    return;
  }
  // The selection moves to the predecessor before the removal, while the link that names its lane
  // still exists, and both values are put back if RemovePiece refuses.
  const s32 formerLane = currentLane;
  currentPieceId = u32(previous->GetId());
  currentLane = selected->GetLink(lane)->fromLane;
  if (!RemovePiece(selected, true)) {
    currentPieceId = selectedId;
    currentLane = formerLane;
    ZMEditorTrace("refused remove piece %u", selectedId);
    return;
  }
  *removed = true;
  // The predecessor is still alive here, because PreviousOn does not return the piece itself. The
  // rebuild is left to PreStage1, which acts on the removed flag.
  ResetLane();
  if (ZMTrackEditPage* editor = PieceEditor()) editor->SetPaletteType(previous->GetPieceTypeId());
  ZMEditorTrace("remove piece %u -> piece %u (pieces %u)", selectedId, currentPieceId, pieceCount);
}

void BodgeTrackEditPlugin::ClearTrack() {
  ResetLane();
  currentPieceId = 1;
  // Every piece but the first, gathered first; none is kept back as a
  // junction.
  for (CZMTrackPieceInstance* piece : AllPieces()) {
    // No relinking is needed as the neighbours go too; UnlinkIncoming inside DeletePiece also
    // clears the links of piece 1 into them.
    if (piece->GetId() != 1) DeletePiece(piece, false);
  }
  RebuildTrack(true);
  highlightedPieceId = 1;
  // The count is set outright instead of relying on the decrements in DeletePiece.
  pieceCount = 1;
}
