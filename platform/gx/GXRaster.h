// The rasteriser: clipping, triangle set-up and the pixel pipeline (depth,
// alpha compare, fog, blending) into the embedded frame buffer.
//
// Primitives are set up on the processor thread and collected in per-tile
// bins; the bins are drawn when something needs the frame buffer (a copy, a
// poke, a pixel-format change, a wait for idle). Tiles are drawn by a pool
// of threads, each tile by one thread with its triangles in submission order,
// so the pixels never depend on the number of threads.
//
// Each pixel's colour is the rasterised colour channel, handed with the
// interpolated texture coordinates to the texture stages when they read
// textures (the program in force when the primitive was sent).
#pragma once

#include "platform/gx/GXVertexUnit.h"

// A vertex after transform and lighting: clip-space position (depth
// -w at the near plane, 0 at the far plane), colour channel 0 in 0-255 and
// the generated texture coordinates s, t, q (those the stages read).
struct GXRasterVertex {
  f32 x, y, z, w;
  f32 color[4];
  f32 tex[8][3];
};

// Takes the raster state in force for the primitives that follow (the
// processor's raster state, viewport and projection).
void GXRasterBeginPrimitive(const GXVertexUnitState& s);
// The texture coordinates the texture stages read for those primitives.
u32 GXRasterTexCoordMask();
// Front faces are those that run clockwise on the screen; GX_CULL_FRONT
// removes them and GX_CULL_BACK removes the counter-clockwise ones.
void GXRasterTriangle(const GXRasterVertex& a, const GXRasterVertex& b, const GXRasterVertex& c);
// A line the raster state's width wide (in sixths of a pixel); never culled.
void GXRasterLine(const GXRasterVertex& a, const GXRasterVertex& b);

// Draws everything binned so far (processor thread, or any thread while the
// processor is idle).
void GXRasterFlush();
// Drops everything binned (a new processor).
void GXRasterReset();

// Threads drawing tiles: 0 means one per core (the default).
void HostGXSetRasterThreads(u32 count);
u32 HostGXRasterThreads();
