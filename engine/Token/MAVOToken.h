// Script words and lexed tokens.
//
// Every word a KEC script can hold (keywords, class names, named constants,
// endif) is a CMAVOTokenInfo of the one token registry (MAVOTokenManager.h).
// The tokenizer turns script text into CMAVOToken objects, each pointing at
// the info that gives its kind: a registered word's own info, or for
// literals and single characters one of the registry's nameless literal
// infos.
#pragma once

#include <cstring>

#include "engine/Mem/MAVONew.h"
#include "engine/Mem/mavolist.h"
#include "engine/System/MAVOString.h"
#include "platform/os/types.h"

class CMAVOToken;
class CMAVOTokenCache;
class CMAVOTokenInfo;
class CMAVOTokenManager;

// Token kinds, held by the token info.
enum : u32 {
  MAVO_TOKEN_FLOAT = 1,           // float literal (a number with a decimal point)
  MAVO_TOKEN_INT = 2,             // decimal, "$" hexadecimal or "%" binary literal
  MAVO_TOKEN_STRING = 3,          // text in double quotes
  MAVO_TOKEN_CHAR = 4,            // any other single character
  MAVO_TOKEN_RESERVED = 5,        // never made
  MAVO_TOKEN_FLOAT_CONSTANT = 6,  // named float constant (also every unknown identifier)
  MAVO_TOKEN_INT_CONSTANT = 7,    // named integer constant
  MAVO_TOKEN_BUG = 8,             // string-valued kind no source produces
  MAVO_TOKEN_CLASSDEF = 9,        // a class name; its id is the class id
  MAVO_TOKEN_METHOD = 10,         // a keyword; its id is global
  MAVO_TOKEN_ENDIF = 13,          // the reader's endif
};

inline u32 MAVOFloatBits(f32 value) {
  u32 bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
inline f32 MAVOBitsFloat(u32 bits) {
  f32 value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// A float truncated towards zero to a signed 32-bit integer. Values beyond
// the range give the nearest limit and NaN gives 0, as the console's
// conversion does, where the language leaves the conversion undefined.
s32 MAVOTruncateToInt(f32 value);

struct CMAVOTokenInfoKind {
  using Owner = CMAVOTokenManager;
  using Element = CMAVOTokenInfo;
  static MAVOListRecord<CMAVOTokenInfo>& Record(CMAVOTokenManager* owner);
  static MAVOListLink<CMAVOTokenManager, CMAVOTokenInfo>& Link(CMAVOTokenInfo* element);
};
struct CMAVOTokenKind {
  using Owner = CMAVOTokenCache;
  using Element = CMAVOToken;
  static MAVOListRecord<CMAVOToken>& Record(CMAVOTokenCache* owner);
  static MAVOListLink<CMAVOTokenCache, CMAVOToken>& Link(CMAVOToken* element);
};
using CMAVOTokenInfoList = MAVOList<CMAVOTokenInfoKind>;
using CMAVOTokenInfoIterator = MAVOListIterator<CMAVOTokenInfoKind>;
using CMAVOTokenList = MAVOList<CMAVOTokenKind>;

// One registered word (or one nameless literal info).
class CMAVOTokenInfo {
 public:
  MAVO_ALLOC_OPERATORS

  CMAVOTokenInfo(const CMAVOString& name, s32 id, u32 kind, u32 value)
      : m_name(name), m_id(id), m_kind(kind), m_value(value) {}
  // Leaves the registry's list (and its name index).
  virtual ~CMAVOTokenInfo();

  CMAVOTokenInfo(const CMAVOTokenInfo&) = delete;
  CMAVOTokenInfo& operator=(const CMAVOTokenInfo&) = delete;

  const CMAVOString& GetName() const { return m_name; }
  s32 GetId() const { return m_id; }
  u32 GetKind() const { return m_kind; }
  // An integer, or the bits of a float (kinds 6 and 7 only).
  u32 GetValue() const { return m_value; }
  void SetValue(u32 value) { m_value = value; }

 private:
  friend struct CMAVOTokenInfoKind;
  MAVOListLink<CMAVOTokenManager, CMAVOTokenInfo> m_link;  // registry, previous, next
  CMAVOString m_name;
  s32 m_id;
  u32 m_kind;
  u32 m_value;
};

// One lexed token, owned by the token cache that lexed it.
class CMAVOToken {
 public:
  MAVO_ALLOC_OPERATORS

  // The constructors append the token at the end of the cache's list.
  CMAVOToken(CMAVOTokenCache* cache, CMAVOTokenInfo* info, u32 line, f32 value);
  CMAVOToken(CMAVOTokenCache* cache, CMAVOTokenInfo* info, s32 value, u32 line);
  CMAVOToken(CMAVOTokenCache* cache, CMAVOTokenInfo* info, const CMAVOString& text, u32 line);
  // Leaves the cache's list; the string it holds is released.
  virtual ~CMAVOToken() { CMAVOTokenList::Remove(this); }

  CMAVOToken(const CMAVOToken&) = delete;
  CMAVOToken& operator=(const CMAVOToken&) = delete;

  CMAVOTokenInfo* GetInfo() const { return m_info; }
  u32 GetKind() const { return m_info->GetKind(); }
  u32 GetLine() const { return m_line; }
  // The raw value: float bits or an integer.
  u32 GetRawValue() const { return m_value; }

  // Kind 1: the float; kind 2: the integer as a float; else 0.
  f32 GetFloat() const;
  // Kind 1: the float truncated towards zero; kind 2: the integer; else 0.
  s32 GetInt() const;
  // Kinds 3 and 8: the string; else the empty string.
  CMAVOString GetString() const;
  // Kind 4: the character; else 0.
  s32 GetChar() const;

 private:
  friend struct CMAVOTokenKind;
  MAVOListLink<CMAVOTokenCache, CMAVOToken> m_link;  // cache, previous, next
  CMAVOTokenInfo* m_info;
  u32 m_value = 0;
  u32 m_line;
  CMAVOString m_text;  // kinds 3 and 8
};

inline MAVOListLink<CMAVOTokenManager, CMAVOTokenInfo>& CMAVOTokenInfoKind::Link(CMAVOTokenInfo* element) {
  return element->m_link;
}
inline MAVOListLink<CMAVOTokenCache, CMAVOToken>& CMAVOTokenKind::Link(CMAVOToken* element) { return element->m_link; }
