// The graphics processor against an outside reference: the sample scenes
// drawn through GX and through Mesa's off-screen software renderer
// (fixed-function GL), compared picture to picture. Built with Mesa where
// the build found it; skipped elsewhere.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/platform/gx/GXScenes.h"
#include "tests/platform/gx/GXTestSupport.h"

#ifdef ZM_HAVE_OSMESA
#include <GL/osmesa.h>

#include "tests/bench/platform/GXBenchSceneGL.h"
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using GXMesaTest = GXTest;

#ifdef ZM_HAVE_OSMESA

// Loads a GX-style matrix (rows, clip depth -w at the near plane to 0 at
// the far one) as a GL one (columns, depth -w to w): GL's z is 2 z + w.
void LoadProjection(const RefDraw& d) {
  GLfloat m[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const f32 v = r == 2 ? 2 * d.projection[2][c] + d.projection[3][c] : d.projection[r][c];
      m[c * 4 + r] = v;
    }
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(m);
}

void SetLights(const RefDraw& d) {
  if (!d.lit) {
    glDisable(GL_LIGHTING);
    return;
  }
  glEnable(GL_LIGHTING);
  // White material, no specular: the lit colour is the clamped sum of the
  // ambient and the lights' diffuse terms, as GX makes it for a white
  // vertex colour. (GX clamps the sum before the vertex colour multiplies
  // it, GL after; with white they agree.)
  const GLfloat white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
  const GLfloat ambient[4] = {d.ambient.r / 255.0f, d.ambient.g / 255.0f, d.ambient.b / 255.0f, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();  // GX lights are placed in camera space
  for (size_t i = 0; i < d.lights.size(); ++i) {
    const GXLightObj& l = d.lights[i];
    const GLenum light = static_cast<GLenum>(GL_LIGHT0 + i);
    glEnable(light);
    const GLfloat color[4] = {l.color.r / 255.0f, l.color.g / 255.0f, l.color.b / 255.0f, 1};
    glLightfv(light, GL_DIFFUSE, color);
    glLightfv(light, GL_AMBIENT, black);
    glLightfv(light, GL_SPECULAR, black);
    // Without attenuation the light stands very far away: a direction.
    const bool directional = d.attnFn != GX_AF_SPOT;
    const GLfloat pos[4] = {l.px, l.py, l.pz, directional ? 0.0f : 1.0f};
    glLightfv(light, GL_POSITION, pos);
    glLightf(light, GL_CONSTANT_ATTENUATION, directional ? 1 : l.k0);
    glLightf(light, GL_LINEAR_ATTENUATION, directional ? 0 : l.k1);
    glLightf(light, GL_QUADRATIC_ATTENUATION, directional ? 0 : l.k2);
  }
}

GLenum GLCompare(GXCompare f) { return GL_NEVER + static_cast<GLenum>(f); }  // same order

GLenum GLPrimitive(GXPrimitive kind) {
  switch (kind) {
    case GX_QUADS:
      return GL_QUADS;
    case GX_TRIANGLESTRIP:
      return GL_TRIANGLE_STRIP;
    case GX_TRIANGLEFAN:
      return GL_TRIANGLE_FAN;
    default:
      return GL_TRIANGLES;
  }
}

// Mesa's renderer keeps a few small blocks of each context to itself after
// the context is gone; the leak checker is told to leave them be.
struct IgnoreMesaLeaks {
#if defined(__SANITIZE_ADDRESS__)
  IgnoreMesaLeaks() { __lsan_disable(); }
  ~IgnoreMesaLeaks() { __lsan_enable(); }
#else
  ~IgnoreMesaLeaks() {}
#endif
};

// The scene through Mesa, rows from the top as in the frame buffer.
RefImage RenderWithMesa(const RefScene& scene) {
  const IgnoreMesaLeaks ignore;
  RefImage out;
  out.width = scene.width;
  out.height = scene.height;
  std::vector<u32> pixels(size_t{scene.width} * scene.height, 0);
  OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
  if (ctx == nullptr || !OSMesaMakeCurrent(ctx, pixels.data(), GL_UNSIGNED_BYTE, static_cast<GLsizei>(scene.width),
                                           static_cast<GLsizei>(scene.height))) {
    if (ctx != nullptr) OSMesaDestroyContext(ctx);
    return out;
  }
  // Memory rows run from the top of the picture, as GX's do; GL still
  // rasterises with y up.
  OSMesaPixelStore(OSMESA_Y_UP, 0);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glShadeModel(GL_SMOOTH);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glHint(GL_FOG_HINT, GL_NICEST);
  GLuint texture = 0;
  for (const RefDraw& d : scene.draws) {
    LoadProjection(d);
    // GX's viewport runs down from the top; GL's up from the bottom.
    glViewport(static_cast<GLint>(d.viewport[0]),
               static_cast<GLint>(static_cast<f32>(scene.height) - d.viewport[1] - d.viewport[3]),
               static_cast<GLsizei>(d.viewport[2]), static_cast<GLsizei>(d.viewport[3]));
    glDepthRange(d.viewport[4], d.viewport[5]);
    SetLights(d);
    GLfloat view[16];
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) view[c * 4 + r] = r < 3 ? d.view[r][c] : (c == 3 ? 1.0f : 0.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view);
    glDisable(GL_CULL_FACE);
    if (d.zCompare) {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GLCompare(d.zFunc));
      glDepthMask(d.zUpdate ? GL_TRUE : GL_FALSE);
    } else {
      glDisable(GL_DEPTH_TEST);
    }
    if (d.blend) {
      glEnable(GL_BLEND);
      const bool additive = d.blendSrc == GX_BL_ONE && d.blendDst == GX_BL_ONE;
      glBlendFunc(additive ? GL_ONE : GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    } else {
      glDisable(GL_BLEND);
    }
    if (d.fog) {
      glEnable(GL_FOG);
      glFogi(GL_FOG_MODE, GL_LINEAR);
      glFogf(GL_FOG_START, d.fogStart);
      glFogf(GL_FOG_END, d.fogEnd);
      const GLfloat color[4] = {d.fogColor.r / 255.0f, d.fogColor.g / 255.0f, d.fogColor.b / 255.0f, 0};
      glFogfv(GL_FOG_COLOR, color);
    } else {
      glDisable(GL_FOG);
    }
    const bool textured = d.tev == RefTev::kModulate;
    if (textured) {
      // The decoded texels of the RGBA8 image, untiled.
      const RefTexture& t = d.texture;
      std::vector<u32> texels(size_t{t.width} * t.height);
      const u32 tilesX = (t.width + 3u) / 4;
      for (u32 y = 0; y < t.height; ++y)
        for (u32 x = 0; x < t.width; ++x) {
          const u8* tile = t.image.data() + ((y / 4) * tilesX + x / 4) * 64;
          const u32 i = (y % 4) * 4 + x % 4;
          texels[y * t.width + x] = GXPackRGBA(tile[2 * i + 1], tile[32 + 2 * i], tile[33 + 2 * i], tile[2 * i]);
        }
      glGenTextures(1, &texture);
      glBindTexture(GL_TEXTURE_2D, texture);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glEnable(GL_TEXTURE_2D);
    } else {
      glDisable(GL_TEXTURE_2D);
    }
    for (const RefPrimitive& p : d.prims) {
      glBegin(GLPrimitive(p.kind));
      for (const RefVertex& v : p.v) {
        glColor4ub(static_cast<GLubyte>(v.rgba >> 24), static_cast<GLubyte>(v.rgba >> 16),
                   static_cast<GLubyte>(v.rgba >> 8), static_cast<GLubyte>(v.rgba));
        glNormal3f(v.nrm[0], v.nrm[1], v.nrm[2]);
        if (textured) glTexCoord2f(v.s, v.t);
        glVertex3f(v.pos[0], v.pos[1], v.pos[2]);
      }
      glEnd();
    }
  }
  glFinish();
  if (texture != 0) glDeleteTextures(1, &texture);
  OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
  OSMesaDestroyContext(ctx);
  // Bytes R, G, B, A in memory: the same packing as GX's pixels.
  out.color = pixels;
  out.depth.assign(pixels.size(), 0);
  out.unsure.assign(pixels.size(), 0);
  return out;
}

struct Difference {
  f64 mean = 0;      // mean absolute difference over the colour channels
  f64 offShare = 0;  // share of pixels with a channel off by more than 2
  f64 farShare = 0;  // share of pixels with a channel off by more than 8
};

// Alpha is left out: GX lights and blends the alpha channel where GL takes
// the material's, and neither frame buffer shows it.
Difference Compare(const RefImage& a, const RefImage& b) {
  Difference d;
  u64 sum = 0;
  u32 off = 0, far = 0;
  for (size_t i = 0; i < a.color.size(); ++i) {
    int worst = 0;
    for (int ch = 0; ch < 3; ++ch) {
      const int diff =
          std::abs(static_cast<int>((a.color[i] >> (8 * ch)) & 255) - static_cast<int>((b.color[i] >> (8 * ch)) & 255));
      sum += static_cast<u64>(diff);
      worst = std::max(worst, diff);
    }
    off += worst > 2 ? 1 : 0;
    far += worst > 8 ? 1 : 0;
  }
  d.mean = static_cast<f64>(sum) / static_cast<f64>(a.color.size() * 3);
  d.offShare = static_cast<f64>(off) / static_cast<f64>(a.color.size());
  d.farShare = static_cast<f64>(far) / static_cast<f64>(a.color.size());
  return d;
}

void Report(const std::string& name, const RefImage& gx, const RefImage& mesa) {
  const std::string base = RefOutputDir() + "/gx_mesa_" + name;
  RefWritePng(base + "_gx.png", gx);
  RefWritePng(base + "_mesa.png", mesa);
  RefWriteDiffPng(base + "_diff.png", gx, mesa);
  ADD_FAILURE() << name << ": images " << base << "_{gx,mesa,diff}.png";
}

// What may differ by design is left out of the pictures: the display copy
// (its Y'CbCr round trip is the processor's alone) by reading the frame
// buffer itself, and pixels along edges that the two rasterisers' sub-pixel
// precision (sixteenths here, finer in Mesa) decides differently by the
// shares below. Colours differ by roundings: within 2 levels but for a few
// pixels, textured ones within 8 (the processor's texture weights and
// modulation truncate, and its texel positions have 8 fraction bits).
TEST_F(GXMesaTest, SampleScenesMatchMesa) {
  for (const GXSampleScene& s : GXSampleScenes()) {
    SCOPED_TRACE(s.name);
    const RefImage mesa = RenderWithMesa(s.scene);
    ASSERT_FALSE(mesa.color.empty()) << "no OSMesa context";
    const RefImage gx = RefDrawWithGX(s.scene);
    const Difference d = Compare(gx, mesa);
    bool textured = false;
    for (const RefDraw& draw : s.scene.draws) textured = textured || draw.tev != RefTev::kRasterised;
    const f64 meanLimit = textured ? 1.0 : 0.25, offLimit = textured ? 0.1 : 0.01;
    EXPECT_LT(d.mean, meanLimit) << "mean absolute difference";
    EXPECT_LT(d.offShare, offLimit) << "share of pixels off by more than 2 levels";
    EXPECT_LT(d.farShare, 0.01) << "share of pixels off by more than 8 levels";
    if (d.mean >= meanLimit || d.offShare >= offLimit || d.farShare >= 0.01) Report(s.name, gx, mesa);
  }
}

// Edges through pixel centres: both rasterisers own a pixel centre on an
// edge by the same rule, so every pixel is covered exactly as often.
TEST_F(GXMesaTest, EdgesThroughPixelCentresCoverTheSamePixels) {
  for (const GXSampleScene& s : GXSampleScenes()) {
    if (s.name != "shared_edges") continue;
    const RefImage mesa = RenderWithMesa(s.scene);
    ASSERT_FALSE(mesa.color.empty());
    const RefImage gx = RefDrawWithGX(s.scene);
    u32 differing = 0;
    for (size_t i = 0; i < gx.color.size(); ++i) differing += (gx.color[i] & 0xFFFFFF) != (mesa.color[i] & 0xFFFFFF);
    EXPECT_EQ(differing, 0u);
    if (differing != 0) Report(s.name, gx, mesa);
  }
}

// The drawing benchmark's split-screen frame, untextured and textured, as
// the processor draws it and as Mesa does from the same scene: the two
// renderers are timed on the same pictures. The frame buffer is read before
// the display copy; the limits are the sample scenes'.
TEST_F(GXMesaTest, BenchmarkSplitScreenFrameMatchesMesa) {
  const IgnoreMesaLeaks ignore;
  std::unique_ptr<gxbench::Scene> scene = gxbench::BuildSplitScreenScene();
  gxbench::SetUpFrame(*scene);
  gxbench::GLSplitScreen gl;
  ASSERT_TRUE(gxbench::GLSplitScreenInit(gl, *scene)) << "no OSMesa context";
  for (const bool textured : {false, true}) {
    SCOPED_TRACE(textured ? "textured" : "untextured");
    // Cleared by a copy, then the four views.
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
    GXCopyDisp(scene->xfb.get(), GX_TRUE);
    for (int view = 0; view < 4; ++view) gxbench::DrawSplitScreenView(*scene, view, textured);
    const RefImage gx = RefReadFrame(gxbench::kFrameWidth, gxbench::kFrameHeight);
    gxbench::GLSplitScreenFrame(gl, *scene, textured);
    RefImage mesa = gx;
    mesa.color = gl.pixels;
    const Difference d = Compare(gx, mesa);
    const f64 meanLimit = textured ? 1.0 : 0.25, offLimit = textured ? 0.1 : 0.01;
    EXPECT_LT(d.mean, meanLimit) << "mean absolute difference";
    EXPECT_LT(d.offShare, offLimit) << "share of pixels off by more than 2 levels";
    EXPECT_LT(d.farShare, 0.01) << "share of pixels off by more than 8 levels";
    if (d.mean >= meanLimit || d.offShare >= offLimit || d.farShare >= 0.01)
      Report(textured ? "bench_split_textured" : "bench_split", gx, mesa);
  }
  gxbench::GLSplitScreenShutdown(gl);
}

#else

TEST_F(GXMesaTest, SampleScenesMatchMesa) { GTEST_SKIP() << "built without OSMesa (libosmesa6-dev)"; }

#endif

}  // namespace
