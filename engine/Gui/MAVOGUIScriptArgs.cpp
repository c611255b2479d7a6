/*
 * Reads the arguments of GUI script keywords: numbers, strings, commas and comma-separated float
 * lists. Number reads share one evaluator that reports an error when there is no value, while the
 * comma and string readers look at the next token before they consume it. Each reader answers
 * false after an error, so a handler can stop at the first bad argument.
 */
#include "engine/Gui/MAVOGUIScriptArgs.h"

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

bool MAVOGUIReadFloat(CMAVOCacheKelScriptCreator* reader, f32& value) {
  s32 i = 0;
  f32 f = 0.0f;
  int kind = 0;
  if (!Evaluate(reader, &i, &f, &kind)) return false;
  // Kind 1 is a float result; any other non-zero kind has its value in i, so an integer 3 reads as
  // 3.0.
  value = kind == 1 ? f : static_cast<f32>(i);
  return true;
}

bool MAVOGUIReadInt(CMAVOCacheKelScriptCreator* reader, s32& value) {
  s32 i = 0;
  f32 f = 0.0f;
  int kind = 0;
  if (!Evaluate(reader, &i, &f, &kind)) return false;
  value = kind == 1 ? MAVOTruncateToInt(f) : i;
  return true;
}

bool MAVOGUIReadComma(CMAVOCacheKelScriptCreator* reader) {
  CMAVOToken* token = Peek(reader);
  if (token == nullptr || token->GetKind() != MAVO_TOKEN_CHAR || token->GetChar() != ',') {
    reader->ReportError(token, "No comma seperator");
    return false;
  }
  reader->NextToken();
  return true;
}

bool MAVOGUIReadString(CMAVOCacheKelScriptCreator* reader, CMAVOString& value) {
  CMAVOToken* token = Peek(reader);
  if (token == nullptr || token->GetKind() != MAVO_TOKEN_STRING) {
    reader->ReportError(token, "No string");
    return false;
  }
  reader->ReadString(value);
  return true;
}

bool MAVOGUIReadFloats(CMAVOCacheKelScriptCreator* reader, f32* values, u32 count) {
  // Commas stand between values only. On failure the values read so far stay in the array.
  for (u32 i = 0; i < count; ++i) {
    if (i != 0 && !MAVOGUIReadComma(reader)) return false;
    if (!MAVOGUIReadFloat(reader, values[i])) return false;
  }
  return true;
}
