// The mixer's start-up state, studios and their inputs.
#include "soundlib/SynthController.h"
#include "soundlib/SynthDSP.h"
#include "soundlib/SynthSoundCommands.h"
#include "tests/soundlib/SynthMixerSupport.h"

namespace {

using namespace synthtest;

// The tests start the library and then inspect the global voice, DSP voice and mixer tables that
// the start fills. The studio tests go on to change those tables through the library's calls and
// check the records directly, and one also listens to the output collected in g_heard. The tables
// mean nothing before a start, so each test that reads them starts the library first.
class SynthMixerTest : public SynthMixerFixture {};

TEST_F(SynthMixerTest, StartUpState) {
  StartMixer();
  for (u32 i = 0; i < kSynthMaxVoices; ++i) {
    const SynthVoice& v = gSynthVoices[i];
    EXPECT_EQ(v.id, kSynthNoVoice) << i;
    EXPECT_EQ(v.channel, kSynthNoChannel) << i;
    EXPECT_EQ(v.sendALevel, 128) << i;
    EXPECT_EQ(v.sendAConstant, 0) << i;
    // Pan is 16.16 fixed point, so this is 64, the centre.
    EXPECT_EQ(v.pan, 0x400000u) << i;
    EXPECT_EQ(v.panTarget, 0x400000u) << i;
    EXPECT_EQ(v.volumeGroup, 23) << i;
    EXPECT_EQ(v.studio, 0) << i;
    EXPECT_EQ(v.glideElapsed, 25600u) << i;
    EXPECT_EQ(v.lfo[0].lastValue, 32767) << i;
    EXPECT_EQ(v.lfo[1].lastValue, 32767) << i;
    EXPECT_EQ(v.startStudioFlag, 1) << i;
    for (u32 k = 0; k < kSynthUpdateKinds; ++k) {
      EXPECT_EQ(v.wheel[k].voice, i);
      EXPECT_EQ(v.wheel[k].slot, kSynthNotScheduled);
    }
    const SynthDSPVoice& r = gSynthDSPVoices[i];
    EXPECT_EQ(r.state, kSynthDSPFree) << i;
    EXPECT_EQ(r.result, 0xFFFFFFFFu) << i;
    ASSERT_NE(r.block, nullptr);
    // The block stores device addresses, not host pointers, so each pointer is converted before
    // comparing. Work areas lie 64 apart: voice 3's begins at offset 192.
    EXPECT_EQ(SynthBlockWord32(r.block, kSynthBlockSelf), HostMemAddress(r.block));
    EXPECT_EQ(SynthBlockWord32(r.block, kSynthBlockUpdateList), HostMemAddress(r.updateList));
    EXPECT_EQ(SynthBlockWord32(r.block, kSynthBlockWorkArea), HostMemAddress(gSynthMixer.workAreas + 64 * i));
  }
  EXPECT_EQ(gSynthAllocator.freeHead, 0);
  for (u32 s = 0; s < kSynthStudios; ++s) {
    const SynthStudioRecord& studio = gSynthMixer.studios[s];
    EXPECT_EQ(studio.active, s == 0 ? 1 : 0) << s;
    if (s != 0) continue;
    EXPECT_EQ(studio.mixedIntoOutput, 1);
    EXPECT_EQ(studio.inputCount, 0);
    EXPECT_EQ(studio.auxACallback, nullptr);
    EXPECT_EQ(studio.auxBCallback, nullptr);
    EXPECT_EQ(studio.voices, nullptr);
    // The buffers lie one after another in a single stretch, 1920 bytes each.
    EXPECT_EQ(studio.mainBuffers[1] - studio.mainBuffers[0], 1920);
    EXPECT_EQ(studio.auxBBuffers[2] - studio.mainBuffers[0], 7 * 1920);
  }
  for (u32 g = 0; g < kSynthVolumeGroups; ++g) {
    // Only groups 21 and 22 start at full gain. Group 23, where the voices begin, is at 0.
    EXPECT_EQ(gSynthVolumeGroups[g].gain, g == 21 || g == 22 ? 1.0f : 0.0f) << g;
  }
  EXPECT_EQ(gSynthMixer.zeroBlock, SynthARAMBase());
  // Only whole multiples of 1280 are required, so the check does not depend on how many blocks
  // have run.
  EXPECT_EQ(SynthVoiceClock % 1280, 0u);
  EXPECT_EQ(gSynthMixer.outputMode, 0u);
  EXPECT_EQ(SynthChannelPriorityOverride(3, 9), 0xFFFF);
  EXPECT_EQ(gSynthMixer.eventHandler, &SynthDSPVoiceEvent);
  EXPECT_EQ(gSynthHooks.macroSoundCommand, &SynthExecuteSoundCommand);  // the sound layer's hooks too
}

TEST_F(SynthMixerTest, AnAllocationFailureFailsTheStart) {
  // Allocation 0 is the output ring; then the list, the final mix, the work
  // areas, each voice's block and update list, each studio's block and
  // buffers.
  for (int failAt : {1, 2, 3, 4, 5, 4 + 2 * 63, 5 + 2 * 63, 132, 133, 135}) {
    SetUp();
    ResetDevices();
    // Voice v's block is allocation 4 + 2v and its update list 5 + 2v, so voice 63 takes 130 and
    // 131. The two studios then take 132 to 135.
    g_allocFailAt = failAt;
    EXPECT_EQ(SynthInit(64, 0, 64, 2, 0, 0x800000), -1) << failAt;
    EXPECT_EQ(gSynthConfig.initialised, 0) << failAt;
    EXPECT_EQ(gSynthMask.count, 0) << failAt;
  }
}

TEST_F(SynthMixerTest, AStudioSetUpAgainIsSilentInItsFirstFrame) {
  ResetDevices();
  ASSERT_EQ(SynthInit(64, 0, 64, 2, 0, 0x800000), 0);
  HostAudioRunPending();
  // The buffers, the block and the residue are filled with non-zero data first, since anything the
  // set-up left behind would be heard in the next frames.
  SynthStudioRecord& s = gSynthMixer.studios[1];
  for (u8* buffer : s.mainBuffers) std::memset(buffer, 0x33, kSynthStudioBufferBytes);
  std::memset(s.block, 0x44, kSynthStudioBlockBytes);
  s.residue[0] = 5000;
  SynthSetupStudio(1, 1, 0);
  EXPECT_EQ(s.active, 1);
  EXPECT_EQ(s.residue[0], 0);
  for (u8* buffer : s.mainBuffers) {
    for (u32 i = 0; i < kSynthStudioBufferBytes; ++i) ASSERT_EQ(buffer[i], 0) << i;
  }
  for (u32 i = 0; i < kSynthStudioBlockBytes; ++i) ASSERT_EQ(s.block[i], 0) << i;
  // Dropping the earlier output makes the count below exact: four blocks of 160 stereo frames are
  // 1280 samples.
  g_heard.clear();
  HostAudioStepBlocks(4);
  ASSERT_EQ(g_heard.size(), 4u * 320);
  for (s16 sample : g_heard) ASSERT_EQ(sample, 0);
  SynthClearStudio(1);
  EXPECT_EQ(s.active, 0);
}

TEST_F(SynthMixerTest, StudioInputs) {
  StartMixer();
  // Each row holds three levels and then the source studio.
  const u8 inputs[8][4] = {{127, 0, 64, 1}, {1, 2, 3, 2},    {4, 5, 6, 3},    {7, 8, 9, 4},
                           {10, 11, 12, 5}, {13, 14, 15, 6}, {16, 17, 18, 7}, {19, 20, 21, 1}};
  for (u32 i = 0; i < 7; ++i) EXPECT_EQ(SynthAddStudioInput(0, inputs[i]), 1u) << i;
  EXPECT_EQ(SynthAddStudioInput(0, inputs[7]), 0u);  // seven at most
  const SynthStudioRecord& s = gSynthMixer.studios[0];
  EXPECT_EQ(s.inputs[0].source, 1);
  // A level becomes a gain by multiplying by 258, so 127 gives 32766, just inside 16 bits.
  EXPECT_EQ(s.inputs[0].gains[0], 32766);
  EXPECT_EQ(s.inputs[0].gains[1], 0);
  EXPECT_EQ(s.inputs[0].gains[2], 64 * 258);
  EXPECT_EQ(SynthRemoveStudioInput(0, inputs[1]), 1u);
  EXPECT_EQ(s.inputCount, 6);
  EXPECT_EQ(s.inputs[1].source, 3);  // the later ones moved down
  EXPECT_EQ(SynthRemoveStudioInput(0, inputs[1]), 0u);
  // This row names source 1, as the input still held in slot 0 does, but its levels differ. A
  // match on the source alone would remove the wrong input.
  EXPECT_EQ(SynthRemoveStudioInput(0, inputs[7]), 0u);
}

}  // namespace
