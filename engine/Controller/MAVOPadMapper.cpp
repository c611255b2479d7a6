/*
 * Reduces a device's buttons and sticks to one down flag and one analogue value per mapper, each
 * kept with its value from the frame before. PreStage1 moves the current values to the previous
 * ones, clears them, finds the device and samples it; users compare the pairs to see changes. The
 * keywords only set which device and inputs are sampled. A missing manager or device leaves the
 * cleared values, so a held mapper then reads as released. The group class collects mappers and
 * gives each a pointer back to itself.
 */
#include "engine/Controller/MAVOPadMapper.h"

#include <iterator>

#include "engine/Controller/AMAVOPadManager.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOFrameClock.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

MAVOPadMapperHooks s_padMapperHooks;

CMAVOPadMapper* PadMapperCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOPadMapper*>(reader->GetCurrentObject());
}

}  // namespace

MAVOPadMapperHooks& MAVOGetPadMapperHooks() { return s_padMapperHooks; }

MAVO_DEFINE_CREATE(CMAVOPadMapper)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kPadMapperKeywords[] = {
    {"device", CMAVOPadMapper::ScriptDevice},
    {"padnumber", CMAVOPadMapper::ScriptPadNumber},
    {"digital", CMAVOPadMapper::ScriptDigital},
    {"analogue", CMAVOPadMapper::ScriptAnalogue},
};
MAVOKelScriptMethod s_padMapperMethods[std::size(kPadMapperKeywords) + 1] = {};

}  // namespace

void CMAVOPadMapper::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, s_padMapperMethods);
}

void CMAVOPadMapper::RegisterWords() {
  static const MAVOScriptConstant kConstants[] = {
      {"pad", MAVO_PAD_KIND_PAD},
      {"keyboard", MAVO_PAD_KIND_KEYBOARD},
      {"mouse", MAVO_PAD_KIND_MOUSE},
      {"left_stick_x", MAVO_PAD_LEFT_STICK_X},
      {"left_stick_y", MAVO_PAD_LEFT_STICK_Y},
      {"right_stick_x", MAVO_PAD_RIGHT_STICK_X},
      {"right_stick_y", MAVO_PAD_RIGHT_STICK_Y},
      {"pad_analogue_lshoulder", MAVO_PAD_ANALOGUE_LSHOULDER},
      {"pad_analogue_rshoulder", MAVO_PAD_ANALOGUE_RSHOULDER},
      {"pad_button_lleft", 0},
      {"pad_button_lright", 1},
      {"pad_button_lup", 2},
      {"pad_button_ldown", 3},
      {"pad_button_b", 4},
      {"pad_button_x", 5},
      {"pad_button_y", 6},
      {"pad_button_a", 7},
      {"pad_button_lshoulder", 8},
      {"pad_button_rshoulder", 9},
      {"pad_button_start", 12},
      {"pad_button_z", 13},
  };
  MAVORegisterScriptWords(s_padMapperMethods, kPadMapperKeywords, kConstants);
}

CMAVOPadMapper::CMAVOPadMapper(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  // As previousDown starts at 0, a chord already held at the first PreStage1 counts as a new
  // press.
  Sample();
  enablestage = MAVO_PRESTAGE1;
}

void CMAVOPadMapper::Sample() {
  sampleTime = s_padMapperHooks.frameTime != nullptr ? s_padMapperHooks.frameTime() : gMAVOFrameStartTime;
  analogueValue = 0.0f;
  down = 0;
}

CAMAVOPadDevice* CMAVOPadMapper::GetDevice() {
  if (manager == nullptr) return nullptr;
  switch (deviceKind) {
    case MAVO_PAD_KIND_PAD:
      // Pad numbers are device ids, which the console manager counts from 1: number 2 is the
      // device with pad index 1, and 0 is left free to mean the first pad.
      return padNumber != 0 ? manager->FindById(static_cast<s32>(padNumber))
                            : manager->FindFirstOfKind(MAVO_PAD_KIND_PAD);
    case MAVO_PAD_KIND_KEYBOARD:
    case MAVO_PAD_KIND_MOUSE:
      return manager->FindFirstOfKind(deviceKind);
    default:
      return nullptr;
  }
}

int CMAVOPadMapper::PreStage1(u32) {
  // The old values must be saved before Sample clears them, or every frame would seem to follow
  // one with nothing down.
  previousDown = down;
  previousAnalogueValue = analogueValue;
  Sample();
  if (manager == nullptr) manager = CAMAVOPadManager::Find();
  if (manager == nullptr) return MAVO_STAGE_CONTINUE;
  CAMAVOPadDevice* device = GetDevice();
  if (device == nullptr) return MAVO_STAGE_CONTINUE;

  const CMAVOPadDigitalState* inputs = device->GetInputStates();
  // Without digital inputs down stays 0. If the block ran, a held count of 0 would equal
  // digitalCount and a mapper with only an analogue input would read as down.
  if (digitalCount != 0 && inputs != nullptr) {
    u32 held = 0;
    for (u32 i = 0; i < digitalCount; ++i) {
      // Ids beyond the device's table read as up.
      if (digitalInputs[i] < kMAVOPadInputCount && inputs[digitalInputs[i]].current == 1) ++held;
    }
    // With inputs 7 and 8 bound and only 7 held, held is 1 against a count of 2 and the mapper is
    // up. One id beyond the table keeps the whole chord up for good.
    down = held == digitalCount ? 1 : 0;
  }

  if (hasAnalogue != 0) {
    // The record and component of each analogue input id (1-6).
    static const struct {
      u32 record;
      f32 CMAVOPadAnalogueState::*component;
    } kAnalogueInputs[] = {
        {0, &CMAVOPadAnalogueState::normalisedX},     {0, &CMAVOPadAnalogueState::normalisedY},
        {1, &CMAVOPadAnalogueState::normalisedX},     {1, &CMAVOPadAnalogueState::normalisedY},
        {2, &CMAVOPadAnalogueState::normalisedValue}, {3, &CMAVOPadAnalogueState::normalisedValue},
    };
    // The range check guards the table index, as SetAnalogue takes any number. Id 4 picks entry 3,
    // the y of record 1; id 5 picks entry 4, the value of record 2.
    if (analogueInput >= MAVO_PAD_LEFT_STICK_X && analogueInput <= MAVO_PAD_ANALOGUE_RSHOULDER) {
      const auto& input = kAnalogueInputs[analogueInput - 1];
      if (const CMAVOPadAnalogueState* state = device->GetAnalogue(input.record)) {
        analogueValue = state->*input.component;
      }
    }
  }
  return MAVO_STAGE_CONTINUE;
}

void CMAVOPadMapper::SetRumble(f32 strength) {
  // GetDevice needs the manager that PreStage1 finds, so before that has happened the call does
  // nothing.
  if (CAMAVOPadDevice* device = GetDevice()) device->Rumble(strength);
}

int CMAVOPadMapper::AddDigital(u32 input) {
  if (digitalCount >= kMaxDigitalInputs) return 0;
  digitalInputs[digitalCount++] = input;
  return 1;
}

int CMAVOPadMapper::ScriptDevice(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  PadMapperCurrent(reader)->deviceKind = static_cast<u32>(reader->ReadInt());
  return 1;
}

int CMAVOPadMapper::ScriptPadNumber(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  PadMapperCurrent(reader)->padNumber = static_cast<u32>(reader->ReadInt());
  return 1;
}

int CMAVOPadMapper::ScriptDigital(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // Taken before ReadInt, so the error can point at the input that was refused. The first four
  // stay bound and the method still returns 1.
  CMAVOToken* keyword = reader->GetCursor();
  const u32 input = static_cast<u32>(reader->ReadInt());
  if (PadMapperCurrent(reader)->AddDigital(input) == 0) {
    reader->ReportError(keyword, "A pad mapping takes at most four digital inputs");
  }
  return 1;
}

int CMAVOPadMapper::ScriptAnalogue(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  PadMapperCurrent(reader)->SetAnalogue(static_cast<u32>(reader->ReadInt()));
  return 1;
}

// ---- Mapping groups ----------------------------------------------------------------

MAVO_DEFINE_CREATE(CMAVOVirtualControllerMappingGroup)

void CMAVOVirtualControllerMappingGroup::InitScript(CMAVOKelRegistration* registration) {
  // A method table without keywords.
  static const MAVOKelScriptMethod kNoKeywords[1] = {{0, nullptr}};
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, kNoKeywords);
}

CMAVOVirtualControllerMappingGroup::CMAVOVirtualControllerMappingGroup(CMAVOKelChildList* parent,
                                                                       CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  // No stage is enabled: the mappers sample themselves and the group only holds them.
  enablestage = 0;
}

void CMAVOVirtualControllerMappingGroup::OnChildCreated(CMAVOKel* child) {
  // Only a mapper has a group to set.
  if (child != nullptr && child->IsA(CMAVOPadMapper::ms_classId)) static_cast<CMAVOPadMapper*>(child)->SetGroup(this);
}
