#include "platform/vi/vi.h"

#include <png.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/gx/GXCopy.h"
#include "platform/gx/GXRecorder.h"
#include "platform/os/HostFile.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "platform/vi/VIHost.h"

namespace {

// Video state; changed under the interrupt lock.
struct Video {
  bool initialised = false;
  GXRenderModeObj mode = {};
  bool configured = false;
  void* nextBuffer = nullptr;     // set by VISetNextFrameBuffer
  void* flushedBuffer = nullptr;  // latched by VIFlush for the next retrace
  bool flushPending = false;
  void* displayed = nullptr;
  bool blackRequest = true;
  bool black = true;
  u32 retraceCount = 0;
  VIRetraceCallback pre = nullptr;
  VIRetraceCallback post = nullptr;
  OSThreadQueue retraceQueue;
};

Video& V() {
  static Video video;
  return video;
}

std::atomic<u32> gTvFormat{VI_NTSC};

// Presented frames, read by windows and tests from other threads.
std::mutex gFrameMutex;
HostVIFrame gFrame;
// The last presented frame buffer as it was on screen (YCbCr, `gXfbStride`
// pixels a row), converted into gFrame.rgb only when something reads the
// pixels: most frames of a headless run are neither dumped, hashed nor
// shown, and the conversion costs more than a copy of the buffer.
std::vector<u8> gXfb;
u32 gXfbStride = 0;
bool gXfbShown = false;  // false: the frame is black
bool gRgbReady = true;   // gFrame.rgb holds the last frame's pixels
std::atomic<u64> gFrameSerial{0};
std::string gDumpDir;
u64 gDumped = 0;
u64 gLost = 0;                             // frames that could not be written
u64 gShown = 0;                            // frames with a picture presented since the dump folder was set
std::vector<HostVIFrameNumber> gDumpOnly;  // empty: every shown frame is written
std::vector<u64> gRaces;                   // the number of each race's first frame
u32 gResets = 0;                           // the resets before this program's start
// One line a shown frame: its number and the hash of its pixels, written to
// "PATH.new" and renamed over PATH when the file is closed.
HostFileReplacement gHashReplacement;
// The name a hash file that is a stream is kept under across a reset.
constexpr char kHashRestartKey[] = "FRAME_HASHES";
std::FILE* gHashFile = nullptr;

// FNV-1a over the frame's pixels as the frame buffer holds them (two
// bytes a pixel, each row as far as the picture's width), eight bytes a
// step: cheap enough for every frame of a long headless run, so two runs
// can be compared without writing their pictures, and with no conversion
// to RGB for the frames that are only hashed (the RGB pixels follow from
// these bytes).
u64 HashXfb(const std::vector<u8>& xfb, u32 stride, u32 width, u32 height) {
  u64 hash = 14695981039346656037ull;
  const std::size_t row = std::size_t(width) * 2;
  for (u32 y = 0; y < height; ++y) {
    const u8* p = xfb.data() + std::size_t(y) * stride * 2;
    std::size_t i = 0;
    for (; i + 8 <= row; i += 8) {
      // The eight bytes as a little-endian word, read in one load.
      u64 word;
      std::memcpy(&word, p + i, 8);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      hash = (hash ^ word) * 1099511628211ull;
    }
    for (; i < row; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
  }
  return hash;
}

// Fills gFrame.rgb from the kept frame buffer once per presented frame
// (under gFrameMutex).
void MakeRgb() {
  if (gRgbReady) return;
  gFrame.rgb.assign(std::size_t(gFrame.width) * gFrame.height * 3, 0);
  if (gXfbShown) GXXfbToRgb(gXfb.data(), gXfbStride, gFrame.width, gFrame.height, gFrame.rgb.data());
  gRgbReady = true;
}

void Present(Video& v) {
  const u32 width = v.configured ? v.mode.fbWidth : 640;
  const u32 height = v.configured ? v.mode.xfbHeight : 480;
  const u32 stride = (width + 15) & ~15u;
  std::lock_guard<std::mutex> lock(gFrameMutex);
  gFrame.width = width;
  gFrame.height = height;
  const bool showBuffer = !v.black && v.displayed != nullptr;
  gXfbShown = showBuffer;
  gXfbStride = stride;
  if (showBuffer) {
    // The game draws the next frame into this buffer later: its bytes are
    // kept as they are now (two bytes a pixel, `stride` pixels a row).
    // The last row is read only as far as the picture's width.
    const u8* xfb = static_cast<const u8*>(v.displayed);
    const std::size_t bytes = height == 0 ? 0 : (std::size_t(height) - 1) * stride * 2 + std::size_t(width) * 2;
    gXfb.assign(xfb, xfb + bytes);
  }
  gRgbReady = false;
  gFrame.serial = gFrameSerial.load() + 1;
  gFrameSerial.store(gFrame.serial);
  if (showBuffer && (!gDumpDir.empty() || gHashFile != nullptr)) {
    const u64 index = gShown++;
    // The names the frame is written under: its own, or those of the listed
    // numbers it is (a frame may be listed both ways).
    std::vector<std::string> names;
    if (!gDumpDir.empty() && gDumpOnly.empty()) names.push_back(HostVIFrameFileName({0, index, gResets}));
    for (const HostVIFrameNumber& listed : gDumpOnly) {
      if (gDumpDir.empty()) break;
      if (listed.reset != gResets) continue;  // a frame of a program before or after a reset
      const bool raceBegun = listed.race != 0 && listed.race <= gRaces.size() && index >= gRaces[listed.race - 1];
      if (listed.race == 0 ? listed.frame == index : raceBegun && index - gRaces[listed.race - 1] == listed.frame) {
        names.push_back(HostVIFrameFileName(listed));
      }
    }
    if (gHashFile != nullptr) {
      const std::string reset = gResets == 0 ? "" : "reset" + std::to_string(gResets) + "+";
      std::fprintf(gHashFile, "%s%06llu %016llx\n", reset.c_str(), static_cast<unsigned long long>(index),
                   static_cast<unsigned long long>(HashXfb(gXfb, stride, width, height)));
    }
    if (names.empty()) return;
    MakeRgb();
    for (const std::string& name : names) {
      std::string reason;
      if (HostWritePng(gDumpDir + "/" + name, width, height, gFrame.rgb.data(), &reason)) {
        ++gDumped;
      } else {
        ++gLost;
        OSReport("VI: cannot write %s/%s: %s\n", gDumpDir.c_str(), name.c_str(), reason.c_str());
      }
    }
  }
}

// Runs at interrupt level once per retrace.
void RetraceHandler() {
  Video& v = V();
  v.retraceCount += 1;
  if (v.pre != nullptr) v.pre(v.retraceCount);
  bool changed = false;
  if (v.flushPending) {
    v.displayed = v.flushedBuffer;
    v.flushPending = false;
    changed = true;
  }
  if (v.black != v.blackRequest) {
    v.black = v.blackRequest;
    changed = true;
  }
  if (changed) Present(v);
  if (v.post != nullptr) v.post(v.retraceCount);
  OSWakeupThread(&v.retraceQueue);
}

}  // namespace

void VIInit() {
  GXRecord("VIInit");
  OSInterruptGuard guard;
  Video& v = V();
  v.configured = false;
  v.nextBuffer = v.flushedBuffer = v.displayed = nullptr;
  v.flushPending = false;
  v.blackRequest = v.black = true;
  v.pre = v.post = nullptr;
  if (!v.initialised) {
    OSInitThreadQueue(&v.retraceQueue);
    v.initialised = true;
  }
  HostGetHooks().retrace = &RetraceHandler;
}

void VIConfigure(const GXRenderModeObj* mode) {
  GXRecord("VIConfigure", mode);
  if (mode == nullptr) return;
  OSInterruptGuard guard;
  Video& v = V();
  v.mode = *mode;
  v.configured = true;
  HostSetRetracePeriod(mode->viTvFormat == VI_PAL ? OS_TIMER_CLOCK / 50 : OS_TIMER_CLOCK / 60);
}

void VIFlush() {
  GXRecord("VIFlush");
  OSInterruptGuard guard;
  Video& v = V();
  if (v.nextBuffer == nullptr) return;
  v.flushedBuffer = v.nextBuffer;
  v.flushPending = true;
}

void VIWaitForRetrace() {
  GXRecord("VIWaitForRetrace");
  OSInterruptGuard guard;
  Video& v = V();
  if (!v.initialised) return;
  const u32 start = v.retraceCount;
  while (v.retraceCount == start) OSSleepThread(&v.retraceQueue);
}

void VISetBlack(BOOL black) {
  GXRecord("VISetBlack", black);
  OSInterruptGuard guard;
  V().blackRequest = black != FALSE;
}

void VISetNextFrameBuffer(void* frameBuffer) {
  GXRecord("VISetNextFrameBuffer", frameBuffer);
  OSInterruptGuard guard;
  V().nextBuffer = frameBuffer;
}

u32 VIGetTvFormat() { return gTvFormat.load(); }

u32 VIGetNextField() {
  OSInterruptGuard guard;
  return (V().retraceCount + 1) & 1;
}

u32 VIGetRetraceCount() {
  OSInterruptGuard guard;
  return V().retraceCount;
}

namespace {

VIRetraceCallback SwapCallback(VIRetraceCallback Video::*slot, VIRetraceCallback callback) {
  OSInterruptGuard guard;
  VIRetraceCallback previous = V().*slot;
  V().*slot = callback;
  return previous;
}

}  // namespace

VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback callback) {
  GXRecord("VISetPreRetraceCallback", reinterpret_cast<const void*>(callback));
  return SwapCallback(&Video::pre, callback);
}

VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback callback) {
  GXRecord("VISetPostRetraceCallback", reinterpret_cast<const void*>(callback));
  return SwapCallback(&Video::post, callback);
}

// ---- Host controls --------------------------------------------------------

void HostVISetTvFormat(u32 format) { gTvFormat.store(format); }

void HostVISetDumpDirectory(const std::string& dir) {
  if (!dir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) OSReport("VI: cannot create %s: %s\n", dir.c_str(), error.message().c_str());
  }
  std::lock_guard<std::mutex> lock(gFrameMutex);
  gDumpDir = dir;
  gDumped = 0;
  gLost = 0;
  gShown = 0;
  gRaces.clear();
}

void HostVISetDumpOnly(const std::vector<HostVIFrameNumber>& frames) {
  std::lock_guard<std::mutex> lock(gFrameMutex);
  gDumpOnly.clear();
  // Each number once: a frame listed twice is written once.
  for (const HostVIFrameNumber& f : frames) {
    const bool seen = std::any_of(gDumpOnly.begin(), gDumpOnly.end(), [&f](const HostVIFrameNumber& g) {
      return g.race == f.race && g.frame == f.frame && g.reset == f.reset;
    });
    if (!seen) gDumpOnly.push_back(f);
  }
}

void HostVISetResets(u32 resets) {
  std::lock_guard<std::mutex> lock(gFrameMutex);
  gResets = resets;
}

u64 HostVIMarkRace() {
  std::lock_guard<std::mutex> lock(gFrameMutex);
  gRaces.push_back(gShown);
  return gShown;
}

std::string HostVIFrameFileName(const HostVIFrameNumber& number) {
  // "resetK_" and "raceJ_" (K or J 1 left out) before the number, "frame_"
  // when neither.
  const auto part = [](const char* kind, u32 k) {
    return k == 0 ? std::string() : std::string(kind) + (k == 1 ? "" : std::to_string(k)) + "_";
  };
  std::string name = part("reset", number.reset) + part("race", number.race);
  if (name.empty()) name = "frame_";
  char frame[24];
  std::snprintf(frame, sizeof frame, "%06llu.png", static_cast<unsigned long long>(number.frame));
  return name + frame;
}

bool HostVISetHashFile(const std::string& path, std::string* reason) {
  std::lock_guard<std::mutex> lock(gFrameMutex);
  const bool closed = gHashFile == nullptr || gHashReplacement.Commit(reason);
  gHashFile = nullptr;
  gShown = 0;
  gRaces.clear();
  if (path.empty()) return closed;
  // After a reset the lines of the programs before this one stay first (a
  // device or a pipe has them already: it is not read).
  std::string before;
  if (gResets != 0) HostReadTextFile(path, &before);
  if (!gHashReplacement.Open(path, reason, kHashRestartKey)) return false;
  gHashFile = gHashReplacement.File();
  std::fputs(before.c_str(), gHashFile);
  return true;
}

bool HostVIKeepHashFileForRestart(std::string* reason) {
  std::lock_guard<std::mutex> lock(gFrameMutex);
  const bool kept = gHashFile == nullptr || gHashReplacement.KeepForRestart(kHashRestartKey, reason);
  gHashFile = nullptr;
  return kept;
}

u64 HostVIDumpedFrames() {
  std::lock_guard<std::mutex> lock(gFrameMutex);
  return gDumped;
}

u64 HostVILostFrames() {
  std::lock_guard<std::mutex> lock(gFrameMutex);
  return gLost;
}

bool HostVIGetLastFrame(HostVIFrame* frame) {
  std::lock_guard<std::mutex> lock(gFrameMutex);
  if (gFrame.serial == 0) return false;
  MakeRgb();
  *frame = gFrame;
  return true;
}

u64 HostVIFrameSerial() { return gFrameSerial.load(); }

void* HostVIDisplayedBuffer() {
  OSInterruptGuard guard;
  return V().displayed;
}

bool HostVIIsBlack() {
  OSInterruptGuard guard;
  return V().black;
}

bool HostWritePng(const std::string& path, u32 width, u32 height, const u8* rgb, std::string* reason) {
  // Written beside the file named and renamed over it once complete.
  HostFileReplacement out;
  if (!out.Open(path, reason)) return false;
  FILE* file = out.File();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  volatile bool ok = false;
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (u32 y = 0; y < height; ++y) {
      png_write_row(png, const_cast<png_bytep>(rgb + std::size_t(y) * width * 3));
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  if (!ok) {
    // The encoder stops at the first write that fails.
    if (reason != nullptr) {
      *reason = out.WriteError() != 0 ? std::strerror(out.WriteError()) : "the picture could not be encoded";
    }
    return false;
  }
  return out.Commit(reason);
}
