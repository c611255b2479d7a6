// A scriptable class's words: the keywords its scripts use, registered as
// method words into the class's keyword table, and its named integer
// constants.
//
// A class keeps its keyword list and its table side by side, the table sized
// from the list:
//
//   constexpr MAVOScriptKeyword kKeywords[] = {{"device", ScriptDevice}, ...};
//   MAVOKelScriptMethod s_methods[std::size(kKeywords) + 1] = {};
//
// InitScript hands the table to MAVOKelScriptInitClass; the class's
// RegisterWords fills it with MAVORegisterScriptWords.
#pragma once

#include <cstddef>
#include <iterator>

#include "engine/System/MAVOUserDataScriptMethodTable.h"
#include "platform/os/types.h"

struct MAVOScriptKeyword {
  const char* word;
  MAVOKelScriptHandler handler;
};

struct MAVOScriptConstant {
  const char* word;
  s32 value;
};

// What the two forms below run: the table holds keywordCount + 1 entries.
void MAVOFillScriptWordTable(MAVOKelScriptMethod* table, const MAVOScriptKeyword* keywords, u32 keywordCount,
                             const MAVOScriptConstant* constants, u32 constantCount);

// Registers the keywords as method words, in list order, into the table (one
// entry per keyword, then the zero entry that ends it) and sets the
// constants, in list order. The table must hold exactly one entry more than
// the list; a table of another size does not compile.
template <std::size_t TableSize, std::size_t KeywordCount>
void MAVORegisterScriptWords(MAVOKelScriptMethod (&table)[TableSize],
                             const MAVOScriptKeyword (&keywords)[KeywordCount]) {
  static_assert(TableSize == KeywordCount + 1, "a keyword table holds its keywords and the end entry");
  MAVOFillScriptWordTable(table, keywords, KeywordCount, nullptr, 0);
}

template <std::size_t TableSize, std::size_t KeywordCount, std::size_t ConstantCount>
void MAVORegisterScriptWords(MAVOKelScriptMethod (&table)[TableSize], const MAVOScriptKeyword (&keywords)[KeywordCount],
                             const MAVOScriptConstant (&constants)[ConstantCount]) {
  static_assert(TableSize == KeywordCount + 1, "a keyword table holds its keywords and the end entry");
  MAVOFillScriptWordTable(table, keywords, KeywordCount, constants, ConstantCount);
}
