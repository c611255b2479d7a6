// Fixture of the synthesizer core tests: voices, handles, the macro machine
// and the controller rows reset as start-up leaves them, macros registered
// from exact-size byte vectors, and the library's later layers replaced by
// recorders.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "soundlib/SynthController.h"
#include "soundlib/SynthDirectory.h"
#include "soundlib/SynthHooks.h"
#include "soundlib/SynthInit.h"
#include "soundlib/SynthMacro.h"
#include "soundlib/SynthUtil.h"
#include "soundlib/SynthVoice.h"
#include "tests/soundlib/SynthTestSupport.h"

namespace synthtest {

// One 8-byte macro command, built by byte or by big-endian halfword.
struct Cmd {
  std::array<u8, 8> b{};
  explicit Cmd(u8 opcode) { b[3] = opcode; }
  Cmd& B(int i, u8 v) {
    b[i] = v;
    return *this;
  }
  // Halfword from byte i on: 0 = b0b1, 1 = b1b2, 4 = b4b5, 5 = b5b6, 6 = b6b7.
  Cmd& H(int i, u16 v) {
    b[i] = static_cast<u8>(v >> 8);
    b[i + 1] = static_cast<u8>(v);
    return *this;
  }
};

inline Cmd End() { return Cmd(0x00); }
inline Cmd WaitForever() { return Cmd(0x04).H(4, 0xFFFF); }
inline Cmd WaitMs(u16 ms) { return Cmd(0x04).H(4, ms).B(6, 1); }
// variable := variable + immediate.
inline Cmd AddImmediate(u8 variable, s16 value) {
  return Cmd(0x64).B(1, variable).B(7, variable).H(5, static_cast<u16>(value));
}
inline Cmd SetVariable(u8 variable, s16 value) { return Cmd(0x65).B(1, variable).H(6, static_cast<u16>(value)); }
inline Cmd Goto(u16 macro, u16 step) { return Cmd(0x06).H(0, macro).H(6, step); }
inline Cmd SetTrap(u8 trap, u16 macro, u16 step) { return Cmd(0x28).B(2, trap).H(0, macro).H(6, step); }

// What the later layers were asked.
struct HookLog {
  std::array<bool, kSynthMaxVoices> busy{};
  std::vector<u8> stopped;
  std::vector<std::pair<u8, u32>> priorities;
  std::vector<u8> scheduledReset;
  std::vector<u8> scheduledNow;
  std::vector<u8> scheduledState;
  std::vector<u8> streamsStopped;
  std::vector<u32> soundCommands;
  u32 modulation = 0;
};
inline HookLog g_log;

class SynthCoreFixture : public SynthFixture {
 protected:
  void SetUp() override {
    SynthFixture::SetUp();
    g_log = HookLog{};
    gSynthConfig.maxVoices = 64;
    gSynthConfig.songVoiceLimit = 64;
    gSynthConfig.effectVoiceLimit = 64;
    gSynthConfig.initialised = 1;
    std::memset(&gSynthDirectories, 0, sizeof gSynthDirectories);
    for (SynthVoice& v : gSynthVoices) v = SynthVoice{};
    std::memset(&gSynthControllers, 0, sizeof gSynthControllers);
    std::memset(gSynthGlobalVariables, 0, sizeof gSynthGlobalVariables);
    gSynthRandomState = 1;
    gSynthTrackTempo[8][0] = 6144;
    Reset();
    gSynthHooks.dspVoiceBusy = [](u8 v) { return g_log.busy[v]; };
    gSynthHooks.stopDSPVoice = [](u8 v) { g_log.stopped.push_back(v); };
    gSynthHooks.setDSPVoicePriority = [](u8 v, u32 word) { g_log.priorities.emplace_back(v, word); };
    gSynthHooks.scheduleVoiceReset = [](u8 v) { g_log.scheduledReset.push_back(v); };
    gSynthHooks.scheduleVoiceNow = [](u8 v) { g_log.scheduledNow.push_back(v); };
    gSynthHooks.scheduleVoiceState = [](u8 v) { g_log.scheduledState.push_back(v); };
    gSynthHooks.stopStreamOfVoice = [](u8 v) { g_log.streamsStopped.push_back(v); };
    gSynthHooks.routedModulation = [](SynthVoice*) { return g_log.modulation; };
    gSynthHooks.macroSoundCommand = [](SynthVoice*, u32 op) {
      g_log.soundCommands.push_back(op);
      return false;
    };
  }
  void TearDown() override {
    gSynthHooks = SynthLibraryHooks{};
    SynthFixture::TearDown();
  }
  // The core's state as start-up leaves it, for the configured voices.
  static void Reset() {
    SynthResetVoiceAllocator();
    SynthResetHandles();
    SynthResetChannelLastVoices();
    SynthResetMacroVoices();
    SynthInitRouting(nullptr);
  }

  // Registers a macro; its bytes live exactly as long as the fixture and no
  // longer than the commands, so a read past them is caught.
  void Macro(u16 id, const std::vector<Cmd>& commands) {
    auto bytes = std::make_unique<u8[]>(commands.size() * 8);
    size_t at = 0;
    for (const Cmd& c : commands) {
      std::memcpy(bytes.get() + at, c.b.data(), 8);
      at += 8;
    }
    ASSERT_EQ(SynthRegisterMacro(id, bytes.get(), static_cast<u32>(commands.size() * 8)), 1u);
    macros_.push_back(std::move(bytes));
  }

  // An effect start (key bit 7 set) with a new handle.
  static u32 StartEffect(u16 macro, u8 priority = 10, u8 limit = 255, u16 root = 0, u8 key = 60) {
    return SynthStartMacro(macro, priority, limit, root != 0 ? root : macro, key | 0x80, 100, 64, 255, 255, 0, 0, 255,
                           1, 31, 0, 1);
  }
  static u32 StartSong(u16 macro, u8 channel, u8 set = 0, u8 priority = 10, u8 key = 60) {
    return SynthStartMacro(macro, priority, 255, macro, key, 100, 64, channel, set, 0, 0, 255, 1, 23, 0, 1);
  }
  static SynthVoice* VoiceOf(u32 handle) {
    const u32 id = SynthLookupHandle(handle);
    return id == kSynthNoVoice ? nullptr : &gSynthVoices[id & 0xFF];
  }
  static void Step(u32 steps = 1) {
    for (u32 i = 0; i < steps; ++i) SynthMacroStep(256);
  }
  // Runs one command on a voice as its macro would.
  static bool Exec(SynthVoice* v, const Cmd& c) {
    gSynthMacro.command = SynthDecodeMacroCommand(c.b.data());
    return SynthExecuteMacroCommand(v);
  }
  static u32 FreeCount() {
    u32 n = 0;
    for (u8 i = gSynthAllocator.freeHead; i != kSynthNoIndex; i = gSynthAllocator.freeLinks[i].next) ++n;
    return n;
  }

 private:
  std::vector<std::unique_ptr<u8[]>> macros_;
};

}  // namespace synthtest
