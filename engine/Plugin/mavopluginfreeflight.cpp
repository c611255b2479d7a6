/*
 * Lets a script configure pad flight, then turns and shifts the plugin's parent object on each
 * pre-stage-1 call. The keyword table routes each word to a handler, which stores a speed, a flag
 * or key codes in the plugin the reader is working on. PreStage1 reads the speeds and the two pad
 * flags; both flags start at 0, so nothing moves until padlook, padmove or keycontroller has been
 * read. Turns come before moves, so a move follows the axes as just turned.
 */
#include "engine/Plugin/mavopluginfreeflight.h"

#include <iterator>

#include "NiMain/NiMatrix3.h"
#include "engine/Controller/AMAVOPadManager.h"
#include "engine/Game/mavokelgame.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

// Input ids of the pad mapper.
enum : u32 {
  // The values index the array from GetInputStates directly, so they must match the device's
  // order.
  kInputLeft = 0,
  kInputRight = 1,
  kInputUp = 2,
  kInputDown = 3,
  kInputLShoulder = 8,
  kInputRShoulder = 9,
};

// The cast is unchecked: the reader's current object must be a CMAVOPluginFreeFlight when a
// handler runs.
CMAVOPluginFreeFlight* PluginFreeFlightCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOPluginFreeFlight*>(reader->GetCurrentObject());
}

// M becomes R x M, R the turn by angle about axis.
void Turn(NiAVObject* node, const NiPoint3& axis, f32 angle) {
  NiMatrix3 turn;
  turn.MakeRotation(angle, axis.x, axis.y, axis.z);
  // Multiplying from the left makes axis a direction in the parent's space. The columns of the
  // node's rotation are its own axes in that space, so passing a column turns the node about
  // itself.
  node->SetRotate(turn * node->GetRotate());
}

}  // namespace

MAVO_DEFINE_CREATE(CMAVOPluginFreeFlight)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kPluginFreeFlightKeywords[] = {
    {"flightspeed", CMAVOPluginFreeFlight::ScriptFlightSpeed},
    {"lookspeed", CMAVOPluginFreeFlight::ScriptLookSpeed},
    {"padlook", CMAVOPluginFreeFlight::ScriptPadLook},
    {"padmove", CMAVOPluginFreeFlight::ScriptPadMove},
    {"keycontroller", CMAVOPluginFreeFlight::ScriptKeyController},
    {"keymove", CMAVOPluginFreeFlight::ScriptKeyMove},
    {"keylook", CMAVOPluginFreeFlight::ScriptKeyLook},
    {"mouselook", CMAVOPluginFreeFlight::ScriptMouseLook},
    {"mousemove", CMAVOPluginFreeFlight::ScriptMouseMove},
};
MAVOKelScriptMethod s_pluginFreeFlightMethods[std::size(kPluginFreeFlightKeywords) + 1] = {};

}  // namespace

void CMAVOPluginFreeFlight::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, s_pluginFreeFlightMethods);
}

void CMAVOPluginFreeFlight::RegisterWords() {
  MAVORegisterScriptWords(s_pluginFreeFlightMethods, kPluginFreeFlightKeywords);
}

CMAVOPluginFreeFlight::CMAVOPluginFreeFlight(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
}

CMAVOPluginFreeFlight::~CMAVOPluginFreeFlight() = default;

int CMAVOPluginFreeFlight::PreStage1(u32) {
  auto* flown = static_cast<CMAVOKelGame*>(ParentIfClass(CMAVOKelGame::ms_classId));
  if (flown == nullptr) return MAVO_STAGE_CONTINUE;
  // May be null: the object is still flown, and only the up axis falls back to z.
  auto* upReference = static_cast<CMAVOKelGame*>(flown->ParentIfClass(CMAVOKelGame::ms_classId));
  CAMAVOPadManager* manager = CAMAVOPadManager::Find();
  if (manager == nullptr) return MAVO_STAGE_CONTINUE;
  CAMAVOPadDevice* device = manager->FindFirstOfKind(MAVO_PAD_KIND_PAD);
  if (device == nullptr) return MAVO_STAGE_CONTINUE;
  // An object flown before it has its node waits for one.
  NiAVObject* node = flown->GetNode();
  if (node == nullptr) return MAVO_STAGE_CONTINUE;
  const CMAVOPadDigitalState* inputs = device->GetInputStates();
  const CMAVOPadAnalogueState* mainStick = device->GetAnalogue(0);
  const CMAVOPadAnalogueState* cStick = device->GetAnalogue(1);
  const f32 f = CMAVONDLInterface::Get()->frameSteps;

  // A device without both sticks turns nothing; the moves still run.
  if (m_iPadLook != 0 && mainStick != nullptr && cStick != nullptr) {
    // The first turn is about the up reference's third axis (an up
    // reference without a node counts as none: the parent space's z).
    NiPoint3 up(0.0f, 0.0f, 1.0f);
    if (upReference != nullptr && upReference->GetNode() != nullptr)
      up = upReference->GetNode()->GetRotate().GetColumn(2);
    // With a reading of 0.5, look speed 1 and f = 2 the angle is 0.5 / 10 x 1 x 2 = 0.1.
    Turn(node, up, (cStick->normalisedX / 10.0f) * m_fLookSpeed * f);
    flown->StampFrame();
    // The column is fetched after the previous turn was stored, so this axis is the already turned
    // one. Reordering the three turns gives a different attitude.
    Turn(node, node->GetRotate().GetColumn(0), (cStick->normalisedY / 10.0f) * m_fLookSpeed * f);
    flown->StampFrame();
    Turn(node, node->GetRotate().GetColumn(1), (mainStick->normalisedX / 10.0f) * m_fLookSpeed * f);
    flown->StampFrame();
  }

  if (m_iPadMove == 0) return MAVO_STAGE_CONTINUE;
  struct Move {
    u32 input;
    f32 sign;
    int column;
  };
  static constexpr Move kMoves[] = {
      {kInputUp, 1.0f, 1},    {kInputDown, -1.0f, 1},     {kInputLeft, -1.0f, 0},
      {kInputRight, 1.0f, 0}, {kInputRShoulder, 1.0f, 2},
  };
  if (inputs != nullptr) {
    for (const Move& move : kMoves) {
      // Tests the held state, not the press, so a move repeats each update. Opposite directions
      // held together cancel, and two different axes simply add up.
      if (inputs[move.input].current == 0) continue;
      const NiPoint3 column = node->GetRotate().GetColumn(move.column);
      // Down at flight speed 2 with f = 0.5 shifts the object by -1 x 2 x 0.5 = -1 along its
      // second axis.
      node->SetTranslate(node->GetTranslate() + (column * (move.sign * m_fFlightSpeed)) * f);
      flown->StampFrame();
    }
    const CMAVOPadDigitalState& slow = inputs[kInputLShoulder];
    // Only the change from up to down counts, so holding the button slows once: 1 becomes 0.25,
    // and the next press makes it 0.0625. It comes after the moves, which still used the old
    // speed, and is reached only with padmove on.
    if (slow.current != 0 && slow.previous == 0) {
      m_fLookSpeed *= 0.25f;
      m_fFlightSpeed *= 0.25f;
    }
  }
  return MAVO_STAGE_CONTINUE;
}

CMAVOPluginFreeFlight* CMAVOPluginFreeFlight::ReadKeys(CMAVOCacheKelScriptCreator* reader) {
  CMAVOPluginFreeFlight* plugin = PluginFreeFlightCurrent(reader);
  for (int i = 0; i < 6; ++i) {
    // Commas stand between the six values, so none is read before the first.
    if (i > 0) reader->ReadComma();
    plugin->m_aiKeys[i] = reader->ReadInt();
  }
  return plugin;
}

int CMAVOPluginFreeFlight::ScriptFlightSpeed(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  PluginFreeFlightCurrent(reader)->m_fFlightSpeed = reader->ReadFloat();
  return 1;
}

int CMAVOPluginFreeFlight::ScriptLookSpeed(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  PluginFreeFlightCurrent(reader)->m_fLookSpeed = reader->ReadFloat();
  return 1;
}

int CMAVOPluginFreeFlight::ScriptPadLook(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  PluginFreeFlightCurrent(reader)->m_iPadLook = 1;
  return 1;
}

int CMAVOPluginFreeFlight::ScriptPadMove(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  PluginFreeFlightCurrent(reader)->m_iPadMove = 1;
  return 1;
}

int CMAVOPluginFreeFlight::ScriptKeyController(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOPluginFreeFlight* plugin = ReadKeys(reader);
  // This word alone enables pad look and pad move too; the mouse flags keep their values.
  plugin->m_iPadLook = plugin->m_iPadMove = plugin->m_iKeyLook = plugin->m_iKeyMove = 1;
  return 1;
}

int CMAVOPluginFreeFlight::ScriptKeyMove(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // Shares m_aiKeys with keycontroller, so the later of the two words in a script decides the
  // codes. The pad flags stay as they were.
  ReadKeys(reader)->m_iKeyMove = 1;
  return 1;
}

int CMAVOPluginFreeFlight::ScriptKeyLook(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  PluginFreeFlightCurrent(reader)->m_iKeyLook = 1;
  return 1;
}

int CMAVOPluginFreeFlight::ScriptMouseLook(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  PluginFreeFlightCurrent(reader)->m_iMouseLook = 1;
  return 1;
}

int CMAVOPluginFreeFlight::ScriptMouseMove(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  PluginFreeFlightCurrent(reader)->m_iMouseMove = 1;
  return 1;
}
