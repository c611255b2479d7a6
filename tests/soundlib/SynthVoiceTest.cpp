// Voice allocation (free list, class limits, per-object limits, priority and
// age stealing), stream voices and the handle registry.
#include <string>

#include "tests/soundlib/SynthCoreSupport.h"

namespace {

using namespace synthtest;

// These tests fill the voice pool through StartEffect and StartSong, let Step carry the new voices
// past their first step, then write ages straight into gSynthVoices so that just one voice is the
// right victim. The outcome is read back through the handle: SynthLookupHandle gives a voice id
// whose low byte is the index in gSynthVoices. The allocator counts, the free list and the calls
// recorded in g_log show what else moved. The second fixture starts a parent with two children, so
// that one handle covers a chain of voices.
class SynthVoiceTest : public SynthCoreFixture {
 protected:
  void SetUp() override {
    SynthCoreFixture::SetUp();
    // The macro never ends by itself, so a voice stays in use until a test kills or steals it and
    // the free counts stay predictable. It also outlives Reset(), after which tests start it
    // again.
    Macro(1, {WaitForever()});
  }
};

TEST_F(SynthVoiceTest, FullVoicesAreStolenByPriorityAndSmallestAgeButNeverBeforeTheirFirstStep) {
  // A different object id for each start and a limit of 255 keep the per-object limit out of the
  // way, so only the full pool decides.
  for (u32 i = 0; i < 64; ++i) ASSERT_NE(StartEffect(1, 10, 255, static_cast<u16>(100 + i)), kSynthNoHandle);
  EXPECT_EQ(FreeCount(), 0u);
  EXPECT_EQ(StartEffect(1, 10), kSynthNoHandle) << "every voice is still start-pending";
  // Without this step the voices would still be start-pending and the starts below would fail
  // whatever their priority.
  Step();
  for (SynthVoice& v : gSynthVoices) v.age = 5000 << 15;
  gSynthVoices[19].age = 4000 << 15;
  gSynthVoices[40].age = 4500 << 15;
  // Read before the steal, because the voice then belongs to the new start's handle.
  const u32 victimHandle = gSynthVoices[19].ownHandle->handle;

  EXPECT_EQ(StartEffect(1, 5), kSynthNoHandle) << "no voice sits at or below priority 5";
  const u32 handle = StartEffect(1, 10, 255, 7);
  ASSERT_NE(handle, kSynthNoHandle);
  EXPECT_EQ(SynthLookupHandle(handle) & 0xFF, 19u);
  EXPECT_EQ(SynthLookupHandle(victimHandle), kSynthNoVoice) << "the stolen voice's handle died with it";
  EXPECT_EQ(gSynthVoices[19].rootId, 7);
  // One effect replaced another, so the class count stays at 64.
  EXPECT_EQ(gSynthAllocator.effectInUse, 64);
  // Voice 19 is start-pending again: the next start takes the next oldest.
  const u32 second = StartEffect(1, 10, 255, 8);
  ASSERT_NE(second, kSynthNoHandle);
  EXPECT_EQ(SynthLookupHandle(second) & 0xFF, 40u);
}

TEST_F(SynthVoiceTest, PerObjectLimitStealsTheSameObjectsSmallerAgeOrFails) {
  struct Case {
    const char* name;
    u8 firstPriority;
    // Ages of voices 0 and 1, shifted left by 15 when stored.
    u32 firstAges[2];
    u8 newPriority;
    s32 expectVoice;  // -1: the start fails
  };
  const Case cases[] = {
      {"second voice younger", 10, {500, 400}, 10, 1},
      {"first voice younger", 10, {300, 400}, 10, 0},
      {"ties take the first met (the later start, at the list's front)", 10, {300, 300}, 10, 1},
      {"both above the new priority", 20, {300, 400}, 10, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an empty pool, since the expected results rely on the three starts landing
    // in voices 0, 1 and 2.
    Reset();
    ASSERT_NE(StartEffect(1, c.firstPriority, 2, 5), kSynthNoHandle);
    ASSERT_NE(StartEffect(1, c.firstPriority, 2, 5), kSynthNoHandle);
    ASSERT_NE(StartEffect(1, 1, 255, 6), kSynthNoHandle);  // another object, lower priority and age
    Step();
    gSynthVoices[0].age = c.firstAges[0] << 15;
    gSynthVoices[1].age = c.firstAges[1] << 15;
    // Unshifted, this is far below the other ages. A search over the whole pool would pick voice
    // 2, so a result of 0 or 1 shows that it stays within object 5.
    gSynthVoices[2].age = 1;
    const u32 handle = StartEffect(1, c.newPriority, 2, 5);
    if (c.expectVoice < 0) {
      EXPECT_EQ(handle, kSynthNoHandle);
      EXPECT_EQ(FreeCount(), 61u) << "nothing changes";
    } else {
      ASSERT_NE(handle, kSynthNoHandle);
      EXPECT_EQ(SynthLookupHandle(handle) & 0xFF, static_cast<u32>(c.expectVoice));
    }
  }
}

TEST_F(SynthVoiceTest, ClassLimitsDecideBetweenFreeVoicesAndStealingWithinTheClass) {
  // The limits are set before Reset(), which rebuilds the pool from them: with three voices in
  // use, FreeCount() is later 1 and not 61.
  gSynthConfig.maxVoices = 4;
  gSynthConfig.effectVoiceLimit = 2;
  gSynthConfig.songVoiceLimit = 4;
  Reset();
  ASSERT_NE(StartSong(1, 0), kSynthNoHandle);  // voice 0
  ASSERT_NE(StartEffect(1), kSynthNoHandle);   // voice 1
  ASSERT_NE(StartEffect(1), kSynthNoHandle);   // voice 2
  Step();
  gSynthVoices[0].age = 10 << 15;
  gSynthVoices[1].age = 300 << 15;
  gSynthVoices[2].age = 200 << 15;
  // The effect class is full: the third effect steals its younger effect
  // voice, though a voice is free and the song voice is younger still.
  u32 h = StartEffect(1);
  ASSERT_NE(h, kSynthNoHandle);
  EXPECT_EQ(SynthLookupHandle(h) & 0xFF, 2u);
  EXPECT_EQ(gSynthAllocator.effectInUse, 2);
  EXPECT_EQ(FreeCount(), 1u);
  // A song start takes the free voice; with none left, a song limit at the
  // voice count never makes the class full, so any class is stolen.
  h = StartSong(1, 1);
  EXPECT_EQ(SynthLookupHandle(h) & 0xFF, 3u);
  // Takes voices 2 and 3 out of start-pending, so that they could be stolen too and age makes the
  // choice.
  Step();
  gSynthVoices[3].age = 50 << 15;
  h = StartSong(1, 2);
  ASSERT_NE(h, kSynthNoHandle);
  EXPECT_EQ(SynthLookupHandle(h) & 0xFF, 0u);
  // The song in voice 0 gave way to another song, so the four voices remain two songs and two
  // effects.
  EXPECT_EQ(gSynthAllocator.songInUse, 2);
  EXPECT_EQ(gSynthAllocator.effectInUse, 2);
}

TEST_F(SynthVoiceTest, SongVoiceLimitZeroRefusesSongStartsOnly) {
  gSynthConfig.songVoiceLimit = 0;
  Reset();
  EXPECT_EQ(StartSong(1, 0), kSynthNoHandle);
  EXPECT_EQ(FreeCount(), 64u);
  EXPECT_NE(StartEffect(1), kSynthNoHandle);
  gSynthConfig.suspended = 1;
  EXPECT_EQ(StartEffect(1), kSynthNoHandle) << "a suspended library refuses every start";
}

TEST_F(SynthVoiceTest, StreamVoicesAreReservedNeverStolenAndGivenBack) {
  const s32 stream = SynthAllocateStreamVoice(0);
  ASSERT_EQ(stream, 0);
  EXPECT_EQ(gSynthVoices[0].id, 0xFFFFFF00u);
  EXPECT_EQ(gSynthVoices[0].reserved, 1);
  EXPECT_EQ(gSynthVoices[0].rootId, 0xFFFF);
  for (u32 i = 1; i < 64; ++i) ASSERT_NE(StartEffect(1, 50, 255, static_cast<u16>(100 + i)), kSynthNoHandle);
  Step();
  for (u32 i = 1; i < 64; ++i) gSynthVoices[i].age = 100 << 15;
  // Age 0 and the newcomer's priority of 255 would make voice 0 the first choice if reserved
  // voices were considered.
  gSynthVoices[0].age = 0;
  const u32 h = StartEffect(1, 255);
  ASSERT_NE(h, kSynthNoHandle);
  EXPECT_NE(SynthLookupHandle(h) & 0xFF, 0u);
  EXPECT_EQ(gSynthVoices[0].id, 0xFFFFFF00u);

  // Killing a reserved voice tells its stream; freeing it gives it back.
  SynthKillVoice(0);
  EXPECT_EQ(g_log.streamsStopped, std::vector<u8>{0});
  g_log.busy[0] = true;
  SynthFreeStreamVoice(0);
  EXPECT_EQ(gSynthVoices[0].id, kSynthNoVoice);
  EXPECT_EQ(gSynthVoices[0].reserved, 0);
  EXPECT_EQ(FreeCount(), 1u);
  // The start at priority 255 replaced an effect, so 63 effects remain beside the voice given
  // back.
  EXPECT_EQ(gSynthAllocator.effectInUse, 63);
}

TEST_F(SynthVoiceTest, PriorityChangesMoveTheVoiceAndTellTheDSP) {
  const u32 h = StartEffect(1, 10);
  SynthVoice* v = VoiceOf(h);
  // Drops what the start itself sent, leaving only the calls made by the priority changes.
  g_log.priorities.clear();
  SynthSetVoicePriority(v, 10);
  EXPECT_TRUE(g_log.priorities.empty()) << "already linked at 10";
  SynthSetVoicePriority(v, 3);
  // The pair is the voice index and a word with the priority in its top byte: 3 << 24 | 60000 is
  // 50391648.
  EXPECT_EQ(g_log.priorities, (std::vector<std::pair<u8, u32>>{{0, 3u << 24 | 60000}}));
  EXPECT_EQ(gSynthAllocator.priorityHead, 3);
  EXPECT_EQ(gSynthAllocator.priorityFirst[10], kSynthNoIndex);
  EXPECT_EQ(gSynthAllocator.priorityOrder[3].next, 0xFFFF) << "priority 10 left the ascending list";
}

// ---- Handles ------------------------------------------------------------------

class SynthHandleTest : public SynthCoreFixture {
 protected:
  void SetUp() override {
    SynthCoreFixture::SetUp();
    // A parent starting two children: the chain is parent, second, first.
    Macro(1, {Cmd(0x08).H(0, 2).B(5, 10).B(4, 255), Cmd(0x08).H(0, 2).B(5, 10).B(4, 255).B(2, 1), WaitForever()});
    Macro(2, {WaitForever()});
  }
};

TEST_F(SynthHandleTest, ChainResolvesToItsFirstLivingVoiceAndDiesWithTheLast) {
  const u32 h = StartEffect(1);
  // The children exist only once the parent's macro has run.
  Step();
  const SynthVoice* parent = &gSynthVoices[0];
  ASSERT_NE(parent->nextId, kSynthNoVoice);
  const u32 second = parent->nextId;
  const u32 third = gSynthVoices[second & 0xFF].nextId;
  ASSERT_NE(third, kSynthNoVoice);
  // Bits 8 to 15 of the id hold the key: 60 plus the offset of 1 given to the second child start.
  EXPECT_EQ(second >> 8 & 0xFF, 61u) << "the later child carries its key offset";

  SynthKillVoice(0);
  EXPECT_EQ(SynthLookupHandle(h), second);
  SynthKillVoice(second & 0xFF);
  EXPECT_EQ(SynthLookupHandle(h), third);
  // The last voice is now the head of the chain, so its link back to the killed one must be
  // cleared.
  EXPECT_EQ(gSynthVoices[third & 0xFF].previousId, kSynthNoVoice);
  SynthKillVoice(third & 0xFF);
  EXPECT_EQ(SynthLookupHandle(h), kSynthNoVoice);
  EXPECT_EQ(gSynthHandles.used, nullptr) << "every node went back";
}

TEST_F(SynthHandleTest, KillHandleKillsTheWholeChainAndNothingElse) {
  const u32 h = StartEffect(1);
  const u32 other = StartEffect(2);
  Step();
  // Three voices of the chain and one of the other start leave 60 of 64.
  EXPECT_EQ(FreeCount(), 60u);
  g_log.stopped.clear();
  EXPECT_EQ(SynthKillHandle(h), 0);
  EXPECT_EQ(FreeCount(), 63u);
  EXPECT_EQ(g_log.stopped.size(), 3u);
  EXPECT_NE(SynthLookupHandle(other), kSynthNoVoice);
  EXPECT_EQ(SynthKillHandle(h), -1);
  EXPECT_EQ(SynthKillHandle(kSynthNoHandle), -1);
  gSynthConfig.initialised = 0;
  EXPECT_EQ(SynthKillHandle(other), -1);
  EXPECT_NE(SynthLookupHandle(other), kSynthNoVoice);
}

TEST_F(SynthHandleTest, CounterSkipsRegisteredValuesAndAllOnes) {
  EXPECT_EQ(StartEffect(2), 0u);
  EXPECT_EQ(StartEffect(2), 1u);
  EXPECT_EQ(StartEffect(2), 2u);
  // Rewinding the counter makes it run into handles still in use.
  gSynthHandles.counter = 0;
  EXPECT_EQ(StartEffect(2), 3u) << "0, 1 and 2 are still registered";
  gSynthHandles.counter = 0xFFFFFFFEu;
  EXPECT_EQ(StartEffect(2), 0xFFFFFFFEu);
  EXPECT_EQ(StartEffect(2), 4u) << "all ones skipped, then 0 to 3";
  EXPECT_EQ(SynthLookupHandle(0xFFFFFFFEu) & 0xFF, 4u);
}

TEST_F(SynthHandleTest, NoFreeNodeRefusesTheStartAndFreesTheVoice) {
  SynthVoice scratch{};
  // A scratch voice uses up the handle nodes without taking a voice from the pool, so the start
  // below fails for want of a node alone.
  for (u32 i = 0; i < kSynthHandleNodes; ++i) ASSERT_NE(SynthAssignHandle(&scratch, 1), kSynthNoHandle);
  g_log.busy[0] = true;
  EXPECT_EQ(StartEffect(2), kSynthNoHandle);
  // The start had already taken voice 0, so the refusal must undo it throughout: id, free list,
  // class count and active macros, with a stop sent for the voice.
  EXPECT_EQ(gSynthVoices[0].id, kSynthNoVoice);
  EXPECT_EQ(FreeCount(), 64u);
  EXPECT_EQ(gSynthAllocator.effectInUse, 0);
  EXPECT_EQ(gSynthMacro.active, nullptr);
  EXPECT_EQ(g_log.stopped, std::vector<u8>{0});
}

TEST_F(SynthHandleTest, ChannelLastVoiceFollowsStartsAndRelease) {
  const u32 a = StartSong(2, 3, 1);
  Step();
  const u32 b = StartSong(2, 3, 1);
  Step();
  EXPECT_EQ(gSynthLastVoiceSong[1][3], 1);
  EXPECT_EQ(SynthIsChannelLastVoice(VoiceOf(a)), 0u);
  EXPECT_EQ(SynthIsChannelLastVoice(VoiceOf(b)), 1u);
  SynthKillVoice(1);
  // The entry is cleared and does not fall back to voice 0, though that voice still plays on the
  // channel.
  EXPECT_EQ(gSynthLastVoiceSong[1][3], kSynthNoIndex);
  const u32 e = StartEffect(2);
  Step();
  // For effects the table is indexed by the voice itself, so the entry holds its own index.
  EXPECT_EQ(gSynthLastVoiceEffect[SynthLookupHandle(e) & 0xFF], SynthLookupHandle(e) & 0xFF);
}

}  // namespace
