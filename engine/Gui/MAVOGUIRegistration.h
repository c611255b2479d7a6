// Registers the GUI toolkit's classes (the GUI item, the GUI root, polygons,
// effect polygons, camera views, texts and the string manager) with their
// script words: keywords, constants and the virtual input ids. The
// program's registration table lists it after the pads'.
#pragma once

void MAVORegisterGUIClasses();
