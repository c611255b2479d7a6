// A reference for the graphics processor: scenes described as plain data,
// drawn either through the GX calls or by a slow, scalar rasteriser written
// here for clarity (double precision, one pixel at a time, no code shared
// with platform/gx beyond its public types). Where the two may rightly
// disagree (a pixel centre within a small distance of an edge, a depth or
// alpha compare on a tie, a nearest texel or mip level picked on a
// boundary), the reference marks the pixel as unsure.
#pragma once

#include <string>
#include <vector>

#include "platform/gx/GXGeometry.h"
#include "platform/gx/GXLighting.h"
#include "platform/gx/GXTexture.h"
#include "platform/gx/GXTransform.h"
#include "platform/gx/gx.h"

struct RefVertex {
  f32 pos[3];
  f32 nrm[3];
  u32 rgba;  // 0xRRGGBBAA
  f32 s, t;
};

struct RefPrimitive {
  GXPrimitive kind;
  std::vector<RefVertex> v;
};

// The texture stage programs the renderer uses.
enum class RefTev {
  kRasterised,  // the lit colour
  kModulate,    // texture x lit colour
  kReplace,     // the texture
  kDecal,       // lit colour mixed towards the texture by its alpha
  kTwoStage,    // texture x constant, then + lit colour x half, doubled
};

struct RefTexture {
  GXTexFmt format = GX_TF_RGBA8;
  u16 width = 8, height = 8;
  GXTexWrapMode wrapS = GX_REPEAT, wrapT = GX_REPEAT;
  GXTexFilter minFilter = GX_LINEAR, magFilter = GX_LINEAR;
  bool mipmap = false;
  f32 maxLod = 0, lodBias = 0;
  std::vector<u8> image;  // tiled, every level
  std::vector<u8> tlut;   // C8: 256 big-endian entries
  GXTlutFmt tlutFormat = GX_TL_RGB565;
};

// The state of one run of primitives.
struct RefDraw {
  bool perspective = true;
  Mtx44 projection = {};
  Mtx view = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  f32 viewport[6] = {0, 0, 64, 64, 0, 1};  // left, top, width, height, near, far

  bool lit = false;
  bool materialFromVertex = true;
  GXColor material = {255, 255, 255, 255};
  GXColor ambient = {0, 0, 0, 0};
  GXDiffuseFn diffFn = GX_DF_CLAMP;
  GXAttnFn attnFn = GX_AF_NONE;
  std::vector<GXLightObj> lights;

  GXCullMode cull = GX_CULL_NONE;
  bool zCompare = true;
  GXCompare zFunc = GX_LEQUAL;
  bool zUpdate = true;
  bool zBeforeTex = true;
  GXCompare alphaComp0 = GX_ALWAYS, alphaComp1 = GX_ALWAYS;
  u8 alphaRef0 = 0, alphaRef1 = 0;
  u32 alphaOp = GX_AOP_AND;
  bool blend = false;
  GXBlendFactor blendSrc = GX_BL_SRCALPHA, blendDst = GX_BL_INVSRCALPHA;
  bool fog = false;
  f32 fogStart = 0, fogEnd = 0, fogNear = 0.1f, fogFar = 100;
  GXColor fogColor = {0, 0, 0, 0};
  u32 scissor[4] = {0, 0, 640, 480};
  u8 lineWidth = 6;
  bool colorUpdate = true, alphaUpdate = true;

  RefTev tev = RefTev::kRasterised;
  GXColor konst = {255, 255, 255, 255};
  RefTexture texture;

  std::vector<RefPrimitive> prims;
};

struct RefScene {
  u32 width = 64, height = 64;
  GXPixelFmt format = GX_PF_RGB8_Z24;
  std::vector<RefDraw> draws;
};

struct RefImage {
  u32 width = 0, height = 0;
  std::vector<u32> color;  // GXPackRGBA
  std::vector<u32> depth;
  std::vector<u8> unsure;  // 1 where the reference allows either result
  // How far the processor's depth may rightly lie from the reference's. Its
  // vertex depths and depth planes are single precision: a few units of the
  // 24-bit depth, more where a plane is steep (its value at the pixel is a
  // sum of large terms) and where clipping made the vertex (z / w of
  // interpolated values that nearly cancel). One step of the 16-bit depth.
  std::vector<u32> depthSlack;
  // How many steps of the format a colour channel may be off: one for a
  // rounding, more where inexact values were multiplied, doubled or blended.
  std::vector<u8> colorSlack;
  u32 At(u32 x, u32 y) const { return color[y * width + x]; }
};

// Draws the scene with the reference rasteriser, from a cleared frame
// (black, alpha 0, far depth).
RefImage RefRender(const RefScene& scene);
// Draws the scene through the GX calls (the processor already initialised)
// and reads back its frame buffer region.
RefImage RefDrawWithGX(const RefScene& scene);

// The frame buffer's w x h region at the origin (the processor idle).
RefImage RefReadFrame(u32 w, u32 h);

// A readable account of the scene, for a failure message.
std::string RefDescribe(const RefScene& scene);

// Writes the image's colour (and, for a difference, the two images' channel
// differences scaled up) as PNG files.
bool RefWritePng(const std::string& path, const RefImage& image);
bool RefWriteDiffPng(const std::string& path, const RefImage& a, const RefImage& b);
// Directory for images written by failing tests (the build's test output).
std::string RefOutputDir();
