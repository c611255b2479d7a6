// The data the start-up compiles into the program: its two scripts, the GUI
// skin and font images and the two font files. The images and fonts are
// made at build time from the specs in data/startup
// (tools/gen/ZMStartUpDataGen.cpp); the scripts are in ZMStartUpScripts.cpp.
#pragma once

#include "platform/os/types.h"

// An image record: width x height 16-bit pixels of four 4-bit fields (red,
// green, blue, alpha from the high bits down); the format code is 2.
struct ZMBuiltInImage {
  u32 width;
  u32 height;
  u32 format;
  const u16* pixels;
};

// A complete file image.
struct ZMBuiltInFile {
  const u8* bytes;
  u32 size;
};

// In registration order: BSKINWIN1, BSKINWIN2, ARROWS, SKINT1, SKINT2, the
// FEMBLEM font texture, the FEMBLEMSM font texture.
constexpr u32 kZMBuiltInImageCount = 7;
extern const ZMBuiltInImage kZMBuiltInImages[kZMBuiltInImageCount];
// In registration order: FEMBLEMSM, FEMBLEM.
constexpr u32 kZMBuiltInFontCount = 2;
extern const ZMBuiltInFile kZMBuiltInFonts[kZMBuiltInFontCount];

// The start-up script: the start-up context's display, the resource
// manager and arenas, and the two hand-driven contexts.
extern const char kZMStartUpScript[];
// The GUI blocks of the start-up: re-opens the hand-driven contexts to add
// their GUI roots and the legal text, and makes the message box's GUI root.
extern const char kZMStartUpGuiScript[];
// The shared message box.
extern const char kZMMessageBoxScript[];
// The GUI classes the two GUI scripts create; they are compiled only when
// every one is registered.
extern const char* const kZMStartUpGuiClasses[];
