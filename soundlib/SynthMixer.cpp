/*
 * Brings the mixer up and connects it to the rest of the sound library. SynthInstallMixerHooks
 * fills the hook table through which the other layers reach the mixer. SynthMixerStartDSP then
 * allocates the memory shared with the DSP and divides it among voice and studio records, and
 * SynthMixerStart afterwards puts voices, controllers and macro state at their defaults. The
 * functions share gSynthMixer, whose voice and studio counts, set in the DSP start, limit which
 * records have memory behind them.
 */
#include "soundlib/SynthMixer.h"

#include <cstring>

#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "soundlib/SynthARAM.h"
#include "soundlib/SynthCommandList.h"
#include "soundlib/SynthController.h"
#include "soundlib/SynthFrame.h"
#include "soundlib/SynthHooks.h"
#include "soundlib/SynthHostStream.h"
#include "soundlib/SynthInit.h"
#include "soundlib/SynthMacro.h"
#include "soundlib/SynthPositional.h"
#include "soundlib/SynthSong.h"
#include "soundlib/SynthSoundCommands.h"
#include "soundlib/SynthStream.h"
#include "soundlib/SynthUpdate.h"
#include "soundlib/SynthUtil.h"
#include "soundlib/SynthVoiceBlock.h"
#include "soundlib/SynthVolume.h"

SynthMixerState gSynthMixer;

namespace {

// A zeroed block of main memory the DSP can be told about; null when the
// allocation fails or lies outside main memory.
u8* AllocShared(u32 bytes) {
  u8* block = static_cast<u8*>(SynthAlloc(bytes));
  if (block == nullptr) return nullptr;
  if (HostMemAddress(block) == 0) {
    SynthFree(block);
    return nullptr;
  }
  std::memset(block, 0, bytes);
  return block;
}

void ClearStudioState(SynthStudioRecord& s) {
  for (u8* buffer : s.mainBuffers) std::memset(buffer, 0, kSynthStudioBufferBytes);
  for (u8* buffer : s.auxABuffers) std::memset(buffer, 0, kSynthStudioBufferBytes);
  for (u8* buffer : s.auxBBuffers) std::memset(buffer, 0, kSynthStudioBufferBytes);
  // One flush covers all the studio's buffers, because SynthMixerStartDSP cuts them from a single
  // block that begins with mainBuffers[0]. Without it the zeros could stay in the CPU cache, where
  // the DSP does not see them.
  DCFlushRange(s.mainBuffers[0], kSynthStudioBufferBytes * kSynthStudioBuffers);
  std::memset(s.block, 0, kSynthStudioBlockBytes);
  for (s32& residue : s.residue) residue = 0;
  DCFlushRange(s.block, kSynthStudioBlockBytes);
}

bool StudioAuxChannel(u8 studio, u32 bus, u8* channel, u8* set) {
  if (studio >= kSynthStudios || bus > 1 || gSynthMixer.auxParam[studio][bus] == nullptr) return false;
  *channel = gSynthMixer.auxChannel[studio][bus];
  *set = gSynthMixer.auxSet[studio][bus];
  return true;
}

void StudioAuxCallback(u8 studio, u32 bus, const u16 values[4]) {
  if (studio >= kSynthStudios || bus > 1 || gSynthMixer.auxParam[studio][bus] == nullptr) return;
  gSynthMixer.auxParam[studio][bus](1, values, gSynthMixer.auxParamUser[studio][bus]);
}

}  // namespace

u32 SynthMixerStartDSP(u8 voices, u8 studios, u32 surroundInput) {
  SynthMixerState& m = gSynthMixer;
  // Requests above the size of the fixed tables are cut down to it.
  m.voiceCount = voices < kSynthMaxVoices ? voices : kSynthMaxVoices;
  m.studioCount = studios < kSynthStudios ? studios : kSynthStudios;
  m.zeroBlock = SynthARAMBase();
  m.commandList = AllocShared(kSynthCommandListBytes);
  if (m.commandList == nullptr) return 0;
  m.finalMix = AllocShared(kSynthFinalMixBytes);
  if (m.finalMix == nullptr) return 0;
  DCFlushRange(m.commandList, kSynthCommandListBytes);
  DCFlushRange(m.finalMix, kSynthFinalMixBytes);
  // The records themselves are the library's fixed table; only what the DSP
  // reads comes from main memory.
  m.workAreas = AllocShared(kSynthWorkAreaBytes * (m.voiceCount > 0 ? m.voiceCount : 1));
  if (m.workAreas == nullptr) return 0;
  // The clearing left these lines in the CPU cache. Dropping them keeps a later write-back from
  // landing on what the DSP has written there.
  DCInvalidateRange(m.workAreas, kSynthWorkAreaBytes * (m.voiceCount > 0 ? m.voiceCount : 1));
  for (u32 v = 0; v < kSynthMaxVoices; ++v) {
    SynthDSPVoice& r = gSynthDSPVoices[v];
    r = SynthDSPVoice{};
    // Marks pitch and gains as not yet sent, since a plain zero could pass for a value the DSP
    // already has.
    r.pitchSent = kSynthNothingSent;
    for (u8& sent : r.gainsSent) sent = kSynthNothingSent;
    r.result = 0xFFFFFFFFu;
    // Records past the voice count are still reset, but get no memory.
    if (v >= m.voiceCount) continue;
    r.block = AllocShared(kSynthVoiceBlockBytes);
    if (r.block == nullptr) return 0;
    r.updateList = AllocShared(kSynthUpdateListBytes);
    if (r.updateList == nullptr) return 0;
    r.workArea = m.workAreas + kSynthWorkAreaBytes * v;
    SynthInitVoiceBlock(&r);
  }
  for (u32 i = 0; i < kSynthStudios; ++i) {
    SynthStudioRecord& s = m.studios[i];
    s = SynthStudioRecord{};
    if (i >= m.studioCount) continue;
    s.block = AllocShared(kSynthStudioBlockBytes);
    if (s.block == nullptr) return 0;
    u8* buffers = AllocShared(kSynthStudioBufferBytes * kSynthStudioBuffers);
    if (buffers == nullptr) return 0;
    // The order of the buffers inside the block: two main, three aux A, three aux B. The main pair
    // has to come first for the flush in ClearStudioState.
    u8** order[kSynthStudioBuffers] = {&s.mainBuffers[0], &s.mainBuffers[1], &s.auxABuffers[0], &s.auxABuffers[1],
                                       &s.auxABuffers[2], &s.auxBBuffers[0], &s.auxBBuffers[1], &s.auxBBuffers[2]};
    for (u32 k = 0; k < kSynthStudioBuffers; ++k) *order[k] = buffers + kSynthStudioBufferBytes * k;
    ClearStudioState(s);
  }
  // Studio 0 is set up at once and mixed into the output; the others stay inactive until someone
  // sets them up.
  SynthSetupStudio(0, 1, surroundInput);
  return 1;
}

void SynthMixerStart(u32 outputRate, u8 voices) {
  SynthMixerState& m = gSynthMixer;
  m.outputRate = outputRate;
  // Audio RAM starts after the DSP side of the mixer: the zero block's
  // address is known only now.
  m.zeroBlock = SynthARAMBase();
  SynthVoiceClock = 0;
  m.outputMode = 0;
  gSynthTrackTempo[8][0] = 6144;
  for (u32 i = 0; i < kSynthMaxVoices; ++i) {
    SynthVoice& v = gSynthVoices[i];
    // Wipes the whole record first; the lines below set the fields whose resting value is not
    // zero.
    v = SynthVoice{};
    // Without a valid id, a free slot cannot match the comparison that message delivery makes.
    v.id = kSynthNoVoice;
    v.channel = kSynthNoChannel;
    v.sendALevel = 128;
    // 64 with 16 fraction bits, the middle of the 0 to 127 range.
    v.pan = v.panTarget = 0x400000;
    v.volumeGroup = 23;
    v.glideElapsed = 25600;
    for (SynthLFO& lfo : v.lfo) lfo.lastValue = 32767;
    v.startStudioFlag = 1;
  }
  (void)voices;
  SynthResetVolumeGroups();
  SynthInitRouting(nullptr);
  for (u32 s = 0; s < kSynthStudios; ++s) {
    for (u32 bus = 0; bus < 2; ++bus) {
      m.auxParam[s][bus] = nullptr;
      m.auxParamUser[s][bus] = nullptr;
      // 255 stands for no channel here; StudioAuxChannel reports a channel only once a parameter
      // callback is set.
      m.auxChannel[s][bus] = 255;
      m.auxSet[s][bus] = 255;
      m.startFlags[s][bus] = 0;
    }
  }
  // No song has set a channel priority yet.
  for (auto& slot : m.channelPriority) {
    // 0xFFFF means no override, the same value SynthChannelPriorityOverride returns for a slot or
    // channel out of range.
    for (u16& priority : slot) priority = 0xFFFF;
  }
  // Comes after the loop over the voices, and empties the macro lists as well, so no list still
  // points at a voice that was just wiped.
  SynthResetMacroVoices();
  SynthResetHandles();
  SynthResetVoiceAllocator();
  for (s32& variable : gSynthGlobalVariables) variable = 0;
  SynthResetChannelLastVoices();
  SynthResetUpdateWheel();
  SynthInstallSoundHooks();
  m.eventHandler = SynthDSPVoiceEvent;
}

void SynthSetupStudio(u8 studio, u8 mixedIntoOutput, u32 surroundInput) {
  // Studios past the count have no buffers, and clearing them would write through null pointers.
  if (studio >= gSynthMixer.studioCount) return;
  SynthStudioRecord& s = gSynthMixer.studios[studio];
  ClearStudioState(s);
  // The studio starts empty: its voice list, inputs and aux callbacks from earlier use are all
  // dropped.
  s.voices = nullptr;
  s.active = 1;
  s.mixedIntoOutput = mixedIntoOutput;
  s.surroundInput = surroundInput;
  s.inputCount = 0;
  s.auxACallback = s.auxBCallback = nullptr;
}

void SynthClearStudio(u8 studio) {
  // Only the active mark goes. Block and buffers stay allocated, so SynthSetupStudio can use the
  // studio again.
  if (studio < kSynthStudios) gSynthMixer.studios[studio].active = 0;
}

u16 SynthChannelPriorityOverride(u8 slot, u8 channel) {
  if (slot >= 8 || channel >= 16) return 0xFFFF;
  return gSynthMixer.channelPriority[slot][channel];
}

// Has to run before any macro does: the macro code skips a hook that is not set, so voices would
// run without being scheduled and no error would show.
void SynthInstallMixerHooks() {
  SynthLibraryHooks& h = gSynthHooks;
  // Turns the 1 or 0 of the start function into the bool the hook returns.
  h.startMixerDSP = [](u8 voices, u8 studios, u32 flag) { return SynthMixerStartDSP(voices, studios, flag) != 0; };
  h.startMixer = SynthMixerStart;
  h.audioFrame = SynthAudioFrame;
  h.buildCommandList = SynthBuildCommandList;
  h.scheduleVoiceReset = SynthScheduleVoiceReset;
  h.scheduleVoiceNow = SynthScheduleVoiceNow;
  h.scheduleVoiceState = SynthScheduleVoiceState;
  h.channelPriorityOverride = SynthChannelPriorityOverride;
  h.linkStudioVoice = SynthLinkStudioVoice;
  h.unlinkStudioVoice = SynthUnlinkStudioVoice;
  h.studioSurroundInput = [](u8 studio) {
    return studio < kSynthStudios && gSynthMixer.studios[studio].surroundInput != 0;
  };
  h.addStudioInput = SynthAddStudioInputEntry;
  h.removeStudioInput = SynthRemoveStudioInputEntry;
  h.setStudioOutput = SynthSetupStudio;
  h.clearStudioOutput = SynthClearStudio;
  h.studioAuxChannel = StudioAuxChannel;
  h.studioAuxCallback = StudioAuxCallback;
  h.setGlideStart = SynthSetGlideStart;
  SynthInstallStreamHooks();
  h.startHostStreams = SynthHostStreamStartUp;
  h.serviceHostStreams = SynthServiceHostStreams;
  h.openHostStream = [](SynthDSPVoice* record) {
    // The slot number comes from the record's place in the table, so the pointer must be an
    // element of gSynthDSPVoices.
    return SynthOpenHostStream(static_cast<u8>(record - gSynthDSPVoices));
  };
  // Closing goes by the record's result field, not by its slot number as opening does.
  h.closeHostStream = [](SynthDSPVoice* record) { SynthCloseHostStream(record->result); };
  SynthInstallSoundHooks();
  SynthInstallSongHooks();
  SynthInstallPositionalHooks();
}
