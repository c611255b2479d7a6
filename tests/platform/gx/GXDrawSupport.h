// Drawing helpers for the vertex-pipeline and rasteriser tests: a pixel
// space set-up (orthographic projection onto a W x H viewport, so vertex x
// and y are pixels, y down, and z = -depth in 0..1), coloured vertices sent
// directly, and readers of the frame buffer.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gx/GXGeometry.h"
#include "platform/gx/GXLighting.h"
#include "platform/gx/GXRaster.h"
#include "platform/gx/GXTransform.h"
#include "tests/platform/gx/GXTestSupport.h"

// A display list's buffer: 32-byte aligned, its bytes set to 0xEE.
struct AlignedList {
  explicit AlignedList(u32 size) : size(size), data(static_cast<u8*>(std::aligned_alloc(32, size))) {
    std::memset(data, 0xEE, size);
  }
  ~AlignedList() { std::free(data); }
  AlignedList(const AlignedList&) = delete;
  AlignedList& operator=(const AlignedList&) = delete;
  u32 size;
  u8* data;
};

// Shades pixels `lanes` (4, 8 or 16) at a time, as far as the processor
// allows.
inline void SetRasterLanes(u32 lanes) {
  HostGXSetRasterAvx2(lanes >= 8);
  HostGXSetRasterAvx512(lanes >= 16);
}

// The lane counts this processor shades with, narrowest first; leaves the
// widest in use (the default).
inline std::vector<u32> RasterLaneWidths() {
  std::vector<u32> widths = {4};
  SetRasterLanes(8);
  if (HostGXRasterAvx2()) widths.push_back(8);
  SetRasterLanes(16);
  if (HostGXRasterAvx512()) widths.push_back(16);
  return widths;
}

// The colours of the w x h region at the origin once the processor is
// idle; the frame buffer is then cleared.
inline std::vector<u32> TakeImage(u32 w, u32 h) {
  HostGXWaitIdle();
  std::vector<u32> image;
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) image.push_back(GXHostGpuState().efb.Color(x, y));
  GXHostGpuState().efb.Reset();
  return image;
}

// Drawing thread counts whose pixels must equal one thread's: two, an odd
// count, more than most machines have cores, and the default (the last, so
// it stays in use).
inline constexpr u32 kThreadCounts[] = {2, 3, 8, 0};

struct PixelVertex {
  f32 x, y, z;
  u32 rgba;  // 0xRRGGBBAA
};

class GXDrawTest : public GXTest {
 protected:
  static constexpr u32 kW = 64, kH = 64;

  void SetUp() override {
    GXTest::SetUp();
    PixelSpace();
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    DirectColored();
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, GX_DISABLE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    GXSetCullMode(GX_CULL_NONE);
  }

  static void PixelSpace() {
    Mtx44 ortho;
    C_MTXOrtho(ortho, 0, kH, 0, kW, 0, 1);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
    GXSetViewport(0, 0, kW, kH, 0, 1);
    Mtx id;
    PSMTXIdentity(id);
    GXLoadPosMtxImm(id, GX_PNMTX0);
    GXLoadNrmMtxImm(id, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
  }

  static void DirectColored() {
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  }

  static void Send(const PixelVertex& v) {
    GXWriteF32x3(v.x, v.y, -v.z);
    GXWriteRGBA8(v.rgba);
  }

  static void Draw(GXPrimitive type, const std::vector<PixelVertex>& vertices) {
    GXBegin(type, GX_VTXFMT0, static_cast<u16>(vertices.size()));
    for (const PixelVertex& v : vertices) Send(v);
    GXEnd();
  }

  static void Rect(f32 x0, f32 y0, f32 x1, f32 y1, f32 z, u32 rgba) {
    Draw(GX_QUADS, {{x0, y0, z, rgba}, {x1, y0, z, rgba}, {x1, y1, z, rgba}, {x0, y1, z, rgba}});
  }

  static u32 At(u32 x, u32 y) {
    HostGXWaitIdle();
    return Gpu().efb.Color(x, y);
  }
  static u32 DepthAt(u32 x, u32 y) {
    HostGXWaitIdle();
    return Gpu().efb.Depth(x, y);
  }
  // 0xRRGGBB of a frame buffer pixel.
  static u32 Rgb(u32 x, u32 y) {
    const u32 c = At(x, y);
    return (GXRed(c) << 16) | (GXGreen(c) << 8) | GXBlue(c);
  }

  // The w x h region at the origin: '#' where the colour is not black.
  static std::vector<std::string> Coverage(u32 w, u32 h) {
    HostGXWaitIdle();
    std::vector<std::string> rows;
    for (u32 y = 0; y < h; ++y) {
      std::string row;
      for (u32 x = 0; x < w; ++x) row += (Gpu().efb.Color(x, y) & 0xFFFFFF) != 0 ? '#' : '.';
      rows.push_back(row);
    }
    return rows;
  }

  static void ClearFrame() {
    HostGXWaitIdle();
    Gpu().efb.Reset();
  }
};
