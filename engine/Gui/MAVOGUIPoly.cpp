/*
 * Draws a GUI item as one quad and keeps its colours, texture and render state. Script keywords
 * and callers use the same setters, which store the value and pass it to the render properties
 * where these exist. Colours take a longer way: authored corners are combined with the item's
 * alpha into drawn colours, and a flag holds them back until the next draw. PreStage2 skips quads
 * off the display; DrawQuad then refreshes only the vertices or colours that changed. WriteScript
 * writes the authored values, so a saved script does not contain the item's alpha in its colours.
 */
#include "engine/Gui/MAVOGUIPoly.h"

#include <iterator>

#include "NiMain/NiVertexColorProperty.h"
#include "NiMain/NiZBufferProperty.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/NDL/MAVONDLScriptOperators.h"
#include "engine/ResManager/MAVOResourceInstanceTexture.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptArgs.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

// The cast is unchecked: the handlers using it must run only on objects of this class or a derived
// one.
CMAVOGUIPoly* GUIPolyCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOGUIPoly*>(reader->GetCurrentObject());
}

// Base texture coordinates of the corners, in corner order.
const NiPoint2 kGUIPolyCornerUV[4] = {NiPoint2(0.0f, 0.0f), NiPoint2(0.0f, 1.0f), NiPoint2(1.0f, 1.0f),
                                      NiPoint2(1.0f, 0.0f)};

// Source and destination factors of blend modes 0-4.
struct BlendFactors {
  u32 source;
  u32 destination;
};
// The index is the blend mode. The result is source times its factor plus destination times its
// factor: mode 1 adds the source weighted by its alpha, while mode 2 adds nothing and darkens, so
// a source alpha of 0.25 leaves 0.75 of the destination. Mode 4 multiplies the destination by the
// source colour.
const BlendFactors kBlendModes[5] = {
    {NiAlphaProperty::ALPHA_SRCALPHA, NiAlphaProperty::ALPHA_INVSRCALPHA},
    {NiAlphaProperty::ALPHA_SRCALPHA, NiAlphaProperty::ALPHA_ONE},
    {NiAlphaProperty::ALPHA_ZERO, NiAlphaProperty::ALPHA_INVSRCALPHA},
    {NiAlphaProperty::ALPHA_ONE, NiAlphaProperty::ALPHA_ONE},
    {NiAlphaProperty::ALPHA_ZERO, NiAlphaProperty::ALPHA_SRCCOLOR},
};

}  // namespace

void MAVOGUISetBlendFactors(NiAlphaProperty* alpha, u32 mode) {
  // A negative number from a script arrives here as a huge unsigned one and is ignored like any
  // mode above 4. SetBlendMode has stored it by then, so GetBlendMode and WriteScript still report
  // it.
  if (alpha == nullptr || mode >= std::size(kBlendModes)) return;
  alpha->SetSourceBlend(kBlendModes[mode].source);
  alpha->SetDestinationBlend(kBlendModes[mode].destination);
}

NiVertexColorProperty* MAVOGUIMakeVertexColourProperty() {
  NiVertexColorProperty* property = MAVO_NEW NiVertexColorProperty;
  if (property == nullptr) return nullptr;
  // Vertex colours feed the emissive term and lighting uses that term alone, so scene lights do
  // not tint the quad.
  property->m_eSource = NiVertexColorProperty::SOURCE_EMISSIVE;
  property->m_eLighting = NiVertexColorProperty::LIGHTING_E;
  return property;
}

NiZBufferProperty* MAVOGUIMakeZBufferProperty() {
  NiZBufferProperty* property = MAVO_NEW NiZBufferProperty;
  if (property == nullptr) return nullptr;
  // With depth neither tested nor written, overlapping quads are layered purely by the order in
  // which they are drawn.
  property->SetTest(false);
  property->SetWrite(false);
  return property;
}

NiAlphaProperty* MAVOGUIMakeAlphaProperty() {
  NiAlphaProperty* property = MAVO_NEW NiAlphaProperty;
  if (property == nullptr) return nullptr;
  property->SetBlending(true);
  property->SetSourceBlend(NiAlphaProperty::ALPHA_SRCALPHA);
  property->SetDestinationBlend(NiAlphaProperty::ALPHA_INVSRCALPHA);
  property->SetTesting(true);
  // Strictly greater than 0: a texel with alpha 0 is dropped, and the faintest non-zero alpha
  // still passes.
  property->SetTestFunction(NiAlphaProperty::TEST_GREATER);
  property->SetTestReference(0);
  // Left unsorted by the alpha accumulator.
  property->SetFlags(static_cast<u16>(property->GetFlags() | NiAlphaProperty::NO_SORTER_MASK));
  return property;
}

// The colour is assigned only once all the arguments are read, but corner may already be changed
// when this answers false. Its range is not checked here; SetColour takes anything outside 0-3 as
// all corners, so -1 colours all four.
bool MAVOGUIReadCornerColour(CMAVOCacheKelScriptCreator* reader, s32& corner, NiColorRGBA& colour) {
  f32 rgba[4];
  if (!MAVOReadArgInt(reader, corner) || !MAVOReadArgComma(reader) || !MAVOReadArgFloats(reader, rgba, 4)) {
    return false;
  }
  colour = NiColorRGBA(rgba[0], rgba[1], rgba[2], rgba[3]);
  return true;
}

void MAVOGUIWriteCornerColours(CMAVOKelScriptWriter* writer, const NiColorRGBA* corners, const char* key) {
  // The single line carries corner 4, which SetColour reads back as all corners. If even one
  // component differs, four lines with corners 0 to 3 are written instead.
  if (corners[0] == corners[1] && corners[0] == corners[2] && corners[0] == corners[3]) {
    writer->WriteKey(key);
    writer->WriteInt(MAVO_GUI_ALLCORNERS);
    *writer << corners[0];
    return;
  }
  for (s32 corner = 0; corner < 4; ++corner) {
    writer->WriteKey(key);
    writer->WriteInt(corner);
    *writer << corners[corner];
  }
}

// ---- Class and script words ---------------------------------------------------

MAVO_DEFINE_CREATE(CMAVOGUIPoly)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kGUIPolyKeywords[] = {
    {"colour", CMAVOGUIPoly::ScriptColour}, {"normal", CMAVOGUIPoly::ScriptColour},
    {"alpha", CMAVOGUIPoly::ScriptAlpha},   {"clamp", CMAVOGUIPoly::ScriptClamp},
    {"filter", CMAVOGUIPoly::ScriptFilter}, {"texture", CMAVOGUIPoly::ScriptTexture},
};
// Seven entries for six keywords. The words colour and normal share one handler, and normal is the
// default key when corner colours are written.
MAVOKelScriptMethod s_guiPolyMethods[std::size(kGUIPolyKeywords) + 1] = {};

}  // namespace

void CMAVOGUIPoly::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUI::ms_classId, s_guiPolyMethods);
}

void CMAVOGUIPoly::RegisterWords() {
  // The corner words stand for the vertex indices used by UpdateVertices. Blend modes 3 and 4 have
  // no word in this table and are given as numbers.
  static const MAVOScriptConstant kConstants[] = {
      {"topleft", MAVO_GUI_TOPLEFT},
      {"bottomleft", MAVO_GUI_BOTTOMLEFT},
      {"bottomright", MAVO_GUI_BOTTOMRIGHT},
      {"topright", MAVO_GUI_TOPRIGHT},
      {"allcorners", MAVO_GUI_ALLCORNERS},
      {"blend_mormal", 0},
      {"blend_add", 1},
      {"blend_sub", 2},
      {"clamp_s_clamp_t", NiTexturingPropertyMap::CLAMP_S_CLAMP_T},
      {"clamp_s_wrap_t", NiTexturingPropertyMap::CLAMP_S_WRAP_T},
      {"wrap_s_clamp_t", NiTexturingPropertyMap::WRAP_S_CLAMP_T},
      {"wrap_s_wrap_t", NiTexturingPropertyMap::WRAP_S_WRAP_T},
      {"filter_nearest", NiTexturingPropertyMap::FILTER_NEAREST},
      {"filter_bilerp", NiTexturingPropertyMap::FILTER_BILERP},
      {"filter_trilerp", NiTexturingPropertyMap::FILTER_TRILERP},
      {"filter_nearest_mipnearest", NiTexturingPropertyMap::FILTER_NEAREST_MIPNEAREST},
      {"filter_nearest_miplerp", NiTexturingPropertyMap::FILTER_NEAREST_MIPLERP},
      {"filter_bilerp_mipnearest", NiTexturingPropertyMap::FILTER_BILERP_MIPNEAREST},
  };
  MAVORegisterScriptWords(s_guiPolyMethods, kGUIPolyKeywords, kConstants);
}

int CMAVOGUIPoly::ScriptColour(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 corner = 0;
  NiColorRGBA colour;
  // A malformed line leaves the item as it was, and the handler answers 1 either way. The other
  // keyword handlers follow the same pattern.
  if (MAVOGUIReadCornerColour(reader, corner, colour))
    GUIPolyCurrent(reader)->SetColour(colour, static_cast<u32>(corner));
  return 1;
}

int CMAVOGUIPoly::ScriptAlpha(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 value = 0;
  if (MAVOReadArgInt(reader, value)) GUIPolyCurrent(reader)->SetBlendMode(static_cast<u32>(value));
  return 1;
}

int CMAVOGUIPoly::ScriptClamp(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 value = 0;
  if (MAVOReadArgInt(reader, value)) GUIPolyCurrent(reader)->SetClamp(static_cast<u32>(value));
  return 1;
}

int CMAVOGUIPoly::ScriptFilter(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 value = 0;
  if (MAVOReadArgInt(reader, value)) GUIPolyCurrent(reader)->SetFilter(static_cast<u32>(value));
  return 1;
}

int CMAVOGUIPoly::ScriptTexture(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString name;
  if (MAVOReadArgString(reader, name)) GUIPolyCurrent(reader)->SetTexture(name.c_str());
  return 1;
}

// ---- The polygon -----------------------------------------------------------------

CMAVOGUIPoly::CMAVOGUIPoly(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUI(parent, registration) {
  BuildGeometry();
}

// Derived parts are already gone at this point, so the call names this class's version. A derived
// class that overrides DestroyGeometry has to release its own objects in its own destructor.
CMAVOGUIPoly::~CMAVOGUIPoly() { CMAVOGUIPoly::DestroyGeometry(); }

void CMAVOGUIPoly::BuildGeometry() {
  // All corners start at the origin, and m_kLastRect starts at zeros to match. The first draw with
  // any other screen rectangle therefore writes real positions.
  const NiPoint3 positions[4] = {};
  // Green stays on the polygon until a colour or alpha change is followed by a draw. It is not
  // copied to m_akCorners, so GetColour does not report it.
  const NiColorRGBA green(0.0f, 1.0f, 0.0f, 1.0f);
  const NiColorRGBA colours[4] = {green, green, green, green};
  m_spPolygon = MAVO_NEW NiScreenPolygon(4, positions, kGUIPolyCornerUV, colours);

  NiRefPtr<NiVertexColorProperty> vertexColours = MAVOGUIMakeVertexColourProperty();
  NiRefPtr<NiZBufferProperty> depth = MAVOGUIMakeZBufferProperty();
  // Kept as a member, unlike the two properties above, because SetBlendMode changes its factors
  // later.
  m_spAlpha = MAVOGUIMakeAlphaProperty();

  NiPropertyState* state = m_spPolygon->GetPropertyState();
  state->SetProperty(vertexColours);
  state->SetProperty(depth);
  state->SetProperty(m_spAlpha);
}

void CMAVOGUIPoly::DestroyGeometry() {
  if (m_spTexture != nullptr) {
    if (m_spPolygon != nullptr) m_spPolygon->GetPropertyState()->SetDefaults();
    m_spTexturing = nullptr;
    m_spTexture = nullptr;
  }
  // A null polygon is what SetTexture, UpdateVertices, PushColours and DrawQuad test for, so calls
  // after this do nothing.
  m_spPolygon = nullptr;
  m_spAlpha = nullptr;
}

void CMAVOGUIPoly::SetColour(const NiColorRGBA& colour, u32 corner) {
  if (corner < 4) {
    m_akCorners[corner] = colour;
  } else {
    for (NiColorRGBA& c : m_akCorners) c = colour;
  }
  ColourChanged();
}

void CMAVOGUIPoly::GetColour(NiColorRGBA& colour, u32 corner) const { colour = m_akCorners[corner < 4 ? corner : 0]; }

void CMAVOGUIPoly::ColourChanged() {
  for (u32 i = 0; i < 4; ++i) {
    m_akDrawn[i] = m_akCorners[i];
    // Computed from the authored corner each time, so repeated fades do not pile up: a corner
    // alpha of 0.8 with an item alpha of 0.5 gives 0.4, and returning the item to 1 restores 0.8.
    m_akDrawn[i].a = m_akCorners[i].a * alpha;
  }
  m_bColoursChanged = 1;
}

void CMAVOGUIPoly::AlphaChanged() { ColourChanged(); }

void CMAVOGUIPoly::PushColours() {
  if (m_spPolygon == nullptr || m_spPolygon->GetColors() == nullptr) return;
  NiColorRGBA* colours = m_spPolygon->GetColors();
  for (u32 i = 0; i < 4; ++i) colours[i] = m_akDrawn[i];
  // The bit is added to the flag word, not assigned, because DrawQuad may have set
  // kPositionsChanged just before.
  m_spPolygon->SetRendererFlags(static_cast<u16>(m_spPolygon->GetRendererFlags() | kColoursChanged));
}

void CMAVOGUIPoly::UpdateVertices() {
  if (m_spPolygon == nullptr || m_spPolygon->GetVertexCount() < 4) return;
  const CMAVONDLInterface* display = CMAVONDLInterface::Get();
  const f32 W = static_cast<f32>(display->width);
  const f32 H = static_cast<f32>(display->height);
  const CMAVOGUIArea& r = screenRect;
  // Pixels with y down become fractions with y up. On a 640 by 480 display, a rectangle at 160,
  // 120 of size 320 by 240 gives left 0.25, right 0.75, top 0.75 and bottom 0.25.
  const f32 left = r.x / W;
  const f32 right = (r.x + r.w) / W;
  const f32 top = 1.0f - r.y / H;
  const f32 bottom = 1.0f - (r.y + r.h) / H;
  NiPoint3* v = m_spPolygon->GetVertices();
  // The corner order has to match kGUIPolyCornerUV, which pairs the top left with (0, 0) and the
  // bottom right with (1, 1); otherwise the texture would appear turned or mirrored.
  v[MAVO_GUI_TOPLEFT] = NiPoint3(left, top, 0.0f);
  v[MAVO_GUI_BOTTOMLEFT] = NiPoint3(left, bottom, 0.0f);
  v[MAVO_GUI_BOTTOMRIGHT] = NiPoint3(right, bottom, 0.0f);
  v[MAVO_GUI_TOPRIGHT] = NiPoint3(right, top, 0.0f);
  m_spPolygon->SetRendererFlags(static_cast<u16>(m_spPolygon->GetRendererFlags() | kPositionsChanged));
}

void CMAVOGUIPoly::SetBlendMode(u32 mode) {
  m_uiBlendMode = mode;
  MAVOGUISetBlendFactors(m_spAlpha, mode);
}

NiTexturingPropertyMap* CMAVOGUIPoly::BaseMap() {
  if (m_spTexturing == nullptr) return nullptr;
  if (m_spTexturing->GetMap(NiTexturingProperty::BASE_INDEX) == nullptr) m_spTexturing->SetBaseMapTexture(nullptr);
  return m_spTexturing->GetMap(NiTexturingProperty::BASE_INDEX);
}

void CMAVOGUIPoly::SetClamp(u32 mode) {
  // Stored even without a texture and applied when SetTexture builds the map, so clamp and filter
  // may come before or after texture in a script.
  m_uiClamp = mode;
  if (NiTexturingPropertyMap* map = BaseMap()) map->m_eClamp = mode;
}

void CMAVOGUIPoly::SetFilter(u32 mode) {
  m_uiFilter = mode;
  if (NiTexturingPropertyMap* map = BaseMap()) map->m_eFilter = mode;
}

void CMAVOGUIPoly::SetTexture(const char* name) {
  if (m_spPolygon == nullptr) return;
  // Either one is enough: a name whose texture did not load leaves a texturing property but no
  // texture.
  if (m_spTexture != nullptr || m_spTexturing != nullptr) {
    // Taken off the polygon while m_spTexturing still points to it, since that pointer says which
    // property to remove.
    m_spPolygon->RemoveProperty(m_spTexturing);
    m_spTexturing = nullptr;
    m_spTexture = nullptr;
    m_kTextureName = CMAVOString();
  }
  if (name == nullptr || name[0] == '\0') return;
  // Kept even if the load below yields nothing, so WriteScript still writes the name.
  m_kTextureName = CMAVOString(name);
  CMAVOResourceManager* manager = CMAVOResourceManager::Get();
  if (manager != nullptr) {
    auto* resource = static_cast<CMAVOResourceInstanceTexture*>(
        manager->FindOrLoadResource(CMAVOResourceInstanceTexture::ms_classId, name));
    if (resource != nullptr) m_spTexture = resource->GetTexture();
  }
  m_spTexturing = MAVO_NEW NiTexturingProperty;
  if (m_spTexturing == nullptr) return;
  m_spTexturing->SetBaseMapTexture(m_spTexture);
  m_spTexturing->SetApplyMode(NiTexturingProperty::APPLY_MODULATE);
  // The new map does not know the modes chosen earlier, so the stored ones are copied in.
  if (NiTexturingPropertyMap* map = BaseMap()) {
    map->m_eClamp = m_uiClamp;
    map->m_eFilter = m_uiFilter;
  }
  m_spPolygon->GetPropertyState()->SetProperty(m_spTexturing);
}

void CMAVOGUIPoly::StoreLayoutRect() {
  if (m_spTexture != nullptr) {
    // The texture size overwrites rectposition itself, so the authored width is not kept. With a
    // 128 by 64 texture and only the width bit set, w becomes 128 and h stays as authored.
    if ((alignarea & MAVO_AUTOSIZE_WIDTH) != 0) rectposition.w = static_cast<f32>(m_spTexture->GetWidth());
    if ((alignarea & MAVO_AUTOSIZE_HEIGHT) != 0) rectposition.h = static_cast<f32>(m_spTexture->GetHeight());
  }
  layoutRect = rectposition;
}

bool CMAVOGUIPoly::IsOffScreen() const {
  const CMAVONDLInterface* display = CMAVONDLInterface::Get();
  const f32 W = static_cast<f32>(display->width);
  const f32 H = static_cast<f32>(display->height);
  const CMAVOGUIArea& r = screenRect;
  // The comparisons are strict, so a rectangle just touching an edge counts as on the display:
  // with w 32, x at -32 is still drawn and x at -33 is not.
  return r.x > W || r.x + r.w < 0.0f || r.y > H || r.y + r.h < 0.0f;
}

int CMAVOGUIPoly::DrawQuad() {
  if (m_spPolygon == nullptr) return 0;
  // Positions come before colours, and the flag is cleared only once the colours are pushed. Both
  // steps are virtual calls, so a derived class can supply its own.
  if (!(m_kLastRect == screenRect)) {
    UpdateVertices();
    if (m_bColoursChanged != 0) {
      PushColours();
      m_bColoursChanged = 0;
    }
    m_kLastRect = screenRect;
  } else if (m_bColoursChanged != 0) {
    PushColours();
    m_bColoursChanged = 0;
  }
  m_spPolygon->Draw(CMAVONDLInterface::Get()->renderer);
  return 0;
}

int CMAVOGUIPoly::PreStage2(u32) {
  // Returning here leaves m_kLastRect and the colour flag alone, so changes made while off the
  // display are applied at the first draw back on it.
  if (IsOffScreen()) return 0;
  return DrawQuad();
}

int CMAVOGUIPoly::WriteScript(CMAVOKelScriptWriter* writer) {
  CMAVOGUI::WriteScript(writer);
  MAVOGUIWriteCornerColours(writer, m_akCorners);
  if (m_kTextureName.Length() != 0) {
    writer->WriteKey("texture");
    writer->WriteStringObject(m_kTextureName);
  }
  const auto writeNonZero = [writer](const char* key, u32 value) {
    // Zero writes no line; for the blend mode that is also the starting value, so reading the
    // script back gives the same mode.
    if (value == 0) return;
    writer->WriteKey(key);
    writer->WriteInt(static_cast<s32>(value));
  };
  // This key holds the blend mode, not the item's opacity.
  writeNonZero("alpha", m_uiBlendMode);
  writeNonZero("filter", m_uiFilter);
  writeNonZero("clamp", m_uiClamp);
  // Answering 1 leaves the children to the writer, where the page switch writes them itself and
  // answers 0.
  return 1;
}
