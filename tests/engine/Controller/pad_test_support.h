// Shared fixtures of the input tests: the program's script and input
// classes registered once, a pad source whose four ports the test sets, a
// target object that records the pad events it receives, and a fixture that
// makes a fresh pad manager and a container for scripted objects per test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Controller/MAVOControllerRegistration.h"
#include "engine/Controller/MAVOPadConsole.h"
#include "engine/Controller/MAVOPadEvent.h"
#include "engine/Controller/MAVOPadEventDispatcher.h"
#include "engine/Controller/MAVOPadManagerConsole.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "platform/pad/PADHost.h"
#include "tests/engine/System/kec_test_support.h"
#include "tests/support/ScriptText.h"
#include "tests/support/TestSubsystems.h"

namespace padtest {

// The states the test gives the four ports.
class TestPads : public HostPadSource {
 public:
  TestPads() { HostPadDefaultStates(ports); }
  void Read(u64, PADStatus status[PAD_MAX_CONTROLLERS]) override {
    for (s32 p = 0; p < PAD_MAX_CONTROLLERS; ++p) status[p] = ports[p];
  }
  void Connect(s32 port, u16 buttons = 0) {
    ports[port] = PADStatus{};
    ports[port].button = buttons;
  }
  void Error(s32 port, s8 err) {
    ports[port] = PADStatus{};
    ports[port].err = err;
  }
  PADStatus ports[PAD_MAX_CONTROLLERS];
};

// What a target keeps of a pad event.
struct Received {
  u32 source, edge, inputClass, inputIndex, deviceKind, axisSet, recordIndex;
  s32 axisX, axisY;
  std::string mapper;  // the mapper's name, "" for none
  CMAVOKel* sender;
};

// A script object that records the pad events it receives.
class CPadTarget : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent) {
    return MAVO_NEW CPadTarget(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
  }
  static void InitScript(CMAVOKelRegistration* r) { MAVOKelScriptInitClass(r, CMAVOKelScript::ms_classId, nullptr); }
  CPadTarget(CMAVOKelChildList* parent, CMAVOKelRegistration* r) : CMAVOKelScript(parent, r) {}

  int OnEvent(CAMAVOEvent* event) override {
    if (event->typeId != CMAVOPadEvent::GetTypeId()) return 0;
    const auto* e = static_cast<CMAVOPadEvent*>(event);
    const char* mapperName = e->mapper != nullptr ? e->mapper->name.c_str() : nullptr;
    received.push_back({e->source, e->edge, e->inputClass, e->inputIndex, e->deviceKind, e->axisSet, e->recordIndex,
                        e->axisX, e->axisY, mapperName != nullptr ? mapperName : "", e->sender});
    return 1;
  }
  std::vector<Received> received;
};

inline CMAVOKel* Root() {
  return zmtest::StartUp<ZMSubsystem::Scripts, ZMSubsystem::Pads>(
      [] { zmtest::RegisterTestClass<CPadTarget>("CPadTarget"); });
}

using kectest::ErrorLog;

// Each test: the pads it sets (port 0 idle, ports 1-3 empty unless the test
// changes them before MakeManager), a fresh "Controller Manager" (the one
// made at start-up is deleted) and a container for what scripts create.
class PadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Root();
    HostPadResetForTest();
    HostPadSetSource(&pads);
    while (CAMAVOPadManager* old = CAMAVOPadManager::Find()) delete old;
    top = CMAVOKelScript::Create(Root());
  }
  void TearDown() override {
    delete top;
    delete manager;
    HostPadResetForTest();
  }

  CMAVOPadManagerConsole* MakeManager() {
    manager = static_cast<CMAVOPadManagerConsole*>(CMAVOPadManagerConsole::Create(Root()));
    return manager;
  }
  // One frame's stage 1: the manager and its devices, then the scripted
  // objects.
  void Frame() {
    manager->RunStage1(MAVO_ALLSTAGES, 0);
    top->RunStage1(MAVO_ALLSTAGES, 0);
  }
  void Read(const std::string& text) { zmtest::ReadScript(text, top); }
  template <class T>
  T* Named(const char* objectName) {
    return static_cast<T*>(CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(objectName), T::ms_classId, 1));
  }
  CMAVOPadConsole* Device(s32 id) { return static_cast<CMAVOPadConsole*>(manager->FindById(id)); }

  TestPads pads;
  CMAVOPadManagerConsole* manager = nullptr;
  CMAVOKel* top = nullptr;
};

}  // namespace padtest
