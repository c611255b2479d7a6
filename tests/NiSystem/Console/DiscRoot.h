// Test helper: a fresh host folder as the disc's data root, with files
// written into it, and a recorder for the disc-status callback.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "NiSystem/Console/nifile.h"
#include "platform/dvd/DVDHost.h"
#include "platform/dvd/dvd.h"
#include "platform/os/os.h"
#include "tests/support/HooksGuard.h"

class DiscRoot {
 public:
  DiscRoot() {
    char pattern[] = "/tmp/zm-disc-XXXXXX";
    dir_ = mkdtemp(pattern);
    OSInit();
    DVDInit();
    HostDvdClearInjectedStates();
    HostDvdSetRoot(dir_);
  }
  ~DiscRoot() {
    HostDvdClearInjectedStates();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  DiscRoot(const DiscRoot&) = delete;
  DiscRoot& operator=(const DiscRoot&) = delete;

  const std::string& dir() const { return dir_; }

  void Write(const std::string& relative, const std::vector<u8>& bytes) const {
    const std::filesystem::path path = std::filesystem::path(dir_) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  void Write(const std::string& relative, const std::string& text) const {
    Write(relative, std::vector<u8>(text.begin(), text.end()));
  }

 private:
  std::string dir_;
};

// Bytes 0, 1, 2 ... 255, 0, 1 ... so every offset is recognisable.
inline std::vector<u8> Pattern(std::size_t n, u8 seed = 0) {
  std::vector<u8> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = u8(i * 7 + seed + (i >> 8));
  return bytes;
}

// Records every disc-status report while alive.
class StatusRecorder {
 public:
  struct Report {
    std::string name;  // "" for a null name
    bool hasName;
    u32 position, length, count, kind;
  };
  StatusRecorder() {
    reports_ = &reports;
    MAVOFileStatusCallback = &Record;
  }
  ~StatusRecorder() { reports_ = nullptr; }
  std::vector<u32> Kinds() const {
    std::vector<u32> kinds;
    for (const Report& r : reports) kinds.push_back(r.kind);
    return kinds;
  }
  std::vector<Report> reports;

 private:
  // Kept before the constructor sets the listener, put back when the
  // recorder goes.
  const zmtest::HooksGuard<MAVOFileStatusFn> guard_{MAVOFileStatusCallback};

  static void Record(MAVOFileStatus* s) {
    reports_->push_back(Report{s->name ? s->name : "", s->name != nullptr, s->position, s->length, s->count, s->kind});
  }
  static inline std::vector<Report>* reports_ = nullptr;
};
