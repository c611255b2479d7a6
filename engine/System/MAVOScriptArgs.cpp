/*
 * Reads keyword arguments one at a time and answers false, after reporting an error, when one is
 * missing. Numbers go through the reader's Evaluate, where kind 0 means no value; commas and
 * strings are peeked at first and consumed only when they match. The output is written only on
 * success, so a handler can stop at the first false.
 */
#include "engine/System/MAVOScriptArgs.h"

#include "engine/Token/MAVOToken.h"

namespace {

// The token after the cursor, left unread.
CMAVOToken* Peek(CMAVOCacheKelScriptCreator* reader) {
  CMAVOToken* token = reader->AdvanceKeep();
  if (token != nullptr) reader->StepBack();
  return token;
}

bool Evaluate(CMAVOCacheKelScriptCreator* reader, s32* i, f32* f, int* kind) {
  *kind = reader->Evaluate(i, f);
  if (*kind != 0) return true;
  reader->ReportError(Peek(reader), "No value");
  return false;
}

}  // namespace

bool MAVOReadArgFloat(CMAVOCacheKelScriptCreator* reader, f32& value) {
  s32 i = 0;
  f32 f = 0.0f;
  int kind = 0;
  if (!Evaluate(reader, &i, &f, &kind)) return false;
  // Kind 1 leaves the result in f, any other nonzero kind in i.
  value = kind == 1 ? f : static_cast<f32>(i);
  return true;
}

bool MAVOReadArgInt(CMAVOCacheKelScriptCreator* reader, s32& value) {
  s32 i = 0;
  f32 f = 0.0f;
  int kind = 0;
  if (!Evaluate(reader, &i, &f, &kind)) return false;
  value = kind == 1 ? MAVOTruncateToInt(f) : i;
  return true;
}

bool MAVOReadArgComma(CMAVOCacheKelScriptCreator* reader) {
  CMAVOToken* token = Peek(reader);
  if (token == nullptr || token->GetKind() != MAVO_TOKEN_CHAR || token->GetChar() != ',') {
    reader->ReportError(token, "No comma seperator");
    return false;
  }
  reader->NextToken();
  return true;
}

bool MAVOReadArgString(CMAVOCacheKelScriptCreator* reader, CMAVOString& value) {
  CMAVOToken* token = Peek(reader);
  if (token == nullptr || token->GetKind() != MAVO_TOKEN_STRING) {
    reader->ReportError(token, "No string");
    return false;
  }
  reader->ReadString(value);
  return true;
}

// Values are stored as they are read: with count 3, "1, 2 3" stores 1 and 2, then fails at the
// missing comma and leaves values[2] as it was.
bool MAVOReadArgFloats(CMAVOCacheKelScriptCreator* reader, f32* values, u32 count) {
  for (u32 i = 0; i < count; ++i) {
    if (i != 0 && !MAVOReadArgComma(reader)) return false;
    if (!MAVOReadArgFloat(reader, values[i])) return false;
  }
  return true;
}
