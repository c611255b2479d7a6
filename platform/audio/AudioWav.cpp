// WAV files: the capture of the audio interface's output and the data tool's
// decoded samples.
#include "platform/audio/AudioWav.h"

#include <algorithm>
#include <cstring>

namespace {

// Low byte first, and bits above the lower 16 are dropped: 0x1234 is stored as 34 12.
void Put16(std::vector<u8>& out, u32 v) {
  out.push_back(static_cast<u8>(v));
  out.push_back(static_cast<u8>(v >> 8));
}
void Put32(std::vector<u8>& out, u32 v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
// Widened to u32 before the shift, so a set top bit cannot turn the value negative.
u32 Get16(const u8* p) { return p[0] | u32{p[1]} << 8; }
u32 Get32(const u8* p) { return Get16(p) | Get16(p + 2) << 16; }

}  // namespace

std::vector<u8> HostWavHeader(u16 channels, u32 rate, u32 dataBytes) {
  std::vector<u8> out;
  out.reserve(kWavHeaderBytes);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8-byte chunk header, so it is the 44 header bytes less 8,
  // plus the samples.
  Put32(out, 36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, channels);
  Put32(out, rate);
  // Bytes per second: 32,000 Hz stereo gives 128,000, with the 4-byte frame size stated next.
  Put32(out, rate * channels * 2);
  Put16(out, channels * 2u);
  Put16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32(out, dataBytes);
  return out;
}

// The data size a header states for samples whose count is not known when
// it is written: the largest a RIFF file can hold.
constexpr u32 kWavLargestData = 0xFFFFFFFFu - 36;

bool HostWavWriter::Open(const std::string& path, u16 channels, u32 rate, std::string* reason, const char* restartKey,
                         bool goOn) {
  // Completes a capture still open. If opening the new path then fails, file_ stays null and the
  // writer counts as closed.
  Close();
  if (!out_.Open(path, reason, restartKey)) return false;
  file_ = out_.File();
  channels_ = channels;
  rate_ = rate;
  dataBytes_ = 0;
  cues_.clear();
  restartKey_ = restartKey;
  // A stream kept from the program before has its header already.
  if (goOn && out_.Continued()) return true;
  // A file gets a data size of 0 for now, which Close overwrites; a stream cannot be rewound, so
  // its sizes must be final here.
  const std::vector<u8> header = HostWavHeader(channels, rate, out_.IsStream() ? kWavLargestData : 0);
  std::fwrite(header.data(), 1, header.size(), file_);
  // The result is not needed: when there is nothing to copy, the capture simply starts empty. The
  // path still names the earlier file, since out_ writes beside it until Commit.
  if (goOn && !out_.IsStream()) CopyEarlierCapture(path);
  return true;
}

bool HostWavWriter::CopyEarlierCapture(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  u8 head[12];
  bool ok = std::fread(head, 1, sizeof head, in) == sizeof head && std::memcmp(head, "RIFF", 4) == 0 &&
            std::memcmp(head + 8, "WAVE", 4) == 0;
  bool format = false, data = false;
  u8 chunk[8];
  while (ok && std::fread(chunk, 1, sizeof chunk, in) == sizeof chunk) {
    const u32 size = Get32(chunk + 4);
    // Remembered so that the seek at the loop's end finds the next chunk however much of this one
    // was read.
    const long body = std::ftell(in);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      u8 f[16];
      format = size >= 16 && std::fread(f, 1, sizeof f, in) == sizeof f && Get16(f) == 1 && Get16(f + 2) == channels_ &&
               Get32(f + 4) == rate_ && Get16(f + 14) == 16;
      // A different format ends the walk before any sample is copied.
      ok = format;
    } else if (std::memcmp(chunk, "data", 4) == 0 && format && !data) {
      // The samples, whole frames of them, as far as the file holds them.
      u8 bytes[65536];
      const std::size_t frameBytes = 2u * channels_;
      // The largest whole number of frames that fits the buffer: all 65,536 bytes for stereo,
      // 65,532 for six channels.
      const std::size_t step = sizeof bytes / frameBytes * frameBytes;
      for (u64 left = size; left > 0;) {
        const std::size_t want = std::size_t(std::min<u64>(left, step));
        const std::size_t got = std::fread(bytes, 1, want, in);
        // A frame cut off by the end of the file is left out, so the samples written next stay
        // aligned to their channels.
        const std::size_t whole = got / frameBytes * frameBytes;
        std::fwrite(bytes, 1, whole, file_);
        dataBytes_ += whole;
        if (got < want) break;
        left -= got;
      }
      data = true;
    } else if (std::memcmp(chunk, "cue ", 4) == 0 && data) {
      u8 count[4];
      if (std::fread(count, 1, sizeof count, in) != sizeof count) break;
      const u64 frames = dataBytes_ / (2u * channels_);
      // Bounded by the stated count and by what the chunk can hold: three points take 4 + 72 = 76
      // bytes, and 76 / 24 is 3.
      for (u32 i = 0, n = Get32(count); i < n && i < size / 24; ++i) {
        u8 point[24];
        if (std::fread(point, 1, sizeof point, in) != sizeof point) break;
        // Offset 20 is the sample offset Close writes last in each record. Points beyond the
        // copied samples are dropped; one exactly at their end stays.
        if (Get32(point + 20) <= frames) cues_.push_back(Get32(point + 20));
      }
    }
    // Chunks start at even offsets: after a 5-byte body one pad byte is skipped as well.
    if (std::fseek(in, body + long(size) + long(size & 1), SEEK_SET) != 0) break;
  }
  std::fclose(in);
  return data;
}

bool HostWavWriter::KeepForRestart(std::string* reason) {
  if (file_ == nullptr) return true;
  // Without a restart key a stream has no name to be kept under, so it is closed like a file.
  if (!out_.IsStream() || restartKey_ == nullptr) return Close(reason);
  // Marks the writer closed, so the destructor's Close leaves the kept stream alone.
  file_ = nullptr;
  return out_.KeepForRestart(restartKey_, reason);
}

void HostWavWriter::Write(const s16* samples, std::size_t count) {
  if (file_ == nullptr) return;
  u8 bytes[1024];
  while (count > 0) {
    // Converts at most 512 samples at a time, so the buffer stays small for any count.
    const std::size_t n = std::min<std::size_t>(count, sizeof bytes / 2);
    for (std::size_t i = 0; i < n; ++i) {
      const u16 v = static_cast<u16>(samples[i]);
      bytes[2 * i] = static_cast<u8>(v);
      bytes[2 * i + 1] = static_cast<u8>(v >> 8);
    }
    std::fwrite(bytes, 1, 2 * n, file_);
    // Counted in 64 bits, past what the header can state; Mark derives its frame position from it.
    dataBytes_ += 2 * n;
    samples += n;
    count -= n;
  }
}

void HostWavWriter::Mark() {
  // The position is in frames, not bytes: after 1280 bytes of stereo it is 320. Streams record
  // none, since Close writes no cue chunk to them.
  if (file_ != nullptr && channels_ != 0 && !out_.IsStream())
    cues_.push_back(static_cast<u32>(dataBytes_ / (2u * channels_)));
}

bool HostWavWriter::Close(std::string* reason) {
  if (file_ == nullptr) return true;
  // Cleared first, so a second Close, such as the destructor's, returns at once. The handle is
  // still reached through out_.
  file_ = nullptr;
  if (out_.IsStream()) return out_.Commit(reason);
  FILE* file = out_.File();
  // The cue points: {id, position, "data", 0, 0, sample offset} each.
  std::vector<u8> cues;
  if (!cues_.empty()) {
    cues.insert(cues.end(), {'c', 'u', 'e', ' '});
    // The chunk size leaves out its 8-byte header: the count field and 24 bytes a point, so 52 for
    // two points.
    Put32(cues, static_cast<u32>(4 + 24 * cues_.size()));
    Put32(cues, static_cast<u32>(cues_.size()));
    for (std::size_t i = 0; i < cues_.size(); ++i) {
      Put32(cues, static_cast<u32>(i + 1));
      Put32(cues, cues_[i]);
      cues.insert(cues.end(), {'d', 'a', 't', 'a'});
      Put32(cues, 0);
      Put32(cues, 0);
      Put32(cues, cues_[i]);
    }
    // The file still stands after the last sample, so the chunk follows the data directly. Samples
    // are two bytes each, so no pad byte is needed.
    std::fwrite(cues.data(), 1, cues.size(), file);
  }
  // A RIFF size field holds 32 bits: a longer capture keeps its samples but
  // states the largest size.
  const u32 size = static_cast<u32>(std::min<u64>(dataBytes_, kWavLargestData));
  std::vector<u8> header = HostWavHeader(channels_, rate_, size);
  if (!cues.empty()) {
    // The RIFF size must cover the cue chunk too: 640 data bytes and one point of 36 bytes give 36
    // + 640 + 36 = 712. The sum is capped at what the field can hold.
    const u64 riff = std::min<u64>(36 + u64{size} + cues.size(), 0xFFFFFFFFu);
    header[4] = static_cast<u8>(riff);
    header[5] = static_cast<u8>(riff >> 8);
    header[6] = static_cast<u8>(riff >> 16);
    header[7] = static_cast<u8>(riff >> 24);
  }
  // The header is 44 bytes, the same as the one Open wrote, so it replaces that one without
  // touching the samples.
  std::fseek(file, 0, SEEK_SET);
  std::fwrite(header.data(), 1, header.size(), file);
  return out_.Commit(reason);
}

bool HostWavReadMono16(const std::vector<u8>& file, std::vector<s16>* samples, u32* rate, std::string* error) {
  if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
    *error = "not a RIFF WAVE file";
    return false;
  }
  bool haveFormat = false;
  std::size_t at = 12;
  // Fewer than 8 bytes left cannot hold a chunk header, so they end the walk.
  while (at + 8 <= file.size()) {
    const u8* chunk = file.data() + at;
    const u32 size = Get32(chunk + 4);
    const std::size_t body = at + 8;
    // Compared with the bytes that remain, which cannot be negative here, so a huge size cannot
    // wrap an addition.
    if (size > file.size() - body) {
      *error = "a chunk runs past the end of the file";
      return false;
    }
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // The fields read below lie in the first 16 bytes; a longer format chunk is accepted and its
      // rest skipped.
      if (size < 16) {
        *error = "short format chunk";
        return false;
      }
      const u8* f = file.data() + body;
      if (Get16(f) != 1 || Get16(f + 2) != 1 || Get16(f + 14) != 16) {
        *error = "only mono 16-bit PCM is read";
        return false;
      }
      *rate = Get32(f + 4);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) {
        *error = "data before the format chunk";
        return false;
      }
      // An odd last byte is ignored: 5 bytes give 2 samples.
      samples->resize(size / 2);
      for (std::size_t i = 0; i < samples->size(); ++i) {
        (*samples)[i] = static_cast<s16>(Get16(file.data() + body + 2 * i));
      }
      // The first data chunk ends the read, so whatever follows it is not checked.
      return true;
    }
    at = body + size + (size & 1);
  }
  *error = haveFormat ? "no data chunk" : "no format chunk";
  return false;
}
