// Song images built by the tests: a header, the track table, the track
// channel table, the section map, the pattern table, the track lists, the
// patterns with their delta streams and the tempo map, laid out in that
// order and written big-endian.
#pragma once

#include <vector>

#include "platform/os/types.h"
#include "soundlib/SynthSong.h"

namespace synthtest {

// One track list entry, twelve bytes once built: tick, program, volume, two zero bytes, pattern,
// and two last bytes whose meaning depends on the pattern number.
struct SongEntry {
  u32 tick = 0;
  u16 pattern = 0;  // 0xFFFF end, 0xFFFE loop
  u8 program = 0xFF;
  u8 volume = 0xFF;
  s8 transpose = 0;
  s8 velocity = 0;
  // Written just for a loop entry, where it takes the two bytes that otherwise hold transpose and
  // velocity.
  u16 loopIndex = 0;
};

struct SongPattern {
  std::vector<u8> notes;  // the note stream, end item included
  std::vector<u8> bend;   // delta stream bytes, end marker included (empty: none)
  std::vector<u8> modulation;
};

// Note stream items.
inline void SongNote(std::vector<u8>& s, u16 delta, u8 key, u8 velocity, u16 duration) {
  // Six bytes, high byte first: delta 96, key 60, velocity 100 and duration 384 become 00 60 3C 64
  // 01 80.
  for (u32 b :
       {u32{delta} >> 8, u32{delta} & 0xFF, u32{key}, u32{velocity}, u32{duration} >> 8, u32{duration} & 0xFF}) {
    s.push_back(static_cast<u8>(b));
  }
}
// Bit 7 of the third byte tells this item from a note, whose key lies below 128. Value 127 with
// kind 0xFF would produce the bytes of the end item.
inline void SongChannelEvent(std::vector<u8>& s, u16 delta, u8 value, u8 kind) {
  for (u32 b : {u32{delta} >> 8, u32{delta} & 0xFF, u32{value} | 0x80u, u32{kind}}) s.push_back(static_cast<u8>(b));
}
// The delta places the pattern's end after its last item, which lets a test keep a track running
// past its last note.
inline void SongEnd(std::vector<u8>& s, u16 delta = 0) {
  for (u32 b : {u32{delta} >> 8, u32{delta} & 0xFF, 0xFFu, 0xFFu}) s.push_back(static_cast<u8>(b));
}

struct SongImage {
  u32 tempoWord = 120;  // whole beats per minute
  u32 loopTicks[16] = {};
  // Sets bit 31 of the tempo word; the section table is written either way.
  bool sectionMap = false;
  u8 sections[64] = {};
  u8 channels[64] = {};
  std::vector<std::vector<SongEntry>> tracks;  // track t's list; empty: none
  std::vector<SongPattern> patterns;
  std::vector<std::pair<u32, u32>> tempoMap;  // empty: none

  // Reserves the header and tables first, then appends the data and patches each offset once its
  // position is known. Offsets count from the start of the image, and one left at 0 means that the
  // part is absent.
  std::vector<u8> Build() const {
    std::vector<u8> b(kSynthSongHeaderBytes, 0);
    // Takes a position, not a pointer, because the vector may reallocate as it grows.
    const auto put32 = [&b](u32 at, u32 v) {
      for (u32 i = 0; i < 4; ++i) b[at + i] = static_cast<u8>(v >> (24 - 8 * i));
    };
    const auto push32 = [&b](u32 v) {
      for (u32 i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (24 - 8 * i)));
    };
    const u32 trackTable = static_cast<u32>(b.size());
    b.resize(b.size() + 4 * 64, 0);
    const u32 channelTable = static_cast<u32>(b.size());
    b.insert(b.end(), channels, channels + 64);
    const u32 sectionTable = static_cast<u32>(b.size());
    b.insert(b.end(), sections, sections + 64);
    const u32 patternTable = static_cast<u32>(b.size());
    b.resize(b.size() + 4 * patterns.size(), 0);
    // The track table has 64 slots, so further lists are left out.
    for (u32 t = 0; t < tracks.size() && t < 64; ++t) {
      if (tracks[t].empty()) continue;
      put32(trackTable + 4 * t, static_cast<u32>(b.size()));
      for (const SongEntry& e : tracks[t]) {
        push32(e.tick);
        b.push_back(e.program);
        b.push_back(e.volume);
        b.push_back(0);
        b.push_back(0);
        b.push_back(static_cast<u8>(e.pattern >> 8));
        b.push_back(static_cast<u8>(e.pattern));
        if (e.pattern == kSynthTrackLoop) {
          b.push_back(static_cast<u8>(e.loopIndex >> 8));
          b.push_back(static_cast<u8>(e.loopIndex));
        } else {
          b.push_back(static_cast<u8>(e.transpose));
          b.push_back(static_cast<u8>(e.velocity));
        }
      }
    }
    for (u32 p = 0; p < patterns.size(); ++p) {
      const SongPattern& pattern = patterns[p];
      const u32 at = static_cast<u32>(b.size());
      put32(patternTable + 4 * p, at);
      // The note stream follows the pattern header directly and needs no offset; the bend and
      // modulation offsets at bytes 4 and 8 stay 0 unless their streams exist.
      b.resize(b.size() + kSynthPatternHeaderBytes, 0);
      b.insert(b.end(), pattern.notes.begin(), pattern.notes.end());
      if (!pattern.bend.empty()) {
        put32(at + 4, static_cast<u32>(b.size()));
        b.insert(b.end(), pattern.bend.begin(), pattern.bend.end());
      }
      if (!pattern.modulation.empty()) {
        put32(at + 8, static_cast<u32>(b.size()));
        b.insert(b.end(), pattern.modulation.begin(), pattern.modulation.end());
      }
    }
    if (!tempoMap.empty()) {
      put32(kSynthSongTempoMap, static_cast<u32>(b.size()));
      for (const auto& [tick, tempo] : tempoMap) {
        push32(tick);
        push32(tempo);
      }
      // A tick of 0xFFFFFFFF closes the tempo map.
      push32(0xFFFFFFFFu);
      push32(0);
    }
    put32(kSynthSongTrackTable, trackTable);
    put32(kSynthSongPatternTable, patternTable);
    put32(kSynthSongChannelTable, channelTable);
    put32(kSynthSongTempoWord, tempoWord | (sectionMap ? 0x80000000u : 0));
    for (u32 s = 0; s < 16; ++s) put32(kSynthSongLoopTicks + 4 * s, loopTicks[s]);
    put32(kSynthSongSectionMap, sectionTable);
    return b;
  }
};

}  // namespace synthtest
