/*
 * Draws a string as textured rectangles, one per visible glyph, cut from a font texture. The
 * string arrives directly or through a key looked up in the string manager; SetFont supplies the
 * glyph table and the texture. BuildGlyphs walks the string with a pen, wraps lines and has
 * PlaceGlyph cut each glyph to the limits from ComputeClip. PreStage2 decides whether to rebuild,
 * or only to shift or recolour the rectangles it already has, and then draws them. Colour, text
 * and font changes leave flags for it. The script keywords feed the same setters and fields, and
 * WriteTextLines writes them back.
 */
#include "engine/Gui/MAVOGUIText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/Gui/MAVOGUIPoly.h"
#include "engine/Gui/MAVOStringManager.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/NDL/MAVONDLScriptOperators.h"
#include "engine/ResManager/MAVOResourceInstanceFont.h"
#include "engine/ResManager/MAVOResourceInstanceTexture.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptArgs.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

// The cast is unchecked: it holds only while the object being read is a CMAVOGUIText or derives
// from it, which is why these handlers belong in this class's keyword table.
CMAVOGUIText* GUITextCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOGUIText*>(reader->GetCurrentObject());
}

// Truncation toward zero, as the layout measures screen positions.
s32 Trunc(f32 value) { return MAVOGUIPixels(value); }

// The character that breaks a line of a wrapped text; never drawn.
constexpr u8 kBreak = '^';

// Reads count integers separated by commas for unsigned fields: a negative
// value is a script error (reported once the line is read).
bool ReadUnsigned(CMAVOCacheKelScriptCreator* reader, u32* values, u32 count) {
  // Kept so that the error names the start of the values, although it is raised after the whole
  // line has been consumed.
  CMAVOToken* start = reader->GetCursor();
  bool negative = false;
  for (u32 i = 0; i < count; ++i) {
    s32 read = 0;
    if (i != 0 && !MAVOReadArgComma(reader)) return false;
    if (!MAVOReadArgInt(reader, read)) return false;
    negative = negative || read < 0;
    values[i] = static_cast<u32>(read);
  }
  if (negative) {
    reader->ReportError(start, "Values of 0 or more");
    return false;
  }
  return true;
}

}  // namespace

// ---- Class and script words ---------------------------------------------------

MAVO_DEFINE_CREATE(CMAVOGUIText)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kGUITextKeywords[] = {
    {"normal", CMAVOGUIText::ScriptNormal}, {"text", CMAVOGUIText::ScriptText},
    {"font", CMAVOGUIText::ScriptFont},     {"clip", CMAVOGUIText::ScriptClip},
    {"wrap", CMAVOGUIText::ScriptWrap},     {"spacing", CMAVOGUIText::ScriptSpacing},
};
MAVOKelScriptMethod s_guiTextMethods[std::size(kGUITextKeywords) + 1] = {};

}  // namespace

void CMAVOGUIText::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUI::ms_classId, s_guiTextMethods);
}

void CMAVOGUIText::RegisterWords() { MAVORegisterScriptWords(s_guiTextMethods, kGUITextKeywords); }

// Looks the keys of the existing texts up again, for when the string manager's contents have
// changed. A class id of 0 means the class is not registered, so there is nothing to walk.
void CMAVOGUIText::RefreshAllTexts() {
  if (ms_classId == 0) return;
  CMAVOKelInstanceIterator it(ms_classId, 1);
  while (CMAVOKel* object = it.Next()) static_cast<CMAVOGUIText*>(object)->RefreshText();
}

int CMAVOGUIText::ScriptNormal(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 rgba[4];
  if (MAVOReadArgFloats(reader, rgba, 4)) {
    // Corner 4 is past the last corner and makes SetColour fill all four.
    GUITextCurrent(reader)->SetColour(NiColorRGBA(rgba[0], rgba[1], rgba[2], rgba[3]), 4);
  }
  return 1;
}

int CMAVOGUIText::ScriptText(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString value;
  if (MAVOReadArgString(reader, value)) GUITextCurrent(reader)->SetTextKey(value.c_str());
  return 1;
}

int CMAVOGUIText::ScriptFont(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString value;
  if (MAVOReadArgString(reader, value)) GUITextCurrent(reader)->SetFont(value.c_str());
  return 1;
}

int CMAVOGUIText::ScriptClip(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 value = 0;
  if (MAVOReadArgInt(reader, value)) GUITextCurrent(reader)->clip = value != 0 ? 1 : 0;
  return 1;
}

int CMAVOGUIText::ScriptWrap(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  u32 value = 0;
  // A width of 0 turns wrapping off in BuildGlyphs.
  if (ReadUnsigned(reader, &value, 1)) GUITextCurrent(reader)->wrapWidth = value;
  return 1;
}

int CMAVOGUIText::ScriptSpacing(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  u32 values[4];
  if (!ReadUnsigned(reader, values, 4)) return 1;
  CMAVOGUIText* text = GUITextCurrent(reader);
  text->fixedAdvance = values[0];
  // The script's letter gap is stored one higher: 1 in the script becomes 2 here. WriteTextLines
  // takes the 1 off again, so both places must change together.
  text->letterGap = values[1] + 1;
  text->lineSpacing = values[2];
  text->spaceWidth = values[3];
  return 1;
}

// ---- The text --------------------------------------------------------------------

CMAVOGUIText::CMAVOGUIText(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUI(parent, registration) {}

CMAVOGUIText::~CMAVOGUIText() {
  m_spGlyphs = nullptr;
  m_spFontTexture = nullptr;
  MAVOFree(m_pcText);
  m_pcText = nullptr;
}

// Corners 0 to 3 set one colour, any higher number sets all four.
void CMAVOGUIText::SetColour(const NiColorRGBA& colour, u32 corner) {
  if (corner < 4) {
    m_akCorners[corner] = colour;
  } else {
    for (NiColorRGBA& c : m_akCorners) c = colour;
  }
  ApplyColours();
}

// The drawn colours are worked out afresh from the untouched corners, so repeated alpha changes do
// not pile up: a corner alpha of 0.8 with an item alpha of 0.5 draws at 0.4. The glyph rectangles
// take the result when PreStage2 sees the flag or rebuilds.
void CMAVOGUIText::ApplyColours() {
  for (u32 i = 0; i < 4; ++i) {
    m_akDrawn[i] = m_akCorners[i];
    m_akDrawn[i].a = m_akCorners[i].a * alpha;
  }
  m_bColoursDirty = 1;
}

void CMAVOGUIText::AlphaChanged() { ApplyColours(); }

void CMAVOGUIText::SetText(const char* text) {
  // Passing the text's own buffer must end here, because the code below frees that buffer before
  // it copies. Equal contents end on the next line and so cost no new layout.
  if (text == m_pcText) return;
  if (text != nullptr && m_pcText != nullptr && std::strcmp(text, m_pcText) == 0) return;
  MAVOFree(m_pcText);
  m_pcText = nullptr;
  if (text != nullptr) {
    const std::size_t size = std::strlen(text) + 1;
    m_pcText = static_cast<char*>(MAVOAlloc(size, __LINE__, __FILE__));
    if (m_pcText != nullptr) std::memcpy(m_pcText, text, size);
  }
  // The serial tells GetTextWidth that its cached width belongs to an older string.
  ++m_uiTextSerial;
  InvalidateLayout();
  m_bTextDirty = 1;
}

// Shows the string manager's text for the key, or the key itself as literal text when there is no
// manager or no entry. m_kResolvedKey is filled only when the lookup succeeds; the write-back uses
// it to choose between the key and the text. A null or empty key removes the text.
void CMAVOGUIText::SetTextKey(const char* key) {
  m_kKey = CMAVOString(key != nullptr ? key : "");
  if (m_kKey.Length() == 0) {
    SetText(nullptr);
    m_kResolvedKey = CMAVOString();
    return;
  }
  const char* found = nullptr;
  if (CMAVOStringManager::ms_classId != 0) {
    auto* manager = static_cast<CMAVOStringManager*>(CMAVOKelRegistrationManager::Get()->FindByName(
        CMAVOString("StringManager"), CMAVOStringManager::ms_classId, 1));
    if (manager != nullptr) found = manager->Find(m_kKey.c_str());
  }
  if (found != nullptr) {
    SetText(found);
    m_kResolvedKey = m_kKey;
  } else {
    SetText(m_kKey.c_str());
    m_kResolvedKey = CMAVOString();
  }
}

void CMAVOGUIText::RefreshText() {
  if (m_kKey.Length() == 0) return;
  // A copy, so that the argument does not depend on m_kKey, which SetTextKey assigns. SetText
  // leaves m_kKey alone, so a refresh also puts the keyed text back over one set directly.
  const CMAVOString key = m_kKey;
  SetTextKey(key.c_str());
}

// Drops the old rectangles first, since they belong to the old texture. The font and its texture
// are two resources of the same name, and both must load; otherwise the text has no font and draws
// nothing. The name is kept even then, so it is still written back.
void CMAVOGUIText::SetFont(const char* name) {
  m_spGlyphs = nullptr;
  if (name == nullptr || name[0] == '\0') return;
  m_kFontName = CMAVOString(name);
  m_pkFont = nullptr;
  m_spFontTexture = nullptr;
  CMAVOResourceManager* manager = CMAVOResourceManager::Get();
  if (manager == nullptr) return;
  auto* font =
      static_cast<CMAVOResourceInstanceFont*>(manager->FindOrLoadResource(CMAVOResourceInstanceFont::ms_classId, name));
  auto* texture = static_cast<CMAVOResourceInstanceTexture*>(
      manager->FindOrLoadResource(CMAVOResourceInstanceTexture::ms_classId, name));
  // A font file that could not be read has no glyph table: no font.
  if (font == nullptr || font->GetGlyphTable() == nullptr || texture == nullptr || texture->GetTexture() == nullptr) {
    return;
  }
  m_pkFont = font;
  m_spFontTexture = texture->GetTexture();
  m_spGlyphs = MAVO_NEW NiScreenTexture(m_spFontTexture);
  // Modulating multiplies the glyph texture by the rectangle's colour, which is how the text gets
  // its colour and alpha.
  if (m_spGlyphs != nullptr) m_spGlyphs->GetTexturingProperty()->SetApplyMode(NiTexturingProperty::APPLY_MODULATE);
  InvalidateLayout();
  m_bTextDirty = 1;
}

// ---- Measuring -------------------------------------------------------------------

bool CMAVOGUIText::InFont(u8 c) const {
  if (m_pkFont == nullptr || m_pkFont->GetGlyphTable() == nullptr) return false;
  const u32 first = m_pkFont->GetFirstCode();
  const u32 last = m_pkFont->GetLastCode();
  // Tested before the subtraction below, which is unsigned and would wrap for a code under the
  // first one.
  if (c < first || c > last) return false;
  // The table holds glyph count + 1 records.
  return c - first <= m_pkFont->GetHeader().words[0];
}

// The pen step for one character. A script's fixedAdvance wins over the font; at 0 the step is
// byte 3 of the glyph record for a proportional font, or else the font's fixed width. The letter
// gap is added in each case: a glyph step of 9 with a gap of 2 gives 11. Except for a space, the
// caller must have checked InFont, because the font is used without a null test.
u32 CMAVOGUIText::Advance(u8 c) const {
  if (c == ' ') return spaceWidth + letterGap;
  u32 advance = fixedAdvance;
  if (advance == 0) {
    if (m_pkFont->IsProportional() != 0) {
      advance = m_pkFont->GetGlyphTable()[(c - m_pkFont->GetFirstCode()) * CMAVOResourceInstanceFont::kGlyphSize + 3];
    } else {
      advance = m_pkFont->GetFixedWidth();
    }
  }
  return advance + letterGap;
}

u32 CMAVOGUIText::GetFontHeight() const { return m_pkFont != nullptr ? m_pkFont->GetHeight() : 1; }

// Depends on m_uiLine, which BuildGlyphs leaves at the last line, so wrapped lines count only
// after a build. With m_uiLine 2, line spacing 1 and font height 16 the result is 3 * 17 = 51.
u32 CMAVOGUIText::GetTextHeight() const { return (m_uiLine + 1) * (lineSpacing + GetFontHeight()); }

// Measures the whole string as a single line, whatever the wrap width. The cached sum holds while
// the text serial, the font and the three spacing values are unchanged; a new setting that affects
// Advance must join this test.
u32 CMAVOGUIText::GetTextWidth() const {
  if (m_pcText == nullptr || m_pkFont == nullptr) return 0;
  WidthCache& cache = m_kWidth;
  if (cache.valid && cache.textSerial == m_uiTextSerial && cache.font == m_pkFont &&
      cache.fixedAdvance == fixedAdvance && cache.letterGap == letterGap && cache.spaceWidth == spaceWidth) {
    return cache.width;
  }
  u32 width = 0;
  for (const u8* p = reinterpret_cast<const u8*>(m_pcText); *p != 0; ++p) {
    if (InFont(*p)) width += Advance(*p);
  }
  cache = WidthCache{m_uiTextSerial, m_pkFont, fixedAdvance, letterGap, spaceWidth, width, true};
  return width;
}

// Only the position of rectposition counts; the size comes from the text.
void CMAVOGUIText::StoreLayoutRect() {
  layoutRect = CMAVOGUIArea(static_cast<f32>(Trunc(rectposition.x)), static_cast<f32>(Trunc(rectposition.y)),
                            static_cast<f32>(GetTextWidth()), static_cast<f32>(GetTextHeight()));
}

// ---- Layout ----------------------------------------------------------------------

void CMAVOGUIText::ComputeClip() {
  const CMAVONDLInterface* display = CMAVONDLInterface::Get();
  // The limits are the last row and column inside, not one past them: a display 480 high gives
  // rows 0 to 479.
  const s32 maxRow = static_cast<s32>(display->height) - 1;
  const s32 maxColumn = static_cast<s32>(display->width) - 1;
  m_iClipTop = 0;
  m_iClipBottom = maxRow;
  m_iClipLeft = 0;
  m_iClipRight = maxColumn;
  if (clip == 0) return;
  CMAVOGUI* parent = GetGUIParent();
  if (parent == nullptr) return;
  const CMAVOGUIArea& p = parent->screenRect;
  // The upper bound is raised to at least 0 because std::clamp needs its low bound not to exceed
  // its high one. A parent at y 10 with height 20 gives rows 10 to 29.
  m_iClipTop = std::clamp(Trunc(p.y), 0, std::max(maxRow, 0));
  m_iClipBottom = std::clamp(Trunc(p.y + p.h - 1.0f), 0, std::max(maxRow, 0));
  m_iClipLeft = std::clamp(Trunc(p.x), 0, std::max(maxColumn, 0));
  m_iClipRight = std::clamp(Trunc(p.x + p.w - 1.0f), 0, std::max(maxColumn, 0));
}

void CMAVOGUIText::BuildGlyphs() {
  // Comes before the early return, so a text without string or font also loses its old rectangles
  // and its line count.
  ClearGlyphs();
  if (m_pcText == nullptr || m_pkFont == nullptr) return;
  ComputeClip();
  const u8* text = reinterpret_cast<const u8*>(m_pcText);
  const u32 lineHeight = lineSpacing + GetFontHeight();
  bool lineBreak = false;
  for (const u8* p = text; *p != 0; ++p) {
    const u8 c = *p;
    if (wrapWidth != 0) {
      // Wrapping is decided only at a space, by looking ahead at the next word. With wrap width
      // 100, pen at 70, a space of 4 + 2 and a word of 30, 106 is too wide and the line breaks. A
      // first word, or a word wider than the limit, is never split.
      lineBreak = false;
      if (c == ' ') {
        // The word after the space: up to the next space, break or the end.
        u32 width = spaceWidth + letterGap;
        const u8* q = p + 1;
        for (; *q != 0 && *q != ' ' && *q != kBreak; ++q) {
          if (InFont(*q)) width += Advance(*q);
        }
        // A '^' acts through the space before its word: in "ab ^cd" the scan stops on it at once
        // and "cd" starts the next line.
        if (m_uiPenX + width > wrapWidth || *q == kBreak) lineBreak = true;
      }
    }
    if (c != kBreak && InFont(c)) {
      if (c == ' ') {
        m_uiPenX += spaceWidth + letterGap;
      } else {
        PlaceGlyph(m_uiPenX, m_uiLine * lineHeight, c);
        m_uiPenX += Advance(c);
      }
    }
    if (lineBreak) {
      // Runs after the space has moved the pen, so the new line starts at 0 without that space.
      m_uiPenX = 0;
      ++m_uiLine;
    }
  }
}

// Cuts one glyph to the clip limits, moving the texture origin with the left and top edges so that
// the visible part keeps its place. Of the glyph record, byte 0 is the drop below the line's top,
// 1 and 2 the size, 4 and 5 the texture column and row.
void CMAVOGUIText::PlaceGlyph(u32 penX, u32 penY, u8 c) {
  if (!InFont(c)) return;
  const u8* glyph = m_pkFont->GetGlyphTable() + (c - m_pkFont->GetFirstCode()) * CMAVOResourceInstanceFont::kGlyphSize;
  // Wide sums: a rectangle far off the screen clips away without overflow.
  const s64 glyphTop = s64(Trunc(screenRect.y)) + penY + glyph[0];
  const s64 glyphLeft = s64(Trunc(screenRect.x)) + penX;
  s64 top = glyphTop;
  s64 left = glyphLeft;
  s64 width = glyph[1];
  s64 height = glyph[2];
  s64 textureX = glyph[4];
  s64 textureY = glyph[5];
  // Glyphs wholly outside leave here, so the cuts below always keep at least one pixel of a glyph
  // that has a size.
  if (top + height <= m_iClipTop || top > m_iClipBottom || left + width <= m_iClipLeft || left > m_iClipRight) return;
  // A glyph at row 5, 12 high, with the clip top at 8 loses 3 rows: it starts at 8, is 9 high and
  // reads its texture 3 rows lower.
  if (top < m_iClipTop) {
    height -= m_iClipTop - top;
    textureY += m_iClipTop - top;
    top = m_iClipTop;
  }
  // The test uses the uncut bottom edge, but the height counts from the top as already moved, so a
  // glyph cut at both ends comes out right: top 8 and limit 12 leave 5 rows.
  if (glyphTop + glyph[2] - 1 > m_iClipBottom) height = m_iClipBottom - top + 1;
  if (left < m_iClipLeft) {
    width -= m_iClipLeft - left;
    textureX += m_iClipLeft - left;
    left = m_iClipLeft;
  }
  if (glyphLeft + glyph[1] - 1 > m_iClipRight) width = m_iClipRight - left + 1;
  AddGlyph(s32(left), s32(top), static_cast<u32>(width), static_cast<u32>(height), static_cast<u32>(textureY),
           static_cast<u32>(textureX), m_akDrawn[0]);
}

// ---- Glyph rectangles ------------------------------------------------------------

void CMAVOGUIText::AddGlyph(s32 x, s32 y, u32 width, u32 height, u32 textureY, u32 textureX,
                            const NiColorRGBA& colour) {
  if (m_spGlyphs == nullptr) return;
  // AddRect takes the row before the column, the reverse of AddGlyph's own position arguments.
  // PlaceGlyph clips to the display before the values are narrowed to 16 bits.
  m_spGlyphs->AddRect(static_cast<s16>(y), static_cast<s16>(x), static_cast<u16>(width), static_cast<u16>(height),
                      static_cast<u16>(textureY), static_cast<u16>(textureX), colour);
}

void CMAVOGUIText::ClearGlyphs() {
  if (m_spGlyphs != nullptr) m_spGlyphs->RemoveAllRects();
  m_uiPenX = 0;
  m_uiLine = 0;
}

void CMAVOGUIText::DrawGlyphs() {
  if (m_spGlyphs != nullptr) m_spGlyphs->Draw(CMAVONDLInterface::Get()->renderer);
}

// The screen texture hands out its rectangles read-only; they are the text's
// own (the array is not const), so colours and positions are rewritten in
// place: nothing allocates and nothing is copied.
namespace {
NiScreenTexture::ScreenRect* Rects(NiScreenTexture* glyphs) {
  // With no rectangles there is no element 0 to point at; callers loop over the count and so never
  // touch the null.
  return glyphs->GetRectCount() != 0 ? const_cast<NiScreenTexture::ScreenRect*>(&glyphs->GetRect(0)) : nullptr;
}
}  // namespace

void CMAVOGUIText::PushGlyphColours() {
  if (m_spGlyphs == nullptr) return;
  m_spGlyphs->GetTexturingProperty()->SetApplyMode(NiTexturingProperty::APPLY_MODULATE);
  NiScreenTexture::ScreenRect* rects = Rects(m_spGlyphs);
  const u32 count = m_spGlyphs->GetRectCount();
  // One colour for the whole text: corner 0, as in PlaceGlyph.
  for (u32 i = 0; i < count; ++i) rects[i].m_kColor = m_akDrawn[0];
}

void CMAVOGUIText::MoveGlyphs(f32 dx, f32 dy) {
  if (m_spGlyphs == nullptr) return;
  NiScreenTexture::ScreenRect* rects = Rects(m_spGlyphs);
  const u32 count = m_spGlyphs->GetRectCount();
  const s32 wholeX = Trunc(dx);
  const s32 wholeY = Trunc(dy);
  // PreStage2 passes differences of floored positions, which are whole and take this path. Other
  // distances are truncated rectangle by rectangle below.
  if (static_cast<f32>(wholeX) == dx && static_cast<f32>(wholeY) == dy) {
    // Whole pixels (every per-frame move): the same sums in integers.
    for (u32 i = 0; i < count; ++i) {
      rects[i].m_sPixLeft = static_cast<s16>(s64(rects[i].m_sPixLeft) + wholeX);
      rects[i].m_sPixTop = static_cast<s16>(s64(rects[i].m_sPixTop) + wholeY);
    }
    return;
  }
  for (u32 i = 0; i < count; ++i) {
    rects[i].m_sPixLeft = static_cast<s16>(Trunc(static_cast<f32>(rects[i].m_sPixLeft) + dx));
    rects[i].m_sPixTop = static_cast<s16>(Trunc(static_cast<f32>(rects[i].m_sPixTop) + dy));
  }
}

// ---- Drawing ---------------------------------------------------------------------

int CMAVOGUIText::PreStage2(u32) {
  // Worked out each time, since the parent's rectangle may have moved since the last draw.
  ComputeClip();
  const CMAVOGUIArea r = screenRect;
  const s32 left = Trunc(r.x);
  const s32 right = Trunc(r.x + r.w - 1.0f);
  const s32 top = Trunc(r.y);
  const s32 bottom = Trunc(r.y + r.h - 1.0f);
  // Wholly outside: nothing is drawn, and m_kLastRect keeps the place where the glyphs really are,
  // so a later move starts from there.
  if (left > m_iClipRight || right < m_iClipLeft || top > m_iClipBottom || bottom < m_iClipTop) {
    m_bClipped = 1;
    return 0;
  }
  if (r == m_kLastRect) {
    // The rectangle has not moved, so at most the colours need rewriting.
    if (m_bColoursDirty != 0) {
      PushGlyphColours();
      m_bColoursDirty = 0;
    }
  } else {
    // Glyphs cut at an edge cannot be slid, because their missing parts were never stored. While
    // the text crosses a limit, each change of rectangle therefore rebuilds them.
    if (right > m_iClipRight || left < m_iClipLeft || bottom > m_iClipBottom || top < m_iClipTop) {
      BuildGlyphs();
      m_bClipped = 1;
      m_bColoursDirty = 0;
    } else if (Trunc(r.w) != Trunc(m_kLastRect.w) && GetTextWidth() > static_cast<u32>(Trunc(m_kLastRect.w))) {
      // The text is now wider than the last rectangle, say 95 against 80, so the stored glyphs no
      // longer match it. The next branch does the same for the height. A build uses the current
      // drawn colours, hence the cleared colour flag.
      BuildGlyphs();
      m_bColoursDirty = 0;
    } else if (Trunc(r.h) != Trunc(m_kLastRect.h) && GetTextHeight() > static_cast<u32>(Trunc(m_kLastRect.h))) {
      BuildGlyphs();
      m_bColoursDirty = 0;
    } else if (m_bTextDirty != 0) {
      BuildGlyphs();
      m_bColoursDirty = 0;
      // Reached only with the whole rectangle inside the limits, so the glyphs are complete again
      // and later moves can slide them.
      m_bClipped = 0;
    } else {
      // Flooring each position first keeps the glyphs on the pixel a build would choose: from 10.6
      // to 12.2 they move 12 - 10 = 2, while the bare difference of 1.6 would truncate to 1.
      MoveGlyphs(std::floor(r.x) - std::floor(m_kLastRect.x), std::floor(r.y) - std::floor(m_kLastRect.y));
      if (m_bColoursDirty != 0) {
        PushGlyphColours();
        m_bColoursDirty = 0;
      }
    }
    m_kLastRect = r;
    // A clipped build stays marked as dirty, so the first move back inside the limits rebuilds the
    // cut glyphs instead of sliding them.
    m_bTextDirty = m_bClipped;
  }
  DrawGlyphs();
  return 0;
}

// ---- Write-back ------------------------------------------------------------------

void CMAVOGUIText::WriteTextLines(CMAVOKelScriptWriter* writer, bool cornerColours) {
  if (cornerColours) {
    // Writes the corners as they were set, not the drawn colours, which already contain the item's
    // alpha.
    MAVOGUIWriteCornerColours(writer, m_akCorners);
  } else {
    // A plain text draws corner 0's colour alone; its keyword reads the
    // colour without a corner.
    writer->WriteKey("normal");
    *writer << m_akCorners[0];
  }
  if (m_kFontName.Length() != 0) {
    writer->WriteKey("font");
    writer->WriteStringObject(m_kFontName);
  }
  // A key that was found is written as the key, so the script keeps the lookup and not the string
  // it gave. Otherwise the shown text itself is written.
  if (m_kResolvedKey.Length() != 0) {
    writer->WriteKey("text");
    writer->WriteStringObject(m_kResolvedKey);
  } else if (m_pcText != nullptr) {
    writer->WriteKey("text");
    writer->WriteString(m_pcText);
  }
  if (clip != 0) {
    writer->WriteKey("clip");
    writer->WriteInt(1);
  }
  if (wrapWidth != 0) {
    writer->WriteKey("wrap");
    writer->WriteInt(static_cast<s32>(wrapWidth));
  }
  // Left out when all four values equal these defaults. If one differs, all four are written,
  // since ScriptSpacing reads exactly four.
  if (fixedAdvance != 0 || letterGap != 2 || lineSpacing != 1 || spaceWidth != 4) {
    writer->WriteKey("spacing");
    writer->WriteInt(static_cast<s32>(fixedAdvance));
    writer->WriteInt(static_cast<s32>(letterGap) - 1);
    writer->WriteInt(static_cast<s32>(lineSpacing));
    writer->WriteInt(static_cast<s32>(spaceWidth));
  }
}

int CMAVOGUIText::WriteScript(CMAVOKelScriptWriter* writer) {
  CMAVOGUI::WriteScript(writer);
  // The base class's lines come first; false selects the single "normal" colour, the only colour
  // keyword in this class's table.
  WriteTextLines(writer, false);
  return 1;
}
