// Small scenes of what the renderer draws (lit, fogged, blended, textured,
// and shared edges on pixel centres), each checked against the reference
// rasteriser, against Mesa's fixed-function pipeline and against a golden
// picture. They keep to what the processor and fixed-function GL mean
// alike: white material under the lights, directional lights (very far
// away) and point lights, linear fog, the usual alpha blend, additive
// blending, depth LESS or LEQUAL, modulated RGBA8 textures without mip
// levels, and the 24-bit pixel format.
#pragma once

#include <string>
#include <vector>

#include "tests/platform/gx/GXReference.h"

struct GXSampleScene {
  std::string name;
  RefScene scene;
};

std::vector<GXSampleScene> GXSampleScenes();

// A w x h RGBA8 texture in the console's tiled layout, texel (x, y) being
// texel(x, y) (GXPackRGBA).
template <typename Texel>
std::vector<u8> GXTiledRgba8(u32 w, u32 h, Texel texel) {
  const u32 tilesX = (w + 3) / 4, tilesY = (h + 3) / 4;
  std::vector<u8> out(size_t{tilesX} * tilesY * 64, 0);
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      const u32 c = texel(x, y);
      u8* tile = out.data() + ((y / 4) * tilesX + x / 4) * 64;
      const u32 i = (y % 4) * 4 + x % 4;
      tile[2 * i] = static_cast<u8>(c >> 24);
      tile[2 * i + 1] = static_cast<u8>(c);
      tile[32 + 2 * i] = static_cast<u8>(c >> 8);
      tile[33 + 2 * i] = static_cast<u8>(c >> 16);
    }
  return out;
}
