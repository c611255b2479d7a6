// The object system: the singleton that owns the whole object tree through
// its one child, the root, and runs the frames.
//
// Start-up finalises the class registry, creates the root named "Root" and
// creates under it one instance of every class registered with
// MAVO_REGISTRATION_CREATE_AT_STARTUP, in ascending class id (so the order of
// registration decides the order of the root's first children). A frame is
// the stage-1 walk of the tree, then the stage-2 walk, each from the root
// with the mask of all stages and argument 0.
#pragma once

#include "engine/System/mavokel.h"
#include "engine/System/mavokelroot.h"

class CMAVOKelSystem : public CMAVOKelChildList {
 public:
  // The program's object system, made on first use.
  static CMAVOKelSystem* Get();

  // An empty object system (no root yet). It is not an object: a climb up
  // the tree stops below it.
  CMAVOKelSystem();
  ~CMAVOKelSystem() override = default;

  // Once: finalise the registry, create the root and the start-up objects.
  void Startup();
  // One frame: the stage-1 walk, then the stage-2 walk, of every child.
  // The walks' results are not looked at: a stage-1 walk that stopped still
  // leaves the stage-2 walk of the frame to run. Returns 1.
  int RunFrame();
  // Calls the create function of the class with the parent; the id must be
  // a registered one.
  CMAVOKel* CreateObject(u32 classId, CMAVOKelChildList* parent);

  CMAVOKelRoot* root = nullptr;
};

// Registers the object system's own classes (CMAVOKel, CMAVOKelRoot). The
// entry runs it before every other subsystem's registration function.
void MAVORegisterKelClasses();
