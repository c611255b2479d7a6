#include "platform/gx/GXRaster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gx/GXTev.h"

namespace {

constexpr s32 kSubBits = 4;  // sub-pixel precision of vertex positions
constexpr s32 kSub = 1 << kSubBits;
constexpr s32 kTileSize = 32;
constexpr s32 kTilesX = (GXEfb::kWidth + kTileSize - 1) / kTileSize;
constexpr s32 kTilesY = (GXEfb::kHeight + kTileSize - 1) / kTileSize;
constexpr f32 kGuardLimit = 8192.0f;  // screen coordinates stay within +-this after clipping
constexpr f32 kDepthMax = static_cast<f32>(GX_MAX_DEPTH);

// What the pixels of a primitive need of the processor's state.
struct PixelState {
  GXRasterState raster;
  GXPixelFmt format;
  GXProjectionType projection;
  f32 p4, p5;            // projection depth terms
  f32 zScale, zOffset;   // window depth = ndc depth x scale + offset
  s32 sx0, sy0, sx1, sy1;  // scissor within the frame buffer, end exclusive
  const GXTevProgram* tev;  // null: the pixel is the rasterised colour
  u32 texMask;              // texture coordinates the stages read
};

// Screen-space vertex: attributes already divided by w.
struct ScreenVertex {
  f32 x, y;  // pixels
  f32 attr[6];  // window depth, 1/w, colour/w
  f32 tex[8][3];  // texture coordinates/w
};
constexpr int kAttrs = 6;

struct Tri {
  s32 minX, minY, maxX, maxY;
  s64 a[3], b[3], c[3];  // edge functions at pixel (x, y): a x + b y + c >= 0 inside
  f32 base[kAttrs], dx[kAttrs], dy[kAttrs];  // attribute planes from the pixel (minX, minY)
  u32 state;
  u32 tex;  // texture coordinate planes (textured states)
  bool perspective;
  f32 flatW;  // w of a triangle whose w is the same at every corner
};

struct Raster {
  std::vector<PixelState> states;
  std::vector<Tri> tris;
  std::vector<u32> bins[kTilesX * kTilesY];
  std::vector<u32> busyTiles;
  std::vector<f32> texPlanes;  // GX_TEX_PLANE_VALUES per coordinate of textured triangles
  std::vector<std::shared_ptr<const GXTevProgram>> programs;  // the textured states' programs

  // Set-up for the current primitive.
  f32 sx = 320, cx = 320, sy = -240, cy = 240;
  f32 guardX = 1, guardY = 1;
  f32 lineWidth = 1;
  GXCullMode cull = GX_CULL_NONE;
};

Raster& R() {
  static Raster raster;
  return raster;
}

// ---- Threads --------------------------------------------------------------

class Pool {
 public:
  void SetThreads(u32 count) { wanted_.store(count); }
  u32 Threads() const {
    const u32 w = wanted_.load();
    if (w != 0) return w;
    const u32 cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
  }

  // Runs job(i) for every i below total, on up to Threads() threads.
  void Run(u32 total, void (*job)(u32)) {
    const u32 threads = std::min(Threads(), total);
    if (threads <= 1) {
      for (u32 i = 0; i < total; ++i) job(i);
      return;
    }
    while (workers_.size() < threads - 1) {
      const u32 index = static_cast<u32>(workers_.size());
      workers_.emplace_back([this, index] { WorkerMain(index); });
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = job;
      total_ = total;
      next_.store(0);
      participants_ = threads - 1;
      finished_ = 0;
      ++jobId_;
    }
    startCv_.notify_all();
    Work(job, total);
    std::unique_lock<std::mutex> lock(mutex_);
    doneCv_.wait(lock, [&] { return finished_ == participants_; });
  }

 private:
  void Work(void (*job)(u32), u32 total) {
    for (u32 i = next_.fetch_add(1); i < total; i = next_.fetch_add(1)) job(i);
  }

  void WorkerMain(u32 index) {
    u64 seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      startCv_.wait(lock, [&] { return jobId_ != seen; });
      seen = jobId_;
      if (index >= participants_) continue;
      void (*job)(u32) = job_;
      const u32 total = total_;
      lock.unlock();
      Work(job, total);
      lock.lock();
      if (++finished_ == participants_) doneCv_.notify_all();
    }
  }

  std::atomic<u32> wanted_{0};
  std::vector<std::thread> workers_;  // never joined: they wait for work until the program ends
  std::mutex mutex_;
  std::condition_variable startCv_, doneCv_;
  u64 jobId_ = 0;
  void (*job_)(u32) = nullptr;
  u32 total_ = 0;
  std::atomic<u32> next_{0};
  u32 participants_ = 0;
  u32 finished_ = 0;
};

// Lives for the whole program (its threads may still wait at exit).
Pool& ThreadPool() {
  static Pool* pool = new Pool;
  return *pool;
}

// ---- Pixels ---------------------------------------------------------------

[[gnu::always_inline]] inline bool Compare(GXCompare func, u32 a, u32 b) {
  switch (func) {
    case GX_NEVER:
      return false;
    case GX_LESS:
      return a < b;
    case GX_EQUAL:
      return a == b;
    case GX_LEQUAL:
      return a <= b;
    case GX_GREATER:
      return a > b;
    case GX_NEQUAL:
      return a != b;
    case GX_GEQUAL:
      return a >= b;
    default:
      return true;
  }
}

[[gnu::always_inline]] inline bool AlphaPasses(const GXRasterState& r, u32 alpha) {
  const bool a = Compare(r.alphaComp0, alpha, r.alphaRef0);
  const bool b = Compare(r.alphaComp1, alpha, r.alphaRef1);
  switch (static_cast<u32>(r.alphaOp)) {
    case 0:
      return a && b;
    case 1:
      return a || b;
    case 2:
      return a != b;
    default:
      return a == b;
  }
}

[[gnu::always_inline]] inline u32 BlendFactor(u32 factor, bool sourceSide, const u32* src, const u32* dst, u32 channel) {
  const u32 other = sourceSide ? dst[channel] : src[channel];
  switch (factor) {
    case GX_BL_ZERO:
      return 0;
    case GX_BL_ONE:
      return 255;
    case GX_BL_DSTCLR:
      return other;
    case GX_BL_INVDSTCLR:
      return 255 - other;
    case GX_BL_SRCALPHA:
      return src[3];
    case GX_BL_INVSRCALPHA:
      return 255 - src[3];
    case GX_BL_DSTALPHA:
      return dst[3];
    default:
      return 255 - dst[3];
  }
}

[[gnu::always_inline]] inline u32 Blend(const GXRasterState& r, u32 srcColor, u32 dstColor) {
  const u32 src[4] = {GXRed(srcColor), GXGreen(srcColor), GXBlue(srcColor), GXAlpha(srcColor)};
  const u32 dst[4] = {GXRed(dstColor), GXGreen(dstColor), GXBlue(dstColor), GXAlpha(dstColor)};
  u32 out[4];
  if (r.blendSrc == GX_BL_SRCALPHA && r.blendDst == GX_BL_INVSRCALPHA) {
    // The usual alpha blend, as the general form computes it.
    const u32 a = src[3], ia = 255 - a;
    for (u32 ch = 0; ch < 4; ++ch) out[ch] = (src[ch] * a + dst[ch] * ia + 127) / 255;
    return GXPackRGBA(out[0], out[1], out[2], out[3]);
  }
  for (u32 ch = 0; ch < 4; ++ch) {
    const u32 sf = BlendFactor(r.blendSrc, true, src, dst, ch);
    const u32 df = BlendFactor(r.blendDst, false, src, dst, ch);
    out[ch] = std::min<u32>(255, (src[ch] * sf + dst[ch] * df + 127) / 255);
  }
  return GXPackRGBA(out[0], out[1], out[2], out[3]);
}

[[gnu::always_inline]] inline u32 ToChannel(f32 v) {
  // Branch-free clamp; the planes never give NaN.
  return static_cast<u32>(std::min(std::max(v, 0.0f), 255.0f) + 0.5f);
}

// The pixel's colour before fog and blending. The texture stages take the
// rasterised channel colour here.
[[gnu::always_inline]] inline u32 GXRasterShade(const f32 channel[4]) {
  return GXPackRGBA(ToChannel(channel[0]), ToChannel(channel[1]), ToChannel(channel[2]),
                    ToChannel(channel[3]));
}

// Eye distance of a pixel: w for a perspective projection, the window depth
// taken back through the viewport and projection for an orthographic one.
[[gnu::always_inline]] inline f32 EyeDistance(const PixelState& s, f32 windowZ, f32 w) {
  if (s.projection == GX_PERSPECTIVE) return w;
  if (s.zScale == 0.0f || s.p4 == 0.0f) return 0.0f;
  const f32 ndc = (windowZ - s.zOffset) / s.zScale;
  return (s.p5 - ndc) / s.p4;
}

[[gnu::always_inline]] inline u32 Fog(const GXRasterState& r, u32 color, f32 distance) {
  const f32 range = r.fogEndZ - r.fogStartZ;
  f32 f = range != 0.0f ? (distance - r.fogStartZ) / range : (distance >= r.fogEndZ ? 1.0f : 0.0f);
  f = std::clamp(f, 0.0f, 1.0f);
  const f32 fog[3] = {static_cast<f32>(r.fogColor.r), static_cast<f32>(r.fogColor.g),
                      static_cast<f32>(r.fogColor.b)};
  const f32 c[3] = {static_cast<f32>(GXRed(color)), static_cast<f32>(GXGreen(color)),
                    static_cast<f32>(GXBlue(color))};
  return GXPackRGBA(ToChannel(c[0] + (fog[0] - c[0]) * f), ToChannel(c[1] + (fog[1] - c[1]) * f),
                    ToChannel(c[2] + (fog[2] - c[2]) * f), GXAlpha(color));
}

template <bool kPerspective, bool kFog, bool kBlend, bool kTextured>
void DrawTriangleInTile(const Tri& t, const PixelState& s, GXEfb& efb, s32 tx0, s32 ty0, s32 tx1, s32 ty1) {
  const s32 x0 = std::max(t.minX, tx0), x1 = std::min(t.maxX + 1, tx1);
  const s32 y0 = std::max(t.minY, ty0), y1 = std::min(t.maxY + 1, ty1);
  if (x0 >= x1 || y0 >= y1) return;
  const GXRasterState& r = s.raster;
  const bool zTest = r.zCompare;
  const bool zWrite = r.zCompare && r.zUpdate;
  const bool zEarly = r.zCompareBeforeTex;
  const bool alphaTest = !(r.alphaComp0 == GX_ALWAYS && r.alphaComp1 == GX_ALWAYS && r.alphaOp == GX_AOP_AND);
  const bool short16 = s.format == GX_PF_RGB565_Z16;
  const u32 writeMask = (r.colorUpdate ? 0x00FFFFFFu : 0u) | (r.alphaUpdate ? 0xFF000000u : 0u);
  u32* colorPlane = efb.ColorPlane();
  u32* depthPlane = efb.DepthPlane();

  for (s32 y = y0; y < y1; ++y) {
    s64 e0 = t.a[0] * x0 + t.b[0] * y + t.c[0];
    s64 e1 = t.a[1] * x0 + t.b[1] * y + t.c[1];
    s64 e2 = t.a[2] * x0 + t.b[2] * y + t.c[2];
    const f32 fy = static_cast<f32>(y - t.minY);
    f32 row[kAttrs];
    for (int i = 0; i < kAttrs; ++i) row[i] = t.base[i] + t.dy[i] * fy;
    u32* colorRow = colorPlane + y * GXEfb::kWidth;
    u32* depthRow = depthPlane + y * GXEfb::kWidth;
    bool inside = false;  // a triangle covers one run of each row
    for (s32 x = x0; x < x1; ++x, e0 += t.a[0], e1 += t.a[1], e2 += t.a[2]) {
      if ((e0 | e1 | e2) < 0) {
        if (inside) break;
        continue;
      }
      inside = true;
      const f32 fx = static_cast<f32>(x - t.minX);
      const f32 zf = row[0] + t.dx[0] * fx;
      u32 z = zf <= 0.0f ? 0u : zf >= kDepthMax ? GX_MAX_DEPTH : static_cast<u32>(zf + 0.5f);
      if (short16) z = efb.StoredDepth(z);
      u32& depth = depthRow[x];
      if (zTest && zEarly) {
        if (!Compare(r.zFunc, z, depth)) continue;
        if (zWrite) depth = z;
      }
      f32 w = t.flatW;
      f32 channel[4];
      if (kPerspective) {
        w = 1.0f / (row[1] + t.dx[1] * fx);
        for (int i = 0; i < 4; ++i) channel[i] = (row[2 + i] + t.dx[2 + i] * fx) * w;
      } else {
        for (int i = 0; i < 4; ++i) channel[i] = row[2 + i] + t.dx[2 + i] * fx;
      }
      u32 color = GXRasterShade(channel);
      if (kTextured) color = GXTevShadeAt(*s.tev, R().texPlanes.data() + t.tex, color, fx, static_cast<f32>(y - t.minY));
      if (alphaTest && !AlphaPasses(r, GXAlpha(color))) continue;
      if (zTest && !zEarly) {
        if (!Compare(r.zFunc, z, depth)) continue;
        if (zWrite) depth = z;
      }
      if (kFog) color = Fog(r, color, EyeDistance(s, zf, w));
      u32& dst = colorRow[x];
      if (kBlend) color = Blend(r, color, dst | 0xFF000000u);
      if (short16) color = efb.StoredColor(color);
      dst = (dst & ~writeMask) | (color & writeMask);
    }
  }
}

using TileDrawFn = void (*)(const Tri&, const PixelState&, GXEfb&, s32, s32, s32, s32);

template <int kIndex>
constexpr TileDrawFn TileDrawAt() {
  return &DrawTriangleInTile<(kIndex & 1) != 0, (kIndex & 2) != 0, (kIndex & 4) != 0, (kIndex & 8) != 0>;
}
constexpr TileDrawFn kTileDraw[16] = {TileDrawAt<0>(),  TileDrawAt<1>(),  TileDrawAt<2>(),  TileDrawAt<3>(),
                                      TileDrawAt<4>(),  TileDrawAt<5>(),  TileDrawAt<6>(),  TileDrawAt<7>(),
                                      TileDrawAt<8>(),  TileDrawAt<9>(),  TileDrawAt<10>(), TileDrawAt<11>(),
                                      TileDrawAt<12>(), TileDrawAt<13>(), TileDrawAt<14>(), TileDrawAt<15>()};

void DrawTile(u32 busyIndex) {
  Raster& ras = R();
  const u32 tile = ras.busyTiles[busyIndex];
  const s32 tx0 = static_cast<s32>(tile % kTilesX) * kTileSize;
  const s32 ty0 = static_cast<s32>(tile / kTilesX) * kTileSize;
  const s32 tx1 = std::min<s32>(tx0 + kTileSize, GXEfb::kWidth);
  const s32 ty1 = std::min<s32>(ty0 + kTileSize, GXEfb::kHeight);
  GXEfb& efb = GXHostGpuState().efb;
  for (const u32 index : ras.bins[tile]) {
    const Tri& t = ras.tris[index];
    const PixelState& st = ras.states[t.state];
    const int variant = (t.perspective ? 1 : 0) | (st.raster.fogType != GX_FOG_NONE ? 2 : 0) |
                        (st.raster.blendMode == GX_BM_BLEND ? 4 : 0) | (st.tev != nullptr ? 8 : 0);
    kTileDraw[variant](t, st, efb, tx0, ty0, tx1, ty1);
  }
}

// ---- Set-up -----------------------------------------------------------------

// A screen coordinate in sub-pixel units, rounded half away from zero.
s64 Snap(f32 v) {
  const f32 scaled = v * kSub;
  return static_cast<s64>(scaled + (scaled >= 0.0f ? 0.5f : -0.5f));
}

s32 FloorDiv(s64 a, s64 b) { return static_cast<s32>(a >= 0 ? a / b : -((-a + b - 1) / b)); }

bool ToScreen(const Raster& ras, const PixelState& st, const GXRasterVertex& v, ScreenVertex& out) {
  if (!(v.w > 0.0f)) return false;
  const f32 iw = 1.0f / v.w;
  out.x = v.x * iw * ras.sx + ras.cx;
  out.y = v.y * iw * ras.sy + ras.cy;
  out.attr[0] = v.z * iw * st.zScale + st.zOffset;
  out.attr[1] = iw;
  for (int i = 0; i < 4; ++i) out.attr[2 + i] = v.color[i] * iw;
  for (u32 mask = st.texMask; mask != 0; mask &= mask - 1) {
    const int c = __builtin_ctz(mask);
    for (int k = 0; k < 3; ++k) out.tex[c][k] = v.tex[c][k] * iw;
  }
  return std::fabs(out.x) <= kGuardLimit && std::fabs(out.y) <= kGuardLimit;
}

void SetupScreenTriangle(const ScreenVertex& v0, const ScreenVertex& v1in, const ScreenVertex& v2in,
                         bool cullable) {
  Raster& ras = R();
  const PixelState& st = ras.states.back();
  const s64 fx[3] = {Snap(v0.x), Snap(v1in.x), Snap(v2in.x)};
  const s64 fy[3] = {Snap(v0.y), Snap(v1in.y), Snap(v2in.y)};
  const s64 area = (fx[1] - fx[0]) * (fy[2] - fy[0]) - (fx[2] - fx[0]) * (fy[1] - fy[0]);
  if (area == 0) return;
  if (cullable) {
    // Positive area runs clockwise on the screen (y down): a front face.
    if (ras.cull == GX_CULL_ALL) return;
    if (ras.cull == GX_CULL_FRONT && area > 0) return;
    if (ras.cull == GX_CULL_BACK && area < 0) return;
  }
  const ScreenVertex* v[3] = {&v0, &v1in, &v2in};
  s64 X[3] = {fx[0], fx[1], fx[2]}, Y[3] = {fy[0], fy[1], fy[2]};
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
  }

  // Pixels whose centres lie within the bounding box, inside the scissor.
  const s64 minFx = std::min({X[0], X[1], X[2]}), maxFx = std::max({X[0], X[1], X[2]});
  const s64 minFy = std::min({Y[0], Y[1], Y[2]}), maxFy = std::max({Y[0], Y[1], Y[2]});
  Tri t;
  t.minX = std::max(FloorDiv(minFx - kSub / 2 + kSub - 1, kSub), st.sx0);
  t.maxX = std::min(FloorDiv(maxFx - kSub / 2, kSub), st.sx1 - 1);
  t.minY = std::max(FloorDiv(minFy - kSub / 2 + kSub - 1, kSub), st.sy0);
  t.maxY = std::min(FloorDiv(maxFy - kSub / 2, kSub), st.sy1 - 1);
  if (t.minX > t.maxX || t.minY > t.maxY) return;

  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    const s64 A = -(Y[j] - Y[i]), B = X[j] - X[i];
    const s64 C = -A * X[i] - B * Y[i];
    // Top-left rule: pixel centres on a left or top edge belong to the triangle.
    const bool topLeft = A > 0 || (A == 0 && B > 0);
    t.a[i] = A * kSub;
    t.b[i] = B * kSub;
    t.c[i] = C + (A + B) * (kSub / 2) - (topLeft ? 0 : 1);
  }

  // Attribute planes over the snapped positions.
  const f64 x0 = static_cast<f64>(X[0]) / kSub, y0 = static_cast<f64>(Y[0]) / kSub;
  const f64 dx1 = static_cast<f64>(X[1]) / kSub - x0, dy1 = static_cast<f64>(Y[1]) / kSub - y0;
  const f64 dx2 = static_cast<f64>(X[2]) / kSub - x0, dy2 = static_cast<f64>(Y[2]) / kSub - y0;
  const f64 inv = 1.0 / (dx1 * dy2 - dx2 * dy1);
  const f64 ox = t.minX + 0.5 - x0, oy = t.minY + 0.5 - y0;
  const auto plane = [&](f64 a0, f64 a1, f64 a2, f32& base, f32& ddxOut, f32& ddyOut) {
    const f64 d1 = a1 - a0, d2 = a2 - a0;
    const f64 ddx = (d1 * dy2 - d2 * dy1) * inv;
    const f64 ddy = (d2 * dx1 - d1 * dx2) * inv;
    ddxOut = static_cast<f32>(ddx);
    ddyOut = static_cast<f32>(ddy);
    base = static_cast<f32>(a0 + ddx * ox + ddy * oy);
  };
  for (int i = 0; i < kAttrs; ++i) plane(v[0]->attr[i], v[1]->attr[i], v[2]->attr[i], t.base[i], t.dx[i], t.dy[i]);
  t.tex = 0;
  if (st.tev != nullptr) {
    t.tex = static_cast<u32>(ras.texPlanes.size());
    ras.texPlanes.resize(t.tex + GX_TEX_PLANE_VALUES * static_cast<u32>(__builtin_popcount(st.texMask)));
    f32* tp = ras.texPlanes.data() + t.tex;
    for (u32 mask = st.texMask; mask != 0; mask &= mask - 1, tp += GX_TEX_PLANE_VALUES) {
      const int c = __builtin_ctz(mask);
      for (int k = 0; k < 3; ++k) plane(v[0]->tex[c][k], v[1]->tex[c][k], v[2]->tex[c][k], tp[k], tp[3 + k], tp[6 + k]);
    }
  }
  t.flatW = 1.0f;
  t.perspective = !(v[0]->attr[1] == v[1]->attr[1] && v[0]->attr[1] == v[2]->attr[1]);
  if (!t.perspective) {
    // Constant w: colours interpolate as they are.
    const f32 w = 1.0f / v[0]->attr[1];
    t.flatW = w;
    for (int i = 2; i < kAttrs; ++i) {
      t.base[i] *= w;
      t.dx[i] *= w;
      t.dy[i] *= w;
    }
  }
  t.state = static_cast<u32>(ras.states.size() - 1);

  const u32 index = static_cast<u32>(ras.tris.size());
  ras.tris.push_back(t);
  for (s32 ty = t.minY / kTileSize; ty <= t.maxY / kTileSize; ++ty) {
    for (s32 tx = t.minX / kTileSize; tx <= t.maxX / kTileSize; ++tx) {
      std::vector<u32>& bin = ras.bins[ty * kTilesX + tx];
      if (bin.empty()) ras.busyTiles.push_back(static_cast<u32>(ty * kTilesX + tx));
      bin.push_back(index);
    }
  }
}

// ---- Clipping ---------------------------------------------------------------

// Clip planes: near (z >= -w), far (z <= 0) and a guard band in x and y.
constexpr int kPlanes = 6;

f32 PlaneDistance(const Raster& ras, const GXRasterVertex& v, int plane) {
  switch (plane) {
    case 0:
      return v.z + v.w;
    case 1:
      return -v.z;
    case 2:
      return ras.guardX * v.w - v.x;
    case 3:
      return ras.guardX * v.w + v.x;
    case 4:
      return ras.guardY * v.w - v.y;
    default:
      return ras.guardY * v.w + v.y;
  }
}

u32 OutCode(const Raster& ras, const GXRasterVertex& v) {
  u32 code = 0;
  for (int p = 0; p < kPlanes; ++p) {
    if (PlaneDistance(ras, v, p) < 0.0f) code |= 1u << p;
  }
  return code;
}

GXRasterVertex Lerp(const GXRasterVertex& a, const GXRasterVertex& b, f32 t) {
  GXRasterVertex out;
  out.x = a.x + (b.x - a.x) * t;
  out.y = a.y + (b.y - a.y) * t;
  out.z = a.z + (b.z - a.z) * t;
  out.w = a.w + (b.w - a.w) * t;
  for (int i = 0; i < 4; ++i) out.color[i] = a.color[i] + (b.color[i] - a.color[i]) * t;
  // The texture coordinates the vertices carry (those the stages read).
  for (u32 mask = GXRasterTexCoordMask(); mask != 0; mask &= mask - 1) {
    const int c = __builtin_ctz(mask);
    for (int k = 0; k < 3; ++k) out.tex[c][k] = a.tex[c][k] + (b.tex[c][k] - a.tex[c][k]) * t;
  }
  return out;
}

// Clips a convex polygon against the planes in `mask`; returns its new size.
int ClipPolygon(const Raster& ras, GXRasterVertex* poly, int n, u32 mask, GXRasterVertex* scratch) {
  for (int p = 0; p < kPlanes && n > 0; ++p) {
    if ((mask & (1u << p)) == 0) continue;
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const GXRasterVertex& a = poly[i];
      const GXRasterVertex& b = poly[(i + 1) % n];
      const f32 da = PlaneDistance(ras, a, p), db = PlaneDistance(ras, b, p);
      if (da >= 0.0f) scratch[m++] = a;
      if ((da >= 0.0f) != (db >= 0.0f)) scratch[m++] = Lerp(a, b, da / (da - db));
    }
    std::copy(scratch, scratch + m, poly);
    n = m;
  }
  return n;
}

}  // namespace

void GXRasterBeginPrimitive(const GXVertexUnitState& s) {
  Raster& ras = R();
  const GXGpuState& gpu = GXHostGpuState();
  PixelState st;
  std::memset(static_cast<void*>(&st), 0, sizeof st);
  std::memcpy(&st.raster, &gpu.raster, sizeof st.raster);
  st.format = gpu.efb.Format();
  st.projection = s.projection.type;
  st.p4 = s.projection.p[4];
  st.p5 = s.projection.p[5];
  const GXViewport& vp = s.viewport;
  st.zScale = (vp.farZ - vp.nearZ) * kDepthMax;
  st.zOffset = vp.farZ * kDepthMax;
  const GXRect& sc = gpu.raster.scissor;
  st.sx0 = static_cast<s32>(std::min<u32>(sc.left, GXEfb::kWidth));
  st.sy0 = static_cast<s32>(std::min<u32>(sc.top, GXEfb::kHeight));
  st.sx1 = static_cast<s32>(std::min<u64>(u64{sc.left} + sc.width, GXEfb::kWidth));
  st.sy1 = static_cast<s32>(std::min<u64>(u64{sc.top} + sc.height, GXEfb::kHeight));
  std::shared_ptr<const GXTevProgram> program = GXTevCurrentProgram();
  if (program->kind != GXTevProgram::Kind::kRasterised) {
    st.tev = program.get();
    st.texMask = program->coordMask;
  }
  if (ras.states.empty() || std::memcmp(&ras.states.back(), &st, sizeof st) != 0) {
    ras.states.push_back(st);
    if (st.tev != nullptr && (ras.programs.empty() || ras.programs.back().get() != st.tev))
      ras.programs.push_back(std::move(program));
  }

  ras.sx = vp.width * 0.5f;
  ras.cx = vp.left + vp.width * 0.5f;
  ras.sy = -vp.height * 0.5f;
  ras.cy = vp.top + vp.height * 0.5f;
  // Guard band: clip-space x / w and y / w limits that keep screen
  // coordinates within the fixed-point range.
  auto guard = [](f32 half, f32 centre) {
    const f32 h = std::fabs(half);
    if (!(h > 0.0f)) return 1.0f;
    return std::max(1.0f, (kGuardLimit * 0.5f - std::fabs(centre)) / h);
  };
  ras.guardX = guard(ras.sx, ras.cx);
  ras.guardY = guard(ras.sy, ras.cy);
  ras.lineWidth = gpu.raster.lineWidth / 6.0f;
  ras.cull = gpu.raster.cullMode;
}

void GXRasterTriangle(const GXRasterVertex& a, const GXRasterVertex& b, const GXRasterVertex& c) {
  Raster& ras = R();
  if (ras.states.empty()) return;
  const PixelState& st = ras.states.back();
  const u32 ca = OutCode(ras, a), cb = OutCode(ras, b), cc = OutCode(ras, c);
  if ((ca & cb & cc) != 0) return;
  ScreenVertex s[3];
  if ((ca | cb | cc) == 0) {
    if (ToScreen(ras, st, a, s[0]) && ToScreen(ras, st, b, s[1]) && ToScreen(ras, st, c, s[2]))
      SetupScreenTriangle(s[0], s[1], s[2], true);
    return;
  }
  GXRasterVertex poly[12] = {a, b, c};
  GXRasterVertex scratch[12];
  const int n = ClipPolygon(ras, poly, 3, ca | cb | cc, scratch);
  if (n < 3) return;
  ScreenVertex screen[12];
  for (int i = 0; i < n; ++i) {
    if (!ToScreen(ras, st, poly[i], screen[i])) return;
  }
  for (int i = 1; i + 1 < n; ++i) SetupScreenTriangle(screen[0], screen[i], screen[i + 1], true);
}

void GXRasterLine(const GXRasterVertex& a, const GXRasterVertex& b) {
  Raster& ras = R();
  if (ras.states.empty()) return;
  const PixelState& st = ras.states.back();
  GXRasterVertex p = a, q = b;
  const u32 ca = OutCode(ras, a), cb = OutCode(ras, b);
  if ((ca & cb) != 0) return;
  for (int plane = 0; plane < kPlanes; ++plane) {
    if (((ca | cb) & (1u << plane)) == 0) continue;
    const f32 dp = PlaneDistance(ras, p, plane), dq = PlaneDistance(ras, q, plane);
    if (dp < 0.0f && dq < 0.0f) return;
    if (dp < 0.0f) p = Lerp(p, q, dp / (dp - dq));
    if (dq < 0.0f) q = Lerp(q, p, dq / (dq - dp));
  }
  ScreenVertex s0, s1;
  if (!ToScreen(ras, st, p, s0) || !ToScreen(ras, st, q, s1)) return;
  const f32 dx = s1.x - s0.x, dy = s1.y - s0.y;
  if (dx == 0.0f && dy == 0.0f) return;
  // Widened across its minor axis: half the width on each side.
  const f32 half = ras.lineWidth * 0.5f;
  const bool xMajor = std::fabs(dx) >= std::fabs(dy);
  const f32 ox = xMajor ? 0.0f : half, oy = xMajor ? half : 0.0f;
  ScreenVertex c[4] = {s0, s0, s1, s1};
  c[0].x -= ox;
  c[0].y -= oy;
  c[1].x += ox;
  c[1].y += oy;
  c[2].x += ox;
  c[2].y += oy;
  c[3].x -= ox;
  c[3].y -= oy;
  SetupScreenTriangle(c[0], c[1], c[2], false);
  SetupScreenTriangle(c[0], c[2], c[3], false);
}

void GXRasterFlush() {
  Raster& ras = R();
  if (!ras.busyTiles.empty()) {
    ThreadPool().Run(static_cast<u32>(ras.busyTiles.size()), &DrawTile);
    for (const u32 tile : ras.busyTiles) ras.bins[tile].clear();
    ras.busyTiles.clear();
  }
  ras.tris.clear();
  ras.texPlanes.clear();
  // Keep the state in force for primitives that continue after the flush,
  // and its program.
  if (ras.states.size() > 1) ras.states.erase(ras.states.begin(), ras.states.end() - 1);
  if (ras.programs.size() > 1) ras.programs.erase(ras.programs.begin(), ras.programs.end() - 1);
}

u32 GXRasterTexCoordMask() {
  const Raster& ras = R();
  return ras.states.empty() ? 0 : ras.states.back().texMask;
}

void GXRasterReset() {
  Raster& ras = R();
  for (auto& bin : ras.bins) bin.clear();
  ras.busyTiles.clear();
  ras.tris.clear();
  ras.texPlanes.clear();
  ras.states.clear();
  ras.programs.clear();
}

void HostGXSetRasterThreads(u32 count) { ThreadPool().SetThreads(count); }
u32 HostGXRasterThreads() { return ThreadPool().Threads(); }

void GXHostFlushDrawing() { GXRasterFlush(); }
