// The console sound output over the recorded sound library: the start-up's
// calls, the sound files and the sound-name script, effect starts and their
// controller bytes, music file names, the music file header and music
// requests.
#include <cstring>

#include "engine/Sound/MAVOSoundManager.h"
#include "tests/engine/Sound/sound_test_support.h"

namespace {

using soundtest::CallsStarting;
using soundtest::Recorder;

// Adds nothing to the shared fixture; the separate name only groups these tests.
class SFXChannelConsoleTest : public soundtest::SoundTest {};

TEST_F(SFXChannelConsoleTest, StartUpLoadsTheFilesAndStartsTheLibraryInOrder) {
  // The four contents differ in length and open with their own four letters, so the recorded push
  // shows which buffer went where: the sizes 12, 13, 4 and 9 belong to PROJ, SAMP, SDIR and POOL,
  // in that order.
  disc.Write("data/sound/zarmin.pool", std::string("POOL-pool"));
  disc.Write("data/sound/zarmin.proj", std::string("PROJ-project"));
  disc.Write("data/sound/zarmin.samp", std::string("SAMP-samples-"));
  disc.Write("data/sound/zarmin.sdir", std::string("SDIR"));
  disc.Write("data/sound/script.txt", std::string("bang_1\nbump_2\n|"));
  StatusRecorder opens;
  testing::internal::CaptureStderr();
  CMAVOKel* manager = CMAVOSoundManager::Create(top);
  const std::string console = testing::internal::GetCapturedStderr();
  EXPECT_EQ(manager->GetEnableStage(), MAVO_POSTSTAGE2);
  const std::string alloc = "stream alloc 255 1 132384 44100 0 64 0 0 0 0 196609 1 0";
  // The whole list is compared, so an extra, missing or moved call fails. The push takes the
  // buffers in another order than the files are opened in, which the names below check separately.
  EXPECT_EQ(Recorder::calls,
            (std::vector<std::string>{"ARInit 2", "ARQInit", "AIInit 0", "alloc hooks 1", "mixer hooks",
                                      "SynthInit 64 0 64 1 0 8388608", alloc, alloc, alloc, alloc,
                                      "push 0 12 13 4 9 PROJ/SAMP/SDIR/POOL", "master 127 0 255", "output 1"}));
  std::vector<std::string> names;
  for (const StatusRecorder::Report& r : opens.reports) {
    if (r.kind == kMAVOFileStatusOpen) names.push_back(r.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"\\DATA\\SOUND\\ZARMIN.POOL", "\\DATA\\SOUND\\ZARMIN.PROJ",
                                             "\\DATA\\SOUND\\ZARMIN.SAMP", "\\DATA\\SOUND\\ZARMIN.SDIR",
                                             "\\DATA\\SOUND\\SCRIPT.TXT"}));
  std::size_t lines = 0;
  // The ++at steps past the start of the last hit; without it find would return the same place
  // forever. Five hits go with the five files opened.
  for (std::size_t at = 0; (at = console.find(" atest 2 btest 2", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 5u);
  // The number is the entry's place in the script counted from 0, not the digit after the '_':
  // "bump_2" is the second entry and so gets 1.
  EXPECT_EQ(MAVOSFXChannelConsole::FindSound("bump", 0), 1);
  // The platform starts once.
  Recorder::calls.clear();
  // The second manager is deleted at once, so the check below covers both its making and its end:
  // neither may call the library.
  delete CMAVOSoundManager::Create(top);
  EXPECT_TRUE(Recorder::calls.empty());
}

TEST_F(SFXChannelConsoleTest, LoadFilePadsToThirtyTwoBytesWithE0) {
  disc.Write("forty.bin", Pattern(40));
  disc.Write("empty.bin", std::vector<u8>{});
  u32 size = 0;
  // The size answered is the file's own 40, while the buffer is filled up to the next multiple of
  // 32, which is 64; hence the loop from 40 to 63. The buffer belongs to the caller, who gives it
  // back with MAVOFree.
  u8* buffer = MAVOSFXChannelConsole::LoadFile("forty.bin", &size);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(size, 40u);
  EXPECT_EQ(std::memcmp(buffer, Pattern(40).data(), 40), 0);
  for (u32 i = 40; i < 64; ++i) EXPECT_EQ(buffer[i], 0xE0) << i;
  MAVOFree(buffer);
  // An empty file is answered like a missing one, without a buffer. The size still holds 40 from
  // the first load, so the 0 below shows that a failed load writes it too.
  EXPECT_EQ(MAVOSFXChannelConsole::LoadFile("empty.bin", &size), nullptr);
  EXPECT_EQ(MAVOSFXChannelConsole::LoadFile("missing.bin", &size), nullptr);
  EXPECT_EQ(size, 0u);
}

TEST_F(SFXChannelConsoleTest, SoundNameScript) {
  const std::string overlong(300, 'a');
  struct Case {
    const char* what;
    std::string script;
    u32 count;
    std::vector<std::pair<std::string, s32>> lookups;
  };
  // An entry's name runs up to the '_' and the rest of its line is skipped, so the '|' in "and
  // more | here" does not end the script; one standing where a name would begin does, and "crash"
  // is not read. A look-up drops the folder first, then everything from the first dot, and ignores
  // case: "c:\a.b\BANG.X.Y" becomes "bang". The entries themselves keep their case, which is why
  // "Crash_" cannot be matched. The whole name must agree, so "bum" does not find "bump".
  const Case cases[] = {
      {"two names",
       "bang_anything\r\nbump_and more | here\n|crash_\n",
       2,
       {{"bang", 0}, {"bump", 1}, {"sfx\\Bump.wav", 1}, {"c:\\a.b\\BANG.X.Y", 0}, {"crash", -1}, {"bum", -1}}},
      {"upper case entries are never found", "Crash_\nbang_\n|", 2, {{"Crash", -1}, {"crash", -1}, {"bang", 1}}},
      {"line breaks before the '_' belong to the name", "\nbang_\n|", 1, {{"bang", -1}, {"\nbang", 0}}},
      {"an overlong name keeps 255 characters",
       overlong + "_x\nbump_\n|",
       2,
       {{std::string(255, 'a'), 0}, {overlong, -1}, {"bump", 1}}},
      {"no '|': the text's end ends the script", "bang_\nbump_\nhalf", 2, {{"bump", 1}, {"half", -1}}},
      {"an empty script", "", 0, {{"", -1}}},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty table, so its count and numbers come from its own script
    // alone.
    MAVOSFXChannelConsole::ClearSoundNames();
    MAVOSFXChannelConsole::LoadSoundNames(c.script.data(), static_cast<u32>(c.script.size()));
    EXPECT_EQ(MAVOSFXChannelConsole::GetSoundNameCount(), c.count) << c.what;
    for (const auto& [name, number] : c.lookups) {
      EXPECT_EQ(MAVOSFXChannelConsole::FindSound(name.c_str(), 0), number) << c.what << ": " << name;
    }
  }
}

TEST_F(SFXChannelConsoleTest, ScriptWithoutBarIsReadOnlyToTheFileEnd) {
  // LoadFile pads with 0xE0 bytes, which a name would otherwise run into.
  disc.Write("data/sound/script.txt", std::string("bang_1\nbump_2\n"));
  // The script is 14 bytes long and its padded buffer 32. The count stays 2 only if the reader is
  // given the file's size and not the buffer's.
  MAVOSFXChannelConsole::InitSound();
  EXPECT_EQ(MAVOSFXChannelConsole::GetSoundNameCount(), 2u);
}

TEST_F(SFXChannelConsoleTest, EffectStartsAndControllerBytes) {
  struct Case {
    const char* what;
    s32 id;
    f32 frequency;
    NiPoint3 position;
    std::vector<std::string> calls;
  };
  // The start call carries volume 127 and pan 63 whatever the position; the controllers that
  // follow set the real values. Controller 7 is the volume and 10 the pan: one unit to the left
  // gives 44, one to the right 107. The 14-bit call carries the frequency as 8192 * frequency /
  // 44100, so 22050 gives 4096, and 1.0e12 would go far past 65535 and is held there. An id of
  // 0x10005 loses its upper half and starts effect 5.
  const Case cases[] = {
      {"centred, 44100 Hz",
       3,
       44100.0f,
       {0, 0, 0},
       {"start 3 127 63 0", "ctrl 0 7 127", "ctrl 0 10 63", "ctrl14 0 132 8192"}},
      {"22050 Hz", 3, 22050.0f, {0, 0, 0}, {"start 3 127 63 0", "ctrl 0 7 127", "ctrl 0 10 63", "ctrl14 0 132 4096"}},
      {"left", 3, 44100.0f, {-1, 0, 0}, {"start 3 127 63 0", "ctrl 0 7 127", "ctrl 0 10 44", "ctrl14 0 132 8192"}},
      {"right", 3, 44100.0f, {1, 0, 0}, {"start 3 127 63 0", "ctrl 0 7 127", "ctrl 0 10 107", "ctrl14 0 132 8192"}},
      {"the low 16 bits of the id",
       0x10005,
       44100.0f,
       {0, 0, 0},
       {"start 5 127 63 0", "ctrl 0 7 127", "ctrl 0 10 63", "ctrl14 0 132 8192"}},
      {"a frequency past the pitch range saturates",
       3,
       1.0e12f,
       {0, 0, 0},
       {"start 3 127 63 0", "ctrl 0 7 127", "ctrl 0 10 63", "ctrl14 0 132 65535"}},
  };
  for (const Case& c : cases) {
    Recorder::calls.clear();
    MAVOSFXChannelConsole channel;
    channel.SetSound(c.id, 0);
    channel.SetDistanceFactor(1.0f);
    channel.SetMinRange(1.0f);
    channel.SetMaxRange(128.0f);
    channel.SetFrequency(c.frequency);
    // The request has to come before Start, which without one does nothing. It already makes the
    // channel active, before a voice exists.
    channel.RequestStart(0);
    EXPECT_EQ(channel.IsActive(), 1) << c.what;
    NiPoint3 position = c.position;
    EXPECT_EQ(channel.Start(position), 1) << c.what;
    EXPECT_EQ(Recorder::calls, c.calls) << c.what;
    // The recorder hands out voice 0 here, so 0 has to count as a real voice; the mark for none is
    // -1.
    EXPECT_EQ(channel.IsSounding(), 1) << c.what;
  }
}

TEST_F(SFXChannelConsoleTest, EffectThatCannotStartAndStoppedEffects) {
  MAVOSFXChannelConsole channel;
  channel.SetSound(2, 0);
  NiPoint3 here(0, 0, 0);
  // Without a request, no voice: nothing is called.
  EXPECT_EQ(channel.Start(here), 1);
  EXPECT_TRUE(Recorder::calls.empty());
  // This is the library's answer when it has no voice to give. Start then returns 0 and drops the
  // request, so the channel is not left active.
  Recorder::nextEffect = 0xFFFFFFFFu;
  channel.RequestStart(0);
  EXPECT_EQ(channel.Start(here), 0);
  EXPECT_EQ(channel.IsActive(), 0);
  // A handle other than 0 shows that Stop passes on the voice it was given by the library.
  Recorder::nextEffect = 9;
  channel.RequestStart(0);
  channel.Start(here);
  EXPECT_EQ(channel.Stop(), 1);
  EXPECT_EQ(CallsStarting("stop"), std::vector<std::string>{"stop 9"});
  EXPECT_EQ(channel.voiceHandle, -1);
  // The only channel here has just stopped, so 70 can come from the library's own count alone;
  // both functions pass it on unchanged.
  Recorder::activeVoices = 70;
  EXPECT_EQ(MAVOSFXChannelConsole::CountPlayingVoices(), 70u);
  EXPECT_EQ(CMAVOSoundManager::CountActiveVoices(), 70u);
}

TEST_F(SFXChannelConsoleTest, MusicFileNames) {
  char left[64], right[64];
  // The extension is cut off, a side letter and ".DSP" are added, and the result is upper case
  // with forward slashes.
  ASSERT_TRUE(MAVOSFXChannelConsole::MusicFileNames("music\\Track1.wav", left, right, sizeof left));
  EXPECT_STREQ(left, "MUSIC/TRACK1L.DSP");
  EXPECT_STREQ(right, "MUSIC/TRACK1R.DSP");
  // Refused names answer false: "abc" is too short to have a dotted three-letter extension, and 80
  // letters cannot fit the 64 characters of the buffers.
  EXPECT_FALSE(MAVOSFXChannelConsole::MusicFileNames("abc", left, right, sizeof left));
  EXPECT_FALSE(MAVOSFXChannelConsole::MusicFileNames(std::string(80, 'a').c_str(), left, right, sizeof left));
}

TEST_F(SFXChannelConsoleTest, HeaderOfAGeneratedMusicFile) {
  const std::vector<u8> file = soundtest::DspTone(440, 14000, 22050);
  AdpcmSound sound;
  std::string error;
  // A second reader decodes the same bytes, so the coefficients below are compared with values
  // that ReadDSPHeader did not produce.
  ASSERT_TRUE(AdpcmReadFile(file, &sound, &error)) << error;
  disc.Write("TUNEL.DSP", file);
  MAVOMusicStreamDesc desc = {};
  ASSERT_TRUE(MAVOSFXChannelConsole::ReadDSPHeader("tunel.dsp", &desc));
  EXPECT_EQ(desc.sampleRate, 22050);
  EXPECT_EQ(desc.dataOffset, 96u);
  const u32 nibbles = u32{file[4]} << 24 | u32{file[5]} << 16 | u32{file[6]} << 8 | file[7];
  // The header stores the length big-endian at byte 4, in nibbles, two to a byte; the result is
  // rounded down to a multiple of 32. Here 16000 nibbles make 8000 bytes, which is 250 * 32 and
  // loses nothing.
  EXPECT_EQ(desc.dataLength, (nibbles / 2) & ~31u);
  EXPECT_EQ(desc.dataLength, 8000u);  // 1000 frames of 8 bytes
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(desc.coefficients[i], sound.coefficients[i]) << i;

  // A header claiming more than the file holds; a rate of 0; a file
  // shorter than its header.
  std::vector<u8> cut(file.begin(), file.begin() + 96 + 1000);
  disc.Write("CUT.DSP", cut);
  ASSERT_TRUE(MAVOSFXChannelConsole::ReadDSPHeader("cut.dsp", &desc));
  // The header still claims 8000 bytes but only 1000 follow it; rounded down to a multiple of 32
  // that leaves 31 * 32 = 992.
  EXPECT_EQ(desc.dataLength, 992u);
  std::vector<u8> silent = file;
  // Bytes 8 to 11 hold the sample rate.
  silent[8] = silent[9] = silent[10] = silent[11] = 0;
  disc.Write("ZERO.DSP", silent);
  EXPECT_FALSE(MAVOSFXChannelConsole::ReadDSPHeader("zero.dsp", &desc));
  // One byte less than the 96 of the header.
  disc.Write("SHORT.DSP", std::vector<u8>(file.begin(), file.begin() + 95));
  EXPECT_FALSE(MAVOSFXChannelConsole::ReadDSPHeader("short.dsp", &desc));
}

TEST_F(SFXChannelConsoleTest, MusicRequestsAnswer999AndASecondTrackLeavesTheFirst) {
  disc.Write("AL.DSP", soundtest::DspTone(440, 20000));
  disc.Write("AR.DSP", soundtest::DspTone(660, 20000));
  disc.Write("BL.DSP", soundtest::DspTone(220, 20000));
  disc.Write("BR.DSP", soundtest::DspTone(330, 20000));
  // PlayMusic answers the music's sound id, not a stream handle, and answers it even when nothing
  // starts. What happened has to be read from the handle, the slots and the recorded calls.
  EXPECT_EQ(CMAVOSoundManager::PlayMusic("a.wav"), 999);
  const s32 first = MAVOSFXChannelConsole::ms_musicStreamHandle;
  EXPECT_EQ(first, 0);
  EXPECT_EQ(CMAVOSoundManager::PlayMusic("b.wav"), 999);
  EXPECT_EQ(MAVOSFXChannelConsole::ms_musicStreamHandle, first);
  // The first track holds slots 0 and 1, one for each side, so a second track would have taken
  // slot 2.
  EXPECT_EQ(MAVOMusicStreamSlots()[2].state, MAVO_MUSIC_SLOT_FREE);
  EXPECT_EQ(CallsStarting("stream rate"), (std::vector<std::string>{"stream rate 100 32000", "stream rate 101 32000"}));
  // A missing track also answers 999; nothing starts.
  MAVOSFXChannelConsole::StopMusic();
  // The handle has to be back at -1 before the missing track is asked for; otherwise the check
  // after it could not tell a refused start from the first track's handle.
  EXPECT_EQ(MAVOSFXChannelConsole::ms_musicStreamHandle, -1);
  EXPECT_EQ(CMAVOSoundManager::PlayMusic("none.wav"), 999);
  EXPECT_EQ(MAVOSFXChannelConsole::ms_musicStreamHandle, -1);

  // The channel of sound id 999 is the music channel: no voice, and it
  // sounds while any stream slot is held.
  MAVOSFXChannelConsole channel;
  channel.SetSound(999, 0);
  ASSERT_TRUE(channel.IsMusicChannel());
  channel.RequestStart(0);
  NiPoint3 here(0, 0, 0);
  // Cleared after the request, so the empty list below belongs to Start alone. An effect channel
  // would record a start and its controllers at this point.
  Recorder::calls.clear();
  EXPECT_EQ(channel.Start(here), 1);
  EXPECT_TRUE(Recorder::calls.empty());
  EXPECT_EQ(channel.IsActive(), 1);  // the first track's slots wait for their refills
}

}  // namespace
