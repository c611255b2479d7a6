// Moving texts against laying them out anew: 100 texts of 40 glyphs under
// one item, a frame (layout, screen and render passes) that moves the item
// against a frame that lays every text out again, timed in the same run.
// "ratio" is the moving frame's time over the layout frame's; "still_us" is a
// frame with nothing changed, the share both frames have in common.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "NiMain/NiGeometryRegistration.h"
#include "NiMain/NiSceneRegistration.h"
#include "NiMain/NiStream.h"
#include "engine/Controller/MAVOControllerRegistration.h"
#include "engine/Game/MAVOGameRegistration.h"
#include "engine/Gui/MAVOGUIRegistration.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/ResManager/MAVOResourceInstanceFont.h"
#include "engine/ResManager/MAVOResourceInstanceTexture.h"
#include "engine/ResManager/MAVOResourceRegistration.h"
#include "engine/System/mavokelsystem.h"
#include "tests/support/TestSubsystems.h"

namespace {

constexpr int kTexts = 100;
const char kText[] = "forty glyphs of text in a benchmark line";  // 40 characters, 34 glyphs and 6 spaces

// A font of codes 32 to 126, 5 x 8 glyphs with advance 6, and its page.
void MakeFont() {
  constexpr u32 kFirst = 32, kLast = 126, kCount = kLast - kFirst + 1;
  std::vector<u8> image(CMAVOResourceInstanceFont::kHeaderSize + (kCount + 1) * 8, 0);
  std::memcpy(image.data(), "MAVOFNT1", 8);
  const u32 words[][2] = {{0, kCount}, {1, kFirst}, {2, kLast}, {13, 10}};
  for (const auto& w : words) {
    for (u32 b = 0; b < 4; ++b) image[8 + 4 * w[0] + b] = static_cast<u8>(w[1] >> (8 * b));
  }
  for (u32 c = kFirst; c <= kLast; ++c) {
    u8* glyph = image.data() + CMAVOResourceInstanceFont::kHeaderSize + (c - kFirst) * 8;
    glyph[0] = 1;
    glyph[1] = 5;
    glyph[2] = 8;
    glyph[3] = 6;
    glyph[4] = static_cast<u8>(8 * (c % 16));
    glyph[5] = static_cast<u8>(8 * (c / 16));
  }
  CMAVOResourceManager* manager = CMAVOResourceManager::Get();
  auto* font = static_cast<CMAVOResourceInstanceFont*>(
      manager->FindOrCreateResource(CMAVOResourceInstanceFont::ms_classId, "BENCHFONT"));
  font->LoadFromFile(image.data(), static_cast<u32>(image.size()), "BENCHFONT");
  auto* page = static_cast<CMAVOResourceInstanceTexture*>(
      manager->FindOrCreateResource(CMAVOResourceInstanceTexture::ms_classId, "BENCHFONT"));
  std::vector<u8> pixels(128 * 128 * 2, 0xFF);
  page->LoadFromImage(MAVOInMemoryImage{128, 128, 0, pixels.data()}, "BENCHFONT", nullptr);
}

CMAVOKel* Root() {
  static CMAVOKel* root = [] {
    zmtest::StartUp<ZMSubsystem::Scripts, ZMSubsystem::Pads, ZMSubsystem::Gui, ZMSubsystem::Objects, ZMSubsystem::Scene,
                    ZMSubsystem::Geometry, ZMSubsystem::Resources, ZMSubsystem::Game>();
    CMAVOResourceManager::Create(CMAVOKelSystem::Get()->root);
    MakeFont();
    CMAVONDLInterface* display = CMAVONDLInterface::Get();
    display->width = 640;
    display->height = 480;
    return static_cast<CMAVOKel*>(CMAVOKelSystem::Get()->root);
  }();
  return root;
}

void BM_MoveTextsAgainstLayout(benchmark::State& state) {
  auto* gui = static_cast<CMAVOGUIRoot*>(CMAVOGUIRoot::Create(Root()));
  auto* panel = static_cast<CMAVOGUI*>(CMAVOGUI::Create(gui));
  panel->rectposition = CMAVOGUIArea(0.0f, 0.0f, 640.0f, 480.0f);
  std::vector<CMAVOGUIText*> texts;
  for (int i = 0; i < kTexts; ++i) {
    auto* text = static_cast<CMAVOGUIText*>(CMAVOGUIText::Create(panel));
    text->SetFont("BENCHFONT");
    text->SetColour(NiColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), 4);
    text->SetText(kText);
    text->SetPosition(10.0f, static_cast<f32>(4 * i));
    texts.push_back(text);
  }
  const auto frame = [gui] {
    gui->RunStage1(MAVO_ALLSTAGES, 0);
    gui->RunStage2(MAVO_ALLSTAGES, 0);
  };
  // Settle: the first layouts, then the one made again at the first move.
  for (int i = 0; i < 3; ++i) {
    panel->rectposition.x = static_cast<f32>(i);
    frame();
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration moving{}, layout{}, still{};
  f32 x = 0.0f;
  for (auto _ : state) {
    x = x == 0.0f ? 1.0f : 0.0f;
    panel->rectposition.x = x;
    const Clock::time_point t0 = Clock::now();
    frame();
    const Clock::time_point t1 = Clock::now();
    for (CMAVOGUIText* text : texts) text->InvalidateLayout();
    const Clock::time_point t2 = Clock::now();
    frame();
    const Clock::time_point t3 = Clock::now();
    frame();
    const Clock::time_point t4 = Clock::now();
    moving += t1 - t0;
    layout += t3 - t2;
    still += t4 - t3;
  }
  const double n = static_cast<double>(state.iterations());
  const double moveUs = std::chrono::duration<double, std::micro>(moving).count() / n;
  const double layoutUs = std::chrono::duration<double, std::micro>(layout).count() / n;
  state.counters["move_us"] = moveUs;
  state.counters["layout_us"] = layoutUs;
  state.counters["ratio"] = moveUs / layoutUs;
  state.counters["still_us"] = std::chrono::duration<double, std::micro>(still).count() / n;
  delete gui;
}
BENCHMARK(BM_MoveTextsAgainstLayout)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
