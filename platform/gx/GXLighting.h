// Colour channels and light objects: per-vertex lighting in camera space.
//
// A lit channel's colour is material x clamp(ambient + sum over its lights
// of light colour x diffuse x attenuation). Diffuse is N . L (clamped at 0
// for GX_DF_CLAMP) with L the unit vector from the vertex to the light;
// spot attenuation is max(0, a0 + a1 c + a2 c^2) / (k0 + k1 d + k2 d^2)
// with c the cosine between the light's direction and the light-to-vertex
// direction and d the distance. Unlit, the channel is the material colour.
#pragma once

#include "platform/gx/GXTypes.h"

enum GXChannelID : u32 {
  GX_COLOR0 = 0,
  GX_COLOR1 = 1,
  GX_ALPHA0 = 2,
  GX_ALPHA1 = 3,
  GX_COLOR0A0 = 4,
  GX_COLOR1A1 = 5,
};

enum GXColorSrc : u32 {
  GX_SRC_REG = 0,
  GX_SRC_VTX = 1,
};

enum GXDiffuseFn : u32 {
  GX_DF_NONE = 0,
  GX_DF_SIGN = 1,
  GX_DF_CLAMP = 2,
};

enum GXAttnFn : u32 {
  GX_AF_SPEC = 0,
  GX_AF_SPOT = 1,
  GX_AF_NONE = 2,
};

enum GXLightID : u32 {
  GX_LIGHT0 = 0x01,
  GX_LIGHT1 = 0x02,
  GX_LIGHT2 = 0x04,
  GX_LIGHT3 = 0x08,
  GX_LIGHT4 = 0x10,
  GX_LIGHT5 = 0x20,
  GX_LIGHT6 = 0x40,
  GX_LIGHT7 = 0x80,
  GX_LIGHT_NULL = 0,
};

enum GXSpotFn : u32 {
  GX_SP_OFF = 0,
  GX_SP_COS2 = 3,
};

// A light object as the program builds it and loads it into a light slot.
struct GXLightObj {
  GXColor color;
  f32 a0, a1, a2;  // angular attenuation
  f32 k0, k1, k2;  // distance attenuation
  f32 px, py, pz;  // position (camera space)
  f32 dx, dy, dz;  // direction (camera space)
};

void GXSetNumChans(u8 count);
void GXSetChanCtrl(GXChannelID channel, u8 enable, GXColorSrc ambSrc, GXColorSrc matSrc, u32 lightMask,
                   GXDiffuseFn diffFn, GXAttnFn attnFn);
void GXSetChanAmbColor(GXChannelID channel, GXColor color);
void GXSetChanMatColor(GXChannelID channel, GXColor color);

void GXInitLightColor(GXLightObj* light, GXColor color);
void GXInitLightPos(GXLightObj* light, f32 x, f32 y, f32 z);
void GXInitLightDir(GXLightObj* light, f32 nx, f32 ny, f32 nz);
void GXInitLightAttn(GXLightObj* light, f32 a0, f32 a1, f32 a2, f32 k0, f32 k1, f32 k2);
// Angular terms for a cut-off angle in degrees. GX_SP_OFF, and a cut-off
// outside (0, 90], give (1, 0, 0): no angular attenuation.
void GXInitLightSpot(GXLightObj* light, f32 cutoffDegrees, GXSpotFn spotFn);
void GXLoadLightObjImm(const GXLightObj* light, GXLightID id);
