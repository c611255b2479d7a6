/*
 * Reads step lines from a script into a linked list of step objects and plays that list frame by
 * frame. A keyword handler parses its whole line first and then makes a step, which appends itself
 * to the plugin. PreStage1 adds the frame time to the elapsed time and calls Update on the current
 * step; steps take their length out of that shared time and report whether they ended. Target
 * steps set the node that later timed steps change through Apply. Write puts each line back in the
 * order its handler reads, so a handler and its Write must change together.
 */
#include "engine/Plugin/mavopluginaction.h"

#include <cmath>
#include <iterator>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiLight.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiMatrix3.h"
#include "engine/Game/mavokelgame.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/AMAVOEventDispatcher.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOGeneralDispatcher.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptArgs.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

constexpr f32 kPi = 3.14159265358979f;

// The fraction is not clamped here; the callers pass 0 to 1. From 10 to 20 at 0.25 gives 12.5.
f32 Lerp(f32 from, f32 to, f32 t) { return from + (to - from) * t; }
NiColor Lerp(const NiColor& from, const NiColor& to, f32 t) {
  return NiColor(Lerp(from.r, to.r, t), Lerp(from.g, to.g, t), Lerp(from.b, to.b, t));
}

CMAVOPluginAction* Owner(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOPluginAction*>(reader->GetCurrentObject());
}

// The arguments of one step line, read in order with a comma between two
// of them. Unlike the reader's own readers they say whether the line could
// be read: the first missing or malformed argument is reported with its
// line, nothing after it is consumed (the next line reads as usual) and
// the line makes no step. A vector or colour is its three components.
class CStepArguments {
 public:
  explicit CStepArguments(CMAVOCacheKelScriptCreator* reader) : m_reader(reader) {}

  // Whether the whole line was read; a duration that is no finite number
  // is reported here, once the line's arguments are all read.
  bool Ok() {
    // Checked only when the rest of the line was read, so a line with both a bad duration and a
    // missing argument gives one error. Clearing m_ok keeps a second call from reporting again.
    if (m_ok && m_badDuration) {
      m_reader->ReportError(m_reader->GetCursor(), "A finite duration");
      m_ok = false;
    }
    return m_ok;
  }

  CStepArguments& Int(s32& value) {
    // A failed read clears m_ok, which turns the remaining calls of the chain into no-ops, so
    // handlers need to test only once, at the end.
    if (Separator()) m_ok = MAVOReadArgInt(m_reader, value);
    return *this;
  }
  CStepArguments& Float(f32& value) {
    if (Separator()) m_ok = MAVOReadArgFloat(m_reader, value);
    return *this;
  }
  // A duration must be a finite number.
  CStepArguments& Duration(f32& value) {
    Float(value);
    if (m_ok && !std::isfinite(value)) m_badDuration = true;
    return *this;
  }
  // Reads three arguments with their own commas, so a vector in a script line looks like three
  // plain floats.
  CStepArguments& Point(NiPoint3& value) { return Float(value.x).Float(value.y).Float(value.z); }
  CStepArguments& Colour(NiColor& value) { return Float(value.r).Float(value.g).Float(value.b); }
  CStepArguments& String(CMAVOString& value) {
    if (Separator()) m_ok = MAVOReadArgString(m_reader, value);
    return *this;
  }

 private:
  // The comma before every argument but the first.
  bool Separator() {
    if (!m_ok) return false;
    if (m_first) {
      m_first = false;
      return true;
    }
    m_ok = MAVOReadArgComma(m_reader);
    return m_ok;
  }

  CMAVOCacheKelScriptCreator* m_reader;
  bool m_badDuration = false;
  bool m_first = true;
  bool m_ok = true;
};

// The order x, y, z is the one Point reads back.
void WritePoint(CMAVOKelScriptWriter* writer, const NiPoint3& value) {
  writer->WriteFloatAllDigits(value.x);
  writer->WriteFloatAllDigits(value.y);
  writer->WriteFloatAllDigits(value.z);
}

void WriteColour(CMAVOKelScriptWriter* writer, const NiColor& value) {
  writer->WriteFloatAllDigits(value.r);
  writer->WriteFloatAllDigits(value.g);
  writer->WriteFloatAllDigits(value.b);
}

}  // namespace

// ---- The plugin action ------------------------------------------------------

MAVO_DEFINE_CREATE(CMAVOPluginAction)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kPluginActionKeywords[] = {
    {"target", CMAVOPluginAction::ScriptTarget},       {"trigger", CMAVOPluginAction::ScriptTrigger},
    {"stop", CMAVOPluginAction::ScriptStop},           {"pause", CMAVOPluginAction::ScriptPause},
    {"loop", CMAVOPluginAction::ScriptLoop},           {"wait", CMAVOPluginAction::ScriptWait},
    {"action", CMAVOPluginAction::ScriptAction},       {"fade", CMAVOPluginAction::ScriptFade},
    {"material", CMAVOPluginAction::ScriptMaterial},   {"materialcolor", CMAVOPluginAction::ScriptMaterialColor},
    {"alphatest", CMAVOPluginAction::ScriptAlphaTest},
};
MAVOKelScriptMethod s_pluginActionMethods[std::size(kPluginActionKeywords) + 1] = {};

}  // namespace

void CMAVOPluginAction::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, s_pluginActionMethods);
}

void CMAVOPluginAction::RegisterWords() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  // The channel words of the two step kinds share values: r_x and c_amb are both 1, r_y and c_dif
  // both 2. A channel number therefore has a meaning only together with the step keyword it is
  // used with.
  static const MAVOScriptConstant kConstants[] = {
      {"action_start", action_start}, {"action_stop", action_stop},   {"linear", MAVO_ACTION_LINEAR},
      {"sin", MAVO_ACTION_SIN},       {"r_x", MAVO_ACTION_R_X},       {"r_y", MAVO_ACTION_R_Y},
      {"r_z", MAVO_ACTION_R_Z},       {"m_x", MAVO_ACTION_M_X},       {"m_y", MAVO_ACTION_M_Y},
      {"m_z", MAVO_ACTION_M_Z},       {"s_xyz", MAVO_ACTION_S_XYZ},   {"c_amb", MAVO_ACTION_C_AMB},
      {"c_dif", MAVO_ACTION_C_DIF},   {"c_spec", MAVO_ACTION_C_SPEC},
  };
  MAVORegisterScriptWords(s_pluginActionMethods, kPluginActionKeywords, kConstants);
}

CMAVOPluginAction::CMAVOPluginAction(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration) {
  SetEnableStage(MAVO_PRESTAGE1);
}

// The steps must go while the list members still exist, because each step's destructor unlinks
// itself through this plugin.
CMAVOPluginAction::~CMAVOPluginAction() { DeleteAllSteps(); }

// The target node of the previous run is kept until a target step replaces it.
void CMAVOPluginAction::Start() {
  m_pCurrentStep = m_pFirstStep;
  m_fElapsedTime = 0.0f;
  ++m_uiStarts;
  SetEnableStage(MAVO_PRESTAGE1);
}

// Keeps the current step and the elapsed time, just as Pause(true) does. Start is what rewinds
// them.
void CMAVOPluginAction::Stop() { SetEnableStage(0); }

void CMAVOPluginAction::Pause(bool paused) { SetEnableStage(paused ? u16(0) : u16(MAVO_PRESTAGE1)); }

int CMAVOPluginAction::OnEvent(CAMAVOEvent* event) {
  // The type has to be compared before the cast, since eventNumber exists only in a general event.
  if (event == nullptr || event->typeId != CMAVOGeneralEvent::TypeId()) return 1;
  switch (static_cast<CMAVOGeneralEvent*>(event)->eventNumber) {
    case action_start:
      Start();
      break;
    case action_stop:
      Stop();
      break;
    default:
      break;
  }
  return 1;
}

int CMAVOPluginAction::PreStage1(u32) {
  // No current step means the first run, or that the current step was unlinked; both begin at the
  // first step with no time from before.
  if (m_pCurrentStep == nullptr) {
    if (m_pFirstStep == nullptr) return 0;
    m_pCurrentStep = m_pFirstStep;
    m_fElapsedTime = 0.0f;
  }
  // Added once a frame, before the loop, and then shared by the steps. With 0.9 s elapsed in a
  // wait of 1 and a frame of 0.2 s, the wait ends and leaves 0.1 s, so a following timed step of
  // 0.5 s already stands at a fifth of its length in this frame.
  m_fElapsedTime += CMAVONDLInterface::Get()->frameTime;
  // At most as many steps end in one frame as the list holds: a sequence
  // whose steps all end at once plays each of them once a frame instead
  // of cycling for ever; time left over stays for the next frame.
  u32 ended = 0;
  while (m_pCurrentStep != nullptr) {
    // Taken before Update, so that a start made during the step shows as a changed count even when
    // the current step is the first one again.
    const u32 starts = m_uiStarts;
    const u32 done = m_pCurrentStep->Update();
    // A step may have fired an event that stopped or restarted this very
    // plugin: the run goes on from the state that event left.
    if ((GetEnableStage() & MAVO_PRESTAGE1) == 0) break;
    // Start has already set the current step, so the result of the old step is dropped instead of
    // moving on from the first one. The restart still counts towards the limit; otherwise a
    // trigger step that restarts its own plugin would keep this loop running for ever.
    if (starts != m_uiStarts) {
      if (++ended >= m_uiStepCount) break;
      continue;
    }
    if (done == 0) break;
    // Behind the last step the sequence wraps to the first; a list of one step goes back to
    // itself.
    m_pCurrentStep = m_pCurrentStep->next != nullptr ? m_pCurrentStep->next : m_pFirstStep;
    if (++ended >= m_uiStepCount) break;
  }
  return 0;
}

int CMAVOPluginAction::WriteScript(CMAVOKelScriptWriter* writer) {
  CMAVOKelScript::WriteScript(writer);
  for (CMAVOPluginActionStep* step = m_pFirstStep; step != nullptr; step = step->next) step->Write(writer);
  return 1;
}

// From here on the plugin owns the step and deletes it with the list.
void CMAVOPluginAction::AppendStep(CMAVOPluginActionStep* step) {
  step->previous = m_pLastStep;
  step->next = nullptr;
  if (m_pLastStep != nullptr) {
    m_pLastStep->next = step;
  } else {
    m_pFirstStep = step;
  }
  m_pLastStep = step;
  ++m_uiStepCount;
}

// Unlinks without deleting. The step must be in this list: empty links are read as the ends of the
// list, so a step that was never appended would clear the first and last pointers and lower the
// count wrongly.
void CMAVOPluginAction::UnlinkStep(CMAVOPluginActionStep* step) {
  if (step->previous != nullptr) {
    step->previous->next = step->next;
  } else {
    m_pFirstStep = step->next;
  }
  if (step->next != nullptr) {
    step->next->previous = step->previous;
  } else {
    m_pLastStep = step->previous;
  }
  // A deleted step must not stay current; with none set, PreStage1 begins again at the first step.
  if (m_pCurrentStep == step) m_pCurrentStep = nullptr;
  step->previous = step->next = nullptr;
  --m_uiStepCount;
}

CMAVOPluginActionStep* CMAVOPluginAction::NextStep(CMAVOPluginActionStep* step) const {
  return step != nullptr ? step->next : m_pFirstStep;
}

CMAVOPluginActionStep* CMAVOPluginAction::PrevStep(CMAVOPluginActionStep* step) const {
  return step != nullptr ? step->previous : m_pLastStep;
}

// Each delete unlinks the first step through its destructor and so moves m_pFirstStep on, which is
// what ends the loop.
void CMAVOPluginAction::DeleteAllSteps() {
  while (m_pFirstStep != nullptr) delete m_pFirstStep;
}

// ---- Step lines -------------------------------------------------------------

int CMAVOPluginAction::ScriptTarget(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // Read into a local first, because a step joins the list as soon as it is made; one made before
  // a failed read would stay there half filled. The other handlers with arguments follow the same
  // rule.
  CMAVOString name;
  if (!CStepArguments(reader).String(name).Ok()) return 1;
  (MAVO_NEW CMAVOPluginActionTarget(Owner(reader)))->name = name;
  return 1;
}

int CMAVOPluginAction::ScriptTrigger(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString name;
  if (!CStepArguments(reader).String(name).Ok()) return 1;
  (MAVO_NEW CMAVOPluginActionTrigger(Owner(reader)))->name = name;
  return 1;
}

namespace {
// The new step needs no further owner here, as its constructor has already handed it to the
// plugin.
void MakeControl(CMAVOCacheKelScriptCreator* reader, s32 type, s32 seconds) {
  auto* step = MAVO_NEW CMAVOPluginActionControl(Owner(reader));
  step->type = type;
  step->seconds = seconds;
}
}  // namespace

int CMAVOPluginAction::ScriptStop(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  MakeControl(reader, CMAVOPluginActionControl::kStop, 0);
  return 1;
}

int CMAVOPluginAction::ScriptPause(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  MakeControl(reader, CMAVOPluginActionControl::kPause, 0);
  return 1;
}

int CMAVOPluginAction::ScriptLoop(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  MakeControl(reader, CMAVOPluginActionControl::kLoop, 0);
  return 1;
}

int CMAVOPluginAction::ScriptWait(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 seconds = 0;
  if (CStepArguments(reader).Int(seconds).Ok()) MakeControl(reader, CMAVOPluginActionControl::kWait, seconds);
  return 1;
}

int CMAVOPluginAction::ScriptAction(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 curve = 0, channels = 0;
  f32 duration = 0.0f, scaleFrom = 0.0f, scaleTo = 0.0f;
  NiPoint3 rotationFrom(0.0f, 0.0f, 0.0f), rotationTo(0.0f, 0.0f, 0.0f);
  NiPoint3 moveFrom(0.0f, 0.0f, 0.0f), moveTo(0.0f, 0.0f, 0.0f);
  CStepArguments args(reader);
  // The line has 17 arguments: curve, channels and duration, four vectors of three, and two
  // scales. Rotation comes before movement, and Write keeps the same order.
  args.Int(curve).Int(channels).Duration(duration).Point(rotationFrom).Point(rotationTo);
  args.Point(moveFrom).Point(moveTo).Float(scaleFrom).Float(scaleTo);
  if (!args.Ok()) return 1;
  auto* step = MAVO_NEW CMAVOPluginActionTransform(Owner(reader));
  step->curve = curve;
  step->channels = channels;
  step->duration = duration;
  step->rotationFrom = rotationFrom;
  step->rotationTo = rotationTo;
  step->moveFrom = moveFrom;
  step->moveTo = moveTo;
  step->scaleFrom = scaleFrom;
  step->scaleTo = scaleTo;
  return 1;
}

int CMAVOPluginAction::ScriptFade(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 curve = 0, channels = 0;
  f32 duration = 0.0f;
  // Held in script order as from and to pairs for ambient, diffuse and specular, which makes 21
  // arguments with the three before them. All six must be present even when the channels select
  // fewer.
  NiColor colours[6];
  CStepArguments args(reader);
  args.Int(curve).Int(channels).Duration(duration);
  for (NiColor& colour : colours) args.Colour(colour);
  if (!args.Ok()) return 1;
  auto* step = MAVO_NEW CMAVOPluginActionFade(Owner(reader));
  step->curve = curve;
  step->channels = channels;
  step->duration = duration;
  step->ambientFrom = colours[0];
  step->ambientTo = colours[1];
  step->diffuseFrom = colours[2];
  step->diffuseTo = colours[3];
  step->specularFrom = colours[4];
  step->specularTo = colours[5];
  return 1;
}

int CMAVOPluginAction::ScriptMaterial(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 curve = 0;
  f32 duration = 0.0f, from = 0.0f, to = 0.0f;
  if (!CStepArguments(reader).Int(curve).Duration(duration).Float(from).Float(to).Ok()) return 1;
  auto* step = MAVO_NEW CMAVOPluginActionMaterial(Owner(reader));
  step->curve = curve;
  step->duration = duration;
  step->alphaFrom = from;
  step->alphaTo = to;
  return 1;
}

int CMAVOPluginAction::ScriptMaterialColor(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 curve = 0;
  f32 duration = 0.0f;
  NiColor from, to;
  if (!CStepArguments(reader).Int(curve).Duration(duration).Colour(from).Colour(to).Ok()) return 1;
  auto* step = MAVO_NEW CMAVOPluginActionMaterialColor(Owner(reader));
  step->curve = curve;
  step->duration = duration;
  step->colourFrom = from;
  step->colourTo = to;
  return 1;
}

int CMAVOPluginAction::ScriptAlphaTest(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 curve = 0;
  f32 duration = 0.0f, from = 0.0f, to = 0.0f;
  if (!CStepArguments(reader).Int(curve).Duration(duration).Float(from).Float(to).Ok()) return 1;
  auto* step = MAVO_NEW CMAVOPluginActionAlphaTest(Owner(reader));
  step->curve = curve;
  step->duration = duration;
  step->from = from;
  step->to = to;
  return 1;
}

// ---- The steps --------------------------------------------------------------

CMAVOPluginActionStep::CMAVOPluginActionStep(CMAVOPluginAction* stepOwner) : owner(stepOwner) {
  // The owner is used at once and must not be null.
  owner->AppendStep(this);
}

CMAVOPluginActionStep::~CMAVOPluginActionStep() {
  if (owner != nullptr) owner->UnlinkStep(this);
  owner = nullptr;
}

// A step kind that does not override this never ends and holds the sequence where it is.
u32 CMAVOPluginActionStep::Update() { return 0; }

void CMAVOPluginActionStep::Write(CMAVOKelScriptWriter*) const {}

u32 CMAVOPluginActionTarget::Update() {
  NiAVObject* node = nullptr;
  if (auto* parent = static_cast<CMAVOKelGame*>(owner->ParentIfClass(CMAVOKelGame::ms_classId))) {
    node = parent->GetNode();
  }
  if (node != nullptr && name.Length() != 0) node = node->FindObjectByName(name.c_str());
  // Also set when nothing was found, so the timed steps that follow do not go on changing the
  // previous target.
  owner->SetTarget(node);
  return 1;
}

void CMAVOPluginActionTarget::Write(CMAVOKelScriptWriter* writer) const {
  writer->WriteKey("target");
  writer->WriteStringObject(name);
}

u32 CMAVOPluginActionTrigger::Update() {
  CAMAVOEventDispatcher* found = nullptr;
  CMAVOKelTreeIterator walk(owner);
  for (CMAVOKel* object = walk.Next(); object != nullptr; object = walk.Next()) {
    if (object->name == name && object->IsA(CAMAVOEventDispatcher::ms_classId)) {
      found = static_cast<CAMAVOEventDispatcher*>(object);
      break;
    }
  }
  // The event may start or stop this same plugin before the call returns, so nothing after it
  // relies on the current step; PreStage1 checks for both cases. A name without a dispatcher is
  // passed over and the sequence goes on.
  if (found != nullptr) found->Dispatch();
  return 1;
}

void CMAVOPluginActionTrigger::Write(CMAVOKelScriptWriter* writer) const {
  writer->WriteKey("trigger");
  writer->WriteStringObject(name);
}

u32 CMAVOPluginActionControl::Update() {
  switch (type) {
    case kStop:
      owner->Stop();
      return 0;
    case kPause:
      owner->Pause(true);
      return 0;
    case kWait: {
      const f32 elapsed = owner->GetElapsedTime();
      // The cast makes a negative number very large: -1 becomes 4294967295 seconds, so such a wait
      // practically never ends.
      const f32 wait = static_cast<f32>(static_cast<u32>(seconds));
      // Ends on equality, unlike a timed step, so a wait of 0 ends at once even in a frame without
      // time. A wait of 2 at 2.25 s leaves 0.25 s.
      if (elapsed < wait) return 0;
      owner->SetElapsedTime(elapsed - wait);
      return 1;
    }
    // Loop lands here: the sequence rests on this step with the plugin still switched on, while
    // elapsed time goes on growing.
    default:
      return 0;
  }
}

void CMAVOPluginActionControl::Write(CMAVOKelScriptWriter* writer) const {
  switch (type) {
    case kStop:
      writer->WriteKey("stop");
      break;
    case kPause:
      writer->WriteKey("pause");
      break;
    case kLoop:
      writer->WriteKey("loop");
      break;
    case kWait:
      writer->WriteKey("wait");
      writer->WriteInt(seconds);
      break;
    default:
      break;
  }
}

// With a duration of 2, an elapsed time of 0.5 gives t = 0.25, exactly 2 gives t = 1 without
// ending, and 2.5 ends the step at t = 1 with 0.5 s left over.
u32 CMAVOPluginActionTimed::Update() {
  const f32 length = duration > 0.0f ? duration : 0.0f;
  const f32 elapsed = owner->GetElapsedTime();
  // Starts at the end value, so a step that a long frame skips past still leaves its target in the
  // final state before the next step runs.
  f32 t = 1.0f;
  u32 ended = 0;
  if (elapsed > length) {
    owner->SetElapsedTime(elapsed - length);
    ended = 1;
  } else if (length > 0.0f) {
    t = elapsed / length;
  }
  // Eases in and out: 0, 0.5 and 1 stay as they are, while 0.25 becomes about 0.146. Every other
  // curve number plays linearly.
  if (curve == MAVO_ACTION_SIN) t = 1.0f - (0.5f * std::cos(kPi * t) + 0.5f);
  // Without a target the step changes nothing but still takes its time, so the rhythm of the
  // sequence stays the same.
  if (NiAVObject* target = owner->GetTarget()) Apply(target, t);
  return ended;
}

void CMAVOPluginActionTransform::Apply(NiAVObject* target, f32 t) {
  // A negative scale is mirrored to positive: from -1 to 1 the scale shrinks to 0 at the middle
  // and grows again.
  if ((channels & MAVO_ACTION_S_XYZ) != 0) target->SetScale(std::fabs(Lerp(scaleFrom, scaleTo, t)));
  if ((channels & (MAVO_ACTION_R_X | MAVO_ACTION_R_Y | MAVO_ACTION_R_Z)) != 0) {
    // The rotation is replaced as a whole, so the angles start from the script's values and not
    // from the node's present rotation. With only r_z selected, x and y are set to their start
    // angles.
    NiPoint3 angles = rotationFrom;
    if ((channels & MAVO_ACTION_R_X) != 0) angles.x = Lerp(rotationFrom.x, rotationTo.x, t);
    if ((channels & MAVO_ACTION_R_Y) != 0) angles.y = Lerp(rotationFrom.y, rotationTo.y, t);
    if ((channels & MAVO_ACTION_R_Z) != 0) angles.z = Lerp(rotationFrom.z, rotationTo.z, t);
    constexpr f32 kDegrees = kPi / 180.0f;
    NiMatrix3 rotation;
    rotation.FromEulerAnglesZXY(angles.z * kDegrees, angles.x * kDegrees, angles.y * kDegrees);
    target->SetRotate(rotation);
  }
  if ((channels & (MAVO_ACTION_M_X | MAVO_ACTION_M_Y | MAVO_ACTION_M_Z)) != 0) {
    // Begins with the node's own position, so an axis that is not selected can be moved by
    // something else meanwhile.
    NiPoint3 position = target->GetTranslate();
    if ((channels & MAVO_ACTION_M_X) != 0) position.x = Lerp(moveFrom.x, moveTo.x, t);
    if ((channels & MAVO_ACTION_M_Y) != 0) position.y = Lerp(moveFrom.y, moveTo.y, t);
    if ((channels & MAVO_ACTION_M_Z) != 0) position.z = Lerp(moveFrom.z, moveTo.z, t);
    target->SetTranslate(position);
  }
}

void CMAVOPluginActionTransform::Write(CMAVOKelScriptWriter* writer) const {
  writer->WriteKey("action");
  writer->WriteInt(curve);
  writer->WriteInt(channels);
  writer->WriteFloatAllDigits(duration);
  WritePoint(writer, rotationFrom);
  WritePoint(writer, rotationTo);
  WritePoint(writer, moveFrom);
  WritePoint(writer, moveTo);
  writer->WriteFloatAllDigits(scaleFrom);
  writer->WriteFloatAllDigits(scaleTo);
}

void CMAVOPluginActionFade::Apply(NiAVObject* target, f32 t) {
  NiLight* light = NiKindCast<NiLight>(target);
  if (light == nullptr) return;
  if ((channels & MAVO_ACTION_C_AMB) != 0) light->SetAmbientColor(Lerp(ambientFrom, ambientTo, t));
  if ((channels & MAVO_ACTION_C_DIF) != 0) light->SetDiffuseColor(Lerp(diffuseFrom, diffuseTo, t));
  if ((channels & MAVO_ACTION_C_SPEC) != 0) light->SetSpecularColor(Lerp(specularFrom, specularTo, t));
}

void CMAVOPluginActionFade::Write(CMAVOKelScriptWriter* writer) const {
  writer->WriteKey("fade");
  writer->WriteInt(curve);
  writer->WriteInt(channels);
  writer->WriteFloatAllDigits(duration);
  // Must list the colours in the order in which ScriptFade fills its array.
  for (const NiColor* colour : {&ambientFrom, &ambientTo, &diffuseFrom, &diffuseTo, &specularFrom, &specularTo}) {
    WriteColour(writer, *colour);
  }
}

void CMAVOPluginActionMaterial::Apply(NiAVObject* target, f32 t) {
  auto* material = NiKindCast<NiMaterialProperty>(target->GetPropertyByType(NiProperty::MATERIAL));
  if (material == nullptr) return;
  material->SetAlpha(Lerp(alphaFrom, alphaTo, t));
  // Raised after the change, so that whatever compares revisions notices the new alpha.
  material->IncrementRevision();
}

void CMAVOPluginActionMaterial::Write(CMAVOKelScriptWriter* writer) const {
  writer->WriteKey("material");
  writer->WriteInt(curve);
  writer->WriteFloatAllDigits(duration);
  writer->WriteFloatAllDigits(alphaFrom);
  writer->WriteFloatAllDigits(alphaTo);
}

void CMAVOPluginActionMaterialColor::Apply(NiAVObject* target, f32 t) {
  auto* material = NiKindCast<NiMaterialProperty>(target->GetPropertyByType(NiProperty::MATERIAL));
  if (material == nullptr) return;
  // One blended colour goes to all three material colours, so differences between them are lost
  // once the step has played.
  const NiColor colour = Lerp(colourFrom, colourTo, t);
  material->SetAmbient(colour);
  material->IncrementRevision();
  material->SetDiffuse(colour);
  material->IncrementRevision();
  material->SetEmissive(colour);
  material->IncrementRevision();
}

void CMAVOPluginActionMaterialColor::Write(CMAVOKelScriptWriter* writer) const {
  writer->WriteKey("materialcolor");
  writer->WriteInt(curve);
  writer->WriteFloatAllDigits(duration);
  WriteColour(writer, colourFrom);
  WriteColour(writer, colourTo);
}

void CMAVOPluginActionAlphaTest::Apply(NiAVObject* target, f32 t) {
  auto* alpha = NiKindCast<NiAlphaProperty>(target->GetPropertyByType(NiProperty::ALPHA));
  if (alpha == nullptr) return;
  // Saturated to 32 bits (NaN as 0), then the low 8 bits of that.
  alpha->SetTestReference(static_cast<u8>(MAVOTruncateToInt(Lerp(from, to, t) * 255.0f) & 0xFF));
}

void CMAVOPluginActionAlphaTest::Write(CMAVOKelScriptWriter* writer) const {
  writer->WriteKey("alphatest");
  writer->WriteInt(curve);
  writer->WriteFloatAllDigits(duration);
  writer->WriteFloatAllDigits(from);
  writer->WriteFloatAllDigits(to);
}

// ---- Registration -----------------------------------------------------------

void MAVORegisterPluginActionClasses() {
  // Makes a repeated call harmless, so the class is registered once. The words come first, because
  // InitScript hands their table to the registration.
  static bool registered = false;
  if (registered) return;
  registered = true;
  CMAVOPluginAction::RegisterWords();
  MAVORegisterClass<CMAVOPluginAction>(CMAVOKelRegistrationManager::Get(), "CMAVOPluginAction");
}
