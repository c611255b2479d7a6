// The macro machine: the 32-command bound, the wait list and reference
// times, events and traps, messages and the first run's set-up.
#include "tests/soundlib/SynthCoreSupport.h"

namespace {

using namespace synthtest;

// Each test writes a short command list under a macro number, starts a voice on it and advances
// the machine step by step. Results show in the voice's variables, its state and the global wait
// list. Commands leave numbers in variables, so a test can tell which path ran and in what order.
class SynthMacroTest : public SynthCoreFixture {};

TEST_F(SynthMacroTest, RunsAtMost32CommandsAStep) {
  // 40 increments exceed the bound, so the first step ends at 32 with the voice still active. The
  // second runs the other 8 and reaches the wait.
  std::vector<Cmd> commands(40, AddImmediate(0, 1));
  commands.push_back(WaitForever());
  Macro(1, commands);
  SynthVoice* v = VoiceOf(StartEffect(1));
  Step();
  EXPECT_EQ(v->variables[0], 32);
  EXPECT_EQ(v->step, 32u);
  EXPECT_EQ(v->state, kSynthMacroActive);
  Step();
  EXPECT_EQ(v->variables[0], 40);
  EXPECT_EQ(v->state, kSynthMacroWaiting);
}

// Variable 16 is shared by all voices while variable 1 is a voice's own. Each voice copies the
// shared mark before writing its own number, so the copy names whoever ran earlier: b finds 0, a
// finds b's 2.
TEST_F(SynthMacroTest, WaitsOnOneDeadlineWakeLatestWaitFirst) {
  // After the wait each voice notes the global mark, then leaves its own.
  const Cmd note = Cmd(0x60).B(1, 1).B(7, 16).B(5, 2);
  Macro(1, {WaitMs(5), note, SetVariable(16, 1), WaitForever()});
  Macro(2, {WaitMs(5), note, SetVariable(16, 2), WaitForever()});
  SynthVoice* a = VoiceOf(StartEffect(1));
  SynthVoice* b = VoiceOf(StartEffect(2));
  Step();  // b runs first (the list's head) and waits first
  ASSERT_EQ(gSynthMacro.waiting, a) << "the later wait is inserted before the earlier one";
  ASSERT_EQ(gSynthMacro.waiting->waitNext, b);
  Step(5);
  // a woke first, so b went to the head and ran first.
  EXPECT_EQ(b->variables[1], 0);
  EXPECT_EQ(a->variables[1], 2);
}

// The three deadlines are 281, 562 and 843, each counted from the one before. Counting from a late
// wake would add the lateness to every later wait and move the last deadline past 843.
TEST_F(SynthMacroTest, RelativeTickWaitsCountFromTheirDeadlinesNotFromLateWakes) {
  // At this tempo 10 ticks are 281 clock units: every wake comes late.
  gSynthTrackTempo[8][0] = 70000;
  const Cmd tenTicks = Cmd(0x04).H(4, 10);
  Macro(1, {tenTicks, tenTicks, tenTicks, SetVariable(0, 1), WaitForever()});
  SynthVoice* v = VoiceOf(StartEffect(1));
  u64 doneAt = 0;
  for (int i = 0; i < 10 && doneAt == 0; ++i) {
    // Commands run at the clock as it stands before the step, so it is read first. A doneAt of 0
    // means not yet done.
    const u64 clock = gSynthMacro.clock;
    Step();
    if (v->variables[0] == 1) doneAt = clock;
  }
  EXPECT_EQ(doneAt, 1024u) << "843 units after the start, at the next step";
}

// Macro 9 writes 9 to variable 1, so a trap that was taken can be told from a macro that simply
// went on.
class SynthEventTest : public SynthCoreFixture {
 protected:
  void SetUp() override {
    SynthCoreFixture::SetUp();
    Macro(9, {SetVariable(1, 9), WaitForever()});  // a trap target
  }
};

// With the pedal down a key-off is only remembered in a flag and the voice keeps waiting. Letting
// the pedal up clears both flags and delivers the key-off, which fires trap 0.
TEST_F(SynthEventTest, KeyOffUnderThePedalWaitsForRelease) {
  Macro(1, {SetTrap(0, 9, 0), WaitForever()});
  SynthVoice* v = VoiceOf(StartEffect(1));
  Step();
  SynthMacroPedal(v, 1);
  SynthMacroKeyOff(v);
  EXPECT_EQ(v->state, kSynthMacroWaiting);
  EXPECT_NE(v->flagsHigh & kSynthKeyOffDeferred, 0u);
  SynthMacroPedal(v, 0);
  EXPECT_EQ(v->state, kSynthMacroActive);
  EXPECT_EQ(v->flagsHigh & (kSynthPedalHeld | kSynthKeyOffDeferred), 0u);
  Step();
  EXPECT_EQ(v->variables[1], 9);
  // Pedal up without a deferred key-off does nothing more.
  SynthMacroPedal(v, 1);
  SynthMacroPedal(v, 0);
  EXPECT_EQ(v->state, kSynthMacroWaiting);
}

// The key-off could either end the wait or fire trap 0. Variable 1 ends as 9 and not 1, so the
// command after the wait never ran, yet the deadline and the wait flag are cleared as well.
TEST_F(SynthEventTest, KeyOffTrapWinsOverAKeyOffWait) {
  Macro(1, {SetTrap(0, 9, 0), Cmd(0x04).H(4, 0xFFFF).B(2, 1), SetVariable(1, 1), WaitForever()});
  SynthVoice* v = VoiceOf(StartEffect(1));
  Step();
  ASSERT_EQ(v->waitDeadline, kSynthWaitForever);
  ASSERT_NE(v->flagsLow & kSynthWaitKeyOff, 0u);
  SynthMacroKeyOff(v);
  EXPECT_EQ(v->waitDeadline, 0u);
  EXPECT_EQ(v->flagsLow & kSynthWaitKeyOff, 0u);
  EXPECT_EQ(v->traps[0].macro.data, nullptr) << "a trap fires once";
  EXPECT_EQ(g_log.scheduledNow, std::vector<u8>{0});
  Step();
  EXPECT_EQ(v->variables[1], 9);
}

TEST_F(SynthEventTest, SampleEndIsIgnoredWhileActiveAndItsTrapTakenOnceTheDSPVoiceIsIdle) {
  // A busy loop keeps the voice active.
  Macro(1, {SetTrap(1, 9, 0), AddImmediate(0, 1), Goto(1, 1)});
  SynthVoice* v = VoiceOf(StartEffect(1));
  g_log.busy[0] = true;
  Step();
  SynthMacroSampleEnd(v);
  EXPECT_EQ(v->macro.data, SynthFindMacro(1));
  Step();
  EXPECT_EQ(v->variables[1], 0);
  g_log.busy[0] = false;
  Step();
  EXPECT_EQ(v->variables[1], 9);
  EXPECT_EQ(v->traps[1].macro.data, nullptr);
}

// With no trap set, the event ends the wait and the macro goes on with its next command. The DSP
// voice is held busy so that the wait is still in force when the event comes.
TEST_F(SynthEventTest, SampleEndWakesASampleEndWait) {
  Macro(1, {Cmd(0x04).H(4, 0xFFFF).B(0, 1), SetVariable(1, 1), WaitForever()});
  SynthVoice* v = VoiceOf(StartEffect(1));
  g_log.busy[0] = true;
  Step();
  ASSERT_EQ(v->state, kSynthMacroWaiting);
  SynthMacroSampleEnd(v);
  Step();
  EXPECT_EQ(v->variables[1], 1);
}

TEST_F(SynthEventTest, MessagesQueueFourAndTheFifthIsLostWithoutItsTrap) {
  Macro(1, {SetTrap(2, 9, 0), WaitForever()});
  SynthVoice* v = VoiceOf(StartEffect(1));
  Step();
  for (u32 m = 1; m <= 4; ++m) SynthMacroMessage(v, m * 10);
  EXPECT_EQ(v->traps[2].macro.data, nullptr) << "the first message fired the trap";
  Step();  // the trap target runs and waits again
  // The first message emptied the trap, so it is armed again by hand. A fifth message that was
  // wrongly accepted would then show by firing it.
  v->traps[2] = SynthMacroPlace{SynthMacroRef{SynthFindMacro(9), 16}, 0};
  SynthMacroMessage(v, 50);
  EXPECT_EQ(v->messageCount, 4);
  EXPECT_NE(v->traps[2].macro.data, nullptr);
  EXPECT_EQ(v->state, kSynthMacroWaiting);
  // Messages come out oldest first, and a read from the empty queue gives 0.
  for (s32 expect : {10, 20, 30, 40, 0}) {
    Exec(v, Cmd(0x2B).B(2, 3));
    EXPECT_EQ(v->variables[3], expect);
  }
}

TEST_F(SynthMacroTest, FirstRunSetsTheVoiceUp) {
  Macro(1, {WaitForever()});
  // A song voice on a channel whose last key is 50 and bend range 7.
  SynthResetChannel(4, 2, kSynthFullReset);
  SynthSetLastKey(4, 2, 50);
  *SynthBendRangeAddress(4, 2) = 7;
  // The switch is read back as full scale: 100 gives 16383 below, not 100 x 128 = 12800.
  SynthSetChannelController(65, 4, 2, 100);
  g_log.busy[0] = true;
  gSynthMacro.clock = 5 * 256;
  const u32 h = SynthStartMacro(1, 10, 255, 1, 64, 90, 20, 4, 2, 3, 0, 7, 1, 25, 1, 0);
  SynthVoice* v = VoiceOf(h);
  // Both bits are set by hand to show that the first run keeps the first and clears the second.
  v->flagsLow |= kSynthKeyIsOff | kSynthSampleStartPending;
  ASSERT_EQ(v->flagsLow & (kSynthStopPrevious | kSynthStartPending), kSynthStopPrevious | kSynthStartPending);
  Step();
  EXPECT_EQ(g_log.stopped, std::vector<u8>{0}) << "the old sound is stopped first";
  EXPECT_EQ(g_log.scheduledReset, std::vector<u8>{0});
  EXPECT_EQ(v->pan, 20u << 16);
  EXPECT_EQ(v->panTarget, 20u << 16);
  EXPECT_EQ(v->volume, 90u << 16);
  EXPECT_EQ(v->volumeStart, 90u << 16);
  EXPECT_EQ(v->channel, 4);
  EXPECT_EQ(v->controllerSet, 2);
  EXPECT_EQ(v->songSection, 3);
  EXPECT_EQ(v->secondVolumeGroup, 7);
  EXPECT_EQ(v->volumeGroup, 25);
  EXPECT_EQ(v->studio, 1);
  EXPECT_EQ(v->delayOff, 1) << "started with studio flag 0";
  // The channel's last key must be read before this voice's key replaces it: the voice gets 50 and
  // the channel then holds 64.
  EXPECT_EQ(v->previousKey, 50);
  EXPECT_EQ(SynthGetLastKey(4, 2), 64);
  // This table is indexed by controller set and then channel, the reverse of the argument order in
  // the calls above.
  EXPECT_EQ(gSynthLastVoiceSong[2][4], 0);
  EXPECT_EQ(v->glideTime, 25600u);
  EXPECT_EQ(v->cachedPortamento, 16383);
  EXPECT_EQ(v->bendRangeDown, 7);
  EXPECT_EQ(v->bendRangeUp, 7);
  EXPECT_EQ(v->sendALevel, 0x80);
  EXPECT_EQ(v->lfo[0].lastValue, 0x7FFF);
  EXPECT_EQ(v->sampleWord, 0xFFFFFFFFu);
  EXPECT_EQ(v->targetRate, 0xFFFFFFFFu);
  EXPECT_EQ(v->cachedBend, 0x2000);
  EXPECT_EQ(v->flagsLow, kSynthKeyIsOff) << "only the key-off bit survives";
  EXPECT_EQ(v->flagsHigh, kSynthVolumeUpdatePending | kSynthPanUpdatePending);
  EXPECT_EQ(v->macroStartTime, 5u * 256);
  EXPECT_EQ(v->referenceTime, 5u * 256);
  EXPECT_EQ(v->routingDirty, 0x1FFF);
  EXPECT_EQ(v->routing[0].count, 2);
  EXPECT_EQ(v->routing[0].entries[1].controller, 11);
  EXPECT_EQ(v->routing[0].entries[1].mode, 2);
  EXPECT_EQ(v->routing[8].count, 0);
  EXPECT_EQ(v->routing[11].entries[0].controller, 93);
  EXPECT_EQ(v->routing[11].entries[0].scale, 0x10000u);
}

}  // namespace
