// Host-side controls of the controller layer: where the pad states come
// from, the pad-state script and recorder, and the log of calls and motor
// states that tests read.
//
// Pad-state scripts (docs/PAD_SCRIPTS.md) are text lines "READ PORT STATE":
// from the READ-th call of PADRead on (counted from 0), port PORT (0-3)
// delivers STATE: `none` (no controller), `notready`, `transfer` (a transfer
// error), or a connected controller given by button names (left right down
// up z r l a b x y start) and `stick=x,y`, `cstick=x,y`, `trig=l,r`; nothing
// after the port is a connected, idle controller. '#' starts a comment.
// A line "@race" starts a part of the script whose READ numbers count from
// the read of the frame in which a race's first frame ran (the k-th such
// line: the k-th race of the run); the game says when through
// HostPadMarkRace. A line "@page NAME" starts a part whose READ numbers
// count from the read of the frame in which the page NAME was first shown
// after the part before it began; the game says when through
// HostPadMarkPage. A line "@reset" starts the part played by the program
// started again after a reset (the k-th such line: after the k-th reset;
// HostPadStart's `resets`), whose READ numbers and races count from that
// program's start; a script without one plays whole after a reset too.
//
// Main thread only, except what a source does inside its own Read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pad/pad.h"

// A source of pad states. Read is called once per PADRead with the number
// of that call and fills the four records (fields and error code);
// SetMotor follows PADControlMotor, PADReset and PADRecalibrate.
class HostPadSource {
 public:
  virtual ~HostPadSource() = default;
  virtual void Read(u64 readIndex, PADStatus status[PAD_MAX_CONTROLLERS]) = 0;
  virtual void SetMotor(s32 channel, bool on);
  // A race's first frame runs; `read` is the number of the last PADRead
  // call (that frame's read).
  virtual void MarkRace(u64 read);
  // A page of that name is shown in the frame of that read.
  virtual void MarkPage(u64 read, const std::string& name);
};

// The states when no source is set: port 0 a connected, idle controller,
// ports 1-3 no controller.
void HostPadDefaultStates(PADStatus status[PAD_MAX_CONTROLLERS]);

// The source PADRead reads (not owned); null restores the default states.
void HostPadSetSource(HostPadSource* source);
HostPadSource* HostPadGetSource();

// One port's state as a script writes it (the STATE part of a line), and
// back. Parsing answers false with the reason.
std::string HostPadFormatState(const PADStatus& status);
bool HostPadParseState(const std::string& text, PADStatus* status, std::string* reason);

// A pad-state script played back as a source. Ports start as the default
// states and each line sets its port's whole state from its read on.
class HostPadScript : public HostPadSource {
 public:
  struct Line {
    u64 read = 0;  // counted from 0, or from the read its part begins at
    s32 port = 0;
    PADStatus status;
    u32 race = 0;   // k: in the part of the k-th "@race" line (of its reset part); 0: in no race part
    u32 reset = 0;  // 0: before the first "@reset" line; k: after the k-th
    u32 part = 0;   // its part: an index of Parts()
  };
  // A part of the script: the lines before the first marker of a reset
  // part (counted from the program's start), or those after an "@race" or
  // "@page" line.
  struct Part {
    enum Kind : u32 { kStart, kRace, kPage };
    Kind kind = kStart;
    u32 race = 0;      // kRace: the k-th race
    std::string page;  // kPage: the page's name
  };
  // The longest line accepted, in characters (without the line end).
  static constexpr std::size_t kMaxLineLength = 256;
  // The largest script file read, in bytes: an hour of changes every frame
  // on all four ports fits well within it.
  static constexpr std::uint64_t kMaxFileBytes = 64ull << 20;

  // Parses a whole script; on failure answers false with
  // "<file>:<line>: <reason>" and keeps no lines.
  bool Parse(const std::string& text, const std::string& fileName, std::string* error);
  bool Load(const std::string& path, std::string* error);

  // The program runs after its `resets`-th reset: only the lines of that
  // reset part play (a script without "@reset" lines plays whole). Call
  // after Parse, before the first Read.
  void KeepResetPart(u32 resets);

  void Read(u64 readIndex, PADStatus status[PAD_MAX_CONTROLLERS]) override;
  void MarkRace(u64 read) override;
  void MarkPage(u64 read, const std::string& name) override;
  const std::vector<Line>& Lines() const { return lines_; }
  const std::vector<Part>& Parts() const { return parts_; }

 private:
  // The read `line` falls on; false while its part has not begun.
  bool DueRead(const Line& line, u64* at) const;
  // Finds the beginnings of the parts not yet begun among the marks so far.
  void BeginParts();

  std::vector<Line> lines_;
  std::vector<Part> parts_;
  // The races' first frames and the pages shown, in the order they came.
  struct Mark {
    bool race = false;
    std::string page;
    u64 read = 0;
  };
  std::vector<Mark> marks_;
  // Where each part began: the mark it began at (-1: the program's start)
  // and its read; `begun` false while it waits.
  struct Beginning {
    bool begun = false;
    s64 mark = -1;
    u64 read = 0;
  };
  std::vector<Beginning> begun_;
  // Each part with lines: its first line not yet applied.
  struct Cursor {
    u32 part = 0;
    std::size_t line = 0;
  };
  std::vector<Cursor> next_;
  u64 lastRead_ = 0;
  PADStatus current_[PAD_MAX_CONTROLLERS];
  bool started_ = false;
};

// Writes what every PADRead delivers from now on to the file, in the script
// format: all four ports at the first read recorded, then each port's line
// whenever its state changes. False (with the reason) when the file cannot
// be opened. The file is written as "PATH.new" beside PATH (any leftover
// removed first, made without following links) and stopping renames it over
// PATH: false (PATH untouched, the reason given) when that fails.
//
// A program started again after its `resets`-th reset goes on from the
// recording of the programs before: their lines stay first and an "@reset"
// line begins each later program's part (its READs counted from its own
// start), so the file plays as the whole run's script. A file that holds
// no fewer "@reset" lines than `resets` is no part of this run and is
// written anew (with `resets` "@reset" lines first); a device or a pipe
// the program before kept open (HostPadKeepRecordingForRestart) goes on
// with one "@reset" line.
bool HostPadStartRecording(const std::string& path, std::string* error, u32 resets = 0);
bool HostPadStopRecording(std::string* error = nullptr);
// Before a reset starts the program again: a recording into a file is
// completed (as HostPadStopRecording), one into a device or a pipe is
// flushed and kept open for the program after the reset. False, with the
// reason, when that failed.
bool HostPadKeepRecordingForRestart(std::string* error = nullptr);

// The program's start-up: plays the script (when a path is given; the part
// for a program started again after `resets` resets) and records (when a
// path is given). False, with the reason reported on the debug console,
// when the script cannot be read or is malformed, or the record file
// cannot be written.
bool HostPadStart(const std::string& scriptPath, const std::string& recordPath, u32 resets = 0);

// The log of calls, for tests. The log keeps the latest kMaxLoggedCalls.
struct HostPadCall {
  enum Kind : u32 { kInit, kReset, kRecalibrate, kRead, kClamp, kControlMotor };
  Kind kind;
  u32 argument0 = 0;  // mask; channel of a motor command
  u32 argument1 = 0;  // command of a motor command
  bool operator==(const HostPadCall&) const = default;
};
constexpr std::size_t kMaxLoggedCalls = 1024;
std::vector<HostPadCall> HostPadCalls();
void HostPadClearCalls();
bool HostPadMotorOn(s32 channel);
// The number of PADRead calls so far (the READ of the next one).
u64 HostPadReadCount();
// A race's first frame runs: the source learns the read of this frame (the
// last PADRead call, which it answers) so a script's "@race" parts count
// from it.
u64 HostPadMarkRace();
// A page (of a page switch) is shown: the source learns its name and the
// read of this frame, as for a race, for a script's "@page" parts.
u64 HostPadMarkPage(const std::string& name);
// Tests: read count 0, motors off, log empty, no recording, default source.
void HostPadResetForTest();
