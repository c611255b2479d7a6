/*
 * Builds a text as one screen polygon per glyph, in screen fractions whose y grows upwards. A new
 * text starts with ClearGlyphs, which resets m_iInUse; each AddGlyph then fills the pool slot at
 * that count and raises it, and DrawGlyphs draws the slots below it. MoveGlyphs and
 * PushGlyphColours edit those same polygons in place and flag which arrays changed. The polygons
 * share one set of property objects held by the text, so SetBlendMode and SetFilter also reach
 * glyphs that are already built.
 */
#include "engine/Gui/MAVOGUIPolyText.h"

#include <iterator>

#include "NiMain/NiRenderer.h"
#include "engine/Gui/MAVOGUIPoly.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptArgs.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

// The cast is unchecked: the keyword handlers rely on the reader's current object being a polygon
// text.
CMAVOGUIPolyText* GUIPolyTextCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOGUIPolyText*>(reader->GetCurrentObject());
}

constexpr u16 kAllChanged =
    CMAVOGUIPoly::kPositionsChanged | CMAVOGUIPoly::kColoursChanged | CMAVOGUIPoly::kTexturesChanged;

// ORs the bits in, so a change flagged earlier and not yet picked up stays flagged.
void Flag(NiScreenPolygon* polygon, u16 bits) {
  polygon->SetRendererFlags(static_cast<u16>(polygon->GetRendererFlags() | bits));
}

}  // namespace

MAVO_DEFINE_CREATE(CMAVOGUIPolyText)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kGUIPolyTextKeywords[] = {{"normal", CMAVOGUIPolyText::ScriptNormal},
                                                      {"alpha", CMAVOGUIPolyText::ScriptAlpha},
                                                      {"filter", CMAVOGUIPolyText::ScriptFilter}};
// Sized from the keyword table plus one spare entry, so a new keyword needs no change here.
MAVOKelScriptMethod s_guiPolyTextMethods[std::size(kGUIPolyTextKeywords) + 1] = {};

}  // namespace

void CMAVOGUIPolyText::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUIText::ms_classId, s_guiPolyTextMethods);
}

void CMAVOGUIPolyText::RegisterWords() { MAVORegisterScriptWords(s_guiPolyTextMethods, kGUIPolyTextKeywords); }

// Returns 1 even when the arguments cannot be read; the corner colour is then left as it was. The
// other two handlers follow the same rule.
int CMAVOGUIPolyText::ScriptNormal(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 corner = 0;
  NiColorRGBA colour;
  if (MAVOGUIReadCornerColour(reader, corner, colour))
    GUIPolyTextCurrent(reader)->SetColour(colour, static_cast<u32>(corner));
  return 1;
}

int CMAVOGUIPolyText::ScriptAlpha(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 value = 0;
  if (MAVOReadArgInt(reader, value)) GUIPolyTextCurrent(reader)->SetBlendMode(static_cast<u32>(value));
  return 1;
}

int CMAVOGUIPolyText::ScriptFilter(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 value = 0;
  if (MAVOReadArgInt(reader, value)) GUIPolyTextCurrent(reader)->SetFilter(static_cast<u32>(value));
  return 1;
}

CMAVOGUIPolyText::CMAVOGUIPolyText(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUIText(parent, registration) {
  // Modulate multiplies the font texture by the vertex colours, which is how the gradient shows on
  // the glyphs. If the allocation fails the member stays null, and BaseMap, ClearGlyphs and
  // MoveGlyphs test for that.
  m_spTexturing = MAVO_NEW NiTexturingProperty;
  if (m_spTexturing != nullptr) {
    m_spTexturing->SetApplyMode(NiTexturingProperty::APPLY_MODULATE);
    m_spTexturing->SetBaseMapTexture(m_spFontTexture);
    if (NiTexturingPropertyMap* map = BaseMap()) map->m_eClamp = NiTexturingPropertyMap::WRAP_S_WRAP_T;
  }
  m_spVertexColours = MAVOGUIMakeVertexColourProperty();
  m_spDepth = MAVOGUIMakeZBufferProperty();
  m_spAlpha = MAVOGUIMakeAlphaProperty();
  SetBlendMode(0);
  SetFilter(0);
}

CMAVOGUIPolyText::~CMAVOGUIPolyText() {
  // Runs while the shared properties are still held, because the polygons refer to them. The call
  // is virtual, but from a destructor it reaches this class's version, not a derived one.
  DestroyGlyphPolygons();
  m_iInUse = 0;
  m_spTexturing = nullptr;
  m_spAlpha = nullptr;
  m_spVertexColours = nullptr;
  m_spDepth = nullptr;
}

// Setting a null texture makes the property create its map, so a filter can be stored before there
// is a font texture. The result can still be null, so callers test it.
NiTexturingPropertyMap* CMAVOGUIPolyText::BaseMap() {
  if (m_spTexturing == nullptr) return nullptr;
  if (m_spTexturing->GetMap(NiTexturingProperty::BASE_INDEX) == nullptr) m_spTexturing->SetBaseMapTexture(nullptr);
  return m_spTexturing->GetMap(NiTexturingProperty::BASE_INDEX);
}

// A repeat of the stored mode returns early and leaves the alpha property untouched.
void CMAVOGUIPolyText::SetBlendMode(u32 mode) {
  if (mode == m_uiBlendMode) return;
  m_uiBlendMode = mode;
  MAVOGUISetBlendFactors(m_spAlpha, mode);
}

// Has no early return, so the constructor's SetFilter(0) does write the mode into the new map.
void CMAVOGUIPolyText::SetFilter(u32 mode) {
  m_uiFilter = mode;
  if (NiTexturingPropertyMap* map = BaseMap()) map->m_eFilter = mode;
}

// Blends up the left edge (corner 1 to 0) and the right edge (corner 2 to 3) by v, then between
// the two by u. With channel values 1, 0, 0, 0.5 for corners 0 to 3 and u = v = 0.5, left is 0.5,
// right is 0.25 and the result is 0.375. Inputs are not clamped, so a point outside the item
// extrapolates.
NiColorRGBA CMAVOGUIPolyText::ColourAt(f32 u, f32 v) const {
  const NiColorRGBA& d0 = m_akDrawn[0];
  const NiColorRGBA& d1 = m_akDrawn[1];
  const NiColorRGBA& d2 = m_akDrawn[2];
  const NiColorRGBA& d3 = m_akDrawn[3];
  const auto at = [u, v](f32 c0, f32 c1, f32 c2, f32 c3) {
    const f32 left = c1 + (c0 - c1) * v;
    const f32 right = c2 + (c3 - c2) * v;
    return left + (right - left) * u;
  };
  return NiColorRGBA(at(d0.r, d1.r, d2.r, d3.r), at(d0.g, d1.g, d2.g, d3.g), at(d0.b, d1.b, d2.b, d3.b),
                     at(d0.a, d1.a, d2.a, d3.a));
}

// Sets the texture again so that the next glyphs use the current font. The polygons stay in the
// pool for AddGlyph to overwrite.
void CMAVOGUIPolyText::ClearGlyphs() {
  if (m_spTexturing != nullptr) m_spTexturing->SetBaseMapTexture(m_spFontTexture);
  m_iInUse = 0;
  m_uiPenX = 0;
  m_uiLine = 0;
}

// The colour argument is ignored, as the corner colours come from the item's gradient. On a 640 by
// 480 display a 16 by 24 glyph at (64, 120) spans 0.1 to 0.125 across and 0.75 down to 0.7.
void CMAVOGUIPolyText::AddGlyph(s32 x, s32 y, u32 width, u32 height, u32 textureY, u32 textureX, const NiColorRGBA&) {
  const CMAVONDLInterface* display = CMAVONDLInterface::Get();
  const f32 W = static_cast<f32>(display->width);
  const f32 H = static_cast<f32>(display->height);
  const f32 left = static_cast<f32>(x) / W;
  const f32 right = static_cast<f32>(x + static_cast<s32>(width)) / W;
  const f32 top = (H - static_cast<f32>(y)) / H;
  const f32 bottom = (H - static_cast<f32>(y + static_cast<s32>(height))) / H;
  // Corners: top-left, bottom-left, bottom-right, top-right, wound as the
  // GUI polygon's quads so that the renderer's back-face culling keeps
  // them; the glyph's top texel row on its top edge.
  const NiPoint3 positions[4] = {NiPoint3(left, top, 0.0f), NiPoint3(left, bottom, 0.0f), NiPoint3(right, bottom, 0.0f),
                                 NiPoint3(right, top, 0.0f)};
  f32 TW = 1.0f;
  f32 TH = 1.0f;
  if (m_spFontTexture != nullptr) {
    TW = static_cast<f32>(m_spFontTexture->GetWidth());
    TH = static_cast<f32>(m_spFontTexture->GetHeight());
  }
  // The quad covers exactly its glyph's texels, one texel a pixel as the
  // screen-texture text draws them: a texel more across or down than the
  // quad's pixels would drop one of the glyph's columns and rows (a small
  // font's "B" read as a "D").
  const f32 u0 = static_cast<f32>(textureX) / TW;
  const f32 u1 = static_cast<f32>(textureX + width) / TW;
  const f32 vTop = static_cast<f32>(textureY) / TH;
  const f32 vBottom = static_cast<f32>(textureY + height) / TH;
  const NiPoint2 uv[4] = {NiPoint2(u0, vTop), NiPoint2(u0, vBottom), NiPoint2(u1, vBottom), NiPoint2(u1, vTop)};

  // The colours of the gradient over the item, as a colour push gives them.
  const CMAVOGUIArea& r = screenRect;
  const f32 lx = r.x / W;
  const f32 lw = r.w / W;
  const f32 by = (H - (r.y + r.h + 1.0f)) / H;
  const f32 lh = r.h / H;
  NiColorRGBA colours[4];
  // Screen fractions become item fractions here. The formula must stay the same as in
  // PushGlyphColours, or a colour push would shift the gradient of an unchanged text.
  for (u32 i = 0; i < 4; ++i) colours[i] = ColourAt((positions[i].x - lx) / lw, (positions[i].y - by) / lh);

  const u32 index = static_cast<u32>(m_iInUse);
  NiScreenPolygon* polygon = m_kPool.GetAt(index);
  if (polygon != nullptr) {
    for (u32 i = 0; i < 4; ++i) {
      polygon->GetVertices()[i] = positions[i];
      polygon->GetTextures()[i] = uv[i];
      polygon->GetColors()[i] = colours[i];
    }
    // The arrays were overwritten in place, so all three are flagged. The properties were attached
    // when the polygon was made and need no second visit.
    Flag(polygon, kAllChanged);
  } else {
    polygon = MAVO_NEW NiScreenPolygon(4, positions, uv, colours);
    if (polygon == nullptr || polygon->GetVertexCount() != 4 || polygon->GetTextures() == nullptr ||
        polygon->GetColors() == nullptr) {
      // Nothing has taken a reference yet, so the incomplete polygon is deleted directly. m_iInUse
      // is not raised, and the next glyph tries the same slot.
      if (polygon != nullptr) delete polygon;
      return;
    }
    // The pool holds plain pointers, so it takes its reference by hand; DestroyGlyphPolygons gives
    // it back.
    polygon->IncRefCount();
    NiPropertyState* state = polygon->GetPropertyState();
    state->SetProperty(m_spTexturing);
    state->SetProperty(m_spVertexColours);
    state->SetProperty(m_spDepth);
    state->SetProperty(m_spAlpha);
    // The first empty slot, else appended.
    u32 slot = m_kPool.GetSize();
    for (u32 i = 0; i < m_kPool.GetSize(); ++i) {
      if (m_kPool.GetAt(i) == nullptr) {
        slot = i;
        break;
      }
    }
    if (slot < m_kPool.GetSize()) {
      m_kPool.SetAt(slot, polygon);
    } else {
      m_kPool.Add(polygon);
    }
  }
  ++m_iInUse;
}

void CMAVOGUIPolyText::DrawGlyphs() {
  NiRenderer* renderer = CMAVONDLInterface::Get()->renderer;
  for (s32 i = 0; i < m_iInUse; ++i) {
    if (NiScreenPolygon* polygon = m_kPool.GetAt(static_cast<u32>(i))) polygon->Draw(renderer);
  }
}

// Recomputes the colours from the stored vertices and the current screenRect, so both must
// describe the same placement when this is called.
void CMAVOGUIPolyText::PushGlyphColours() {
  if (m_iInUse == 0) return;
  const CMAVONDLInterface* display = CMAVONDLInterface::Get();
  const f32 W = static_cast<f32>(display->width);
  const f32 H = static_cast<f32>(display->height);
  const CMAVOGUIArea& r = screenRect;
  const f32 lx = r.x / W;
  const f32 lw = r.w / W;
  // One pixel below the item's last row.
  const f32 by = (H - (r.y + r.h + 1.0f)) / H;
  const f32 lh = r.h / H;
  for (s32 i = 0; i < m_iInUse; ++i) {
    NiScreenPolygon* polygon = m_kPool.GetAt(static_cast<u32>(i));
    if (polygon == nullptr) continue;
    for (u32 corner = 0; corner < 4; ++corner) {
      const NiPoint3& p = polygon->GetVertices()[corner];
      polygon->GetColors()[corner] = ColourAt((p.x - lx) / lw, (p.y - by) / lh);
    }
    Flag(polygon, CMAVOGUIPoly::kColoursChanged);
  }
}

// Takes pixels with y growing downwards, hence the sign change: on a 640 by 480 display a move of
// (64, 48) adds 0.1 to x and takes 0.1 from y. Colours are kept, since the gradient travels with
// the item.
void CMAVOGUIPolyText::MoveGlyphs(f32 dx, f32 dy) {
  if (m_spTexturing == nullptr || m_iInUse == 0) return;
  const CMAVONDLInterface* display = CMAVONDLInterface::Get();
  const f32 across = dx / static_cast<f32>(display->width);
  const f32 up = -dy / static_cast<f32>(display->height);
  for (s32 i = 0; i < m_iInUse; ++i) {
    NiScreenPolygon* polygon = m_kPool.GetAt(static_cast<u32>(i));
    if (polygon == nullptr) continue;
    for (u32 corner = 0; corner < 4; ++corner) {
      polygon->GetVertices()[corner].x += across;
      polygon->GetVertices()[corner].y += up;
    }
    Flag(polygon, CMAVOGUIPoly::kPositionsChanged);
  }
}

void CMAVOGUIPolyText::DestroyGlyphPolygons() {
  // Goes from the end, so removing an entry cannot disturb the indices still to be visited.
  for (u32 i = m_kPool.GetSize(); i-- > 0;) {
    NiScreenPolygon* polygon = m_kPool.RemoveAt(i);
    if (polygon == nullptr) continue;
    // The purge and the property reset must come before DecRefCount, which may free the polygon.
    NiRenderer::PurgeScreenPolygonDataAll(polygon);
    polygon->GetPropertyState()->SetDefaults();
    polygon->DecRefCount();
  }
  m_iInUse = 0;
}

// Calls the GUI item's writer directly, not that of the text class, and adds the text lines
// itself. Zero modes are left out because zero is the value a new object starts with.
int CMAVOGUIPolyText::WriteScript(CMAVOKelScriptWriter* writer) {
  CMAVOGUI::WriteScript(writer);
  WriteTextLines(writer, true);
  if (m_uiBlendMode != 0) {
    writer->WriteKey("alpha");
    writer->WriteInt(static_cast<s32>(m_uiBlendMode));
  }
  if (m_uiFilter != 0) {
    writer->WriteKey("filter");
    writer->WriteInt(static_cast<s32>(m_uiFilter));
  }
  return 1;
}
