// The macro commands that steer programs, voices and variables, and macros
// from a hostile pool.
#include <string>

#include "tests/soundlib/SynthCoreSupport.h"

namespace {

using namespace synthtest;

// Most tests hand one command at a time to a voice parked in macro 1, then read back the voice,
// the globals, the controller rows or the log; the loop, gosub and hostile-pool tests run whole
// macros through Step(). In a Cmd, B sets one byte and H a 16-bit field starting at the given
// byte.
class SynthMacroCommandsTest : public SynthCoreFixture {
 protected:
  void SetUp() override {
    SynthCoreFixture::SetUp();
    // Five commands fix the record length that CompareBranches counts on: step 3 lies inside the
    // macro, step 5 is the first past its end. With no end command among them, a parked voice
    // stays alive between commands.
    Macro(1, {WaitForever(), WaitForever(), WaitForever(), WaitForever(), WaitForever()});
  }
  // An effect voice past its first run, woken so commands run on it as on an
  // active voice.
  static SynthVoice* Parked(u8 key = 60) {
    SynthVoice* v = VoiceOf(StartEffect(1, 10, 255, 0, key));
    // The first run executes the opening wait, which takes the voice off the active list.
    // SynthMacroWake puts it back, so that Exec starts from an active voice and a new wait shows
    // up as a change of state.
    Step();
    SynthMacroWake(v);
    return v;
  }
};

// A millisecond is 256 clock units, so 10 ms are 2560. Relative milliseconds count from the clock,
// relative ticks from the reference time: 800 + 3312 = 4112. Absolute milliseconds count from the
// macro's start, while absolute ticks add neither the start nor the reference.
TEST_F(SynthMacroCommandsTest, WaitDeadlines) {
  struct Case {
    const char* name;
    Cmd cmd;
    u64 clock;
    u64 reference;
    u64 macroStart;
    bool keyOff;
    // A key-off under a held pedal does not count as one yet: the wait goes ahead and the key-off
    // is marked as deferred.
    bool pedal;
    bool busy;
    bool waits;
    // For the past deadline, 1000 + 2 x 256 = 1512 is already behind the clock at 5000. The
    // command does not wait, and the reference becomes 1512, the time the wait was due, not 5000.
    // A zero time, or an event that has already happened, leaves the reference at 7.
    u64 expect;  // the deadline when it waits, else the reference time
  };
  // At 6144 (the effects' tempo) 10 ticks are 3312 clock units.
  const Case cases[] = {
      {"ms relative", Cmd(0x04).H(4, 10).B(6, 1), 1000, 0, 0, false, false, false, true, 1000 + 2560},
      {"ms absolute", Cmd(0x04).H(4, 10).B(6, 1).B(7, 1), 1000, 0, 500, false, false, false, true, 500 + 2560},
      {"ticks relative", Cmd(0x04).H(4, 10), 1000, 800, 0, false, false, false, true, 800 + 3312},
      {"ticks absolute", Cmd(0x04).H(4, 10).B(7, 1), 1000, 800, 500, false, false, false, true, 3312},
      {"0x07 counts milliseconds", Cmd(0x07).H(4, 10), 1000, 0, 0, false, false, false, true, 1000 + 2560},
      {"a past deadline moves the reference", Cmd(0x04).H(4, 2).B(6, 1).B(7, 1), 5000, 0, 1000, false, false, false,
       false, 1512},
      {"zero time", Cmd(0x04), 1000, 7, 0, false, false, false, false, 7},
      {"0xFFFF ends only by an event", Cmd(0x04).H(4, 0xFFFF).B(2, 1), 1000, 0, 0, false, false, false, true,
       kSynthWaitForever},
      {"key-off flag, key already off", Cmd(0x04).H(4, 0xFFFF).B(2, 1), 1000, 7, 0, true, false, false, false, 7},
      {"key-off flag, key off under the pedal", Cmd(0x04).H(4, 0xFFFF).B(2, 1), 1000, 0, 0, true, true, false, true,
       kSynthWaitForever},
      {"sample-end flag, sample ended", Cmd(0x04).H(4, 10).B(0, 1), 1000, 7, 0, false, false, false, false, 7},
      {"sample-end flag, sample playing", Cmd(0x04).H(4, 10).B(0, 1).B(6, 1), 1000, 0, 0, false, false, true, true,
       1000 + 2560},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    SynthVoice* v = Parked();
    // The times go in after Parked(), so that its Step() and wake cannot disturb the values of the
    // case.
    gSynthMacro.clock = c.clock;
    v->referenceTime = c.reference;
    v->macroStartTime = c.macroStart;
    if (c.keyOff) v->flagsLow |= kSynthKeyIsOff;
    if (c.pedal) v->flagsHigh |= kSynthPedalHeld;
    // Slot 0 belongs to this voice, since the first voice started after Reset() is voice 0.
    g_log.busy[0] = c.busy;
    EXPECT_EQ(Exec(v, c.cmd), c.waits);
    if (c.waits) {
      EXPECT_EQ(v->waitDeadline, c.expect);
      EXPECT_EQ(v->state, kSynthMacroWaiting);
      // Only a wait with a deadline is linked into the waiting list. One that lasts for ever is in
      // neither list, so the clock cannot end it.
      EXPECT_EQ(gSynthMacro.waiting, c.expect == kSynthWaitForever ? nullptr : v);
      EXPECT_EQ(gSynthMacro.active, nullptr);
      EXPECT_EQ((v->flagsLow & kSynthWaitKeyOff) != 0, (c.cmd.b[2] & 1) != 0);
      EXPECT_EQ((v->flagsLow & kSynthWaitSampleEnd) != 0, (c.cmd.b[0] & 1) != 0);
      EXPECT_EQ((v->flagsHigh & kSynthKeyOffDeferred) != 0, c.pedal);
    } else {
      EXPECT_EQ(v->referenceTime, c.expect);
      EXPECT_EQ(v->state, kSynthMacroActive);
    }
  }
}

// The loop command sits after its body, so the body runs once before any count or flag is looked
// at: count 2 gives 1 + 2 = 3 passes, and a key that is already off still leaves one.
TEST_F(SynthMacroCommandsTest, LoopCounts) {
  struct Case {
    const char* name;
    u16 count;
    u8 sampleEnds;
    u8 keyOffEnds;
    bool keyOffFirst;  // before the first run
    // An endless loop stops at 16 after one step because a run is cut off after a bounded number
    // of commands, here 16 passes of an add and a loop. The next step goes on from there: to 32
    // without a key-off, or to 17 when the key-off ends the loop at its next check.
    s32 afterFirstStep;
    bool keyOffThen;
    s32 afterSecondStep;
  };
  const Case cases[] = {
      {"count 2 runs the body three times", 2, 0, 0, false, 3, false, 3},
      {"count 0 runs it once", 0, 0, 0, false, 1, false, 1},
      {"endless until key-off", 0xFFFF, 0, 1, false, 16, true, 17},
      {"endless without the flag ignores key-off", 0xFFFF, 0, 0, false, 16, true, 32},
      {"a key already off ends a counted loop", 5, 0, 1, true, 1, false, 1},
      {"an ended sample ends it", 5, 1, 0, false, 1, false, 1},
  };
  // Macros outlast Reset(), as macro 1 does for Parked(), so each case defines its own under a new
  // id.
  u16 id = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Macro(id,
          {AddImmediate(0, 1), Cmd(0x05).H(4, c.count).H(6, 0).B(0, c.sampleEnds).B(2, c.keyOffEnds), WaitForever()});
    SynthVoice* v = VoiceOf(StartEffect(id++));
    // The voice is still start-pending here, so the key-off has to be remembered until the loop
    // command checks it.
    if (c.keyOffFirst) SynthMacroKeyOff(v);
    Step();
    EXPECT_EQ(v->variables[0], c.afterFirstStep);
    if (c.keyOffThen) SynthMacroKeyOff(v);
    Step();
    EXPECT_EQ(v->variables[0], c.afterSecondStep);
  }
}

// The call stack holds four returns. The fifth call, from 14 to 15, pushes out the oldest, the one
// into macro 10. The returns then lead back through 14, 13, 12 and 11, with one add in each, which
// makes 4.
TEST_F(SynthMacroCommandsTest, GosubFiveDeepLosesTheOldestReturn) {
  // 10 calls 11 calls ... 15; each returns to an add and a return.
  for (u16 m = 10; m < 15; ++m) {
    Macro(m, {Cmd(0x25).H(0, static_cast<u16>(m + 1)).H(6, 0), AddImmediate(0, 1), Cmd(0x24), WaitForever()});
  }
  Macro(15, {Cmd(0x24)});
  SynthVoice* v = VoiceOf(StartEffect(10));
  Step();
  EXPECT_EQ(v->variables[0], 4) << "four returns come back; the fifth is ignored";
  EXPECT_EQ(v->callDepth, 0);
  // Macro 11's own return finds the stack empty and is skipped, so the voice goes on to the wait
  // at step 3 of macro 11 and stands at step 4.
  EXPECT_EQ(v->macro.data, SynthFindMacro(11));
  EXPECT_EQ(v->step, 4u);
  EXPECT_EQ(v->state, kSynthMacroWaiting);
}

// Byte 2 makes the operand in byte 1 a controller, byte 0 does the same for the one in byte 7, and
// byte 6 inverts the result. Controller 131 at 48192 is not below 0; read as signed it would be
// -17344 and the branch would be taken.
TEST_F(SynthMacroCommandsTest, CompareBranches) {
  struct Case {
    const char* name;
    Cmd cmd;
    bool taken;
  };
  // Variables: 1 = -1, 2 = 0, 3 = 5, 4 = 16256. Controller 131 reads the
  // second oscillator (at 20000: 48192 unsigned); controller 7 reads 16256.
  const Case cases[] = {
      {"-1 < 0", Cmd(0x71).B(1, 1).B(7, 2).H(4, 3), true},
      {"-1 < 0 inverted", Cmd(0x71).B(1, 1).B(7, 2).B(6, 1).H(4, 3), false},
      {"controller reads unsigned", Cmd(0x71).B(1, 131).B(2, 1).B(7, 2).H(4, 3), false},
      {"0 < controller", Cmd(0x71).B(1, 2).B(7, 131).B(0, 1).H(4, 3), true},
      {"5 == 5", Cmd(0x70).B(1, 3).B(7, 3).H(4, 3), true},
      {"5 == 5 inverted", Cmd(0x70).B(1, 3).B(7, 3).B(6, 1).H(4, 3), false},
      {"controller 7 == 16256", Cmd(0x70).B(1, 7).B(2, 1).B(7, 4).H(4, 3), true},
      {"target outside the macro", Cmd(0x70).B(1, 3).B(7, 3).H(4, 5), false},
  };
  SynthVoice* v = Parked();
  v->variables[1] = -1;
  v->variables[3] = 5;
  v->variables[4] = 16256;
  v->lfo[1].value = 20000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts at step 1, which is not the target, so a branch not taken is told apart
    // from one taken to step 3. A target past the end leaves the step alone too.
    v->step = 1;
    Exec(v, c.cmd);
    EXPECT_EQ(v->step, c.taken ? 3u : 1u);
  }
}

// Results saturate to 16 bits: 30000 + 30000 gives 32767, and 300 x -300 = -90000 gives -32768.
// Division by zero gives 0, and -7 / 2 truncates towards zero to -3. Unlike the compare commands,
// these read controller 131 as signed: 48192 - 65536 = -17344.
TEST_F(SynthMacroCommandsTest, Arithmetic) {
  struct Case {
    const char* name;
    Cmd cmd;
    s32 first;
    s32 second;
    s32 expect;
  };
  const auto op = [](u8 code) { return Cmd(code).B(1, 3).B(7, 1).B(5, 2); };
  const Case cases[] = {
      {"add clamps high", op(0x60), 30000, 30000, 32767},
      {"subtract clamps low", op(0x61), -30000, 30000, -32768},
      {"multiply clamps", op(0x62), 300, -300, -32768},
      {"multiply", op(0x62), -100, 100, -10000},
      {"divide by zero", op(0x63), 7, 0, 0},
      {"divide truncates", op(0x63), -7, 2, -3},
      {"add immediate", Cmd(0x64).B(1, 3).B(7, 1).H(5, static_cast<u16>(-5)), 10, 0, 5},
      {"global destination", Cmd(0x60).B(1, 19).B(7, 1).B(5, 2), 4, 5, 9},
      {"controller operands read signed", Cmd(0x60).B(1, 3).B(7, 131).B(0, 1).B(5, 2), 0, 0, -17344},
  };
  SynthVoice* v = Parked();
  v->lfo[1].value = 20000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v->variables[1] = c.first;
    v->variables[2] = c.second;
    Exec(v, c.cmd);
    // Destinations 0 to 15 are the voice's own variables and those from 16 the globals, so 19 is
    // global 3.
    const u8 destination = c.cmd.b[1];
    EXPECT_EQ(destination < 16 ? v->variables[destination] : gSynthGlobalVariables[destination - 16], c.expect);
  }
  // Controller destinations take the 14-bit range; below 0 gives 0.
  v->variables[1] = -100;
  // Variable 2 is still 0 from the last case, so the sum is -100.
  Exec(v, Cmd(0x60).B(1, 7).B(2, 1).B(7, 1).B(5, 2));
  EXPECT_EQ(SynthGetVoiceController(v, 7), 0);
  // A 14-bit value is split over two controllers 32 apart: 8197 = 64 x 128 + 5 puts 64 in
  // controller 10 and 5 in controller 42.
  Exec(v, Cmd(0x65).B(1, 10).B(2, 1).H(6, 8192 + 5));
  EXPECT_EQ(gSynthControllers.effectValues[0][10], 64);
  EXPECT_EQ(gSynthControllers.effectValues[0][42], 5);
  Exec(v, SetVariable(5, -2));
  EXPECT_EQ(v->variables[5], -2);
  Exec(v, Cmd(0x32).B(2, 3).B(1, 200));
  EXPECT_EQ(gSynthGlobalVariables[3], 200);
}

// The child must be linked in between its parent and the voice that followed it, with both
// directions updated; otherwise a walk along the chain would miss one of them.
TEST_F(SynthMacroCommandsTest, StartChildChainsAfterItsParentWithItsControllers) {
  Macro(2, {WaitForever()});
  SynthVoice* parent = Parked(60);
  const u32 oldNext = StartEffect(2);  // a later voice to chain behind the child
  SynthVoice* second = VoiceOf(oldNext);
  // The chain is joined by hand, because two separately started effects are not linked to each
  // other.
  parent->nextId = second->id;
  second->previousId = parent->id;
  u8* row = gSynthControllers.effectValues[0];
  for (const auto& [controller, value] : std::initializer_list<std::pair<u8, u8>>{
           {7, 100}, {10, 20}, {91, 30}, {128, 10}, {129, 5}, {132, 70}, {133, 3}, {11, 50}}) {
    row[controller] = value;
  }
  // The integer part of the volume is in the upper 16 bits, so the child should start at 90.
  parent->volume = 90u << 16;
  // Byte 2 is a signed key offset, 60 - 3 = 57, and byte 5 is the child's priority.
  Exec(parent, Cmd(0x08).H(0, 2).B(2, static_cast<u8>(-3)).B(4, 255).B(5, 20));
  ASSERT_NE(parent->lastChildHandle, kSynthNoHandle);
  SynthVoice* child = VoiceOf(parent->lastChildHandle);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(parent->reserved, 0);
  EXPECT_EQ(child->startKey, 57);
  EXPECT_EQ(child->startVolume, 90);
  EXPECT_EQ(child->priority, 20);
  EXPECT_EQ(parent->nextId, child->id);
  EXPECT_EQ(child->previousId, parent->id);
  EXPECT_EQ(child->nextId, second->id);
  EXPECT_EQ(second->previousId, child->id);
  const u8* childRow = gSynthControllers.effectValues[SynthVoiceIndex(child)];
  // The listed controllers are copied from the parent's row, except controller 11: the parent's 50
  // is not inherited and the child has 127.
  for (const auto& [controller, value] : std::initializer_list<std::pair<u8, u8>>{
           {7, 100}, {10, 20}, {91, 30}, {128, 10}, {129, 5}, {132, 70}, {133, 3}, {11, 127}}) {
    EXPECT_EQ(childRow[controller], value) << "controller " << int{controller};
  }
  // With byte 1 set the command stores the last child's handle, otherwise the voice's own.
  Exec(parent, Cmd(0x2C).B(2, 6).B(1, 1));
  EXPECT_EQ(parent->variables[6], static_cast<s32>(parent->lastChildHandle));
  Exec(parent, Cmd(0x2C).B(2, 6));
  EXPECT_EQ(parent->variables[6], static_cast<s32>(parent->ownHandle->handle));
  // A child that cannot start clears the last child handle.
  Exec(parent, Cmd(0x08).H(0, 99));
  EXPECT_EQ(parent->lastChildHandle, kSynthNoHandle);
}

// The key is the root plus 12 x log2(target / sample rate). 64000 over 32000 is one octave, 60 +
// 12 = 72; 48000 is a ratio of 1.5, or 7.02 semitones, which gives key 67 and a detune of 1. Two
// octaves below root 5 would be -19 and clamps to 0.
TEST_F(SynthMacroCommandsTest, KeyFromRate) {
  struct Case {
    u8 root;
    u32 sampleRate;
    u32 target;
    u16 key;
    s8 detune;
  };
  const Case cases[] = {
      {60, 32000, 64000, 72, 0},  {60, 32000, 48000, 67, 1}, {60, 32000, 32000, 60, 0}, {60, 32000, 16000, 48, 0},
      {60, 32000, 20000, 52, 13}, {5, 32000, 8000, 0, 0},    {60, 32000, 0, 33, 44},    {60, 0, 32000, 33, 44},
  };
  SynthVoice* v = Parked();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sampleRate) + " -> " + std::to_string(c.target));
    // The presets 33 and 44 show that a rate of zero on either side leaves key and detune as they
    // were, with no division or logarithm attempted.
    v->key = 33;
    v->detune = 44;
    // The word holds the root key in its top byte and the sample rate in the lower 24 bits.
    v->sampleWord = u32{c.root} << 24 | c.sampleRate;
    v->targetRate = c.target;
    SynthKeyFromRate(v);
    EXPECT_EQ(v->key, c.key);
    EXPECT_EQ(v->detune, c.detune);
  }
  // 0x1F sets the target and derives the key when a sample is set.
  v->sampleWord = 60u << 24 | 32000;
  Exec(v, Cmd(0x1F).H(1, 64000));
  EXPECT_EQ(v->targetRate, 64000u);
  EXPECT_EQ(v->key, 72);
  // All ones means no sample is set, so the command has no root or rate to work from and must
  // leave the key at 10.
  v->sampleWord = 0xFFFFFFFFu;
  v->key = 10;
  Exec(v, Cmd(0x1F).H(1, 48000));
  EXPECT_EQ(v->key, 10);
}

// Keys are clamped to 0 to 127: start key 60 + 100 gives 127, and 70 - 100 gives 0. An absolute
// key keeps only its low seven bits, so 0xC5 becomes 0x45.
TEST_F(SynthMacroCommandsTest, KeyCommands) {
  struct Case {
    const char* name;
    Cmd cmd;
    u16 key;
    u8 previous;
    u16 expectKey;
    s8 expectDetune;
  };
  const Case cases[] = {
      {"set key from the current key", Cmd(0x18).B(2, 5).B(1, static_cast<u8>(-7)), 70, 0, 75, -7},
      {"set key from the start key, clamped", Cmd(0x18).B(0, 1).B(2, 100), 70, 0, 127, 0},
      {"set key below 0", Cmd(0x18).B(2, static_cast<u8>(-100)), 70, 0, 0, 0},
      {"absolute key", Cmd(0x19).B(2, 0xC5).B(1, 3), 70, 0, 0x45, 3},
      {"relative to the previous key", Cmd(0x1A).B(2, static_cast<u8>(-2)), 70, 40, 38, 0},
      {"random key between its bounds", Cmd(0x17).B(0, 62).B(2, 62).B(1, 9), 70, 0, 62, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    SynthVoice* v = Parked(60);
    // The current key is moved away from the start key of 60, so that a command working from the
    // wrong one of the two gives a different result.
    v->key = c.key;
    v->previousKey = c.previous;
    EXPECT_FALSE(Exec(v, c.cmd));
    EXPECT_EQ(v->key, c.expectKey);
    EXPECT_EQ(v->detune, c.expectDetune);
    EXPECT_EQ(SynthGetLastKey(v->channel, v->controllerSet), c.expectKey) << "the voice is its channel's last";
  }
  // The key commands end in a plain wait: the key offset is no wait flag.
  SynthVoice* v = Parked(60);
  // Byte 2 is the key-off flag in command 0x04 but the key offset here. With the key already off,
  // reading the 1 as that flag would end the wait at once, and Exec would return false.
  v->flagsLow |= kSynthKeyIsOff;
  EXPECT_TRUE(Exec(v, Cmd(0x18).B(2, 1).H(4, 10).B(6, 1)));
  EXPECT_EQ(v->waitDeadline, gSynthMacro.clock + 2560);
  // Random keys stay in range; relative bounds clamp.
  for (int i = 0; i < 50; ++i) {
    // The wait above took the voice off the active list, so it is woken before it gets another
    // command.
    SynthMacroWake(v);
    // The command overwrites the key, so 126 is set again on each pass. Otherwise the relative
    // bounds would drift: 126 - 3 = 123 below, and 126 + 5 = 131, clamped to 127, above.
    v->key = 126;
    Exec(v, Cmd(0x17).B(0, 5).B(2, 3).B(6, 1).B(7, 1));
    EXPECT_GE(v->key, 123);
    EXPECT_LE(v->key, 127);
    EXPECT_GE(v->detune, -100);
    EXPECT_LE(v->detune, 100);
  }
}

// Command 0x37 adds a signed amount and clamps to 0 to 255, while 0x36 sets the priority outright.
TEST_F(SynthMacroCommandsTest, PriorityAndAge) {
  SynthVoice* v = Parked();
  Exec(v, Cmd(0x37).H(0, 300));
  EXPECT_EQ(v->priority, 255);
  Exec(v, Cmd(0x37).H(0, static_cast<u16>(-300)));
  EXPECT_EQ(v->priority, 0);
  // The allocator's list for priority 0 now starts with voice 0, so a change of priority moves the
  // voice between lists as well.
  EXPECT_EQ(gSynthAllocator.priorityFirst[0], 0);
  Exec(v, Cmd(0x36).B(2, 40));
  EXPECT_EQ(v->priority, 40);
  struct Case {
    const char* name;
    Cmd cmd;
    u32 age;  // before, >> 15
    u32 expect;
  };
  // Ages clamp to 0 to 65535, but the age taken from the volume stops at 60000. At volume 100 a
  // factor of 128 adds 100 to the base: 1000 + 100 = 1100.
  const Case cases[] = {
      {"add age", Cmd(0x30).H(0, 10), 60000, 60010},
      {"add age clamps high", Cmd(0x30).H(0, 100), 65500, 65535},
      {"add age clamps at 0", Cmd(0x30).H(0, static_cast<u16>(-100)), 50, 0},
      {"set age", Cmd(0x31).H(0, 1234), 60000, 1234},
      {"age from volume", Cmd(0x39).H(0, 1000).H(6, 128), 0, 1100},
      {"age from volume is at most 60000", Cmd(0x39).H(0, 60000).H(6, 255), 0, 60000},
  };
  v->volume = 100u << 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v->age = c.age << 15;
    g_log.priorities.clear();
    Exec(v, c.cmd);
    EXPECT_EQ(v->age, c.expect << 15);
    // Each change of age is passed on once as a single word, with the priority, 40 since the
    // command above, in the top byte and the age below it.
    EXPECT_EQ(g_log.priorities, (std::vector<std::pair<u8, u32>>{{0, 40u << 24 | c.expect}}));
  }
  v->age = 0x10000;
  // A time of zero gives a step of 0 instead of a division by zero. A time of 2 ms is 512 clock
  // units, and 0x10000 / 512 = 0x80.
  Exec(v, Cmd(0x38));
  EXPECT_EQ(v->ageStep, 0);
  Exec(v, Cmd(0x38).H(4, 0).H(6, 2));
  EXPECT_EQ(v->ageStep, 0x80);
}

// Joining a group acts on the voices already in it: byte 1 chooses between ending them at once and
// a key-off that lets them finish. Group 5 holds a, b and d; c in group 6 shows that other groups
// are untouched.
TEST_F(SynthMacroCommandsTest, ExclusiveGroupsKillOrReleaseOthersButNeverThemselves) {
  for (const u8 kill : {1, 0}) {
    SCOPED_TRACE(kill != 0 ? "kill" : "key-off");
    Reset();
    SynthVoice* a = Parked();
    SynthVoice* b = Parked();
    SynthVoice* c = Parked();
    SynthVoice* d = Parked();
    a->exclusiveGroup = b->exclusiveGroup = d->exclusiveGroup = 5;
    c->exclusiveGroup = 6;
    // There is no Step() after this start, so the voice is still start-pending when the command
    // looks for members.
    SynthVoice* pending = VoiceOf(StartEffect(1));
    pending->exclusiveGroup = 5;
    Exec(d, Cmd(0x59).B(2, 5).B(1, kill));
    EXPECT_EQ(d->exclusiveGroup, 5);
    EXPECT_NE(d->id, kSynthNoVoice);
    EXPECT_EQ(d->flagsLow & kSynthKeyIsOff, 0u);
    EXPECT_NE(c->id, kSynthNoVoice);
    EXPECT_EQ(c->flagsLow & kSynthKeyIsOff, 0u);
    EXPECT_NE(pending->id, kSynthNoVoice) << "start-pending voices are left alone";
    for (const SynthVoice* hit : {a, b}) {
      if (kill != 0) {
        EXPECT_EQ(hit->id, kSynthNoVoice);
      } else {
        EXPECT_NE(hit->flagsLow & kSynthKeyIsOff, 0u);
      }
    }
    // Group 0 takes the voice out of its group.
    Exec(d, Cmd(0x59));
    EXPECT_EQ(d->exclusiveGroup, 0);
  }
}

TEST_F(SynthMacroCommandsTest, KeyOffByKeyReachesVoicesOfThatMacroAndKey) {
  SynthVoice* a = Parked(60);
  SynthVoice* b = Parked(62);
  SynthVoice* c = Parked(62);
  // Byte 2 is an offset from the sender's key: 60 + 2 = 62. Both voices of macro 1 at that key are
  // released, not just the first one found, and the sender at 60 is not.
  Exec(a, Cmd(0x09).H(0, 1).B(2, 2));
  EXPECT_EQ(a->flagsLow & kSynthKeyIsOff, 0u);
  EXPECT_NE(b->flagsLow & kSynthKeyIsOff, 0u);
  EXPECT_NE(c->flagsLow & kSynthKeyIsOff, 0u);
}

// By macro, a message reaches every voice running it; by handle, just one. Byte 6 names the
// variable that holds the value, and byte 7 the one that holds the handle.
TEST_F(SynthMacroCommandsTest, MessagesGoByMacroOrByHandle) {
  Macro(3, {WaitForever()});
  SynthVoice* sender = Parked();
  SynthVoice* x = VoiceOf(StartEffect(3));
  SynthVoice* y = VoiceOf(StartEffect(3));
  sender->variables[1] = 77;
  Exec(sender, Cmd(0x2A).H(0, 3).B(6, 1));
  EXPECT_EQ(x->messageCount, 1);
  EXPECT_EQ(y->messageCount, 1);
  EXPECT_EQ(sender->messageCount, 0);
  sender->variables[2] = static_cast<s32>(y->ownHandle->handle);
  Exec(sender, Cmd(0x2A).B(2, 1).B(6, 1).B(7, 2));
  EXPECT_EQ(y->messageCount, 2);
  // Index 1 is y's second message; the one sent by macro before it is still queued at index 0.
  EXPECT_EQ(y->messages[1], 77u);
  // Target 0xFFFF goes to the application's callback, which is empty.
  Exec(sender, Cmd(0x2A).H(0, 0xFFFF).B(6, 1));
  EXPECT_EQ(x->messageCount, 1);
}

TEST_F(SynthMacroCommandsTest, SoundCommandsGoToTheSoundLayerAndNoOpsDoNothing) {
  SynthVoice* v = Parked();
  alignas(SynthVoice) u8 before[sizeof(SynthVoice)];
  // Comparing the whole voice bytewise catches a stray write to any field, from forwarded commands
  // and no-ops alike.
  std::memcpy(before, v, sizeof before);
  for (const u8 op : {0x10, 0x26, 0x4F, 0x5A, 0x66, 0x72, 0x7F, 0x0B, 0x50}) Exec(v, Cmd(op).H(0, 0xFFFF).H(4, 0xFFFF));
  // The other five opcodes are no-ops, so neither they nor their 0xFFFF operands may appear in the
  // log.
  EXPECT_EQ(g_log.soundCommands, (std::vector<u32>{0x10, 0x5A, 0x0B, 0x50}));
  EXPECT_EQ(std::memcmp(before, v, sizeof before), 0);
}

// ---- Hostile pools ------------------------------------------------------------------

TEST_F(SynthMacroCommandsTest, HostileMacrosStayInsideTheirRecords) {
  struct Case {
    const char* name;
    // The builder is given the macro's own id, because goto, gosub and trap commands name their
    // target macro.
    std::vector<Cmd> (*commands)(u16 self);
    // Control that leaves the record ends the voice and frees it. A bad trap, variable or
    // controller index is ignored instead, and the macro runs on to its wait.
    bool ends;
  };
  const Case cases[] = {
      {"goto past the end", [](u16 self) { return std::vector<Cmd>{Goto(self, 1000)}; }, true},
      {"branch past the end", [](u16 self) { return std::vector<Cmd>{Cmd(0x02).H(0, self).H(6, 1000)}; }, true},
      {"loop to step 1000",
       [](u16) {
         return std::vector<Cmd>{Cmd(0x05).H(4, 2).H(6, 1000), AddImmediate(0, 1)};
       },
       true},
      {"gosub past the end", [](u16 self) { return std::vector<Cmd>{Cmd(0x25).H(0, self).H(6, 1)}; }, true},
      {"gosub into itself for ever", [](u16 self) { return std::vector<Cmd>{Cmd(0x25).H(0, self).H(6, 0)}; }, false},
      {"trap 7",
       [](u16 self) {
         return std::vector<Cmd>{SetTrap(7, self, 0), Cmd(0x29).B(2, 7), WaitForever()};
       },
       false},
      {"trap target past the end",
       [](u16 self) {
         return std::vector<Cmd>{SetTrap(0, self, 2), WaitForever()};
       },
       false},
      {"global 40",
       [](u16) {
         return std::vector<Cmd>{Cmd(0x32).B(2, 40).B(1, 9), WaitForever()};
       },
       false},
      {"controller 200",
       [](u16) {
         return std::vector<Cmd>{Cmd(0x65).B(1, 200).B(2, 1).H(6, 100), Cmd(0x60).B(1, 200).B(2, 1).B(7, 200).B(0, 1),
                                 Cmd(0x70).B(1, 200).B(2, 1).H(4, 0), WaitForever()};
       },
       false},
      {"no end command", [](u16) { return std::vector<Cmd>{AddImmediate(0, 1)}; }, true},
      {"empty record", [](u16) { return std::vector<Cmd>{}; }, true},
  };
  u16 id = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    const u16 self = id++;
    Macro(self, c.commands(self));
    const u32 h = StartEffect(self);
    ASSERT_NE(h, kSynthNoHandle);
    // The copy is taken after the start, so a difference later on can come only from the macro's
    // commands.
    const SynthControllerState controllers = gSynthControllers;
    // The index is read while the handle is still valid; once the macro has ended, the handle
    // leads to no voice.
    const u8 index = static_cast<u8>(SynthLookupHandle(h));
    SynthVoice* v = &gSynthVoices[index];
    // The gosub into itself never reaches a wait, so this returns only because each run is
    // bounded.
    Step(3);
    EXPECT_EQ(v->id == kSynthNoVoice, c.ends);
    EXPECT_EQ(SynthLookupHandle(h) == kSynthNoVoice, c.ends);
    if (c.ends) {
      // With all 64 voices free again, the ended voice has gone back to the allocator.
      EXPECT_EQ(FreeCount(), 64u);
      continue;
    }
    // A step equal to the record's length is allowed: it is where a voice stands after its last
    // command.
    EXPECT_LE(v->step, v->macro.Steps());
    EXPECT_LE(v->callDepth, 4);
    // Trap 7 has no slot, and step 2 is past the end of a two-command record, so neither trap may
    // be stored.
    EXPECT_EQ(v->trapsSet, 0);
    for (const s32 global : gSynthGlobalVariables) EXPECT_EQ(global, 0);
    EXPECT_EQ(std::memcmp(controllers.effectValues, gSynthControllers.effectValues, sizeof controllers.effectValues),
              0);
  }
}

}  // namespace
