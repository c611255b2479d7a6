// The KEC tokenizer and the constant-expression evaluator.
//
// A token cache reads one source (a file found in a mounted pack or on the
// disc, a text in memory, or the script of a memory-card save named
// "MEM<device><two characters><save name>"), lexes it ahead in batches of
// `window` tokens, keeps a cursor into the batch and lets its reader look
// ahead and step back. Keyword arguments are constant expressions: integer
// and float operands, the operators + - * / & | ^ all of one precedence
// applied strictly left to right, and parentheses.
//
// Script errors are formatted as
//   "<source>(<line>) : error: <expected>, found <token> instead.\n"
// and handed to the script-error hook (MAVOTokenCacheHooks), or to the
// debug console when no hook is set; reading goes on. A source stops at its
// kMaxErrors-th error with one more line, "<source>(<line>) : error: too
// many errors, the rest of the script is not read": from then on it yields
// no tokens and reports nothing, so a file of junk costs a bounded number
// of lines. A source of more than kMaxScriptBytes is not read at all (one
// line says so).
#pragma once

#include "engine/Token/MAVOTokenManager.h"

class CMAVOFile;

// What the script reader reaches outside itself. Tests that replace hooks
// keep the whole struct in a zmtest::HooksGuard.
struct MAVOTokenCacheHooks {
  // Receives the text of every script error, with scriptErrorContext; set
  // around one read by the entry's scene script and the tools. Unset: the
  // debug console.
  void (*scriptError)(const char* text, void* context) = nullptr;
  void* scriptErrorContext = nullptr;
  // Reads the script of a memory-card save: the file "details.kec" of the
  // save whose name begins with saveName on the storage device of that
  // index. Answers a zero-terminated text allocated with MAVOAlloc (the cache
  // frees it), or null when there is no such device, no mounted card or no
  // such save. Set by the storage services while they live; unset, "MEM"
  // sources stay closed.
  char* (*cardScriptLoader)(u32 device, const char* saveName) = nullptr;
};
MAVOTokenCacheHooks& MAVOGetTokenCacheHooks();
// Hands a formed report to the hook or the debug console.
void MAVOEmitScriptError(const char* text);

// One item of a constant expression on its way to evaluation.
struct CMAVOEvalItem {
  enum : u32 { kFloat = 1, kInt = 2, kOperator = 3 };
  u32 kind = 0;
  u32 value = 0;                // float bits, integer, or the operator's character
  CMAVOToken* token = nullptr;  // operators: where they stand, for reports
  bool operator==(const CMAVOEvalItem& other) const {
    return kind == other.kind && value == other.value && token == other.token;
  }
};

// Where a token stood, kept after the token's batch is gone: a report made
// later (a group left open at the end of a block) needs the source, the
// line and what was found there, never the token itself.
struct CMAVOTokenPlace {
  CMAVOString source;
  CMAVOString found;  // the token as a report describes it
  u32 line = 0;
};

class CMAVOTokenCache {
 public:
  MAVO_ALLOC_OPERATORS

  enum : u32 { kSourceFile = 1, kSourceText = 2 };
  // The largest token text: longer tokens are cut there and reported.
  static constexpr u32 kTokenTextSize = 2048;
  // The errors a source may report before it stops.
  static constexpr u32 kMaxErrors = 100;
  // The largest script read: the most text a memory card holds (64 MiB),
  // so that every text the game stores reads back.
  static constexpr u64 kMaxScriptBytes = u64(64) << 20;

  // Opens the source and registers with the registry. A text source is not
  // copied: it must outlive the cache.
  CMAVOTokenCache(CMAVOTokenManager* registry, const char* source, u32 sourceKind, u32 window);
  virtual ~CMAVOTokenCache();

  CMAVOTokenCache(const CMAVOTokenCache&) = delete;
  CMAVOTokenCache& operator=(const CMAVOTokenCache&) = delete;

  bool IsOpen() const { return m_open != 0; }
  // File sources: the file name; text sources: "Command Script".
  const char* GetSourceName() const;
  // A file source (a "MEM" source that opened reads as text but stays one).
  bool IsFileSource() const { return m_sourceName.Length() != 0; }
  // Whether the text is memory-card data (a "MEM" source, or what a reader
  // in card mode reads): an unknown word then reads as 0 and is not
  // registered, so card data cannot grow the word registry.
  virtual bool IsCardData() const { return m_cardText != nullptr; }

  // The next token, refilling the batch when it is used up; null at the end.
  CMAVOToken* NextToken();
  // The next token without discarding the batch (look-ahead).
  CMAVOToken* AdvanceKeep();
  // The cursor moves back to the token before it.
  void StepBack();
  CMAVOToken* GetCursor() const { return m_cursor; }

  // Reads one constant expression. 0: there was none (results untouched);
  // 1: a float expression, floatResult set; 2: integer, intResult set.
  int Evaluate(s32* intResult, f32* floatResult);

  // The error report; forms nothing without a token.
  virtual void FormatError(CMAVOToken* token, const char* expected);
  // The report of a place kept earlier; nothing for an empty place.
  void ReportAt(const CMAVOTokenPlace& place, const char* expected);

  CMAVOToken* FirstToken() { return m_tokens.first; }
  CMAVOToken* LastToken() { return m_tokens.last; }
  u32 TokenCount() const { return m_tokens.count; }
  u32 GetLine() const { return m_line; }

 protected:
  // Forms the report "<source>(<line>) : error: ..." into buffer (cut to
  // size) and hands it on. With describeKeywords, keyword tokens are
  // described by name.
  void Report(CMAVOToken* token, const char* expected, bool describeKeywords);
  // The place of a token (an empty place for none).
  CMAVOTokenPlace Place(CMAVOToken* token, bool describeKeywords) const;

 private:
  friend struct CMAVOTokenCacheListKind;
  friend struct CMAVOTokenKind;

  void OpenCardScript(const char* name);
  // The token after the cursor within the batch, or null.
  CMAVOToken* StepWithinBatch();
  // Closes a source larger than kMaxScriptBytes, with a line.
  void RefuseIfTooLarge(u64 size);
  // The token as reports describe it, into what.
  static void Describe(CMAVOToken* token, bool describeKeywords, char* what, u32 size);
  // Hands one report on, counting it; the kMaxErrors-th stops the source.
  void Emit(const char* source, u32 line, const char* expected, const char* found);
  int ReadChar();
  void UnreadChar();
  int LexToken();
  void ClearTokens();
  // Collects characters into the token buffer while accept says so; the
  // first other character is unread. Returns the length kept.
  template <class Accept>
  u32 Collect(int first, Accept accept);

  MAVOListRecord<CMAVOToken> m_tokens;
  MAVOListLink<CMAVOTokenManager, CMAVOTokenCache> m_link;  // registry, previous, next cache
  u32 m_window;
  CMAVOFile* m_file = nullptr;
  CMAVOToken* m_cursor = nullptr;
  u32 m_open = 0;
  u16 m_line = 1;
  CMAVOString m_sourceName;      // file sources
  const char* m_text = nullptr;  // text sources
  char* m_cardText = nullptr;    // a memory-card script this cache loaded (owned)
  u32 m_position = 0;
  u32 m_length = 0;
  u32 m_sourceKind;
  char* m_buffer = nullptr;  // kTokenTextSize bytes
  CMAVOTokenManager* m_registry;
  int m_pushback = -1;  // a character of a file source given back
  int m_lastFileChar = -1;
  bool m_rewound = false;   // stepped back before the first token of the batch
  bool m_overlong = false;  // the last collected token was cut
  bool m_stopped = false;   // too many errors: no more tokens, no more reports
  u32 m_errors = 0;
};

inline MAVOListRecord<CMAVOToken>& CMAVOTokenKind::Record(CMAVOTokenCache* owner) { return owner->m_tokens; }
inline MAVOListRecord<CMAVOTokenCache>& CMAVOTokenCacheListKind::Record(CMAVOTokenManager* owner) {
  return owner->m_caches;
}
inline MAVOListLink<CMAVOTokenManager, CMAVOTokenCache>& CMAVOTokenCacheListKind::Link(CMAVOTokenCache* element) {
  return element->m_link;
}
