/*
 * Stores one text line per recorded call in a list guarded by a mutex; the header's templates
 * build the argument text outside the lock and hand it to the append function, and readers get
 * copies of the list.
 */
#include "platform/gx/GXRecorder.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

std::atomic<bool> gGXRecorderActive{false};

namespace {

std::mutex gMutex;  // calls arrive from the main thread and from interrupt level
std::vector<std::string> gLines;

}  // namespace

void GXRecorderStart() {
  std::lock_guard<std::mutex> lock(gMutex);
  gLines.clear();
  gGXRecorderActive.store(true);
}

void GXRecorderStop() { gGXRecorderActive.store(false); }

void GXRecorderClear() {
  std::lock_guard<std::mutex> lock(gMutex);
  gLines.clear();
}

std::vector<std::string> GXRecorderLines() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gLines;
}

std::vector<std::string> GXRecorderLinesOf(const char* name) {
  std::lock_guard<std::mutex> lock(gMutex);
  std::vector<std::string> out;
  const std::size_t n = std::strlen(name);
  for (const std::string& line : gLines) {
    // The '(' test after the prefix demands the whole name: "GXSetTev" does not match
    // "GXSetTevOrder(0, ...". The size test keeps line[n] inside the string.
    if (line.size() > n && line.compare(0, n, name) == 0 && line[n] == '(') out.push_back(line);
  }
  return out;
}

void GXRecorderAppend(const char* name, const std::string& args) {
  std::lock_guard<std::mutex> lock(gMutex);
  // Tested again under the lock, as the recorder may have been stopped after the caller's relaxed
  // check, while the text was being built.
  if (!gGXRecorderActive.load()) return;
  gLines.push_back(std::string(name) + "(" + args + ")");
}

void GXRecorderFormatArg(std::string& out, double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  out += buf;
}

void GXRecorderFormatArg(std::string& out, const void* p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%p", p);
  out += buf;
}

void GXRecorderFormatArg(std::string& out, GXColor c) {
  out += "{" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
         std::to_string(c.a) + "}";
}
