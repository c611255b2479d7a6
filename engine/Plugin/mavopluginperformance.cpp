/*
 * Prints statistics and scrolling bars over the picture, using small text blocks that turn
 * characters into rectangles of a font texture. PreStage2 drives it: it measures the frame period,
 * finds the camera, collects figures through a replaceable function, formats them into lines,
 * draws, and only then loads the new lines into the text blocks. The period, render time and draw
 * counters are static and so shared by all overlays in the process. The constructor builds the
 * polygons and text blocks that later frames reuse, with the alpha property made first because
 * MakePolygon attaches it.
 */
#include "engine/Plugin/mavopluginperformance.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "NiMain/NiCamera.h"
#include "NiMain/NiCameraFrustum.h"
#include "NiMain/NiRect.h"
#include "NiSystem/Console/NiSystem.h"
#include "engine/Game/mavogamecamera.h"
#include "engine/Mem/MAVOAllocTracker.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

// ---- Tiny text --------------------------------------------------------------

namespace {

constexpr char kFontFile[] = "DATA\\asciitiny.tga";
// The range holds 122 - 33 + 1 = 90 glyphs, which at twelve to a row fill eight rows: 12 x 6 = 72
// across and 8 x 9 = 72 down, the size of the font texture.
constexpr unsigned kFirstGlyph = 33;
constexpr unsigned kLastGlyph = 122;
constexpr unsigned kGlyphsPerRow = 12;
constexpr u16 kGlyphWidth = 5;
constexpr u16 kGlyphHeight = 8;

}  // namespace

CMAVOTinyText::CMAVOTinyText(u32 capacityIn) {
  ++ms_uiLive;
  if (ms_pkFont == nullptr) {
    ms_pkFont = NiSourceTexture::CreateFromFile(kFontFile);
    // The static is a plain pointer, so its reference is taken by hand and given back by the last
    // block's destructor. After a failed load it stays null and the next block tries again.
    if (ms_pkFont != nullptr) ms_pkFont->IncRefCount();
  }
  capacity = capacityIn;
  // Without the font there is nothing to cut glyphs from: no screen texture.
  if (ms_pkFont != nullptr) m_spScreenTexture = MAVO_NEW NiScreenTexture(ms_pkFont);
  buffer = capacity != 0 ? MAVO_NEW char[capacity] : nullptr;
  // Goes through AddChar, so capacity and buffer must be set by now. A capacity of 3 keeps just
  // "TE".
  for (const char c : {'T', 'E', 'S', 'T'}) AddChar(c);
}

CMAVOTinyText::~CMAVOTinyText() {
  if (--ms_uiLive == 0 && ms_pkFont != nullptr) {
    NiSourceTexture* font = ms_pkFont;
    // Clearing the static lets a block made later load the font again.
    ms_pkFont = nullptr;
    font->DecRefCount();
  }
  MAVODeleteArray(buffer);
}

void CMAVOTinyText::Place(char c) {
  // A newline that arrives exactly at the wrap column advances one line, not two, because both
  // cases share this step.
  if (m_uiColumn >= m_uiWrap || c == '\n') {
    m_uiColumn = 0;
    ++m_uiLine;
    if (c == '\n') return;
  }
  const unsigned code = static_cast<unsigned char>(c);
  if (code >= kFirstGlyph && code <= kLastGlyph && m_spScreenTexture != nullptr) {
    const unsigned glyph = code - kFirstGlyph;
    // Vertical values come before horizontal ones, and the first line sits one cell below y. For
    // 'A' (65) the glyph is 32, so row 32 / 12 = 2 and column 32 % 12 = 8, cut from texture
    // position 18 down and 48 across.
    m_spScreenTexture->AddRect(s16(s16(y) + s16((m_uiLine + 1) * kCellHeight)),
                               s16(s16(x) + s16(m_uiColumn * kCellWidth)), kGlyphWidth, kGlyphHeight,
                               u16((glyph / kGlyphsPerRow) * kCellHeight), u16((glyph % kGlyphsPerRow) * kCellWidth),
                               NiColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
  }
  // Characters without a glyph, such as space and tab, still take one column; a tab is no wider
  // than a space.
  ++m_uiColumn;
}

void CMAVOTinyText::AddChar(char c) {
  // One byte stays for the terminating zero; a block without room (or
  // without a buffer) holds no text.
  if (buffer == nullptr || capacity == 0 || length >= capacity - 1) return;
  buffer[length++] = c;
  buffer[length] = '\0';
  Place(c);
}

void CMAVOTinyText::Rebuild() {
  if (m_spScreenTexture != nullptr) m_spScreenTexture->RemoveAllRects();
  m_uiLine = 0;
  m_uiColumn = 0;
  if (buffer == nullptr) return;
  // The owner writes length directly, so it is capped here. The walk goes by this count and does
  // not stop at a zero byte.
  const u32 count = length < capacity ? length : capacity;
  for (u32 i = 0; i < count; ++i) Place(buffer[i]);
}

// ---- Performance overlay ------------------------------------------------------

namespace {

constexpr f32 kBoxLeft = 0.05f;
constexpr f32 kBoxRight = 0.35f;
constexpr f32 kBoxBottom = 0.1f;
constexpr f32 kBoxTop = 0.4f;
// Width and height repeat the differences of the edges above (0.35 - 0.05 and 0.4 - 0.1); change
// them together.
constexpr f32 kBoxWidth = 0.3f;
constexpr f32 kBoxHeight = 0.3f;
constexpr u32 kHistoryLimit = 40;

CMAVOPluginPerformance* PluginPerformanceCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOPluginPerformance*>(reader->GetCurrentObject());
}

void SetMaterial(NiMaterialProperty* material, const NiColor& colour, f32 alpha) {
  material->SetAmbient(colour);
  material->IncrementRevision();
  material->SetDiffuse(colour);
  material->IncrementRevision();
  // Emissive gets the colour as well, so it does not depend on lights in the scene.
  material->SetEmissive(colour);
  material->IncrementRevision();
  material->SetAlpha(alpha);
  material->IncrementRevision();
}

void SetQuad(NiScreenPolygon* polygon, f32 left, f32 bottom, f32 right, f32 top) {
  NiPoint3* v = polygon->GetVertices();
  if (v == nullptr) return;
  v[0] = NiPoint3(left, bottom, 0.0f);
  v[1] = NiPoint3(right, bottom, 0.0f);
  v[2] = NiPoint3(right, top, 0.0f);
  v[3] = NiPoint3(left, top, 0.0f);
  // The vertices were rewritten in place, so the polygon has to be flagged as changed; the other
  // flag bits are kept.
  polygon->SetRendererFlags(u16(polygon->GetRendererFlags() | NiScreenPolygon::CHANGED));
}

// May be null, so callers test it before drawing.
NiRenderer* Renderer() { return CMAVONDLInterface::Get()->renderer; }

}  // namespace

MAVOPerformanceHooks& MAVOGetPerformanceHooks() {
  // Made on the first call and returned by reference, so a hook assigned through it stays set for
  // later callers.
  static MAVOPerformanceHooks hooks;
  return hooks;
}

MAVO_DEFINE_CREATE(CMAVOPluginPerformance)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kPluginPerformanceKeywords[] = {
    {"histogram", CMAVOPluginPerformance::ScriptHistogram},
    {"backgroundpoly", CMAVOPluginPerformance::ScriptBackgroundPoly}};
MAVOKelScriptMethod s_pluginPerformanceMethods[std::size(kPluginPerformanceKeywords) + 1] = {};

}  // namespace

void CMAVOPluginPerformance::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, s_pluginPerformanceMethods);
}

void CMAVOPluginPerformance::RegisterWords() {
  MAVORegisterScriptWords(s_pluginPerformanceMethods, kPluginPerformanceKeywords);
}

NiScreenPolygon* CMAVOPluginPerformance::MakePolygon(NiMaterialProperty* material) {
  // All four corners start at the origin, so the polygon covers no area until SetQuad gives it a
  // shape.
  const NiPoint3 corners[4] = {};
  NiScreenPolygon* polygon = MAVO_NEW NiScreenPolygon(4, corners, nullptr, nullptr);
  if (polygon == nullptr) return nullptr;
  polygon->GetPropertyState()->SetProperty(material);
  polygon->GetPropertyState()->SetProperty(m_spAlpha);
  polygon->SetRendererFlags(u16(polygon->GetRendererFlags() | NiScreenPolygon::CHANGED));
  return polygon;
}

CMAVOPluginPerformance::CMAVOPluginPerformance(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration) {
  // Blending by source alpha; fully transparent pixels are discarded.
  m_spAlpha = MAVO_NEW NiAlphaProperty;
  // The result is source x alpha + picture x (1 - alpha): a bar with alpha 0.75 lets a quarter of
  // the picture through.
  m_spAlpha->SetBlending(true);
  m_spAlpha->SetSourceBlend(NiAlphaProperty::ALPHA_SRCALPHA);
  m_spAlpha->SetDestinationBlend(NiAlphaProperty::ALPHA_INVSRCALPHA);
  m_spAlpha->SetTesting(true);
  m_spAlpha->SetTestFunction(NiAlphaProperty::TEST_NOTEQUAL);
  m_spAlpha->SetTestReference(0);

  m_spBackgroundMaterial = MAVO_NEW NiMaterialProperty;
  SetMaterial(m_spBackgroundMaterial, NiColor(0.0f, 0.0f, 0.0f), 0.0f);
  m_spBackground = MakePolygon(m_spBackgroundMaterial);

  static const NiColor kColours[5] = {
      {1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f}};
  for (u32 i = 0; i < 5; ++i) {
    m_aspMaterials[i] = MAVO_NEW NiMaterialProperty;
    SetMaterial(m_aspMaterials[i], kColours[i], i == kGreen ? 1.0f : 0.75f);
  }
  // Entry s colours m_akBars[s], which DrawHistogram pairs with history s: yellow for frame
  // periods, red for render times. Green is left out because the grid uses it.
  static const u32 kBarMaterials[4] = {kYellow, kRed, kBlue, kMagenta};
  for (MAVOArray<NiRefPtr<NiScreenPolygon>>& bars : m_akBars) bars.Reserve(kBars);
  for (u32 i = 0; i < kBars; ++i) {
    for (u32 series = 0; series < 4; ++series) {
      m_akBars[series].PushBack(MakePolygon(m_aspMaterials[kBarMaterials[series]]));
    }
  }
  // Grid line k lies 0.03 x k above the box's bottom, summed in single
  // precision as the lines are walked.
  m_kGrid.Reserve(kGridLines);
  f32 b = kBoxBottom;
  for (u32 k = 1; k <= kGridLines; ++k) {
    b += 0.03f;
    NiScreenPolygon* line = MakePolygon(m_aspMaterials[kGreen]);
    // Grid lines get their place once, here. Against the 0.05 second scale of the time bars, one
    // step of 0.03 in a box 0.3 high stands for 0.005 seconds.
    if (line != nullptr) SetQuad(line, kBoxLeft, b, kBoxRight, b + 0.0025f);
    m_kGrid.PushBack(line);
  }
  for (MAVOArray<f32>& history : m_akHistory) {
    // A sample is added after scrolling has cut the history to at most 40 entries, so it peaks at
    // 41 and the reserved block never has to grow.
    history.Reserve(kHistoryLimit + 1);
    history.PushBack(0.0f);
  }
  m_kText.Reserve(kLines);
  for (u32 i = 0; i < kLines; ++i) m_kText.PushBack(MAVO_NEW CMAVOTinyText(kLineCapacity));
}

CMAVOPluginPerformance::~CMAVOPluginPerformance() {
  // The array holds plain pointers, so the blocks are freed by hand; polygons and materials go
  // with their smart pointers.
  for (CMAVOTinyText* text : m_kText) delete text;
}

void CMAVOPluginPerformance::GatherFigures(CMAVOGameCamera* camera, MAVOPerformanceFigures* figures) {
  // Filled in before the camera test, because calls with a null camera want just this value.
  figures->time = NiGetCurrentTimeInSec();
  if (camera == nullptr) return;
  const MAVOPerformanceHooks& hooks = MAVOGetPerformanceHooks();
  figures->voices = hooks.countActiveVoices != nullptr ? hooks.countActiveVoices() : 0;
  CMAVOAllocTracker* tracker = CMAVOAllocTracker::Get();
  figures->bytesInUse = tracker->GetBytesInUse();
  figures->peakBytes = tracker->GetPeakBytes();
  figures->renderTime = camera->GetRenderTime();
  CMAVONDLInterface* display = CMAVONDLInterface::Get();
  figures->frameRate = display->measuredFrameRate;
  if (NiRenderer* renderer = display->renderer) {
    u32* c = figures->textureCounts;
    renderer->GetTextureStatistics(c[0], c[1], c[2], c[3], c[4], c[5]);
  }
}

void CMAVOPluginPerformance::FormatLines(const MAVOPerformanceFigures& figures, f32 draw, f32 code) {
  const u32* c = figures.textureCounts;
  std::snprintf(m_acLines[0], sizeof m_acLines[0], "FPS: %d\n", int(figures.frameRate));
  std::snprintf(m_acLines[1], sizeof m_acLines[1], "DRAW: %.1f%% \t CODE: %.1f%%\n", double(draw * 100.0f),
                double(code * 100.0f));
  // Shifting by 10 divides by 1024 and rounds down: 1536 bytes print as 1.
  std::snprintf(m_acLines[2], sizeof m_acLines[2], "ALLOCATED: %d(KB) \t MAX: %d(KB) \n", int(figures.bytesInUse >> 10),
                int(figures.peakBytes >> 10));
  m_acLines[3][0] = '\0';
  std::snprintf(m_acLines[4], sizeof m_acLines[4], "SOUND CHANNELS: %d\n", int(figures.voices));
  std::snprintf(m_acLines[5], sizeof m_acLines[5], "LOADED TEXTURES: %d\n", int(c[0]));
  std::snprintf(m_acLines[6], sizeof m_acLines[6], "NEW TEXTURES: %d\n", int(c[3]));
  std::snprintf(m_acLines[7], sizeof m_acLines[7], "EVICTED TEXTURES: %d\n", int(c[4]));
  std::snprintf(m_acLines[8], sizeof m_acLines[8], "BYTES TRANSFERRED: %d(KB)\n", int(c[5] >> 10));
  m_acLines[9][0] = '\0';
  m_acLines[10][0] = '\0';
  std::snprintf(m_acLines[11], sizeof m_acLines[11], "OBJ:%d \t TRI:%d \t VERT:%d \n", int(ms_uiObjects),
                int(ms_uiTriangles), int(ms_uiVertices));
  ms_uiObjects = ms_uiTriangles = ms_uiVertices = 0;
}

int CMAVOPluginPerformance::PreStage2(u32) {
  const MAVOPerformanceFiguresFn hooked = MAVOGetPerformanceHooks().figures;
  const MAVOPerformanceFiguresFn figuresOf = hooked != nullptr ? hooked : GatherFigures;
  MAVOPerformanceFigures now;
  figuresOf(nullptr, &now);
  // The very first run has no earlier end time, so one 0.01 seconds back is assumed.
  if (!ms_bLastEndTimeSet) {
    ms_bLastEndTimeSet = true;
    ms_fLastEndTime = now.time - 0.01f;
  }
  // Runs from the end of the previous overlay run to the start of this one, so the overlay's own
  // work is left out of the period.
  ms_fFramePeriod = now.time - ms_fLastEndTime;

  auto* camera =
      static_cast<CMAVOGameCamera*>(CMAVOKelRegistrationManager::Get()->FindFirst(CMAVOGameCamera::ms_classId, 1));
  if (camera == nullptr) return MAVO_STAGE_DELETE;
  CMAVONiCamera* engineCamera = camera->GetCamera();

  // Runs on the first frame that finds a camera, since the screen textures need one to be attached
  // to.
  if (m_iInitialised == 0) {
    m_iInitialised = 1;
    for (u32 i = 0; i < m_kText.size(); ++i) {
      CMAVOTinyText* text = m_kText[i];
      if (text == nullptr) continue;
      // The last line shares the tenth's place (the empty line 10).
      const s32 x = 32;
      const s32 y = i == kLines - 1 ? 260 : s32(60 + 20 * i);
      if (text->x != x || text->y != y) {
        text->x = x;
        text->y = y;
        text->Rebuild();
      }
      if (engineCamera == nullptr || text->GetScreenTexture() == nullptr) continue;
      NiTArray<NiRefPtr<NiObject>>& textures = engineCamera->GetScreenTextures();
      // Takes the first empty slot so that screen textures already on the camera are kept; with
      // none empty, slot equals the size and the array grows.
      u32 slot = 0;
      while (slot < textures.GetSize() && textures.GetAt(slot) != nullptr) ++slot;
      textures.SetAtAndGrow(slot, NiRefPtr<NiObject>(text->GetScreenTexture()));
    }
  }

  // Cycles through 0 to 5, so DrawHistogram takes a sample every sixth frame and DrawBars slides
  // the bars in between.
  m_iSampleCounter = m_iSampleCounter > 4 ? 0 : m_iSampleCounter + 1;

  NiRenderer* renderer = Renderer();
  if (renderer != nullptr) {
    renderer->SetCameraData(NiPoint3(0.0f, 0.0f, 0.0f), NiPoint3(0.0f, 1.0f, 0.0f), NiPoint3(0.0f, 0.0f, 1.0f),
                            NiPoint3(1.0f, 0.0f, 0.0f), NiCameraFrustum(-1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 10.0f),
                            NiRect(0.0f, 1.0f, 1.0f, 0.0f));
  }

  MAVOPerformanceFigures figures;
  figures.textureCounts[5] = ms_uiBytesTransferred;
  figuresOf(camera, &figures);
  ms_uiBytesTransferred = figures.textureCounts[5];
  ms_fRenderTime = figures.renderTime;
  // A period of 0 (a second overlay in the same frame, or a clock that has
  // not moved) shows no shares rather than dividing by it.
  f32 draw = 0.0f;
  f32 code = 0.0f;
  if (ms_fFramePeriod > 0.0f) {
    // A period of 0.02 with a render time of 0.005 gives draw 0.25 and code 0.75. Code is simply
    // the remainder, not measured by itself.
    draw = ms_fRenderTime / ms_fFramePeriod;
    code = (ms_fFramePeriod - ms_fRenderTime) / ms_fFramePeriod;
  }
  FormatLines(figures, draw, code);

  // The background goes first so that the bars and text lie on top of it.
  if (m_iBackground != 0) DrawBackground();
  if (m_iHistogram != 0) DrawHistogram();
  if (engineCamera != nullptr) engineCamera->DrawScreenTextures();

  // The text drawn above was set in the previous frame.
  for (u32 i = 0; i < m_kText.size(); ++i) {
    CMAVOTinyText* text = m_kText[i];
    if (text == nullptr) continue;
    const u32 length = u32(std::strlen(m_acLines[i]));
    text->length = length < text->capacity ? length : text->capacity;
    // No terminating zero is copied: Rebuild goes by length. A line of 130 characters is cut to
    // the block's 120.
    if (text->buffer != nullptr) std::memcpy(text->buffer, m_acLines[i], text->length);
    text->Rebuild();
  }

  MAVOPerformanceFigures end;
  figuresOf(nullptr, &end);
  // Must stay the last step, because the next period is counted from here.
  ms_fLastEndTime = end.time;
  return MAVO_STAGE_CONTINUE;
}

void CMAVOPluginPerformance::DrawBackground() {
  NiRenderer* renderer = Renderer();
  if (m_spBackground == nullptr) return;
  // Far past the unit square: the whole screen.
  SetQuad(m_spBackground, 0.0f, 0.0f, 500.0f, 480.0f);
  // Set at each draw, so an alpha read from a script later takes effect on the next frame.
  m_spBackgroundMaterial->SetAlpha(m_fBackgroundAlpha);
  m_spBackgroundMaterial->IncrementRevision();
  if (renderer != nullptr) m_spBackground->Draw(renderer);
}

void CMAVOPluginPerformance::DrawHistogram() {
  NiRenderer* renderer = Renderer();
  // The grid is drawn before the bars, which therefore blend over it.
  for (NiRefPtr<NiScreenPolygon>& line : m_kGrid) {
    if (line != nullptr && renderer != nullptr) line->Draw(renderer);
  }
  if (m_iSampleCounter == 0) {
    for (MAVOArray<f32>& history : m_akHistory) ScrollHistory(history);
    m_akHistory[kFramePeriod].PushBack(ms_fFramePeriod);
    m_akHistory[kRenderTime].PushBack(ms_fRenderTime);
    m_akHistory[kTrianglesK].PushBack(f32(ms_uiTriangles / 1000));
    m_akHistory[kDataKB].PushBack(f32(ms_uiBytesTransferred / 1024));
  }
  // A period of 0.05 seconds fills the box, so 0.02 rises 0.3 x 0.02 / 0.05 = 0.12. Render times
  // use the same scale and are drawn over these bars, which makes the two directly comparable.
  DrawBars(m_akHistory[kFramePeriod], m_akBars[0], true, 0.05f);
  DrawBars(m_akHistory[kRenderTime], m_akBars[1], true, 0.05f);
  DrawBars(m_akHistory[kTrianglesK], m_akBars[2], false, 400.0f);
  DrawBars(m_akHistory[kDataKB], m_akBars[3], false, 4000.0f);
}

void CMAVOPluginPerformance::ScrollHistory(MAVOArray<f32>& history) {
  const u32 n = history.size();
  if (n == 0) return;
  if (n != 1) {
    for (u32 k = 0; k + 1 < n; ++k) history[k] = history[k + 1];
  }
  // A full history of 41 entries has just been shifted down, leaving its last value twice;
  // dropping the copy leaves 40 and room for the new sample.
  if (n > kHistoryLimit) history.Erase(history.end() - 1);
}

void CMAVOPluginPerformance::DrawBars(const MAVOArray<f32>& history, MAVOArray<NiRefPtr<NiScreenPolygon>>& bars,
                                      bool filled, f32 scale) {
  const u32 n = history.size();
  if (n <= 1) return;
  NiRenderer* renderer = Renderer();
  const f32 count = f32(n);
  // With 41 entries a bar is 0.3 / 41 wide, and counter 5 gives a slide of exactly that width.
  // When the history then shifts by one entry and the counter returns to 0, the movement continues
  // without a jump.
  const f32 slide = kBoxWidth * f32(m_iSampleCounter) / (5.0f * count);
  for (u32 i = 0; i + 1 < n && i < bars.size(); ++i) {
    NiScreenPolygon* bar = bars[i];
    if (bar == nullptr) continue;
    const f32 value = history[i + 1];
    f32 left = kBoxLeft + kBoxWidth * f32(i + 1) / count - slide;
    f32 right = kBoxLeft + kBoxWidth * f32(i + 2) / count - slide;
    // The outer edges are pinned to the box, so sliding leaves no gap at either side.
    if (i == 0) left = kBoxLeft;
    if (i == n - 2) right = kBoxRight;
    // The extra 0.0025 keeps a value of 0 visible as a thin strip on the box's bottom.
    const f32 top = kBoxBottom + kBoxHeight * value / scale + 0.0025f;
    f32 bottom = kBoxBottom;
    if (!filled) {
      // A line bar is a band centred on the value, 0.0025 to each side, and is cut off at the
      // bottom of the box.
      bottom = top - 0.005f;
      if (bottom < kBoxBottom) bottom = kBoxBottom;
    }
    // Values beyond the scale are clipped at the box's top; a line bar lying wholly above it
    // shrinks to no height.
    SetQuad(bar, left, bottom > kBoxTop ? kBoxTop : bottom, right, top > kBoxTop ? kBoxTop : top);
    if (renderer != nullptr) bar->Draw(renderer);
  }
}

int CMAVOPluginPerformance::ScriptHistogram(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  PluginPerformanceCurrent(reader)->m_iHistogram = reader->ReadInt() != 0 ? 1 : 0;
  return 1;
}

int CMAVOPluginPerformance::ScriptBackgroundPoly(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOPluginPerformance* overlay = PluginPerformanceCurrent(reader);
  overlay->m_iBackground = reader->ReadInt() != 0 ? 1 : 0;
  reader->ReadComma();
  // The alpha is read and stored even when the first value is 0, and it is not limited to 0 to 1.
  overlay->m_fBackgroundAlpha = reader->ReadFloat();
  return 1;
}
