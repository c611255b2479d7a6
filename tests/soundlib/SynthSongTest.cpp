// Songs: slots and their control, playback over images built here, a song
// heard through the mixer, and damaged images.
#include <functional>
#include <string>

#include "soundlib/Synth.h"
#include "soundlib/SynthController.h"
#include "soundlib/SynthSong.h"
#include "soundlib/SynthUtil.h"
#include "tests/soundlib/SynthMixerSupport.h"
#include "tests/soundlib/SynthSongSupport.h"

namespace {

using namespace synthtest;

// Song group 2: program 0 (both maps) plays macro 1, the held sine. Songs 5
// and 6 put program 0 on every channel.
const std::string kSongProject = std::string(R"(
group 2 song
  macros 1
  samples 10
  program 0 1 priority=64 limit=8
  program 0 1 drums
  song 5
  song 6
group 3 effect
  macros 1
  effect 0 Sine 1
)") + kSynthHeldSine;

// One track, one pattern: `notes` on channel 0.
SongImage SongOneTrack(const std::vector<u8>& notes, u32 tempo = 120) {
  SongImage image;
  image.tempoWord = tempo;
  image.tracks = {{SongEntry{0, 0}, SongEntry{0, kSynthTrackEnd}}};
  image.patterns = {SongPattern{notes, {}, {}}};
  return image;
}

// A note of `duration` ticks after `delta`, then the end.
std::vector<u8> SongLongNote(u16 delta = 0, u16 duration = 60000) {
  // At 120 beats a minute 60000 ticks last about 78 seconds, so the default note outlasts the
  // updates of the tests that use it.
  std::vector<u8> notes;
  SongNote(notes, delta, 60, 100, duration);
  SongEnd(notes);
  return notes;
}

// Runs songs over two pushed groups, song group 2 and effect group 3. Most tests call the song
// update directly, one millisecond at a time; others step the host audio and let it drive the
// library.
class SynthSongTest : public SynthMixerFixture {
 protected:
  void SetUp() override {
    SynthMixerFixture::SetUp();
    // Room for song voices beside the effects.
    ResetDevices();
    // The devices are reset first because the base fixture has already set the library up with
    // other limits. The groups can be pushed once the new setup's pending work has run.
    ASSERT_EQ(SynthInit(64, 32, 32, 1, 0, 0x800000), 0);
    HostAudioRunPending();
    project_ = std::make_unique<Project>(Generate(kSongProject));
    ASSERT_EQ(project_->Push(2), 1u);
    ASSERT_EQ(project_->Push(3), 1u);
    SynthFadeGroups(127, 0, 255, 0, kSynthNoOwner);
  }

 public:
  // Keeps the image alive as long as the test.
  u32 StartSong(const SongImage& image, const SynthSongParams* params = nullptr, u16 songId = 5) {
    // A song holds a pointer into its image. When images_ grows, its inner vectors are moved and
    // keep their buffers, so the pointers of songs started earlier stay valid.
    images_.push_back(image.Build());
    return SynthSongStartLocked(2, songId, images_.back().data(), static_cast<u32>(images_.back().size()), params);
  }
  // Takes finished bytes instead of a SongImage, for images that were damaged after they were
  // built.
  u32 StartBytes(const std::vector<u8>& bytes, u16 songId = 5) {
    images_.push_back(bytes);
    return SynthSongStartLocked(2, songId, images_.back().data(), static_cast<u32>(images_.back().size()), nullptr);
  }
  // 256 clock units are one millisecond, so a call at 120 beats a minute and normal speed moves a
  // song 0.768 ticks.
  static void Update(u32 calls) {
    for (u32 i = 0; i < calls; ++i) SynthSongUpdate(256);
  }
  static u32 Count(const SynthSongSlot* list) {
    u32 n = 0;
    for (; list != nullptr; list = list->next) ++n;
    return n;
  }
  // Counts the free note nodes. Comparing it before and after an operation shows whether nodes
  // were lost or returned twice.
  static u32 PoolSize() {
    u32 n = 0;
    for (const SynthSongNote* node = gSynthSongs.pool; node != nullptr; node = node->next) ++n;
    return n;
  }
  std::unique_ptr<Project> project_;
  std::vector<std::vector<u8>> images_;
};

// Each case runs between two resets of the song system, so handles start at 0 and eight slots are
// free whatever the case before it did.
TEST_F(SynthSongTest, SlotsAndControl) {
  const SongImage plain = SongOneTrack(SongLongNote());
  // Sync point (controller 104) at tick 10, then a long note.
  std::vector<u8> synced;
  // Bit 7 of the kind byte marks a controller write and the low seven bits give the controller's
  // number.
  SongChannelEvent(synced, 10, 0, 0x80 | 104);
  SongNote(synced, 0, 60, 100, 60000);
  SongEnd(synced);
  const SongImage withPoint = SongOneTrack(synced);

  struct Case {
    const char* name;
    std::function<void(SynthSongTest&)> run;
  };
  const Case cases[] = {
      {"a ninth start fails",
       [&](SynthSongTest& t) {
         // Fills the eight slots; the start after the loop finds none free.
         for (u32 i = 0; i < 8; ++i) ASSERT_NE(t.StartSong(plain), kSynthNoHandle) << i;
         EXPECT_EQ(t.StartSong(plain), kSynthNoHandle);
         EXPECT_EQ(Count(gSynthSongs.active), 8u);
       }},
      {"an unknown song id takes no slot",
       [&](SynthSongTest& t) {
         EXPECT_EQ(t.StartSong(plain, nullptr, 77), kSynthNoHandle);
         EXPECT_EQ(Count(gSynthSongs.free), 8u);
         images_.push_back(plain.Build());
         EXPECT_EQ(SynthSongStartLocked(3, 5, images_.back().data(), static_cast<u32>(images_.back().size()), nullptr),
                   kSynthNoHandle);  // an effect group
       }},
      {"pausing a paused song and resuming a playing one change nothing",
       [&](SynthSongTest& t) {
         const u32 a = t.StartSong(plain);
         const u32 b = t.StartSong(plain);
         // The note at tick 0 must be sounding first, or the check that pausing stops its voice
         // would prove nothing.
         Update(1);
         ASSERT_NE(SynthSongFind(a)->notes[0], nullptr);
         SynthSongResume(a);
         // New songs go to the head of the active list, so b is in front. A resume that really
         // acted would move a there, as the end of this case shows.
         EXPECT_EQ(gSynthSongs.active, SynthSongFind(b));  // a stayed behind b
         SynthSongPause(a);
         EXPECT_EQ(SynthSongFind(a)->state, kSynthSongPaused);
         EXPECT_EQ(SynthSongFind(a)->notes[0], nullptr);  // its voice stopped at once
         // The second pause must neither release the song's notes again nor enter it twice in the
         // paused list.
         const u32 pool = PoolSize();
         SynthSongPause(a);
         EXPECT_EQ(SynthSongFind(a)->state, kSynthSongPaused);
         EXPECT_EQ(PoolSize(), pool);
         EXPECT_EQ(Count(gSynthSongs.paused), 1u);
         SynthSongResume(a);
         EXPECT_EQ(gSynthSongs.active, SynthSongFind(a));
         EXPECT_EQ(Count(gSynthSongs.paused), 0u);
       }},
      {"handles stay unique across the wrap",
       [&](SynthSongTest& t) {
         const u32 a = t.StartSong(plain);
         const u32 b = t.StartSong(plain);
         EXPECT_EQ(a, 0u);
         EXPECT_EQ(b, 1u);
         // The last 31-bit handle. The counter then wraps to 0, and the next start has to step
         // over 0 and 1, which a and b still hold, and takes 2. Bit 31 stays free to mark a
         // pending transition.
         gSynthSongs.handleCounter = 0x7FFFFFFF;
         EXPECT_EQ(t.StartSong(plain), 0x7FFFFFFFu);
         EXPECT_EQ(t.StartSong(plain), 2u);  // 0 and 1 are held
         SynthSongStop(a);
         gSynthSongs.handleCounter = 0;
         EXPECT_EQ(t.StartSong(plain), 0u);  // free again
       }},
      {"a transition waits for the point and fades over at least 5 ms",
       [&](SynthSongTest& t) {
         const u32 old = t.StartSong(withPoint);
         images_.push_back(plain.Build());
         SynthSongTransitionRecord record{};
         record.oldHandle = old;
         // Shorter than the minimum, so the rate checked below is that of a fade of 5 ms.
         record.fadeOutTime = 2;
         record.songData = images_.back().data();
         record.songSize = static_cast<u32>(images_.back().size());
         record.groupId = 2;
         record.songId = 6;
         record.volume = 100;
         record.flags = kSynthTransitionAtPoint;
         u32 result = 0;
         SynthSongTransition(&record, &result, 0);
         // Until the new song starts, the caller's result is the old handle with bit 31 set. The
         // transition overwrites it later, so the variable has to outlive the wait.
         EXPECT_EQ(result, old | kSynthSongHandleBit);
         EXPECT_EQ(Count(gSynthSongs.active), 1u);
         // A call runs the events up to the tick reached by the calls before it. The fourteenth
         // works from 13 * 0.768 = 9.98 and the fifteenth from 10.75, which is past the sync point
         // at 10.
         Update(14);  // up to tick 9
         EXPECT_EQ(result, old | kSynthSongHandleBit);
         Update(1);  // tick 10
         ASSERT_NE(result, old | kSynthSongHandleBit);
         ASSERT_NE(SynthSongFind(result), nullptr);
         EXPECT_EQ(Count(gSynthSongs.active), 2u);
         const SynthVolumeGroup& g = gSynthVolumeGroups[SynthSongFind(old)->defaultVolumeGroup];
         // The requested 2 ms became 5 ms of 256 clock units each, so the rate is 1280 / 1280 = 1.
         EXPECT_EQ(g.rate, 1280.0f / (5 * 256));
         // The old song is still active during its fade; the end action and the owner recorded
         // here let the fade stop that song when it finishes.
         EXPECT_EQ(g.endAction, kSynthFadeStop);
         EXPECT_EQ(g.owner, old);
         // Group volumes are fractions of 127, so the record's volume of 100 becomes about 0.787.
         EXPECT_EQ(gSynthVolumeGroups[SynthSongFind(result)->defaultVolumeGroup].target, 100.0f / 127.0f);
       }},
      {"bit 31 handles reach the pending transition",
       [&](SynthSongTest& t) {
         const u32 old = t.StartSong(withPoint);
         SynthSongTransitionRecord record{};
         record.oldHandle = old;
         // No image is needed, because the pending song is stopped before the sync point and does
         // not start.
         record.songData = nullptr;
         record.groupId = 2;
         record.songId = 6;
         record.flags = kSynthTransitionAtPoint;
         u32 result = 0;
         SynthSongTransition(&record, &result, 0);
         SynthSongSlot* slot = SynthSongFind(old);
         // With bit 31 set, the calls below change the stored transition and leave the playing
         // song alone.
         SynthSongSetSpeed(result, 300);
         SynthSongSetTrackMask(result, 5, 6);
         SynthSongPause(result);
         EXPECT_EQ(slot->transition.speed, 300);
         EXPECT_EQ(slot->transition.trackMask[1], 6u);
         // Each call leaves its own flag, so the new song's start can tell which settings were
         // asked for.
         EXPECT_EQ(slot->transition.flags, kSynthTransitionSpeed | kSynthTransitionMask | kSynthTransitionStartPaused);
         SynthSongResume(result);
         EXPECT_EQ(slot->transition.flags & kSynthTransitionStartPaused, 0);
         // A fade of a song that has not started becomes its starting volume, and action 3 adds
         // the muted flag.
         SynthSongFade(90, 0, result, 3);
         EXPECT_EQ(slot->transition.volume, 90);
         EXPECT_NE(slot->transition.flags & kSynthTransitionMuted, 0);
         EXPECT_EQ(slot->sections[0].speed, 256);  // the song itself is untouched
         EXPECT_EQ(slot->state, kSynthSongPlaying);
         // Stopped through bit 31: at the point the old song fades, nothing starts.
         SynthSongStop(result);
         // Sixteen calls go beyond tick 10, so the sync point has been met when the checks run.
         Update(16);
         EXPECT_EQ(slot->armed, 0);
         EXPECT_EQ(Count(gSynthSongs.active), 1u);
         EXPECT_EQ(gSynthVolumeGroups[slot->defaultVolumeGroup].endAction, kSynthFadeStop);
       }},
      {"the tempo row is tempo x 8 x 1536 / 240",
       [&](SynthSongTest& t) {
         // The header's tempo counts from the start, 150 * 8 * 1536 / 240 = 7680. The map's entry
         // at tick 0 replaces it in the first update, 90 * 8 * 1536 / 240 = 4608.
         SongImage image = SongOneTrack(SongLongNote(), 150);
         image.tempoMap = {{0, 90}};
         const u32 h = t.StartSong(image);
         const u8 row = SynthSongFind(h)->index;
         EXPECT_EQ(gSynthTrackTempo[row][0], 7680u);
         Update(1);
         EXPECT_EQ(gSynthTrackTempo[row][0], 4608u);
         // At tempo 90 a second has 576 ticks, so 768 ticks are 1333 ms. The integer steps give
         // (768 << 16) / 4608 = 10922, then 10922 * 1000 >> 5 = 341312 clock units, or 1333.25 ms.
         u32 time = 768;
         SynthTicksToClock(&time, row, 0);
         EXPECT_EQ(time, ((768u << 16) / 4608u) * 1000u >> 5);
       }},
      {"a fade's end action stops, pauses or mutes its song",
       [&](SynthSongTest& t) {
         const u32 a = t.StartSong(plain);
         const u32 b = t.StartSong(plain);
         const u32 c = t.StartSong(plain);
         // With a time of 0 the end action runs inside the call itself, so the results can be
         // checked without an update.
         SynthSongFade(0, 0, a, kSynthFadeStop);
         SynthSongFade(0, 0, b, kSynthFadePause);
         SynthSongFade(0, 0, c, kSynthFadeMute);
         EXPECT_EQ(SynthSongFind(a), nullptr);
         EXPECT_EQ(SynthSongFind(b)->state, kSynthSongPaused);
         // Muting clears both words of the track mask, 64 tracks, but keeps the song in its slot.
         EXPECT_EQ(SynthSongFind(c)->trackMask[0], 0u);
         EXPECT_EQ(SynthSongFind(c)->trackMask[1], 0u);
         // Through the fade step as well.
         const u32 d = t.StartSong(plain);
         // A fade with a length leaves its end action to the fade step; two steps are enough to
         // complete these 10 ms.
         SynthSongFade(0, 10, d, kSynthFadeStop);
         for (u32 i = 0; i < 2; ++i) SynthFadeStep();
         EXPECT_EQ(SynthSongFind(d), nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The slots are reset before images_ is cleared, because songs of the previous case may still
    // point into those bytes.
    SynthSongStartUp();
    images_.clear();
    c.run(*this);
    SynthSongStartUp();
  }
}

// The events of the song's track 0, from its opening event, executed one by
// one: their kinds in order.
std::string SongEventKinds(u32 handle, u32 limit = 16) {
  SynthSongSlot* slot = SynthSongFind(handle);
  // Executing an event takes no slot argument and relies on the current song, which therefore has
  // to be set first and cleared afterwards.
  gSynthSongs.current = slot;
  std::string kinds;
  SynthSongEvent* event = slot->sections[0].queue;
  // Detaches the opening event from the section, so this loop alone drives the track and no update
  // can run the event again.
  slot->sections[0].queue = nullptr;
  u8 loop = 0;
  // The limit ends the loop even for a track that keeps producing events.
  while (event != nullptr && kinds.size() < limit) {
    kinds += static_cast<char>('0' + event->kind);
    // Executing an event hands back the track's next one, or null when the track has nothing more
    // to play.
    event = SynthSongExecuteEvent(event, 0, &loop);
  }
  gSynthSongs.current = nullptr;
  return kinds;
}

// Each case starts from a fresh song system and checks the state after a counted number of one
// millisecond updates.
TEST_F(SynthSongTest, Playback) {
  struct Case {
    const char* name;
    std::function<void(SynthSongTest&)> run;
  };
  const Case cases[] = {
      {"tempo 120 moves 0.768 ticks a call",
       [](SynthSongTest& t) {
         SynthTimeLine line{};
         // The increment is a 16.16 number: 0.768 * 65536 is 50331 once the fraction is dropped,
         // with a whole part of 0.
         SynthSongIncrement(120 << 10, 256, 256, &line);
         EXPECT_EQ(line.incrementWhole, 0u);
         EXPECT_EQ(line.incrementFraction, 50331);
         const u32 h = t.StartSong(SongOneTrack(SongLongNote()));
         Update(1000);
         // The dropped fraction adds up: 1000 calls reach 767.99 ticks, so the whole tick is 767
         // and not 768.
         EXPECT_EQ(SynthSongFind(h)->sections[0].lines[0].tick, 1000u * 50331u / 65536u);
       }},
      {"events of one tick run in queue order",
       [](SynthSongTest& t) {
         // Tracks 0 and 1 write controller 20 at tick 0: 11 and 12 on track
         // 0, 13 on track 1. Each event fetched joins the queue behind those
         // of its tick: 11, 13, 12.
         SongImage image;
         std::vector<u8> first, second, single;
         SongChannelEvent(first, 0, 11, 0x80 | 20);
         SongChannelEvent(first, 0, 12, 0x80 | 20);
         SongEnd(first);
         SongChannelEvent(second, 0, 13, 0x80 | 20);
         // Puts the pattern's end 100 ticks later, so that track 1 is still running after the
         // single update.
         SongEnd(second, 100);
         SongChannelEvent(single, 0, 11, 0x80 | 20);
         SongEnd(single);
         image.tracks = {{SongEntry{0, 0}, SongEntry{0, kSynthTrackEnd}},
                         {SongEntry{0, 1}, SongEntry{0, kSynthTrackEnd}}};
         image.patterns = {SongPattern{first, {}, {}}, SongPattern{second, {}, {}}, SongPattern{single, {}, {}}};
         // The slot's index is also the song's controller set, which keeps the controllers of two
         // songs apart.
         const u8 slot = SynthSongFind(t.StartSong(image))->index;
         Update(1);
         // The last write wins, so the value left behind reveals the order. The shift by 7 takes
         // the coarse part of the 14-bit value.
         EXPECT_EQ(SynthGetChannelController(20, 0, slot) >> 7, 12);
         // One item each: track 1 comes last.
         SynthSongStartUp();
         image.tracks[0][0].pattern = 2;
         const u8 other = SynthSongFind(t.StartSong(image))->index;
         Update(1);
         EXPECT_EQ(SynthGetChannelController(20, 0, other) >> 7, 13);
       }},
      {"bend before a note of the same tick, modulation before bend on a tie",
       [](SynthSongTest& t) {
         SongImage image = SongOneTrack(SongLongNote(2));
         // Each item is a time followed by a value, and 0x80 0x00 closes the stream.
         image.patterns[0].bend = {2, 5, 0x80, 0x00};        // +5 at tick 2
         image.patterns[0].modulation = {2, 3, 0x80, 0x00};  // +3 at tick 2
         // Each digit is an event kind: 4 opens the track, 1 is modulation, 2 is bend and 0 is the
         // note.
         EXPECT_EQ(SongEventKinds(t.StartSong(image)), "4120");
         // Modulation at tick 3 lies past the pattern's end: it never comes.
         image.patterns[0].modulation = {3, 3, 0x80, 0x00};
         EXPECT_EQ(SongEventKinds(t.StartSong(image)), "420");
         // A two-byte time and a negative 15-bit value.
         image.patterns[0].bend = {0x80, 0x01, 0xFF, 0xFF, 0x80, 0x00};
         image.patterns[0].modulation = {};
         const u32 h = t.StartSong(image);
         EXPECT_EQ(SongEventKinds(h), "420");
         EXPECT_EQ(SynthSongFind(h)->tracks[0].pattern.bendValue, 8191);
       }},
      {"a note of duration 0 ends in its call",
       [](SynthSongTest& t) {
         std::vector<u8> notes;
         SongNote(notes, 0, 60, 100, 0);
         SongNote(notes, 0, 62, 100, 50);
         // The late end keeps the song alive after the update, so its note lists can still be
         // examined.
         SongEnd(notes, 100);
         const u32 h = t.StartSong(SongOneTrack(notes));
         Update(1);
         const SynthSongSlot* slot = SynthSongFind(h);
         ASSERT_NE(slot->notes[kSynthNotesReleased], nullptr);
         EXPECT_EQ(slot->notes[kSynthNotesReleased]->next, nullptr);
         ASSERT_NE(slot->notes[kSynthNotesLine0], nullptr);
         EXPECT_EQ(slot->notes[kSynthNotesLine0]->endTick, 50u);
       }},
      {"a section loops when its tracks meet their loop entries in one call",
       [](SynthSongTest& t) {
         SongImage image;
         std::vector<u8> notes;
         SongNote(notes, 0, 60, 100, 5);
         SongEnd(notes, 5);
         image.loopTicks[0] = 0;
         const std::vector<SongEntry> looping = {SongEntry{0, 0}, SongEntry{10, kSynthTrackLoop}};
         image.tracks = {looping, looping};
         image.patterns = {SongPattern{notes, {}, {}}};
         const u32 h = t.StartSong(image);
         // The fortieth call works from 39 * 0.768 = 29.95 ticks, so the loop entry at tick 10 of
         // each pass has been met at 10 and 20 but not yet at 30.
         Update(40);  // tick 30
         const SynthSongSlot* slot = SynthSongFind(h);
         ASSERT_NE(slot, nullptr);
         EXPECT_EQ(slot->sections[0].loopCount, 2);
         EXPECT_EQ(slot->sections[0].currentLine, 0);
         // Track 1 still plays a note at tick 15 when track 0 meets its loop
         // entry: the loop is forgotten and the section ends.
         std::vector<u8> later;
         SongNote(later, 15, 60, 100, 5);
         SongEnd(later);
         image.patterns.push_back(SongPattern{later, {}, {}});
         image.tracks[1] = {SongEntry{0, 1}, SongEntry{10, kSynthTrackEnd}};
         const u32 ends = t.StartSong(image);
         Update(40);
         EXPECT_EQ(SynthSongFind(ends), nullptr);
         // With the no-loop flag the loop entry ends its track.
         image.tracks[1] = looping;
         const u32 flagged = t.StartSong(image);
         // Set after the start and before the first update, so the flag is in place when the
         // tracks reach tick 10.
         SynthSongFind(flagged)->sections[0].noLoop = 1;
         Update(40);
         EXPECT_EQ(SynthSongFind(flagged), nullptr);
       }},
      {"a full note pool drops the note and nothing else",
       [](SynthSongTest& t) {
         std::vector<u8> notes;
         SongNote(notes, 0, 60, 100, 50);
         SongChannelEvent(notes, 0, 99, 0x80 | 20);
         SongNote(notes, 1, 62, 100, 50);
         SongEnd(notes, 100);
         const u32 h = t.StartSong(SongOneTrack(notes));
         // Hides the free nodes to imitate a full pool. They have to be put back before the case
         // ends, since the loop below counts the pool.
         SynthSongNote* held = gSynthSongs.pool;
         gSynthSongs.pool = nullptr;
         Update(1);
         const SynthSongSlot* slot = SynthSongFind(h);
         EXPECT_EQ(slot->notes[0], nullptr);
         EXPECT_EQ(SynthCountActiveVoices(), 0u);
         // The controller write that shares the tick with the dropped note must still take effect.
         EXPECT_EQ(SynthGetChannelController(20, 0, slot->index) >> 7, 99);
         gSynthSongs.pool = held;
         // The second note lies at tick 1. The first of these calls works from 0.768 and the
         // second from 1.536, so both are needed.
         Update(2);  // the next note plays
         ASSERT_NE(slot->notes[0], nullptr);
         EXPECT_EQ(SynthCountActiveVoices(), 1u);
       }},
      {"speed 512 doubles the ticks, 0 stops them",
       [](SynthSongTest& t) {
         const u32 normal = t.StartSong(SongOneTrack(SongLongNote()));
         const u32 fast = t.StartSong(SongOneTrack(SongLongNote()));
         const u32 stopped = t.StartSong(SongOneTrack(SongLongNote()));
         SynthSongSetSpeed(fast, 512);
         SynthSongSetSpeed(stopped, 0);
         Update(1000);
         const u32 ticks = SynthSongFind(normal)->sections[0].lines[0].tick;
         EXPECT_EQ(ticks, 767u);
         // The faster song loses less to rounding and reaches tick 1535 where twice 767 is 1534,
         // hence the tolerance of one.
         EXPECT_NEAR(SynthSongFind(fast)->sections[0].lines[0].tick, 2 * ticks, 1);
         EXPECT_EQ(SynthSongFind(stopped)->sections[0].lines[0].tick, 0u);
       }},
      {"every track list starting with its end ends the song at once",
       [](SynthSongTest& t) {
         SongImage image;
         image.tracks = {{SongEntry{0, kSynthTrackEnd}}, {SongEntry{0, kSynthTrackEnd}}};
         const u32 h = t.StartSong(image);
         // Starting succeeds even though there is nothing to play; the song ends in its first
         // update and gives its slot back.
         ASSERT_NE(SynthSongFind(h), nullptr);
         Update(1);
         EXPECT_EQ(SynthSongFind(h), nullptr);
         EXPECT_EQ(Count(gSynthSongs.free), 8u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SynthSongStartUp();
    c.run(*this);
    // Voices left by a case are killed before the songs are reset, so the voice counts of the next
    // case include just its own notes.
    for (SynthVoice& v : gSynthVoices) {
      if (v.id != kSynthNoVoice) SynthKillVoice(SynthVoiceIndex(&v));
    }
    SynthSongStartUp();
    // Whatever a case did, the reset must leave the complete set of note nodes in the pool.
    EXPECT_EQ(PoolSize(), kSynthSongNoteNodes);
  }
}

// Gives the index of the first sample that is not 0, or the size of the recording if it is silent,
// which the caller checks before using it.
u32 SongOnset(const std::vector<s16>& left) {
  u32 i = 0;
  while (i < left.size() && left[i] == 0) ++i;
  return i;
}

TEST_F(SynthSongTest, ANoteIsHeardWhenTheTempoSaysAndForItsDuration) {
  // At 120 beats a minute a tick is 1/768 s: a note at tick 96 starts 125 ms
  // in and lasts 384 ticks, 500 ms. Its onset is compared with a note at
  // tick 0 of the same song.
  constexpr u32 kPerMs = 32;
  u32 onsets[2] = {};
  u32 ends[2] = {};
  const u16 deltas[2] = {0, 96};
  for (u32 run = 0; run < 2; ++run) {
    SynthSongStartUp();
    // Lets 200 ms pass, so the tail of the previous run is over before the recording is cleared.
    HostAudioStepBlocks(40);
    g_heard.clear();
    const u32 h = StartSong(SongOneTrack(SongLongNote(deltas[run], 384)));
    ASSERT_NE(h, kSynthNoHandle);
    // One second of output, enough for the later start of 125 ms, the 500 ms note and its release.
    HostAudioStepBlocks(200);
    const std::vector<s16> left = Left();
    onsets[run] = SongOnset(left);
    ASSERT_LT(onsets[run], left.size());
    u32 last = 0;
    for (u32 i = 0; i < left.size(); ++i) {
      if (left[i] != 0) last = i;
    }
    ends[run] = last;
    EXPECT_EQ(SynthSongFind(h), nullptr);  // the song ended with its note
  }
  // Both runs have the same delay between library and output, and the subtraction removes it,
  // leaving the 96 ticks: 96 / 768 s is 125 ms or 4000 frames.
  const s32 shift = static_cast<s32>(onsets[1] - onsets[0]);
  EXPECT_NEAR(shift, 125 * kPerMs, kPerMs);
  for (u32 run = 0; run < 2; ++run) {
    // The note may be up to 1 ms short, and its release may go on for less than 40 ms after the
    // nominal end.
    EXPECT_GE(ends[run] - onsets[run], (500 - 1) * kPerMs) << run;
    EXPECT_LT(ends[run] - onsets[run], (500 + 40) * kPerMs) << run;
  }
}

// Damage to the header, its tables or a track list's offset is refused at the start. Damage that
// shows up during playback lets the song start, and the test then demands that stepping the output
// returns.
TEST_F(SynthSongTest, DamagedImagesAreRefusedOrEnd) {
  std::vector<u8> notes;
  SongNote(notes, 0, 60, 100, 20);
  SongChannelEvent(notes, 0, 0, 0);  // program change to 0
  SongEnd(notes, 30);
  const SongImage good = SongOneTrack(notes);

  struct Case {
    const char* name;
    std::function<std::vector<u8>()> image;
    bool starts;
  };
  // Overwrites one big-endian header word of an otherwise good image.
  const auto patched = [&](u32 at, u32 value) {
    std::vector<u8> b = good.Build();
    for (u32 i = 0; i < 4; ++i) b[at + i] = static_cast<u8>(value >> (24 - 8 * i));
    return b;
  };
  // Follows two offsets: the image's first word leads to the track table, whose first entry leads
  // to the list of track 0.
  const auto trackList = [&] { return SynthRead32(good.Build().data() + SynthRead32(good.Build().data())); };
  const Case cases[] = {
      {"header cut short",
       [&] {
         std::vector<u8> b = good.Build();
         // The sixteen loop ticks alone take 64 bytes, so 40 bytes cannot hold the header.
         b.resize(40);
         return b;
       },
       false},
      {"track table past the end", [&] { return patched(kSynthSongTrackTable, 0xFFFFFF00u); }, false},
      {"channel table past the end", [&] { return patched(kSynthSongChannelTable, 0x7FFFFFFFu); }, false},
      {"tempo map past the end", [&] { return patched(kSynthSongTempoMap, 0x10000u); }, false},
      {"track list past the end",
       [&] {
         std::vector<u8> b = good.Build();
         const u32 table = SynthRead32(b.data());
         // Track 7 has no list, so its offset is 0. The new high byte makes it 0x7F000000, far
         // outside the image.
         b[table + 4 * 7] = 0x7F;
         return b;
       },
       false},
      {"pattern offset past the end",
       [&] {
         std::vector<u8> b = good.Build();
         SynthWrite32(b.data() + SynthRead32(b.data() + kSynthSongPatternTable), 0xFFFFFFF0u);
         return b;
       },
       true},
      {"pattern without its end item",
       [&] {
         std::vector<u8> b = good.Build();
         // The good image has neither delta streams nor a tempo map, so its last four bytes are
         // the pattern's end item.
         b.resize(b.size() - 4);
         return b;
       },
       true},
      {"note item cut by the image end",
       [&] {
         std::vector<u8> b = good.Build();
         // The note stream is 6 + 4 + 4 = 14 bytes long, so this cut leaves one byte of the first
         // note.
         b.resize(b.size() - 13);
         return b;
       },
       true},
      {"bend stream without its end",
       [&] {
         SongImage image = good;
         // Two complete items are followed by 0x81, the first byte of a two-byte time whose second
         // byte is not part of the stream.
         image.patterns[0].bend = {1, 1, 1, 1, 0x81};
         return image.Build();
       },
       true},
      {"track list without its end",
       [&] {
         SongImage image = good;
         image.tracks[0] = {SongEntry{0, 0}};
         std::vector<u8> b = image.Build();
         // The list is followed by the pattern; cut the image after the list.
         b.resize(trackList() + kSynthTrackEntryBytes);
         return b;
       },
       true},
      {"channel 20",
       [&] {
         SongImage image = good;
         image.channels[0] = 20;
         return image.Build();
       },
       true},
      {"section 30",
       [&] {
         SongImage image = good;
         image.sectionMap = true;
         // There are sixteen sections, so 30 is out of range; the flag in the tempo word is set so
         // that the map counts.
         image.sections[0] = 30;
         return image.Build();
       },
       true},
      {"loop index past the list",
       [&] {
         SongImage image = good;
         // Index 9 points beyond a list of two entries.
         image.tracks[0] = {SongEntry{0, 0}, SongEntry{40, kSynthTrackLoop, 0xFF, 0xFF, 0, 0, 9}};
         return image.Build();
       },
       true},
      {"loop onto itself",
       [&] {
         SongImage image = good;
         // The entry leads back to itself at tick 0, so no time passes between two loops and the
         // player has to break the circle itself.
         image.tracks[0] = {SongEntry{0, kSynthTrackLoop, 0xFF, 0xFF, 0, 0, 0}};
         return image.Build();
       },
       true},
      {"pattern number past the table",
       [&] {
         SongImage image = good;
         // The pattern table has a single entry, so number 4000 lies well outside it.
         image.tracks[0] = {SongEntry{0, 4000}, SongEntry{0, kSynthTrackEnd}};
         return image.Build();
       },
       true},
      {"tempo 0",
       [&] {
         SongImage image = good;
         image.tempoWord = 0;
         return image.Build();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SynthSongStartUp();
    const u32 h = StartBytes(c.image());
    EXPECT_EQ(h != kSynthNoHandle, c.starts);
    if (h == kSynthNoHandle) {
      // A refused start must not keep a slot.
      EXPECT_EQ(Count(gSynthSongs.free), 8u);
      continue;
    }
    // These 200 ms are about 153 ticks at tempo 120, more than the cases with that tempo need to
    // reach their damaged place.
    HostAudioStepBlocks(40);
    SynthSongStartUp();
  }
}

TEST_F(SynthSongTest, ProgramsBeyond127AreNoPrograms) {
  // The setup of song 5 asks channel 0 for program 200, and the map gets an
  // entry for program 200: channel 0 has no program, channel 1 keeps 0.
  SndProjectFiles files = Generate(kSongProject);
  // Gives the record's offset in the project data, or a negative number when the group is missing.
  const s64 group = SynthFindGroupRecord(files.project.data(), static_cast<u32>(files.project.size()), 2);
  ASSERT_GE(group, 0);
  const u32 setups = SynthRead32(files.project.data() + group + kSynthGroupSongSetups);
  // The setup's first four bytes come before the channels, so this is the program of channel 0.
  files.project[setups + 4] = 200;
  const u32 map = SynthRead32(files.project.data() + group + kSynthGroupEffects);
  files.project[map + 4] = 200;  // the only entry of the first map
  SynthSongStartUp();
  const Project damaged(files);
  // Forgets the groups pushed by SetUp, so that group 2 is taken from the damaged project.
  gSynthGroups.count = 0;
  ASSERT_EQ(damaged.Push(2), 1u);
  std::vector<u8> notes;
  SongNote(notes, 0, 60, 100, 20);
  SongEnd(notes);
  SongImage image = SongOneTrack(notes);
  // Track 1 plays the same pattern but asks for program 200 in its entry. That request must be
  // ignored, so that channel 9 keeps its program and the note still sounds.
  image.tracks.push_back({SongEntry{0, 0, 200}, SongEntry{0, kSynthTrackEnd}});
  image.channels[1] = 9;  // the drum map still has program 0
  const u32 h = StartSong(image);
  ASSERT_NE(h, kSynthNoHandle);
  const SynthSongSlot* slot = SynthSongFind(h);
  // Without a valid program the channel has no object, so track 0's note creates neither a note
  // node nor a voice.
  EXPECT_EQ(slot->channels[0].object, kSynthNoObject);
  EXPECT_EQ(slot->channels[9].object, 1);
  Update(1);
  ASSERT_NE(slot->notes[0], nullptr);
  EXPECT_EQ(slot->notes[0]->next, nullptr);  // only track 1's note
  EXPECT_EQ(SynthCountActiveVoices(), 1u);
}

}  // namespace
