/*
 * Registers each keyword with the token manager and stores the answered token number beside its
 * handler, then sets the constants.
 */
#include "engine/System/MAVOScriptWords.h"

#include "engine/System/MAVOString.h"
#include "engine/Token/MAVOTokenManager.h"

void MAVOFillScriptWordTable(MAVOKelScriptMethod* table, const MAVOScriptKeyword* keywords, u32 keywordCount,
                             const MAVOScriptConstant* constants, u32 constantCount) {
  CMAVOTokenManager* registry = CMAVOTokenManager::Get();
  for (u32 i = 0; i < keywordCount; ++i) {
    const s32 token = registry->Register(CMAVOString(keywords[i].word), MAVO_TOKEN_METHOD, -1);
    table[i] = {static_cast<u32>(token), keywords[i].handler};
  }
  // Written even for an empty list, so the table has its end entry at index 0 then.
  table[keywordCount] = {0, nullptr};
  for (u32 i = 0; i < constantCount; ++i) registry->SetIntConstant(CMAVOString(constants[i].word), constants[i].value);
}
