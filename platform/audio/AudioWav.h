// RIFF WAV files of 16-bit PCM, written and read byte by byte in the format's
// little-endian order.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/os/HostFile.h"
#include "platform/os/types.h"

constexpr u32 kWavHeaderBytes = 44;

// The 44-byte header of a PCM file holding dataBytes of samples.
std::vector<u8> HostWavHeader(u16 channels, u32 rate, u32 dataBytes);

// Streams samples into a file; the header's sizes are fixed by Close (or the
// destructor). Into a device or a pipe, which cannot be rewound, the header
// states the largest sizes at once and no cue points follow the samples.
class HostWavWriter {
 public:
  HostWavWriter() = default;
  ~HostWavWriter() { Close(); }
  HostWavWriter(const HostWavWriter&) = delete;
  HostWavWriter& operator=(const HostWavWriter&) = delete;

  // False, with the reason, when the path is refused or cannot be opened.
  // With `restartKey`, a stream may be kept open across a reset under that
  // key (KeepForRestart). With `goOn` (the program was started again by a
  // reset) the capture goes on from what the program before wrote: a
  // stream it kept goes on without a second header; a file that holds a
  // capture of these channels and rate has its samples and cue points
  // copied first (any other file is written anew).
  bool Open(const std::string& path, u16 channels, u32 rate, std::string* reason = nullptr,
            const char* restartKey = nullptr, bool goOn = false);
  bool IsOpen() const { return file_ != nullptr; }
  // Interleaved samples, count of them in all channels.
  void Write(const s16* samples, std::size_t count);
  // A cue point at the sample frame the next Write starts at; Close writes
  // them as a "cue " chunk after the data (players show them as markers).
  void Mark();
  // Completes the file; false, with the reason, when any of it could not be
  // written (a file is then left as it was before the capture).
  bool Close(std::string* reason = nullptr);
  // Before the program is started again by a reset: a file is completed as
  // by Close, a stream is flushed and kept open for the program after the
  // reset (see Open). The writer is closed either way; false, with the
  // reason, when the capture could not be written completely.
  bool KeepForRestart(std::string* reason = nullptr);

 private:
  // Copies the samples and cue points of the capture in the file at path
  // (one of these channels and rate) after the header; false when it holds
  // none.
  bool CopyEarlierCapture(const std::string& path);

  // The capture is written beside the file named and renamed over it when
  // closed, so an earlier file stays whole until a capture is complete.
  HostFileReplacement out_;
  std::FILE* file_ = nullptr;
  u16 channels_ = 0;
  u32 rate_ = 0;
  u64 dataBytes_ = 0;
  std::vector<u32> cues_;
  const char* restartKey_ = nullptr;
};

// Reads a mono 16-bit PCM file; false with the reason otherwise.
bool HostWavReadMono16(const std::vector<u8>& file, std::vector<s16>* samples, u32* rate, std::string* error);
