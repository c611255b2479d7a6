// Test helper: runs one of the project's programs as a subprocess in a
// folder of its own and keeps its exit code and output.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ProgramRun {
  int exitCode = -1;  // 128 + N when the program ended by signal N
  std::string out;
  std::string err;
};

// The first line of `text` that is not empty ("" when there is none).
std::string FirstLine(const std::string& text);

// One run of a program: its arguments, the exit code, and what the first
// lines of stdout and stderr start with. An empty `err` means stderr stays
// empty; an empty `out` means stdout stays empty when the run fails.
struct CommandLineCase {
  std::vector<std::string> args;
  int exitCode;
  std::string out;
  std::string err;
};

class ProgramFolder;

// A program started in the background in a folder (ProgramFolder::Start),
// its stdout and stderr going into files that can be read while it runs.
// Killed and waited for when dropped still running.
class BackgroundProgram {
 public:
  BackgroundProgram() = default;
  ~BackgroundProgram();
  BackgroundProgram(BackgroundProgram&& other) noexcept;
  BackgroundProgram& operator=(BackgroundProgram&& other) noexcept;

  bool Started() const { return pid_ > 0; }
  int pid() const { return pid_; }
  // What it has written so far (stdout from byte `from` on).
  std::string Out(std::size_t from = 0) const;
  std::string Err() const;
  // Whether it has ended (then exitCode() holds its code, as ProgramRun's).
  bool Ended();
  int exitCode() const { return exitCode_; }
  // Sends `signal` (0: none) unless it has ended, and waits up to `seconds`
  // for its end: its exit code, or -1 when it had to be killed.
  int Stop(int signal, double seconds);

 private:
  friend class ProgramFolder;
  int pid_ = -1;
  bool ended_ = false;
  int exitCode_ = -1;
  std::string outPath_;
  std::string errPath_;
};

// Runs every case in `folder` and checks it (gtest expectations).
void ExpectCommandLineCases(const ProgramFolder& folder, const std::string& program,
                            const std::vector<CommandLineCase>& cases);

class ProgramFolder {
 public:
  ProgramFolder();
  ~ProgramFolder();
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  const std::string& dir() const { return dir_; }
  std::string Path(const std::string& relative) const { return dir_ + "/" + relative; }
  void Write(const std::string& relative, const std::string& bytes) const;

  // Runs `program` with `args` in this folder; `env` entries are set (an
  // empty value unsets the variable). With `stopSignal` the signal is sent
  // once the program's stderr holds `readyText`; with `secondSignal` both
  // are sent while the program is stopped, so that it takes them together.
  ProgramRun Run(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::pair<std::string, std::string>>& env = {}, int stopSignal = 0,
                 const std::string& readyText = "", int secondSignal = 0) const;
  // Starts `program` (looked up in PATH without a slash in its name) in
  // this folder without waiting for it; its stdout and stderr go into
  // NAME.stdout and NAME.stderr here.
  BackgroundProgram Start(const std::string& name, const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env = {}) const;
  // Runs from now on may write no file past `bytes` (0: no limit): each
  // write beyond it fails as on a full disc (stdout and stderr are kept
  // whole). Not for runs that are sent signals.
  void LimitFileSize(long bytes) { fileSizeLimit_ = bytes; }

 private:
  std::string dir_;
  long fileSizeLimit_ = 0;
};
