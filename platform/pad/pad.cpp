#include "platform/pad/pad.h"

#include <algorithm>
#include <cstdio>
#include <deque>

#include "platform/os/HostFile.h"
#include "platform/os/os.h"
#include "platform/pad/PADHost.h"

namespace {

HostPadSource* g_source = nullptr;
u64 g_readCount = 0;
bool g_motorOn[PAD_MAX_CONTROLLERS] = {};
std::deque<HostPadCall> g_calls;

// The recording is written to "PATH.new" and renamed over PATH when it
// stops, so an old recording stays whole until a new one is complete and
// nothing is written through a planted link.
HostFileReplacement g_recordFile;
// The name a recording into a stream is kept under across a reset.
constexpr char kPadRecordRestartKey[] = "PAD_RECORD";
std::FILE* g_record = nullptr;
bool g_recordedAny = false;
PADStatus g_recorded[PAD_MAX_CONTROLLERS];

void Log(HostPadCall::Kind kind, u32 argument0 = 0, u32 argument1 = 0) {
  if (g_calls.size() == kMaxLoggedCalls) g_calls.pop_front();
  g_calls.push_back({kind, argument0, argument1});
}

void SetMotor(s32 channel, bool on) {
  g_motorOn[channel] = on;
  if (g_source != nullptr) g_source->SetMotor(channel, on);
}

void StopMotors(u32 mask) {
  for (s32 c = 0; c < PAD_MAX_CONTROLLERS; ++c) {
    if ((mask & PADChannelBit(c)) != 0) SetMotor(c, false);
  }
}

void Record(u64 readIndex, const PADStatus status[PAD_MAX_CONTROLLERS]) {
  if (g_record == nullptr) return;
  bool wrote = false;
  for (s32 port = 0; port < PAD_MAX_CONTROLLERS; ++port) {
    if (g_recordedAny && status[port] == g_recorded[port]) continue;
    const std::string state = HostPadFormatState(status[port]);
    std::fprintf(g_record, "%llu %d%s%s\n", static_cast<unsigned long long>(readIndex), port, state.empty() ? "" : " ",
                 state.c_str());
    g_recorded[port] = status[port];
    wrote = true;
  }
  g_recordedAny = true;
  // Written as it happens, so the temporary file holds what was read when
  // the program is ended before the recording stops.
  if (wrote) std::fflush(g_record);
}

template <class T>
T Limit(T value, int low, int high) {
  return static_cast<T>(std::clamp(static_cast<int>(value), low, high));
}

}  // namespace

void HostPadSource::SetMotor(s32, bool) {}
void HostPadSource::MarkRace(u64) {}
void HostPadSource::MarkPage(u64, const std::string&) {}

void HostPadDefaultStates(PADStatus status[PAD_MAX_CONTROLLERS]) {
  for (s32 port = 0; port < PAD_MAX_CONTROLLERS; ++port) {
    status[port] = PADStatus{};
    status[port].err = port == 0 ? PAD_ERR_NONE : PAD_ERR_NO_CONTROLLER;
  }
}

void HostPadSetSource(HostPadSource* source) { g_source = source; }
HostPadSource* HostPadGetSource() { return g_source; }

void PADInit() { Log(HostPadCall::kInit); }

void PADReset(u32 mask) {
  Log(HostPadCall::kReset, mask);
  StopMotors(mask);
}

void PADRecalibrate(u32 mask) {
  Log(HostPadCall::kRecalibrate, mask);
  StopMotors(mask);
}

void PADRead(PADStatus status[PAD_MAX_CONTROLLERS]) {
  Log(HostPadCall::kRead);
  const u64 readIndex = g_readCount++;
  HostPadDefaultStates(status);
  if (g_source != nullptr) g_source->Read(readIndex, status);
  // A port without a controller, or with an error, delivers no values.
  for (s32 port = 0; port < PAD_MAX_CONTROLLERS; ++port) {
    if (status[port].err != PAD_ERR_NONE) {
      const s8 err = status[port].err;
      status[port] = PADStatus{};
      status[port].err = err;
    }
  }
  Record(readIndex, status);
}

void PADClamp(PADStatus status[PAD_MAX_CONTROLLERS]) {
  Log(HostPadCall::kClamp);
  for (s32 port = 0; port < PAD_MAX_CONTROLLERS; ++port) {
    PADStatus& s = status[port];
    s.stickX = Limit(s.stickX, -PAD_MAIN_STICK_LIMIT, PAD_MAIN_STICK_LIMIT);
    s.stickY = Limit(s.stickY, -PAD_MAIN_STICK_LIMIT, PAD_MAIN_STICK_LIMIT);
    s.substickX = Limit(s.substickX, -PAD_SUBSTICK_LIMIT, PAD_SUBSTICK_LIMIT);
    s.substickY = Limit(s.substickY, -PAD_SUBSTICK_LIMIT, PAD_SUBSTICK_LIMIT);
    s.triggerLeft = Limit(s.triggerLeft, 0, PAD_TRIGGER_LIMIT);
    s.triggerRight = Limit(s.triggerRight, 0, PAD_TRIGGER_LIMIT);
    s.analogA = Limit(s.analogA, 0, PAD_TRIGGER_LIMIT);
    s.analogB = Limit(s.analogB, 0, PAD_TRIGGER_LIMIT);
  }
}

void PADControlMotor(s32 channel, u32 command) {
  Log(HostPadCall::kControlMotor, static_cast<u32>(channel), command);
  if (channel < 0 || channel >= PAD_MAX_CONTROLLERS) return;
  if (command == PAD_MOTOR_RUMBLE) SetMotor(channel, true);
  if (command == PAD_MOTOR_STOP_HARD) SetMotor(channel, false);
}

bool HostPadStartRecording(const std::string& path, std::string* error, u32 resets) {
  HostPadStopRecording();
  // After a reset the recording goes on from the parts the programs before
  // wrote (a stream kept open has them already; a file is read back).
  std::string before;
  if (resets != 0) HostReadTextFile(path, &before);
  std::string reason;
  if (!g_recordFile.Open(path, &reason, kPadRecordRestartKey)) {
    if (error != nullptr) *error = path + ": cannot be written: " + reason;
    return false;
  }
  g_record = g_recordFile.File();
  g_recordedAny = false;
  // The parts before hold one "@reset" line a reset; a file that holds as
  // many as this program's resets or more is no recording of this run.
  u32 parts = 0;
  for (std::size_t at = 0; at < before.size();) {
    std::size_t end = before.find('\n', at);
    if (end == std::string::npos) end = before.size();
    if (before.compare(at, end - at, "@reset") == 0 || before.compare(at, end - at, "@reset\r") == 0) ++parts;
    at = end + 1;
  }
  if (g_recordFile.Continued()) {
    parts = resets - 1;
  } else if (parts >= resets) {
    before.clear();
    parts = 0;
  }
  if (before.empty() && !g_recordFile.Continued()) {
    std::fprintf(g_record, "# pad states delivered by each read: READ PORT STATE\n");
  }
  if (!before.empty() && before.back() != '\n') before += '\n';
  std::fputs(before.c_str(), g_record);
  for (; parts < resets; ++parts) std::fputs("@reset\n", g_record);
  std::fflush(g_record);
  return true;
}

bool HostPadKeepRecordingForRestart(std::string* error) {
  bool ok = true;
  std::string reason;
  if (g_record != nullptr && !g_recordFile.KeepForRestart(kPadRecordRestartKey, &reason)) {
    ok = false;
    if (error != nullptr) *error = reason;
  }
  g_record = nullptr;
  g_recordedAny = false;
  return ok;
}

bool HostPadStopRecording(std::string* error) {
  bool ok = true;
  std::string reason;
  if (g_record != nullptr && !g_recordFile.Commit(&reason)) {
    ok = false;
    if (error != nullptr) *error = reason;
  }
  g_record = nullptr;
  g_recordedAny = false;
  return ok;
}

bool HostPadStart(const std::string& scriptPath, const std::string& recordPath, u32 resets) {
  // The script plays for the whole run.
  static HostPadScript script;
  std::string error;
  if (!scriptPath.empty()) {
    if (!script.Load(scriptPath, &error)) {
      OSReport("pad script: %s\n", error.c_str());
      return false;
    }
    script.KeepResetPart(resets);
    HostPadSetSource(&script);
  }
  if (!recordPath.empty() && !HostPadStartRecording(recordPath, &error, resets)) {
    OSReport("pad record: %s\n", error.c_str());
    return false;
  }
  return true;
}

std::vector<HostPadCall> HostPadCalls() { return {g_calls.begin(), g_calls.end()}; }
void HostPadClearCalls() { g_calls.clear(); }

bool HostPadMotorOn(s32 channel) { return channel >= 0 && channel < PAD_MAX_CONTROLLERS && g_motorOn[channel]; }

u64 HostPadReadCount() { return g_readCount; }

namespace {
// The read of the frame running: before the first read a frame has read
// nothing yet and counts from read 0.
u64 FrameRead() { return g_readCount == 0 ? 0 : g_readCount - 1; }
}  // namespace

u64 HostPadMarkRace() {
  const u64 read = FrameRead();
  if (g_source != nullptr) g_source->MarkRace(read);
  return read;
}

u64 HostPadMarkPage(const std::string& name) {
  const u64 read = FrameRead();
  if (g_source != nullptr) g_source->MarkPage(read, name);
  return read;
}

void HostPadResetForTest() {
  HostPadStopRecording();
  g_source = nullptr;
  g_readCount = 0;
  for (bool& on : g_motorOn) on = false;
  g_calls.clear();
}
