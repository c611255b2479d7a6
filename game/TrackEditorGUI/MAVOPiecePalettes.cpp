// The piece palettes of the piece editor: their tables, the lane classes
// and variant offsets that relate piece type ids, how the palette selection
// moves and falls back, which palette goes with a piece, the search for a
// piece that fits the track's open end, and the icon colours.
#include <iterator>

#include "engine/Controller/MAVOPadMapper.h"
#include "engine/Gui/MAVOGUIPoly.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/TrackEditorGUI/MAVOPieceEditor.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackManager/czmtrackpiece.h"

namespace {

// Chooses the piece type the editor offers next and colours the palette icons to show which types
// fit. The three tables hold each type's neighbours and, as the last number of a row, its
// position, which must match the row's place because stepping by index relies on it. The methods
// share editMode (which palette), paletteType and laneClass; classes 2 and 3 of a type lie 10 and
// 20 above its class 1 id. StepPaletteSelection and FindFittingPiece change this state, testing
// candidates with MayFollow, and UpdatePieceIcons paints the result. A type of 0 means none.
constexpr ZMPaletteRecord kPalette1[] = {
    {2001, 2004, 2002, 5001, 4001, 0},  {2002, 2001, 2003, 5002, 4002, 1},  {2003, 2002, 2004, 5003, 3003, 2},
    {2004, 2003, 2001, 3303, 3303, 3},  {4001, 4002, 4002, 2001, 3002, 4},  {4002, 4001, 4001, 2002, 3302, 5},
    {3002, 3303, 3302, 4001, 3004, 6},  {3302, 3002, 3003, 4002, 3304, 7},  {3003, 3302, 3303, 2003, 5003, 8},
    {3303, 3003, 3002, 2004, 2004, 9},  {3004, 3304, 3304, 3002, 5001, 10}, {3304, 3004, 3004, 3302, 5002, 11},
    {5001, 5003, 5002, 3004, 3001, 12}, {5002, 5001, 5003, 3304, 2002, 13}, {5003, 5002, 5001, 3003, 2003, 14},
};
constexpr ZMPaletteRecord kPalette2[] = {
    {3005, 3007, 3006, 4501, 3502, 0},  {3006, 3005, 3007, 4502, 3503, 1},  {3007, 3006, 3005, 3605, 3504, 2},
    {3502, 3505, 3503, 3005, 3602, 3},  {3503, 3502, 3504, 3006, 2050, 4},  {3504, 3503, 3505, 3007, 3007, 5},
    {3505, 3504, 3502, 3607, 3603, 6},  {3602, 3603, 3603, 3502, 3001, 7},  {3603, 3602, 3602, 3505, 3505, 8},
    {3001, 2050, 2050, 3602, 4501, 9},  {2050, 3001, 3001, 3503, 4502, 10}, {4501, 4502, 4502, 3001, 3005, 11},
    {4502, 4501, 4501, 2050, 3006, 12},
};
constexpr ZMPaletteRecord kPalette3[] = {
    {1001, 1003, 1002, 7004, 1004, 0},  {1002, 1001, 1003, 7005, 1005, 1},  {1003, 1002, 1001, 6003, 1006, 2},
    {1004, 1006, 1005, 1001, 6001, 3},  {1005, 1004, 1006, 1002, 6002, 4},  {1006, 1005, 1004, 1003, 6003, 5},
    {6001, 6003, 6002, 1004, 7002, 6},  {6002, 6001, 6003, 1005, 7003, 7},  {6003, 6002, 6001, 1006, 1003, 8},
    {7002, 7003, 7003, 6001, 7004, 9},  {7003, 7002, 7002, 6002, 7005, 10}, {7004, 7005, 7005, 7002, 1001, 11},
    {7005, 7004, 7004, 7003, 1002, 12},
};
// The counts come from the tables themselves, so a new row needs no change here. The last number
// is the window that ShowWindow is given for the palette.
const ZMPalette kPalettes[3] = {
    {kPalette1, static_cast<s32>(std::size(kPalette1)), 100},
    {kPalette2, static_cast<s32>(std::size(kPalette2)), 200},
    {kPalette3, static_cast<s32>(std::size(kPalette3)), 300},
};

// Returns a pointer into the constant table, or null. RecordFits compares such pointers to tell a
// record from its neighbours, so this must not return a copy.
const ZMPaletteRecord* FindRecord(const ZMPalette& palette, s32 id) {
  for (s32 i = 0; i < palette.count; ++i) {
    if (palette.records[i].id == id) return &palette.records[i];
  }
  return nullptr;
}

// The lane class that follows a piece of this many lanes: 4 → 1, 2 → 2,
// 1 → 3, else 0.
s32 ClassForLanes(s32 lanes) { return lanes == 4 ? 1 : lanes == 2 ? 2 : lanes == 1 ? 3 : 0; }

// A piece type some script defines.
bool TypeExists(s32 typeId) {
  return typeId != 0 && CZMTrackPiece::ms_classId != 0 &&
         CMAVOKelRegistrationManager::Get()->FindById(typeId, CZMTrackPiece::ms_classId, 1) != nullptr;
}

// The type may follow the selection's predecessor (and exists).
bool MayFollow(BodgeTrackEditPlugin* plugin, s32 typeId) {
  // CanFollow wants somewhere to put a suggestion; it is dropped here. The plugin must not be
  // null, which callers check beforehand.
  s32 suggested = 0;
  return TypeExists(typeId) && plugin->CanFollow(typeId, &suggested, true);
}

}  // namespace

const ZMPalette& CMAVOPieceEditor::Palette(s32 number) {
  // A number outside 1 to 3 falls back to palette 1, so a caller that must tell "no palette" apart
  // has to test PaletteOfMode for 0 first.
  return kPalettes[number >= 1 && number <= 3 ? number - 1 : 0];
}

s32 CMAVOPieceEditor::PaletteOfMode() const { return editMode >= 0 && editMode <= 2 ? editMode + 1 : 0; }

// Moves a type id from the current laneClass to the target class, 10 per class: 2001 goes from
// class 1 to 3 as 2021, and back as 2001. The id must therefore really be in laneClass when this
// is called. If either class is outside 1 to 3 the id is unchanged, but store still sets
// laneClass, and the next shift starts from there.
s32 CMAVOPieceEditor::AdjustForLaneClass(s32 targetClass, s32 typeId, bool store) {
  s32 result = typeId;
  if (targetClass >= 1 && targetClass <= 3 && laneClass >= 1 && laneClass <= 3) {
    result = typeId + 10 * (targetClass - laneClass);
  }
  if (store) laneClass = targetClass;
  return result;
}

// By index, 1 and 2 step back and forward with wrap-around: in palette 1, back from 2001 (index 0)
// gives 5003 (index 14). Otherwise 1 to 4 are left, right, up and down, the numbers
// ZMEditorStickDirection returns. The result is 0 for a type that is no record of the current
// palette, which callers use to try a related id.
s32 CMAVOPieceEditor::NeighbourPieceType(s32 typeId, s32 direction, bool byIndex) const {
  const s32 number = PaletteOfMode();
  if (number == 0) return 0;
  const ZMPalette& palette = Palette(number);
  const ZMPaletteRecord* record = FindRecord(palette, typeId);
  if (record == nullptr) return 0;
  if (byIndex) {
    if (direction == 1) return palette.records[record->index == 0 ? palette.count - 1 : record->index - 1].id;
    if (direction == 2) return palette.records[record->index + 1 >= palette.count ? 0 : record->index + 1].id;
    return record->id;
  }
  switch (direction) {
    case 0:
      return record->id;
    case 1:
      return record->left;
    case 2:
      return record->right;
    case 3:
      return record->up;
    case 4:
      return record->down;
    default:
      return 0;
  }
}

// The ranges do not overlap, so their order is free. Class variants share a family: 7014 gives
// 7002 and 3912 gives 3900. A result of 0 makes FindIconFor use its general list of tries.
s32 CMAVOPieceEditor::PieceFamily(s32 t) {
  struct Rule {
    s32 from, to, family;
  };
  static const Rule kRules[] = {
      {1001, 1050, 1001}, {1051, 1100, 1051}, {4501, 4600, 4501}, {5001, 5050, 5001}, {5051, 5100, 5051},
      {6001, 6050, 6001}, {6051, 6100, 6051}, {7002, 7005, 7002}, {7012, 7015, 7002}, {7022, 7025, 7002},
      {1101, 1150, 1101}, {1151, 2000, 1151}, {4601, 5000, 4601}, {5101, 5150, 5101}, {5151, 6000, 5151},
      {6101, 6150, 6101}, {7102, 7105, 7102}, {7112, 7115, 7102}, {7122, 7125, 7102}, {3600, 3607, 3600},
      {3610, 3617, 3600}, {3620, 3627, 3600}, {3900, 3907, 3900}, {3910, 3917, 3900}, {3920, 3927, 3900},
  };
  for (const Rule& rule : kRules) {
    if (t >= rule.from && t <= rule.to) return rule.family;
  }
  return 0;
}

// Turns an id built as "base plus 50" into a usable one. 0 tells FallbackPieceType to walk on to
// the next neighbour; 2050 + 50 = 2100 is replaced by 2350.
s32 CMAVOPieceEditor::MapVariantType(s32 t) {
  if (t == 2100) return 2350;
  if (t == 2110) return 2360;
  static const s32 kNone[] = {1054, 1055, 1056, 1064, 1065, 1066, 2054, 2064, 3051, 3052, 3053,
                              3054, 3061, 3062, 3063, 3064, 3352, 3353, 3354, 3362, 4551, 4552,
                              4561, 5053, 5063, 7052, 7053, 7054, 7055, 7062, 7063, 7064, 7065};
  for (s32 none : kNone) {
    if (t == none) return 0;
  }
  return t;
}

s32 CMAVOPieceEditor::FindPaletteOfType(s32 typeId) const {
  if (PaletteOfMode() == 0) return 0;
  for (s32 p = 1; p <= 3; ++p) {
    if (FindRecord(Palette(p), typeId) != nullptr) return p;
  }
  return 0;
}

bool CMAVOPieceEditor::IsInOtherPalette(s32 typeId) const {
  const s32 own = PaletteOfMode();
  if (own == 0) return false;
  for (s32 p = 1; p <= 3; ++p) {
    if (p != own && FindRecord(Palette(p), typeId) != nullptr) return true;
  }
  return false;
}

// ---- Following a selected piece -------------------------------------------------

void CMAVOPieceEditor::SetPaletteType(s32 typeId) {
  SelectPaletteOfType(typeId);
  if (typeId == 3000) return;
  if (BodgeTrackEditPlugin* plugin = Plugin()) {
    // The call is made for the laneClass it stores, taken from the selected piece's own lanes; its
    // result is dropped because the type is taken over unchanged below.
    const s32 target = ClassForLanes(plugin->GetPreviousLaneCount(-1));
    if (target != 0) AdjustForLaneClass(target, paletteType, true);
  }
  paletteType = typeId;
}

void CMAVOPieceEditor::SelectPaletteOfType(s32 typeId) {
  const s32 current = PaletteOfMode();
  if (current == 0) return;
  s32 found = 0;
  // The offsets form the outer loop, so an earlier offset that matches in any palette wins over a
  // later one that matches in palette 1. The order of kVariantOffsets thus decides ambiguous
  // types.
  for (s32 offset : kVariantOffsets) {
    for (s32 p = 1; p <= 3 && found == 0; ++p) {
      if (FindRecord(Palette(p), typeId - offset) != nullptr) found = p;
    }
    if (found != 0) break;
  }
  if (found == 0 || found == current) return;
  const s32 oldMode = editMode;
  editMode = found - 1;
  // The second argument gives the direction of the change: 1 towards a lower mode, 2 towards a
  // higher one. It needs the old mode, kept before editMode is overwritten.
  ShowWindow(Palette(found).window, editMode < oldMode ? 1 : 2);
}

void CMAVOPieceEditor::ChoosePaletteTypeForWindow() {
  BodgeTrackEditPlugin* plugin = Plugin();
  const s32 previousLanes = plugin != nullptr ? plugin->GetPreviousLaneCount(1) : 0;
  const s32 number = PaletteOfMode();
  if (number == 1) paletteType = 2001;
  if (number == 3) paletteType = 1001;
  if (number == 2) {
    if (previousLanes == 4) paletteType = 3005;
    if (previousLanes == 2) paletteType = 3007;
    if (previousLanes == 1) paletteType = 3502;
    CZMTrackPieceInstance* previous = plugin != nullptr ? plugin->GetPreviousOfCurrent() : nullptr;
    if (previous != nullptr && previous->GetPieceTypeId() == 3002) paletteType = 3017;
    if (previous != nullptr && previous->GetPieceTypeId() == 3012) paletteType = 3027;
  }
  // The table ids are in class 1, so the shift further down has to start from there. After a
  // one-lane predecessor, palette 2 begins at 3502 and the move to class 3 makes it 3522.
  laneClass = 1;
  // A cycle of locked neighbours must end: at most one step per record.
  const s32 limit = number != 0 ? Palette(number).count : 0;
  for (s32 steps = 0; IsPieceLocked(paletteType); ++steps) {
    const s32 next = steps < limit ? NeighbourPieceType(paletteType, 2, true) : 0;
    if (next == 0) break;
    paletteType = next;
  }
  const s32 target = ClassForLanes(previousLanes);
  if (target != 0) paletteType = AdjustForLaneClass(target, paletteType, true);
  if (plugin != nullptr) plugin->SetPointerModel(nullptr, nullptr);
}

// ---- Steps ----------------------------------------------------------------------

void CMAVOPieceEditor::StepPaletteSelection(s32 step) { StepPaletteSelection(step > 0 ? 2 : 1, true); }

// Gives one direction per push: a latched axis blocks both axes until it reads 0 again. When both
// are pushed at once, x wins, because its latch is set before y is tested. Latches are cleared at
// the end, so a y held while x is released counts from the next call.
s32 ZMEditorStickDirection(u32* latchX, u32* latchY, s32 x, s32 y) {
  s32 direction = 0;
  if (*latchX == 0 && *latchY == 0) {
    if (x < 0) direction = 1;
    if (x > 0) direction = 2;
    if (direction != 0) *latchX = 1;
  }
  if (*latchX == 0 && *latchY == 0) {
    if (y < 0) direction = 3;
    if (y > 0) direction = 4;
    if (direction != 0) *latchY = 1;
  }
  if (x == 0) *latchX = 0;
  if (y == 0) *latchY = 0;
  return direction;
}

// With 4 entries, a step forward from 3 gives 0 and a step back from 0 gives 3. The count must be
// above 0 for a step back, as 0 would give -1.
s32 ZMEditorStepIndex(s32 index, s32 count, s32 step) {
  if (step > 0) return index + 1 < count ? index + 1 : 0;
  return index > 0 ? index - 1 : count - 1;
}

void ZMEditorFindLink(CMAVOKelReference* reference, const char* name, u32 classId) {
  // A link that already has a target is left alone, so this can be called repeatedly until the
  // object exists.
  if (reference == nullptr || reference->GetTarget() != nullptr || classId == 0) return;
  if (CMAVOKel* found = CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(name), classId, 1)) {
    found->AddReferrer(reference);
  }
}

bool ZMEditorActionIs(const CMAVOPadMapper* mapper, std::initializer_list<const char*> names) {
  for (const char* wanted : names) {
    if (mapper->name == CMAVOString(wanted)) return true;
  }
  return false;
}

void CMAVOPieceEditor::StickStep(s32 x, s32 y) {
  // Direction 0 is passed on too: StepPaletteSelection still brings laneClass up to date from the
  // selected piece before it stops.
  StepPaletteSelection(ZMEditorStickDirection(&stickLatchX, &stickLatchY, x, y), false);
}

// Finds a base id, steps to its neighbour, shifts that to the wanted class and goes on until the
// track accepts it. Where it gives up, paletteType returns to its starting value, but laneClass
// keeps its last one; the next call sets it again from the selected piece's lanes when they have a
// class.
void CMAVOPieceEditor::StepPaletteSelection(s32 d, bool byIndex) {
  BodgeTrackEditPlugin* plugin = Plugin();
  if (PaletteOfMode() == 0 || plugin == nullptr || plugin->GetCurrentPieceId() == 1) return;
  CZMTrackPieceInstance* selected = plugin->GetCurrentPiece();
  if (selected == nullptr) return;
  // 1. The class the predecessor asks for.
  s32 c = ClassForLanes(plugin->GetPreviousLaneCount(1));
  s32 q = 0;
  s32 foundLane = 0;
  if (CZMTrackPieceInstance* before = plugin->FindPreviousFromLane(selected, 0, &foundLane))
    q = before->GetPieceTypeId();
  // The predecessor's type overrules its lane count here. After a 3004 the lane decides: 1 gives
  // class 2, 3 gives class 3, and for lane 0 the link tells which one was left.
  if (q == 3002 || q == 3003) c = 2;
  if (q == 3012 || q == 3013) c = 3;
  if (q == 3004) {
    const s32 lane = plugin->GetCurrentLane();
    if (lane == 0) {
      const CZMTrackLaneLink* link = selected->GetLink(0);
      c = link != nullptr && link->fromLane == 1 ? 2 : 3;
    }
    if (lane == 1) c = 2;
    if (lane == 3) c = 3;
  }
  // 2. The class of the selected piece's own lanes.
  s32 lanes = plugin->GetPreviousLaneCount(-1);
  const s32 own = ClassForLanes(lanes);
  if (own != 0) laneClass = own;
  if (paletteType == 3302) {
    laneClass = 1;
    lanes = 4;
  } else if (paletteType == 3322) {
    laneClass = 2;
    lanes = 2;
  }
  // 3.
  if (d == 0) return;
  // 4. The base of the palette type.
  const s32 start = paletteType;
  s32 t = start;
  // These changes bring ids into the form the shift to class 1 expects. With two lanes, 3303
  // becomes 3313 and the shift takes it back to 3303; without the added 10 it would end at 3293,
  // which is no record. 3322 goes through 3312 to 3302.
  if (t == 3322) t = 3312;
  if (lanes == 2 && (t == 3303 || t == 3304)) t += 10;
  if (lanes == 2 && t == 3003) t = 3013;
  // Kept because the next call stores class 1; the neighbour is shifted back to this class later.
  const s32 kept = laneClass;
  const s32 base = AdjustForLaneClass(1, t, true);
  paletteType = base;
  // 5. Its neighbour, or the neighbour of a related base.
  s32 n = NeighbourPieceType(base, d, byIndex);
  // Each try runs only if the ones before gave 0. In palette 2 a base of 3902 is no record and
  // neither is 3802, but 3602 is, so its neighbour is taken.
  if (n == 0) n = NeighbourPieceType(base - 100, d, byIndex);
  if (n == 0 && (q == 3002 || q == 3012)) n = NeighbourPieceType(base - 10, d, byIndex);
  if (n == 0) n = NeighbourPieceType(base - 300, d, byIndex);
  if (n == 0 && (q == 3002 || q == 3012)) {
    laneClass = q == 3002 ? 1 : 2;
    n = start;
  }
  if (n == 0) {
    laneClass = 1;
    n = NeighbourPieceType(start, d, byIndex);
  }
  paletteType = n;
  // 6.
  if (paletteType == 0) FallbackPieceType(start, d, byIndex, kept);
  if (paletteType == 0) {
    paletteType = start;
    return;
  }
  // 7. Locked types pass to their neighbours; a cycle of locked ones ends
  // as a missing neighbour does.
  const s32 limit = Palette(PaletteOfMode()).count;
  for (s32 steps = 0; IsPieceLocked(paletteType); ++steps) {
    const s32 next = steps < limit ? NeighbourPieceType(paletteType, d, byIndex) : 0;
    if (next == 0) {
      paletteType = start;
      return;
    }
    paletteType = next;
  }
  // 8.
  if (paletteType != 3302 && paletteType != 3303 && paletteType != 3304) {
    paletteType = AdjustForLaneClass(kept, paletteType, true);
  }
  if (paletteType == 2050 || paletteType == 3003) paletteType = AdjustForLaneClass(c, paletteType, true);
  if (paletteType == 3314) paletteType = AdjustForLaneClass(1, paletteType, true);
  // 9. Until a type fits, at most 50 rounds.
  CZMTrackPieceInstance* previous = plugin->GetPreviousOfCurrent();
  const bool afterJunction = previous != nullptr && previous->GetPieceTypeId() == 3004;
  bool fits = false;
  for (s32 round = 0; round < 50 && !fits; ++round) {
    const s32 keptLane = plugin->GetCurrentLane();
    // After a 3004 the lane is changed for the length of the test, since the answer depends on it.
    // It is put back before the loop can end, or the selection would move to another lane.
    if (afterJunction) {
      const s32 ownLanes = plugin->GetPreviousLaneCount(-1);
      const s32 type = plugin->GetCurrentPieceTypeId();
      if (ownLanes == 1) plugin->SetCurrentLane(0);
      if (ownLanes == 2) plugin->SetCurrentLane(type == 3322 ? 0 : 1);
      if (ownLanes == 4 && type == 3302) plugin->SetCurrentLane(1);
    }
    if (plugin->GetCurrentLane() == 1 && c == 2 && paletteType == 3002) {
      paletteType = AdjustForLaneClass(2, paletteType, true);
    }
    const bool classed = ((paletteType == 5001 || paletteType == 3002) && laneClass == 1) ||
                         (paletteType == 3303 && laneClass == 2) || (paletteType == 3304 && laneClass == 3);
    if (classed && c != laneClass) paletteType = AdjustForLaneClass(c, paletteType, true);
    fits = MayFollow(plugin, paletteType);
    plugin->SetCurrentLane(keptLane);
    if (fits) break;
    // The next round steps from the class 1 form, as the tables hold no others, then shifts to the
    // predecessor's class. For class 2, 3302 to 3304 are exempt; for class 3, 3304 is exempt and
    // 3303 goes to class 2 instead, as 3313.
    s32 next = NeighbourPieceType(AdjustForLaneClass(1, paletteType, true), d, byIndex);
    if (c == 2 && (next == 3302 || next == 3303 || next == 3304)) {
    } else if (c == 3 && next == 3304) {
    } else if (c == 3 && next == 3303) {
      next = AdjustForLaneClass(2, next, true);
    } else {
      next = AdjustForLaneClass(c, next, true);
    }
    paletteType = next;
  }
  if (!fits) {
    paletteType = start;
    return;
  }
  // 10.
  if (plugin->IsAtTrackEnd()) {
    plugin->ReplaceCurrentPiece(paletteType);
    if (laneClass != 3) plugin->RelinkToPrevious();
  }
  PlaySound(kMenuSound);
  if (ms_trace) ZMEditorTrace("palette %d", paletteType);
}

// Handles variants that lie 50 above a table id, or 60 in class 2: it steps from the base and adds
// 50 to the neighbour. Stepping forward by index from 1053 in palette 3, 1054, 1055 and 1056 map
// to 0, so the walk ends at 6051. If nothing is found paletteType stays 0 and the caller restores
// its start.
void CMAVOPieceEditor::FallbackPieceType(s32 start, s32 direction, bool byIndex, s32 k) {
  if (paletteType != 0) return;
  s32 base = (start == 2350 || start == 2360) ? 2050 : (k == 2 ? start - 60 : start - 50);
  s32 candidate;
  const s32 first = NeighbourPieceType(base, direction, byIndex);
  if (first != 0) {
    candidate = first + 50;
  } else {
    candidate = NeighbourPieceType(k == 2 ? start - 160 : start - 150, direction, byIndex) + 50;
  }
  // The bases left so far: a walk that comes back to one ends.
  s32 visited[64];
  s32 visitedCount = 0;
  paletteType = MapVariantType(candidate);
  while (paletteType == 0) {
    base = candidate - 50;
    for (s32 i = 0; i < visitedCount; ++i) {
      if (visited[i] == base) return;
    }
    if (visitedCount == 64) return;
    visited[visitedCount++] = base;
    const s32 next = NeighbourPieceType(base, direction, byIndex);
    if (next == 0) return;
    candidate = next + 50;
    paletteType = MapVariantType(candidate);
  }
}

void CMAVOPieceEditor::FindFittingPiece(bool forwards) {
  BodgeTrackEditPlugin* plugin = Plugin();
  if (plugin == nullptr || plugin->GetPreviousOfCurrent() == nullptr || cycleCount <= 0) return;
  // A type that already fits ends the search, so the window does not change without need.
  if (MayFollow(plugin, paletteType)) return;
  const s32 target = ClassForLanes(plugin->GetPreviousLaneCount(1));
  const s32 keptMode = editMode;
  const s32 keptType = paletteType;
  const s32 keptClass = laneClass;
  // The windows searched, by their mode (the event window's modes count as
  // its first).
  bool seen[kWindowCount] = {};
  for (;;) {
    const s32 window = editMode < kWindowCount ? editMode : kWindowCount - 1;
    if (seen[window]) break;
    seen[window] = true;
    // The event window searches palette 1.
    const s32 number = PaletteOfMode() != 0 ? PaletteOfMode() : 1;
    const ZMPalette& palette = Palette(number);
    for (s32 r = 0; r < palette.count; ++r) {
      for (s32 offset : kVariantOffsets) {
        const s32 candidate = palette.records[r].id + offset;
        bool elsewhere = false;
        // A candidate that is itself a record of another palette is left for that palette's turn,
        // so a type is offered in the window that has its icon.
        for (s32 p = 1; p <= 3; ++p) elsewhere = elsewhere || (p != number && FindRecord(Palette(p), candidate));
        if (elsewhere || !MayFollow(plugin, candidate)) continue;
        paletteType = target != 0 ? AdjustForLaneClass(target, candidate, true) : candidate;
        // editMode and the shown window stay where the piece was found, so the type and its
        // palette agree.
        return;
      }
    }
    // Nothing here: the next (or previous) window, as the window actions
    // move.
    if (forwards) {
      editMode = editMode + 1 < cycleCount ? editMode + 1 : 0;
    } else {
      editMode = editMode >= kModeEvents ? 2 : (editMode == 0 ? cycleCount - 1 : editMode - 1);
    }
    ShowWindow(windows[editMode < windowCount ? editMode : windowCount - 1], forwards ? 2 : 1);
  }
  // No window has a fitting piece: back to where the search started.
  if (editMode != keptMode) {
    editMode = keptMode;
    ShowWindow(windows[keptMode < windowCount ? keptMode : windowCount - 1], forwards ? 1 : 2);
  }
  paletteType = keptType;
  laneClass = keptClass;
}

// ---- Icons ----------------------------------------------------------------------

void CMAVOPieceEditor::UpdatePieceIcons() {
  BodgeTrackEditPlugin* plugin = Plugin();
  if (plugin == nullptr) return;
  if (plugin->CountPieces() > 1) {
    // The icon is looked up by the class 1 id, so 2021 in class 3 lights 2001. Passing false
    // leaves laneClass alone; storing it would break the next shift of paletteType.
    HighlightPieceIcon(AdjustForLaneClass(1, paletteType, false));
  } else {
    HighlightPieceIcon(0);
  }
}

// The first id with an icon wins, so the order of tries is the preference, and it differs by mode.
// At most 8 of the 12 slots are used (mode 1 with family 7102 or 3900); keep to that bound when
// adding tries.
s32 CMAVOPieceEditor::FindIconFor(s32 t) {
  if (Icon(t) != nullptr) return t;
  s32 tries[12];
  s32 n = 0;
  const s32 family = PieceFamily(t);
  auto byFamily = [&] {
    if (family == 0) {
      tries[n++] = t - 50;
      tries[n++] = 2050;
    } else {
      tries[n++] = t - 50;
      tries[n++] = t - 100;
      tries[n++] = t - 150;
    }
  };
  if (editMode == 0) {
    tries[n++] = t - 10;
    tries[n++] = t - 20;
    byFamily();
  } else if (editMode == 1) {
    if (family == 7102) tries[n++] = t - 100;
    if (family == 3900) tries[n++] = t - 300;
    tries[n++] = t - 10;
    tries[n++] = t - 20;
    tries[n++] = t - 100;
    tries[n++] = t - 300;
    byFamily();
  } else if (editMode == 2) {
    byFamily();
    tries[n++] = t - 10;
    tries[n++] = t - 20;
  }
  for (s32 i = 0; i < n; ++i) {
    if (Icon(tries[i]) != nullptr) return tries[i];
  }
  return 0;
}

void CMAVOPieceEditor::HighlightPieceIcon(s32 typeId) {
  if (typeId == lastHighlightedType) return;
  // Set before the shading, which skips the type held here.
  lastHighlightedType = typeId;
  if (typeId == 0) {
    SetIconColour(lastHighlightedIcon, 1.0f, 1.0f, 1.0f, 1.0f);
    return;
  }
  const s32 icon = FindIconFor(typeId);
  if (PaletteOfMode() != 0) ShadePaletteIcons(PaletteOfMode());
  // The old icon is reset before the new one is coloured: two types can share an icon, and the
  // other order would wipe out the highlight. Both come after the shading, which may have dimmed
  // either icon.
  SetIconColour(lastHighlightedIcon, 1.0f, 1.0f, 1.0f, 1.0f);
  SetIconColour(icon, 1.0f, 1.0f, 0.0f, 1.0f);
  lastHighlightedIcon = icon;
}

// Tells whether a record, or a variant shown under its icon, can be placed next. The plugin is
// used unchecked, so the caller must have tested it.
bool CMAVOPieceEditor::RecordFits(const ZMPalette& palette, const ZMPaletteRecord& record) {
  BodgeTrackEditPlugin* plugin = Plugin();
  if (MayFollow(plugin, record.id)) return true;
  CZMTrackPieceInstance* previous = plugin->GetPreviousOfCurrent();
  const bool afterJunction = previous != nullptr && previous->GetPieceTypeId() == 3004;
  const s32 e = record.id;
  for (s32 offset : kVariantOffsets) {
    if (offset == 0) continue;
    const s32 v = e + offset;
    const ZMPaletteRecord* near = FindRecord(palette, v - 10);
    if (near == nullptr || near == &record) near = FindRecord(palette, v - 20);
    // A variant belongs to the record 10 or 20 below it. In palette 1, 3313 counts for 3303 and is
    // passed over for other records.
    if ((near != nullptr && near != &record) || IsInOtherPalette(v)) continue;
    if (MayFollow(plugin, v)) {
      bool held = false;
      for (s32 p = 1; p <= 3; ++p) held = held || FindRecord(Palette(p), v) != nullptr;
      // The first variant that fits settles the answer: it counts for this record unless it is a
      // record itself.
      return !held;
    }
    const bool special = e == 3001 || e == 2050 || e == 3002 || e == 3003 || e == 3303;
    if (!special || !afterJunction) continue;
    const s32 ownLanes = plugin->GetPreviousLaneCount(-1);
    const s32 selectedType = plugin->GetCurrentPieceTypeId();
    // After a 3004 the selected piece decides for these five records. With two or four lanes they
    // fit, except 3303, and none does if the selected type is 3322. With other lane counts, 3001
    // and 2050 fit when it is 3302; otherwise the next offset is tried.
    if (ownLanes == 2 || ownLanes == 4) return selectedType != 3322 && e != 3303;
    if (e == 3002 || e == 3003 || e == 3303) return false;
    if (selectedType == 3302) return true;
  }
  return false;
}

void CMAVOPieceEditor::ShadePaletteIcons(s32 number) {
  BodgeTrackEditPlugin* plugin = Plugin();
  // With one piece, or with piece 1 selected, the icons keep their colours.
  if (plugin == nullptr || plugin->CountPieces() <= 1 || plugin->GetCurrentPieceId() == 1) return;
  const ZMPalette& palette = Palette(number);
  for (s32 r = 0; r < palette.count; ++r) {
    const ZMPaletteRecord& record = palette.records[r];
    if (record.id == lastHighlightedType || Icon(record.id) == nullptr) continue;
    if (RecordFits(palette, record)) {
      SetIconColour(record.id, 1.0f, 1.0f, 1.0f, 1.0f);
    } else {
      SetIconColour(record.id, 0.5f, 0.5f, 0.5f, 0.25f);
    }
  }
  // A second pass, so that the locked colour replaces whatever the first pass chose, whether the
  // type fits or not.
  for (s32 r = 0; r < palette.count; ++r) {
    const ZMPaletteRecord& record = palette.records[r];
    if (record.id != lastHighlightedType && IsPieceLocked(record.id)) {
      SetIconColour(record.id, 1.0f, 0.0f, 0.0f, 0.25f);
    }
  }
}
