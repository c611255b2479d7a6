// The program's entry: registers every class, starts the object system and
// runs frames until the host asks the program to stop.
//
// The host start-up (app/) brings the platform layer up and then calls
//   return mavo::main(kRegistrations, count);
// with its table of registration functions, one per subsystem, in the fixed
// order that decides the class ids (and so the order in which the start-up
// objects are created and walked). The object system's own classes always
// register first.
#pragma once

#include "platform/os/types.h"

class CMAVOKel;

// Registers one subsystem's classes (and its script words and loaders).
using MAVORegisterFunction = void (*)();

namespace mavo {

// Runs the registrations (once per process), prints "\nConsole main..\n",
// starts the object system, prints "Start up done...\n", compiles the
// script file (if one is given) from the disc under the root, then runs
// frames, noting each with the host, until the host asks to stop. Returns 0,
// or 1 without running a frame when the script cannot be opened or has
// script errors (a line naming the file says which).
int main(const MAVORegisterFunction* registrations, u32 count, const char* scriptFile = nullptr);

// Compiles a script file from the disc with `parent` as the current object,
// showing each script error on the debug console. False, with a line naming
// the file, when it cannot be opened or has script errors.
bool CompileScriptFile(const char* fileName, CMAVOKel* parent);

}  // namespace mavo
