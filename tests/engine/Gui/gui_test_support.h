// Shared fixtures of the GUI tests: the program's script, input, 3-D engine,
// resource, game and GUI classes and the test classes registered once, a
// resource manager, a display of 640 x 480 with a renderer double, and per
// test a fresh GUI root with a log of the GUI events that test items and
// test targets receive.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiGeometryRegistration.h"
#include "NiMain/NiRenderer.h"
#include "NiMain/NiSceneRegistration.h"
#include "NiMain/NiScreenPolygon.h"
#include "NiMain/NiScreenTexture.h"
#include "NiMain/NiStream.h"
#include "engine/Controller/MAVOControllerRegistration.h"
#include "engine/Controller/MAVOPadEvent.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/Game/MAVOGameRegistration.h"
#include "engine/Game/mavogamecamera.h"
#include "engine/Gui/MAVOGUI.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIRegistration.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/ResManager/MAVOResourceInstanceFont.h"
#include "engine/ResManager/MAVOResourceInstanceTexture.h"
#include "engine/ResManager/MAVOResourceRegistration.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "tests/support/NullRenderer.h"
#include "tests/support/ScriptText.h"
#include "tests/support/TestSubsystems.h"

namespace guitest {

inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

inline std::string NameOf(const CMAVOKel* object) {
  if (object == nullptr) return "-";
  const char* text = object->name.c_str();
  return text != nullptr ? text : "?";
}

inline std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "|") + p;
  return out;
}

// "<receiver>:<code>(<item>)".
inline void Note(CMAVOKel* receiver, const CMAVOGUIEvent* e) {
  Log().push_back(NameOf(receiver) + ":" + std::to_string(e->code) + "(" + NameOf(e->item) + ")");
}

// A GUI item that logs the GUI events its handler sees (after the item's
// own delivery steps), answers `handles` and may run an action first.
class CTestItem : public CMAVOGUI {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent) {
    return MAVO_NEW CTestItem(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
  }
  static void InitScript(CMAVOKelRegistration* r) { MAVOKelScriptInitClass(r, CMAVOGUI::ms_classId, nullptr); }
  CTestItem(CMAVOKelChildList* parent, CMAVOKelRegistration* r) : CMAVOGUI(parent, r) {}

  int OnEvent(CAMAVOEvent* event) override {
    if (CMAVOGUI::OnEvent(event) != 0) return 1;
    if (event->typeId != CMAVOGUIEvent::GetType()) return 0;
    auto* e = static_cast<CMAVOGUIEvent*>(event);
    Note(this, e);
    events.push_back(*e);
    if (action) {
      std::function<int(CTestItem*, CMAVOGUIEvent*)> run = action;
      return run(this, e);
    }
    return handles;
  }
  void AlphaChanged() override {
    ++alphaChanges;
    alphaPassedOn = alpha;
  }
  int RefusesFocus() override { return refuses; }

  int handles = 0;
  int refuses = 0;
  int alphaChanges = 0;
  f32 alphaPassedOn = -1.0f;  // the alpha at the last AlphaChanged
  std::vector<CMAVOGUIEvent> events;
  std::function<int(CTestItem*, CMAVOGUIEvent*)> action;
};

// A script object used as an event target: logs and answers `handles`.
class CTestTarget : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent) {
    return MAVO_NEW CTestTarget(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
  }
  static void InitScript(CMAVOKelRegistration* r) { MAVOKelScriptInitClass(r, CMAVOKelScript::ms_classId, nullptr); }
  CTestTarget(CMAVOKelChildList* parent, CMAVOKelRegistration* r) : CMAVOKelScript(parent, r) {}
  int OnEvent(CAMAVOEvent* event) override {
    if (event->typeId != CMAVOGUIEvent::GetType()) return 0;
    auto* e = static_cast<CMAVOGUIEvent*>(event);
    Note(this, e);
    senders.push_back(e->sender);
    return handles;
  }
  int handles = 0;
  std::vector<CMAVOGUI*> senders;
};

// What the root hands the renderer.
class RendererDouble : public zmtest::NullRenderer {
 public:
  void ClearBuffers(const NiRect* viewport, u32 flags) override {
    calls.push_back(std::string("clear ") + (viewport == nullptr ? "all " : "rect ") + std::to_string(flags));
  }
  void SetBackgroundColor(const NiColor& c) override {
    calls.push_back("background " + std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b));
  }
  void SetCameraData(const NiPoint3& loc, const NiPoint3& dir, const NiPoint3& up, const NiPoint3& right,
                     const NiCameraFrustum& frustum, const NiRect& port) override {
    calls.push_back("camera");
    camera = {loc.x, loc.y, loc.z, dir.x, dir.y, dir.z, up.x, up.y, up.z, right.x, right.y, right.z};
    this->frustum = frustum;
    this->port = port;
  }
  void DrawScreenPolygon(NiScreenPolygon* polygon) override {
    calls.push_back("polygon");
    polygons.push_back(polygon);
  }
  void DrawScreenTexture(NiScreenTexture* texture) override {
    calls.push_back("texture");
    textures.push_back(texture);
  }
  void PurgeScreenPolygonData(NiScreenPolygon* polygon) override { purged.push_back(polygon); }

  std::vector<std::string> calls;
  std::vector<f32> camera;
  NiCameraFrustum frustum;
  NiRect port;
  std::vector<NiScreenPolygon*> polygons;
  std::vector<NiScreenTexture*> textures;
  std::vector<NiScreenPolygon*> purged;
};

// A game camera that records, instead of rendering, the frustum and
// viewport it was rendered with.
class CTestCamera : public CMAVOGameCamera {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent) {
    return MAVO_NEW CTestCamera(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
  }
  static void InitScript(CMAVOKelRegistration* r) { MAVOKelScriptInitClass(r, CMAVOGameCamera::ms_classId, nullptr); }
  CTestCamera(CMAVOKelChildList* parent, CMAVOKelRegistration* r) : CMAVOGameCamera(parent, r) {}
  // Only drawn through a camera view.
  int PreStage2(u32) override { return 0; }
  void Render() override { renders.push_back({GetCamera()->GetViewFrustum(), GetCamera()->GetViewPort()}); }
  struct Rendered {
    NiCameraFrustum frustum;
    NiRect port;
  };
  std::vector<Rendered> renders;
};

// A text that counts its layouts (every layout clears the glyphs first),
// moves and colour pushes.
class CTestText : public CMAVOGUIText {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent) {
    return MAVO_NEW CTestText(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
  }
  static void InitScript(CMAVOKelRegistration* r) { MAVOKelScriptInitClass(r, CMAVOGUIText::ms_classId, nullptr); }
  CTestText(CMAVOKelChildList* parent, CMAVOKelRegistration* r) : CMAVOGUIText(parent, r) {}
  void ClearGlyphs() override {
    ++layouts;
    CMAVOGUIText::ClearGlyphs();
  }
  void MoveGlyphs(f32 dx, f32 dy) override {
    ++moves;
    CMAVOGUIText::MoveGlyphs(dx, dy);
  }
  void PushGlyphColours() override {
    ++colourPushes;
    CMAVOGUIText::PushGlyphColours();
  }
  int layouts = 0;
  int moves = 0;
  int colourPushes = 0;
};

// A class derived from the auto text: the page switch follows the "switch"
// of exact auto texts only.
class CTestAutoText : public CMAVOGUIAutoText {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent) {
    return MAVO_NEW CTestAutoText(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
  }
  static void InitScript(CMAVOKelRegistration* r) { MAVOKelScriptInitClass(r, CMAVOGUIAutoText::ms_classId, nullptr); }
  CTestAutoText(CMAVOKelChildList* parent, CMAVOKelRegistration* r) : CMAVOGUIAutoText(parent, r) {}
};

// The block text of an object as the writer gives it.
inline std::string WriteText(CMAVOKel* object) { return zmtest::BlockText(object); }

// The write-back lines after rectposition, joined with '|'.
inline std::string OwnLines(CMAVOKel* object) {
  const std::string text = WriteText(object);
  std::string out;
  size_t at = text.find("rectposition");
  at = text.find('\n', at);
  while (at != std::string::npos && at + 1 < text.size()) {
    size_t end = text.find('\n', at + 1);
    std::string line = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    while (!line.empty() && (line[0] == '\t' || line[0] == ' ')) line.erase(0, 1);
    if (!line.empty() && line != "}") out += (out.empty() ? "" : "|") + line;
    at = end;
  }
  return out;
}

// A texture resource of the (upper-case) name from the texels of an image
// of the size, row by row: 4 bits each of red, green, blue and alpha (0xF00F
// is opaque red); answers its texture.
inline NiTexture* MakeTextureFrom(const char* name, u32 width, u32 height, const std::vector<u16>& texels) {
  auto* resource = static_cast<CMAVOResourceInstanceTexture*>(
      CMAVOResourceManager::Get()->FindOrCreateResource(CMAVOResourceInstanceTexture::ms_classId, name));
  std::vector<u8> pixels;
  for (u16 texel : texels) {
    pixels.push_back(static_cast<u8>(texel >> 8));
    pixels.push_back(static_cast<u8>(texel & 0xFF));
  }
  resource->LoadFromImage(MAVOInMemoryImage{width, height, 0, pixels.data()}, name, nullptr);
  return resource->GetTexture();
}

// A texture resource of the (upper-case) name holding a white image of the
// size; answers its texture.
inline NiTexture* MakeTexture(const char* name, u32 width, u32 height) {
  return MakeTextureFrom(name, width, height, std::vector<u16>(width * height, 0xFFFF));
}

// The fixture font of the text tests, as a ".fnt" image: codes 32 to 250,
// line height 10. Every glyph sits one row below the line top, 5 x 8
// pixels, at texel (8 x (c % 16), 8 x (c / 16)), so a rectangle's texture
// position names its character. Advances: 6, but 3 for 'i' and 7 for code
// 200.
inline std::vector<u8> FixtureFontImage() {
  constexpr u32 kFirst = 32, kLast = 250, kCount = kLast - kFirst + 1;
  std::vector<u8> image(CMAVOResourceInstanceFont::kHeaderSize + (kCount + 1) * 8, 0);
  std::memcpy(image.data(), "MAVOFNT1", 8);
  const auto word = [&image](u32 index, u32 value) {
    for (u32 b = 0; b < 4; ++b) image[8 + 4 * index + b] = static_cast<u8>(value >> (8 * b));
  };
  word(0, kCount);
  word(1, kFirst);
  word(2, kLast);
  word(13, 10);
  for (u32 c = kFirst; c <= kLast; ++c) {
    u8* glyph = image.data() + CMAVOResourceInstanceFont::kHeaderSize + (c - kFirst) * 8;
    glyph[0] = 1;
    glyph[1] = 5;
    glyph[2] = 8;
    glyph[3] = c == 'i' ? 3 : c == 200 ? 7 : 6;
    glyph[4] = static_cast<u8>(8 * (c % 16));
    glyph[5] = static_cast<u8>(8 * (c / 16));
  }
  return image;
}

// The fixture font and its glyph page under the (upper-case) name.
inline void MakeFont(const char* name) {
  auto* font = static_cast<CMAVOResourceInstanceFont*>(
      CMAVOResourceManager::Get()->FindOrCreateResource(CMAVOResourceInstanceFont::ms_classId, name));
  const std::vector<u8> image = FixtureFontImage();
  font->LoadFromFile(image.data(), static_cast<u32>(image.size()), name);
  MakeTexture(name, 128, 128);
}

// Hands an item a GUI event of the code and parameter; its handler's answer.
inline int SendToItem(CMAVOGUI* item, s32 code, s32 parameter = 0) {
  CMAVOGUIEvent event(item, code);
  event.parameter = parameter;
  return item->OnEvent(&event);
}

// Blend modes 0-4 of the GUI's quads and glyphs and their alpha factors.
struct BlendCase {
  s32 mode;
  u32 source;
  u32 destination;
};
inline const BlendCase kBlendModes[] = {
    {0, NiAlphaProperty::ALPHA_SRCALPHA, NiAlphaProperty::ALPHA_INVSRCALPHA},
    {1, NiAlphaProperty::ALPHA_SRCALPHA, NiAlphaProperty::ALPHA_ONE},
    {2, NiAlphaProperty::ALPHA_ZERO, NiAlphaProperty::ALPHA_INVSRCALPHA},
    {3, NiAlphaProperty::ALPHA_ONE, NiAlphaProperty::ALPHA_ONE},
    {4, NiAlphaProperty::ALPHA_ZERO, NiAlphaProperty::ALPHA_SRCCOLOR},
};

// Script errors collected while a test's hook is set.
inline std::vector<std::string>& Errors() {
  static std::vector<std::string> errors;
  return errors;
}
inline void CollectError(const char* text, void*) { Errors().push_back(text); }

inline CMAVOKel* Root() {
  return zmtest::StartUp<ZMSubsystem::Scripts, ZMSubsystem::Pads, ZMSubsystem::Gui, ZMSubsystem::Objects,
                         ZMSubsystem::Scene, ZMSubsystem::Geometry, ZMSubsystem::Resources, ZMSubsystem::Game>(
      [] {
        zmtest::RegisterTestClass<CTestItem>("CTestItem");
        zmtest::RegisterTestClass<CTestTarget>("CTestTarget");
        zmtest::RegisterTestClass<CTestCamera>("CTestCamera");
        zmtest::RegisterTestClass<CTestText>("CTestText");
        zmtest::RegisterTestClass<CTestAutoText>("CTestAutoText");
      },
      [] {
        if (CMAVOResourceManager::Get() == nullptr) CMAVOResourceManager::Create(CMAVOKelSystem::Get()->root);
      });
}

// Each test: a 640 x 480 display with no frame time, a fresh GUI root named
// "gui" under the program's root, an empty event log.
class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Root();
    Log().clear();
    CMAVONDLInterface* display = CMAVONDLInterface::Get();
    display->width = 640;
    display->height = 480;
    display->frameTime = 0.0f;
    display->frameStartTime = 0.0f;
    root = static_cast<CMAVOGUIRoot*>(CMAVOGUIRoot::Create(Root()));
    root->name = CMAVOString("gui");
  }
  void TearDown() override {
    delete root;
    CMAVONDLInterface::Get()->renderer = nullptr;
  }

  // A renderer double as the display's renderer, held until TearDown.
  RendererDouble* UseRendererDouble() {
    auto* renderer = new RendererDouble();
    CMAVONDLInterface::Get()->renderer = renderer;
    return renderer;
  }

  // Reads a script against an object (the root by default).
  void Read(const std::string& text, CMAVOKel* current = nullptr) {
    zmtest::ReadScript(text, current != nullptr ? current : root);
  }
  template <class T = CTestItem>
  T* Named(const char* objectName) {
    return static_cast<T*>(root->FindByName(CMAVOString(objectName)));
  }
  // One update stage of the root.
  void Frame() { root->RunStage1(MAVO_ALLSTAGES, 0); }
  // One update and one render stage of the root.
  void FrameAndDraw() {
    root->RunStage1(MAVO_ALLSTAGES, 0);
    root->RunStage2(MAVO_ALLSTAGES, 0);
  }
  // Layout and screen passes only.
  void Layout() {
    root->Update();
    root->UpdateScreenRect();
  }
  std::string Events() {
    std::string out;
    for (const std::string& e : Log()) out += (out.empty() ? "" : " ") + e;
    return out;
  }

  CMAVOGUIRoot* root = nullptr;
};

}  // namespace guitest
