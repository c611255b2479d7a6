// The GUI polygon: an item that draws its screen rectangle as one quad, a
// screen polygon with four corner colours, an optional texture, a blend mode
// and the texture's clamp and filter modes. The base of every drawn panel,
// icon, page, bar and frame.
//
// The quad is drawn in normalised screen coordinates (y up) with unlit vertex
// colours, no depth test or write, and alpha blending with an alpha test
// that drops fully transparent texels. Positions are rewritten only when the
// screen rectangle changes, colours only after ColourChanged, and a quad
// wholly off the display is neither drawn nor updated.
//
// Script keywords: colour and normal (corner, r, g, b, a), alpha (blend
// mode), clamp, filter, texture (a texture resource name). Constants: the
// corners topleft .. allcorners, the blend modes, the clamp and filter modes.
#pragma once

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiColorRGBA.h"
#include "NiMain/NiRefPtr.h"
#include "NiMain/NiScreenPolygon.h"
#include "NiMain/NiTexture.h"
#include "NiMain/NiTexturingProperty.h"
#include "engine/Gui/MAVOGUI.h"

class NiVertexColorProperty;
class NiZBufferProperty;

// Corners of every GUI class with corner colours.
enum : u32 {
  MAVO_GUI_TOPLEFT = 0,
  MAVO_GUI_BOTTOMLEFT = 1,
  MAVO_GUI_BOTTOMRIGHT = 2,
  MAVO_GUI_TOPRIGHT = 3,
  MAVO_GUI_ALLCORNERS = 4,
};

class CMAVOGUIPoly : public CMAVOGUI {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  // Changed bits of the screen polygon's flag word.
  enum : u16 { kPositionsChanged = 0x1, kColoursChanged = 0x2, kTexturesChanged = 0x4 };

  CMAVOGUIPoly(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOGUIPoly() override;

  int PreStage2(u32 argument) override;
  int WriteScript(CMAVOKelScriptWriter* writer) override;
  // With a texture, autosize_width and autosize_height take the texture's
  // size into rectposition; then the layout rectangle is rectposition.
  void StoreLayoutRect() override;
  void AlphaChanged() override;

  // Drops the texture (putting the default properties back), then the
  // screen polygon and the alpha property.
  virtual void DestroyGeometry();
  // Hands the drawn colours to the screen polygon.
  virtual void PushColours();
  // Writes the corner positions from the screen rectangle.
  virtual void UpdateVertices();
  // Drawn colours = corner colours with alpha times the item's alpha.
  virtual void ColourChanged();

  // Corner 0-3 sets that corner, any other value all four.
  void SetColour(const NiColorRGBA& colour, u32 corner);
  // The authored colour of corner 0-3 (corner 0 for any other value).
  void GetColour(NiColorRGBA& colour, u32 corner) const;
  void SetBlendMode(u32 mode);
  void SetClamp(u32 mode);
  void SetFilter(u32 mode);
  // Replaces the texture; an empty name removes it.
  void SetTexture(const char* name);

  u32 GetBlendMode() const { return m_uiBlendMode; }
  u32 GetClamp() const { return m_uiClamp; }
  u32 GetFilter() const { return m_uiFilter; }
  NiScreenPolygon* GetScreenPolygon() const { return m_spPolygon; }
  NiAlphaProperty* GetAlphaProperty() const { return m_spAlpha; }
  NiTexturingProperty* GetTexturingProperty() const { return m_spTexturing; }
  NiTexture* GetTexture() const { return m_spTexture; }
  const CMAVOString& GetTextureName() const { return m_kTextureName; }
  const NiColorRGBA& GetDrawnColour(u32 corner) const { return m_akDrawn[corner & 3]; }

  static int ScriptColour(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptAlpha(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptClamp(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptFilter(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTexture(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

 protected:
  // The screen polygon and its vertex-colour, z-buffer and alpha properties.
  void BuildGeometry();
  // The screen rectangle lies wholly off the display.
  bool IsOffScreen() const;
  // Vertices and colours when changed, then the draw; answers 0.
  int DrawQuad();
  // The base map of the texturing property, made with the defaults first
  // when it has none; null without a texturing property.
  NiTexturingPropertyMap* BaseMap();

  u32 m_uiBlendMode = 0;
  u32 m_uiClamp = NiTexturingPropertyMap::CLAMP_S_CLAMP_T;
  u32 m_uiFilter = NiTexturingPropertyMap::FILTER_NEAREST;
  NiRefPtr<NiScreenPolygon> m_spPolygon;
  NiRefPtr<NiTexture> m_spTexture;
  NiRefPtr<NiTexturingProperty> m_spTexturing;
  NiColorRGBA m_akCorners[4];
  NiRefPtr<NiAlphaProperty> m_spAlpha;
  CMAVOGUIArea m_kLastRect{0.0f, 0.0f, 0.0f, 0.0f};
  u32 m_bColoursChanged = 0;
  NiColorRGBA m_akDrawn[4];
  CMAVOString m_kTextureName;
};

// Blend modes 0-4 set the alpha property's factors; other modes change
// nothing.
void MAVOGUISetBlendFactors(NiAlphaProperty* alpha, u32 mode);
// The render state of GUI quads and glyphs: vertex colours unlit, no depth
// test or write, alpha blending with the test "greater than 0", unsorted.
NiVertexColorProperty* MAVOGUIMakeVertexColourProperty();
NiZBufferProperty* MAVOGUIMakeZBufferProperty();
NiAlphaProperty* MAVOGUIMakeAlphaProperty();

// Reads "corner, r, g, b, a"; false (after a script error) when malformed.
bool MAVOGUIReadCornerColour(CMAVOCacheKelScriptCreator* reader, s32& corner, NiColorRGBA& colour);
// Writes the colours as lines of the keyword: one with corner 4 when the
// four are equal, else one per corner with its number.
void MAVOGUIWriteCornerColours(CMAVOKelScriptWriter* writer, const NiColorRGBA* corners, const char* key = "normal");
