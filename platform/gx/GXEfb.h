// The embedded frame buffer: the colour and depth planes the graphics
// processor draws into and copies out of. Owned by the processor thread.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "platform/gx/GXTypes.h"

// Pixels are packed as bytes R, G, B, A from the lowest byte up.
constexpr u32 GXPackRGBA(u32 r, u32 g, u32 b, u32 a) { return r | (g << 8) | (b << 16) | (a << 24); }
constexpr u32 GXRed(u32 c) { return c & 0xFF; }
constexpr u32 GXGreen(u32 c) { return (c >> 8) & 0xFF; }
constexpr u32 GXBlue(u32 c) { return (c >> 16) & 0xFF; }
constexpr u32 GXAlpha(u32 c) { return c >> 24; }

constexpr u32 GX_MAX_DEPTH = 0xFFFFFF;

// Storage that starts on a cache line. The frame buffer's planes take it so
// that tiles side by side, whose blocks are whole cache lines, share no line
// while different drawing threads draw them.
template <typename T>
struct GXCacheLineAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlign{64};
  GXCacheLineAllocator() = default;
  template <typename U>
  GXCacheLineAllocator(const GXCacheLineAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlign)); }
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, kAlign); }
  template <typename U>
  bool operator==(const GXCacheLineAllocator<U>&) const noexcept {
    return true;
  }
};

class GXEfb {
 public:
  static constexpr u32 kWidth = 640;
  static constexpr u32 kHeight = 528;

  GXEfb();
  // Black, alpha 0, far depth, RGB8_Z24.
  void Reset();

  void SetFormat(GXPixelFmt format) { format_ = format; }
  GXPixelFmt Format() const { return format_; }

  static bool Contains(u32 x, u32 y) { return x < kWidth && y < kHeight; }
  // The planes hold blocks of 4 x 4 pixels, each 16 values one after the
  // other (one cache line): the blocks of a row of blocks left to right,
  // the rows of blocks top to bottom, a block's pixels row by row. The
  // pixel pipeline's groups of four pixels of one, two or four rows (x and
  // y multiples of 4 and of the rows) are then 16, 32 or 64 consecutive
  // bytes, and a row of blocks from one column to another one run.
  static constexpr u32 kBlock = 4;
  static constexpr u32 kBlockValues = kBlock * kBlock;
  static constexpr u32 kBlockRowValues = kWidth * kBlock;
  static_assert(kWidth % kBlock == 0 && kHeight % kBlock == 0);
  // Where pixel (x, y) lies in each plane.
  static constexpr u32 Offset(u32 x, u32 y) {
    return (y / kBlock) * kBlockRowValues + (x / kBlock) * kBlockValues + (y % kBlock) * kBlock + x % kBlock;
  }
  // The n pixels of line y from column x on, of a plane, to out in order.
  static void ReadLine(const u32* plane, u32 x, u32 y, u32 n, u32* out);
  u32* ColorPlane() { return color_.data(); }
  u32* DepthPlane() { return depth_.data(); }
  const u32* ColorPlane() const { return color_.data(); }
  const u32* DepthPlane() const { return depth_.data(); }
  u32 Color(u32 x, u32 y) const { return color_[Offset(x, y)]; }
  u32 Depth(u32 x, u32 y) const { return depth_[Offset(x, y)]; }

  // Colour as the pixel format stores it: RGB565 keeps 5, 6, 5 bits (widened
  // back to 8 by repeating the top bits) and no alpha; RGB8 keeps no alpha.
  u32 StoredColor(u32 rgba) const;
  u32 StoredDepth(u32 depth) const;
  // Reads alpha as the format provides it (no alpha plane: 255).
  u32 ReadColor(u32 x, u32 y) const;

  // Writes colour channels (colour: R, G, B; alpha: A) as the format stores them.
  void WriteColor(u32 x, u32 y, u32 rgba, bool color, bool alpha);
  void WriteDepth(u32 x, u32 y, u32 depth) { depth_[Offset(x, y)] = StoredDepth(depth); }

 private:
  GXPixelFmt format_ = GX_PF_RGB8_Z24;
  std::vector<u32, GXCacheLineAllocator<u32>> color_;
  std::vector<u32, GXCacheLineAllocator<u32>> depth_;
};
