// The GUI text: an item that shows one string in a bitmap font. It lays the
// characters out into glyph rectangles of a screen texture over the font's
// glyph page (word wrap, '^' breaks, letter, space and line spacing), clips
// them to the display or to its parent item, and draws them. The string is
// given literally or as a key looked up in the string manager named
// "StringManager", so that a language change re-labels every keyed text.
//
// A change of text, key or font only flags the item; the layout happens in
// the next drawn frame. Plain movement shifts the existing rectangles by
// whole pixels and a colour change rewrites only their colours.
//
// Characters are unsigned bytes. A character outside the font's range, or
// without a glyph record, takes no room and draws nothing.
//
// Script keywords: normal (r, g, b, a), text (a key), font, clip, wrap,
// spacing (fixed advance, letter spacing, line spacing, space width).
#pragma once

#include "NiMain/NiColorRGBA.h"
#include "NiMain/NiRefPtr.h"
#include "NiMain/NiScreenTexture.h"
#include "NiMain/NiTexture.h"
#include "engine/Gui/MAVOGUI.h"

class CMAVOResourceInstanceFont;

class CMAVOGUIText : public CMAVOGUI {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();
  // RefreshText on every text item (of this class and those derived).
  static void RefreshAllTexts();

  CMAVOGUIText(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Frees the text; releases the glyph and font textures.
  ~CMAVOGUIText() override;

  int PreStage2(u32 argument) override;
  int WriteScript(CMAVOKelScriptWriter* writer) override;
  // x and y of rectposition truncated, the text's width and height.
  void StoreLayoutRect() override;
  void AlphaChanged() override;

  // The glyph operations; the derived texts replace them.
  virtual void AddGlyph(s32 x, s32 y, u32 width, u32 height, u32 textureY, u32 textureX, const NiColorRGBA& colour);
  virtual void ClearGlyphs();
  virtual void DrawGlyphs();
  virtual void PushGlyphColours();
  virtual void MoveGlyphs(f32 dx, f32 dy);
  virtual void ApplyColours();
  // Corner 0-3 sets that corner, any other value all four.
  virtual void SetColour(const NiColorRGBA& colour, u32 corner);
  virtual void SetTextKey(const char* key);
  // Copies the text (null: none) unless it equals the current one.
  virtual void SetText(const char* text);

  void SetFont(const char* name);
  // Applies the key again (a literal text keeps its string).
  void RefreshText();
  // The layout: every glyph placed anew.
  void BuildGlyphs();
  void PlaceGlyph(u32 penX, u32 penY, u8 c);
  u32 GetTextWidth() const;
  u32 GetTextHeight() const;
  u32 GetFontHeight() const;
  // The next frame lays out again.
  void InvalidateLayout() { m_kLastRect.w = 0.0f; }
  // Whether the glyphs were last laid out under clipping (so the next
  // frame lays them out again); owners that move a text across a border
  // set it.
  u32 GetTextDirty() const { return m_bTextDirty; }
  void SetTextDirty() { m_bTextDirty = 1; }

  const char* GetText() const { return m_pcText; }
  const CMAVOString& GetKey() const { return m_kKey; }
  const CMAVOString& GetResolvedKey() const { return m_kResolvedKey; }
  CMAVOResourceInstanceFont* GetFont() const { return m_pkFont; }
  NiScreenTexture* GetGlyphTexture() const { return m_spGlyphs; }
  const NiColorRGBA& GetDrawnColour(u32 corner) const { return m_akDrawn[corner & 3]; }
  u32 GetPenX() const { return m_uiPenX; }
  u32 GetLineIndex() const { return m_uiLine; }

  static int ScriptNormal(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptText(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptFont(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptClip(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptWrap(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSpacing(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  u32 wrapWidth = 0;
  u32 clip = 0;
  u32 letterGap = 2;
  u32 lineSpacing = 1;
  u32 spaceWidth = 4;
  u32 fixedAdvance = 0;

 protected:
  // The text's lines after the item's own: the colours ("normal" with the
  // corner number when cornerColours, else the colour of corner 0 alone),
  // font, text, clip, wrap and spacing.
  void WriteTextLines(CMAVOKelScriptWriter* writer, bool cornerColours);
  // The character has a glyph record in the font.
  bool InFont(u8 c) const;
  // Advance of an in-font character, letter gap included.
  u32 Advance(u8 c) const;
  // The inclusive clip bounds: the display, or with clip on the parent's
  // screen rectangle clamped into it.
  void ComputeClip();

  CMAVOString m_kKey;
  NiColorRGBA m_akCorners[4];
  NiRefPtr<NiScreenTexture> m_spGlyphs;
  NiRefPtr<NiTexture> m_spFontTexture;
  char* m_pcText = nullptr;
  u32 m_uiPenX = 0;
  u32 m_uiLine = 0;
  CMAVOResourceInstanceFont* m_pkFont = nullptr;
  CMAVOString m_kFontName;
  u32 m_bClipped = 1;
  u32 m_bColoursDirty = 0;
  NiColorRGBA m_akDrawn[4];
  CMAVOString m_kResolvedKey;
  u32 m_bTextDirty = 1;
  CMAVOGUIArea m_kLastRect{0.0f, 0.0f, 0.0f, 0.0f};
  // The measured width, kept until the text, font or spacing changes: every
  // layout pass measures the text.
  struct WidthCache {
    u32 textSerial = 0;
    const CMAVOResourceInstanceFont* font = nullptr;
    u32 fixedAdvance = 0;
    u32 letterGap = 0;
    u32 spaceWidth = 0;
    u32 width = 0;
    bool valid = false;
  };
  mutable WidthCache m_kWidth;
  u32 m_uiTextSerial = 0;
  s32 m_iClipTop = 0;
  s32 m_iClipBottom = 0;
  s32 m_iClipLeft = 0;
  s32 m_iClipRight = 0;
};
