// How a test program registers what it tests: it names the subsystems it
// needs and the program's own registration functions for those run in the
// program's order (app/ZarmindaleSubsystems.h), so a test's class ids are
// the ids the same classes have in a program of just those subsystems, and
// the order is written in one place. The test's own classes register after
// the subsystems, then the registry is finalised. Also the resets of the
// shared display that fixtures make between cases.
#pragma once

#include "NiMain/NiRenderer.h"
#include "app/ZarmindaleSubsystems.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"

namespace zmtest {

// The object system's own classes, then those of the subsystems named, in
// the table's order whatever the order they are named in. The functions of
// the subsystems not named are not referred to, so a test program links
// only the libraries it tests.
template <ZMSubsystem... kNeeded>
void RegisterSubsystems() {
  MAVORegisterKelClasses();
#define ZM_TEST_REGISTER(name, function) \
  if constexpr (((kNeeded == ZMSubsystem::name) || ...)) function();
  ZM_SUBSYSTEMS(ZM_TEST_REGISTER)
#undef ZM_TEST_REGISTER
}

// The program's whole registration, as the program runs it: the object
// system's own classes, then every subsystem of the table in its order. Only
// a test program that links every library can call it.
inline void RegisterProgramClasses() {
  MAVORegisterKelClasses();
#define ZM_TEST_REGISTER_ALL(name, function) function();
  ZM_SUBSYSTEMS(ZM_TEST_REGISTER_ALL)
#undef ZM_TEST_REGISTER_ALL
}

// A test class T (with ms_classId, Create and InitScript) in the registry.
template <class T>
void RegisterTestClass(const char* name, u32 flags = 0) {
  MAVORegisterClass<T>(CMAVOKelRegistrationManager::Get(), name, flags);
}

// Whether the registry of this process is finalised.
inline bool& RegistryStarted() {
  static bool started = false;
  return started;
}

// Once per process: the subsystems named, then registerTestClasses(), then
// the registry finalised (the root and the start-up objects made), then
// afterStartUp(). Every call answers the root.
template <ZMSubsystem... kNeeded, class TestClasses, class AfterStartUp>
CMAVOKel* StartUp(TestClasses registerTestClasses, AfterStartUp afterStartUp) {
  if (!RegistryStarted()) {
    RegistryStarted() = true;
    RegisterSubsystems<kNeeded...>();
    registerTestClasses();
    CMAVOKelSystem::Get()->Startup();
    afterStartUp();
  }
  return CMAVOKelSystem::Get()->root;
}

template <ZMSubsystem... kNeeded, class TestClasses>
CMAVOKel* StartUp(TestClasses registerTestClasses) {
  return StartUp<kNeeded...>(registerTestClasses, [] {});
}

template <ZMSubsystem... kNeeded>
CMAVOKel* StartUp() {
  return StartUp<kNeeded...>([] {}, [] {});
}

// The display a case draws on: the renderer (the display holds it from now
// on) and the screen size.
inline void ShowDisplay(NiRenderer* renderer, u32 width = 640, u32 height = 480) {
  CMAVONDLInterface* display = CMAVONDLInterface::Get();
  display->renderer = renderer;
  display->width = width;
  display->height = height;
}

// The display as the next case expects to find it: no renderer, no size or
// flags, the frame clock at zero.
inline void ResetDisplay() {
  CMAVONDLInterface* display = CMAVONDLInterface::Get();
  display->renderer = nullptr;
  display->width = display->height = display->flags = 0;
  display->frameStartTime = 0.0f;
  display->frameTime = 0.0f;
  display->scaledFrameSteps = 0.0f;
}

}  // namespace zmtest
