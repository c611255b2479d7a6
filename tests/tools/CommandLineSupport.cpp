#include "tests/tools/CommandLineSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// In the child about to start a program: the program gets a file-size limit
// (a write past it fails, as on a full disc, rather than ending it) and
// writes its stdout and stderr into pipes, which the limit does not cover;
// this process copies them into its own and ends as the program did. Returns
// in the program's process only.
void RunBehindFileSizeLimit(long bytes) {
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) _exit(125);
  const pid_t program = fork();
  if (program < 0) _exit(125);
  if (program == 0) {
    const struct rlimit limit = {rlim_t(bytes), rlim_t(bytes)};
    if (dup2(outPipe[1], 1) < 0 || dup2(errPipe[1], 2) < 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0 ||
        signal(SIGXFSZ, SIG_IGN) == SIG_ERR) {
      _exit(125);
    }
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    return;
  }
  close(outPipe[1]);
  close(errPipe[1]);
  struct pollfd pipes[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  char chunk[65536];
  for (int open = 2; open > 0;) {
    if (poll(pipes, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (pipes[i].fd < 0 || pipes[i].revents == 0) continue;
      const ssize_t got = read(pipes[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        for (ssize_t done = 0; done < got;) {
          const ssize_t wrote = write(i + 1, chunk + done, std::size_t(got - done));
          if (wrote <= 0) break;
          done += wrote;
        }
        continue;
      }
      close(pipes[i].fd);
      pipes[i].fd = -1;
      --open;
    }
  }
  int status = 0;
  if (waitpid(program, &status, 0) != program) _exit(125);
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// Starts `program` in `dir` with stdout and stderr into the files named and
// `env` set (an empty value unsets the variable); the child's id, or -1.
// Without a slash in its name the program is looked up in PATH.
pid_t StartInFolder(const std::string& dir, const std::string& outPath, const std::string& errPath,
                    const std::string& program, const std::vector<std::string>& args,
                    const std::vector<std::pair<std::string, std::string>>& env, long fileSizeLimit) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(dir.c_str()) != 0) _exit(125);
  for (const auto& [name, value] : env) {
    if (value.empty()) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  if (fileSizeLimit > 0) RunBehindFileSizeLimit(fileSizeLimit);
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execvp(program.c_str(), argv.data());
  _exit(126);
}

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

std::string FirstLine(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty()) return line;
  }
  return "";
}

void ExpectCommandLineCases(const ProgramFolder& folder, const std::string& program,
                            const std::vector<CommandLineCase>& cases) {
  for (const CommandLineCase& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += " '" + arg + "'";
    SCOPED_TRACE(shown);
    const ProgramRun run = folder.Run(program, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(FirstLine(run.out).substr(0, c.out.size()), c.out);
    EXPECT_EQ(FirstLine(run.err).substr(0, c.err.size()), c.err);
    if (c.out.empty() && c.exitCode != 0) {
      EXPECT_EQ(run.out, "") << "errors go to stderr only";
    }
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
    }
  }
}

ProgramFolder::ProgramFolder() {
  char pattern[] = "/tmp/zm-cli-XXXXXX";
  dir_ = mkdtemp(pattern);
}

// ZM_KEEP_TEST_FOLDERS=1 keeps the folders (frames, logs, cards) to look at
// after a walk fails; the folder is named on standard error.
ProgramFolder::~ProgramFolder() {
  const char* keep = std::getenv("ZM_KEEP_TEST_FOLDERS");
  if (keep != nullptr && keep[0] == '1') {
    std::fprintf(stderr, "kept test folder %s\n", dir_.c_str());
    return;
  }
  std::error_code ec;
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(dir_, ec);
}

void ProgramFolder::Write(const std::string& relative, const std::string& bytes) const {
  const std::filesystem::path path = std::filesystem::path(dir_) / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

ProgramRun ProgramFolder::Run(const std::string& program, const std::vector<std::string>& args,
                              const std::vector<std::pair<std::string, std::string>>& env, int stopSignal,
                              const std::string& readyText, int secondSignal) const {
  const std::string outPath = dir_ + "/.stdout";
  const std::string errPath = dir_ + "/.stderr";
  // The last run's output goes first: waiting for the ready text must not
  // find it there and signal the new program before it has set itself up.
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  const pid_t pid = StartInFolder(dir_, outPath, errPath, program, args, env, fileSizeLimit_);
  ProgramRun run;
  if (pid < 0) return run;
  int status = 0;
  bool ended = false;
  if (stopSignal != 0) {
    // Signal once the program says it is running, unless it ends before.
    while (!(ended = waitpid(pid, &status, WNOHANG) == pid)) {
      if (ReadText(errPath).find(readyText) != std::string::npos) {
        if (secondSignal == 0) {
          kill(pid, stopSignal);
          break;
        }
        // Both arrive together: sent while the program is stopped, they
        // are taken one after the other when it goes on.
        kill(pid, SIGSTOP);
        if (waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status)) {
          kill(pid, stopSignal);
          kill(pid, secondSignal);
          kill(pid, SIGCONT);
        } else {
          ended = true;
        }
        break;
      }
      usleep(2000);
    }
  }
  if (ended || waitpid(pid, &status, 0) == pid) {
    run.exitCode = ExitCodeOf(status);
  }
  run.out = ReadText(outPath);
  run.err = ReadText(errPath);
  return run;
}

BackgroundProgram ProgramFolder::Start(const std::string& name, const std::string& program,
                                       const std::vector<std::string>& args,
                                       const std::vector<std::pair<std::string, std::string>>& env) const {
  BackgroundProgram started;
  started.outPath_ = Path(name + ".stdout");
  started.errPath_ = Path(name + ".stderr");
  started.pid_ = StartInFolder(dir_, started.outPath_, started.errPath_, program, args, env, 0);
  return started;
}

BackgroundProgram::~BackgroundProgram() {
  if (pid_ > 0 && !ended_) Stop(SIGKILL, 10);
}

BackgroundProgram::BackgroundProgram(BackgroundProgram&& other) noexcept { *this = std::move(other); }

BackgroundProgram& BackgroundProgram::operator=(BackgroundProgram&& other) noexcept {
  if (this != &other) {
    if (pid_ > 0 && !ended_) Stop(SIGKILL, 10);
    pid_ = other.pid_;
    ended_ = other.ended_;
    exitCode_ = other.exitCode_;
    outPath_ = std::move(other.outPath_);
    errPath_ = std::move(other.errPath_);
    other.pid_ = -1;
  }
  return *this;
}

std::string BackgroundProgram::Out(std::size_t from) const {
  std::ifstream in(outPath_, std::ios::binary);
  in.seekg(std::streamoff(from));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
std::string BackgroundProgram::Err() const { return ReadText(errPath_); }

bool BackgroundProgram::Ended() {
  if (pid_ <= 0 || ended_) return true;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  ended_ = true;
  exitCode_ = ExitCodeOf(status);
  return true;
}

int BackgroundProgram::Stop(int signal, double seconds) {
  if (pid_ <= 0) return -1;
  if (!Ended() && signal != 0) kill(pid_, signal);
  for (double waited = 0; !Ended() && waited < seconds; waited += 0.01) usleep(10000);
  if (!Ended()) {
    // It did not end in time: ended for good, its code not the one asked for.
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    ended_ = true;
    return -1;
  }
  return exitCode_;
}
