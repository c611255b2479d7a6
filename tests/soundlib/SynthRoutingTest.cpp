// The routing evaluator over controller, voice and variable sources, the
// voice's cached getters and the studios' aux parameters.
#include "soundlib/SynthRouting.h"

#include "tests/soundlib/SynthCoreSupport.h"

namespace synthtest {
namespace {

// Unity for an entry's scale: half of it turns controller value 16383 into 8191 in the half scale
// case.
constexpr u32 kOne = 0x10000;

struct Entry {
  u8 source;
  u8 mode;
  u32 scale = kOne;
};

// The list starts zeroed, so count doubles as the append position and ends as the number of
// entries.
SynthRouting List(std::initializer_list<Entry> entries) {
  SynthRouting list{};
  for (const Entry& e : entries) list.entries[list.count++] = SynthRoutingEntry{e.source, e.mode, e.scale};
  return list;
}

class SynthRoutingTest : public SynthCoreFixture {
 protected:
  // Writes a 14-bit value for channel 0 of controller set 0, the pair that the evaluator calls
  // below pass as their last two arguments.
  static void Set(u8 controller, u16 value) { SynthSetChannelController14(controller, 0, 0, value); }
  // Binds a voice to the same channel and set that Set writes, so the voice's routings see the
  // values of the test.
  SynthVoice* Voice() {
    SynthVoice* v = &gSynthVoices[3];
    v->channel = 0;
    v->controllerSet = 0;
    return v;
  }
};

// Products drop their fraction: 16383 * 8192 >> 14 is 8191, and a bipolar value is scaled around
// its centre, 8192 + 4095 = 12287. Sums stay within 14 bits, so 16000 + 16000 gives 16383.
TEST_F(SynthRoutingTest, EvaluatesListsOfControllers) {
  const struct {
    const char* what;
    std::vector<std::pair<u8, u16>> controllers;
    SynthRouting list;
    u16 result;
  } cases[] = {
      {"default volume", {{7, 16383}, {11, 8192}}, List({{7, 0}, {11, 2}}), 8191},
      {"bend at centre", {{128, 8192}}, List({{128, 0}}), 8192},
      {"bend at 0", {{128, 0}}, List({{128, 0}}), 0},
      {"bend at top", {{128, 16383}}, List({{128, 0}}), 16383},
      {"unipolar times bipolar -8192", {{7, 16383}, {1, 0}}, List({{7, 0}, {1, 2}}), 0},
      {"add from unipolar 0", {{7, 5000}}, List({{7, 1}}), 5000},
      {"half scale", {{7, 16383}}, List({{7, 0, kOne / 2}}), 8191},
      {"unipolar add saturates", {{7, 16000}, {11, 16000}}, List({{7, 0}, {11, 1}}), 16383},
      {"bipolar subtract clamps", {{10, 0}, {7, 16383}}, List({{10, 0}, {7, 3}}), 0},
      {"bipolar times unipolar", {{10, 16383}, {7, 8192}}, List({{10, 0}, {7, 2}}), 8192 + (8191 * 8192 >> 14)},
      {"unknown mode skipped", {{7, 300}, {11, 9000}}, List({{7, 0}, {11, 5}}), 300},
      {"empty list", {}, List({}), 0},
  };
  for (const auto& c : cases) {
    // Without the reset a case would inherit the controller values that the previous one set.
    SynthResetChannel(0, 0, kSynthFullReset);
    for (const auto& [controller, value] : c.controllers) Set(controller, value);
    // The evaluator stores its result in the list, so it gets a copy of the constant table's
    // entry.
    SynthRouting list = c.list;
    EXPECT_EQ(SynthEvaluateRouting(nullptr, &list, 0, 0), c.result) << c.what;
    EXPECT_EQ(list.cached, c.result) << c.what;
  }
}

// An LFO value counts twice around the centre, 8192 + 2 * 100, while a variable is added once,
// 8192 - 100. Without a voice these two sources read as the centre and the other three as 0.
TEST_F(SynthRoutingTest, VoiceSourcesAndVariables) {
  SynthVoice* v = Voice();
  v->lfo[1].value = 100;
  v->startKey = 60;
  v->volume = 0x7F0000;
  v->variables[3] = -100;
  v->macroStartTime = 1000;
  // The macro has run for 20000 ms at 256 clock units each, more than the 14-bit maximum of 16383.
  gSynthMacro.clock = 1000 + 20000 * 256;
  const struct {
    const char* what;
    Entry entry;
    u16 result;
    u16 withoutVoice;
  } cases[] = {
      {"LFO 2", {161, 0}, 8192 + 200, 8192},   {"start key", {162, 0}, 60 * 128, 0},
      {"volume", {163, 0}, 0x7F0000 >> 9, 0},  {"milliseconds saturate", {164, 0}, 16383, 0},
      {"variable", {3, 16}, 8192 - 100, 8192},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that the mark left by the milliseconds case cannot satisfy the
    // check after the loop.
    v->controllersChanged = 0;
    SynthRouting list = List({c.entry});
    EXPECT_EQ(SynthEvaluateRouting(v, &list, 0, 0), c.result) << c.what;
    EXPECT_EQ(SynthEvaluateRouting(nullptr, &list, 0, 0), c.withoutVoice) << c.what;
  }
  // Source 161 marks the second LFO as read by a routing and leaves the first alone.
  EXPECT_EQ(v->lfo[1].routingRead, 1);
  EXPECT_EQ(v->lfo[0].routingRead, 0);
  // The running clock keeps the voice re-evaluating.
  SynthRouting clock = List({{164, 0}});
  SynthEvaluateRouting(v, &clock, 0, 0);
  EXPECT_EQ(v->controllersChanged, 1);
}

TEST_F(SynthRoutingTest, GettersEvaluateOnlyWhenDirty) {
  SynthVoice* v = Voice();
  SynthInitRouting(v);
  Set(7, 16383);
  Set(11, 16383);
  Set(128, 0);
  // Sets thirteen dirty bits, so the check below can tell which ones a getter clears.
  v->routingDirty = 0x1FFF;
  // Two factors just below one: 16383 * 16383 >> 14 is 16382.
  EXPECT_EQ(SynthRoutedVolume(v), 16382);
  EXPECT_EQ(SynthRoutedPitchBend(v), 0);
  // Volume owns bit 0 and pitch bend bit 3; the bits of the other routings must survive these two
  // reads.
  EXPECT_EQ(v->routingDirty, 0x1FFF & ~0x9);
  gSynthControllers.songValues[0][0][7] = 0;  // a change that flags nothing
  gSynthControllers.songValues[0][0][39] = 0;
  EXPECT_EQ(SynthRoutedVolume(v), 16382);
  // With its bit set again, the volume getter has to evaluate and now finds the zeros written
  // above.
  v->routingDirty |= 1;
  EXPECT_EQ(SynthRoutedVolume(v), 0);
  EXPECT_EQ(SynthRoutedTremolo(v), 0);  // empty by default
}

TEST_F(SynthRoutingTest, StudioAuxParametersFollowTheirDirtyBits) {
  Set(7, 16383);
  Set(11, 4096);
  // Parameter 0 listens to controller 7 and parameters 1 to 3 to controller 11, so a result shows
  // which list was evaluated.
  for (u32 j = 0; j < 4; ++j) gSynthControllers.studioRouting[0][2][j] = List({{j == 0 ? u8{7} : u8{11}, 0}});
  gSynthControllers.studioRouting[1][2][1] = List({{7, 0}});
  u32& dirty = gSynthControllers.dirty[0][0];
  // The plain assignment replaces whatever the Set calls flagged, leaving bit 31 and the bit of
  // parameter 1.
  dirty = kSynthAuxAllDirty | 1u << 1;
  EXPECT_EQ(SynthStudioAuxAParam(2, 0, 0, 0), 16383);
  EXPECT_EQ(dirty, 1u << 1);                       // bit 31 went with parameter 0
  EXPECT_EQ(SynthStudioAuxAParam(2, 2, 0, 0), 0);  // clean: the stored result
  EXPECT_EQ(SynthStudioAuxAParam(2, 1, 0, 0), 4096);
  EXPECT_EQ(dirty, 0u);
  // The B parameters' bits follow the four A bits, so B parameter 1 is bit 4 + 1.
  dirty = 1u << 5;
  EXPECT_EQ(SynthStudioAuxBParam(2, 1, 0, 0), 16383);
  EXPECT_EQ(dirty, 0u);
  EXPECT_EQ(SynthStudioAuxAParam(9, 0, 0, 0), 0);  // no such studio
}

}  // namespace
}  // namespace synthtest
