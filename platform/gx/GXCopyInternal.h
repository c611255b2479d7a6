// What the copies' files share (GXCopy.h is the public side):
//   GXCopy.cpp       the display copy and the texture copy, their colour
//                    conversions, shared out in bands of lines
//   GXCopyClear.cpp  clearing a copy's rectangle as a clearing copy does
// A unit includes it after all its other includes: it sets the compile
// options of the code that follows it.
#pragma once

#include <algorithm>
#include <cstddef>

#include "platform/gx/GXGpu.h"
#include "platform/gx/GXRaster.h"

// The copies touch every pixel of a frame: let the compiler vectorise their
// line loops whatever the build's optimisation level (clang vectorises
// whenever it optimises). After the includes: functions declared under the
// pragma carry its options, and g++ then calls the standard library's
// std::min and std::max out of line from every pixel loop here.
#if !defined(__clang__)
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")
#endif

// Each copy goes four, eight or sixteen pixels at a time (a display copy of
// plain lines thirty-two with AVX2) through the x86 vector units where it has
// them and the host allows them (HostGXSetRasterAvx2, HostGXSetRasterAvx512:
// a host without AVX-512 is measured as it runs), and the rest of the line
// (all of it without them) one pixel at a time: the same integer sums
// either way.
#if defined(GX_X86_VECTORS)
#include <immintrin.h>
#define GX_COPY_AVX512_TARGET gnu::target("avx512f,avx512bw")
#endif

namespace GXCopyDetail {

// Lines of a copy per job on the drawing threads.
constexpr u32 kBandLines = 16;

// What a clearing copy writes into the lines of its rectangle: colour while
// colour update is on, alpha while alpha update is on, depth while depth
// writing is on.
struct ClearSpec {
  u32 left = 0, right = 0;  // columns, right exclusive
  u32 color = 0, mask = 0, depth = 0;
  bool z = false;
};

// What a clearing copy of rectangle r writes (GXCopyClear.cpp).
ClearSpec MakeClearSpec(const GXGpuState& s, const GXRect& r);
// Clears lines [top, end) of the rectangle (GXCopyClear.cpp).
void ClearLines(GXEfb& efb, const ClearSpec& c, u32 top, u32 end);
// Clears the (clipped) rectangle as a clearing copy does (GXCopyClear.cpp).
void ClearRect(GXGpuState& s, const GXRect& r);

// Runs job(context, band) for the bands of `lines` lines, on the drawing
// threads (the caller's thread alone when there is one); band b reads or
// writes frame buffer lines from top + b x kBandLines x step on.
using BandJob = void (*)(void*, u32);
inline void ForEachBand(u32 lines, u32 top, u32 step, BandJob job, void* context) {
  GXRasterParallelLines((lines + kBandLines - 1) / kBandLines, top, kBandLines * step, job, context);
}

}  // namespace GXCopyDetail
