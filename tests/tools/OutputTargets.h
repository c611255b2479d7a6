// Test helper: places of every kind an output file may be asked to go, made
// in a test's program folder, and what a run of a program may leave in each
// (the outputs of zarmindale and zmtool all go through the host file layer,
// platform/os/HostFile.h). Header-only: used by the command-line tests of
// both programs.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/CommandLineSupport.h"

enum class OutputKind {
  Fifo,          // a named pipe with a reader: written as it goes
  NullDevice,    // a character device taking everything (mknod 1,3)
  FullDevice,    // a character device whose writes fail for lack of space (mknod 1,7)
  Link,          // a link to a file: the file is replaced, the link stays
  DanglingLink,  // a link to nothing: refused
  Folder,        // refused
  FullDisc,      // a file on a full disc: the write fails, the file stays
};

inline const char* OutputKindName(OutputKind kind) {
  switch (kind) {
    case OutputKind::Fifo:
      return "a FIFO";
    case OutputKind::NullDevice:
      return "a null device";
    case OutputKind::FullDevice:
      return "a full device";
    case OutputKind::Link:
      return "a link to a file";
    case OutputKind::DanglingLink:
      return "a link to nothing";
    case OutputKind::Folder:
      return "a folder";
    case OutputKind::FullDisc:
      return "a file on a full disc";
  }
  return "?";
}

constexpr OutputKind kOutputKinds[] = {OutputKind::Fifo,    OutputKind::NullDevice,   OutputKind::FullDevice,
                                       OutputKind::Link,    OutputKind::DanglingLink, OutputKind::Folder,
                                       OutputKind::FullDisc};

// What the program answers: the exit code of a target refused before
// anything is written and of a write that failed.
struct OutputRules {
  int refusedExit;
  int failedExit;
};

class OutputTargets {
 public:
  // The targets go under "targets" in the folder; the full disc is a small
  // filesystem mounted at "targets/full" and filled up where the test may
  // mount one, else runs into it get a file-size limit (a fault of the same
  // kind: every write past it fails).
  explicit OutputTargets(ProgramFolder& folder) : folder_(folder) {
    std::filesystem::create_directories(Path("full"));
    std::filesystem::create_directories(Path("real"));
    mounted_ = ::mount("tmpfs", Path("full").c_str(), "tmpfs", 0, "size=256k") == 0;
  }
  ~OutputTargets() {
    for (auto& [name, reader] : readers_) Collected(name);
    if (mounted_) ::umount2(Path("full").c_str(), MNT_DETACH);
  }
  OutputTargets(const OutputTargets&) = delete;
  OutputTargets& operator=(const OutputTargets&) = delete;

  // Makes a target of the kind for the output NAME and answers the path to
  // give the program (relative to the folder), or "" when that kind cannot
  // be made here (a device node needs the privilege to make one). A file
  // the output may replace holds "old" first.
  std::string Make(OutputKind kind, const std::string& name) {
    const std::string path = "targets/" + name;
    switch (kind) {
      case OutputKind::Fifo: {
        if (::mkfifo(Path(name).c_str(), 0644) != 0) return "";
        // The read end is opened here, without waiting for a writer, and a
        // writer end of our own is held until Collected: the reader sees the
        // end of the bytes only after the program and Collected are done, and
        // never waits for a writer that does not come.
        const int fd = ::open(Path(name).c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) return "";
        auto reader = std::make_unique<Reader>();
        Reader* r = reader.get();
        r->writer = ::open(Path(name).c_str(), O_WRONLY | O_NONBLOCK);
        if (r->writer < 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
          if (r->writer >= 0) ::close(r->writer);
          ::close(fd);
          return "";
        }
        r->thread = std::thread([r, fd] {
          char chunk[65536];
          for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) r->bytes.append(chunk, std::size_t(got));
          ::close(fd);
        });
        readers_[name] = std::move(reader);
        return path;
      }
      case OutputKind::NullDevice:
      case OutputKind::FullDevice: {
        const dev_t device = makedev(1, kind == OutputKind::NullDevice ? 3 : 7);
        if (::mknod(Path(name).c_str(), S_IFCHR | 0666, device) != 0) return "";
        // A folder mounted without devices holds the node but cannot open it.
        const int fd = ::open(Path(name).c_str(), O_WRONLY);
        if (fd < 0) return "";
        ::close(fd);
        return path;
      }
      case OutputKind::Link:
        Write("real/" + name, "old");
        std::filesystem::create_symlink(Path("real/" + name), Path(name));
        return path;
      case OutputKind::DanglingLink:
        std::filesystem::create_symlink(Path("nowhere/" + name), Path(name));
        return path;
      case OutputKind::Folder:
        std::filesystem::create_directories(Path(name));
        return path;
      case OutputKind::FullDisc:
        std::filesystem::remove(Path("full/filler"));
        Write("full/" + name, "old");
        if (mounted_) Fill();
        return "targets/full/" + name;
    }
    return "";
  }

  // An empty folder on the full disc (for an output that is a folder of
  // files), as a path to give the program.
  std::string MakeFullDiscFolder(const std::string& name) {
    std::filesystem::remove(Path("full/filler"));
    std::filesystem::create_directories(Path("full/" + name));
    if (mounted_) Fill();
    return "targets/full/" + name;
  }

  // Runs the program with its output into a target of the kind.
  ProgramRun Run(OutputKind kind, const std::string& program, const std::vector<std::string>& args) {
    if (kind == OutputKind::FullDisc && !mounted_) folder_.LimitFileSize(kFileSizeLimit);
    ProgramRun run = folder_.Run(program, args);
    folder_.LimitFileSize(0);
    return run;
  }

  // The bytes the FIFO's reader got, once the program is done with it
  // (closing our own writer end lets the reader come to the end).
  std::string Collected(const std::string& name) {
    const auto found = readers_.find(name);
    if (found == readers_.end() || !found->second->thread.joinable()) return "";
    ::close(found->second->writer);
    found->second->thread.join();
    return found->second->bytes;
  }

  // Checks what the run of the program left for the output NAME made as
  // `kind` at `path`: the exit code, one line naming the path and why for
  // what was refused or failed, and the target written as the kind asks
  // (what a good run writes begins with `begins`) or left as it was.
  void Expect(OutputKind kind, const std::string& name, const std::string& path, const ProgramRun& run,
              const OutputRules& rules, const std::string& begins) {
    SCOPED_TRACE(std::string(OutputKindName(kind)) + " at " + path);
    const std::string named = "'" + path + "'";
    const auto says = [&](const std::string& why) {
      EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(why), std::string::npos) << run.err;
    };
    struct stat info = {};
    switch (kind) {
      case OutputKind::Fifo:
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(Collected(name).substr(0, begins.size()), begins);
        EXPECT_TRUE(::lstat(Path(name).c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
        break;
      case OutputKind::NullDevice:
      case OutputKind::FullDevice:
        if (kind == OutputKind::NullDevice) {
          EXPECT_EQ(run.exitCode, 0) << run.err;
        } else {
          EXPECT_EQ(run.exitCode, rules.failedExit) << run.err;
          says("No space left on device");
        }
        EXPECT_TRUE(::lstat(Path(name).c_str(), &info) == 0 && S_ISCHR(info.st_mode));
        break;
      case OutputKind::Link:
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(std::filesystem::is_symlink(Path(name)));
        EXPECT_EQ(Text("real/" + name).substr(0, begins.size()), begins);
        EXPECT_FALSE(std::filesystem::exists(Path("real/" + name + ".new")));
        break;
      case OutputKind::DanglingLink:
        EXPECT_EQ(run.exitCode, rules.refusedExit) << run.err;
        says("it is a link to a file that does not exist");
        EXPECT_TRUE(std::filesystem::is_symlink(Path(name)));
        EXPECT_FALSE(std::filesystem::exists(Path("nowhere")));
        break;
      case OutputKind::Folder:
        EXPECT_EQ(run.exitCode, rules.refusedExit) << run.err;
        says("it is a folder, not a file");
        EXPECT_TRUE(std::filesystem::is_directory(Path(name)));
        EXPECT_FALSE(std::filesystem::exists(Path(name + ".new")));
        break;
      case OutputKind::FullDisc:
        EXPECT_EQ(run.exitCode, rules.failedExit) << run.err;
        says(mounted_ ? "No space left on device" : "File too large");
        EXPECT_EQ(Text("full/" + name), "old");
        EXPECT_FALSE(std::filesystem::exists(Path("full/" + name + ".new")));
        break;
    }
  }

  // The file-size limit that stands in for a full disc: short of every
  // output's first write.
  static constexpr long kFileSizeLimit = 8;

 private:
  struct Reader {
    std::thread thread;
    std::string bytes;
    int writer = -1;
  };

  std::string Path(const std::string& relative) const { return folder_.Path("targets/" + relative); }
  void Write(const std::string& relative, const std::string& bytes) const {
    std::ofstream(Path(relative), std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string Text(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Takes the mounted disc's last free byte.
  void Fill() const {
    std::ofstream filler(Path("full/filler"), std::ios::binary | std::ios::app);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
    }
  }

  ProgramFolder& folder_;
  bool mounted_ = false;
  std::map<std::string, std::unique_ptr<Reader>> readers_;
};
