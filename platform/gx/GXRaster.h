// The rasteriser: clipping, triangle set-up and the pixel pipeline (depth,
// alpha compare, fog, blending) into the embedded frame buffer.
//
// Primitives are collected with their processed vertices and drawn when
// something needs the frame buffer (a copy, a poke, a pixel-format change,
// a wait for idle): first their triangles are set up by a pool of threads,
// each taking a run of consecutive triangles into per-tile bins of its own,
// the runs kept in submission order; then the tiles are drawn by the same
// threads, each tile by one thread with its triangles in submission order,
// so the pixels never depend on the number of threads. Large primitives of
// separate triangles or quads are set up by the runs that process their
// vertices (GXRasterBeginRuns). With a single drawing thread each
// primitive is set up as soon as it arrives. Clears (GXRasterClear) are
// done among the triangles; with several threads a clear after triangles
// (a split screen's next view) leaves their tiles to the drawing threads
// while the processor goes on.
//
// Each pixel's colour is the rasterised colour channel, handed with the
// interpolated texture coordinates to the texture stages when they read
// textures (the program in force when the primitive was sent).
#pragma once

#include "platform/gx/GXVertexUnit.h"

// A vertex after transform and lighting: clip-space position (depth
// -w at the near plane, 0 at the far plane), colour channel 0 in 0-255 and
// the generated texture coordinates s, t, q (those the stages read).
// GXRasterPrepareVertex adds what the rasteriser derives from it once, for
// every primitive that uses it.
struct GXRasterVertex {
  f32 x, y, z, w;
  f32 color[4];
  f32 tex[8][3];

  // Outside which clip planes the vertex lies (one bit per plane), and,
  // within all of them, its window position and attributes divided by w.
  u32 clipCodes;
  bool onScreen;  // inside every plane and within the screen's fixed-point range
  struct Screen {
    f32 x, y;       // pixels
    s32 fx, fy;     // x and y in sixteenths of a pixel, rounded half away from zero
    f32 attr[6];    // window depth, 1/w, colour/w
    f32 tex[8][3];  // texture coordinates/w
  } screen;
};

// Takes the raster state in force for the primitives that follow (the
// processor's raster state, viewport and projection).
void GXRasterBeginPrimitive(const GXVertexUnitState& s);
// The texture coordinates the texture stages read for those primitives.
u32 GXRasterTexCoordMask();
// Fills the vertex's clip codes and screen form under the state of
// primitive `runs` from GXRasterBeginRuns, or of the last
// GXRasterBeginPrimitive for kGXRasterNoRuns (any thread while the
// primitive is built).
void GXRasterPrepareVertex(GXRasterVertex& v, u32 runs);

// Room for the processed vertices of the next primitive (count of them) and
// its vertex order, kept until the primitive has been drawn.
void GXRasterPrimitiveStorage(u32 count, GXRasterVertex** vertices, u32** order);
// Takes a primitive (GXPrimitive kind, format bits ignored) of `count`
// vertices: vertex i is vertices[order[i]], prepared, in storage from
// GXRasterPrimitiveStorage. Quads, triangles, strips and fans make
// triangles; front faces are those that run
// clockwise on the screen, GX_CULL_FRONT removes them and GX_CULL_BACK the
// counter-clockwise ones. Lines and line strips are the raster state's
// width wide (in sixths of a pixel) and never culled; points are not drawn.
void GXRasterPrimitive(u32 kind, const GXRasterVertex* vertices, const u32* order, u32 count);

// A large primitive's triangles can be set up by the drawing threads that
// process its vertices, run by run, while the vertices are still in their
// caches. GXRasterRunAlignment says how many vertices a run must start on a
// multiple of for its triangles to use its own vertices only (3 for
// triangles, 4 for quads), or 0 where triangles share vertices across runs
// (strips, fans, lines: those go to GXRasterPrimitive). GXRasterBeginRuns
// takes the primitive (before its vertices are processed) and returns the
// number to hand to GXRasterPrepareVertex and GXRasterSetupRun, or
// kGXRasterNoRuns when it draws nothing (then it needs storage and
// GXRasterPrimitive); run `run` of `runs`, once it has processed vertices
// [begin, end) (multiples of the alignment, the last run's end the count),
// calls GXRasterSetupRun with them: vertex i of the primitive is
// vertices[order[i]] for i in [begin, end), and only those are read, so a
// run's vertices can lie in scratch of the thread that runs it, reused by
// its next run.
//
// The runs themselves are deferred (GXRasterDeferRuns), each to the thread
// that draws the lines the primitive's scissor box holds: in a split screen
// each view's vertices, triangles and pixels stay with one thread. They
// are handed to the threads as they come (see HostGXSetRasterEarlyRuns for
// when the workers take theirs before the flush); the processor's thread
// runs its own while it waits for commands (GXHostDrawAhead), one at a
// time, and the flush runs what is left. job(context, run) is called once
// for every run below `runs`, perhaps while the processor goes on with
// later commands; the context must hold all the job reads (the processor's
// state moves on) until GXRasterFlushes() has changed, which it does at
// each flush and at a reset (which drops the runs not begun).
constexpr u32 kGXRasterNoRuns = ~0u;
u32 GXRasterRunAlignment(u32 kind);
u32 GXRasterBeginRuns(u32 kind, u32 count, u32 runs);
void GXRasterSetupRun(u32 primitive, u32 run, u32 begin, u32 end, const GXRasterVertex* vertices, const u32* order);
void GXRasterDeferRuns(u32 primitive, u32 runs, void (*job)(void* context, u32 run), void* context);
u32 GXRasterFlushes();

// Clears the rectangle of the frame buffer (clipped to it) as a clearing
// copy does, with the clear colour and depth and the update flags in force:
// in order with the primitives, once they are drawn.
void GXRasterClear(const GXRect& rect);

// Draws everything binned so far (processor thread, or any thread while the
// processor is idle).
void GXRasterFlush();
// The processor stopped at a breakpoint: what is binned is set up now and
// its tiles are left to the drawing threads (drawn here with one thread, or
// where workers were late), so that they are drawn while the game answers
// the breakpoint. `announce` tells the game of the stop: before the drawing
// is done here, else once its tiles are handed out (waking a sleeping game
// costs the processor tens of microseconds).
void GXRasterFlushAtStop(void (*announce)());
// Drops everything binned (a new processor).
void GXRasterReset();
// The processor stops: deferred runs the drawing threads have not begun are
// dropped, and those running waited for, as what they read may be freed
// once the processor is gone.
void GXRasterStopRuns();

// Runs job(context, i) for every i below total on the drawing threads and
// returns when all are done (processor thread, outside drawing).
void GXRasterParallel(u32 total, void (*job)(void* context, u32 index), void* context);
// The same for jobs over bands of frame buffer lines, band i starting at
// line top + i x linesEach: job(context, band). Each band goes first to a
// thread that draws tiles of its lines, whose cache holds them.
void GXRasterParallelLines(u32 total, u32 top, u32 linesEach, void (*job)(void* context, u32 band), void* context);
// Inside a job, the running thread's slot: below the thread count, 0 for
// the thread that called GXRasterParallel; scratch kept per slot stays in
// the cache of the thread that uses it.
u32 GXRasterThreadSlot();

// Threads drawing tiles: 0 means the default, which is the count in the
// environment variable ZM_GX_THREADS when it holds a valid one, else one per
// core the process may run on (its affinity mask, not the machine's cores).
void HostGXSetRasterThreads(u32 count);
u32 HostGXRasterThreads();
// With several drawing threads, large primitives' runs are handed to the
// threads as they come, and the threads other than the processor's take
// theirs while it goes on with the commands wherever the thread count
// leaves a core of the affinity mask for the writer (between primitives
// they poll for more, which would take its time otherwise); else all wait
// for the flush. `always` (tests) hands them out early on any machine.
void HostGXSetRasterEarlyRuns(bool always);
// The most drawing threads there can be.
constexpr u32 kHostGXMaxRasterThreads = 256;
// A thread count written as a whole number from 1 to kHostGXMaxRasterThreads
// (decimal digits only); false for anything else.
bool HostGXParseRasterThreads(const char* text, u32* count);
// Cores the calling thread may run on (at least 1).
u32 HostGXAffinityCores();
// The default thread count as it stands now (reads ZM_GX_THREADS and the
// affinity mask; an invalid variable is reported and ignored). The drawing
// threads take it once, on first use.
u32 HostGXDefaultRasterThreads();
// What the processor draws, counted while counting is on (it is off at
// start; off, nothing is counted and the drawing costs what it did without
// the counts). Triangles: those of the primitives sent (a quad two, a strip
// or fan one per vertex past its second; lines and points none), before
// culling and clipping. Pixels rasterised: the pixels within the scissor
// whose centres the triangles cover, each handed to the pixel pipeline.
// Pixels written: those of them that pass the depth and alpha tests and
// reach the frame buffer's colour write (whatever the write masks and
// blending leave there). The totals run from the last reset; read them
// once the processor is idle (HostGXWaitIdle).
struct HostGXDrawCounts {
  u64 triangles = 0;
  u64 pixelsRasterised = 0;
  u64 pixelsWritten = 0;
};
void HostGXSetDrawCounting(bool on);
HostGXDrawCounts HostGXGetDrawCounts();
void HostGXResetDrawCounts();
// How many pixels are shaded at a time: by default the most the processor
// allows, sixteen with AVX-512, eight with AVX2, four with SSE2; the
// pixels are the same whatever the width. HostGXSetRasterAvx2(false) keeps
// to four; HostGXSetRasterAvx512(false) to at most eight. HostGXRasterAvx2
// says whether eight or more are in use, HostGXRasterAvx512 whether sixteen.
void HostGXSetRasterAvx2(bool allowed);
bool HostGXRasterAvx2();
void HostGXSetRasterAvx512(bool allowed);
bool HostGXRasterAvx512();
// Textured pixels of a map of one level and filter, modulated, replaced or
// as a decal, are sampled and combined without the general texture stage
// (the same pixels); tests turn that off to compare with the stage.
void HostGXSetRasterOneLevel(bool allowed);
