/*
 * Runs one scripted camera under a camera manager: where it stands, where it looks, and the
 * projection, detail and blur it gives the view. Keywords fill the settings while the script is
 * read. Activate saves the view's state and either snaps or starts a smooth transition; Update
 * then animates the field of view and blur and steps the transition, PreRender hands the blur to
 * the view, and Deactivate puts the saved state back. Movement works on a shared frame of three
 * axes (right, at, up), a position and a smoothed rotation, which reach the view only through
 * Apply.
 */
#include "game/Camera/CZMPluginCamera.h"

#include <cmath>
#include <iterator>

#include "engine/Game/mavogamecamera.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/Camera/CZMGameSubCamera.h"
#include "game/Camera/CZMPluginCameraManager.h"
#include "game/TrackObject/CZMTrackObject.h"
#include "game/cars/zmcar.h"

namespace {

// The cast is unchecked, so this may be called only from keyword handlers, while the object being
// read is a CZMPluginCamera.
CZMPluginCamera* CameraOf(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CZMPluginCamera*>(reader->GetCurrentObject());
}

// The near plane at least a ten-thousandth of the far plane and at least
// 0.1.
f32 CameraNear(f32 nearValue, f32 farValue) { return std::fmax(std::fmax(nearValue, farValue / 10000.0f), 0.1f); }

// Reads a value and a frame count of a target line; frames of 0 or less
// would give an endless step and are refused as a script error.
bool ReadCameraTarget(CMAVOCacheKelScriptCreator* reader, f32* value, f32* frames) {
  f32 numbers[2];
  if (!CZMTrackObject::ReadNumbers(reader, numbers, 2, false)) return false;
  // Written as a negated comparison so that a value that is not a number is refused along with 0
  // and negatives. The frames are later a divisor when the step is worked out.
  if (!(numbers[1] > 0.0f)) {
    reader->ReportError(reader->GetCursor(), "frames above 0");
    return false;
  }
  *value = numbers[0];
  *frames = numbers[1];
  return true;
}

}  // namespace

// ---- Helpers -------------------------------------------------------------

ZMCameraTargetList::~ZMCameraTargetList() { MAVOFree(m_items); }

// Capacity grows 4, 8, 16 and so on. When no memory is had the new target is dropped and the list
// stays as it was, because the old array is freed only after its items have been copied.
void ZMCameraTargetList::Append(f32 value, f32 frames) {
  if (m_count == m_capacity) {
    const u32 capacity = m_capacity == 0 ? 4 : m_capacity * 2;
    auto* items = static_cast<ZMCameraTarget*>(MAVOAlloc(sizeof(ZMCameraTarget) * capacity, __LINE__, __FILE__));
    if (items == nullptr) return;
    for (u32 i = 0; i < m_count; ++i) items[i] = m_items[i];
    MAVOFree(m_items);
    m_items = items;
    m_capacity = capacity;
  }
  m_items[m_count].value = value;
  m_items[m_count].frames = frames;
  ++m_count;
}

// A vector no longer than 1e-6 gives the zero vector instead of a division by almost nothing.
NiPoint3 ZMCameraNormalise(const NiPoint3& v) {
  const f32 length = v.Length();
  if (length > 1e-6f) return v * (1.0f / length);
  return NiPoint3(0.0f, 0.0f, 0.0f);
}

// On a failed read the target keeps its old value, which lets ScriptTargetOffset ignore the
// result.
bool ZMReadCameraVector(CMAVOCacheKelScriptCreator* reader, NiPoint3* target) {
  f32 v[3];
  if (!CZMTrackObject::ReadNumbers(reader, v, 3, false)) return false;
  *target = NiPoint3(v[0], v[1], v[2]);
  return true;
}

// Moves the value one step towards the current target and goes on to the next once it is less than
// a step away. From 60 to 70 in 20 frames the step is 0.5, and the twentieth call reaches 70 and
// advances the index. The value is not set to the goal; the next step is computed from where it
// really stands, so a small remainder is absorbed there. Past the last target nothing changes.
void ZMStepCameraAnimation(f32* value, const ZMCameraTargetList& targets, u32* index, f32* step) {
  if (*index >= targets.Count()) return;
  const f32 goal = targets[*index].value;
  if (*value > goal) *value -= *step;
  if (*value < goal) *value += *step;
  if (std::fabs(*value - goal) < *step) {
    ++*index;
    if (*index < targets.Count()) *step = std::fabs(*value - targets[*index].value) / targets[*index].frames;
  }
}

// ---- Class ---------------------------------------------------------------

MAVO_DEFINE_CREATE(CZMPluginCamera)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kCameraKeywords[] = {
    {"fov", CZMPluginCamera::ScriptFov},
    {"targetfov", CZMPluginCamera::ScriptTargetFov},
    {"blur", CZMPluginCamera::ScriptBlur},
    {"targetblur", CZMPluginCamera::ScriptTargetBlur},
    {"speedblur", CZMPluginCamera::ScriptSpeedBlur},
    {"switchblur", CZMPluginCamera::ScriptSwitchBlur},
    {"speedrange", CZMPluginCamera::ScriptSpeedRange},
    {"lodadjust", CZMPluginCamera::ScriptLodAdjust},
    {"posinertia", CZMPluginCamera::ScriptPosInertia},
    {"rotinertia", CZMPluginCamera::ScriptRotInertia},
    {"inertiaat", CZMPluginCamera::ScriptInertiaAt},
    {"inertiaup", CZMPluginCamera::ScriptInertiaUp},
    {"inertiaright", CZMPluginCamera::ScriptInertiaRight},
    {"maxatangle", CZMPluginCamera::ScriptMaxAtAngle},
    {"maxupangle", CZMPluginCamera::ScriptMaxUpAngle},
    {"maxrightangle", CZMPluginCamera::ScriptMaxRightAngle},
    {"smoothtransition", CZMPluginCamera::ScriptSmoothTransition},
    {"immediateout", CZMPluginCamera::ScriptImmediateOut},
    {"replaycam", CZMPluginCamera::ScriptReplayCam},
    {"time", CZMPluginCamera::ScriptTime},
    {"playerselectable", CZMPluginCamera::ScriptPlayerSelectable},
    {"enablepicking", CZMPluginCamera::ScriptEnablePicking},
    {"targetoffset", CZMPluginCamera::ScriptTargetOffset},
    {"angle", CZMPluginCamera::ScriptAngle},
    {"springdamp", CZMPluginCamera::ScriptSpringDamp},
    {"movethreshold", CZMPluginCamera::ScriptMoveThreshold},
    {"accelerationthreshold", CZMPluginCamera::ScriptAccelerationThreshold},
    {"acceleration", CZMPluginCamera::ScriptAcceleration},
    {"enablestage", CZMPluginCamera::ScriptEnableStage},
};
MAVOKelScriptMethod s_cameraMethods[std::size(kCameraKeywords) + 1] = {};

}  // namespace

void CZMPluginCamera::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, s_cameraMethods);
}

void CZMPluginCamera::RegisterWords() {
  static bool done = false;
  if (done) return;
  // The flag is set before registering, so the words are registered once however many callers
  // there are.
  done = true;
  MAVORegisterScriptWords(s_cameraMethods, kCameraKeywords);
}

CZMPluginCamera::CZMPluginCamera(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration) {
  // The manager is looked up once, here, and is null for a camera created outside one; the getters
  // and Apply allow for that. With both masks clear, no stage runs until SetEnableStage is called.
  manager = static_cast<CZMPluginCameraManager*>(ParentIfClass(CZMPluginCameraManager::ms_classId));
  enablestage = 0;
  propagatestage = 0;
}

CZMPluginCamera::~CZMPluginCamera() {
  // A manager never keeps a camera that is gone.
  if (manager != nullptr) {
    // One camera may fill several of these roles at once, so each pointer is tested on its own.
    if (manager->currentCamera == this) manager->currentCamera = nullptr;
    if (manager->playerCamera == this) manager->playerCamera = nullptr;
    if (manager->pieceCamera == this) manager->pieceCamera = nullptr;
  }
}

int CZMPluginCamera::PostStage2(u32) { return MAVO_STAGE_CONTINUE; }

CZMCar* CZMPluginCamera::GetTargetCar() const { return manager != nullptr ? manager->GetTargetCar() : nullptr; }

// The view is searched upwards from the manager, not from this camera, so a camera without a
// manager has no view.
CMAVOGameCamera* CZMPluginCamera::GetViewCamera() const {
  if (manager == nullptr) return nullptr;
  return static_cast<CMAVOGameCamera*>(manager->ParentIfClass(CMAVOGameCamera::ms_classId));
}

CMAVONiCamera* CZMPluginCamera::GetViewNiCamera() const {
  CMAVOGameCamera* view = GetViewCamera();
  return view != nullptr ? view->GetCamera() : nullptr;
}

// The axes become columns 0, 1 and 2 in the order right, at, up. RotateToFrame reads them back
// from the same columns, so the two must change together.
NiMatrix3 CZMPluginCamera::FrameMatrix() const {
  NiMatrix3 m;
  m.SetColumns(right, at, up);
  return m;
}

NiMatrix3 CZMPluginCamera::GetTargetRotation() const {
  CZMCar* car = GetTargetCar();
  NiAVObject* node = car != nullptr ? car->GetNode() : nullptr;
  return node != nullptr ? node->GetRotate() : NiMatrix3::kIdentity;
}

int CZMPluginCamera::Update(u32) {
  CZMCar* car = GetTargetCar();
  const CMAVONDLInterface* display = CMAVONDLInterface::Get();
  // Turns a varying frame length into whole animation steps. Without blur animation, 2.3 frame
  // steps run two passes and carry 0.3 over; 0.9 already runs one and leaves -0.1, which the next
  // update makes up for. The cap of 5 keeps a long stall from playing many steps at once.
  frameAccumulator += display->scaledFrameSteps;
  if (frameAccumulator > 5.0f) frameAccumulator = 5.0f;
  while (frameAccumulator > 0.8f) {
    frameAccumulator -= 1.0f;
    if (projectionOn != 0) ZMStepCameraAnimation(&fov, fovTargets, &fovTargetIndex, &fovStep);
    if (blurAnimationOn != 0) {
      frameAccumulator -= 1.0f;
      ZMStepCameraAnimation(&blurAmount, blurTargets, &blurTargetIndex, &blurStep);
    }
  }
  if (projectionOn != 0) SetProjection(fov, nearPlane, farPlane);
  if (lodOn != 0) {
    if (CMAVONiCamera* camera = GetViewNiCamera()) camera->SetLODAdjust(lodValue);
  }
  // A transition ends when less than 0.1 units remain, since the squared length is compared with
  // 0.01. CameraStep has to run first because it refreshes remainingOffset.
  if (transitionActive != 0) {
    CameraStep();
    if (remainingOffset.SqrLength() < 0.01f) EndSmoothTransition();
  }
  // Runs after the blur targets, so with a target car the speed decides the amount. At speed 150
  // of 200 with a start of 0.5 the ratio is 0.25; a limit of 0.2 then caps it at 0.2. At or below
  // the start the blur is 0.
  if (speedBlurOn != 0 && car != nullptr) {
    // A car without a top speed counts as standing still.
    const f32 ratio = (car->topSpeed != 0.0f ? car->speed / car->topSpeed : 0.0f) - speedBlurStart;
    blurAmount = ratio <= 0.0f ? 0.0f : std::fmin(ratio, speedBlurLimit);
  }
  return MAVO_STAGE_CONTINUE;
}

int CZMPluginCamera::PreRender(u32) {
  const f32 frames = CMAVONDLInterface::Get()->scaledFrameSteps;
  f32 amount = 0.0f;
  s32 a = 0;
  s32 b = 0;
  // The switch blur goes before the ordinary one for as long as the manager's timer runs. With the
  // timer at 100, a rate of 5 and 2 frame steps, the timer drops to 90 and an amount of 0.5 gives
  // 0.45. The timer belongs to the manager, so it is shared by the cameras under it.
  if (manager != nullptr && manager->switchBlurTimer > 0.0f && switchBlurOn != 0) {
    manager->switchBlurTimer -= switchBlurRate * frames;
    amount = manager->switchBlurTimer / 100.0f * switchBlurAmount;
  } else if (blurOn != 0) {
    amount = blurAmount;
    a = blurIntegers[0];
    b = blurIntegers[1];
  } else {
    return MAVO_STAGE_CONTINUE;
  }
  CMAVOGameCamera* view = GetViewCamera();
  // SetBlur exists only on CZMGameSubCamera, so the class is checked before the cast; for another
  // kind of view the request is dropped.
  if (view == nullptr || !view->IsA(CZMGameSubCamera::ms_classId) || view->GetCamera() == nullptr) {
    return MAVO_STAGE_CONTINUE;
  }
  const NiRect& port = view->GetCamera()->GetViewPort();
  const f32 rectangle[4] = {port.m_left, port.m_right, port.m_top, port.m_bottom};
  static_cast<CZMGameSubCamera*>(view)->SetBlur(rectangle, a, b, amount);
  return MAVO_STAGE_CONTINUE;
}

// Answers the place where the view stands now, or the origin when there is no view node.
void CZMPluginCamera::GetPosition(NiPoint3* result) {
  CMAVOGameCamera* view = GetViewCamera();
  NiAVObject* node = view != nullptr ? view->GetNode() : nullptr;
  *result = node != nullptr ? node->GetTranslate() : NiPoint3(0.0f, 0.0f, 0.0f);
}

// The look point lies one unit from the view node along the node's own z axis. Only its direction
// from the position matters to BuildLookFrame, not the distance.
void CZMPluginCamera::GetLookPoint(NiPoint3* look) {
  CMAVOGameCamera* view = GetViewCamera();
  NiAVObject* node = view != nullptr ? view->GetNode() : nullptr;
  if (node == nullptr) {
    *look = NiPoint3(0.0f, 0.0f, 1.0f);
    return;
  }
  *look = node->GetTranslate() + node->GetRotate().TimesVector(NiPoint3(0.0f, 0.0f, 1.0f));
}

void CZMPluginCamera::GetTargetPosition(NiPoint3* result) {
  CZMCar* car = GetTargetCar();
  NiAVObject* node = car != nullptr ? car->GetNode() : nullptr;
  *result = node != nullptr ? node->GetTranslate() : NiPoint3(0.0f, 0.0f, 0.0f);
}

// The order matters. The look frame is built first because MoveTo splits the way to go along its
// axes; RotateToFrame then replaces those axes with the smoothed ones, and Apply sends the result
// to the view.
void CZMPluginCamera::CameraStep() {
  NiPoint3 look;
  GetLookPoint(&look);
  NiPoint3 wanted;
  GetPosition(&wanted);
  BuildLookFrame(wanted, look, NiPoint3(0.0f, 0.0f, 1.0f));
  MoveTo(wanted);
  RotateToFrame();
  Apply();
}

// Takes the same place and look point as CameraStep but without smoothing. Position and rotation
// are both set, so later steps start from here and not from an older state.
void CZMPluginCamera::Snap() {
  NiPoint3 look;
  GetLookPoint(&look);
  NiPoint3 wanted;
  GetPosition(&wanted);
  BuildLookFrame(wanted, look, NiPoint3(0.0f, 0.0f, 1.0f));
  position = previousPosition = wanted;
  rotation.FromRotation(FrameMatrix());
  Apply();
}

int CZMPluginCamera::MoveTo(const NiPoint3& target) {
  StepTowards(target, positionRate, springDamping);
  GetTargetPosition(&lastTargetPosition);
  return 1;
}

// Points closer than 0.00001 give no usable direction, and the previous frame is kept. Otherwise
// the second cross product makes up perpendicular to at even when upVector is not: looking along
// (0, 1, 0) with up (0, 0, 1) gives right (1, 0, 0) and up (0, 0, 1).
void CZMPluginCamera::BuildLookFrame(const NiPoint3& from, const NiPoint3& look, const NiPoint3& upVector) {
  const NiPoint3 direction = look - from;
  if (direction.SqrLength() < 1e-10f) return;
  at = ZMCameraNormalise(direction);
  right = ZMCameraNormalise(at.Cross(upVector));
  up = ZMCameraNormalise(right.Cross(at));
}

void CZMPluginCamera::Apply() {
  if (manager == nullptr) return;
  manager->SetViewRotation(FrameMatrix());
  manager->SetViewTranslation(position);
}

// Scales the side planes saved by SaveViewState in proportion to the angle: 90 keeps them, 45
// halves them, so a left of -0.5 becomes -0.25. Starting from the saved planes and not the current
// ones keeps repeated calls from adding up, but it means the state must have been saved first.
void CZMPluginCamera::SetProjection(f32 fovValue, f32 nearValue, f32 farValue) {
  CMAVONiCamera* camera = GetViewNiCamera();
  if (camera == nullptr) return;
  const f32 s = fovValue / 90.0f;
  NiCameraFrustum frustum;
  frustum.m_fLeft = savedFrustum[0] * s;
  frustum.m_fRight = savedFrustum[1] * s;
  frustum.m_fTop = savedFrustum[2] * s;
  frustum.m_fBottom = savedFrustum[3] * s;
  // The near plane may come out larger than asked: near 0.02 with far 500 gives 0.1, as 500 /
  // 10000 is only 0.05.
  frustum.m_fNear = CameraNear(nearValue, farValue);
  frustum.m_fFar = farValue;
  camera->SetViewFrustum(frustum);
  camera->FlagScreenPolygonsChanged();
}

int CZMPluginCamera::RotateToFrame() {
  NiQuaternion wanted;
  wanted.FromRotation(FrameMatrix());
  // Close enough in all four parts counts as arrived; the exact look frame then stays in the axes
  // for Apply.
  if (std::fabs(wanted.w - rotation.w) <= 0.001f && std::fabs(wanted.x - rotation.x) <= 0.001f &&
      std::fabs(wanted.y - rotation.y) <= 0.001f && std::fabs(wanted.z - rotation.z) <= 0.001f) {
    return 1;
  }
  const f32 dot = rotation.w * wanted.w + rotation.x * wanted.x + rotation.y * wanted.y + rotation.z * wanted.z;
  // A quaternion and its negative are the same rotation. A negative dot product means the blend
  // would take the long way round, so the sign is turned first.
  if (dot < 0.0f) wanted = wanted.Negated();
  // The share of the remaining turn made in this frame: a factor of 0.1 over 2 frame steps turns
  // 0.2 of the way. From 0.99 on the wanted rotation is taken directly, so a long frame cannot
  // turn past it.
  const f32 t = rotationFactor * CMAVONDLInterface::Get()->scaledFrameSteps;
  rotation = t < 0.99f ? NiQuaternion::Slerp(t, rotation, wanted) : wanted;
  // The axes are read back from the blended rotation because Apply builds its matrix from them;
  // without this the view would show the unsmoothed frame.
  const NiMatrix3 m = rotation.ToRotation();
  at = m.GetColumn(1);
  up = m.GetColumn(2);
  right = m.GetColumn(0);
  return 1;
}

// Axes whose inertia flag is 0 are followed at once, and the flagged ones are left to
// StepRemaining. With an offset of 3 right, 10 at and 2 up and only inertiaAt set, right and up
// are closed here and the 10 along at are then approached gradually.
void CZMPluginCamera::StepTowards(const NiPoint3& target, f32 rate, f32) {
  const NiPoint3 d = target - position;
  if (inertiaAt == 0) position += at * d.Dot(at);
  if (inertiaUp == 0) position += up * d.Dot(up);
  if (inertiaRight == 0) position += right * d.Dot(right);
  StepRemaining(target, rate);
}

void CZMPluginCamera::StepRemaining(const NiPoint3& target, f32 rate) {
  const NiPoint3 rest = target - position;
  NiPoint3 step(0.0f, 0.0f, 0.0f);
  if (rest.Length() > 0.001f) {
    // Covers a share of the rest that depends on the frame time: a rest of 10 at rate 4 and a
    // frame time of 0.02 moves 0.8 and leaves 9.2.
    step = rest * (rate * CMAVONDLInterface::Get()->frameTime);
    // When rate times frame time exceeds 1 the step would overshoot, so each part is held to what
    // is left.
    if (std::fabs(step.x) > std::fabs(rest.x)) step.x = rest.x;
    if (std::fabs(step.y) > std::fabs(rest.y)) step.y = rest.y;
    if (std::fabs(step.z) > std::fabs(rest.z)) step.z = rest.z;
  }
  if (step.Length() > 0.001f) {
    position += step;
    previousPosition = position;
    remainingOffset = target - position;
  } else {
    // A step of 0.001 or less counts as arrival. Zeroing the offset is what lets Update end a
    // transition.
    remainingOffset = NiPoint3(0.0f, 0.0f, 0.0f);
  }
}

// SaveViewState takes the frustum as it stands, so the outgoing camera must have been deactivated
// before; otherwise its own projection would be saved as the view's. Both target indices start
// again at 0, so the animations replay on each activation.
void CZMPluginCamera::Activate(CZMPluginCamera* previous) {
  GetTargetPosition(&lastTargetPosition);
  SaveViewState();
  fovTargetIndex = 0;
  blurTargetIndex = 0;
  if (fovTargets.Count() > 0) fovStep = std::fabs(fov - fovTargets[0].value) / fovTargets[0].frames;
  if (blurTargets.Count() > 0) blurStep = std::fabs(blurAmount - blurTargets[0].value) / blurTargets[0].frames;
  // A previous camera still in transition gets its own rates and inertia flags back now, so they
  // are not lost for its next use.
  if (previous != nullptr && previous->transitionActive != 0) previous->EndSmoothTransition();
  // Without a previous camera there is no change to smooth, so even a camera with smoothtransition
  // snaps.
  if (smoothTransition != 0 && previous != nullptr) {
    BeginSmoothTransition();
  } else {
    Snap();
  }
}

// The view's state is restored before the next camera may snap. With immediateout it is the
// outgoing camera that decides this, not the next one.
void CZMPluginCamera::Deactivate(CZMPluginCamera* next) {
  RestoreViewState();
  if (immediateOut != 0 && next != nullptr) next->Snap();
}

// The camera's own fov and blur amount are saved beside the view's values because the targets
// change them while it is active; RestoreViewState brings the scripted start values back. Without
// an engine camera only the own values are saved.
void CZMPluginCamera::SaveViewState() {
  savedFov = fov;
  savedNear = nearPlane;
  savedFar = farPlane;
  savedBlurAmount = blurAmount;
  CMAVONiCamera* camera = GetViewNiCamera();
  if (camera == nullptr) return;
  const NiCameraFrustum& f = camera->GetViewFrustum();
  savedFrustum[0] = f.m_fLeft;
  savedFrustum[1] = f.m_fRight;
  savedFrustum[2] = f.m_fTop;
  savedFrustum[3] = f.m_fBottom;
  savedFrustum[4] = f.m_fNear;
  savedFrustum[5] = f.m_fFar;
  savedLodValue = camera->GetLODAdjust();
}

void CZMPluginCamera::RestoreViewState() {
  fov = savedFov;
  nearPlane = savedNear;
  farPlane = savedFar;
  blurAmount = savedBlurAmount;
  CMAVONiCamera* camera = GetViewNiCamera();
  if (camera == nullptr) return;
  // The view gets back the frustum it had when this camera took it, its
  // near plane included: taken from this camera's own near and far (5 and
  // 60000 unless `fov` gave others), it would move the near plane of every
  // view to 6 after the first camera switch, and a camera close to the
  // track (the cockpit, 2.5 above the car) would lose the track's first
  // units.
  NiCameraFrustum frustum;
  frustum.m_fLeft = savedFrustum[0];
  frustum.m_fRight = savedFrustum[1];
  frustum.m_fTop = savedFrustum[2];
  frustum.m_fBottom = savedFrustum[3];
  frustum.m_fNear = CameraNear(savedFrustum[4], savedFrustum[5]);
  frustum.m_fFar = savedFrustum[5];
  camera->SetViewFrustum(frustum);
  camera->SetLODAdjust(savedLodValue);
  camera->FlagScreenPolygonsChanged();
}

// Exchanges the movement settings for the transition's and keeps the normal ones aside. It must
// not run twice without EndSmoothTransition in between, as the second call would keep the
// transition's settings as the normal ones.
void CZMPluginCamera::BeginSmoothTransition() {
  keptRotationFactor = rotationFactor;
  keptPositionRate = positionRate;
  keptInertiaAt = inertiaAt;
  keptInertiaUp = inertiaUp;
  keptInertiaRight = inertiaRight;
  transitionActive = 1;
  inertiaAt = transitionInertiaAt;
  inertiaUp = transitionInertiaUp;
  inertiaRight = transitionInertiaRight;
  positionRate = transitionPositionRate;
  rotationFactor = transitionRotationFactor;
}

// Valid only after BeginSmoothTransition, since it copies the kept values back unconditionally;
// both callers test transitionActive first.
void CZMPluginCamera::EndSmoothTransition() {
  transitionActive = 0;
  rotationFactor = keptRotationFactor;
  positionRate = keptPositionRate;
  inertiaAt = keptInertiaAt;
  inertiaUp = keptInertiaUp;
  inertiaRight = keptInertiaRight;
}

// ---- Keywords ------------------------------------------------------------

int CZMPluginCamera::ScriptFov(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 v[3];
  if (!CZMTrackObject::ReadNumbers(reader, v, 3, false)) return 1;
  CZMPluginCamera* camera = CameraOf(reader);
  camera->fov = v[0];
  camera->nearPlane = v[1];
  camera->farPlane = v[2];
  camera->projectionOn = 1;
  return 1;
}

// Each line adds one more target, and the targets are played in the order read.
int CZMPluginCamera::ScriptTargetFov(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 value = 0.0f;
  f32 frames = 0.0f;
  if (ReadCameraTarget(reader, &value, &frames)) CameraOf(reader)->fovTargets.Append(value, frames);
  return 1;
}

int CZMPluginCamera::ScriptBlur(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 v[7];
  if (!CZMTrackObject::ReadNumbers(reader, v, 7, false)) return 1;
  CZMPluginCamera* camera = CameraOf(reader);
  for (int i = 0; i < 4; ++i) camera->blurParameters[i] = v[i];
  camera->blurAmount = v[4];
  // The last two numbers are read as floats and cut towards zero, so 2.9 becomes 2.
  camera->blurIntegers[0] = static_cast<s32>(v[5]);
  camera->blurIntegers[1] = static_cast<s32>(v[6]);
  camera->blurOn = 1;
  return 1;
}

int CZMPluginCamera::ScriptTargetBlur(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 value = 0.0f;
  f32 frames = 0.0f;
  if (!ReadCameraTarget(reader, &value, &frames)) return 1;
  CZMPluginCamera* camera = CameraOf(reader);
  camera->blurTargets.Append(value, frames);
  // Turns on the animation only. The amount reaches the view when blurOn is set too, as `blur` and
  // `speedblur` do.
  camera->blurAnimationOn = 1;
  return 1;
}

int CZMPluginCamera::ScriptSpeedBlur(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 v[2];
  if (!CZMTrackObject::ReadNumbers(reader, v, 2, false)) return 1;
  CZMPluginCamera* camera = CameraOf(reader);
  camera->speedBlurStart = v[0];
  camera->speedBlurLimit = v[1];
  camera->speedBlurOn = 1;
  // blurOn is needed as well, because PreRender passes the speed's amount on through the ordinary
  // blur branch.
  camera->blurOn = 1;
  return 1;
}

int CZMPluginCamera::ScriptSwitchBlur(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 v[2];
  if (!CZMTrackObject::ReadNumbers(reader, v, 2, false)) return 1;
  CZMPluginCamera* camera = CameraOf(reader);
  camera->switchBlurAmount = v[0];
  camera->switchBlurRate = v[1];
  camera->switchBlurOn = 1;
  return 1;
}

int CZMPluginCamera::ScriptSpeedRange(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 v[2];
  if (!CZMTrackObject::ReadNumbers(reader, v, 2, false)) return 1;
  CameraOf(reader)->speedRangeLow = v[0];
  CameraOf(reader)->speedRangeHigh = v[1];
  return 1;
}

int CZMPluginCamera::ScriptLodAdjust(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CameraOf(reader)->lodValue = reader->ReadFloat();
  CameraOf(reader)->lodOn = 1;
  return 1;
}

// A higher rate means less lag: it is the share of the remaining way covered per unit of frame
// time.
int CZMPluginCamera::ScriptPosInertia(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CameraOf(reader)->positionRate = reader->ReadFloat();
  return 1;
}

int CZMPluginCamera::ScriptRotInertia(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // The number is a count of frame steps, stored as its inverse: 10 gives 0.1 of the remaining
  // turn per step. Values below 1 count as 1, which turns the camera fully within one frame step
  // and avoids a division by 0.
  CameraOf(reader)->rotationFactor = 1.0f / std::fmax(reader->ReadFloat(), 1.0f);
  return 1;
}

// Takes no value. The flag makes the camera lag along this axis; unflagged axes follow at once in
// StepTowards.
int CZMPluginCamera::ScriptInertiaAt(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CameraOf(reader)->inertiaAt = 1;
  return 1;
}

int CZMPluginCamera::ScriptInertiaUp(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CameraOf(reader)->inertiaUp = 1;
  return 1;
}

int CZMPluginCamera::ScriptInertiaRight(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CameraOf(reader)->inertiaRight = 1;
  return 1;
}

int CZMPluginCamera::ScriptMaxAtAngle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CameraOf(reader)->maxAtAngle = reader->ReadFloat();
  return 1;
}

int CZMPluginCamera::ScriptMaxUpAngle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CameraOf(reader)->maxUpAngle = reader->ReadFloat();
  return 1;
}

int CZMPluginCamera::ScriptMaxRightAngle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CameraOf(reader)->maxRightAngle = reader->ReadFloat();
  return 1;
}

// The three flags come in the order right, at, up. The numbers 5 10 1 0 0 give a position rate of
// 5, a rotation factor of 0.1 and lag along the right axis only.
int CZMPluginCamera::ScriptSmoothTransition(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 v[5];
  if (!CZMTrackObject::ReadNumbers(reader, v, 5, false)) return 1;
  CZMPluginCamera* camera = CameraOf(reader);
  camera->smoothTransition = 1;
  camera->transitionPositionRate = v[0];
  camera->transitionRotationFactor = 1.0f / std::fmax(v[1], 1.0f);
  camera->transitionInertiaRight = static_cast<s32>(v[2]) != 0 ? 1 : 0;
  camera->transitionInertiaAt = static_cast<s32>(v[3]) != 0 ? 1 : 0;
  camera->transitionInertiaUp = static_cast<s32>(v[4]) != 0 ? 1 : 0;
  return 1;
}

int CZMPluginCamera::ScriptImmediateOut(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CameraOf(reader)->immediateOut = 1;
  return 1;
}

int CZMPluginCamera::ScriptReplayCam(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CameraOf(reader)->replayCamera = 1;
  return 1;
}

int CZMPluginCamera::ScriptTime(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CameraOf(reader)->holdTime = reader->ReadFloat();
  return 1;
}

int CZMPluginCamera::ScriptPlayerSelectable(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CameraOf(reader)->playerSelectable = 1;
  return 1;
}

int CZMPluginCamera::ScriptEnablePicking(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CameraOf(reader)->picking = 1;
  return 1;
}

int CZMPluginCamera::ScriptTargetOffset(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  ZMReadCameraVector(reader, &CameraOf(reader)->targetOffset);
  return 1;
}

int CZMPluginCamera::ScriptAngle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 v[3];
  if (!CZMTrackObject::ReadNumbers(reader, v, 3, false)) return 1;
  // Scripts give degrees and the angle is kept in radians, so 90 becomes about 1.5708.
  const f32 toRadians = 2.0f * 3.14159265f / 360.0f;
  CameraOf(reader)->angle = NiPoint3(v[0] * toRadians, v[1] * toRadians, v[2] * toRadians);
  return 1;
}

int CZMPluginCamera::ScriptSpringDamp(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CameraOf(reader)->springDamping = reader->ReadFloat();
  return 1;
}

int CZMPluginCamera::ScriptMoveThreshold(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CameraOf(reader)->moveThreshold = reader->ReadFloat();
  return 1;
}

int CZMPluginCamera::ScriptAccelerationThreshold(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CameraOf(reader)->accelerationThreshold = reader->ReadFloat();
  return 1;
}

int CZMPluginCamera::ScriptAcceleration(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CameraOf(reader)->acceleration = reader->ReadFloat();
  return 1;
}

// Besides setting the mask, this makes the camera the manager's current and player camera while
// the script is still being read; of several cameras with this line, the last one read stays the
// player camera. The mask is set after the switch, so it holds whatever SwitchTo did to the
// stages, and only its low 16 bits are kept.
int CZMPluginCamera::ScriptEnableStage(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  const s32 mask = reader->ReadInt();
  CZMPluginCamera* camera = CameraOf(reader);
  if (camera->manager != nullptr) {
    camera->manager->SwitchTo(camera);
    camera->manager->playerCamera = camera;
  }
  camera->SetEnableStage(static_cast<u16>(mask));
  return 1;
}
