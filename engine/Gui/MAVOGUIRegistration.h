// Registers the GUI toolkit's classes (the GUI item and the GUI root) with
// their script words: keywords, alignment and flag constants and the virtual
// input ids. The program's registration table lists it after the pads'.
#pragma once

void MAVORegisterGUIClasses();
