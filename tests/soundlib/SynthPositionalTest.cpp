// Positional sound over records the test puts in the lists: the update's
// rhythm, the emitter parameters, the controllers its voices get, the
// per-sound limit, rooms and their studios, and room links.
#include <functional>
#include <vector>

#include "soundlib/Synth.h"
#include "soundlib/SynthController.h"
#include "tests/soundlib/SynthMixerSupport.h"
#include "tests/soundlib/SynthPositionalSupport.h"

namespace {

using namespace synthtest;

// Effect 0 plays the held sine.
const std::string kPositionalProject = std::string(R"(
group 4 effect
  macros 1
  samples 10
  effect 0 Sine 1 limit=64
)") + kSynthHeldSine;

// A controller of the handle's voice: the 14-bit pairs 1 and 132 whole,
// others as their 7-bit value.
u32 PositionalController(u32 handle, u8 controller) {
  // A handle without a voice gives 0xFFFF, which no 14-bit controller value can equal. Effect
  // voices keep their controllers under the voice index, the low six bits of the id, in place of a
  // channel.
  const u32 id = SynthLookupHandle(handle);
  if (id == kSynthNoVoice) return 0xFFFF;
  const u16 value = SynthGetChannelController(controller, static_cast<u8>(id & 0x3F), kSynthEffectSet);
  return controller == 1 || controller == 132 ? value : value >> 7;
}

// Updates that do their work: four calls each.
void PositionalUpdates(u32 updates) {
  // Any four calls in a row contain exactly one that works, so the count holds wherever in the
  // cycle the loop begins.
  for (u32 i = 0; i < 4 * updates; ++i) SynthPositionalUpdate();
}

// The fixture starts the library again with its own studio count and limit setting, then pushes
// group 4 so that effect 0 can be started by the emitters. The project is a member so that it
// lives as long as the test.
class SynthPositionalTest : public SynthMixerFixture {
 protected:
  void SetUp() override {
    SynthMixerFixture::SetUp();
    // Four studios (rooms take 1-3) and the per-sound limit on.
    ResetDevices();
    ASSERT_EQ(SynthInit(64, 0, 64, 4, 2, 0x800000), 0);
    HostAudioRunPending();
    project_ = std::make_unique<Project>(Generate(kPositionalProject));
    ASSERT_EQ(project_->Push(4), 1u);
  }
  std::unique_ptr<Project> project_;
};

// One named situation. The loop at the end of the test resets the positional state around each
// run.
struct PositionalCase {
  const char* name;
  std::function<void()> run;
};

TEST_F(SynthPositionalTest, EmittersListenersAndRooms) {
  // All cases share this listener by reference, so a case that changes its scale, Doppler switch
  // or room has to put it back.
  SynthListener listener = PositionalListener();
  const PositionalCase cases[] = {
      {"the update works on every fourth call",
       [&] {
         // Each case adds the listener itself because the reset empties the list. Adding it twice
         // without a reset would link it to itself, and walking the list would never end.
         PositionalAddListener(&listener);
         SynthEmitter e = PositionalEmitter(0, 0, -10);
         PositionalAddEmitter(&e);
         SynthPositionalUpdate();
         ASSERT_NE(e.handle, kSynthNoHandle);
         EXPECT_EQ(PositionalController(e.handle, 7), 114u);  // 127 x 0.9
         PositionalMoveEmitter(&e, 0, 0, -50);
         // The first call after the reset did the work, so the next three do nothing and the
         // fourth sees the new position.
         for (u32 i = 0; i < 3; ++i) SynthPositionalUpdate();
         EXPECT_EQ(PositionalController(e.handle, 7), 114u);
         SynthPositionalUpdate();
         // 50 of 100 units away leaves half the volume: 127 x 0.5 = 63.5, cut to 63.
         EXPECT_EQ(PositionalController(e.handle, 7), 63u);
         PositionalRemoveEmitter(&e);
         PositionalUpdates(1);
         EXPECT_EQ(gSynthPositional.emitters, nullptr);
         EXPECT_EQ(e.handle, kSynthNoHandle);
       }},
      {"falloff shapes at half the maximum distance",
       [&] {
         PositionalAddListener(&listener);
         SynthEmitter e = PositionalEmitter(0, 0, -5);
         e.maxDistance = 10.0f;
         // The emitter is 5 units away. At a maximum of 10 a shape of 0 gives the linear 0.5, and
         // shapes of 0.5 and -0.5 move it up or down by 0.125. A maximum below the distance, or
         // one of zero or less, gives silence.
         const struct {
           f32 shape, maxDistance, expected;
         } shapes[] = {{0.5f, 10.0f, 0.625f}, {-0.5f, 10.0f, 0.375f}, {0.0f, 10.0f, 0.5f},
                       {0.5f, 4.0f, 0.0f},    {0.5f, 0.0f, 0.0f},     {0.5f, -3.0f, 0.0f}};
         for (const auto& s : shapes) {
           e.shape = s.shape;
           e.maxDistance = s.maxDistance;
           SynthPositionalParameters(&e);
           EXPECT_FLOAT_EQ(e.volume, s.expected) << s.shape << " " << s.maxDistance;
         }
         // The listener's volume scale and the quietest volume.
         listener.volumeScale = 0.5f;
         e.maxDistance = 10.0f;
         e.shape = 0.0f;
         e.quietest = 0.2f;
         SynthPositionalParameters(&e);
         // The falloff of 0.5 runs between quietest and loudest, giving 0.6, and the listener's
         // scale then halves that to 0.3.
         EXPECT_FLOAT_EQ(e.volume, 0.5f * (0.2f + 0.8f * 0.5f));
         listener.volumeScale = 1.0f;
       }},
      {"Doppler closer and away",
       [&] {
         PositionalAddListener(&listener);
         SynthEmitter e = PositionalEmitter(0, 0, -10, kSynthEmitterActive | kSynthEmitterDoppler);
         // Approaching at 34 against a sound speed of 340 raises the pitch by 340 / (340 - 34),
         // about 1.11. Moving away divides by 374 instead, about 0.91.
         e.vz = 34.0f;  // toward the listener
         SynthPositionalParameters(&e);
         EXPECT_FLOAT_EQ(e.doppler, 340.0f / 306.0f);
         e.vz = -34.0f;
         SynthPositionalParameters(&e);
         EXPECT_FLOAT_EQ(e.doppler, 340.0f / 374.0f);
         e.flags = kSynthEmitterActive;  // neither asks for it
         SynthPositionalParameters(&e);
         EXPECT_EQ(e.doppler, 1.0f);
         // The emitter's own flag is still off, so either side asking is enough.
         listener.doppler = 1;  // the listener asks
         SynthPositionalParameters(&e);
         EXPECT_FLOAT_EQ(e.doppler, 340.0f / 374.0f);
         listener.doppler = 0;
       }},
      {"pan, span, pitch and extra controllers",
       [&] {
         PositionalAddListener(&listener);
         const SynthEmitterController extra[] = {{70, 100}, {1, 5000}};
         const SynthEmitterControllers list{2, extra};
         SynthEmitter front =
             PositionalEmitter(3, 0, -4, kSynthEmitterActive | kSynthEmitterFullScale | kSynthEmitterDoppler);
         front.controllers = &list;
         front.vz = 34.0f;
         SynthEmitter behind = PositionalEmitter(0, 0, 4);
         PositionalAddEmitter(&front);
         PositionalAddEmitter(&behind);
         PositionalUpdates(1);
         // The front emitter is 5 units away, so its volume is 127 x 0.95, cut to 120. Its pan is
         // 64 + 64 x 3/5, cut to 102, and 4 of the 8 units of front distance move controller 131
         // from 64 to 32. The pitch is 8192 x 340/306 = 9102: the full speed counts although the
         // emitter does not head straight for the listener. Without Doppler the pitch stays at
         // 8192.
         const struct {
           const SynthEmitter* e;
           u8 controller;
           u32 value;
         } expected[] = {
             {&front, 7, 120},  {&front, 10, 102}, {&front, 131, 32},  {&front, 132, 9102},  {&front, 70, 100},
             {&front, 1, 5000}, {&behind, 10, 64}, {&behind, 131, 96}, {&behind, 132, 8192},
         };
         for (const auto& x : expected) {
           EXPECT_EQ(PositionalController(x.e->handle, x.controller), x.value) << int{x.controller};
         }
       }},
      {"the per-sound limit",
       [&] {
         PositionalAddListener(&listener);
         const u32 limitedFlags =
             kSynthEmitterActive | kSynthEmitterFullScale | kSynthEmitterLimited | kSynthEmitterKeep;
         // Emitter a plays at 0.5 and b asks for the same sound a little louder. A lead of 0.05
         // never wins the place, 0.1 wins it after 20 updates and 0.2 at once. The last row has
         // the small lead but an id without the top bit, and b starts at once.
         const struct {
           f32 louder;
           u32 soundId;
           u32 startsAfter;  // updates; 0: never within 40
         } margins[] = {{0.05f, 0x80000001u, 0}, {0.1f, 0x80000001u, 20}, {0.2f, 0x80000001u, 1}, {0.05f, 1u, 1}};
         for (const auto& m : margins) {
           SCOPED_TRACE(m.louder);
           // The lists still point at the previous round's a and b, which are gone, so they are
           // emptied before new emitters join.
           SynthPositionalReset(2);
           PositionalAddListener(&listener);
           SynthEmitter a = PositionalEmitter(0, 0, 0, limitedFlags);
           a.loudest = 0.5f;
           a.soundId = m.soundId;
           PositionalAddEmitter(&a);
           PositionalUpdates(1);
           ASSERT_NE(a.handle, kSynthNoHandle);
           // The copy brings a's handle along. Unless it is cleared, the loop below would take b
           // as already started. The copied links are rewritten when b joins the list.
           SynthEmitter b = a;
           b.handle = kSynthNoHandle;
           b.loudest = 0.5f + m.louder;
           PositionalAddEmitter(&b);
           u32 updates = 0;
           while (b.handle == kSynthNoHandle && updates < 40) {
             PositionalUpdates(1);
             ++updates;
           }
           // b starts without a handle, so a real start takes at least one update and 0 is free to
           // mean never.
           EXPECT_EQ(b.handle == kSynthNoHandle ? 0 : updates, m.startsAfter);
           SynthStopEffect(a.handle);
           SynthStopEffect(b.handle);
         }
       }},
      {"the volume scale fades in by 0.3",
       [&] {
         PositionalAddListener(&listener);
         SynthEmitter e = PositionalEmitter(0, 0, 0, kSynthEmitterActive);
         PositionalAddEmitter(&e);
         std::vector<u32> volumes;
         for (u32 i = 0; i < 5; ++i) {
           PositionalUpdates(1);
           volumes.push_back(PositionalController(e.handle, 7));
         }
         // Without the full-scale flag the scale goes 0, 0.3, 0.6, 0.9 and then stops at 1, not
         // 1.2. Times 127 and cut, that gives these values, and the fading flag is dropped at the
         // end.
         EXPECT_EQ(volumes, (std::vector<u32>{0, 38, 76, 114, 127}));
         EXPECT_EQ(e.flags & kSynthEmitterFadingIn, 0u);
       }},
      {"rooms take studios from 1; a nearer room takes the farthest one's",
       [&] {
         // Static, so that the room callbacks can reach it without capturing anything.
         static std::vector<int> calls;
         calls.clear();
         SynthRoom rooms[4] = {PositionalRoom(1, 0, 0), PositionalRoom(2, 0, 0), PositionalRoom(3, 0, 0),
                               PositionalRoom(0.5f, 0, 0)};
         for (SynthRoom& r : rooms) {
           // An assignment is noted as studio x 10 + user and a release as the negative studio: 21
           // means that studio 2 went to room 1.
           r.assigned = [](u8 studio, u32 user) { calls.push_back(static_cast<int>(studio * 10 + user)); };
           r.released = [](u8 studio) { calls.push_back(-static_cast<int>(studio)); };
         }
         for (u32 i = 0; i < 4; ++i) rooms[i].user = i;
         listener.room = &rooms[2];
         PositionalAddListener(&listener);
         SynthEmitter e = PositionalEmitter(3, 0, 0, kSynthEmitterActive | kSynthEmitterFullScale | kSynthEmitterKeep);
         e.room = &rooms[2];
         PositionalAddEmitter(&e);
         for (u32 i = 0; i < 3; ++i) PositionalAddRoom(&rooms[i]);
         PositionalUpdates(1);
         EXPECT_EQ(calls, (std::vector<int>{10, 21, 32}));
         EXPECT_EQ(rooms[2].level, 0x7F0000u);  // the listener stands in it
         EXPECT_EQ(rooms[0].level, 0u);
         // Its room had no studio: silent, then active, then started.
         EXPECT_NE(e.flags & kSynthEmitterSilent, 0u);
         PositionalUpdates(2);
         ASSERT_NE(e.handle, kSynthNoHandle);
         calls.clear();
         PositionalAddRoom(&rooms[3]);
         PositionalUpdates(1);
         // The release comes before the new assignment. Room 2 is the farthest and loses studio 3
         // even though the listener stands in it, and the emitter in that room loses its voice.
         EXPECT_EQ(calls, (std::vector<int>{-3, 33}));
         EXPECT_EQ(rooms[2].studio, 255);
         EXPECT_EQ(rooms[3].studio, 3);
         EXPECT_EQ(e.handle, kSynthNoHandle);
         EXPECT_NE(e.flags & kSynthEmitterSilent, 0u);
         // The rooms end with this case, so the shared listener must not keep pointing at one.
         listener.room = nullptr;
       }},
      {"room links add and remove studio inputs",
       [&] {
         SynthRoom a = PositionalRoom(1, 0, 0);
         SynthRoom b = PositionalRoom(2, 0, 0);
         listener.room = &a;
         PositionalAddListener(&listener);
         PositionalAddRoom(&a);
         PositionalAddRoom(&b);
         SynthRoomLink link{};
         link.sendLevel = 0.5f;
         link.value = 100;
         link.rooms[0] = &a;
         link.rooms[1] = &b;
         PositionalAddLink(&link);
         PositionalUpdates(1);
         // Room a gets studio 1 and b studio 2, so the link feeds studio 1 into studio 2.
         const SynthStudioRecord& into = gSynthMixer.studios[2];
         ASSERT_EQ(into.inputCount, 1);
         EXPECT_EQ(into.inputs[0].source, 1);
         // The send level scales both amounts: 127 x 0.5 is cut to 63 and 100 x 0.5 is 50. The
         // last byte is the source studio.
         EXPECT_EQ((std::vector<u8>(into.inputs[0].descriptor, into.inputs[0].descriptor + 4)),
                   (std::vector<u8>{63, 50, 0, 1}));
         link.sendLevel = 1.0f;
         PositionalUpdates(1);
         // A changed level replaces the old input, so the count stays at 1.
         ASSERT_EQ(into.inputCount, 1);
         EXPECT_EQ(into.inputs[0].descriptor[0], 127);
         EXPECT_EQ(into.inputs[0].descriptor[1], 100);
         // With b gone the link has no studio to feed, so the next update takes the input out and
         // clears the link's top flag bit.
         PositionalRemoveRoom(&b);
         PositionalUpdates(1);
         EXPECT_EQ(into.inputCount, 0);
         EXPECT_EQ(link.flags & 0x80000000u, 0u);
         listener.room = nullptr;
       }},
  };
  for (const PositionalCase& c : cases) {
    SCOPED_TRACE(c.name);
    SynthPositionalReset(2);
    c.run();
    // Voices left sounding would take part in the next case, so they are ended here.
    for (SynthVoice& v : gSynthVoices) {
      if (v.id != kSynthNoVoice) SynthKillVoice(SynthVoiceIndex(&v));
    }
    // The lists still point at locals of the finished case. The reset at the top of the loop would
    // clear them for the next case, but not after the last one.
    SynthPositionalReset(2);
  }
}

}  // namespace
