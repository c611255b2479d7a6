/*
 * Runs the page that ends a race: waits for the cars to finish, fills the results table, then
 * leads on to standings, best-lap records or the way out. PreStage1 drives it each frame: a
 * restart phase resets the page, SetUp takes one row per live car, Finish stamps places and times,
 * and ShowPage slides the panel in and moves on when its timer runs out. The rows are the shared
 * data: Finish fills them, the table and standings read them, and the standings reorder them.
 * subState picks the page, while displayTimer and startDelay pace it. A time trial goes through
 * UpdateRecords instead, which ends in the Retry/Quit box.
 */
#include "game/VellHUD/ZarminResults.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "NiMain/NiColorRGBA.h"
#include "engine/Controller/MAVOPadEventDispatcher.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/Gui/MAVOStringManager.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOTempLocalHeap.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "game/CarAI/czmplugincarai.h"
#include "game/LoadSave/CMAVONameEntry.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/VellHUD/ZMChampionshipResults.h"
#include "game/VellHUD/ZMCredits.h"
#include "game/VellHUD/ZMFadeEffect.h"
#include "game/VellHUD/ZarminHUD.h"
#include "game/VellHUD/ZarminResultsInternal.h"
#include "game/cars/czmplugincarpcont.h"
#include "game/cars/zmcar.h"
#include "game/core/ZMDataList.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"
#include "game/core/ZMRaceRuleBase.h"

using namespace ZarminResultsDetail;

// Indexed by place - 1, so place 2 earns 3 points and places from 4 on earn none. PointsForPlace
// does the range check.
const s32 ZarminResults::kPointsByPlace[kPlacePoints] = {5, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0};

namespace ZarminResultsDetail {

// Sixty steps make one unit of the page's timers, so a frame of 2 steps takes 1/30 off them.
f32 FrameStep() { return CMAVONDLInterface::Get()->scaledFrameSteps / 60.0f; }

CMAVOGUI* ZarminResultsAsGUI(CMAVOKel* object) {
  return object != nullptr && object->IsA(CMAVOGUI::ms_classId) ? static_cast<CMAVOGUI*>(object) : nullptr;
}

// Class id 0 means that the class is not registered; the lookup is then not tried and the answer
// is null.
CMAVOGUI* FirstLiveGUI(const char* name) {
  if (CMAVOGUI::ms_classId == 0) return nullptr;
  return ZarminResultsAsGUI(CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(name), CMAVOGUI::ms_classId, 1));
}

CMAVOGUIText* ZarminResultsAsText(CMAVOGUI* item) {
  return item != nullptr && item->IsA(CMAVOGUIText::ms_classId) ? static_cast<CMAVOGUIText*>(item) : nullptr;
}

// Takes null, so that callers can pass the result of a name lookup straight in; Refresh and
// ZarminResultsSetPlainText do the same.
void ZarminResultsShow(CMAVOGUI* item, bool visible) {
  if (item != nullptr) item->SetVisible(visible);
}

void Refresh(CMAVOGUI* item) {
  if (item == nullptr) return;
  item->Update();
  item->UpdateScreenRect();
}

// A text key on the item is cleared before the plain text is set, so the item does not hold both.
// Items that are no text items are left alone.
void ZarminResultsSetPlainText(CMAVOGUI* item, const char* text) {
  CMAVOGUIText* t = ZarminResultsAsText(item);
  if (t == nullptr) return;
  if (t->GetKey().Length() != 0) t->SetTextKey(nullptr);
  t->SetText(text);
}

u32 ZarminResultsCountLive(u32 classId, int withSubclasses) {
  if (classId == 0) return 0;
  CMAVOKelInstanceIterator it(classId, withSubclasses);
  u32 count = 0;
  while (it.Next() != nullptr) ++count;
  return count;
}

}  // namespace ZarminResultsDetail

namespace {

// Computer cars are written in white, human rows in yellow; FillRowItem chooses by the row's human
// flag.
const NiColorRGBA kComputerColour(1.0f, 1.0f, 1.0f, 1.0f);
const NiColorRGBA kHumanColour(1.0f, 1.0f, 0.0f, 1.0f);

CMAVOGUI* ZarminResultsFindGUIIn(CMAVOKel* under, const char* name) {
  return under != nullptr ? ZarminResultsAsGUI(under->FindByName(CMAVOString(name))) : nullptr;
}

void SetTextColour(CMAVOGUI* item, const NiColorRGBA& colour) {
  if (CMAVOGUIText* t = ZarminResultsAsText(item)) t->SetColour(colour, 4);
}

// A rectangle's extent as an unsigned whole number; below 0 counts as 0.
s32 WholeExtent(f32 value) { return value > 0.0f ? static_cast<s32>(std::min(value, 1e9f)) : 0; }

CMAVOKel* ZarminResultsFirstLive(u32 classId) {
  return classId != 0 ? CMAVOKelRegistrationManager::Get()->FindFirst(classId, 1) : nullptr;
}

CMAVONameEntry* FirstNameEntry() {
  return static_cast<CMAVONameEntry*>(ZarminResultsFirstLive(CMAVONameEntry::ms_classId));
}

// The best lap of the first car, in seconds; -1 without a car.
f32 BestLap() {
  // A car that has completed no lap also yields -1, so callers have to test for a time above 0
  // before they treat the answer as a lap.
  const auto* car = static_cast<const CZMCar*>(ZarminResultsFirstLive(CZMCar::ms_classId));
  return car != nullptr ? car->bestLapTime : -1.0f;
}

// A record line's time in hundredths (value 1).
s32 LineTime(const CZMDataItem* line) { return line->values.GetInt(1); }

// Writes a line's time and holder; a line too short for a time gets the
// value slots first.
void SetLine(CZMDataItem* line, s32 hundredths, const CMAVOString& holder) {
  while (line->values.GetCount() < 2) {
    // AddInt answering 0 means that no slot was added; without the break a failing add would loop
    // forever.
    if (line->values.AddInt(0) == 0) break;
  }
  // Only value 1 is written. Value 0 keeps what it held, or the 0 just added to a line that was
  // too short.
  line->values.SetInt(hundredths, 1);
  line->name = holder;
}

void DeleteEveryLive(u32 classId) {
  // Searches afresh after each delete instead of walking an iterator over objects that are being
  // removed. The loop ends because a deleted object is no longer found.
  if (classId == 0) return;
  while (CMAVOKel* object = CMAVOKelRegistrationManager::Get()->FindFirst(classId, 1)) delete object;
}

}  // namespace

// ---- Rows -------------------------------------------------------------------------------------

CZMCar* ZarminResultRow::GetCar() const { return car != nullptr ? static_cast<CZMCar*>(car->GetTarget()) : nullptr; }

// ---- Class ------------------------------------------------------------------------------------

MAVO_DEFINE_CREATE(ZarminResults)

void ZarminResults::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

ZarminResults* ZarminResults::Find() {
  if (ms_classId == 0) return nullptr;
  return static_cast<ZarminResults*>(CMAVOKelRegistrationManager::Get()->FindFirst(ms_classId, 1));
}

ZarminResults::ZarminResults(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  // PreStage1 does all the page's frame work, so this stage has to stay enabled until the page is
  // done; ShowPage sets it to 0 when the race is left.
  enablestage = MAVO_PRESTAGE1;
  // The Retry/Quit box sends its answers to the object of its event
  // target's name: the page has one unless its script gives another.
  name = CMAVOString("ZarminResults");
  // The panel may not exist yet. m_panel then stays null and SetUp searches again on each of its
  // tries.
  if (CMAVOGUI* panel = FirstLiveGUI("results")) m_panel = CreateReference(panel);
}

ZarminResults::~ZarminResults() {
  // Looked up by name rather than through m_panel, so a panel that this page never linked is
  // hidden too.
  ZarminResultsShow(FirstLiveGUI("results"), false);
  DeleteRows();
  delete m_panel;
  delete m_context;
}

CMAVOGUI* ZarminResults::GetResultsPanel() const {
  return m_panel != nullptr ? static_cast<CMAVOGUI*>(m_panel->GetTarget()) : nullptr;
}

CZMContextGame* ZarminResults::GetContext() const {
  return m_context != nullptr ? static_cast<CZMContextGame*>(m_context->GetTarget()) : nullptr;
}

u32 ZarminResults::RaceType() const {
  const CZMContextGame* context = GetContext();
  return context != nullptr ? context->GetRaceType() : 0;
}

u32 ZarminResults::RaceNumber() const {
  const CZMContextGame* context = GetContext();
  return context != nullptr ? context->raceNumber : 0;
}

// Answers 0 without a context, as RaceNumber does, so the two then compare equal.
u32 ZarminResults::RaceCount() const {
  const CZMContextGame* context = GetContext();
  return context != nullptr ? CZMInfo::GetChampionshipRaceCount(context->championshipId) : 0;
}

void ZarminResults::SetPhase(u32 phase) {
  if (CZMContextGame* context = GetContext()) context->phase = phase;
}

// Each row owns the car reference made in SetUp, so those go before the array. rowCount is needed
// for the loop and is left as it was: the caller has to set it anew before the rows are used
// again.
void ZarminResults::DeleteRows() {
  if (rows == nullptr) return;
  for (u32 i = 0; i < rowCount; ++i) delete rows[i].car;
  MAVODeleteArray(rows);
  rows = nullptr;
}

// Turns a three-way compare into the "less than" that the sort needs. The sort is stable, so rows
// that compare equal keep their order. Row indexes change here, so nothing that pairs a row with
// an outside slot by index may follow.
void ZarminResults::SortRows(int (*compare)(const ZarminResultRow&, const ZarminResultRow&)) {
  if (rows == nullptr) return;
  std::stable_sort(rows, rows + rowCount,
                   [compare](const ZarminResultRow& a, const ZarminResultRow& b) { return compare(a, b) < 0; });
}

CMAVOGUI* ZarminResults::RowItem(u32 n) const {
  // Row items count from 1: n = 3 looks for "handle3" under the panel. A number out of range gives
  // null, which FillRowItem ignores.
  if (n < 1 || n > kRowItems) return nullptr;
  char itemName[16];
  std::snprintf(itemName, sizeof itemName, "handle%u", n);
  return ZarminResultsFindGUIIn(GetResultsPanel(), itemName);
}

// ---- Shared helpers ---------------------------------------------------------------------------

int ZarminResults::ComparePoints(const ZarminResultRow& a, const ZarminResultRow& b) {
  // More points sort first: with a at 5 and b at 8 the answer is 1, which puts b ahead. On equal
  // points a human row goes before a computer row.
  if (a.points != b.points) return b.points > a.points ? 1 : -1;
  if ((a.human != 0) != (b.human != 0)) return b.human != 0 ? 1 : -1;
  return 0;
}

int ZarminResults::ComparePlace(const ZarminResultRow& a, const ZarminResultRow& b) {
  // Lower places come first, and a row still without a place (0) sorts before place 1.
  return a.place < b.place ? -1 : (a.place > b.place ? 1 : 0);
}

bool ZarminResults::HasCarFinished(const CZMCar* car) { return ZarminHUD::HasCarFinished(car); }

void ZarminResults::RemovePadInput() {
  DeleteEveryLive(CMAVOPadEventDispatcher::ms_classId);
  DeleteEveryLive(CMAVOPadMapper::ms_classId);
}

const char* ZarminResults::LookupText(const char* key) {
  // The answer is an empty string rather than null whenever the key, the manager or the text is
  // lacking, so callers can format or compare it directly.
  if (key == nullptr || CMAVOStringManager::ms_classId == 0) return "";
  auto* manager = static_cast<CMAVOStringManager*>(
      CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("StringManager"), CMAVOStringManager::ms_classId, 1));
  if (manager == nullptr) return "";
  const char* text = manager->Find(key);
  return text != nullptr ? text : "";
}

s32 ZarminResults::PointsForPlace(s32 place) {
  return place >= 1 && place <= static_cast<s32>(kPlacePoints) ? kPointsByPlace[place - 1] : 0;
}

bool ZarminResults::RowText(const ZarminResultRow& row, char* out, u32 size) const {
  // A false answer leaves the buffer untouched, also when a human's car or its pad controller has
  // gone. FillRowItem then leaves the item's text as it is.
  if (out == nullptr || size == 0) return false;
  const char* carText = LookupText(row.name);
  if (row.human == 0) {
    std::snprintf(out, size, "%s", carText);
    return true;
  }
  CZMCar* car = row.GetCar();
  CMAVOKel* found = car != nullptr && CZMPluginCarPCont::ms_classId != 0
                        ? car->FindChildByClass(CZMPluginCarPCont::ms_classId)
                        : nullptr;
  if (found == nullptr) return false;
  const char* label = LookupText(static_cast<CZMPluginCarPCont*>(found)->controllerName.c_str());
  // The ports that play, in port order; the label of the n-th human
  // becomes the name of its port.
  u32 ports[4] = {0, 0, 0, 0};
  u32 count = 0;
  for (u32 pad = 0; pad < 4; ++pad) {
    // Packs the playing pads to the front. With pads 0 and 2 playing, ports becomes {0, 2, 0, 0}
    // and count ends at 2.
    if (ZarminHUD::IsPadPlaying(pad)) ports[count++] = pad;
  }
  static const char* const kPlayers[4] = {"Player 1", "Player 2", "Player 3", "Player 4"};
  // With ports {0, 2, 0, 0} the label "Player 2" gives nth = 1, port 2 lies within 1 to 3, and the
  // label becomes "Player 3". An unfilled entry is 0 and fails the lower bound for the second and
  // third player, so their label stays. "Player 4" needs no step, since a fourth playing pad can
  // only be port 3.
  for (u32 nth = 0; nth < 3; ++nth) {
    if (std::strcmp(label, kPlayers[nth]) != 0) continue;
    // "Player n" may move to the ports from n - 1 up to n + 1 (at most 4).
    if (ports[nth] >= nth && ports[nth] <= std::min(nth + 2, 3u)) label = LookupText(kPlayers[ports[nth]]);
    break;
  }
  // Comes after the port step and overrides it: a lone player is not numbered, whichever pad is
  // used.
  if (CZMGameStatus::GetNumberOfPlayers() == 1) label = LookupText("Player");
  std::snprintf(out, size, "%s - %s", label, carText);
  return true;
}

void ZarminResults::OpenRetryQuitBox() {
  // The returned id stands for the Quit answer and the id after it for Retry; OnEvent relies on
  // that order.
  messageBoxId = OpenMessageBox("RetryT", "RetryM", "Quit", "Retry", this, 0, 0, nullptr);
  // Set even when no box came up, which keeps UpdateRecords from trying to open another one every
  // frame.
  messageBoxOpen = 1;
  // No box to answer: the race ends as Quit would end it.
  if (messageBoxId == 0) SetPhase(CMAVOKel::StateIdA());
}

void ZarminResults::AssignPlace(u32 player) {
  // A player who has a number keeps it; 0 means none yet. With ffaPlaces {0, 1, 0, 0}, player 4
  // gets 2, and a second call for player 4 changes nothing.
  if (player < 1 || player > 4 || ffaPlaces[player - 1] != 0) return;
  s8 highest = 0;
  for (s8 number : ffaPlaces) highest = std::max(highest, number);
  ffaPlaces[player - 1] = static_cast<s8>(highest + 1);
}

// ---- Best-lap records ------------------------------------------------------------------------

u32 ZarminResults::RecordKey() const {
  const CZMGameStatus* status = CZMGameStatus::Get();
  const CZMContextGame* context = GetContext();
  if (status == nullptr || context == nullptr) return 0;
  // Voltage 2, championship 3 and race 4 give 2304. Keys stay distinct only while the championship
  // id is below 10 and the race number below 100. 0 stands for no status or no context.
  return status->voltage * 1000u + context->championshipId * 100u + context->raceNumber;
}

u32 ZarminResults::FindRecordLines(CZMDataItem* lines[kRecordLines]) const {
  return CZMGameStatus::FindBestLapLines(RecordKey(), lines, kRecordLines);
}

void ZarminResults::UpdateRecords() {
  // An open box ends the record steps. Before that, CheckRecord runs until it opens the name
  // entry, and TakeRecordName then polls once a frame until there is a name.
  if (messageBoxOpen != 0) return;
  if (nameEntryOpen == 0) {
    CheckRecord();
  } else {
    TakeRecordName();
  }
}

void ZarminResults::CheckRecord() {
  CZMDataItem* lines[kRecordLines] = {};
  const u32 count = FindRecordLines(lines);
  const f32 lap = BestLap();
  // No lap completed (-1) or a lap time that is no time at all is never a
  // record.
  if (count == 0 || CZMGameStatus::GetCheat(kGameSpeedCheat) != 0 || !std::isfinite(lap) || lap <= 0.0f) {
    OpenRetryQuitBox();
    return;
  }
  // The old times are copied first because the shift below overwrites the lines while it still
  // needs them.
  s32 times[kRecordLines] = {};
  for (u32 i = 0; i < count; ++i) times[i] = LineTime(lines[i]);
  u32 slot = 0;
  for (u32 i = 0; i < count && slot == 0; ++i) {
    if (lap < static_cast<f32>(times[i]) / 100.0f) slot = i + 1;
  }
  if (slot == 0) {
    OpenRetryQuitBox();
    return;
  }
  // The lines below the new record move down one; the last one's record is
  // dropped.
  for (u32 i = count - 1; i >= slot; --i) SetLine(lines[i], times[i - 1], lines[i - 1]->name);
  // The table has already changed through the shift, so it is marked here and not only when the
  // name arrives.
  if (CZMGameStatus* status = CZMGameStatus::Get()) status->unsavedChanges = 1;
  // Kept across frames while the name is typed. Until WriteRecord uses it, the line at this slot
  // still shows the old time and holder.
  newRecordSlot = static_cast<s8>(slot);
  // Sends the next UpdateRecords to TakeRecordName; without it the lap would be checked again and
  // the lines shifted once more.
  nameEntryOpen = 1;
  CMAVONameEntry* entry = FirstNameEntry();
  // Without a name entry the record is the default name's at once.
  if (entry == nullptr) {
    TakeRecordName();
    return;
  }
  entry->Open();
}

void ZarminResults::TakeRecordName() {
  CMAVONameEntry* entry = FirstNameEntry();
  CMAVOString holder(kDefaultRecordName);
  if (entry != nullptr) {
    // The cancel flag is read and cleared in one go, so that it cannot count against a later
    // entry.
    const bool cancelled = entry->cancelled != 0;
    entry->cancelled = 0;
    // Still typing: nothing is written and the next frame asks again.
    if (entry->done == 0 && !cancelled) return;
    // Without its page the entry has no name to give: the record keeps the
    // default name rather than "none", and the entry is done with.
    CMAVOString typed;
    if (!entry->TryTakeName(&typed)) entry->done = 0;
    // A cancelled entry or an empty name leaves the default holder in place.
    if (!cancelled && typed.Length() != 0) holder = typed;
  }
  const char* name = holder.c_str() != nullptr ? holder.c_str() : "";
  if (std::strcmp(name, kCheatName) == 0) CZMGameStatus::SetCheat(kNameCheat, 1);
  const bool credits = std::strcmp(name, kCreditsName) == 0;
  if (credits) {
    CZMFadeEffect::Get()->Fade("", 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, kCreditsFadeTime);
    // Only one credits object is made; one that is already live is left to run.
    if (CZMCredits::ms_classId != 0 && ZarminResultsFirstLive(CZMCredits::ms_classId) == nullptr) {
      CMAVOKelSystem::Get()->CreateObject(CZMCredits::ms_classId, this);
    }
  }
  // Also done on the way to the credits: the name that starts them is stored as the record's
  // holder like any other.
  WriteRecord(name);
  if (!credits) OpenRetryQuitBox();
  // On the credits way no box was opened, and this alone stops UpdateRecords from running the name
  // step again.
  messageBoxOpen = 1;
}

void ZarminResults::WriteRecord(const char* holder) {
  CZMDataItem* lines[kRecordLines] = {};
  // The lines are searched again instead of being kept from CheckRecord, since frames may have
  // passed while the name was typed.
  const u32 count = FindRecordLines(lines);
  const u32 slot = static_cast<u32>(newRecordSlot);
  // A line gone since the check (or a table grown shorter) takes nothing.
  if (slot >= 1 && slot <= count) {
    // Seconds become hundredths, the unit of the lines: 31.5 s is stored as 3150. The conversion
    // saturates instead of overflowing.
    SetLine(lines[slot - 1], ZMSaturate<s32>(BestLap() * 100.0f), CMAVOString(holder));
  }
  newRecordSlot = 0;
}

// ---- Events -----------------------------------------------------------------------------------

int ZarminResults::OnEvent(CAMAVOEvent* event) {
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  // Only the answers of this page's own box, while it is open.
  if (e->code != MAVO_GUI_CLICK || e->item == nullptr || messageBoxOpen == 0 || messageBoxId == 0) return 0;
  // The box's own id is the Quit answer.
  if (e->item->id == messageBoxId) {
    SetPhase(CMAVOKel::StateIdA());
    return 1;
  }
  if (e->item->id != messageBoxId + 1) return 0;
  CloseMessageBox();
  // The same state id makes PreStage1 call Restart when it comes in as the phase.
  SetPhase(CMAVOKel::StateIdB());
  // Every pad-driven car is the player's again; computer cars keep their
  // drivers.
  if (CZMCar::ms_classId != 0 && CZMPluginCarPCont::ms_classId != 0) {
    CMAVOKelInstanceIterator cars(CZMCar::ms_classId, 0);
    while (CMAVOKel* car = cars.Next()) {
      CMAVOKel* controller = car->FindChildByClass(CZMPluginCarPCont::ms_classId);
      // A car without a pad controller is a computer car and is passed over before its driver
      // could be deleted.
      if (controller == nullptr) continue;
      controller->SetEnableStage(MAVO_PRESTAGE1);
      if (CZMPluginCarAI::ms_classId == 0) continue;
      while (CMAVOKel* driver = car->FindChildByClass(CZMPluginCarAI::ms_classId)) delete driver;
    }
  }
  return 1;
}

// ---- The frame --------------------------------------------------------------------------------

void ZarminResults::Restart() {
  delete m_panel;
  m_panel = nullptr;
  if (CMAVOGUI* panel = FirstLiveGUI("results")) m_panel = CreateReference(panel);
  DeleteRows();
  rowCount = humanCount = 0;
  // Together with endPageState = 0 this makes the same PreStage1 call go on into SetUp, which
  // links the context and builds the rows again.
  state = kSetUpPending;
  shownFinished = 0;
  nameEntryOpen = messageBoxOpen = messageBoxId = 0;
  endPageState = 0;
  delete m_context;
  m_context = nullptr;
  subState = kRacing;
  for (s8& number : ffaPlaces) number = 0;
  displayTimer = startDelay = 0.0f;
}

void ZarminResults::ParkPanel() {
  CMAVOGUI* panel = GetResultsPanel();
  CMAVOKelChildList* parentList = panel != nullptr ? panel->GetParent() : nullptr;
  CMAVOGUI* parent = parentList != nullptr && parentList->IsObject()
                         ? ZarminResultsAsGUI(static_cast<CMAVOKel*>(parentList))
                         : nullptr;
  // The panel is sized from its parent, so without a GUI parent it is neither hidden nor moved.
  if (parent == nullptr) return;
  panel->SetVisible(false);
  // Drops the fraction, 639.7 becoming 639, and turns a negative or NaN extent into 0 before the
  // margins are taken off.
  const s32 width = WholeExtent(parent->rectposition.w);
  const s32 height = WholeExtent(parent->rectposition.h);
  panel->rectposition.x = static_cast<f32>(kMargin);
  // Puts the panel's top at the parent's bottom edge, for example y = 480 under a parent 480 high.
  // ShowPage slides it up from there.
  panel->rectposition.y = static_cast<f32>(height);
  panel->rectposition.w = static_cast<f32>(std::max(width - 2 * kMargin, 0));
  panel->rectposition.h = static_cast<f32>(std::max(height - 2 * kMargin, 0));
}

// Answers MAVO_STAGE_SKIP_CHILDREN as long as the panel, its GUI parent or the race context is
// lacking. state then stays pending and PreStage1 tries again next frame, so every step here has
// to bear being repeated.
int ZarminResults::SetUp() {
  delete m_context;
  m_context = nullptr;
  if (CMAVOKel* context = CZMContextGame::ms_classId != 0
                              ? CMAVOKelRegistrationManager::Get()->FindFirst(CZMContextGame::ms_classId, 1)
                              : nullptr) {
    m_context = CreateReference(context);
  }
  {
    CMAVOTempLocalHeap heap;
    CZMFadeEffect::Get();
  }
  CMAVOGUI* panel = GetResultsPanel();
  if (panel == nullptr) {
    // A panel made after this page: looked for again on every try.
    delete m_panel;
    m_panel = nullptr;
    if ((panel = FirstLiveGUI("results")) == nullptr) return MAVO_STAGE_SKIP_CHILDREN;
    m_panel = CreateReference(panel);
  }
  for (u32 n = 1; n <= 4; ++n) {
    CMAVOGUI* row = RowItem(n);
    if (row == nullptr) continue;
    for (const char* text : {"carname_text", "time_text", "points_text"}) {
      CMAVOGUI* item = ZarminResultsFindGUIIn(row, text);
      Refresh(item);
      ZarminResultsShow(item, false);
    }
  }
  CMAVOKelChildList* parent = panel->GetParent();
  if (parent == nullptr || !parent->IsObject() || ZarminResultsAsGUI(static_cast<CMAVOKel*>(parent)) == nullptr ||
      GetContext() == nullptr) {
    return MAVO_STAGE_SKIP_CHILDREN;
  }
  ParkPanel();
  // Has to come before the new count: DeleteRows frees one reference for each of the old rowCount
  // rows.
  DeleteRows();
  // Counts with the same class and the same "no subclasses" flag as the iterator below, so that
  // the number of rows matches the cars it yields.
  rowCount = ZarminResultsCountLive(CZMCar::ms_classId, 0);
  humanCount = 0;
  if (rowCount != 0) rows = MAVO_NEW_ARRAY(ZarminResultRow, rowCount);
  // With no cars, or a failed allocation, rowCount is 0 and the loops over the rows do nothing.
  if (rows == nullptr) rowCount = 0;
  if (rowCount != 0) {
    CMAVOKelInstanceIterator cars(CZMCar::ms_classId, 0);
    for (u32 i = 0; i < rowCount; ++i) {
      CMAVOKel* car = cars.Next();
      if (car == nullptr) break;
      ZarminResultRow& row = rows[i];
      row.car = CreateReference(car);
      std::snprintf(row.name, sizeof row.name, "%s", car->name.c_str() != nullptr ? car->name.c_str() : "");
      // A time of -1 and a place of 0 mean "not taken yet"; Finish fills each of them once the car
      // has finished.
      row.time = -1.0f;
      row.place = 0;
      // A car counts as human when it has a pad controller child at this moment; the flag is not
      // looked at again later in the race.
      row.human = CZMPluginCarPCont::ms_classId != 0 && car->FindChildByClass(CZMPluginCarPCont::ms_classId) != nullptr;
      if (row.human != 0) ++humanCount;
    }
  }
  state = kRunning;
  return MAVO_STAGE_CONTINUE;
}

int ZarminResults::PreStage1(u32 phase) {
  // Comes first, so that a restart also gets out of the end pages and the new race is set up
  // within this call.
  if (phase == CMAVOKel::StateIdB()) Restart();
  // Once the end pages are up they take the whole frame, and the race steps below no longer run.
  if (endPageState != 0) {
    const CZMContextGame* context = GetContext();
    if (context != nullptr && context->GetRaceType() == ZM_RACETYPE_FREEFORALL) return UpdateFreeForAllResults();
    const int result = UpdateEndPages();
    LayOutCongratulations();
    return result;
  }
  if (state == kSetUpPending) {
    if (const int result = SetUp(); result != MAVO_STAGE_CONTINUE) return result;
  }
  const u32 raceType = RaceType();
  // A demonstration has no player to show results to: the race context
  // ends it after its minute.
  if (raceType == ZM_RACETYPE_DEMO) return MAVO_STAGE_CONTINUE;
  // May run below 0, which is why the test for showing the page asks for 0 or less.
  if (startDelay != 0.0f) startDelay -= FrameStep();
  if (subState == kTimeTrialRecords) UpdateRecords();
  if (subState != kRacing && displayTimer != 0.0f && startDelay <= 0.0f) {
    // Stage results are 0 or more and end the frame here; -1 means that the page is still up, so
    // Finish runs as well and can place late cars.
    if (const int result = ShowPage(raceType); result >= 0) return result;
  }
  return Finish(raceType);
}

// Step of a page that is up; answers the update's result, or -1 to go on
// with the finishing step.
int ZarminResults::ShowPage(u32 raceType) {
  displayTimer -= FrameStep();
  for (const char* hud : {"hud#1", "hud#2", "hud#3"}) ZarminResultsShow(FirstLiveGUI(hud), false);
  if (CMAVOGUI* panel = GetResultsPanel()) {
    s32 y = static_cast<s32>(panel->rectposition.y);
    // Moves an eighth of the remaining way per frame, so the slide slows down near its end. A
    // panel 80 below kPanelTop moves up 10. The shift rounds down, so one only 3 below still moves
    // up 1 and reaches the top exactly.
    y += (kPanelTop - y) >> 3;
    panel->rectposition.y = static_cast<f32>(y);
    panel->SetVisible(true);
    Refresh(panel);
    panel->SetEnableStage(0);
  }
  // Nothing below happens before the page's time is up; each case then either leaves the page or
  // starts another one.
  if (displayTimer > 0.0f) return -1;
  switch (subState) {
    case kRaceResults:
      RemovePadInput();
      // Several players, or none, have no one place to stand on the
      // podium: the race is left.
      if (raceType == ZM_RACETYPE_SPECIAL || ZarminResultsCountLive(CZMPluginCarPCont::ms_classId, 1) != 1) {
        SetPhase(CMAVOKel::StateIdA());
      } else {
        CZMFadeEffect::Get()->FadeBlack("", 0.0f, 1.0f, kFadeTime);
        EnterResultsPhase(0);
      }
      // The timer has run out, so without this the same case would be entered again on the next
      // frame.
      SetEnableStage(0);
      return MAVO_STAGE_SKIP_CHILDREN;
    case kChampionshipRaceResults:
      subState = kStandings;
      // Sends the panel back below the edge, so that the standings slide in like the page before.
      ParkPanel();
      displayTimer = kStandingsTime;
      ShowChampionshipStandings();
      // RaceNumber counts from 1 and the flag from 0, so race 0 has to be kept out or the unsigned
      // index would wrap. This follows ShowChampionshipStandings because that gives a place to
      // rows still without one.
      if (raceType == ZM_RACETYPE_CHAMPIONSHIP && RaceNumber() >= 1) {
        if (CZMGameStatus* status = CZMGameStatus::Get()) {
          for (u32 i = 0; i < rowCount; ++i) {
            if (rows[i].human != 0) status->SetRaceFlag(RaceNumber() - 1, static_cast<u32>(rows[i].place));
          }
        }
      }
      return -1;
    case kStandings:
      // Race 2 of 4 goes on to the next race; only race 4 of 4 gets past this test to the end of
      // the championship.
      if (RaceNumber() != RaceCount()) {
        SetPhase(CZMContextGame::StateNextRace());
        SetEnableStage(0);
        return MAVO_STAGE_SKIP_CHILDREN;
      }
      if (raceType == ZM_RACETYPE_SPECIAL) {
        SetPhase(CMAVOKel::StateIdA());
        SetEnableStage(0);
        return MAVO_STAGE_SKIP_CHILDREN;
      }
      // PreStage1 turns to the end pages from the next frame on.
      endPageState = 1;
      return MAVO_STAGE_CONTINUE;
    default:
      return -1;
  }
}

int ZarminResults::Finish(u32 raceType) {
  const u32 tieRows = std::min(rowCount, 4u);
  for (u32 i = 0; i < rowCount; ++i) {
    ZarminResultRow& row = rows[i];
    CZMCar* car = row.GetCar();
    if (!HasCarFinished(car)) continue;
    // Taken once, in the first frame that sees the car finished, so later changes of its position
    // do not count. GetRacePosition counts from 0 and places from 1.
    if (row.place == 0) row.place = car->GetRacePosition() + 1;
    if (row.time == -1.0f) row.time = car->raceTime;
    if (row.human == 0 || row.time == -1.0f) continue;
    // A human tying another placed car's time takes the better place.
    for (u32 j = 0; j < tieRows; ++j) {
      ZarminResultRow& other = rows[j];
      // A human in place 2 with the same time as the car in place 1 swaps with it and becomes
      // first. Only exactly equal times tie, and only a worse place is traded for a better one.
      if (j == i || other.place == 0 || other.time != row.time || row.place <= other.place) continue;
      std::swap(row.place, other.place);
    }
  }
  u32 placedHumans = 0, finished = 0, present = 0;
  for (u32 i = 0; i < rowCount; ++i) {
    const CZMCar* car = rows[i].GetCar();
    if (rows[i].human != 0 && rows[i].place != 0) ++placedHumans;
    if (car != nullptr) ++present;
    if (HasCarFinished(car)) ++finished;
  }
  // The race is over for the page once every human has finished. A race
  // without a human car would meet that at once: it is over once every car
  // still in it has finished, so that the race shows until then.
  const bool over = humanCount != 0 ? placedHumans == humanCount : finished != 0 && finished == present;
  // displayTimer is still 0 only while no timed page has been started, so a page's timer is not
  // set again by later frames.
  if (displayTimer == 0.0f && over) {
    if (CZMSpecialRace* special = CZMGameStatus::GetCurrentSpecialRace()) {
      // Passes 1 when the finished cars are just the placed humans: one human and one finished car
      // give 1, while one human and three finished cars give 0, since computer cars came in before
      // the end.
      special->EndRace(placedHumans == finished ? 1 : 0);
    }
    ShowRaceResults(0);
    // Holds ShowPage back for a moment, so that the race stays in view before the panel slides in.
    startDelay = kStartDelay;
    if (raceType == ZM_RACETYPE_CHAMPIONSHIP) {
      subState = kChampionshipRaceResults;
      displayTimer = kChampionshipResultsTime;
    } else if (raceType == ZM_RACETYPE_TIMETRIAL) {
      // displayTimer is left at 0 here, so PreStage1 calls UpdateRecords and not ShowPage.
      subState = kTimeTrialRecords;
    } else {
      subState = kRaceResults;
      displayTimer = kRaceResultsTime;
    }
    return MAVO_STAGE_CONTINUE;
  }
  // Fills the table again when more cars have finished than it last showed, so that late cars get
  // their rows.
  if (static_cast<s32>(finished) > shownFinished && over) {
    // Capped because shownFinished is a signed byte, whose largest value is 127.
    shownFinished = static_cast<s8>(std::min(finished, 127u));
    ShowRaceResults(0);
  }
  return MAVO_STAGE_CONTINUE;
}

// ---- The race results table -------------------------------------------------------------------

void ZarminResults::SetTitle(const char* text) {
  ZarminResultsSetPlainText(ZarminResultsFindGUIIn(GetResultsPanel(), "raceresults_text"), text);
}

void ZarminResults::LayoutRows(int showTime) {
  const CZMContextGame* context = GetContext();
  // Without a race definition the count is 0 and every row found is hidden.
  const u32 carCount =
      context != nullptr && context->raceDefinition != nullptr ? context->raceDefinition->GetCarCount() : 0;
  const bool championship = RaceType() == ZM_RACETYPE_CHAMPIONSHIP;
  for (u32 n = 1; n <= kRowItems; ++n) {
    CMAVOGUI* row = RowItem(n);
    if (row == nullptr) continue;
    if (n > carCount) row->SetVisible(false);
    row->rectposition.y = 48.0f;
    row->rectposition.h = 32.0f;
    CMAVOGUI* position = ZarminResultsFindGUIIn(row, "position_icon");
    CMAVOGUI* time = ZarminResultsFindGUIIn(row, "time_icon");
    CMAVOGUI* points = ZarminResultsFindGUIIn(row, "points_icon");
    if (position != nullptr) position->rectposition.w = 32.0f;
    // The standings have no time column: its width goes to 0, and FillRowItem gets no time text.
    if (showTime == 0 && time != nullptr) {
      time->rectposition.w = 0.0f;
      time->SetEnableStage(0);
      time->rectalign.left = -2.0f;
    }
    if (!championship) ZarminResultsShow(points, false);
    if (CMAVOGUI* carName = ZarminResultsFindGUIIn(row, "carname_icon")) carName->rectposition.w = 256.0f;
    // Blanks the old name, so a row that is not filled afterwards does not show the car of an
    // earlier table.
    ZarminResultsSetPlainText(ZarminResultsFindGUIIn(row, "carname_text"), " ");
    Refresh(row);
    CMAVOGUI* last = championship ? points : time;
    if (last != nullptr && position != nullptr) {
      // The row becomes as wide as the span from the position icon's left edge to the last
      // column's right edge: with the icon at x = 40 and a last column at 500 that is 80 wide, the
      // width is 540. The screen rectangles are read after the Refresh above because the widths
      // have just changed; the second Refresh applies the new row width.
      row->rectposition.w = last->screenRect.x + last->screenRect.w - position->screenRect.x;
      Refresh(row);
    }
  }
}

void ZarminResults::FillRowItem(CMAVOGUI* item, const ZarminResultRow& row, const char* timeText,
                                const char* pointsText) {
  // RowItem gives null for a rank past the last row item; such a car is simply not listed.
  if (item == nullptr) return;
  const NiColorRGBA& colour = row.human != 0 ? kHumanColour : kComputerColour;
  if (CMAVOGUI* carName = ZarminResultsFindGUIIn(item, "carname_text")) {
    char text[160];
    if (RowText(row, text, sizeof text)) ZarminResultsSetPlainText(carName, text);
    carName->SetVisible(true);
    Refresh(carName);
    SetTextColour(carName, colour);
  }
  if (CMAVOGUI* time = ZarminResultsFindGUIIn(item, "time_text")) {
    if (timeText != nullptr) {
      time->SetVisible(true);
      Refresh(time);
    }
    // Null means that the table has no time column; the text is then blanked instead of keeping
    // the race's time.
    ZarminResultsSetPlainText(time, timeText != nullptr ? timeText : " ");
    if (timeText != nullptr) SetTextColour(time, colour);
  }
  if (CMAVOGUI* points = ZarminResultsFindGUIIn(item, "points_text")) {
    points->SetVisible(true);
    Refresh(points);
    ZarminResultsSetPlainText(points, pointsText);
    SetTextColour(points, colour);
  }
}

void ZarminResults::ShowRaceResults(int) {
  // Finish can still call this while the standings are up, and would write the race table over
  // them.
  if (standingsShown != 0) return;
  LayoutRows(1);
  char title[64];
  if (RaceType() == ZM_RACETYPE_CHAMPIONSHIP) {
    std::snprintf(title, sizeof title, "Race (%u/%u) Results", RaceNumber(), RaceCount());
  } else {
    std::snprintf(title, sizeof title, "Race Results");
  }
  SetTitle(title);
  for (u32 i = 0; i < rowCount; ++i) {
    const ZarminResultRow& row = rows[i];
    // Place 0 is a car that has not finished; it gets no line until Finish calls again.
    if (row.place < 1) continue;
    char time[32];
    if (row.time == -1.0f) {
      std::snprintf(time, sizeof time, "--:--.--");
    } else {
      ZarminHUD::FormatTime(time, sizeof time, row.time);
    }
    char points[32];
    std::snprintf(points, sizeof points, "+%d Pts", PointsForPlace(row.place));
    // The place is also the row number, so the table comes out in order without sorting: place 2
    // is written to "handle2".
    FillRowItem(RowItem(static_cast<u32>(row.place)), row, time, points);
  }
}

// ---- The championship standings --------------------------------------------------------------

void ZarminResults::ShowChampionshipStandings() {
  // Adds this race's points to the running totals, so it may run only once per race; ShowPage sees
  // to that by changing subState before the call.
  standingsShown = 1;
  CZMChampionshipResults* totals = CZMChampionshipResults::Find();
  for (u32 i = 0; i < rowCount; ++i) {
    ZarminResultRow& row = rows[i];
    // A car still driving when the standings come up is scored at its present position.
    if (row.place == 0) {
      if (CZMCar* car = row.GetCar()) row.place = car->GetRacePosition() + 1;
    }
    // Eight slots: rows past them earn no total.
    if (totals != nullptr && i < CZMChampionshipResults::kSlots) totals->totals[i] += PointsForPlace(row.place);
  }
  LayoutRows(0);
  if (totals == nullptr) return;
  // Slot i belongs to the car that SetUp met as number i, so the totals have to be added and
  // copied before SortRows moves the rows. For the same reason the cars must come in the same
  // order in each race of the championship.
  for (u32 i = 0; i < rowCount; ++i) rows[i].points = i < CZMChampionshipResults::kSlots ? totals->totals[i] : 0;
  SortRows(ComparePoints);
  SetTitle(RaceNumber() == RaceCount() ? "Championship, Final Rankings" : "Championship Rankings");
  for (u32 i = 0; i < rowCount; ++i) {
    char points[32];
    std::snprintf(points, sizeof points, "%d Pts", rows[i].points);
    // After the sort the index is the rank, so row 0 goes to "handle1"; the place from the race no
    // longer decides the line.
    FillRowItem(RowItem(i + 1), rows[i], nullptr, points);
  }
}
