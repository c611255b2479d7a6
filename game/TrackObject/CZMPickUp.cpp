/*
 * Runs the objects that stand on a lane and react to a car: power-ups, barriers, switches and
 * ramps, told apart by category. Script keywords fill in the fields, then OnScriptParsed builds
 * the up and down scripts and sets the starting state. SetActive is the one place that changes
 * between up and down; knock-downs, events, triggers and timers go through it. Because it clears
 * holdTimer, code that wants an object held down sets the timer after the call. Update runs the
 * timers and triggers first and looks for a touching car only when the object is up.
 */
#include "game/TrackObject/CZMPickUp.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "NiMain/NiNode.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/Plugin/mavopluginaction.h"
#include "engine/Sound/MAVOPluginSFXProducer.h"
#include "engine/System/AMAVOEventDispatcher.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOGeneralDispatcher.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/TrackObject/CZMPickUpGlobalSetup.h"
#include "game/cars/zmcar.h"
#include "platform/os/OSRandom.h"

namespace {

CZMPickUp* PickUpCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CZMPickUp*>(reader->GetCurrentObject());
}

// One whole number of a keyword line; false (a script error, nothing
// stored) when the number is missing.
bool ReadWhole(CMAVOCacheKelScriptCreator* reader, s32* value) {
  // Numbers are read as floats and cut towards zero, so 2.9 becomes 2.
  f32 number = 0.0f;
  if (!CZMTrackObject::ReadNumbers(reader, &number, 1, false)) return false;
  *value = static_cast<s32>(number);
  return true;
}

// The up and down scripts, compiled into the object as it is set up. The
// targets are nodes of the object's own model.
constexpr const char* kDeactivateName = "actionscript-deactivate";
// These names must match the name lines in the texts below, since LinkedScript and StartFollowers
// find the scripts by them.
constexpr const char* kActivateName = "actionscript-activate";

// The barrier falls by turning about x from 0 to 90. The id -1 in these texts marks a built
// script: RemoveGeneratedParts deletes by it and WriteScript leaves such scripts out.
constexpr const char* kObstacleDeactivate =
    "class CMAVOPluginAction{ \nid -1name \"actionscript-deactivate\"\nenablestage 0\ntarget "
    "\"TO-BarrierTrack01object\" \naction linear, r_x, 0.1,   0,0,0, 90,0,0, 0,0,0, 0,0,0, 0, 0 \nstop \n} \n";
// Rises from 90 past upright to -8, swings back to 4 and settles at 0, so the last action ends
// where the falling script starts.
constexpr const char* kObstacleActivate =
    "class CMAVOPluginAction{ \nid -1name \"actionscript-activate\"\nenablestage 0\ntarget "
    "\"TO-BarrierTrack01object\" \naction linear, r_x, 0.3,   90,0,0, -8,0,0, 0,0,0, 0,0,0, 0, 0 \naction linear, "
    "r_x, 0.05,   -8,0,0, 4,0,0, 0,0,0, 0,0,0, 0, 0 \naction linear, r_x, 0.05,   4,0,0, 0,0,0, 0,0,0, 0,0,0, 0, 0 "
    "\nstop \n} \n";
// The ramp turns between 0 and 32; the two ramp scripts start and end at each other's angles, so
// that a change shows no jump.
constexpr const char* kRampDeactivate =
    "class CMAVOPluginAction{ \nid -1name \"actionscript-deactivate\"\nenablestage 0\ntarget "
    "\"TO-JumpRamp01dummy\" \naction linear, r_x, 0.2,   0,0,0, 32,0,0, 0,0,0, 0,0,0, 0, 0 \nstop \n} \n";
constexpr const char* kRampActivate =
    "class CMAVOPluginAction{ \nid -1name \"actionscript-activate\"\nenablestage 0\ntarget "
    "\"TO-JumpRamp01dummy\" \naction linear, r_x, 0.2,   32,0,0, 0,0,0, 0,0,0, 0,0,0, 0, 0 \nstop \n} \n";
// The half turn is split at -90 into two quarter turns. Coming up takes 0.2 for each quarter
// against 0.1 going down.
constexpr const char* kSwitchDeactivate =
    "class CMAVOPluginAction{ \nid -1name \"actionscript-deactivate\"\nenablestage 0\ntarget "
    "\"to-switchespaddle01\" \naction linear, r_x, 0.1,   0,0,0, -90,0,0, 0,0,0, 0,0,0, 0, 0 \naction linear, r_x, "
    "0.1, -90,0,0,-180,0,0, 0,0,0, 0,0,0, 0, 0 \nstop \n} \n";
constexpr const char* kSwitchActivate =
    "class CMAVOPluginAction{ \nid -1name \"actionscript-activate\"\nenablestage 0\ntarget "
    "\"to-switchespaddle01\" \naction linear, r_x, 0.2, -180,0,0,-90,0,0, 0,0,0, 0,0,0, 0, 0 \naction linear, r_x, "
    "0.2, -90,0,0,   0,0,0, 0,0,0, 0,0,0, 0, 0 \nstop \n} \n";

// The gantry model of the switches and the width of one lane under it.
constexpr const char* kGantryName = "switch-gantry";
constexpr const char* kGantryFile = "data\\tracks\\models\\trackpieces.NIF";
// 16 units; PlaceOnTrack, BuildGantry and HandOverGantry must share this width or the sections
// drift off their lanes.
constexpr f32 kGantryLaneWidth = 64.0f * 0.25f;
constexpr const char* kPaddleSound = "data\\sound\\paddle.sfx";

bool IsPluginAction(CMAVOKel* object) {
  return object != nullptr && CMAVOPluginAction::ms_classId != 0 && object->IsA(CMAVOPluginAction::ms_classId);
}

// The plugin action of the name in the object's subtree, or null.
CMAVOPluginAction* FindScript(CMAVOKel* owner, const char* name) {
  // Just the object that FindByName answers is looked at: if another kind of object bears the
  // name, the result is null.
  CMAVOKel* found = owner->FindByName(CMAVOString(name));
  return IsPluginAction(found) ? static_cast<CMAVOPluginAction*>(found) : nullptr;
}

// Compares the class itself instead of using IsA, which would also accept derived classes.
// RemoveGeneratedParts deletes what passes here, so a looser test would take children the object
// should keep.
bool IsExactlyWorldObject(CMAVOKel* object) {
  return CMAVOKelGame::ms_classId != 0 && object->GetClassId() == CMAVOKelGame::ms_classId;
}

void SetSectionX(CMAVOKel* section, f32 x) {
  NiAVObject* node = static_cast<CMAVOKelGame*>(section)->GetNode();
  if (node == nullptr) return;
  // Changes x alone, so a section keeps the height and depth its model came with. The section must
  // be a CMAVOKelGame; callers test that.
  NiPoint3 at = node->GetTranslate();
  at.x = x;
  node->SetTranslate(at);
}

}  // namespace

MAVO_DEFINE_CREATE(CZMPickUp)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kPickUpKeywords[] = {
    {"spin", CZMPickUp::ScriptSpin},
    {"obstacle", CZMPickUp::ScriptObstacle},
    {"catagory", CZMPickUp::ScriptCatagory},
    {"enabled", CZMPickUp::ScriptEnabled},
    {"collapsible", CZMPickUp::ScriptCollapsible},
    {"player_controlled_only", CZMPickUp::ScriptPlayerControlledOnly},
    {"on_knockdown", CZMPickUp::ScriptOnKnockdown},
    {"reserve_triggers", CZMPickUp::ScriptReserveTriggers},
    {"add_trigger", CZMPickUp::ScriptAddTrigger},
    {"dimensions", CZMPickUp::ScriptDimensions},
};
MAVOKelScriptMethod s_pickUpMethods[std::size(kPickUpKeywords) + 1] = {};

}  // namespace

void CZMPickUp::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMTrackObject::ms_classId, s_pickUpMethods);
}

void CZMPickUp::RegisterWords() {
  // The words and constants are registered once; later calls do nothing.
  static bool done = false;
  if (done) return;
  done = true;
  // Three groups share the same small numbers: categories (0 to 3), the kinds of power-up that
  // Collect hands out (1 to 9) and the actions of TriggerAction (0 to 4). A value has meaning only
  // together with the keyword or setting that uses it.
  static const MAVOScriptConstant kConstants[] = {
      {"pickup_pickup", 0},   {"pickup_obstacle", 1}, {"pickup_switch", 2},    {"pickup_ramp", 3},
      {"pickup_charge", 1},   {"pickup_lanelock", 2}, {"pickup_boost", 3},     {"pickup_spike", 4},
      {"pickup_sheild", 5},   {"pickup_jump", 6},     {"pickup_offensive", 8}, {"pickup_all", 9},
      {"pickup_disable", 0},  {"pickup_enable", 1},   {"pickup_toggle", 2},    {"pickup_deactivate", 3},
      {"pickup_activate", 4},
  };
  MAVORegisterScriptWords(s_pickUpMethods, kPickUpKeywords, kConstants);
}

CZMPickUp::CZMPickUp(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMTrackObject(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
  // Without the sound class the reference stays null, and GetSoundProducer then answers null;
  // users of the producer must test for that.
  if (CMAVOPluginSFXProducer::ms_classId != 0) {
    CMAVOKel* producer = CMAVOKelSystem::Get()->CreateObject(CMAVOPluginSFXProducer::ms_classId, this);
    if (producer != nullptr) soundProducer = CreateReference(producer);
  }
}

CZMPickUp::~CZMPickUp() {
  // Has to come first, while the gantry is still a child of this object and can be moved to the
  // other switch.
  HandOverGantry();
  // The records lie in plain memory from MAVOAlloc, so each target is let go by hand before the
  // block is freed.
  for (s32 i = 0; i < triggerCount; ++i) triggers[i].target = nullptr;
  MAVOFree(triggers);
  triggers = nullptr;
  triggerCount = triggerCapacity = 0;
}

CMAVOPluginSFXProducer* CZMPickUp::GetSoundProducer() const {
  return soundProducer != nullptr ? static_cast<CMAVOPluginSFXProducer*>(soundProducer->GetTarget()) : nullptr;
}

// ---- Sizes and placement ----------------------------------------------------------------

f32 CZMPickUp::GetHeight() { return ownDimensions != 0 ? height : CZMPickUpGlobalSetup::GetCategoryHeight(category); }
// The dimensions keyword replaces all three sizes together; until then they follow the category,
// even if that changes later.
f32 CZMPickUp::GetLength() { return ownDimensions != 0 ? length : CZMPickUpGlobalSetup::GetCategoryLength(category); }
f32 CZMPickUp::GetWidth() { return ownDimensions != 0 ? width : CZMPickUpGlobalSetup::GetCategoryWidth(category); }

// Keeps a switch's gantry over the whole piece whichever lane the switch stands in. With lane 1
// and three sections, they go to x -16, 0 and 16 relative to the switch. Children that are not
// world objects are skipped without using up a lane number.
void CZMPickUp::PlaceOnTrack(CZMTrackPieceInstance* target, f32 lane, f32 at) {
  if (category == kSwitch) {
    if (CMAVOKelGame* gantry = FindGantry()) {
      s32 i = 0;
      for (CMAVOKel* section = gantry->First(); section != nullptr; section = gantry->Next(section)) {
        if (!section->IsA(CMAVOKelGame::ms_classId)) continue;
        SetSectionX(section, (static_cast<f32>(i) - lane) * kGantryLaneWidth);
        ++i;
      }
    }
  }
  CZMTrackObject::PlaceOnTrack(target, lane, at);
}

// ---- Setting up -------------------------------------------------------------------------

void CZMPickUp::RemoveGeneratedParts() {
  for (CMAVOKel* child = First(); child != nullptr;) {
    // Fetched before the delete, as the child can't be asked for its successor afterwards.
    CMAVOKel* next = Next(child);
    if ((IsPluginAction(child) && child->id == -1) || IsExactlyWorldObject(child)) delete child;
    child = next;
  }
}

void CZMPickUp::BuildScript(const char* name, const char* text) {
  // Without the plugin-action class (a tool that reads tracks) there is
  // nothing to build: the object shows and hides through its model.
  if (CMAVOPluginAction::ms_classId == 0 || FindByName(CMAVOString(name)) != nullptr) return;
  // The constructor does the work: it compiles the text with this object as parent, and the reader
  // is not used afterwards. A script of the same name that the track brought along is kept, as the
  // test above returns first.
  CMAVOCacheKelScriptCreator reader(text, this, CMAVOTokenCache::kSourceText, 1000, 1);
}

void CZMPickUp::BuildScripts() {
  switch (category) {
    case kObstacle:
      BuildScript(kDeactivateName, kObstacleDeactivate);
      BuildScript(kActivateName, kObstacleActivate);
      break;
    case kSwitch:
      BuildScript(kDeactivateName, kSwitchDeactivate);
      BuildScript(kActivateName, kSwitchActivate);
      break;
    case kRamp:
      BuildScript(kDeactivateName, kRampDeactivate);
      BuildScript(kActivateName, kRampActivate);
      break;
    // Power-ups get no scripts, so SetActive shows and hides their model instead.
    default:
      break;
  }
}

void CZMPickUp::OnScriptParsed() {
  // The parts of an earlier set-up go first; otherwise BuildScript would find the old scripts and
  // a second gantry could be added.
  if (category == kSwitch) RemoveGeneratedParts();
  switch (category) {
    case kObstacle:
      if (collapsible != 0) BuildScripts();
      break;
    case kSwitch:
      if (collapsible != 0) SetUpSwitch();
      break;
    case kRamp:
      // Ramps get their scripts whatever collapsible says, unlike barriers and switches.
      BuildScripts();
      break;
    default:
      break;
  }
  // Comes last because SetActive looks up the scripts built above.
  SetActive(enabledAtStart != 0);
}

// Answers another collapsible switch with the same starting piece, or null. The search runs
// through to the end, so with several the last one visited is taken.
CZMPickUp* CZMPickUp::FindPartner() {
  CZMPickUp* partner = nullptr;
  CMAVOKelInstanceIterator objects(ms_classId, 1);
  for (CMAVOKel* kel = objects.Next(); kel != nullptr; kel = objects.Next()) {
    auto* other = static_cast<CZMPickUp*>(kel);
    if (other != this && other->category == kSwitch && other->collapsible != 0 &&
        other->initialTrackPiece == initialTrackPiece) {
      partner = other;
    }
  }
  return partner;
}

// Looks through direct children only and needs both the exact class and the name. Null is normal
// for a switch whose partner carries the gantry.
CMAVOKelGame* CZMPickUp::FindGantry() {
  for (CMAVOKel* child = First(); child != nullptr; child = Next(child)) {
    if (IsExactlyWorldObject(child) && child->GetName() == CMAVOString(kGantryName)) {
      return static_cast<CMAVOKelGame*>(child);
    }
  }
  return nullptr;
}

void CZMPickUp::SetUpSwitch() {
  CZMPickUp* partner = FindPartner();
  // The switches of one piece stand in line.
  if (partner != nullptr) initialTrackFraction = partner->initialTrackFraction;
  BuildScripts();
  // One gantry serves all lanes of the piece, so a switch that finds a partner builds none.
  if (partner == nullptr) BuildGantry();
}

void CZMPickUp::BuildGantry() {
  if (CMAVOKelGame::ms_classId == 0) return;
  CMAVOKelSystem* system = CMAVOKelSystem::Get();
  auto* gantry = static_cast<CMAVOKelGame*>(system->CreateObject(CMAVOKelGame::ms_classId, this));
  if (gantry == nullptr) return;
  gantry->name = CMAVOString(kGantryName);
  gantry->CreateNode();
  if (gantry->GetNode() != nullptr) gantry->GetNode()->SetTranslate(NiPoint3(0.0f, 0.0f, 0.0f));
  // The gantry is scenery: stage 0 and no propagation keep it and its sections out of the frame
  // steps.
  gantry->SetEnableStage(0);
  gantry->propagatestage = 0;
  gantry->StampFrame();
  auto* at = static_cast<CZMTrackPieceInstance*>(
      CMAVOKelRegistrationManager::Get()->FindById(initialTrackPiece, CZMTrackPieceInstance::ms_classId, 0));
  // If the piece id finds nothing, the lane count is 0 and the gantry stays without sections.
  const s32 lanes = at != nullptr ? at->GetLaneCount() : 0;
  for (s32 i = 0; i < lanes; ++i) {
    auto* section = static_cast<CMAVOKelGame*>(system->CreateObject(CMAVOKelGame::ms_classId, gantry));
    if (section == nullptr) continue;
    // End pieces go to the outer lanes: four lanes give 01, 02, 02, 03. A single lane gets 01,
    // because the first-lane test comes before the last-lane test.
    const char* part = i == 0 ? "to-switchesaa01" : (i == lanes - 1 ? "to-switchesaa03" : "to-switchesaa02");
    section->LoadNIFObject(kGantryFile, part);
    if (section->GetNode() != nullptr) {
      section->GetNode()->SetTranslate(NiPoint3((static_cast<f32>(i) - initialLane) * kGantryLaneWidth, 0.0f, 0.0f));
    }
  }
}

// Saves the shared gantry when the switch that carries it is destroyed. Object and scene node are
// moved separately, since the node hangs in the model tree as well as the object in the child
// list. Without a partner the gantry stays where it is.
void CZMPickUp::HandOverGantry() {
  if (category != kSwitch || collapsible == 0) return;
  CMAVOKelGame* gantry = FindGantry();
  if (gantry == nullptr) return;
  CZMPickUp* partner = FindPartner();
  if (partner == nullptr) return;
  partner->MoveToBack(gantry);
  if (NiAVObject* node = gantry->GetNode()) {
    // Taking the node off its parent may drop the last other reference, so one is held until the
    // partner's node has it.
    NiRefPtr<NiAVObject> keep = node;
    if (NiNode* parent = node->GetParent()) parent->RemoveChild(node);
    if (auto* partnerNode = NiKindCast<NiNode>(partner->GetNode())) partnerNode->AddChild(node);
  }
  // Sections are placed relative to their switch, so a new owner in another lane needs them moved.
  // From lane 0 to lane 2 the shift is -32, which brings section 0 from x 0 to -32, two lanes to
  // the side of the new owner.
  const f32 shift = (initialLane - partner->initialLane) * kGantryLaneWidth;
  for (CMAVOKel* section = gantry->First(); section != nullptr; section = gantry->Next(section)) {
    if (!section->IsA(CMAVOKelGame::ms_classId)) continue;
    NiAVObject* node = static_cast<CMAVOKelGame*>(section)->GetNode();
    if (node != nullptr) SetSectionX(section, node->GetTranslate().x + shift);
    static_cast<CMAVOKelGame*>(section)->StampFrame();
  }
  gantry->StampFrame();
}

void CZMPickUp::SetCollapsible(bool value) {
  const s32 wanted = value ? 1 : 0;
  if (wanted == collapsible) return;
  collapsible = wanted;
  // Turning it on just stores the flag; the scripts and gantry are built later by OnScriptParsed.
  if (wanted != 0) return;
  // A fixed object shows no model of its own.
  CreateNode();
  if (category == kSwitch) RemoveGeneratedParts();
}

// ---- Up and down ------------------------------------------------------------------------

CMAVOPluginAction* CZMPickUp::LinkedScript(CMAVOKelReference** link, const char* name) {
  // The reference is kept between calls to save the search by name. If its target is gone, the
  // script is searched again and the same reference is pointed at it, so no second one is created.
  if (*link != nullptr && (*link)->GetTarget() != nullptr) return static_cast<CMAVOPluginAction*>((*link)->GetTarget());
  CMAVOPluginAction* script = FindScript(this, name);
  if (script == nullptr) return nullptr;
  if (*link == nullptr) {
    *link = CreateReference(script);
  } else {
    script->AddReferrer(*link);
  }
  return script;
}

void CZMPickUp::StartFollowers(const char* base) {
  const std::string prefix(base);
  CMAVOPluginAction* second = FindScript(this, (prefix + "2").c_str());
  // The follower ending in 2 is the gate: without it 3 to 5 are not tried, while a gap among 3 to
  // 5 is passed over.
  if (second == nullptr) return;
  second->Start();
  for (const char* suffix : {"3", "4", "5"}) {
    if (CMAVOPluginAction* next = FindScript(this, (prefix + suffix).c_str())) next->Start();
  }
}

void CZMPickUp::SetActive(bool up) {
  const s32 wanted = up ? 1 : 0;
  // A call that asks for the present state leaves the scripts alone, so a movement already running
  // isn't started over.
  if (wanted != active) {
    active = wanted;
    CMAVOPluginAction* deactivate = LinkedScript(&deactivateScript, kDeactivateName);
    CMAVOPluginAction* activate = LinkedScript(&activateScript, kActivateName);
    if (up) {
      // The opposite script is stopped first, since both would otherwise turn the same node.
      if (deactivate != nullptr) deactivate->Stop();
      if (activate == nullptr) {
        if (m_spNode != nullptr) m_spNode->SetAppCulled(false);
      } else {
        activate->Start();
        StartFollowers(kActivateName);
      }
    } else {
      if (activate != nullptr) activate->Stop();
      if (deactivate == nullptr) {
        // A barrier without its script stays standing.
        if (category != kObstacle && m_spNode != nullptr) m_spNode->SetAppCulled(true);
      } else {
        deactivate->Start();
        StartFollowers(kDeactivateName);
      }
    }
  }
  // Cleared even when the state did not change. This is why KnockDown, TriggerAction and Collect
  // test IsPresent before the call and set the timer after it.
  holdTimer = 0.0f;
}

void CZMPickUp::KnockDown() {
  switch (onKnockdown) {
    case 0:
      // No hold time is set, so it stays down until an event, a trigger or a race restart raises
      // it.
      SetActive(false);
      break;
    // Down for a time, for barriers and switches; power-ups and ramps do not react.
    case 3:
      if (category == kObstacle) {
        if (IsPresent()) SetActive(false);
        // The longer time wins: with 50 left and a delay of 30 the hold stays at 50.
        holdTimer = std::max(holdTimer, CZMPickUpGlobalSetup::pickupRespawnDelay);
      } else if (category == kSwitch) {
        if (CMAVOPluginSFXProducer* producer = GetSoundProducer()) {
          producer->maxRange = 100.0f;
          producer->minRange = 1.0f;
          producer->SetSFX(CMAVOString(kPaddleSound), 0, 0.4f);
        }
        if (IsPresent()) SetActive(false);
        holdTimer = std::max(holdTimer, CZMPickUpGlobalSetup::paddleUpDelay);
      }
      break;
    default:
      break;
  }
}

int CZMPickUp::OnEvent(CAMAVOEvent* event) {
  // The event number of a general event is the action itself; other events are ignored, and the
  // answer is 1 either way.
  if (event != nullptr && event->typeId == CMAVOGeneralEvent::TypeId()) {
    TriggerAction(static_cast<CMAVOGeneralEvent*>(event)->eventNumber);
  }
  return 1;
}

void CZMPickUp::TriggerAction(s32 action) {
  switch (action) {
    case kActionDisable:
      SetActive(false);
      break;
    case kActionEnable:
      SetActive(true);
      break;
    case kActionToggle:
      // A toggle during a hold doesn't flip the object: it clears the timer, and with no timer
      // left to raise it the object stays down.
      if (holdTimer > 0.0f) {
        holdTimer = 0.0f;
      } else {
        SetActive(!IsPresent());
      }
      upTimer = 0.0f;
      break;
    // The timed forms of disable and enable: Update reverses them when holdTimer or upTimer runs
    // out.
    case kActionDeactivate:
      if (IsPresent()) SetActive(false);
      holdTimer = std::max(holdTimer, CZMPickUpGlobalSetup::paddleUpDelay);
      break;
    case kActionActivate:
      if (!IsPresent()) SetActive(true);
      upTimer = std::max(upTimer, CZMPickUpGlobalSetup::paddleUpDelay);
      break;
    default:
      break;
  }
}

// Answers 1 for a barrier or ramp that is up. Switches and power-ups, null and objects of other
// classes give 0.
int CZMPickUp::IsBlockingObstacle(CZMTrackObject* object) {
  if (object == nullptr || ms_classId == 0 || !object->IsA(ms_classId)) return 0;
  auto* pickUp = static_cast<CZMPickUp*>(object);
  return (pickUp->category == kObstacle || pickUp->category == kRamp) && pickUp->IsPresent() ? 1 : 0;
}

// ---- Triggers ---------------------------------------------------------------------------

bool CZMPickUp::ReserveTriggers(s32 count) {
  // The list never shrinks, and a request that already fits succeeds without touching it.
  if (count <= triggerCapacity) return true;
  auto* grown =
      static_cast<ZMPickUpTrigger*>(MAVOAlloc(sizeof(ZMPickUpTrigger) * std::size_t(count), __LINE__, __FILE__));
  // The old list is still whole at this point, so a failed allocation loses no triggers.
  if (grown == nullptr) return false;
  // All new records are constructed before the copy, because assigning to a record in raw memory
  // would work on a target that was never set up.
  for (s32 i = 0; i < count; ++i) new (&grown[i]) ZMPickUpTrigger();
  for (s32 i = 0; i < triggerCount; ++i) grown[i] = triggers[i];
  // Runs over the capacity, not the count, since the spare records were constructed too.
  for (s32 i = 0; i < triggerCapacity; ++i) triggers[i].~ZMPickUpTrigger();
  MAVOFree(triggers);
  // The unused records past the count hold nothing.
  triggers = grown;
  triggerCapacity = count;
  return true;
}

f32 CZMPickUp::DistanceTo(NiAVObject* target) const {
  // Needs a model on this object; both callers test m_spNode first.
  return (m_spNode->GetWorldTranslate() - target->GetWorldTranslate()).Length();
}

void CZMPickUp::AddTrigger(const char* nodeName, f32 triggerDistance) {
  if (nodeName == nullptr || nodeName[0] == '\0') return;
  const u32 worldClass = ZMTrackWorldClassId();
  auto* world = worldClass != 0
                    ? static_cast<CMAVOKelGame*>(CMAVOKelRegistrationManager::Get()->FindFirst(worldClass, 1))
                    : nullptr;
  NiAVObject* scene = world != nullptr ? world->GetNode() : nullptr;
  NiAVObject* target = scene != nullptr ? scene->FindObjectByName(nodeName) : nullptr;
  // The target is looked up once, now: a node that is not yet in the race world's scene gives no
  // trigger.
  if (target == nullptr) return;
  if (triggerCount >= triggerCapacity) {
    // The capacity grows 1, 2, 4, 8 when reserve_triggers was not given.
    const s32 capacity = triggerCount > 1 ? triggerCount * 2 : triggerCount + 1;
    if (!ReserveTriggers(capacity)) return;
  }
  ZMPickUpTrigger& record = triggers[triggerCount++];
  record.target = target;
  record.distance = triggerDistance;
  // Starting from the real distance keeps the first frame step from seeing a false approach.
  record.lastDistance = m_spNode != nullptr ? DistanceTo(target) : 0.0f;
}

// ---- The frame step ---------------------------------------------------------------------

void CZMPickUp::PrepareForRace() {
  if (m_spNode == nullptr) return;
  // The flags call takes these two by reference, so they have to be variables. The settings after
  // it fix the wanted values before Update applies them.
  bool selective = true;
  bool rigid = true;
  m_spNode->SetSelectiveUpdateFlags(selective, true, rigid);
  m_spNode->SetSelectiveUpdateTransforms(true);
  m_spNode->SetSelectiveUpdateRigid(true);
  m_spNode->SetSelectiveUpdatePropertyControllers(false);
  m_spNode->Update(1.0f, true);
  MakeDynamic();
}

CZMCar* CZMPickUp::FindTouchingCar() {
  if (piece == nullptr || CZMCar::ms_classId == 0) return nullptr;
  // Rounds to the nearest lane: 1.4 gives 1 and 1.6 gives 2.
  const s32 lane = static_cast<s32>(laneCoord + 0.5f);
  const f32 range = 2.0f * GetLength();
  // Looks behind first and then ahead, up to twice its own length, and tests the one car found on
  // each side for a real overlap.
  CZMTrackObject* found = FindBehind(this, piece, lane, nullptr, CZMCar::ms_classId, fraction, range);
  if (found != nullptr && Overlaps(found, this)) return static_cast<CZMCar*>(found);
  found = FindAhead(this, piece, lane, nullptr, CZMCar::ms_classId, fraction, range);
  if (found != nullptr && Overlaps(found, this)) return static_cast<CZMCar*>(found);
  return nullptr;
}

void CZMPickUp::FireDispatchers() {
  if (CAMAVOEventDispatcher::ms_classId == 0) return;
  for (CMAVOKel* child = First(); child != nullptr;) {
    // Fetched before Dispatch, so the walk goes on even if the event changes this child's place in
    // the list.
    CMAVOKel* next = Next(child);
    if (child->IsA(CAMAVOEventDispatcher::ms_classId)) static_cast<CAMAVOEventDispatcher*>(child)->Dispatch();
    child = next;
  }
}

void CZMPickUp::Collect(CZMCar* car) {
  const ZMCarHooks::Race& race = ZMGetCarHooks().race;
  const s32 raceType = race.raceType != nullptr ? race.raceType() : 0;
  // In this race the power-up gives nothing and stays up.
  if (raceType == 4 && race.specialRaceNumber != nullptr && race.specialRaceNumber() == 13) return;
  s32 kind = 0;
  u32 setting = 0;
  // Setting 9 falls through to the normal draw by race position, 8 picks 1 or 4 with equal chance,
  // and other values are the kind itself.
  if (race.specialRacePickUps != nullptr && race.specialRacePickUps(&setting) != 0 && setting != 9) {
    if (setting == 8) {
      kind = (OSRandom() & 1) != 0 ? 1 : 4;
    } else {
      kind = static_cast<s32>(setting);
    }
  } else {
    kind = CZMPickUpGlobalSetup::PickPowerUp(static_cast<u32>(car->GetRacePosition()));
  }
  car->SendCarEvent(CZMCar::EventPickUpCollected());
  // A car that already holds something keeps it, but the power-up is still used up and goes down.
  if (car->heldPickUp == 0) {
    car->heldPickUp = kind;
    if (kind == 6) car->jumpCharges = 1;
  }
  if (IsPresent()) SetActive(false);
  holdTimer = std::max(holdTimer, CZMPickUpGlobalSetup::pickupRespawnDelay);
}

int CZMPickUp::Update(u32 phase) {
  // Its result is returned only after the race start below has been handled, so a restart is not
  // missed.
  const int result = CZMTrackObject::PreStage1(phase);
  const ZMCarHooks::Race& race = ZMGetCarHooks().race;

  if (phase == CMAVOKel::StateIdB() || (race.goPhase != nullptr && phase == race.goPhase())) {
    u32 setting = 0;
    // A special race that answers with setting 0 has no power-ups, and likewise no barriers below;
    // the object then deletes itself.
    if (category == kPickUp && race.specialRacePickUps != nullptr && race.specialRacePickUps(&setting) != 0 &&
        setting == 0) {
      return MAVO_STAGE_DELETE;
    }
    if (category == kObstacle && race.specialRaceBarriers != nullptr && race.specialRaceBarriers(&setting) != 0 &&
        setting == 0) {
      return MAVO_STAGE_DELETE;
    }
    PrepareForRace();
    SetActive(enabledAtStart != 0);
  }
  if (race.pausedPhase != nullptr && phase == race.pausedPhase()) {
    // Paused time is thrown away, so neither timer runs on during a pause.
    frameStep = 0.0f;
    return result;
  }
  if (result != 0) return result;

  // Held down: comes up once the time is over and no car sits on it.
  if (holdTimer > 0.0f) {
    if (holdTimer > frameStep) {
      // With 0.5 left and a frame step of 1 the time is over, but a car on the spot keeps the
      // object down; the timer stays at 0.5 and the test is repeated next step.
      holdTimer -= frameStep;
    } else if (FindTouchingCar() == nullptr) {
      holdTimer = 0.0f;
      SetActive(true);
    }
    timeToChange = holdTimer;
  }

  // Triggers: up exactly while one of the targets is near. An object
  // without a model has no place in the scene to measure from.
  if (triggerCount > 0 && m_spNode != nullptr) {
    // Without a hold there is no known time, so the estimate starts at kNoChange and the triggers
    // below can only lower it.
    if (!IsPresent() && holdTimer == 0.0f) timeToChange = kNoChange;
    bool near = false;
    for (s32 i = 0; i < triggerCount; ++i) {
      ZMPickUpTrigger& trigger = triggers[i];
      if (trigger.target == nullptr) continue;
      const f32 d = DistanceTo(trigger.target);
      const f32 closing = trigger.lastDistance - d;
      trigger.lastDistance = d;
      // Frame steps until the target arrives at its present pace: from 10 to 8 units is 2 closer,
      // so 8 / 2 gives 4. A target standing still or moving away is left out, which also avoids a
      // division by zero.
      if (closing > 0.0f) timeToChange = std::min(timeToChange, d / closing);
      auto* node = NiKindCast<NiNode>(static_cast<NiAVObject*>(trigger.target));
      // Only a node with an empty child list can raise the object; other targets just feed the
      // estimate.
      if (node != nullptr && node->GetArrayCount() == 0 && d < trigger.distance) {
        near = true;
        break;
      }
    }
    // Triggers win over a running hold, as SetActive clears holdTimer when it raises the object.
    if (near != IsPresent()) SetActive(near);
  }

  if (!IsPresent()) return result;

  // Counts while the object is up, since the return above skips it otherwise.
  if (upTimer > 0.0f) {
    if (upTimer > frameStep) {
      upTimer -= frameStep;
    } else {
      upTimer = 0.0f;
      SetActive(false);
      return result;
    }
  }

  if (category == kPickUp && m_spNode != nullptr) {
    UpdateNewNode();
    NiMatrix3 turn;
    // A tenth of a radian per frame step, about 63 steps for a full turn.
    turn.MakeZRotation(0.1f * frameStep);
    m_spNode->SetRotate(m_spNode->GetWorldRotate() * turn);
    StampFrame();
  }

  frameStep = 0.0f;
  CZMCar* car = FindTouchingCar();
  if (car == nullptr) return result;
  if (playerControlledOnly != 0 && !car->IsHumanDriven()) return result;
  switch (category) {
    case kObstacle:
      // The ghost test is for barriers alone; switches, ramps and power-ups react to a ghost car
      // too.
      if (car->ghostFlag == 0) car->HitObstacle(this);
      break;
    case kSwitch:
      // The events go out before the switch drops. Once it is down, the IsPresent return above
      // keeps a car resting on it from firing them again.
      FireDispatchers();
      KnockDown();
      break;
    case kRamp:
      car->RampLaunch(CZMPickUpGlobalSetup::rampVertical, CZMPickUpGlobalSetup::rampHorizontal,
                      CZMPickUpGlobalSetup::rampAngle);
      break;
    default:
      Collect(car);
      break;
  }
  return result;
}

// ---- Writing ----------------------------------------------------------------------------

int CZMPickUp::WriteScript(CMAVOKelScriptWriter* writer) {
  // The base class writes its part first; after it come mostly values that differ from the usual
  // ones, to keep the script short.
  CZMTrackObject::WriteScript(writer);
  if (category != kPickUp) {
    for (CMAVOKel* child = First(); child != nullptr; child = Next(child)) {
      // Built scripts are left out, because OnScriptParsed makes them anew when the track is read.
      if (IsPluginAction(child) && child->id != -1) writer->WriteObject(child);
    }
    writer->WriteKey("catagory");
    writer->WriteInt(category);
    if (category == kSwitch && CAMAVOEventDispatcher::ms_classId != 0) {
      for (CMAVOKel* child = First(); child != nullptr; child = Next(child)) {
        if (child->IsA(CAMAVOEventDispatcher::ms_classId)) writer->WriteObject(child);
      }
    }
    if (collapsible == 0) {
      writer->WriteKey("collapsible");
      writer->WriteInt(0);
    }
    if (playerControlledOnly != 0) {
      writer->WriteKey("player_controlled_only");
      writer->WriteInt(1);
    }
    if (onKnockdown != 3) {
      writer->WriteKey("on_knockdown");
      writer->WriteInt(onKnockdown);
    }
  }
  // Takes the state at the time of writing, so an object that is down then is read back with
  // enabled 0.
  if (!IsPresent()) {
    writer->WriteKey("enabled");
    writer->WriteInt(0);
  }
  if (ownDimensions != 0) {
    writer->WriteKey("dimensions");
    // Width, length, height: the order ScriptDimensions reads them in.
    writer->WriteFloat(width);
    writer->WriteFloat(length);
    writer->WriteFloat(height);
  }
  if (triggerCount > 0) {
    // Written ahead of the triggers so that reading them back allocates the list once instead of
    // growing it step by step.
    writer->WriteKey("reserve_triggers");
    writer->WriteInt(triggerCount);
    for (s32 i = 0; i < triggerCount; ++i) {
      writer->WriteKey("add_trigger");
      const char* nodeName = triggers[i].target != nullptr ? triggers[i].target->GetName() : nullptr;
      writer->WriteString(nodeName != nullptr ? nodeName : "");
      writer->WriteFloat(triggers[i].distance);
    }
  }
  return 0;
}

// ---- Keywords ---------------------------------------------------------------------------

int CZMPickUp::ScriptSpin(CMAVOCacheKelScriptCreator*, const MAVOKelScriptMethod*) { return 1; }

int CZMPickUp::ScriptObstacle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 value = 0;
  // A value of 0 leaves the category as it is; it does not turn a barrier into something else.
  if (ReadWhole(reader, &value) && value != 0) PickUpCurrent(reader)->category = kObstacle;
  return 1;
}

int CZMPickUp::ScriptCatagory(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 value = 0;
  if (!ReadWhole(reader, &value)) return 1;
  // A value out of range is reported and the old category stays.
  if (value < kPickUp || value > kRamp) {
    reader->ReportError(reader->LastToken(), "a category 0 to 3");
    return 1;
  }
  PickUpCurrent(reader)->category = value;
  return 1;
}

int CZMPickUp::ScriptEnabled(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 value = 0;
  // Stored only; OnScriptParsed and the race start pass it on to SetActive.
  if (ReadWhole(reader, &value)) PickUpCurrent(reader)->enabledAtStart = value != 0 ? 1 : 0;
  return 1;
}

int CZMPickUp::ScriptCollapsible(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 value = 0;
  if (ReadWhole(reader, &value)) PickUpCurrent(reader)->SetCollapsible(value != 0);
  return 1;
}

int CZMPickUp::ScriptPlayerControlledOnly(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 value = 0;
  if (ReadWhole(reader, &value)) PickUpCurrent(reader)->playerControlledOnly = value != 0 ? 1 : 0;
  return 1;
}

int CZMPickUp::ScriptOnKnockdown(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 value = 0;
  // Any number is stored, but KnockDown reacts to 0 and 3 alone.
  if (ReadWhole(reader, &value)) PickUpCurrent(reader)->onKnockdown = value;
  return 1;
}

int CZMPickUp::ScriptReserveTriggers(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 value = 0;
  if (!ReadWhole(reader, &value)) return 1;
  if (value < 0 || value > kMaxTriggers) {
    reader->ReportError(reader->LastToken(), "a trigger count 0 to 4096");
    return 1;
  }
  // The result can be ignored, as AddTrigger makes room itself when it needs to.
  PickUpCurrent(reader)->ReserveTriggers(value);
  return 1;
}

int CZMPickUp::ScriptAddTrigger(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString nodeName;
  reader->ReadString(nodeName);
  f32 distance = 0.0f;
  // Without a distance no trigger is added, though the name has been read by then.
  if (!ReadNumbers(reader, &distance, 1, true)) return 1;
  PickUpCurrent(reader)->AddTrigger(nodeName.c_str(), distance);
  return 1;
}

int CZMPickUp::ScriptDimensions(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 xyz[3] = {};
  // The sizes are taken over together or not at all, so ownDimensions never stands for a
  // half-filled set.
  if (!ReadNumbers(reader, xyz, 3, false)) return 1;
  CZMPickUp* object = PickUpCurrent(reader);
  object->width = xyz[0];
  object->length = xyz[1];
  object->height = xyz[2];
  object->ownDimensions = 1;
  return 1;
}
