/*
 * Keeps the shared tuning of pick-ups, switches, ramps and obstacles in static values, fills them
 * from script keywords and draws power-ups by weight. A keyword handler that serves several
 * keywords finds its target from the entry's position in the method table, so the keyword table,
 * the value list and the order of the sound keywords must change together. Sizes per category live
 * in a sorted array that grows on demand, even on a plain lookup. ResetTuning puts the defaults
 * back and drops whatever scripts had set before it.
 */
#include "game/TrackObject/CZMPickUpGlobalSetup.h"

#include <iterator>

#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/TrackObject/CZMTrackObject.h"
#include "platform/os/OSRandom.h"

namespace {

using Setup = CZMPickUpGlobalSetup;

// The keywords in table order; the plain and angle values of each keyword,
// by the keyword's index in the table (null for the other kinds).
constexpr MAVOScriptKeyword kPickUpGlobalSetupKeywords[] = {
    {"boostSpeedFactor", Setup::ScriptFloat},
    {"boostAccelFactor", Setup::ScriptFloat},
    {"boostTime", Setup::ScriptFloat},
    {"chargeSpeed", Setup::ScriptFloat},
    {"aftChargeSpeed", Setup::ScriptFloat},
    {"chargeTexture", Setup::ScriptChargeTexture},
    {"chargeSize", Setup::ScriptFloat},
    {"chargeTime", Setup::ScriptFloat},
    {"laneLockTime", Setup::ScriptFloat},
    {"pickupRespawnDelay", Setup::ScriptFloat},
    {"paddleUpDelay", Setup::ScriptFloat},
    {"sheildTime", Setup::ScriptFloat},
    {"spikeTime", Setup::ScriptFloat},
    {"rampVertical", Setup::ScriptFloat},
    {"rampHorizontal", Setup::ScriptFloat},
    {"rampAngle", Setup::ScriptAngle},
    {"obstacleKnockDownVertical", Setup::ScriptFloat},
    {"obstacleKnockDownHorizontal", Setup::ScriptFloat},
    {"obstacleKnockDownAngle", Setup::ScriptAngle},
    {"obstacleCrashOutThreshold", Setup::ScriptFloat},
    {"collectionWeights", Setup::ScriptCollectionWeights},
    {"raceHandicapFactor", Setup::ScriptFloat},
    {"jumpVertical", Setup::ScriptFloat},
    {"magnetGMod", Setup::ScriptFloat},
    {"dimensions", Setup::ScriptDimensions},
    {"collectpickupsfx", Setup::ScriptSound},
    {"chargesfx", Setup::ScriptSound},
    {"minesfx", Setup::ScriptSound},
};
// ScriptSound counts back from this number, so the three sound keywords must stay last in the
// table.
constexpr u32 kKeywordCount = std::size(kPickUpGlobalSetupKeywords);
MAVOKelScriptMethod s_pickUpGlobalSetupMethods[kKeywordCount + 1] = {};

constexpr f32 kPickUpGlobalSetupPi = 3.1415927f;

f32* const kValues[] = {
    &Setup::boostSpeedFactor,
    &Setup::boostAccelFactor,
    &Setup::boostTime,
    &Setup::chargeSpeed,
    &Setup::aftChargeSpeed,
    nullptr,  // chargeTexture
    &Setup::chargeSize,
    &Setup::chargeTime,
    &Setup::laneLockTime,
    &Setup::pickupRespawnDelay,
    &Setup::paddleUpDelay,
    &Setup::sheildTime,
    &Setup::spikeTime,
    &Setup::rampVertical,
    &Setup::rampHorizontal,
    &Setup::rampAngle,
    &Setup::obstacleKnockDownVertical,
    &Setup::obstacleKnockDownHorizontal,
    &Setup::obstacleKnockDownAngle,
    &Setup::obstacleCrashOutThreshold,
    nullptr,  // collectionWeights
    &Setup::raceHandicapFactor,
    &Setup::jumpVertical,
    &Setup::magnetGMod,
    nullptr,  // dimensions
    nullptr,  // collectpickupsfx
    nullptr,  // chargesfx
    nullptr,  // minesfx
};
// Catches a keyword added without its slot in the value list, but not two slots in the wrong
// order, which would send values to the wrong setting.
static_assert(std::size(kValues) == kKeywordCount);

// An entry that lies before the table wraps to a huge unsigned number, so the callers' single
// upper-bound test refuses it as well.
u32 EntryIndex(const MAVOKelScriptMethod* entry) { return static_cast<u32>(entry - s_pickUpGlobalSetupMethods); }

}  // namespace

// A row is a power-up kind and a column a race place. Row 0 is all zero, so kind 0 has no share;
// column 0 adds up to 20, of which kinds 4 and 6 hold 8 each.
const f32 CZMPickUpGlobalSetup::kDefaultWeights[kWeightRows][kWeightColumns] = {
    {0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 1, 1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6, 7, 8},
    {8, 7, 6, 5, 4, 3, 2, 1}, {1, 2, 3, 4, 4, 3, 2, 1}, {8, 7, 6, 5, 4, 3, 2, 1},
};

// The live table that scripts overwrite. It starts with the same numbers as kDefaultWeights so
// that draws work before any reset; a change to one must be made in the other.
f32 CZMPickUpGlobalSetup::collectionWeights[kWeightRows][kWeightColumns] = {
    {0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 1, 1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6, 7, 8},
    {8, 7, 6, 5, 4, 3, 2, 1}, {1, 2, 3, 4, 4, 3, 2, 1}, {8, 7, 6, 5, 4, 3, 2, 1},
};

// Built on first call, so it is ready even if other static initialisers ask for it; handlers and
// ResetTuning assign through the reference.
CMAVOString& CZMPickUpGlobalSetup::ChargeTexture() {
  static CMAVOString texture("data\\CarEffects\\spike_FX");
  return texture;
}

ZMTuningSound& CZMPickUpGlobalSetup::CollectPickUpSound() {
  static ZMTuningSound sound;
  return sound;
}

ZMTuningSound& CZMPickUpGlobalSetup::ChargeSound() {
  static ZMTuningSound sound;
  return sound;
}

ZMTuningSound& CZMPickUpGlobalSetup::MineSound() {
  static ZMTuningSound sound;
  return sound;
}

MAVO_DEFINE_CREATE(CZMPickUpGlobalSetup)

void CZMPickUpGlobalSetup::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, s_pickUpGlobalSetupMethods);
}

void CZMPickUpGlobalSetup::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_pickUpGlobalSetupMethods, kPickUpGlobalSetupKeywords);
}

CZMPickUpGlobalSetup::CZMPickUpGlobalSetup(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  enablestage = 0;
}

namespace {
// A queue of preset draws: count is how many are stored, next is the one to use. Once next reaches
// count, draws are random again.
s32 s_fixedDraws[CZMPickUpGlobalSetup::kMaxFixedDraws];
u32 s_fixedDrawCount = 0;
u32 s_fixedDrawNext = 0;
}  // namespace

// Replaces the whole queue; null just empties it. Copying stops at the first value outside 1 to
// 100, so {50, 0, 20} stores only 50, and values past kMaxFixedDraws are dropped.
void CZMPickUpGlobalSetup::SetFixedDraws(const s32* draws, u32 count) {
  s_fixedDrawCount = 0;
  s_fixedDrawNext = 0;
  if (draws == nullptr) return;
  for (u32 i = 0; i < count && i < kMaxFixedDraws; ++i) {
    if (draws[i] < 1 || draws[i] > 100) break;
    s_fixedDraws[s_fixedDrawCount++] = draws[i];
  }
}

// Walks down one column, taking each weight off the draw until the rest fits in a row. Place 0
// with r = 50: the sum is 20, so v = 10; rows 1 to 3 take 1 each, the remaining 7 is not above row
// 4's weight of 8, and kind 4 is the result.
s32 CZMPickUpGlobalSetup::PickPowerUp(u32 place) {
  const u32 column = place > 7 ? 7 : place;
  f32 sum = 0.0f;
  for (s32 row = 0; row < kWeightRows; ++row) sum += collectionWeights[row][column];
  // The random number is taken even when a preset draw replaces it, so the generator advances
  // equally either way.
  s32 r = OSRandom() % 100 + 1;
  if (s_fixedDrawNext < s_fixedDrawCount) r = s_fixedDraws[s_fixedDrawNext++];
  f32 v = static_cast<f32>(r) * sum / 100.0f;
  s32 kind = 0;
  // Row 6 takes whatever remains.
  while (kind < kWeightRows - 1 && v > collectionWeights[kind][column]) {
    v -= collectionWeights[kind][column];
    ++kind;
  }
  // Kind 0 is never handed out. It comes up when row 0 has been given weight or when the column
  // sums to zero, and kind 3 stands in for it.
  return kind >= 1 ? kind : 3;
}

// The array stays sorted by category without duplicates. A missing category is inserted with sizes
// of 1; null means only that the array could not grow. The returned pointer is good until the next
// insertion or ResetTuning, since records may shift or move.
ZMCategoryDimensions* CZMPickUpGlobalSetup::FindOrInsertCategory(s32 category) {
  // The first record whose key is not below the category.
  s32 low = 0;
  s32 high = ms_categoryCount;
  while (low < high) {
    const s32 middle = low + (high - low) / 2;
    if (ms_categories[middle].category < category) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low < ms_categoryCount && ms_categories[low].category == category) return &ms_categories[low];
  if (ms_categoryCount == ms_categoryCapacity) {
    // Capacity goes 0, 1, 2, 4, 8 and so on; the old array is kept intact until the new one has
    // been allocated.
    const s32 capacity = ms_categoryCount > 1 ? ms_categoryCount * 2 : ms_categoryCount + 1;
    auto* grown = MAVO_NEW_ARRAY(ZMCategoryDimensions, u32(capacity));
    if (grown == nullptr) return nullptr;
    for (s32 i = 0; i < ms_categoryCount; ++i) grown[i] = ms_categories[i];
    MAVODeleteArray(ms_categories);
    ms_categories = grown;
    ms_categoryCapacity = capacity;
  }
  // Shifts from the end downwards so that no record is overwritten before it is copied. With keys
  // 1 and 3, inserting 2 moves 3 to slot 2 and frees slot 1.
  for (s32 i = ms_categoryCount; i > low; --i) ms_categories[i] = ms_categories[i - 1];
  ms_categories[low] = {category, 1.0f, 1.0f, 1.0f};
  ++ms_categoryCount;
  return &ms_categories[low];
}

// In a record x is the width, y the length and z the height. Asking for an unknown category adds
// it to the array.
f32 CZMPickUpGlobalSetup::GetCategoryWidth(s32 category) {
  const ZMCategoryDimensions* record = FindOrInsertCategory(category);
  return record != nullptr ? record->x : 1.0f;
}

f32 CZMPickUpGlobalSetup::GetCategoryLength(s32 category) {
  const ZMCategoryDimensions* record = FindOrInsertCategory(category);
  return record != nullptr ? record->y : 1.0f;
}

f32 CZMPickUpGlobalSetup::GetCategoryHeight(s32 category) {
  const ZMCategoryDimensions* record = FindOrInsertCategory(category);
  return record != nullptr ? record->z : 1.0f;
}

void CZMPickUpGlobalSetup::ResetTuning() {
  boostSpeedFactor = 1.5f;
  boostAccelFactor = 1.5f;
  boostTime = 300.0f;
  chargeSpeed = 4.0f;
  aftChargeSpeed = 2.0f;
  ChargeTexture() = CMAVOString("data\\CarEffects\\spike_FX");
  chargeSize = 10.0f;
  chargeTime = 300.0f;
  laneLockTime = 300.0f;
  pickupRespawnDelay = 60.0f;
  paddleUpDelay = 300.0f;
  sheildTime = 300.0f;
  spikeTime = 1800.0f;
  rampVertical = 0.5f;
  rampHorizontal = 0.5f;
  // Angles are kept in radians: this is 22.5 degrees, and the knock-down angle below is 11.25.
  rampAngle = 0.39269909f;
  obstacleKnockDownVertical = 0.2f;
  obstacleKnockDownHorizontal = 0.8f;
  obstacleKnockDownAngle = 0.19634955f;
  obstacleCrashOutThreshold = 0.75f;
  raceHandicapFactor = 0.1f;
  jumpVertical = 0.375f;
  magnetGMod = 0.0f;
  for (s32 row = 0; row < kWeightRows; ++row) {
    for (s32 column = 0; column < kWeightColumns; ++column)
      collectionWeights[row][column] = kDefaultWeights[row][column];
  }
  MAVODeleteArray(ms_categories);
  // The pointer, count and capacity are cleared together, so the next lookup allocates afresh
  // instead of using freed memory.
  ms_categories = nullptr;
  ms_categoryCount = 0;
  ms_categoryCapacity = 0;
  CollectPickUpSound() = ZMTuningSound();
  ChargeSound() = ZMTuningSound();
  MineSound() = ZMTuningSound();
}

// ---- Keywords ---------------------------------------------------------------------------

int CZMPickUpGlobalSetup::ScriptFloat(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry) {
  // The number is read before the index test, so it is consumed from the script even if no value
  // takes it.
  const f32 value = reader->ReadFloat();
  const u32 index = EntryIndex(entry);
  if (index < kKeywordCount && kValues[index] != nullptr) *kValues[index] = value;
  return 1;
}

int CZMPickUpGlobalSetup::ScriptAngle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry) {
  const f32 degrees = reader->ReadFloat();
  const u32 index = EntryIndex(entry);
  // Scripts give degrees: 45 is stored as about 0.785.
  if (index < kKeywordCount && kValues[index] != nullptr) *kValues[index] = degrees / 180.0f * kPickUpGlobalSetupPi;
  return 1;
}

int CZMPickUpGlobalSetup::ScriptChargeTexture(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString texture;
  reader->ReadString(texture);
  ChargeTexture() = texture;
  return 1;
}

int CZMPickUpGlobalSetup::ScriptCollectionWeights(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  const s32 row = reader->ReadInt();
  // The weights are read into a local array ahead of the row check, so a refused row still uses up
  // its numbers and a failed read leaves the table as it was.
  f32 weights[kWeightColumns];
  if (!CZMTrackObject::ReadNumbers(reader, weights, kWeightColumns, true)) return 1;
  // The table has seven rows: any other row is refused whole.
  if (row < 0 || row >= kWeightRows) {
    reader->ReportError(reader->LastToken(), "a collection weight row 0 to 6");
    return 1;
  }
  for (s32 column = 0; column < kWeightColumns; ++column) collectionWeights[row][column] = weights[column];
  return 1;
}

int CZMPickUpGlobalSetup::ScriptDimensions(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  const s32 category = reader->ReadInt();
  f32 size[3];
  if (!CZMTrackObject::ReadNumbers(reader, size, 3, true)) return 1;
  // The sizes come in the order width, length, height. Repeating a category overwrites its record,
  // and no record is made when the numbers fail to read.
  if (ZMCategoryDimensions* record = FindOrInsertCategory(category)) {
    record->x = size[0];
    record->y = size[1];
    record->z = size[2];
  }
  return 1;
}

int CZMPickUpGlobalSetup::ScriptSound(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry) {
  // Filled locally and copied only once complete, so a failed read keeps the previous sound.
  ZMTuningSound sound;
  reader->ReadString(sound.name);
  f32 values[3];
  if (!CZMTrackObject::ReadNumbers(reader, values, 3, true)) return 1;
  sound.volume = values[0];
  sound.minRange = values[1];
  sound.maxRange = values[2];
  const u32 index = EntryIndex(entry);
  // With 28 keywords, index 25 is the collect sound and 26 the charge sound; any other index lands
  // on the mine sound.
  ZMTuningSound& target = index == kKeywordCount - 3   ? CollectPickUpSound()
                          : index == kKeywordCount - 2 ? ChargeSound()
                                                       : MineSound();
  target = sound;
  return 1;
}
