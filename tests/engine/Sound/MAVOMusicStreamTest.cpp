// The music player on the host disc in deterministic time, over the
// recorded sound library: pairs waiting for each other, half-buffer
// refills, the end of a track, slots and handles, stops and failed reads.
#include <filesystem>

#include "engine/Sound/MAVOSoundManager.h"
#include "tests/engine/Sound/sound_test_support.h"

namespace {

using soundtest::CallsStarting;
using soundtest::Recorder;

class MusicStreamTest : public soundtest::SoundTest {
 protected:
  // A track's two files; `bytes` of data each (a multiple of 32).
  MAVOMusicStreamDesc Track(const char* file, u32 bytes, u8 seed) {
    std::vector<u8> header(96, 0);
    header[10] = 32000 >> 8;
    header[11] = 32000 & 0xFF;
    const u32 nibbles = 2 * bytes;
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<u8>(nibbles >> (24 - 8 * i));
    std::vector<u8> data = Pattern(bytes, seed);
    header.insert(header.end(), data.begin(), data.end());
    disc.Write(file, header);
    MAVOMusicStreamDesc desc = {};
    EXPECT_TRUE(MAVOSFXChannelConsole::ReadDSPHeader(file, &desc));
    return desc;
  }
  static MAVOMusicStreamSlot& Slot(u32 i) { return MAVOMusicStreamSlots()[i]; }
  // A refill of the played half.
  static u32 Refill(u32 i) { return MAVOMusicStreamUpdate(nullptr, 60000, nullptr, 6192, &Slot(i)); }
  // Completes the slot's read in flight (at interrupt level, as the pump would).
  static void CompleteRead(u32 i) {
    while (Slot(i).readInFlight != 0 && DVDGetCommandBlockStatus(&Slot(i).file.cb) == DVD_STATE_BUSY) {
    }
  }
  static std::vector<u8> Half(u32 i, u32 half, u32 count) {
    const u8* at = Slot(i).buffer + half * kMAVOMusicHalfBytes;
    return std::vector<u8>(at, at + count);
  }
};

TEST_F(MusicStreamTest, APartnerWaitsForTheOthersFirstRead) {
  const MAVOMusicStreamDesc left = Track("L.DSP", 40000, 1);
  const MAVOMusicStreamDesc right = Track("R.DSP", 40000, 2);
  // The drive holds the reads while the start runs.
  HostDvdInjectDriveState(DVD_STATE_BUSY, 1000);
  ASSERT_EQ(MAVOMusicStreamStart(&left, &right, 100), 0);
  HostDvdClearInjectedStates();
  EXPECT_EQ(Slot(0).state, MAVO_MUSIC_SLOT_FIRST_READ);
  EXPECT_EQ(Slot(1).state, MAVO_MUSIC_SLOT_FIRST_READ);
  EXPECT_EQ(Slot(0).partner, &Slot(1));
  EXPECT_EQ(Slot(1).master, &Slot(0));
  CompleteRead(0);
  EXPECT_EQ(Slot(0).state, MAVO_MUSIC_SLOT_WAITING);
  EXPECT_TRUE(CallsStarting("stream start").empty());
  CompleteRead(1);
  EXPECT_EQ(Slot(0).state, MAVO_MUSIC_SLOT_PLAYING);
  EXPECT_EQ(Slot(1).state, MAVO_MUSIC_SLOT_PLAYING);
  // Each stream gets its volume, pan, rate, coefficients and first half,
  // starts, and its second half's read goes out.
  EXPECT_EQ(CallsStarting("stream volume"),
            (std::vector<std::string>{"stream volume 100 100 0 0 0 0", "stream volume 101 100 127 0 0 0"}));
  EXPECT_EQ(CallsStarting("stream start"), (std::vector<std::string>{"stream start 100", "stream start 101"}));
  EXPECT_EQ(Half(0, 0, 64), std::vector<u8>(Pattern(64, 1)));
  // The rest of the data (2176 bytes) goes to the second half, padded, and
  // is handed over once read.
  CompleteRead(0);
  CompleteRead(1);
  EXPECT_EQ(CallsStarting("aram 100"), (std::vector<std::string>{"aram 100 0 66192 0 0", "aram 100 66192 66192 0 0"}));
  const std::vector<u8> all = Pattern(40000, 1);
  EXPECT_EQ(Half(0, 1, 2176), std::vector<u8>(all.begin() + 37824, all.end()));
  EXPECT_EQ(Half(0, 1, kMAVOMusicHalfBytes)[2176], 0);
  // Played out: the next refill hands over a silent half, the one after it
  // stops the stream.
  Recorder::calls.clear();
  EXPECT_EQ(Refill(0), 66192u);
  EXPECT_EQ(Recorder::calls, std::vector<std::string>{"aram 100 0 66192 0 0"});
  EXPECT_EQ(Half(0, 0, kMAVOMusicHalfBytes), std::vector<u8>(kMAVOMusicHalfBytes, 0));
  EXPECT_EQ(Slot(0).state, MAVO_MUSIC_SLOT_PLAYING);
  Refill(0);
  EXPECT_EQ(Slot(0).state, MAVO_MUSIC_SLOT_FREE);
  // Less than half the ring free: nothing to do.
  EXPECT_EQ(MAVOMusicStreamUpdate(nullptr, 1000, nullptr, 0, &Slot(0)), 0u);
}

TEST_F(MusicStreamTest, AShortTrackPlaysOnePaddedHalfAndStops) {
  const MAVOMusicStreamDesc left = Track("L.DSP", 1024, 1);
  const MAVOMusicStreamDesc right = Track("R.DSP", 1024, 2);
  ASSERT_EQ(MAVOMusicStreamStart(&left, &right, 127), 0);
  ASSERT_EQ(Slot(0).state, MAVO_MUSIC_SLOT_PLAYING);
  EXPECT_EQ(Half(0, 0, 1024), Pattern(1024, 1));
  EXPECT_EQ(Half(0, 0, kMAVOMusicHalfBytes), [] {
    std::vector<u8> padded = Pattern(1024, 1);
    padded.resize(kMAVOMusicHalfBytes, 0);
    return padded;
  }());
  // No data for the second half: it is silence, handed over at once.
  EXPECT_EQ(CallsStarting("aram 100"), (std::vector<std::string>{"aram 100 0 66192 0 0", "aram 100 66192 66192 0 0"}));
  EXPECT_EQ(Slot(0).readInFlight, 0u);
  EXPECT_EQ(Slot(0).moreData, 0u);
  // Once the data half is played, the stream stops and the slot is free.
  Recorder::calls.clear();
  EXPECT_EQ(Refill(0), 66192u);
  EXPECT_EQ(CallsStarting("stream stop"), std::vector<std::string>{"stream stop 100"});
  EXPECT_EQ(Slot(0).state, MAVO_MUSIC_SLOT_FREE);
  EXPECT_EQ(MAVOMusicStreamAnyActive(), 1u);
  Refill(1);
  EXPECT_EQ(MAVOMusicStreamAnyActive(), 0u);
  EXPECT_EQ(MAVOMusicStreamIsActive(0), 0u);
}

TEST_F(MusicStreamTest, SlotsAndHandles) {
  const MAVOMusicStreamDesc left = Track("L.DSP", 1024, 1);
  const MAVOMusicStreamDesc right = Track("R.DSP", 1024, 2);
  EXPECT_EQ(MAVOMusicStreamStart(&left, &right, 127), 0);
  EXPECT_EQ(MAVOMusicStreamStart(&left, &right, 127), 2);
  EXPECT_EQ(Slot(2).handle, 2u);
  EXPECT_EQ(Slot(3).handle, 3u);
  EXPECT_EQ(Slot(2).partner, &Slot(3));
  EXPECT_EQ(MAVOMusicStreamStart(&left, &right, 127), -1);
  // The first pair ends; the counter comes round to held values.
  Refill(0);
  Refill(1);
  MAVOMusicStreamSetHandleCounter(0xFFFFFFFEu);
  EXPECT_EQ(MAVOMusicStreamStart(&left, &right, 127), -2);  // 0xFFFFFFFE
  EXPECT_EQ(Slot(1).handle, 0u);                            // -1 is skipped
  EXPECT_EQ(MAVOMusicStreamHandleCounter(), 1u);
  Refill(2);
  Refill(3);
  MAVOMusicStreamSetHandleCounter(0xFFFFFFFEu);
  EXPECT_EQ(MAVOMusicStreamStart(&left, &right, 127), 1);  // 0xFFFFFFFE and 0 are held
  EXPECT_EQ(Slot(3).handle, 2u);
  // A missing file starts nothing and holds no slot.
  MAVOMusicStreamDesc missing = left;
  missing.fileName = "GONE.DSP";
  EXPECT_EQ(MAVOMusicStreamStart(&missing, &right, 127), -1);
}

TEST_F(MusicStreamTest, StopSilencesBothChannelsAndFreesThemAtTheirRefills) {
  const MAVOMusicStreamDesc left = Track("L.DSP", 80000, 1);
  const MAVOMusicStreamDesc right = Track("R.DSP", 80000, 2);
  const s32 handle = MAVOMusicStreamStart(&left, &right, 100);
  CompleteRead(0);
  CompleteRead(1);
  Recorder::calls.clear();
  MAVOMusicStreamSetVolume(handle, 50);
  MAVOMusicStreamSetVolume(static_cast<s32>(Slot(1).handle), 60);
  EXPECT_EQ(Recorder::calls,
            (std::vector<std::string>{"stream volume 101 50 127 0 0 0", "stream volume 100 50 0 0 0 0",
                                      "stream volume 100 60 0 0 0 0", "stream volume 101 60 127 0 0 0"}));
  Recorder::calls.clear();
  MAVOMusicStreamStop(handle);
  EXPECT_EQ(Recorder::calls,
            (std::vector<std::string>{"stream volume 100 0 0 0 0 0", "stream volume 101 0 127 0 0 0"}));
  EXPECT_EQ(MAVOMusicStreamIsActive(handle), 1u);
  EXPECT_EQ(Refill(0), 0u);
  EXPECT_EQ(Slot(0).state, MAVO_MUSIC_SLOT_FREE);
  EXPECT_EQ(Slot(1).state, MAVO_MUSIC_SLOT_PLAYING);
  EXPECT_EQ(MAVOMusicStreamUpdate(nullptr, 10, nullptr, 0, &Slot(1)), 0u);
  EXPECT_EQ(CallsStarting("stream stop"), (std::vector<std::string>{"stream stop 100", "stream stop 101"}));
  EXPECT_EQ(MAVOMusicStreamAnyActive(), 0u);
}

std::vector<std::string> s_musicDriveReports;
u32 RecordMusicDriveStatus(s32 state, u32) {
  s_musicDriveReports.push_back(std::to_string(state));
  return 0;
}

TEST_F(MusicStreamTest, AFailedReadFreesItsSlotAndIsReportedOnTheMainThread) {
  CMAVOKel* manager = CMAVOSoundManager::Create(top);
  const MAVOMusicStreamDesc left = Track("L.DSP", 80000, 1);
  const MAVOMusicStreamDesc right = Track("R.DSP", 80000, 2);
  const s32 handle = MAVOMusicStreamStart(&left, &right, 100);
  CompleteRead(0);
  CompleteRead(1);
  s_musicDriveReports.clear();
  MAVOGetMusicStreamHooks().driveStatus = RecordMusicDriveStatus;
  // The right file becomes unreadable; its next read fails.
  std::filesystem::remove(disc.dir() + "/R.DSP");
  Refill(1);
  CompleteRead(1);
  EXPECT_EQ(Slot(1).state, MAVO_MUSIC_SLOT_FREE);
  EXPECT_EQ(Slot(1).master, nullptr);
  EXPECT_EQ(Slot(0).partner, nullptr);
  EXPECT_EQ(CallsStarting("stream stop"), std::vector<std::string>{"stream stop " + std::to_string(Slot(1).stream)});
  EXPECT_TRUE(s_musicDriveReports.empty());
  // The left channel plays on; the sound manager reports the failure.
  EXPECT_EQ(MAVOMusicStreamIsActive(handle), 1u);
  Frame();
  EXPECT_EQ(s_musicDriveReports, std::vector<std::string>{"-1"});
  Frame();
  EXPECT_EQ(s_musicDriveReports.size(), 1u);
  MAVOMusicStreamStop(handle);
  EXPECT_EQ(Recorder::calls.back(), "stream volume " + std::to_string(Slot(0).stream) + " 0 0 0 0 0");
  delete manager;
}

// A pair whose first read fails on one channel: the other channel, whether
// it already waits for it or its own read is still out, stops too, so the
// music player sees the track end and moves on. (Reads complete in the
// order they were queued: the left channel's first.)
TEST_F(MusicStreamTest, AFailedFirstReadStopsBothChannelsOfThePair) {
  struct FailCase {
    const char* file;  // gone before its read completes
    bool leftWaits;    // the left channel's read completes first
  };
  for (const FailCase& c : {FailCase{"R.DSP", true}, FailCase{"L.DSP", false}}) {
    SCOPED_TRACE(c.file);
    const MAVOMusicStreamDesc left = Track("L.DSP", 80000, 1);
    const MAVOMusicStreamDesc right = Track("R.DSP", 80000, 2);
    MAVOGetMusicStreamHooks().driveStatus = RecordMusicDriveStatus;
    HostDvdInjectDriveState(DVD_STATE_BUSY, 1000);
    const s32 handle = MAVOMusicStreamStart(&left, &right, 100);
    ASSERT_GE(handle, 0);
    HostDvdClearInjectedStates();
    if (c.leftWaits) {
      CompleteRead(0);
      EXPECT_EQ(Slot(0).state, MAVO_MUSIC_SLOT_WAITING);
    }
    std::filesystem::remove(disc.dir() + "/" + c.file);
    CompleteRead(0);
    CompleteRead(1);
    EXPECT_EQ(Slot(0).state, MAVO_MUSIC_SLOT_FREE);
    EXPECT_EQ(Slot(1).state, MAVO_MUSIC_SLOT_FREE);
    EXPECT_EQ(MAVOMusicStreamIsActive(handle), 0u);
    EXPECT_EQ(MAVOMusicStreamAnyActive(), 0u);
    EXPECT_TRUE(CallsStarting("stream start").empty());
    EXPECT_EQ(MAVOMusicStreamTakeDriveError(), -1);
    Recorder::calls.clear();
  }
}

}  // namespace
