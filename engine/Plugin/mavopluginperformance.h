// The performance overlay: a developer's statistics over the picture. Once
// switched on (enablestage with the pre-stage-2 bit) it finds the first
// game camera each render and prints twelve lines in its top-left part
// (frame rate, the frame's drawing and code shares, memory in use and its
// peak, sound voices, texture counts, draw counters), can darken the screen
// behind them with a translucent polygon, and draws a scrolling histogram
// of frame periods and render times in the lower left. Without a game
// camera it deletes itself.
//
// The text uses tiny text blocks: one screen-texture rectangle a character
// cut from a shared 72 x 72 font texture ("DATA\asciitiny.tga": codes 33 to
// 122, twelve to a row, 6 x 9 cells holding 5 x 8 glyphs).
//
// Everything is made at construction; a frame only rewrites vertices and
// text, so it allocates nothing once the arrays have grown.
#pragma once

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiRefPtr.h"
#include "NiMain/NiScreenPolygon.h"
#include "NiMain/NiScreenTexture.h"
#include "NiMain/NiSourceTexture.h"
#include "engine/Mem/array.h"
#include "engine/Plugin/AMAVOPlugin.h"

class CMAVOGameCamera;

// A block of debug text: each visible character one rectangle of the
// block's screen texture. The owner sets x, y and the buffer directly and
// rebuilds; it attaches the screen texture to a camera itself.
class CMAVOTinyText {
 public:
  MAVO_ALLOC_OPERATORS

  static constexpr u32 kWrapColumn = 40;
  static constexpr u32 kCellWidth = 6;
  static constexpr u32 kCellHeight = 9;

  // A block holding "TEST"; the first live block makes the font texture.
  explicit CMAVOTinyText(u32 capacity);
  // The last live block drops the font texture.
  ~CMAVOTinyText();

  CMAVOTinyText(const CMAVOTinyText&) = delete;
  CMAVOTinyText& operator=(const CMAVOTinyText&) = delete;

  // Appends one character and places it; a character that would take the
  // buffer's last byte (kept for the terminating zero) is dropped.
  void AddChar(char c);
  // Throws the rectangles away and places the buffer's first length
  // characters (at most capacity) again.
  void Rebuild();

  // Null when the font texture could not be made: the block draws nothing.
  NiScreenTexture* GetScreenTexture() const { return m_spScreenTexture; }
  static NiSourceTexture* GetFontTexture() { return ms_pkFont; }
  static u32 GetLiveCount() { return ms_uiLive; }

  s32 x = 0;
  s32 y = 0;
  char* buffer = nullptr;
  u32 capacity = 0;
  u32 length = 0;

 private:
  void Place(char c);

  NiRefPtr<NiScreenTexture> m_spScreenTexture;
  u32 m_uiWrap = kWrapColumn;
  u32 m_uiLine = 0;
  u32 m_uiColumn = 0;

  // Held by one count of its own while blocks live (no static destructor
  // runs at exit for a tree that stays to the end).
  static inline NiSourceTexture* ms_pkFont = nullptr;
  static inline u32 ms_uiLive = 0;
};

// The figures one overlay frame shows, gathered by one function so that a
// test can fix them.
struct MAVOPerformanceFigures {
  f32 time = 0.0f;        // the clock, seconds
  u32 voices = 0;         // sound voices still playing
  u32 bytesInUse = 0;     // the allocation tracker's bytes in use
  u32 peakBytes = 0;      // and their peak
  f32 renderTime = 0.0f;  // the camera's last scene render, seconds
  u32 frameRate = 0;      // frames counted in the display's last second
  // The renderer's texture counts in its order: loaded, two not shown, new,
  // evicted, bytes transferred (the last one is the process-wide count,
  // handed in and left as it is when the renderer reports nothing).
  u32 textureCounts[6] = {};
};

// camera null: only the time is wanted (the frame period's start and end).
using MAVOPerformanceFiguresFn = void (*)(CMAVOGameCamera* camera, MAVOPerformanceFigures* figures);

// What the overlay reaches in libraries above this one. Tests that replace
// hooks keep the whole struct in a zmtest::HooksGuard.
struct MAVOPerformanceHooks {
  // The voices still playing; unset: 0 voices.
  u32 (*countActiveVoices)() = nullptr;
  // The overlay's figures (tests put fixed ones); unset:
  // CMAVOPluginPerformance::GatherFigures.
  MAVOPerformanceFiguresFn figures = nullptr;
};
MAVOPerformanceHooks& MAVOGetPerformanceHooks();

class CMAVOPluginPerformance : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;

  static constexpr u32 kLines = 12;
  static constexpr u32 kLineCapacity = 120;
  static constexpr u32 kBars = 40;
  static constexpr u32 kGridLines = 10;

  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // Fills the keyword table (once).
  static void RegisterWords();

  // Both stage masks stay 0: idle until a script switches pre-stage 2 on.
  CMAVOPluginPerformance(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOPluginPerformance() override;

  // One overlay frame; answers 1 (delete) when there is no game camera.
  int PreStage2(u32 argument) override;

  void DrawBackground();
  void DrawHistogram();
  // Entry k takes entry k + 1's value; beyond 40 entries the last goes.
  static void ScrollHistory(MAVOArray<f32>& history);
  // One bar a history entry after the first, in the box x 0.05-0.35, y
  // 0.1-0.4; line bars are 0.005 high.
  void DrawBars(const MAVOArray<f32>& history, MAVOArray<NiRefPtr<NiScreenPolygon>>& bars, bool filled, f32 scale);

  // The default figures: the clock, the sound hook, the tracker, the
  // camera's render time, the display's frame rate and the renderer's
  // texture statistics.
  static void GatherFigures(CMAVOGameCamera* camera, MAVOPerformanceFigures* figures);

  // The lines formatted last (shown by the blocks from the next frame).
  const char* GetLine(u32 line) const { return m_acLines[line]; }
  CMAVOTinyText* GetTextBlock(u32 line) const { return line < m_kText.size() ? m_kText[line] : nullptr; }
  const MAVOArray<f32>& GetHistory(u32 index) const { return m_akHistory[index]; }
  NiScreenPolygon* GetBar(u32 series, u32 index) const { return m_akBars[series][index]; }
  NiScreenPolygon* GetGridLine(u32 index) const { return m_kGrid[index]; }
  NiScreenPolygon* GetBackground() const { return m_spBackground; }
  NiMaterialProperty* GetBackgroundMaterial() const { return m_spBackgroundMaterial; }
  s32 GetSampleCounter() const { return m_iSampleCounter; }
  void SetSampleCounter(s32 counter) { m_iSampleCounter = counter; }
  bool GetBackgroundOn() const { return m_iBackground != 0; }
  f32 GetBackgroundAlpha() const { return m_fBackgroundAlpha; }
  bool GetHistogramOn() const { return m_iHistogram != 0; }

  static int ScriptHistogram(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptBackgroundPoly(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  // Process-wide values shared by every overlay.
  static inline f32 ms_fLastEndTime = 0.0f;
  static inline bool ms_bLastEndTimeSet = false;
  static inline f32 ms_fFramePeriod = 0.0f;
  static inline f32 ms_fRenderTime = 0.0f;
  static inline u32 ms_uiBytesTransferred = 0;
  static inline u32 ms_uiObjects = 0;
  static inline u32 ms_uiTriangles = 0;
  static inline u32 ms_uiVertices = 0;

 private:
  enum : u32 { kFramePeriod = 0, kRenderTime = 1, kTrianglesK = 2, kDataKB = 3 };
  enum : u32 { kYellow = 0, kGreen = 1, kRed = 2, kBlue = 3, kMagenta = 4 };

  // A four-vertex polygon with the material and the shared alpha property.
  NiScreenPolygon* MakePolygon(NiMaterialProperty* material);
  void FormatLines(const MAVOPerformanceFigures& figures, f32 draw, f32 code);

  NiRefPtr<NiAlphaProperty> m_spAlpha;
  NiRefPtr<NiMaterialProperty> m_spBackgroundMaterial;
  NiRefPtr<NiScreenPolygon> m_spBackground;
  s32 m_iSampleCounter = 0;
  NiRefPtr<NiMaterialProperty> m_aspMaterials[5];
  MAVOArray<f32> m_akHistory[4];
  // Yellow, red, blue and magenta bars.
  MAVOArray<NiRefPtr<NiScreenPolygon>> m_akBars[4];
  MAVOArray<NiRefPtr<NiScreenPolygon>> m_kGrid;
  MAVOArray<CMAVOTinyText*> m_kText;
  s32 m_iInitialised = 0;
  f32 m_fBackgroundAlpha = 0.5f;
  s32 m_iBackground = 0;
  s32 m_iHistogram = 1;
  char m_acLines[kLines][256] = {};
};
