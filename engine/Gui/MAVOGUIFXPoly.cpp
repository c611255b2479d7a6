/*
 * Computes a quad's four texture coordinates from a transform and seven waveforms. On each drawn
 * frame PreStage2 advances the waveforms by the frame time, rewrites the coordinates in the
 * polygon's own array and then draws. The script handlers fill the same transform and feeder
 * fields, and WriteScript writes back those that matter.
 */
#include "engine/Gui/MAVOGUIFXPoly.h"

#include <cmath>
#include <iterator>

#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptArgs.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

CMAVOGUIFXPoly* GUIFXPolyCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOGUIFXPoly*>(reader->GetCurrentObject());
}

// Base texture coordinates of the corners, in corner order.
const f32 kCornerUV[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};

}  // namespace

MAVO_DEFINE_CREATE(CMAVOGUIFXPoly)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kGUIFXPolyKeywords[] = {{"feeder", CMAVOGUIFXPoly::ScriptFeeder},
                                                    {"tmatrix", CMAVOGUIFXPoly::ScriptTMatrix}};
MAVOKelScriptMethod s_guifxPolyMethods[std::size(kGUIFXPolyKeywords) + 1] = {};

}  // namespace

void CMAVOGUIFXPoly::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUIPoly::ms_classId, s_guifxPolyMethods);
}

void CMAVOGUIFXPoly::RegisterWords() {
  static const MAVOScriptConstant kConstants[] = {
      {"autoscale", MAVO_GUI_AUTOSCALE},     {"autoscale2", MAVO_GUI_AUTOSCALE2},   {"sine_wave", MAVO_SINE_WAVE},
      {"triangle_wave", MAVO_TRIANGLE_WAVE}, {"sawtooth_wave", MAVO_SAWTOOTH_WAVE}, {"square_wave", MAVO_SQUARE_WAVE},
      {"random_wave", MAVO_RANDOM_WAVE},
  };
  MAVORegisterScriptWords(s_guifxPolyMethods, kGUIFXPolyKeywords, kConstants);
}

int CMAVOGUIFXPoly::ScriptFeeder(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOToken* start = reader->GetCursor();
  s32 slot = 0;
  if (!MAVOReadArgInt(reader, slot) || !MAVOReadArgComma(reader)) return 1;
  // Read into a local first, so a malformed line or a refused slot leaves the polygon's feeders as
  // they were.
  CMAVOWaveform wave;
  if (!wave.Read(reader)) return 1;
  // Only seven feeders exist: any other slot is refused, the line ignored.
  if (slot < 0 || slot >= static_cast<s32>(kFeederCount)) {
    reader->ReportError(start, "A feeder slot from 0 to 6");
    return 1;
  }
  CMAVOWaveform& feeder = GUIFXPolyCurrent(reader)->feeders[slot];
  feeder.type = wave.type;
  feeder.startPhase = wave.startPhase;
  feeder.frequency = wave.frequency;
  feeder.amplitude = wave.amplitude;
  // The running phase restarts at the scripted one. The feeder's current value is not touched
  // here; it changes when the feeder is next updated.
  feeder.phase = feeder.startPhase;
  return 1;
}

int CMAVOGUIFXPoly::ScriptTMatrix(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 v[7];
  // All seven numbers must be read before any is stored, so a short line cannot leave a
  // half-changed transform.
  if (!MAVOReadArgFloats(reader, v, 7)) return 1;
  CMAVOGUIFXPoly* poly = GUIFXPolyCurrent(reader);
  poly->angle = v[0];
  poly->centre[0] = v[1];
  poly->centre[1] = v[2];
  poly->offset[0] = v[3];
  poly->offset[1] = v[4];
  poly->scale[0] = v[5];
  poly->scale[1] = v[6];
  return 1;
}

CMAVOGUIFXPoly::CMAVOGUIFXPoly(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUIPoly(parent, registration) {}

void CMAVOGUIFXPoly::UpdateTextureTransform(f32 dt) {
  if (m_spTexture == nullptr || m_spPolygon == nullptr || m_spPolygon->GetTextures() == nullptr) return;
  const f32 tw = static_cast<f32>(m_spTexture->GetWidth());
  const f32 th = static_cast<f32>(m_spTexture->GetHeight());
  // Both sizes are divisors below, so a texture with a zero side leaves the coordinates alone.
  if (tw == 0.0f || th == 0.0f) return;
  for (CMAVOWaveform& feeder : feeders) {
    // A feeder with frequency zero stands still, and whatever value it holds is still added below.
    if (feeder.frequency != 0.0f) feeder.Update(dt);
  }
  const f32 sw = screenRect.w;
  const f32 sh = screenRect.h;
  // This scale cancels the screen-to-texture ratio applied to the corners. A 256-wide texture on a
  // 512-wide quad gets 256/512 = 0.5, and the corner ratio 512/256 = 2 brings the product back to
  // 1. It replaces any scripted scale.
  if ((flag & MAVO_GUI_AUTOSCALE) != 0) {
    scale[0] = tw / sw;
    scale[1] = th / sh;
  }
  // Here the screen width cancels out and the repeats follow rectposition. With a rectposition
  // width of 128, a screen width of 256 and a 64-wide texture, the scale is 0.5 and the ratio 4,
  // which gives 2 repeats. It runs second, so it wins when both flags are set.
  if ((flag & MAVO_GUI_AUTOSCALE2) != 0) {
    scale[0] = rectposition.w / sw;
    scale[1] = rectposition.h / sh;
  }
  f32 w[kFeederCount];
  for (u32 i = 0; i < kFeederCount; ++i) w[i] = feeders[i].value;

  const f32 cu = centre[0] + w[5];
  const f32 cv = centre[1] + w[6];
  const f32 q = static_cast<f32>(m_spTexture->GetWidth() / m_spTexture->GetHeight());
  // Only the feeder's value is converted from degrees; the angle itself is already in radians. A
  // feeder value of 90 adds about 1.5708.
  const double r = static_cast<double>(angle) + static_cast<double>(w[0]) * kDegreesToRadians;
  const f32 cosR = static_cast<f32>(std::cos(r));
  const f32 sinR = static_cast<f32>(std::sin(r));
  const f32 su = scale[0] + w[3];
  const f32 sv = scale[1] + w[4];
  // A mirrored axis moves back by one texel, which turns the half-texel shift below into minus
  // half a texel: for a width of 64, 0.5/64 - 1/64 = -0.5/64. The sign is taken from the scale
  // before its feeder is added.
  const f32 bu = scale[0] < 0.0f ? -1.0f / tw : 0.0f;
  const f32 bv = scale[1] < 0.0f ? -1.0f / th : 0.0f;
  NiPoint2* uv = m_spPolygon->GetTextures();
  for (u32 corner = 0; corner < 4; ++corner) {
    // The distance from the centre is measured in texture repeats. The centre is not added back
    // afterwards, so the centre point lands on the offset, apart from the feeder and texel shifts.
    const f32 du = (kCornerUV[corner][0] - cu) * (sw / tw) * q;
    const f32 dv = (kCornerUV[corner][1] - cv) * (sh / th);
    // The corner is rotated first and scaled afterwards, so su stretches the whole u result and sv
    // the whole v result.
    uv[corner].x = cosR * su * du - sinR * su * dv + offset[0] + w[1] + 0.5f / tw + bu;
    uv[corner].y = sinR * sv * du + cosR * sv * dv + offset[1] + w[2] + 0.5f / th + bv;
  }
  // The coordinates were written in place through the pointer, so the polygon has to be marked as
  // changed.
  m_spPolygon->SetRendererFlags(static_cast<u16>(m_spPolygon->GetRendererFlags() | kTexturesChanged));
}

int CMAVOGUIFXPoly::PreStage2(u32) {
  // Leaving before the update freezes the feeders while the item is off screen; they carry on from
  // the same phase when it returns.
  if (IsOffScreen()) return 0;
  UpdateTextureTransform(CMAVONDLInterface::Get()->frameTime);
  return DrawQuad();
}

int CMAVOGUIFXPoly::WriteScript(CMAVOKelScriptWriter* writer) {
  CMAVOGUIPoly::WriteScript(writer);
  // Transform and feeders act only on a texture, so neither is written without a texture name.
  if (m_kTextureName.Length() == 0) return 1;
  if (angle != 0.0f || centre[0] != 0.0f || centre[1] != 0.0f || offset[0] != 0.0f || offset[1] != 0.0f ||
      scale[0] != 1.0f || scale[1] != 1.0f) {
    writer->WriteKey("tmatrix");
    // This order must match the one in which ScriptTMatrix stores its seven values.
    const f32 values[7] = {angle, centre[0], centre[1], offset[0], offset[1], scale[0], scale[1]};
    for (f32 v : values) writer->WriteFloat(v);
  }
  for (u32 slot = 0; slot < kFeederCount; ++slot) {
    const CMAVOWaveform& feeder = feeders[slot];
    if (feeder.frequency == 0.0f) continue;
    writer->WriteKey("feeder");
    writer->WriteInt(static_cast<s32>(slot));
    writer->WriteInt(static_cast<s32>(feeder.type));
    // The starting phase is written rather than the running one, so a saved script does not depend
    // on when it was saved.
    writer->WriteFloat(feeder.startPhase);
    writer->WriteFloat(feeder.frequency);
    writer->WriteFloat(feeder.amplitude);
  }
  return 1;
}
