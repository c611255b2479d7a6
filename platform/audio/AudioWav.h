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
  bool Open(const std::string& path, u16 channels, u32 rate, std::string* reason = nullptr);
  bool IsOpen() const { return file_ != nullptr; }
  // Interleaved samples, count of them in all channels.
  void Write(const s16* samples, std::size_t count);
  // A cue point at the sample frame the next Write starts at; Close writes
  // them as a "cue " chunk after the data (players show them as markers).
  void Mark();
  // Completes the file; false, with the reason, when any of it could not be
  // written (a file is then left as it was before the capture).
  bool Close(std::string* reason = nullptr);

 private:
  // The capture is written beside the file named and renamed over it when
  // closed, so an earlier file stays whole until a capture is complete.
  HostFileReplacement out_;
  std::FILE* file_ = nullptr;
  u16 channels_ = 0;
  u32 rate_ = 0;
  u64 dataBytes_ = 0;
  std::vector<u32> cues_;
};

// Reads a mono 16-bit PCM file; false with the reason otherwise.
bool HostWavReadMono16(const std::vector<u8>& file, std::vector<s16>* samples, u32* rate, std::string* error);
