// Host side of the graphics processor: the command encoding and the hooks the
// vertex pipeline and the texturing stages build on, the processor's state,
// and controls for tests and the program.
//
// The command FIFO carries two kinds of commands:
// - console-format commands, most significant byte first: 0x00 no-op, 0x61
//   register load (4 bytes), 0x10 transform-unit load (16-bit count n,
//   16-bit address, n + 1 words), and primitives 0x80-0xBF (opcode with the
//   vertex format in its low 3 bits, 16-bit vertex count, vertex data), which
//   display lists hold too;
// - host commands (GX_CMD_HOST): a function to run on the processor thread
//   and its payload, written by the GX calls that change processor state.
//
// Adding a unit (vertex pipeline, texturing) in files of its own: keep its
// processor-side state in its own file, change it only from functions sent
// with GXHostPut (they run on the processor thread in FIFO order), register
// its primitive handler in GXHostGetHooks(), record display lists
// with GXHostBeginRedirect / GXHostEndRedirect and call them with a host
// command that runs GXHostExecute over a GXMemorySource.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "platform/gx/GXEfb.h"
#include "platform/gx/GXTypes.h"

constexpr u8 GX_CMD_NOP = 0x00;
constexpr u8 GX_CMD_LOAD_XF = 0x10;
constexpr u8 GX_CMD_LOAD_BP = 0x61;
constexpr u8 GX_CMD_HOST = 0xF0;
constexpr u8 GX_CMD_PRIMITIVE_FIRST = 0x80;
constexpr u8 GX_CMD_PRIMITIVE_LAST = 0xBF;

// ---- Writing commands (CPU side) -----------------------------------------
using GXCommandFn = void (*)(const void* payload);
// Appends a host command; the processor runs fn(payload copy) in FIFO order.
void GXHostWriteCommand(GXCommandFn fn, const void* payload, u32 size);
// Appends raw bytes (console-format commands, vertex data).
void GXHostWriteBytes(const void* data, u32 size);

// The writer's way into the FIFO for the few bytes of a vertex attribute or
// index: while the processor runs and no display list is being recorded,
// `room` bytes may be written at `cursor` in one piece (writer thread only;
// the FIFO takes them into its totals at its next write, commit or wait).
struct GXHostWritePipe {
  u8* cursor = nullptr;
  u32 room = 0;
};
extern GXHostWritePipe gGXHostWritePipe;
// Copies the bytes into the pipe when they fit (true).
inline bool GXHostPipeWrite(const void* data, u32 size) {
  GXHostWritePipe& pipe = gGXHostWritePipe;
  if (size > pipe.room) return false;
  std::memcpy(pipe.cursor, data, size);
  pipe.cursor += size;
  pipe.room -= size;
  return true;
}
inline void GXHostWriteSmall(const void* data, u32 size) {
  if (!GXHostPipeWrite(data, size)) GXHostWriteBytes(data, size);
}

template <typename T, void (*Fn)(const T&)>
void GXHostRunThunk(const void* payload) {
  T value;
  std::memcpy(&value, payload, sizeof(T));
  Fn(value);
}

// GXHostPut<Payload, &Exec>(payload): Exec(payload) runs on the processor.
template <typename T, void (*Fn)(const T&)>
void GXHostPut(const T& payload) {
  static_assert(std::is_trivially_copyable_v<T>);
  GXHostWriteCommand(&GXHostRunThunk<T, Fn>, &payload, sizeof(T));
}

// Display-list recording: until GXHostEndRedirect, everything written goes
// to [buffer, buffer + capacity) instead of the FIFO. Bytes beyond the
// capacity are dropped. Returns the bytes written and whether any were dropped.
void GXHostBeginRedirect(void* buffer, u32 capacity);
u32 GXHostEndRedirect(bool* overflowed);
bool GXHostRedirecting();

// ---- Reading commands (processor side) -----------------------------------
// Where the processor reads commands from: the FIFO or a display list.
class GXCommandSource {
 public:
  virtual ~GXCommandSource() = default;
  // Copies the next n bytes; false when the source ends first (or the
  // processor is shutting down).
  virtual bool Read(void* dst, u32 n) = 0;
  // The next n bytes where they lie, not consumed, or null when they are not
  // all there in one piece (the caller then reads them). They stay in place
  // until Skip(n), which consumes them; nothing else may be called between.
  virtual const u8* Peek(u32 n) {
    (void)n;
    return nullptr;
  }
  virtual void Skip(u32 n) { (void)n; }
  // Whether Peek's bytes stay where they are after Skip, until the drawing
  // is next flushed (a display list's do; the FIFO's are written over).
  virtual bool Lasting() const { return false; }

  bool ReadU8(u8& v) { return Read(&v, 1); }
  bool ReadU16(u16& v);  // most significant byte first
  bool ReadU32(u32& v);
};

// A display list (or any command bytes) in memory; `lasting` when the bytes
// stay in place until the drawing is next flushed, as a called display
// list's do.
class GXMemorySource final : public GXCommandSource {
 public:
  GXMemorySource(const void* data, u32 size, bool lasting = false)
      : p_(static_cast<const u8*>(data)), end_(p_ + size), lasting_(lasting) {}
  bool Read(void* dst, u32 n) override;
  const u8* Peek(u32 n) override { return static_cast<std::size_t>(end_ - p_) < n ? nullptr : p_; }
  void Skip(u32 n) override { p_ += n; }
  bool Lasting() const override { return lasting_; }

 private:
  const u8* p_;
  const u8* end_;
  bool lasting_;
};

// Runs every command of the source on the processor thread (a display list
// called from the FIFO).
void GXHostExecute(GXCommandSource& source);

// What the processor calls in the units beside the core, run on the
// processor thread; set while it is stopped (GXHostResetUnits) or idle. Tests
// that replace them keep the whole struct in a zmtest::HooksGuard.
struct GXHostHooks {
  // The vertex pipeline consumes primitives: opcode (0x80-0xBF), vertex
  // count and the source positioned at the vertex data. It returns false
  // when the data could not be read (the source ended). Unset, primitives
  // stop the stream: their size is unknown.
  bool (*primitive)(u8 opcode, u16 count, GXCommandSource& source) = nullptr;
  // Called when GXInvalidateTexAll is reached, so texturing can drop what it
  // cached of texture memory. Unset: nothing is dropped.
  void (*texInvalidate)() = nullptr;
};
GXHostHooks& GXHostGetHooks();

// Units implemented beside the core. GXInit calls GXHostResetUnits while the
// processor is stopped, to reset their state and register their handlers.
// The core calls GXHostFlushDrawing before it touches the embedded frame
// buffer (copies, pokes, a pixel-format change) and when a wait for idle
// finds the processor stopped, so that binned primitives are drawn first.
void GXHostResetUnits();
void GXHostFlushDrawing();
// Called at a command boundary when no command is there to run: a unit may
// do one piece of the work it keeps for the next flush, meanwhile (true), or
// has none (false).
bool GXHostDrawAhead();
// Called when the processor has stopped at a breakpoint, before it waits to
// go on: a unit may set up the work it keeps for the next flush and leave
// its drawing behind, for GXHostDrawAhead and the drawing threads to do
// meanwhile. It calls `announce` (which tells whoever waits for the stop)
// once, as soon as the game may answer the stop without holding up the
// drawing: before drawing here, else once the drawing is handed out. Whoever
// waits for the processor to be idle in order to touch what the units hold
// waits for this to end too.
void GXHostFlushAtStop(void (*announce)());

// ---- Processor state (processor thread; read by tests when idle) ---------
struct GXRect {
  u32 left = 0, top = 0, width = 0, height = 0;
};

struct GXRasterState {
  GXCullMode cullMode = GX_CULL_BACK;
  GXBlendMode blendMode = GX_BM_NONE;
  GXBlendFactor blendSrc = GX_BL_ONE;
  GXBlendFactor blendDst = GX_BL_ZERO;
  GXLogicOp logicOp = GX_LO_NOOP;
  GXCompare alphaComp0 = GX_ALWAYS;
  u8 alphaRef0 = 0;
  GXAlphaOp alphaOp = GX_AOP_AND;
  GXCompare alphaComp1 = GX_ALWAYS;
  u8 alphaRef1 = 0;
  bool zCompare = true;
  GXCompare zFunc = GX_LEQUAL;
  bool zUpdate = true;
  bool zCompareBeforeTex = true;
  bool dither = true;
  GXFogType fogType = GX_FOG_NONE;
  f32 fogStartZ = 0, fogEndZ = 0, fogNearZ = 0, fogFarZ = 0;
  GXColor fogColor = {0, 0, 0, 0};
  u8 lineWidth = 6;  // in sixths of a pixel
  GXTexOffset lineTexOffsets = GX_TO_ZERO;
  bool colorUpdate = true;
  bool alphaUpdate = true;
  GXRect scissor = {0, 0, 640, 480};
};

struct GXCopyState {
  GXRect dispSrc = {0, 0, 640, 480};
  u32 dispDstWidth = 640;  // stride of the external frame buffer in pixels
  u32 dispDstHeight = 480;
  f32 dispYScale = 1.0f;
  bool verticalFilterOn = false;
  u8 verticalFilter[7] = {0, 0, 21, 22, 21, 0, 0};
  bool fieldMode = false;
  bool halfAspect = false;
  GXColor clearColor = {0, 0, 0, 0};
  u32 clearDepth = GX_MAX_DEPTH;
  GXRect texSrc = {0, 0, 0, 0};
  u32 texDstWidth = 0, texDstHeight = 0;
  GXTexFmt texFormat = GX_TF_RGBA8;
  bool texMipmap = false;
};

struct GXGpuState {
  GXEfb efb;
  GXRasterState raster;
  GXCopyState copy;
};

GXGpuState& GXHostGpuState();

// ---- Controls for tests and the program ----------------------------------
// Hands pending bytes to the processor and waits until it has run out of
// commands or stands at the armed breakpoint. Breakpoint callbacks are not
// delivered here.
void HostGXWaitIdle();
bool HostGXStoppedAtBreakPt();
// Stops the processor thread (tests, and the program before it exits).
void HostGXShutdown();
// Whether the processor thread runs: not before the first GXInit, nor once
// stopped (at exit, it stops before objects made earlier are destroyed).
bool HostGXRunning();
// In step (deterministic clock only): whenever the processor is let go on
// past a breakpoint, the caller waits until it has stopped again, so it
// never reads memory for a queued frame while the game goes on. The
// processor is then as early as it can be; left to itself it is usually
// late. A game that rewrites what a queued frame still reads draws the two
// differently, which the tests' walks compare. Off by default; the
// environment's ZM_GX_IN_STEP=1 switches it on at start-up.
void HostGXSetInStep(bool inStep);
