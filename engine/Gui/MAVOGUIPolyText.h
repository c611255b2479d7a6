// The polygon text: a GUI text whose glyphs are drawn as separate screen
// polygons, each with four corner colours taken from a gradient over the
// whole item, with a blend mode and a texture filter of its own. Layout,
// wrapping, clipping, keys and fonts are the text's; only the glyph
// operations differ. The polygons are pooled: a shorter text keeps the
// longer text's polygons and draws only those in use.
//
// Script keywords (besides the text's): normal (corner, r, g, b, a),
// alpha (blend mode), filter.
#pragma once

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiScreenPolygon.h"
#include "NiMain/NiTArray.h"
#include "NiMain/NiTexturingProperty.h"
#include "NiMain/NiVertexColorProperty.h"
#include "NiMain/NiZBufferProperty.h"
#include "engine/Gui/MAVOGUIText.h"

class CMAVOGUIPolyText : public CMAVOGUIText {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  static constexpr u32 kPoolCapacity = 20;
  static constexpr u32 kPoolGrowth = 10;

  CMAVOGUIPolyText(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Frees the pooled polygons and the pool.
  ~CMAVOGUIPolyText() override;

  int WriteScript(CMAVOKelScriptWriter* writer) override;
  void AddGlyph(s32 x, s32 y, u32 width, u32 height, u32 textureY, u32 textureX, const NiColorRGBA& colour) override;
  void ClearGlyphs() override;
  void DrawGlyphs() override;
  void PushGlyphColours() override;
  void MoveGlyphs(f32 dx, f32 dy) override;
  // Each pooled polygon: the renderers drop their data, its properties go
  // back to the defaults, and it is released; the pool is left empty.
  virtual void DestroyGlyphPolygons();

  // Stores the mode; modes 0-4 set the blend factors (as the polygon's).
  void SetBlendMode(u32 mode);
  // The base map's filter mode.
  void SetFilter(u32 mode);
  // The gradient of the drawn corner colours at (u, v): u = 0 the left
  // edge, v = 0 the bottom edge.
  NiColorRGBA ColourAt(f32 u, f32 v) const;

  u32 GetBlendMode() const { return m_uiBlendMode; }
  u32 GetFilter() const { return m_uiFilter; }
  s32 GetPolygonsInUse() const { return m_iInUse; }
  const NiTArray<NiScreenPolygon*>& GetPool() const { return m_kPool; }
  NiAlphaProperty* GetAlphaProperty() const { return m_spAlpha; }

  static int ScriptNormal(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptAlpha(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptFilter(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

 private:
  // The texturing property's base map, made first when it has none.
  NiTexturingPropertyMap* BaseMap();

  s32 m_iInUse = 0;
  NiTArray<NiScreenPolygon*> m_kPool{kPoolCapacity, kPoolGrowth};
  NiRefPtr<NiTexturingProperty> m_spTexturing;
  u32 m_uiBlendMode = 0;
  u32 m_uiFilter = 0;
  NiRefPtr<NiAlphaProperty> m_spAlpha;
  NiRefPtr<NiVertexColorProperty> m_spVertexColours;
  NiRefPtr<NiZBufferProperty> m_spDepth;
};
