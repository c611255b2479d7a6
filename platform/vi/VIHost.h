// Host-side controls of the video interface: the TV format the console
// reports, where presented frames go (a directory of PNG files), and the last
// presented frame for a window or a test.
//
// A frame is presented at every retrace that puts a flushed frame buffer on
// screen, or that turns black-out off; it is the external frame buffer
// converted to RGB, fbWidth x xfbHeight of the configured mode (640 x 480,
// 640 x 528 in PAL). Black-out presents a black frame and dumps nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/os/types.h"

// VIGetTvFormat's answer (any value; the renderer refuses unknown ones).
void HostVISetTvFormat(u32 format);

// Presented frames are written as DIR/frame_NNNNNN.png (numbered from 0 for
// each directory set, which is created when missing); an empty name stops
// the dump. HostVIDumpedFrames counts the files written to the current one,
// HostVILostFrames those that could not be written (each named with its
// reason on the debug console).
void HostVISetDumpDirectory(const std::string& dir);
u64 HostVIDumpedFrames();
u64 HostVILostFrames();
// A frame counted from 0 among the frames shown since the folder was set
// (race 0), or from the first frame of the run's race-th race
// (HostVIMarkRace), which is written as DIR/race_NNNNNN.png (the first
// race) or DIR/raceK_NNNNNN.png.
// A frame of the program started again after its reset-th reset is
// counted from that program's first frame shown and written as
// DIR/reset_NNNNNN.png (after the first reset) or DIR/resetK_NNNNNN.png
// (race 0 then).
struct HostVIFrameNumber {
  u32 race = 0;
  u64 frame = 0;
  u32 reset = 0;
};
// Keeps only the dumped frames whose numbers are listed (a race's frames
// once it has begun; of the numbers, those of this program's reset, see
// HostVISetResets); an empty list keeps all (as frame_NNNNNN.png).
void HostVISetDumpOnly(const std::vector<HostVIFrameNumber>& frames);
// This program was started again after its `resets`-th reset (0: the
// first start, the default): the listed frames of that reset are the ones
// dumped, and the hash file goes on after the lines the earlier programs
// wrote. Set before the dump folder and the hash file.
void HostVISetResets(u32 resets);
// A race's first frame is being made: the next frame shown is frame 0 of
// the next race (the first call the first race); answers that frame's
// number counted from the start. Setting the dump folder or the hash file
// forgets the races.
u64 HostVIMarkRace();
// The file name (without the folder) frame `number` is written under.
std::string HostVIFrameFileName(const HostVIFrameNumber& number);
// Writes a line "NNNNNN HASH" to `path` for every frame with a picture (the
// numbers the dump gives, HASH 16 hex digits of a hash of its pixels), so
// two long runs compare without their pictures; false, with the reason,
// when the file cannot be made. The file is written as "PATH.new" and
// renamed over PATH when it is closed (a device or a pipe is written as it
// goes, see HostFileReplacement): an empty path closes it (false, with the
// reason, when any of it could not be written) and so does the next path.
// Both this and the dump folder restart the numbering: set them together,
// before the first frame. After a reset (HostVISetResets) the file keeps
// what PATH held and its lines read "resetK+NNNNNN HASH".
bool HostVISetHashFile(const std::string& path, std::string* reason = nullptr);
// Before a reset starts the program again: the hash file is completed, or,
// a device or a pipe, kept open for the program after the reset, which
// writes on into it. False, with the reason, when it could not be written.
bool HostVIKeepHashFileForRestart(std::string* reason = nullptr);

struct HostVIFrame {
  u32 width = 0;
  u32 height = 0;
  std::vector<u8> rgb;  // rows top first, 3 bytes a pixel
  u64 serial = 0;       // counts presented frames from 1
};
// Copies the last presented frame; false before the first one.
bool HostVIGetLastFrame(HostVIFrame* frame);
// Serial of the last presented frame (0: none yet); cheap to poll.
u64 HostVIFrameSerial();

// The frame buffer on screen and the black-out state (tests).
void* HostVIDisplayedBuffer();
bool HostVIIsBlack();

// Writes an RGB image as a PNG file; false, with the reason, when the file
// cannot be written.
bool HostWritePng(const std::string& path, u32 width, u32 height, const u8* rgb, std::string* reason = nullptr);
