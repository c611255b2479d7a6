// Colour channels and light objects: CPU-side calls and their
// processor-side effect on the vertex pipeline.
#include "platform/gx/GXLighting.h"

#include <cmath>

#include "platform/gx/GXRecorder.h"
#include "platform/gx/GXVertexUnit.h"

namespace {

// Calls that change the vertex unit pack their arguments by value into a payload and hand it to
// GXHostPut with the Exec function that applies it. The GXInitLight calls only fill the caller's
// light object, which affects nothing until GXLoadLightObjImm copies it into a slot.
struct CountPayload {
  u32 count;
};
void ExecNumChans(const CountPayload& p) { GXVertexUnit().numChans = p.count; }

struct ChanCtrlPayload {
  u32 channel;
  GXChanCtrl ctrl;
};
void ExecChanCtrl(const ChanCtrlPayload& p) {
  GXVertexUnitState& s = GXVertexUnit();
  switch (p.channel) {
    case GX_COLOR0A0:
      s.chan[GX_COLOR0] = s.chan[GX_ALPHA0] = p.ctrl;
      break;
    case GX_COLOR1A1:
      s.chan[GX_COLOR1] = s.chan[GX_ALPHA1] = p.ctrl;
      break;
    default:
      // Channels 0 to 3 index their own entry; the setter has already dropped anything above
      // GX_COLOR1A1.
      s.chan[p.channel] = p.ctrl;
      break;
  }
}

struct ChanColorPayload {
  u32 channel;
  GXColor color;
  bool ambient;
};
void ExecChanColor(const ChanColorPayload& p) {
  GXVertexUnitState& s = GXVertexUnit();
  GXColor* regs = p.ambient ? s.ambColor : s.matColor;
  switch (p.channel) {
    case GX_COLOR0:
    case GX_COLOR1: {
      GXColor& c = regs[p.channel];
      // A colour-only channel keeps the alpha already in the register, as the alpha channels below
      // keep its colour.
      c = {p.color.r, p.color.g, p.color.b, c.a};
      break;
    }
    case GX_ALPHA0:
    case GX_ALPHA1:
      regs[p.channel - GX_ALPHA0].a = p.color.a;
      break;
    default:
      // The combined channels 4 and 5 map to registers 0 and 1 and replace all four components.
      regs[p.channel - GX_COLOR0A0] = p.color;
      break;
  }
}

struct LightPayload {
  GXLightObj light;
  u32 slot;
};
void ExecLoadLight(const LightPayload& p) { GXVertexUnit().lights[p.slot] = p.light; }

void PutChanColor(GXChannelID channel, GXColor color, bool ambient) {
  // A larger channel would reach the default case of ExecChanColor and index register 2 or beyond.
  if (channel > GX_COLOR1A1) return;
  GXHostPut<ChanColorPayload, ExecChanColor>({channel, color, ambient});
}

}  // namespace

void GXSetNumChans(u8 count) {
  GXRecord("GXSetNumChans", count);
  GXHostPut<CountPayload, ExecNumChans>({count});
}

void GXSetChanCtrl(GXChannelID channel, u8 enable, GXColorSrc ambSrc, GXColorSrc matSrc, u32 lightMask,
                   GXDiffuseFn diffFn, GXAttnFn attnFn) {
  GXRecord("GXSetChanCtrl", channel, enable, ambSrc, matSrc, lightMask, diffFn, attnFn);
  if (channel > GX_COLOR1A1) return;
  GXHostPut<ChanCtrlPayload, ExecChanCtrl>({channel, {enable != 0, ambSrc, matSrc, lightMask & 0xFF, diffFn, attnFn}});
}

void GXSetChanAmbColor(GXChannelID channel, GXColor color) {
  GXRecord("GXSetChanAmbColor", channel, color);
  PutChanColor(channel, color, true);
}

void GXSetChanMatColor(GXChannelID channel, GXColor color) {
  GXRecord("GXSetChanMatColor", channel, color);
  PutChanColor(channel, color, false);
}

void GXInitLightColor(GXLightObj* light, GXColor color) { light->color = color; }

void GXInitLightPos(GXLightObj* light, f32 x, f32 y, f32 z) {
  light->px = x;
  light->py = y;
  light->pz = z;
}

void GXInitLightDir(GXLightObj* light, f32 nx, f32 ny, f32 nz) {
  light->dx = nx;
  light->dy = ny;
  light->dz = nz;
}

void GXInitLightAttn(GXLightObj* light, f32 a0, f32 a1, f32 a2, f32 k0, f32 k1, f32 k2) {
  light->a0 = a0;
  light->a1 = a1;
  light->a2 = a2;
  light->k0 = k0;
  light->k1 = k1;
  light->k2 = k2;
}

void GXInitLightSpot(GXLightObj* light, f32 cutoffDegrees, GXSpotFn spotFn) {
  f32 a0 = 1.0f, a1 = 0.0f, a2 = 0.0f;
  // A cut-off of 0 would make the cosine 1 and divide by zero below.
  if (spotFn == GX_SP_COS2 && cutoffDegrees > 0.0f && cutoffDegrees <= 90.0f) {
    // Zero at the cut-off cosine, one straight ahead, quadratic between.
    const f32 cr = std::cos(cutoffDegrees * 3.14159265358979f / 180.0f);
    const f32 d = 1.0f - cr;
    // For 60 degrees cr and d are 0.5, giving (0, -1, 2): a cosine of 0.5 yields 0, 0.75 yields
    // 0.375 and 1 yields 1.
    a0 = 0.0f;
    a1 = -cr / d;
    a2 = 1.0f / d;
  }
  // These are the fields GXInitLightAttn also sets, so the later call wins; k0 to k2 stay as they
  // were.
  light->a0 = a0;
  light->a1 = a1;
  light->a2 = a2;
}

void GXLoadLightObjImm(const GXLightObj* light, GXLightID id) {
  GXRecord("GXLoadLightObjImm", id);
  if (light == nullptr || id == 0) return;
  // The lowest set bit picks the slot: 0x04 gives 2, and 0x06 gives 1. An id with no bit among the
  // low eight loads nothing.
  u32 slot = 0;
  while (slot < 8 && (static_cast<u32>(id) & (1u << slot)) == 0) ++slot;
  if (slot == 8) return;
  GXHostPut<LightPayload, ExecLoadLight>({*light, slot});
}
