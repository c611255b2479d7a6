// The split-screen frame of GXBenchScene.h through Mesa's off-screen
// software renderer (fixed-function GL): the same grid, texture, lights,
// fog, blending and quads, cleared and read back each frame. Only for
// builds that found the renderer (ZM_HAVE_OSMESA).
#pragma once

#include <GL/osmesa.h>

#include <vector>

#include "tests/bench/platform/GXBenchScene.h"

namespace gxbench {

struct GLSplitScreen {
  OSMesaContext context = nullptr;
  std::vector<u32> pixels;    // what the renderer draws into, rows from the top
  std::vector<u32> readBack;  // the frame read back, as the display copy takes it
  std::vector<u16> indices;
  std::vector<f32> quadPositions, quadTexcoords;
  std::vector<u8> quadColors;
  GLuint texture = 0;
  // The grid's vertices (positions, normals, colours, texture coordinates
  // one after the other) and indices in buffers of the renderer's own, as
  // the processor calls the grid from a display list.
  GLuint gridVertices = 0, gridIndices = 0;
  size_t normalsAt = 0, colorsAt = 0, texcoordsAt = 0;
  // The buffer calls, looked up in the renderer.
  PFNGLGENBUFFERSPROC genBuffers = nullptr;
  PFNGLDELETEBUFFERSPROC deleteBuffers = nullptr;
  PFNGLBINDBUFFERPROC bindBuffer = nullptr;
  PFNGLBUFFERDATAPROC bufferData = nullptr;
  PFNGLBUFFERSUBDATAPROC bufferSubData = nullptr;
};

template <typename Fn>
bool GLLookUp(Fn* fn, const char* name) {
  *fn = reinterpret_cast<Fn>(OSMesaGetProcAddress(name));
  return *fn != nullptr;
}

// GL's colour from a GX one, alpha as given.
inline void GLColor(const GXColor& c, f32 alpha, GLfloat out[4]) {
  out[0] = c.r / 255.0f;
  out[1] = c.g / 255.0f;
  out[2] = c.b / 255.0f;
  out[3] = alpha;
}

// A context on a 640 x 480 RGBA frame with 24-bit depth, the texture and
// the quads' colours; false when the renderer cannot make one.
inline bool GLSplitScreenInit(GLSplitScreen& gl, const Scene& s) {
  gl.pixels.assign(size_t{kFrameWidth} * kFrameHeight, 0);
  gl.readBack.assign(gl.pixels.size(), 0);
  gl.context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
  if (gl.context == nullptr) return false;
  if (!OSMesaMakeCurrent(gl.context, gl.pixels.data(), GL_UNSIGNED_BYTE, kFrameWidth, kFrameHeight)) {
    OSMesaDestroyContext(gl.context);
    gl.context = nullptr;
    return false;
  }
  // Memory rows run from the top of the picture, as the processor's do; GL
  // still rasterises with y up.
  OSMesaPixelStore(OSMESA_Y_UP, 0);
  gl.indices = GridIndices();
  for (int i = 0; i < kQuads; ++i) {
    for (int k = 0; k < 4; ++k) {
      const u32 c = s.quadColors[i];
      gl.quadColors.insert(gl.quadColors.end(), {static_cast<u8>(c >> 24), static_cast<u8>(c >> 16),
                                                 static_cast<u8>(c >> 8), static_cast<u8>(c)});
    }
  }
  gl.quadPositions.resize(size_t{kQuads} * 4 * 3);
  gl.quadTexcoords.resize(size_t{kQuads} * 4 * 2);
  std::vector<u32> texels(256 * 256);
  for (u32 y = 0; y < 256; ++y) {
    for (u32 x = 0; x < 256; ++x) {
      const u32 t = TexelAt(x, y);
      const u8 bytes[4] = {static_cast<u8>(t >> 24), static_cast<u8>(t >> 16), static_cast<u8>(t >> 8),
                           static_cast<u8>(t)};
      std::memcpy(&texels[y * 256 + x], bytes, 4);
    }
  }
  glGenTextures(1, &gl.texture);
  glBindTexture(GL_TEXTURE_2D, gl.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glShadeModel(GL_SMOOTH);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glHint(GL_FOG_HINT, GL_NICEST);
  glEnable(GL_SCISSOR_TEST);
  // Back faces are culled: the processor's front faces are GL's back ones
  // once its rows, which run down, are GL's, which run up.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  // The vertex colour is the material, lit as the processor lights it.
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  const GLfloat black[4] = {0, 0, 0, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
  GLfloat ambient[4];
  GLColor(kAmbient, 1, ambient);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  GLfloat fog[4];
  GLColor(kFogColor, 0, fog);
  glFogfv(GL_FOG_COLOR, fog);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  if (!GLLookUp(&gl.genBuffers, "glGenBuffers") || !GLLookUp(&gl.deleteBuffers, "glDeleteBuffers") ||
      !GLLookUp(&gl.bindBuffer, "glBindBuffer") || !GLLookUp(&gl.bufferData, "glBufferData") ||
      !GLLookUp(&gl.bufferSubData, "glBufferSubData")) {
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(gl.context);
    gl.context = nullptr;
    return false;
  }
  const size_t positions = s.positions.size() * sizeof(f32), normals = s.normals.size() * sizeof(f32);
  const size_t colors = s.colors.size() * sizeof(u32), texcoords = s.texcoords.size() * sizeof(f32);
  gl.normalsAt = positions;
  gl.colorsAt = gl.normalsAt + normals;
  gl.texcoordsAt = gl.colorsAt + colors;
  gl.genBuffers(1, &gl.gridVertices);
  gl.bindBuffer(GL_ARRAY_BUFFER, gl.gridVertices);
  gl.bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(gl.texcoordsAt + texcoords), nullptr, GL_STATIC_DRAW);
  gl.bufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(positions), s.positions.data());
  gl.bufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(gl.normalsAt), static_cast<GLsizeiptr>(normals),
                   s.normals.data());
  gl.bufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(gl.colorsAt), static_cast<GLsizeiptr>(colors),
                   s.colors.data());
  gl.bufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(gl.texcoordsAt), static_cast<GLsizeiptr>(texcoords),
                   s.texcoords.data());
  gl.bindBuffer(GL_ARRAY_BUFFER, 0);
  gl.genBuffers(1, &gl.gridIndices);
  gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl.gridIndices);
  gl.bufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(gl.indices.size() * sizeof(u16)), gl.indices.data(),
                GL_STATIC_DRAW);
  gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  return true;
}

inline void GLSplitScreenShutdown(GLSplitScreen& gl) {
  if (gl.context == nullptr) return;
  glDeleteTextures(1, &gl.texture);
  gl.deleteBuffers(1, &gl.gridVertices);
  gl.deleteBuffers(1, &gl.gridIndices);
  OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
  OSMesaDestroyContext(gl.context);
  gl.context = nullptr;
}

// One view: projection, viewport, scissor, lights; the grid, then the quads.
inline void GLSplitScreenView(GLSplitScreen& gl, const Scene& s, int view, bool textured) {
  const ViewLook& look = kSplitScreenLook;
  f32 rect[4];
  ViewRect(view, rect);
  const GLint left = static_cast<GLint>(rect[0]);
  const GLint bottom = static_cast<GLint>(static_cast<f32>(kFrameHeight) - rect[1] - rect[3]);
  glViewport(left, bottom, static_cast<GLsizei>(rect[2]), static_cast<GLsizei>(rect[3]));
  glScissor(left, bottom, static_cast<GLsizei>(rect[2]), static_cast<GLsizei>(rect[3]));
  // The processor's projection takes depth from -w at the near plane to 0
  // at the far one, GL's from -w to w: GL's z row is twice it plus w's.
  Mtx44 proj;
  ViewProjection(proj);
  GLfloat m[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[c * 4 + r] = r == 2 ? 2 * proj[2][c] + proj[3][c] : proj[r][c];
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(m);

  // The lights in camera space.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  ViewLight lights[3];
  ViewLights(s.view[view], look, lights);
  const GLfloat black[4] = {0, 0, 0, 1};
  for (int i = 0; i < 3; ++i) {
    const ViewLight& l = lights[i];
    const GLenum light = static_cast<GLenum>(GL_LIGHT0 + i);
    GLfloat color[4];
    GLColor(l.color, 1, color);
    glLightfv(light, GL_DIFFUSE, color);
    glLightfv(light, GL_AMBIENT, black);
    glLightfv(light, GL_SPECULAR, black);
    const GLfloat pos[4] = {l.directional ? -l.v.x : l.v.x, l.directional ? -l.v.y : l.v.y,
                            l.directional ? -l.v.z : l.v.z, l.directional ? 0.0f : 1.0f};
    glLightfv(light, GL_POSITION, pos);
    glLightf(light, GL_CONSTANT_ATTENUATION, 1);
    glLightf(light, GL_LINEAR_ATTENUATION, l.k1);
    glLightf(light, GL_QUADRATIC_ATTENUATION, l.k2);
    glEnable(light);
  }
  GLfloat view4[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) view4[c * 4 + r] = r < 3 ? s.view[view][r][c] : (c == 3 ? 1.0f : 0.0f);
  glLoadMatrixf(view4);

  glFogf(GL_FOG_START, look.fogStart);
  glFogf(GL_FOG_END, look.fogEnd);
  glEnable(GL_FOG);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  if (textured) {
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  } else {
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }

  // The grid: lit, depth written, not blended.
  glEnable(GL_LIGHTING);
  glEnable(GL_COLOR_MATERIAL);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnableClientState(GL_NORMAL_ARRAY);
  gl.bindBuffer(GL_ARRAY_BUFFER, gl.gridVertices);
  gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl.gridIndices);
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  glNormalPointer(GL_FLOAT, 0, reinterpret_cast<const void*>(gl.normalsAt));
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, reinterpret_cast<const void*>(gl.colorsAt));
  glTexCoordPointer(2, GL_FLOAT, 0, reinterpret_cast<const void*>(gl.texcoordsAt));
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(gl.indices.size()), GL_UNSIGNED_SHORT, nullptr);
  gl.bindBuffer(GL_ARRAY_BUFFER, 0);
  gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

  // The quads: unlit, blended, depth tested but not written. Their
  // corners are worked out each frame, as the processor is handed them.
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisableClientState(GL_NORMAL_ARRAY);
  for (int i = 0; i < kQuads; ++i)
    for (int k = 0; k < 4; ++k)
      SplitScreenQuadCorner(s, i, k, &gl.quadPositions[size_t(i * 4 + k) * 3],
                            &gl.quadTexcoords[size_t(i * 4 + k) * 2]);
  glVertexPointer(3, GL_FLOAT, 0, gl.quadPositions.data());
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, gl.quadColors.data());
  glTexCoordPointer(2, GL_FLOAT, 0, gl.quadTexcoords.data());
  glDrawArrays(GL_QUADS, 0, kQuads * 4);
}

// Clear, the four views, then the frame read back (`pixels` holds it
// too once the renderer has finished).
inline void GLSplitScreenFrame(GLSplitScreen& gl, const Scene& s, bool textured) {
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClearColor(kClearColor.r / 255.0f, kClearColor.g / 255.0f, kClearColor.b / 255.0f, kClearColor.a / 255.0f);
  glClearDepth(1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  for (int view = 0; view < 4; ++view) GLSplitScreenView(gl, s, view, textured);
  glFinish();
  glReadPixels(0, 0, kFrameWidth, kFrameHeight, GL_RGBA, GL_UNSIGNED_BYTE, gl.readBack.data());
}

}  // namespace gxbench
