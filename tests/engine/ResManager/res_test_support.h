// Shared fixtures of the resource tests: the program's script, 3-D engine and
// resource classes registered once, a resource kind that logs its loads and
// unloads, an arena subclass, a renderer double that records geometry
// precaching and reads textures when asked to prepare them, and a fixture
// with a fresh data folder, resource manager and script container per test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "NiMain/NiDevImageConverter.h"
#include "NiMain/NiGeometry.h"
#include "NiMain/NiGeometryRegistration.h"
#include "NiMain/NiRenderer.h"
#include "NiMain/NiSceneRegistration.h"
#include "NiMain/NiSourceTexture.h"
#include "NiMain/NiStream.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/ResManager/MAVOResourceInstanceFont.h"
#include "engine/ResManager/MAVOResourceInstanceNIF.h"
#include "engine/ResManager/MAVOResourceInstanceTexture.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/ResManager/MAVOResourceRegistration.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/engine/System/kec_test_support.h"
#include "tests/support/NullRenderer.h"
#include "tests/support/ScriptText.h"
#include "tests/support/TestSubsystems.h"

namespace restest {

using kectest::ErrorLog;

// A resource kind that logs "load NAME" and "unload NAME" and runs the
// test's hooks inside its load and unload.
class CTestResource : public CAMAVOResourceInstance {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent) {
    return MAVO_NEW CTestResource(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
  }
  static void InitScript(CMAVOKelRegistration* r) {
    MAVOKelScriptInitClass(r, CAMAVOResourceInstance::ms_classId, nullptr);
  }
  CTestResource(CMAVOKelChildList* parent, CMAVOKelRegistration* r) : CAMAVOResourceInstance(parent, r) {}

  void Load(const char* fileName) override {
    name = CMAVOString(fileName);
    Log().push_back(std::string("load ") + fileName);
    if (onLoad) onLoad(this);
    SetLoadState(MAVO_RES_LOADED, 1);
  }
  void Unload() override {
    Log().push_back(std::string("unload ") + name.c_str());
    if (onUnload) onUnload(this);
    SetLoadState(MAVO_RES_IDLE, 1);
  }
  static std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
  }
  static inline std::function<void(CTestResource*)> onLoad;
  static inline std::function<void(CTestResource*)> onUnload;
};

// An arena of a derived class (FlushArena passes it over).
class CTestArena : public CMAVOResourceArena {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent) {
    return MAVO_NEW CTestArena(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
  }
  static void InitScript(CMAVOKelRegistration* r) {
    MAVOKelScriptInitClass(r, CMAVOResourceArena::ms_classId, nullptr);
  }
  CTestArena(CMAVOKelChildList* parent, CMAVOKelRegistration* r) : CMAVOResourceArena(parent, r) {}
};

// The renderer the 3-D engine interface hands out during a test.
class RendererDouble : public zmtest::NullRenderer {
 public:
  // Reads the texture's file, as a renderer does when it makes its copy.
  bool PrecacheTexture(NiSourceTexture* texture) override {
    ++texturesPrepared;
    if (texture->GetPixelData() == nullptr) texture->LoadPixelDataFromFile();
    return true;
  }
  u32 PrecacheGeometry(NiGeometryData* data) override {
    geometry.push_back(data);
    if (onPrecacheGeometry) onPrecacheGeometry();
    return 1;
  }

  int texturesPrepared = 0;
  std::vector<NiGeometryData*> geometry;
  std::function<void()> onPrecacheGeometry;
};

inline CMAVOKel* Root() {
  return zmtest::StartUp<ZMSubsystem::Scripts, ZMSubsystem::Objects, ZMSubsystem::Scene, ZMSubsystem::Geometry,
                         ZMSubsystem::Resources>(
      [] {
        zmtest::RegisterTestClass<CTestResource>("CTestResource");
        zmtest::RegisterTestClass<CTestArena>("CTestArena");
      },
      // Image files of every kind, as the game reads them.
      [] { NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter); });
}

// Each test: a fresh data folder, a resource manager, a container for what
// scripts create and the renderer double in the 3-D engine interface.
class ResTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Root();
    CTestResource::Log().clear();
    CTestResource::onLoad = nullptr;
    CTestResource::onUnload = nullptr;
    manager = static_cast<CMAVOResourceManager*>(CMAVOResourceManager::Create(Root()));
    top = CMAVOKelScript::Create(Root());
    renderer = MAVO_NEW RendererDouble;
    CMAVONDLInterface::Get()->renderer = static_cast<NiRenderer*>(static_cast<RendererDouble*>(renderer));
  }
  void TearDown() override {
    delete top;
    delete manager;
    CMAVONDLInterface::Get()->renderer = nullptr;
    NiSourceTexture::SetUsePrecache(true);
  }
  void Read(const std::string& text) { zmtest::ReadScript(text, top); }
  template <class T>
  T* Named(const char* objectName, int withSubclasses = 0) {
    return static_cast<T*>(
        CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(objectName), T::ms_classId, withSubclasses));
  }
  u32 Count(u32 classId) { return CMAVOKelRegistrationManager::Get()->CountInstances(classId, 0); }

  DiscRoot disc;
  CMAVOResourceManager* manager = nullptr;
  CMAVOKel* top = nullptr;
  NiRefPtr<RendererDouble> renderer;
};

}  // namespace restest
