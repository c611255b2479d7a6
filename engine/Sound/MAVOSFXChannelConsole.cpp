/*
 * Plays effects on library voices, one handle per channel object, and music on a single stream
 * shared through static members. InitSound loads the sound files and fills the name table that
 * FindSound searches. RequestStart only raises a flag; the next Start claims a voice, and further
 * Start calls refresh that voice's volume, pan and pitch. A channel whose id equals
 * ms_currentMusicId acts on the shared stream instead of a voice.
 */
#include "engine/Sound/MAVOSFXChannelConsole.h"

#include <cctype>
#include <cstring>

#include "NiMain/Pak/MAVOFile.h"
#include "NiSystem/Console/nifile.h"
#include "engine/Sound/MAVOSoundArray.h"
#include "engine/Sound/MAVOSoundLibrary.h"
#include "platform/os/os.h"
#include "soundlib/SynthUtil.h"

namespace {

constexpr u32 kSoundNameChars = 255;
constexpr u32 kMusicId = 999;
constexpr u32 kDSPHeaderBytes = 96;

struct MAVOSoundName {
  u32 number;
  char name[kSoundNameChars + 1];
};

// Built at the first call, so the table is usable whatever the order of static initialisation.
MAVOSoundArray<MAVOSoundName>& SoundNames() {
  static MAVOSoundArray<MAVOSoundName> names;
  return names;
}

// The sound library allocates through the engine's tracked array new.
void* SoundAlloc(u32 size) { return MAVO_NEW_ARRAY(u8, size); }
void SoundFree(void* block) {
  if (block != nullptr) MAVODeleteArray(static_cast<u8*>(block));
}

// The DSP header is big-endian; assembling it byte by byte makes the result independent of the
// processor's byte order.
u32 Read32BE(const u8* p) { return u32{p[0]} << 24 | u32{p[1]} << 16 | u32{p[2]} << 8 | p[3]; }
u16 Read16BE(const u8* p) { return static_cast<u16>(p[0] << 8 | p[1]); }

// The channel's controller bytes: the integer part, saturated, then its low
// 8 bits.
u8 ByteOf(f32 value) { return static_cast<u8>(SynthFloatToU32(value) & 0xFF); }

}  // namespace

// Deleting a channel that carries the music id therefore stops the music as well.
MAVOSFXChannelConsole::~MAVOSFXChannelConsole() { Stop(); }

int MAVOSFXChannelConsole::SetSound(s32 id, u32) {
  soundId = id;
  return 1;
}

int MAVOSFXChannelConsole::IsSounding() {
  if (IsMusicChannel()) return static_cast<int>(MAVOMusicStreamAnyActive());
  // The voice counts as alive only while checkEffect answers with the very handle asked about.
  return voiceHandle >= 0 && static_cast<s32>(gMAVOSoundLib.checkEffect(static_cast<u32>(voiceHandle))) == voiceHandle
             ? 1
             : 0;
}

int MAVOSFXChannelConsole::Start(NiPoint3& position) {
  if (IsMusicChannel()) {
    startPending = 0;
    return 1;
  }
  // 8192 stands for the unchanged pitch: 44100 gives 8192, 22050 gives 4096.
  const u32 pitch = SynthFloatToU32(frequency / 44100.0f * 8192.0f);
  f32 volume3D = 0.0f;
  f32 pan = 0.0f;
  Compute3D(position, &volume3D, &pan);
  const u8 volumeByte = ByteOf(volume3D * 127.0f);
  // Maps -1..1 to 0..127; the centre, 0, gives 63.5, cut to 63, the same pan startEffect is given
  // below.
  const u8 panByte = ByteOf((pan + 1.0f) * 0.5f * 127.0f);
  if (startPending != 0) {
    // Cleared before the attempt, so a start that finds no voice is not retried until RequestStart
    // is called again.
    startPending = 0;
    // The voice begins at full volume and centred; the controller calls below set its real values
    // at once. A failure handle turns negative through the signed cast.
    voiceHandle = static_cast<s32>(gMAVOSoundLib.startEffect(static_cast<u16>(soundId & 0xFFFF), 127, 63, 0));
    if (voiceHandle < 0) return 0;
  } else if (voiceHandle < 0) {
    // Nothing requested and no voice held: there is nothing to refresh, which is not an error.
    return 1;
  }
  const u32 handle = static_cast<u32>(voiceHandle);
  gMAVOSoundLib.setController(handle, 7, volumeByte);
  gMAVOSoundLib.setController(handle, 10, panByte);
  gMAVOSoundLib.setController14(handle, 132, static_cast<u16>(pitch & 0xFFFF));
  return 1;
}

int MAVOSFXChannelConsole::SetDistanceFactor(f32 factor) {
  distanceFactor = factor;
  return 1;
}
int MAVOSFXChannelConsole::SetDopplerFactor(f32 factor) {
  dopplerFactor = factor;
  return 1;
}
int MAVOSFXChannelConsole::SetFrequency(f32 value) {
  frequency = value;
  return 1;
}
int MAVOSFXChannelConsole::SetMaxRange(f32 range) {
  maxRange = range;
  return 1;
}
int MAVOSFXChannelConsole::SetMinRange(f32 range) {
  minRange = range;
  return 1;
}
// Accepted for the interface's sake; the factor is not stored.
int MAVOSFXChannelConsole::SetRolloffFactor(f32) { return 1; }
int MAVOSFXChannelConsole::SetVolume(f32 value) {
  volume = value;
  return 1;
}
// Only a mark, because the volume and pan depend on the position, which Start receives.
int MAVOSFXChannelConsole::RequestStart(u32) {
  startPending = 1;
  return 1;
}

int MAVOSFXChannelConsole::Stop() {
  // Also cancels a request that Start has not yet taken up.
  startPending = 0;
  if (IsMusicChannel()) {
    StopMusic();
  } else if (voiceHandle >= 0) {
    gMAVOSoundLib.stopEffect(static_cast<u32>(voiceHandle));
    voiceHandle = -1;
  }
  return 1;
}

// A pending request counts as active, so a caller asking between RequestStart and Start does not
// take the sound for finished.
int MAVOSFXChannelConsole::IsActive() { return startPending != 0 ? 1 : IsSounding(); }

// ---- Start-up and the sound files -------------------------------------------

int MAVOSFXChannelConsole::InitSound() {
  if (ms_soundStarted) return 1;
  // Set before the work, so a start-up with missing files is not repeated either.
  ms_soundStarted = true;
  // Static because the ARAM library goes on using this array after arInit returns.
  static u32 arStack[2];
  gMAVOSoundLib.arInit(arStack, 2);
  gMAVOSoundLib.arqInit();
  gMAVOSoundLib.aiInit(nullptr);

  u32 poolSize = 0, projectSize = 0, sampleSize = 0, directorySize = 0, scriptSize = 0;
  ms_pool = LoadFile("/data/sound/zarmin.pool", &poolSize);
  ms_project = LoadFile("/data/sound/zarmin.proj", &projectSize);
  u8* samples = LoadFile("/data/sound/zarmin.samp", &sampleSize);
  ms_sampleDirectory = LoadFile("/data/sound/zarmin.sdir", &directorySize);
  u8* script = LoadFile("/data/sound/script.txt", &scriptSize);
  ClearSoundNames();
  if (script != nullptr) LoadSoundNames(reinterpret_cast<const char*>(script), scriptSize);
  // The names were copied into the table, so the text is no longer needed.
  MAVOFree(script);

  static const SynthAllocHooks hooks = {SoundAlloc, SoundFree};
  // Installed before init, so that what the library allocates from there on goes through the
  // engine.
  gMAVOSoundLib.setAllocHooks(&hooks);
  gMAVOSoundLib.installMixerHooks();
  gMAVOSoundLib.init(64, 0, 64, 1, 0, 0x800000);
  MAVOMusicStreamInitSlots();
  ms_musicStreamHandle = -1;
  gMAVOSoundLib.pushGroup(ms_project, projectSize, 0, samples, sampleSize, ms_sampleDirectory, directorySize, ms_pool,
                          poolSize);
  // Only the sample data is given up after the push; the project, directory and pool buffers must
  // stay.
  MAVOFree(samples);
  gMAVOSoundLib.setMasterVolume(127, 0, 255);
  gMAVOSoundLib.setOutputMode(1);
  return 1;
}

// The caller owns the buffer and frees it with MAVOFree. An empty file is treated like an
// unreadable one.
u8* MAVOSFXChannelConsole::LoadFile(const char* name, u32* size) {
  if (size != nullptr) *size = 0;
  OSReport(" atest 2");
  CMAVOFile file(name, 0);
  OSReport(" btest 2");
  if (!file.IsGood()) return nullptr;
  const u32 fileSize = file.GetSize();
  // The upper limit keeps the rounding below from wrapping past 32 bits.
  if (fileSize == 0 || fileSize > 0xFFFFFFE0u) return nullptr;
  // For example, 100 bytes become 128, while the size reported stays 100.
  const u32 rounded = (fileSize + 31) & ~31u;
  u8* buffer = static_cast<u8*>(MAVOAlloc(rounded, __LINE__, __FILE__));
  if (buffer == nullptr) return nullptr;
  std::memset(buffer, 0xE0, rounded);
  if (file.Read(buffer, rounded) < 1) {
    MAVOFree(buffer);
    return nullptr;
  }
  if (size != nullptr) *size = fileSize;
  return buffer;
}

void MAVOSFXChannelConsole::LoadSoundNames(const char* text, u32 length) {
  if (text == nullptr) return;
  u32 at = 0;
  // Numbers follow the order of the script's lines: "a_1", "b_2" and "|" on an empty table give a
  // 0 and b 1. Moving a line renumbers the effects after it, and a second script without a clear
  // continues the count.
  u32 number = SoundNames().Size();
  while (at < length) {
    // Zeroed, so the name is terminated however many characters are copied.
    MAVOSoundName entry = {};
    entry.number = number;
    u32 chars = 0;
    // The name runs to the first '_'; '|' there, or the end of the text,
    // ends the script. A longer name keeps its first 255 characters.
    while (at < length && text[at] != '_' && text[at] != '|') {
      if (chars < kSoundNameChars) entry.name[chars++] = text[at];
      ++at;
    }
    // A name cut off by the end of the text, with no '_' after it, is dropped.
    if (at >= length || text[at] == '|') return;
    while (at < length && text[at] != '\n') ++at;
    ++at;
    if (!SoundNames().Append(entry)) return;
    ++number;
  }
}

void MAVOSFXChannelConsole::ClearSoundNames() { SoundNames().Clear(); }
u32 MAVOSFXChannelConsole::GetSoundNameCount() { return SoundNames().Size(); }

s32 MAVOSFXChannelConsole::FindSound(const char* name, u32 music) {
  if (music != 0) {
    char left[NiFile::kMaxPath];
    char right[NiFile::kMaxPath];
    if (MusicFileNames(name, left, right, sizeof left)) {
      PlayMusicStream(left, right, ms_musicVolume);
    }
    // Set even if no stream could start; from here on, channels given 999 count as music channels.
    ms_currentMusicId = kMusicId;
    return kMusicId;
  }
  if (name == nullptr) return -1;
  // Only the part between the last '\' and the first '.' after it counts: "fx\Door.wav" is looked
  // up as "door". The comparison is exact and the key lower-cased, so script names must be lower
  // case to be found.
  const char* file = std::strrchr(name, '\\');
  file = file != nullptr ? file + 1 : name;
  char key[kSoundNameChars + 1];
  u32 n = 0;
  for (; file[n] != '\0' && file[n] != '.'; ++n) {
    if (n == kSoundNameChars) return -1;  // longer than any entry
    key[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(file[n])));
  }
  key[n] = '\0';
  MAVOSoundArray<MAVOSoundName>& names = SoundNames();
  for (u32 i = 0; i < names.Size(); ++i) {
    if (std::strcmp(names[i].name, key) == 0) return static_cast<s32>(names[i].number);
  }
  return -1;
}

bool MAVOSFXChannelConsole::MusicFileNames(const char* track, char* left, char* right, u32 size) {
  if (track == nullptr) return false;
  const std::size_t length = std::strlen(track);
  // Room for the stem, five characters and the final zero: "Music\a.wav" has 11 characters, a stem
  // of 7, and needs 13 bytes for "MUSIC/AL.DSP".
  if (length < 4 || length - 4 + 6 > size) return false;
  const std::size_t stem = length - 4;
  for (std::size_t i = 0; i < stem; ++i) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(track[i])));
    if (c == '\\') c = '/';
    left[i] = right[i] = c;
  }
  std::memcpy(left + stem, "L.DSP", 6);
  std::memcpy(right + stem, "R.DSP", 6);
  return true;
}

bool MAVOSFXChannelConsole::ReadDSPHeader(const char* fileName, MAVOMusicStreamDesc* desc) {
  NiFile file(fileName, 0, NiFile::kDefaultBufferSize);
  if (!file.IsGood()) return false;
  u8 header[kDSPHeaderBytes];
  const u32 fileSize = file.GetFileSize();
  if (fileSize < kDSPHeaderBytes || file.Read(header, kDSPHeaderBytes) != kDSPHeaderBytes) return false;
  // Only the pointer is kept, so the caller's string must outlive the use of the descriptor.
  desc->fileName = fileName;
  // The low half of the 32-bit rate stored at offset 8.
  desc->sampleRate = Read16BE(header + 10);
  desc->dataOffset = kMAVOMusicDataOffset;
  // The header counts nibbles, two to a byte, and the length is cut to whole 32-byte blocks: 1000
  // nibbles make 500 bytes, cut to 480.
  u32 dataLength = (Read32BE(header + 4) / 2) & ~31u;
  // A header claiming more than the file holds plays what is there.
  const u32 held = (fileSize - kDSPHeaderBytes) & ~31u;
  if (dataLength > held) dataLength = held;
  desc->dataLength = dataLength;
  for (u32 i = 0; i < 16; ++i) desc->coefficients[i] = static_cast<s16>(Read16BE(header + 28 + 2 * i));
  return desc->sampleRate != 0;
}

s32 MAVOSFXChannelConsole::PlayMusicStream(const char* left, const char* right, f32 volume) {
  // A request made while music plays is dropped, names and volume included; changing tracks takes
  // a StopMusic first.
  if (ms_musicStreamHandle != -1 && MAVOMusicStreamIsActive(ms_musicStreamHandle) != 0) return ms_musicStreamHandle;
  MAVOMusicStreamDesc leftDesc = {};
  MAVOMusicStreamDesc rightDesc = {};
  if (!ReadDSPHeader(left, &leftDesc) || !ReadDSPHeader(right, &rightDesc)) {
    ms_musicStreamHandle = -1;
    return -1;
  }
  ms_musicStreamHandle = MAVOMusicStreamStart(&leftDesc, &rightDesc, ByteOf(volume * 127.0f));
  return ms_musicStreamHandle;
}

int MAVOSFXChannelConsole::StopMusic() {
  if (MAVOMusicStreamIsActive(ms_musicStreamHandle) != 0) MAVOMusicStreamStop(ms_musicStreamHandle);
  ms_musicStreamHandle = -1;
  return 1;
}

int MAVOSFXChannelConsole::SetMusicVolume(f32 value) {
  // Kept as well as applied, because FindSound starts the next track at this volume.
  ms_musicVolume = value;
  MAVOMusicStreamSetVolume(ms_musicStreamHandle, ByteOf(value * 127.0f));
  return 1;
}

int MAVOSFXChannelConsole::SetEffectVolume(f32 value) {
  ms_effectVolume = value;
  return 1;
}

u32 MAVOSFXChannelConsole::CountPlayingVoices() { return gMAVOSoundLib.countActiveVoices(); }
