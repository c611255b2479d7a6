// Checked argument readers of keyword handlers (the GUI's keywords, the
// plugin action's step lines). Unlike the reader's own readers they say
// whether the argument was there: a missing or malformed argument is
// reported as a script error with the source and line, nothing after it is
// consumed, and the keyword's handler then leaves its object unchanged.
#pragma once

#include "engine/System/MAVOCacheKelScriptCreator.h"

// A constant expression; an integer result is converted.
bool MAVOReadArgFloat(CMAVOCacheKelScriptCreator* reader, f32& value);
// A constant expression; a float result is truncated.
bool MAVOReadArgInt(CMAVOCacheKelScriptCreator* reader, s32& value);
// A ',' between two values.
bool MAVOReadArgComma(CMAVOCacheKelScriptCreator* reader);
// A string in double quotes.
bool MAVOReadArgString(CMAVOCacheKelScriptCreator* reader, CMAVOString& value);
// count floats separated by commas.
bool MAVOReadArgFloats(CMAVOCacheKelScriptCreator* reader, f32* values, u32 count);
