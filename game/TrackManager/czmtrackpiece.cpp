/*
 * Turns script keywords into a track piece type: the shape of its lanes in space, the links
 * between lanes, and the models that show it. The keyword handlers work on the reader's current
 * object and mostly store numbers. The model keywords (nif, nifgroup, construct) then fix the lane
 * ends and lengths from the values held at that moment, so angles, lengths, radii, lane count,
 * sections and flags have to come before them. GetLanePoint is the one formula for the curve; the
 * lane ends and the built mesh both go through it. PrepareModel later wraps a finished model in a
 * level-of-detail node with a coarser mesh.
 */
#include "game/TrackManager/czmtrackpiece.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "NiMain/NiLODNode.h"
#include "NiMain/NiNode.h"
#include "engine/Game/MAVOGameLOD.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/NDL/MAVONDLScriptOperators.h"
#include "engine/NDL/MAVONodeIterator.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/TrackManager/CZMTrackLaneLinkList.h"

namespace {

// The two approximations of pi the formulas use, and the half of the first.
constexpr f32 kPi = 3.1415f;
constexpr f32 kHalfPi = 1.57075f;
constexpr f32 kSectionPi = 3.1415925f;

// One row of the cross-section table: lateral within the lane, height,
// texture u (the edge flag of the table is read by nothing).
struct CrossSectionRow {
  // From 0 at one edge of the lane to 1 at the other. BuildModel turns it into a fraction of the
  // whole track width: lateral 1 in lane 2 of 4 gives (1 + 2) / 4 = 0.75.
  f32 lateral;
  // In units of kLaneHeight: 0 is the underside and 1 the driving surface.
  f32 height;
  f32 u;
};
// The rows go round the lane's outline: up one side, across the top, down the other side.
// BuildModel picks columns by row number, so the order must stay.
constexpr CrossSectionRow kCrossSection[4] = {
    {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.05f}, {1.0f, 1.0f, 0.95f}, {1.0f, 0.0f, 1.0f}};

// The cast is unchecked. It relies on the current object being a CZMTrackPiece while one of this
// class's keywords runs.
CZMTrackPiece* TrackPieceCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CZMTrackPiece*>(reader->GetCurrentObject());
}

// A float truncated towards zero, kept within the int range (NaN gives 0).
s32 Truncate(f32 value) {
  if (!(value == value)) return 0;
  // Converting a float outside the int range is undefined in C++, so both ends are caught first.
  // 2147483520 is the largest float below 2 to the power 31.
  if (value >= 2147483520.0f) return 2147483647;
  if (value <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<s32>(value);
}

// The lane argument of a per-lane keyword: the lane's slot definition, or
// null when the lane lies outside the type (the keyword then ends).
CZMSlotDefenition* ReadLane(CMAVOCacheKelScriptCreator* reader) {
  return TrackPieceCurrent(reader)->GetSlot(reader->ReadInt());
}

// A comma between arguments; anything else is reported and left for the
// reader's next statement.
bool ExpectComma(CMAVOCacheKelScriptCreator* reader) {
  CMAVOToken* token = reader->NextToken();
  if (token != nullptr && token->GetKind() == MAVO_TOKEN_CHAR && token->GetChar() == ',') return true;
  reader->ReportError(token, "No comma seperator");
  if (token != nullptr) reader->StepBack();
  return false;
}

// The model keywords report a type whose lanes have no usable length: a car
// could not move along them.
void CheckLaneLengths(CMAVOCacheKelScriptCreator* reader, CZMTrackPiece* piece) {
  // Reads the lengths that ComputeLaneEnds stored, so callers run that first, directly or through
  // Construct. The outcome is only a report; the model stays as it is.
  if (!piece->HasUsableLaneLengths()) {
    reader->ReportError(reader->GetCursor(), "Lane lengths above 0 (trackangle, tracklength, trackradius first)");
  }
}

void ReportModelTooLarge(CMAVOCacheKelScriptCreator* reader, CZMTrackPiece* piece) {
  std::string text = "A lane model within 65535 vertices and triangles for piece type ";
  text += piece->GetName().c_str() != nullptr ? piece->GetName().c_str() : "";
  reader->ReportError(reader->GetCursor(), text.c_str());
}

// The objects of a depth-first walk of a scene, in order.
void CollectWalk(NiAVObject* root, std::vector<NiAVObject*>& objects) {
  // Callers get a list that stays put while they change the tree. The pointers carry no reference,
  // so the objects must be kept alive by the tree or another holder while the list is in use.
  if (root == nullptr) return;
  CMAVONodeIterator walk(root);
  while (NiAVObject* object = walk.Next()) objects.push_back(object);
}

}  // namespace

// ---- Class and script words -------------------------------------------------

MAVO_DEFINE_CREATE(CZMTrackPiece)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kTrackPieceKeywords[] = {
    {"nif", CZMTrackPiece::ScriptNIF},
    {"nifgroup", CZMTrackPiece::ScriptNIFGroup},
    {"trackangle", CZMTrackPiece::ScriptTrackAngle},
    {"tracklength", CZMTrackPiece::ScriptTrackLength},
    {"trackradius", CZMTrackPiece::ScriptTrackRadius},
    {"trackstartangle", CZMTrackPiece::ScriptTrackStartAngle},
    {"construct", CZMTrackPiece::ScriptConstruct},
    {"numberoflanes", CZMTrackPiece::ScriptNumberOfLanes},
    {"numberofslices", CZMTrackPiece::ScriptNumberOfSlices},
    {"slotsections", CZMTrackPiece::ScriptSlotSections},
    {"linkgroupid", CZMTrackPiece::ScriptLinkGroupId},
    {"fromlinkgroupid", CZMTrackPiece::ScriptFromLinkGroupId},
    {"slotattribute", CZMTrackPiece::ScriptSlotAttribute},
    {"enablewritemodeldata", CZMTrackPiece::ScriptEnableWriteModelData},
    {"flippiece", CZMTrackPiece::ScriptFlipPiece},
    {"trackflags", CZMTrackPiece::ScriptTrackFlags},
};
// One entry longer than the keyword list and zeroed at the start. The size follows
// kTrackPieceKeywords, so a new keyword needs only its row there. InitScript and RegisterWords
// pass this same table.
MAVOKelScriptMethod s_trackPieceMethods[std::size(kTrackPieceKeywords) + 1] = {};

}  // namespace

void CZMTrackPiece::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelGame::ms_classId, s_trackPieceMethods);
}

void CZMTrackPiece::RegisterWords() {
  static const MAVOScriptConstant kConstants[] = {
      {"slotatribute_hidden", kSlotAttributeHidden},
      {"trackflags_smooth_shear_inz", kSmoothShearInZ},
      {"trackflags_smooth_shear_outz", kSmoothShearOutZ},
      {"trackflags_chicane", kChicane},
  };
  MAVORegisterScriptWords(s_trackPieceMethods, kTrackPieceKeywords, kConstants);
}

// The lane ends are computed after loading from whatever dimensions and lanes have been read so
// far; a trackangle further down the script would not change them. Like the other handlers it
// returns 1 even after reporting an error.
int CZMTrackPiece::ScriptNIF(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString file;
  reader->ReadString(file);
  CZMTrackPiece* piece = TrackPieceCurrent(reader);
  piece->LoadNIF(file.c_str() != nullptr ? file.c_str() : "");
  piece->ComputeLaneEnds();
  CheckLaneLengths(reader, piece);
  return 1;
}

int CZMTrackPiece::ScriptNIFGroup(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString file;
  CMAVOString object;
  reader->ReadString(file);
  reader->ReadComma();
  reader->ReadString(object);
  const char* fileName = file.c_str() != nullptr ? file.c_str() : "";
  const char* objectName = object.c_str() != nullptr ? object.c_str() : "";
  CZMTrackPiece* piece = TrackPieceCurrent(reader);
  piece->LoadNIFObject(fileName, objectName);
  // A loaded object loses the translation it had within its group file, so that it sits at the
  // piece's origin. If there is no node, the failure is reported and the procedural model is built
  // in its place. Construct computes the lane ends itself, even when it fails, so the length check
  // below sees current values on both paths.
  if (piece->GetNode() != nullptr) {
    piece->GetNode()->SetTranslate(NiPoint3(0.0f, 0.0f, 0.0f));
    piece->StampFrame();
    piece->ComputeLaneEnds();
  } else {
    std::string text = " Failed To Load  ";
    text += fileName;
    text += " ";
    text += objectName;
    reader->ReportError(reader->GetCursor(), text.c_str());
    if (!piece->Construct() && piece->GetNumberOfLanes() > 0) ReportModelTooLarge(reader, piece);
  }
  CheckLaneLengths(reader, piece);
  return 1;
}

int CZMTrackPiece::ScriptTrackAngle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  *reader >> TrackPieceCurrent(reader)->m_kTrackAngle;
  return 1;
}

int CZMTrackPiece::ScriptTrackLength(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  *reader >> TrackPieceCurrent(reader)->m_kTrackLength;
  return 1;
}

int CZMTrackPiece::ScriptTrackRadius(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  *reader >> TrackPieceCurrent(reader)->m_kTrackRadius;
  return 1;
}

int CZMTrackPiece::ScriptTrackStartAngle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  *reader >> TrackPieceCurrent(reader)->m_kStartAngle;
  return 1;
}

int CZMTrackPiece::ScriptConstruct(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CZMTrackPiece* piece = TrackPieceCurrent(reader);
  // A type without lanes has no procedural model to build.
  if (!piece->Construct() && piece->GetNumberOfLanes() > 0) ReportModelTooLarge(reader, piece);
  CheckLaneLengths(reader, piece);
  return 1;
}

int CZMTrackPiece::ScriptNumberOfLanes(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // The token is taken before the number is read, so that an error points at the argument and not
  // at what follows it.
  CMAVOToken* token = reader->GetCursor();
  const s32 count = reader->ReadInt();
  if (!TrackPieceCurrent(reader)->SetNumberOfLanes(count)) {
    reader->ReportError(token, count < 0           ? "A lane count of 0 or more"
                               : count > kMaxLanes ? "A lane count of at most 256"
                                                   : "A lane count no larger than the first numberoflanes");
  }
  return 1;
}

int CZMTrackPiece::ScriptNumberOfSlices(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOToken* token = reader->GetCursor();
  const s32 slices = reader->ReadInt();
  // A bad count leaves the previous one in place. BuildModel divides by the slice count and
  // refuses to build with 0 or less.
  if (slices < 1) {
    reader->ReportError(token, "A slice count of 1 or more");
    return 1;
  }
  TrackPieceCurrent(reader)->m_iNumberOfSlices = slices;
  return 1;
}

int CZMTrackPiece::ScriptSlotSections(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CZMSlotDefenition* slot = ReadLane(reader);
  if (slot == nullptr) return 1;
  if (!ExpectComma(reader)) return 1;
  const s32 count = reader->ReadInt();
  // The triples are collected as far as the script holds them: a count
  // larger than the triples given takes what is there.
  std::vector<CZMSlotSection> sections;
  // A triple enters the list only when all three values were read, so a script that breaks off in
  // the middle of one loses that triple and keeps the earlier ones. A count of 0 or less gives an
  // empty list, and the lane then runs along its centre.
  for (s32 k = 0; k < count; ++k) {
    CZMSlotSection section;
    if (!ExpectComma(reader)) break;
    section.endFraction = reader->ReadFloat();
    if (!ExpectComma(reader)) break;
    section.tag = reader->ReadInt();
    if (!ExpectComma(reader)) break;
    section.lateral = reader->ReadFloat();
    sections.push_back(section);
  }
  slot->SetSections(sections.data(), static_cast<s32>(sections.size()));
  return 1;
}

namespace {

// The link list with exactly that id and class, or null.
CZMTrackLaneLinkList* FindLinkList(s32 groupId) {
  CMAVOKel* found = CMAVOKelRegistrationManager::Get()->FindById(groupId, CZMTrackLaneLinkList::ms_classId, 0);
  return found != nullptr ? static_cast<CZMTrackLaneLinkList*>(found) : nullptr;
}

// lane, group id: the lane's group id and the list of that id as it is now.
void ReadLinkGroup(CMAVOCacheKelScriptCreator* reader, s32 CZMSlotDefenition::*groupId,
                   CZMTrackLaneLinkList* CZMSlotDefenition::*list) {
  // The member pointers let one routine serve both directions. The list is looked up while the
  // keyword is read, so it must already be registered by then; otherwise the id is stored with a
  // null list and the link getters report 0 links.
  CZMSlotDefenition* slot = ReadLane(reader);
  if (slot == nullptr) return;
  reader->ReadComma();
  slot->*groupId = reader->ReadInt();
  slot->*list = FindLinkList(slot->*groupId);
}

}  // namespace

int CZMTrackPiece::ScriptLinkGroupId(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  ReadLinkGroup(reader, &CZMSlotDefenition::toLinkGroupId, &CZMSlotDefenition::toLinks);
  return 1;
}

int CZMTrackPiece::ScriptFromLinkGroupId(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  ReadLinkGroup(reader, &CZMSlotDefenition::fromLinkGroupId, &CZMSlotDefenition::fromLinks);
  return 1;
}

int CZMTrackPiece::ScriptSlotAttribute(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CZMSlotDefenition* slot = ReadLane(reader);
  if (slot == nullptr) return 1;
  reader->ReadComma();
  slot->slotAttribute = reader->ReadInt();
  return 1;
}

int CZMTrackPiece::ScriptEnableWriteModelData(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // The switch is shared by the whole class: it holds for each piece built after this keyword, not
  // just the current one.
  ms_bEnableWriteModelData = reader->ReadInt() != 0;
  return 1;
}

int CZMTrackPiece::ScriptFlipPiece(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CZMTrackPiece* piece = TrackPieceCurrent(reader);
  CMAVOToken* token = reader->GetCursor();
  bool hasLOD = false;
  for (CMAVOKel* child = piece->First(); child != nullptr; child = piece->Next(child)) {
    if (child->IsA(CMAVOGameLOD::ms_classId)) {
      hasLOD = true;
      break;
    }
  }
  // The error does not stop the keyword: Flip still runs and marks the piece as flipped, even with
  // no node to turn.
  if (!hasLOD && piece->GetNode() == nullptr)
    reader->ReportError(token, "A node (nif, nifgroup or construct) before flippiece");
  piece->Flip();
  return 1;
}

int CZMTrackPiece::ScriptTrackFlags(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  TrackPieceCurrent(reader)->m_iTrackFlags = reader->ReadInt();
  return 1;
}

// ---- The object -------------------------------------------------------------

CZMTrackPiece::CZMTrackPiece(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelGame(parent, registration) {
  enablestage = 0;
}

CZMTrackPiece::~CZMTrackPiece() { FreeSlots(); }

void CZMTrackPiece::FreeSlots() {
  if (m_pkSlots != nullptr) MAVODeleteArray(m_pkSlots);
  m_pkSlots = nullptr;
  m_iSlotCount = 0;
}

int CZMTrackPiece::WriteScript(CMAVOKelScriptWriter*) { return 0; }

// The first count above 0 fixes the size of the slot array for the life of the piece. Later counts
// may move freely below it: after 4, both 2 and then 3 are accepted, but 5 is refused and the
// count stays as it was. Pointers returned by GetSlot stay valid through such changes, because
// nothing is reallocated.
bool CZMTrackPiece::SetNumberOfLanes(s32 count) {
  if (count < 0 || count > kMaxLanes) return false;
  if (m_pkSlots == nullptr) {
    if (count > 0) {
      m_pkSlots = MAVO_NEW_ARRAY(CZMSlotDefenition, count);
      if (m_pkSlots == nullptr) return false;
      m_iSlotCount = count;
    }
  } else if (count > m_iSlotCount) {
    return false;
  }
  m_iNumberOfLanes = count;
  return true;
}

CZMSlotDefenition* CZMTrackPiece::GetSlot(s32 lane) const {
  // Slots past the current lane count may still exist after the count was lowered, but they are
  // not handed out.
  if (lane < 0 || lane >= m_iNumberOfLanes || lane >= m_iSlotCount) return nullptr;
  return &m_pkSlots[lane];
}

// Gives 0 both for a lane outside the type and for a lane without a list. GetToLinkIds gives null
// in the same cases, so a loop bounded by this count never touches the null pointer. The from pair
// follows the same rule.
s32 CZMTrackPiece::GetToLinkCount(s32 lane) const {
  const CZMSlotDefenition* slot = GetSlot(lane);
  return slot != nullptr && slot->toLinks != nullptr ? slot->toLinks->GetCount() : 0;
}

const s32* CZMTrackPiece::GetToLinkIds(s32 lane) const {
  const CZMSlotDefenition* slot = GetSlot(lane);
  return slot != nullptr && slot->toLinks != nullptr ? slot->toLinks->GetPieceIds() : nullptr;
}

s32 CZMTrackPiece::GetFromLinkCount(s32 lane) const {
  const CZMSlotDefenition* slot = GetSlot(lane);
  return slot != nullptr && slot->fromLinks != nullptr ? slot->fromLinks->GetCount() : 0;
}

const s32* CZMTrackPiece::GetFromLinkIds(s32 lane) const {
  const CZMSlotDefenition* slot = GetSlot(lane);
  return slot != nullptr && slot->fromLinks != nullptr ? slot->fromLinks->GetPieceIds() : nullptr;
}

CZMTrackPiece* CZMTrackPiece::Clone() {
  CMAVOKelRegistration* registration = GetRegistration();
  CMAVOKel* made = registration->GetCreateFunction()(GetParent());
  if (made == nullptr) return nullptr;
  auto* copy = static_cast<CZMTrackPiece*>(made);
  copy->m_kTrackAngle = m_kTrackAngle;
  copy->m_kTrackLength = m_kTrackLength;
  copy->m_kTrackRadius = m_kTrackRadius;
  copy->m_kConstructOffset = m_kConstructOffset;
  copy->m_kStartAngle = m_kStartAngle;
  // The copy has no slots until this call allocates them; GetSlot would return null in the loop
  // below and nothing would be copied.
  copy->SetNumberOfLanes(m_iNumberOfLanes);
  for (s32 i = 0; i < m_iNumberOfLanes; ++i) {
    CZMSlotDefenition* target = copy->GetSlot(i);
    const CZMSlotDefenition* source = GetSlot(i);
    if (target != nullptr && source != nullptr) *target = *source;
  }
  copy->m_iNumberOfSlices = m_iNumberOfSlices;
  copy->SetNode(CloneNode());
  return copy;
}

// ---- Lane geometry ----------------------------------------------------------

ZMSurfacePoint CZMTrackPiece::GetLaneSection(s32 lane, f32 fraction) const {
  // Finds how far across the track a lane lies at a fraction of its length. Without usable
  // sections that is the lane's centre, for example (1 + 0.5) / 4 = 0.375 for lane 1 of 4. With
  // sections, the position eases from the previous section's lateral to that of the current one.
  const f32 n = static_cast<f32>(m_iNumberOfLanes);
  const f32 centre = m_iNumberOfLanes > 0 ? (static_cast<f32>(lane) + 0.5f) / n : 0.0f;
  const CZMSlotDefenition* slot = GetSlot(lane);
  const s32 count = slot != nullptr ? slot->GetSectionCount() : 0;
  if (count <= 0) return {centre, fraction, 1.0f};
  const CZMSlotSection* sections = slot->GetSections();
  // The first section that ends at or after the fraction (ends of 0.0 are
  // skipped); past the last end, the last section that has an end.
  s32 k = -1;
  s32 lastWithEnd = -1;
  for (s32 i = 0; i < count; ++i) {
    if (sections[i].endFraction == 0.0f) continue;
    lastWithEnd = i;
    if (!(sections[i].endFraction < fraction)) {
      k = i;
      break;
    }
  }
  if (lastWithEnd < 0) return {centre, fraction, 1.0f};
  if (k < 0) k = lastWithEnd;
  f32 a = centre;
  f32 t0 = 0.0f;
  // The first section starts from the lane's centre at fraction 0. An entry with end 0.0 is never
  // chosen itself, but as the predecessor of the chosen one it still supplies the starting
  // lateral.
  if (k > 0) {
    a = sections[k - 1].lateral;
    t0 = sections[k - 1].endFraction;
  }
  const f32 span = sections[k].endFraction - t0;
  // With sections ending at 0.5 (lateral 0.2) and 1.0 (lateral 0.6), fraction 0.75 gives u = 0.5,
  // w = 0.5 and a lateral of 0.4. A section of no length counts as finished, and the negated test
  // below also turns a NaN into 0. Clamping at 1 holds the last lateral past the last end.
  f32 u = span != 0.0f ? (fraction - t0) / span : 1.0f;
  if (!(u >= 0.0f)) u = 0.0f;
  if (u > 1.0f) u = 1.0f;
  const f32 w = (std::cos(kSectionPi * u + kSectionPi) + 1.0f) * 0.5f;
  return {a + w * (sections[k].lateral - a), fraction, 1.0f};
}

// Takes a lane coordinate that may lie between lanes, as during a lane change, and blends the
// positions of the two neighbours. GetLanePoint mirrors x for a negative turn, so the coordinate
// is mirrored here to match: with 4 lanes, lane 0 reads the section of lane 3.
ZMSurfacePoint CZMTrackPiece::GetLanePointBlended(f32 fraction, f32 laneCoord) const {
  const s32 n = m_iNumberOfLanes;
  f32 c = laneCoord;
  if (m_kTrackAngle.z < 0.0f) c = static_cast<f32>(n) - c - 1.0f;
  const s32 i = Truncate(c);
  const f32 f = c - static_cast<f32>(i);
  const ZMSurfacePoint s = GetLaneSection(i, fraction);
  if (std::fabs(f) <= 0.0001f || n == 1) return s;
  f32 lateral;
  // Beyond the last lane there is no neighbour to blend with, so the step from the lane before is
  // continued. With 4 plain lanes, coordinate 3.5 gives 0.875 + 0.5 * (0.875 - 0.625) = 1.0, the
  // track's edge.
  if (i + 1 < n) {
    lateral = s.lateral + f * (GetLaneSection(i + 1, fraction).lateral - s.lateral);
  } else {
    lateral = s.lateral + f * (s.lateral - GetLaneSection(i - 1, fraction).lateral);
  }
  return {lateral, fraction, s.height};
}

// Maps a point given as fraction along, lateral across and height to piece space. The steps build
// on each other: bank in the cross-section, then the turn about z with the shears, then pitch, and
// the construct offset last.
NiPoint3 CZMTrackPiece::GetLanePoint(const ZMSurfacePoint& point) const {
  const NiPoint3& A = m_kTrackAngle;
  const NiPoint3& L = m_kTrackLength;
  const NiPoint3& S = m_kStartAngle;
  const NiPoint3& R = m_kTrackRadius;
  const NiPoint3& O = m_kConstructOffset;
  const f32 n = static_cast<f32>(m_iNumberOfLanes);
  const f32 W = kLaneWidth;
  const f32 H0 = kLaneHeight;
  const f32 t = point.fraction;
  const f32 h = point.height;

  const f32 ax = std::fabs(A.x) * t;
  // e eases from 0 to 1 with no slope at either end. e1 is the first half of that curve, from 0 to
  // 0.5, and e2 the second half, from 0.5 to 1. With L.z = 8, the in flag alone therefore climbs
  // from 0 to 4, the out flag alone from 4 to 8, and both together from 0 to 8.
  const f32 e = (std::cos(kPi * t + kPi) + 1.0f) / 2.0f;
  const f32 e1 = (std::cos(kHalfPi * t + kPi) + 1.0f) / 2.0f;
  const f32 e2 = (std::cos(kHalfPi * t + kPi + kHalfPi) + 1.0f) / 2.0f;
  f32 by = 0.0f;
  f32 sx = 0.0f;
  if (A.y != 0.0f || L.x != 0.0f) {
    by = std::fabs(A.y) * e;
    sx = L.x * e;
  }
  const f32 az = std::fabs(A.z) * t;
  const f32 sy = L.y * t;
  f32 sz;
  switch (m_iTrackFlags & 3) {
    case kSmoothShearInZ:
      sz = L.z * e1;
      break;
    case kSmoothShearOutZ:
      sz = L.z * e2;
      break;
    case kSmoothShearInZ | kSmoothShearOutZ:
      sz = L.z * e;
      break;
    default:
      sz = L.z * t;
      break;
  }
  // R.y is the place across the width about which the track banks, so d is the signed distance
  // from it as a fraction of the width. With 4 lanes, R.y = 0.5 and lateral 0.75, the point lies
  // 0.25 * 4 = 1 lane width away.
  const f32 d = point.lateral - R.y;
  f32 r;
  f32 v;
  if (A.y != 0.0f || S.y != 0.0f) {
    // The bank starts at S.y and ends at S.y + A.y: a start of 0.1 with A.y = -0.3 ends at -0.2.
    // GetEndRotation uses the same sum, so the two must change together.
    const f32 b = A.y < 0.0f ? S.y - by : S.y + by;
    const f32 cb = std::cos(b);
    const f32 sb = std::sin(b);
    r = R.z + W * n * d * cb - H0 * h * sb;
    v = H0 * h * cb + W * n * d * sb;
  } else {
    r = R.z + W * n * d;
    v = H0 * h;
  }
  f32 X;
  f32 Y;
  // r is the distance from the turn's axis. For a negative turn x is negated, so the same positive
  // angle sweeps to the other side. The branch for az = 0 gives what the formulas above would give
  // at angle 0, so the start of a turn joins on without a step.
  if (az != 0.0f) {
    f32 c = std::cos(az);
    if (A.z < 0.0f) c = -c;
    X = c * r + sx;
    Y = std::sin(az) * r + sy;
  } else {
    X = A.z < 0.0f ? sx - r : r + sx;
    Y = sy;
  }
  f32 Z = v + sz;
  if (A.x != 0.0f) {
    const f32 g = ax + kHalfPi;
    f32 sg = std::sin(g);
    if (A.x < 0.0f) sg = -sg;
    const f32 cg = std::cos(g);
    // q is the radius of the pitch arc: a length of 100 over 0.5 radians gives 200. At fraction 0
    // the quotient Y / ax would be 0 / 0, so its limit for a plain straight is used. Y and Z are
    // then replaced by positions measured from the arc's centre, which means the z shear has no
    // effect on a pitched piece.
    const f32 q = ax != 0.0f ? std::fabs(Y / ax) : std::fabs(L.y / A.x);
    const f32 k = A.x < 0.0f ? q + (v - H0) : q - (v - H0);
    Z = k * sg;
    Y = k * cg;
  }
  X += e * O.x;
  Y += t * O.y;
  Z += e * O.z;
  return NiPoint3(X, Y, Z);
}

// Blends linearly between neighbouring lanes: lengths 10 and 14 at coordinate 0.25 give 11.
// Coordinates outside the lanes, and NaN, take the length of an end lane. There is no mirroring
// for negative turns, because ComputeLaneEnds has already stored each length under its mirrored
// lane.
f32 CZMTrackPiece::GetLaneLength(f32 laneCoord) const {
  const s32 n = m_iNumberOfLanes < m_iSlotCount ? m_iNumberOfLanes : m_iSlotCount;
  if (n <= 0) return 0.0f;
  if (!(laneCoord >= 0.0f)) return m_pkSlots[0].laneLength;
  const s32 i = Truncate(laneCoord);
  if (i + 1 >= n) return m_pkSlots[n - 1].laneLength;
  const f32 li = m_pkSlots[i].laneLength;
  return li + (laneCoord - static_cast<f32>(i)) * (m_pkSlots[i + 1].laneLength - li);
}

// The angle is the arc length divided by the lane's radius, signed like the turn: distance 25 at
// radius 50 gives 0.5, or -0.5 for a negative turn. A piece with a z radius of 0 gives 0.
f32 CZMTrackPiece::GetTurnAngleForDistance(f32 distance, f32 laneCoord) const {
  f32 c = laneCoord;
  if (m_kTrackAngle.z < 0.0f) c = static_cast<f32>(m_iNumberOfLanes) - c - 1.0f;
  if (m_kTrackRadius.z == 0.0f) return 0.0f;
  const f32 radius = c * kLaneWidth + m_kTrackRadius.z;
  // A lane on the turn's centre has no radius: it turns the whole way at once.
  if (radius == 0.0f) return m_kTrackAngle.z;
  const f32 angle = distance / radius;
  return m_kTrackAngle.z < 0.0f ? -angle : angle;
}

NiQuaternion CZMTrackPiece::GetEndRotation() const {
  const NiPoint3& A = m_kTrackAngle;
  const f32 bank = A.y + m_kStartAngle.y;
  // The sign of the bank changes with the turn's direction, because GetLanePoint mirrors x for
  // negative turns.
  const f32 b = A.z < 0.0f ? bank : -bank;
  return NiQuaternion::FromAngleAxis(A.z, NiPoint3(0.0f, 0.0f, 1.0f)) *
         NiQuaternion::FromAngleAxis(A.x, NiPoint3(1.0f, 0.0f, 0.0f)) *
         NiQuaternion::FromAngleAxis(b, NiPoint3(0.0f, 1.0f, 0.0f));
}

// Must run again whenever angles, lengths, radii, offset, flags or sections change, since the
// slots hold results and not formulas.
void CZMTrackPiece::ComputeLaneEnds() {
  const f32 cb = std::cos(m_kStartAngle.y);
  const s32 n = m_iNumberOfLanes < m_iSlotCount ? m_iNumberOfLanes : m_iSlotCount;
  const f32 straight = (m_kTrackLength + m_kConstructOffset).Length();
  for (s32 i = 0; i < n; ++i) {
    // GetLanePointBlended mirrors the lane for a negative turn, but the length formula below does
    // not, so its result goes to the mirrored slot. With 4 lanes, the radius computed for i = 0
    // belongs to lane 3.
    const s32 j = m_kTrackAngle.z < 0.0f ? n - 1 - i : i;
    const f32 lane = static_cast<f32>(i);
    m_pkSlots[i].startPoint = GetLanePoint(GetLanePointBlended(0.0f, lane));
    m_pkSlots[i].endPoint = GetLanePoint(GetLanePointBlended(1.0f, lane));
    m_pkSlots[j].laneLength =
        ((lane + 0.5f) * kLaneWidth * cb + m_kTrackRadius.z) * std::fabs(m_kTrackAngle.z) + straight;
  }
}

// The negated comparison also rejects NaN. A piece without lanes passes, as there is nothing to
// check.
bool CZMTrackPiece::HasUsableLaneLengths() const {
  for (s32 i = 0; i < m_iNumberOfLanes && i < m_iSlotCount; ++i) {
    const f32 length = m_pkSlots[i].laneLength;
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
  }
  return true;
}

void CZMTrackPiece::SetConstructOffset(const NiPoint3& offset) {
  m_kConstructOffset = offset;
  // The model is bent before the lane ends are recomputed. The offset is part of the lane length,
  // and BendModel has to measure the model against the length it had before the offset.
  BendModel(m_spNode, 0.0f);
  m_kConstructOffset = offset;
  ComputeLaneEnds();
}

// Shifts a loaded or built model by the construct offset, following the same easing as
// GetLanePoint: x and z eased, y linear. Model coordinates count as four times the piece's units,
// hence the factors of 4. Vertices are changed in place, so the shift adds to any earlier one.
void CZMTrackPiece::BendModel(NiAVObject* object, f32 y0) {
  if (object == nullptr || m_iSlotCount <= 0 || m_iNumberOfLanes <= 0) return;
  const f32 lg = 4.0f * m_pkSlots[0].laneLength;
  // A lane without length gives no fraction along the model.
  if (!(lg > 0.0f) || !std::isfinite(lg)) return;
  const NiPoint3& O = m_kConstructOffset;
  if (NiGeometry* geometry = NiKindCast<NiGeometry>(object)) {
    NiGeometryData* data = geometry->GetModelData();
    if (data == nullptr || data->GetVertices() == nullptr) return;
    NiPoint3* vertices = data->GetVertices();
    for (u32 i = 0; i < data->GetVertexCount(); ++i) {
      NiPoint3& p = vertices[i];
      // y0 sums the y translations of the nodes passed on the way down, so each mesh is measured
      // along the whole model. Halfway along, u and e are both 0.5, and an offset of 2 in x moves
      // the vertex by 4 * 0.5 * 2 = 4.
      const f32 u = (p.y + y0) / lg;
      const f32 e = (std::cos(kPi * u + kPi) + 1.0f) / 2.0f;
      p.x += 4.0f * e * O.x;
      p.y += 4.0f * u * O.y;
      p.z += 4.0f * e * O.z;
    }
    return;
  }
  if (NiNode* node = NiKindCast<NiNode>(object)) {
    for (u32 i = 0; i < node->GetArrayCount(); ++i) {
      NiAVObject* child = node->GetAt(i);
      if (child != nullptr) BendModel(child, y0 + child->GetTranslate().y);
    }
  }
}

// ---- Flip -------------------------------------------------------------------

void CZMTrackPiece::Flip() {
  // A level-of-detail child takes precedence: when there is one, the piece's own node is left
  // alone.
  CMAVOKelGame* lod = nullptr;
  for (CMAVOKel* child = First(); child != nullptr; child = Next(child)) {
    if (child->IsA(CMAVOGameLOD::ms_classId)) {
      lod = static_cast<CMAVOKelGame*>(child);
      break;
    }
  }
  NiMatrix3 rotation;
  // The half turn swaps the two ends, and subtracting the turn angle accounts for the direction in
  // which the piece leaves. A piece with no turn gets the plain half turn.
  rotation.MakeZRotation(kPi - m_kTrackAngle.z);
  if (lod != nullptr) {
    if (NiAVObject* node = lod->GetNode()) {
      node->SetRotate(rotation);
      if (m_kTrackAngle.x == 0.0f && m_kTrackAngle.y == 0.0f && m_kTrackAngle.z == 0.0f) {
        // A half turn about the origin leaves a straight piece lying behind its start, so it is
        // moved forward by its length in model units, four times the piece's units, with a fixed
        // 64 added in x.
        node->SetTranslate(NiPoint3(4.0f * m_kTrackLength.x + 64.0f, 4.0f * m_kTrackLength.y, 4.0f * m_kTrackLength.z));
      }
      lod->StampFrame();
    }
  } else if (m_spNode != nullptr) {
    m_spNode->SetRotate(rotation);
    StampFrame();
  }
  m_iFlipped = 1;
}

// ---- Models -----------------------------------------------------------------

bool CZMTrackPiece::Construct() {
  // Comes first because BuildModel spaces the texture by the length of lane 0. When no model can
  // be built, the lane ends are up to date and the old node stays where it was.
  ComputeLaneEnds();
  NiRefPtr<NiTriShape> spModel = BuildLaneModel();
  if (spModel == nullptr) return false;
  DetachOldNode();
  SetNode(spModel);
  AttachToParent();
  return true;
}

// The outer surface has two rows of vertices per slice, and the full model adds four rib vertices
// per lane and row. For 2 lanes and 10 slices: 7 columns give 140 vertices and 120 triangles, and
// the ribs add 88 and 120. The low model halves the slices and has no ribs, which leaves 70 and
// 60.
void CZMTrackPiece::GetModelCounts(bool low, u32* vertices, u32* triangles) const {
  u32 n = m_iNumberOfLanes > 0 ? static_cast<u32>(m_iNumberOfLanes) : 0u;
  u32 s = m_iNumberOfSlices > 0 ? static_cast<u32>(m_iNumberOfSlices) : 0u;
  // Counts past the 16-bit range only need to be seen as too large.
  if (n > 100000u) n = 100000u;
  if (s > 100000u) s = 100000u;
  if (low && s > 2) s /= 2;
  const u64 cols = 2ull * n + 3ull;
  u64 v = 2ull * s * cols;
  u64 t = 2ull * s * (cols - 1);
  if (!low) {
    v += 4ull * n * (s + 1);
    t += 6ull * s * n;
  }
  *vertices = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(v);
  *triangles = t > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(t);
}

NiTriShape* CZMTrackPiece::BuildLaneModel() const { return BuildModel(false); }

NiTriShape* CZMTrackPiece::BuildLowModel() const { return BuildModel(true); }

// Builds the closed outer surface of all lanes and, unless low is set, a raised rib along each
// lane with colours and texture coordinates. Returns null when there are no lanes or slices, when
// the mesh is too large or when memory runs out.
NiTriShape* CZMTrackPiece::BuildModel(bool low) const {
  // The cross-section divides by the lane count.
  if (m_iNumberOfLanes <= 0 || m_iNumberOfSlices <= 0) return nullptr;
  u32 vertexCount = 0;
  u32 triangleCount = 0;
  GetModelCounts(low, &vertexCount, &triangleCount);
  // Triangle indices and both counts are passed on as u16, so a larger mesh would wrap round to
  // wrong vertices.
  if (vertexCount > kMaxModelCount || triangleCount > kMaxModelCount) return nullptr;

  const s32 n = m_iNumberOfLanes;
  const f32 nf = static_cast<f32>(n);
  s32 s = m_iNumberOfSlices;
  // This halving has to match the one in GetModelCounts, which determined the array sizes.
  if (low && s > 2) s /= 2;
  const f32 sf = static_cast<f32>(s);
  const s32 cols = 2 * n + 3;
  const bool mirrorU = m_kTrackAngle.y < 0.0f;

  // The cross-section's columns: lane and table row, then the closing
  // column at row 0 of lane 0.
  std::vector<std::pair<s32, s32>> columns;
  columns.reserve(static_cast<size_t>(cols));
  // Neighbouring lanes share no side walls: only the first lane has the wall on one side and only
  // the last lane the wall on the other. Each case yields 2 * n + 2 columns, and the closing
  // column makes 2 * n + 3: for 3 lanes, 3 + 2 + 3 + 1 = 9.
  if (n == 1) {
    for (s32 k = 0; k < 4; ++k) columns.emplace_back(0, k);
  } else {
    for (s32 k = 0; k < 3; ++k) columns.emplace_back(0, k);
    for (s32 lane = 1; lane < n - 1; ++lane) {
      columns.emplace_back(lane, 1);
      columns.emplace_back(lane, 2);
    }
    for (s32 k = 1; k < 4; ++k) columns.emplace_back(n - 1, k);
  }

  NiPoint3* positions = MAVO_NEW_ARRAY(NiPoint3, vertexCount);
  NiColorRGBA* colours = low ? nullptr : MAVO_NEW_ARRAY(NiColorRGBA, vertexCount);
  NiPoint2* textures = low ? nullptr : MAVO_NEW_ARRAY(NiPoint2, vertexCount);
  u16* triangles = MAVO_NEW u16[3u * triangleCount];
  if (positions == nullptr || triangles == nullptr || (!low && (colours == nullptr || textures == nullptr))) {
    MAVODeleteArray(positions);
    MAVODeleteArray(colours);
    MAVODeleteArray(textures);
    MAVODeleteArray(triangles);
    return nullptr;
  }

  // A surface vertex: row r's vertex of column c, repeated for the next
  // strip on interior rows (texture v there is the wrapped w).
  auto put = [&](s32 r, s32 c, const NiPoint3& position, const NiColorRGBA& colour, f32 u, f32 v, f32 w) {
    // Row 0 is stored once, each interior row twice in succession, and the last row once. With 7
    // columns, row 1 starts at 7 and its copy at 14; the slice before it ends on the first, and
    // the slice after it starts on the copy.
    const s32 index = r == 0 ? c : (2 * r - 1) * cols + c;
    positions[index] = position;
    if (!low) {
      colours[index] = colour;
      textures[index].x = u;
      textures[index].y = v;
    }
    if (r > 0 && r < s) {
      positions[index + cols] = position;
      if (!low) {
        colours[index + cols] = colour;
        textures[index + cols].x = u;
        textures[index + cols].y = w;
      }
    }
  };

  const f32 laneZeroLength = m_iSlotCount > 0 ? m_pkSlots[0].laneLength : 0.0f;
  // Texture v advances by a quarter of lane 0's length over the whole piece. At 0.25 per slice,
  // the fourth slice ends at 1.0 and the fifth starts again at 0. The two values at one place are
  // the reason interior rows are stored twice, and v stays small on long pieces.
  const f32 dv = laneZeroLength / (sf * 4.0f);
  f32 v = 0.0f;
  for (s32 r = 0; r <= s; ++r) {
    const f32 t = static_cast<f32>(r) / sf;
    const f32 w = std::fmod(v, 1.0f);
    for (s32 c = 0; c < cols - 1; ++c) {
      const s32 lane = columns[static_cast<size_t>(c)].first;
      const CrossSectionRow& row = kCrossSection[columns[static_cast<size_t>(c)].second];
      const NiPoint3 position = GetLanePoint({(row.lateral + static_cast<f32>(lane)) / nf, t, row.height});
      NiColorRGBA colour;
      const s32 index = r == 0 ? c : (2 * r - 1) * cols + c;
      // The slot exists for each lane below n, because SetNumberOfLanes never lets the lane count
      // exceed the array. Hidden lanes get an alpha of 0.
      if (m_pkSlots[lane].slotAttribute == kSlotAttributeHidden) {
        colour = {0.0f, static_cast<f32>(index & 7) * 0.125f, 0.0f, 0.0f};
      } else {
        colour = {0.3f, 0.3f, 0.3f, 1.0f};
      }
      put(r, c, position, colour, mirrorU ? 1.0f - row.u : row.u, v, w);
    }
    const NiPoint3 closing = GetLanePoint({kCrossSection[0].lateral / nf, t, kCrossSection[0].height});
    put(r, cols - 1, closing, {0.5f, 0.5f, 0.5f, 1.0f}, mirrorU ? 1.0f : 0.0f, v, w);
    v = w + dv;
  }

  // The ribs follow the surface in the arrays, so their first index is the number of surface
  // vertices.
  const s32 ribBase = 2 * s * cols;
  if (!low) {
    static const struct {
      f32 offset;
      f32 lift;
      NiColorRGBA colour;
    } kRibs[4] = {{-0.12f, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}},
                  {-0.02f, 0.1f, {0.7f, 0.7f, 0.7f, 1.0f}},
                  {0.02f, 0.1f, {0.7f, 0.7f, 0.7f, 1.0f}},
                  {0.12f, 0.0f, {0.7f, 0.7f, 0.7f, 1.0f}}};
    for (s32 r = 0; r <= s; ++r) {
      for (s32 lane = 0; lane < n; ++lane) {
        const ZMSurfacePoint p = GetLanePointBlended(static_cast<f32>(r) / sf, static_cast<f32>(lane));
        for (s32 m = 0; m < 4; ++m) {
          const s32 index = ribBase + 4 * (r * n + lane) + m;
          // Rib offsets are in lane widths, while lateral is a fraction of the whole track, hence
          // the division: with 4 lanes, -0.12 becomes -0.03. The rib follows the lane's sections,
          // since its middle comes from GetLanePointBlended.
          positions[index] = GetLanePoint({p.lateral + kRibs[m].offset / nf, p.fraction, p.height + kRibs[m].lift});
          colours[index] = kRibs[m].colour;
          textures[index] = NiPoint2();
        }
      }
    }
  }

  // The winding keeps the top faces up on turns either way.
  const bool mirrored = !(positions[1].x < positions[2].x);
  u32 next = 0;
  auto quad = [&](s32 a, s32 b) {
    const u16 a0 = static_cast<u16>(a);
    const u16 a1 = static_cast<u16>(a + 1);
    const u16 b0 = static_cast<u16>(b);
    const u16 b1 = static_cast<u16>(b + 1);
    // Each quad gives the triangles b0 a0 a1 and b1 b0 a1. When x runs the other way, two corners
    // are swapped in each, which turns the facing round.
    const u16 list[6] = {b0, mirrored ? a1 : a0, mirrored ? a0 : a1, b1, mirrored ? a1 : b0, mirrored ? b0 : a1};
    for (u16 index : list) triangles[next++] = index;
  };
  // Slice r joins rows 2r and 2r + 1, the copy of its first row and the first storing of its last.
  // The final quad of each slice runs to the closing column and forms the underside.
  for (s32 r = 0; r < s; ++r) {
    for (s32 c = 0; c <= cols - 2; ++c) quad(2 * r * cols + c, (2 * r + 1) * cols + c);
  }
  if (!low) {
    for (s32 r = 0; r < s; ++r) {
      for (s32 lane = 0; lane < n; ++lane) {
        // Four points across a rib make three quads: one side, the flat top and the other side.
        // The underside stays open.
        for (s32 m = 0; m < 3; ++m) quad(ribBase + 4 * (r * n + lane) + m, ribBase + 4 * ((r + 1) * n + lane) + m);
      }
    }
  }

  if (!low && ms_bEnableWriteModelData && GetName().Length() != 0) {
    std::vector<f32> flat;
    flat.reserve(3u * vertexCount);
    for (u32 i = 0; i < vertexCount; ++i) {
      flat.push_back(positions[i].x);
      flat.push_back(positions[i].y);
      flat.push_back(positions[i].z);
    }
    MAVOWriteMeshASC(GetName().c_str(), flat.data(), triangles, static_cast<s32>(vertexCount),
                     static_cast<s32>(triangleCount));
  }
  // The arrays are handed over here, and nothing below frees them.
  NiTriShape* shape = MAVO_NEW NiTriShape(static_cast<u16>(vertexCount), positions, nullptr, colours, textures,
                                          static_cast<u16>(triangleCount), triangles);
  if (shape != nullptr) shape->PropagateProperties();
  return shape;
}

// ---- Preparing the model for a race ------------------------------------------

void CZMTrackPiece::PrepareModel() {
  if (m_spNode == nullptr) return;
  // The piece with this id keeps its vertex colours and may bring its own level-of-detail node. If
  // none is found in its model, it is wrapped like the others.
  const bool ownLOD = GetId() == 3000;

  // 1. White vertex colours.
  if (!ownLOD) {
    std::vector<NiAVObject*> objects;
    CollectWalk(m_spNode, objects);
    for (NiAVObject* object : objects) {
      NiGeometry* geometry = NiKindCast<NiGeometry>(object);
      NiGeometryData* data = geometry != nullptr ? geometry->GetModelData() : nullptr;
      if (data == nullptr || data->GetColors() == nullptr) continue;
      NiColorRGBA* colours = data->GetColors();
      for (u32 i = 0; i < data->GetVertexCount(); ++i) colours[i] = {1.0f, 1.0f, 1.0f, 1.0f};
    }
  }

  // 2. The level-of-detail node.
  NiRefPtr<NiLODNode> spLOD;
  if (ownLOD) {
    std::vector<NiAVObject*> objects;
    CollectWalk(m_spNode, objects);
    for (NiAVObject* object : objects) {
      if ((spLOD = NiKindCast<NiLODNode>(object)) != nullptr) break;
    }
  }
  if (spLOD == nullptr) {
    // This reference keeps the model alive while it is taken from its parent and replaced as the
    // piece's node, until it hangs below the new level-of-detail node.
    NiRefPtr<NiAVObject> spOld = m_spNode;
    NiRefPtr<NiNode> spWrapper = MAVO_NEW NiNode;
    spLOD = MAVO_NEW NiLODNode;
    if (spWrapper == nullptr || spLOD == nullptr) return;
    // The wrapper takes the model's place under its parent node.
    NiNode* oldParent = spOld->GetParent();
    if (oldParent != nullptr) oldParent->RemoveChild(spOld);
    SetNode(spWrapper);
    if (oldParent != nullptr) oldParent->AddChild(spWrapper);
    spWrapper->AddChild(spLOD);
    spLOD->AddChild(spOld);
    // The scale moves from the model up to the wrapper, so the model keeps its size while both
    // levels now share one scale.
    spWrapper->SetScale(std::fabs(spOld->GetScale()));
    spOld->SetScale(1.0f);
    spLOD->SetRange(spLOD->GetArrayCount() - 1, 0.0f, 6000.0f);
    spLOD->SetFlags(static_cast<u16>(spLOD->GetFlags() & ~0x400u));
  }

  // 3.-6. The simplified model as the far level.
  NiRefPtr<NiTriShape> spLow = BuildLowModel();
  if (spLow != nullptr) {
    char id[16];
    std::snprintf(id, sizeof id, "%d", GetId());
    std::string name = "new piece";
    name += GetName().c_str() != nullptr ? GetName().c_str() : "";
    name += id;
    spLow->SetName(name.c_str());
    // A node that already has two levels gets its second one replaced; otherwise the simplified
    // model is added as a further level.
    if (spLOD->GetChildCount() == 2 && spLOD->GetArrayCount() == 2) {
      spLOD->SetChildAt(1, spLow);
    } else {
      spLOD->AddChild(spLow);
    }
  }
  // With two levels, the first shows from 0 to 6000 and the last from 6000 to 6001.
  spLOD->SetRange(0, 0.0f, 6000.0f);
  if (spLow != nullptr) {
    // Cancels the scale of the node above: a wrapper scaled by 4 gives 0.25 here, so the
    // simplified model appears at the size it was built. The inverse rotation does the same for
    // the rotation of the level-of-detail node.
    spLow->SetScale(std::fabs(1.0f / m_spNode->GetScale()));
    spLow->SetRotate(spLOD->GetRotate().Inverse());
    spLow->SetTranslate(spLOD->GetTranslate());
  }
  if (spLOD->GetArrayCount() > 0) spLOD->SetRange(spLOD->GetArrayCount() - 1, 6000.0f, 6001.0f);

  // 7. Plain nodes lose their effects; a lane-strip node hands its name to
  // its only child.
  std::vector<NiAVObject*> objects;
  CollectWalk(m_spNode, objects);
  for (NiAVObject* object : objects) {
    // The exact test leaves out classes derived from NiNode, among them the level-of-detail node.
    if (!IsExactKindOf(object, NiNode::ms_kRTTI)) continue;
    NiNode* node = static_cast<NiNode*>(object);
    node->RemoveAllEffects();
    // Only a node below the root, with a single child and no holder besides its parent, passes its
    // name on.
    if (node == m_spNode || node->GetChildCount() != 1 || node->GetParent() == nullptr || node->GetRefCount() != 1) {
      continue;
    }
    const char* name = node->GetName();
    if (name == nullptr) continue;
    const std::string text = name;
    if (text != "L1" && text != "L2" && text != "L3" && text != "L4") continue;
    for (u32 i = 0; i < node->GetArrayCount(); ++i) {
      // The child array can have empty places, so the only child need not be at index 0.
      if (NiAVObject* child = node->GetAt(i)) {
        child->SetName(text.c_str());
        break;
      }
    }
    node->SetName("lanenode");
  }

  // 8.
  m_spNode->Update(0.0f, true);
  // Comes after the last change to the tree, so that the wrapper, the level-of-detail node and the
  // simplified model are covered too.
  m_spNode->PropagateProperties();
}
