// Script text in and out of the object tree, as the tests read and check
// it: a script read against an object, and an object written back as block
// text into a string.
#pragma once

#include <string>

#include "engine/Mem/MAVONew.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/Token/MAVOTokenCache.h"

namespace zmtest {

// Reads a script's source text with `current` as the object it builds under
// (card rules: the reader's card mode, as saves are read).
inline void ReadScript(const std::string& text, CMAVOKel* current, const CMAVOKelScriptCardRules* rules = nullptr) {
  CMAVOCacheKelScriptCreator reader(text.c_str(), current, CMAVOTokenCache::kSourceText, 1000, 1, rules);
}

// The text of an object as the writer gives it, in blocks by default; empty
// where the writer gives none.
inline std::string BlockText(CMAVOKel* object, u32 mode = CMAVOKelScriptWriter::kModeBlocks) {
  CMAVOKelScriptWriter writer(nullptr, object, mode, CMAVOKelScriptWriter::kOutputMemory);
  char* text = writer.GetText();
  std::string out = text != nullptr ? text : "";
  MAVOFree(text);
  return out;
}

}  // namespace zmtest
