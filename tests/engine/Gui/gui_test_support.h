// Shared fixtures of the GUI tests: the program's script, input and GUI
// classes and two test classes registered once, a display of 640 x 480 with
// a renderer double, and per test a fresh GUI root with a log of the GUI
// events that test items and test targets receive.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "NiMain/NiRenderer.h"
#include "engine/Controller/MAVOControllerRegistration.h"
#include "engine/Controller/MAVOPadEvent.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/Gui/MAVOGUI.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIRegistration.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"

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
  void AlphaChanged() override { ++alphaChanges; }
  int RefusesFocus() override { return refuses; }

  int handles = 0;
  int refuses = 0;
  int alphaChanges = 0;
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
class RendererDouble : public NiRenderer {
 public:
  NiObject* NewClone() override { return nullptr; }
  const char* GetDriverDescription() const override { return "double"; }
  u32 GetFlags() const override { return 0; }
  bool SetRenderTarget(NiRenderedTexture*) override { return true; }
  void PresentFrame() override {}
  void ClearBuffers(const NiRect* viewport, u32 flags) override {
    calls.push_back(std::string("clear ") + (viewport == nullptr ? "all " : "rect ") + std::to_string(flags));
  }
  u32 GetScreenWidth() const override { return 640; }
  u32 GetScreenHeight() const override { return 480; }
  u32 GetBitDepth() const override { return 24; }
  NiPixelData* TakeScreenshot() override { return nullptr; }
  const NiPixelFormatDesc* FindPixelFormat(const NiTexture::FormatPrefs&) override { return nullptr; }
  void BlitPixelData(NiBltSource*, const NiRect*, u32, u32) override {}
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
  void DrawTriShape(NiTriShapeData*, NiSkinInstance*, const NiTransformRecord&, const NiBound&) override {}
  void DrawTriangles(NiTrianglesData*, const NiTransformRecord&, const NiBound&) override {}
  void DrawTriStrip(NiTriStripData*, const NiTransformRecord&, const NiBound&) override {}
  void DrawTriStrips(NiTriStripsData*, NiSkinInstance*, const NiTransformRecord&, const NiBound&) override {}
  void DrawParticles(NiParticlesData*, const NiTransformRecord&, const NiBound&) override {}
  void DrawLines(NiLinesData*, const NiTransformRecord&, const NiBound&) override {}
  void DrawScreenPolygon(NiScreenPolygon*) override {}
  void DrawScreenTexture(NiScreenTexture*) override {}
  void SetActivePlanes(u32, u32, u32, u32) override {}
  bool PrecacheTexture(NiSourceTexture*) override { return true; }
  bool CreateRenderTarget(NiRenderedTexture*) override { return true; }
  void PreparePalette(NiPalette*) override {}

  std::vector<std::string> calls;
  std::vector<f32> camera;
  NiCameraFrustum frustum;
  NiRect port;
};

inline CMAVOKel* Root() {
  static bool done = false;
  if (!done) {
    done = true;
    MAVORegisterKelClasses();
    MAVORegisterKelScriptClasses();
    MAVORegisterControllerClasses();
    MAVORegisterGUIClasses();
    CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
    CTestItem::ms_classId = registry->Register("CTestItem", CTestItem::Create, CTestItem::InitScript, 0);
    CTestTarget::ms_classId = registry->Register("CTestTarget", CTestTarget::Create, CTestTarget::InitScript, 0);
    CMAVOKelSystem::Get()->Startup();
  }
  return CMAVOKelSystem::Get()->root;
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

  // Reads a script against an object (the root by default).
  void Read(const std::string& text, CMAVOKel* current = nullptr) {
    CMAVOCacheKelScriptCreator reader(text.c_str(), current != nullptr ? current : root, CMAVOTokenCache::kSourceText,
                                      1000, 1);
  }
  template <class T = CTestItem>
  T* Named(const char* objectName) {
    return static_cast<T*>(root->FindByName(CMAVOString(objectName)));
  }
  // One update stage of the root.
  void Frame() { root->RunStage1(MAVO_ALLSTAGES, 0); }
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
