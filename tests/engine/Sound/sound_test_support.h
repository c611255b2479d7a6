// Shared fixtures of the sound tests: the program's classes registered once,
// a fresh disc root, and a recorder in place of the audio devices and the
// sound library that logs every call the sound layer makes.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "NiMain/NiGeometryRegistration.h"
#include "NiMain/NiSceneRegistration.h"
#include "NiMain/NiStream.h"
#include "engine/Game/MAVOGameRegistration.h"
#include "engine/Game/mavokelgame.h"
#include "engine/ResManager/MAVOResourceRegistration.h"
#include "engine/Sound/MAVOMusicStream.h"
#include "engine/Sound/MAVOSFXChannelConsole.h"
#include "engine/Sound/MAVOSoundLibrary.h"
#include "engine/Sound/MAVOSoundRegistration.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/support/ScriptText.h"
#include "tests/support/TestSubsystems.h"

namespace soundtest {

inline CMAVOKel* Root() {
  return zmtest::StartUp<ZMSubsystem::Scripts, ZMSubsystem::Objects, ZMSubsystem::Scene, ZMSubsystem::Geometry,
                         ZMSubsystem::Resources, ZMSubsystem::Game, ZMSubsystem::Sound>();
}

// The recorder: every call as one line of text.
struct Recorder {
  static inline std::vector<std::string> calls;
  static inline std::set<u32> sounding;  // handles checkEffect reports as sounding
  static inline u32 nextEffect = 0;      // the next effect handle; 0xFFFFFFFF: starts fail
  static inline u32 nextStream = 100;
  static inline u32 streamStartResult = 1;
  static inline u32 activeVoices = 0;
  static inline std::vector<void*> streamUsers;  // user data of each allocated stream
};

inline std::string Args(std::initializer_list<long long> values) {
  std::string out;
  for (long long v : values) out += " " + std::to_string(v);
  return out;
}
inline void Note(const char* what, std::initializer_list<long long> values = {}) {
  Recorder::calls.push_back(what + Args(values));
}

inline void InstallRecorder() {
  Recorder::calls.clear();
  Recorder::sounding.clear();
  Recorder::nextEffect = 0;
  Recorder::nextStream = 100;
  Recorder::streamStartResult = 1;
  Recorder::activeVoices = 0;
  Recorder::streamUsers.clear();
  MAVOSoundLibraryCalls& c = gMAVOSoundLib;
  c.arInit = [](u32*, u32 n) -> u32 {
    Note("ARInit", {n});
    return 0;
  };
  c.arqInit = [] { Note("ARQInit"); };
  c.aiInit = [](u8* stack) { Note("AIInit", {stack == nullptr ? 0 : 1}); };
  c.installMixerHooks = [] { Note("mixer hooks"); };
  c.setAllocHooks = [](const SynthAllocHooks* hooks) {
    // The hooks must hand out blocks and take them back.
    void* block = hooks->allocate(64);
    hooks->free(block);
    hooks->free(nullptr);
    Note("alloc hooks", {block != nullptr ? 1 : 0});
  };
  c.init = [](u8 voices, u8 songs, u8 effects, u8 studios, u8 flags, u32 aram) -> s32 {
    Note("SynthInit", {voices, songs, effects, studios, flags, aram});
    return 0;
  };
  c.pushGroup = [](u8* project, u32 projectSize, u16 group, const u8* samples, u32 sampleSize, u8* directory,
                   u32 directorySize, const u8* pool, u32 poolSize) -> u32 {
    Note("push", {group, projectSize, sampleSize, directorySize, poolSize});
    // The images as loaded: the bytes of each file.
    auto head = [](const u8* image) {
      return image != nullptr ? std::string(reinterpret_cast<const char*>(image), 4) : std::string("-");
    };
    Recorder::calls.back() += " " + head(project) + "/" + head(samples) + "/" + head(directory) + "/" + head(pool);
    return 1;
  };
  c.setMasterVolume = [](u8 v, u16 t, u8 s) { Note("master", {v, t, s}); };
  c.setOutputMode = [](u32 mode) { Note("output", {mode}); };
  c.startEffect = [](u16 effect, u8 v, u8 p, u8 studio) -> u32 {
    Note("start", {effect, v, p, studio});
    const u32 handle = Recorder::nextEffect;
    if (handle != 0xFFFFFFFFu) Recorder::sounding.insert(handle);
    return handle;
  };
  c.setController = [](u32 h, u8 ctrl, u8 v) -> u32 {
    Note("ctrl", {h, ctrl, v});
    return 1;
  };
  c.setController14 = [](u32 h, u8 ctrl, u16 v) -> u32 {
    Note("ctrl14", {h, ctrl, v});
    return 1;
  };
  c.stopEffect = [](u32 h) -> u32 {
    Note("stop", {h});
    Recorder::sounding.erase(h);
    return 1;
  };
  c.checkEffect = [](u32 h) -> u32 { return Recorder::sounding.count(h) != 0 ? h : 0xFFFFFFFFu; };
  c.countActiveVoices = [] { return Recorder::activeVoices; };
  c.streamAllocate = [](u8 prio, u8* ring, u32 length, u32 rate, u8 v, u8 p, u8 span, u8 a, u8 b, u8 studio, u32 flags,
                        SynthStreamCallback cb, void* user, const u8* info) -> u32 {
    Note("stream alloc", {prio, ring != nullptr ? 1 : 0, length, rate, v, p, span, a, b, studio, flags,
                          cb == MAVOMusicStreamUpdate ? 1 : 0, info != nullptr ? 1 : 0});
    Recorder::streamUsers.push_back(user);
    return Recorder::nextStream++;
  };
  c.streamStart = [](u32 id) -> u32 {
    Note("stream start", {id});
    return Recorder::streamStartResult;
  };
  c.streamStop = [](u32 id) { Note("stream stop", {id}); };
  c.streamSetVolume = [](u32 id, u8 v, u8 p, u8 s, u8 a, u8 b) { Note("stream volume", {id, v, p, s, a, b}); };
  c.streamSetRate = [](u32 id, u32 rate) { Note("stream rate", {id, rate}); };
  c.streamSetADPCMInfo = [](u32 id, const u8* co) { Note("stream coefficients", {id, co[0] << 8 | co[1]}); };
  c.streamARAMUpdate = [](u32 id, u32 o1, u32 l1, u32 o2, u32 l2) { Note("aram", {id, o1, l1, o2, l2}); };
}

// The calls logged since `from` that start with `prefix`.
inline std::vector<std::string> CallsStarting(const std::string& prefix, std::size_t from = 0) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < Recorder::calls.size(); ++i) {
    if (Recorder::calls[i].rfind(prefix, 0) == 0) out.push_back(Recorder::calls[i]);
  }
  return out;
}

// Every test: the recorder in place of the library, the platform's values
// as at program start, a fresh disc and a container for what tests create.
class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Root();
    InstallRecorder();
    MAVOSFXChannelConsole::ms_soundStarted = false;
    MAVOSFXChannelConsole::ms_currentMusicId = -2;
    MAVOSFXChannelConsole::ms_musicStreamHandle = -1;
    MAVOSFXChannelConsole::ms_musicVolume = 1.0f;
    MAVOSFXChannelConsole::ms_effectVolume = 1.0f;
    MAVOSFXChannelConsole::ClearSoundNames();
    MAVOMusicStreamInitSlots();
    musicHooks.emplace(MAVOGetMusicStreamHooks());
    Recorder::calls.clear();
    top = CMAVOKelScript::Create(Root());
  }
  void TearDown() override {
    delete top;
    musicHooks.reset();
    MAVOMusicStreamInitSlots();
    gMAVOSoundLib = MAVOSoundLibraryDefaults();
  }
  void Read(const std::string& text, CMAVOKel* current = nullptr) {
    zmtest::ReadScript(text, current != nullptr ? current : top);
  }
  template <class T>
  T* Named(const char* objectName) {
    return static_cast<T*>(CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(objectName), T::ms_classId, 1));
  }
  void Frame() {
    top->RunStage1(MAVO_ALLSTAGES, 0);
    top->RunStage2(MAVO_ALLSTAGES, 0);
  }
  // Places a world object's node and brings its world transform up to date.
  static void Place(CMAVOKel* object, const NiPoint3& at) {
    NiAVObject* node = static_cast<CMAVOKelGame*>(object)->GetNode();
    node->SetTranslate(at);
    node->Update(0.0f);
  }

  DiscRoot disc;
  CMAVOKel* top = nullptr;
  std::optional<zmtest::HooksGuard<MAVOMusicStreamHooks>> musicHooks;
};

}  // namespace soundtest

#include "platform/audio/DSPAdpcm.h"
#include "tests/support/HooksGuard.h"
#include "tools/zmtool_tone.h"

namespace soundtest {

// A sound project with one effect, 0, "beep": a looping 1 kHz sine held
// until key-off.
inline const char* const kBeepSoundSpec = R"(
group 0 effect
  macros 1
  samples 10
  effect 0 beep 1
macro 1
  cmd 0x10 b1b2=10
  cmd 0x04 b2=1 b4b5=0xFFFF
  cmd 0x12
  cmd 0x04 b0=1 b4b5=0xFFFF
  cmd 0x00
sample 10 format=2 rate=32000 key=60 wave=sine frequency=1000 amplitude=12000 length=3200 loop=0:3200
)";

// A music file of a sine tone, as zmtool gen dsp makes it.
inline std::vector<u8> DspTone(double frequency, u32 samples, u32 rate = 32000) {
  return AdpcmWriteFile(AdpcmEncode(ZmToolTone("sine", frequency, 12000.0, rate, samples, 1), rate));
}

}  // namespace soundtest
