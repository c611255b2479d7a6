// Registers the input classes (pad devices, the pad manager, pad mappers,
// mapping groups and the pad event dispatcher) and their script words. The
// program's registration table lists it right after the script classes, so
// the pad manager, made under the root at start-up, comes before every other
// start-up object and is walked first in every frame.
#pragma once

#include "engine/System/MAVOUserDataScriptMethodTable.h"

void MAVORegisterControllerClasses();

// A class's script words: registers the keywords as method words into its
// keyword table (ended by a zero entry; the table holds count + 1 entries)
// and sets the integer constants.
struct MAVOControllerKeyword {
  const char* word;
  MAVOKelScriptHandler handler;
};
struct MAVOControllerConstant {
  const char* word;
  s32 value;
};
void MAVORegisterControllerWords(MAVOKelScriptMethod* table, const MAVOControllerKeyword* keywords, u32 keywordCount,
                                 const MAVOControllerConstant* constants, u32 constantCount);
