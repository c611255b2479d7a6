/*
 * Turns script text into tokens and works out the constant expressions written with them.
 * Characters come through ReadChar, which hides whether the source is memory or a file; LexToken
 * groups them into a token that is appended to the cache's list, and NextToken and AdvanceKeep
 * move the cursor along that list. NextToken deletes a used-up batch while AdvanceKeep only adds
 * to it, so a token pointer lives until the next refill. Evaluate reads through AdvanceKeep and
 * gives back the token that ended the expression. Token errors pass through Emit, whose count can
 * set m_stopped, which ends both reading and reporting.
 */
#include "engine/Token/MAVOTokenCache.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "NiMain/NiTArray.h"
#include "NiMain/Pak/MAVOFile.h"
#include "platform/os/os.h"

namespace {

// One set for the whole process, shared by the caches: a hook changed here counts from the next
// report or card load on.
MAVOTokenCacheHooks s_tokenCacheHooks;

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsIdentifierChar(int c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
// The -1 for a character that is no digit is what ends a hexadecimal literal in LexToken.
int HexDigit(int c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decimal text to a signed 32-bit integer, saturating at the limits.
s32 DecimalToInt(const char* text) {
  errno = 0;
  // A run of digits too long even for 64 bits comes back from strtoll as its own limit, so it
  // still lands above INT_MAX: 3000000000 and a number of thirty digits both give 2147483647.
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<s32>(value);
}

// 32-bit signed arithmetic that wraps as the console's does.
s32 Wrap(u32 value) { return static_cast<s32>(value); }

}  // namespace

MAVOTokenCacheHooks& MAVOGetTokenCacheHooks() { return s_tokenCacheHooks; }

void MAVOEmitScriptError(const char* text) {
  if (s_tokenCacheHooks.scriptError != nullptr) {
    s_tokenCacheHooks.scriptError(text, s_tokenCacheHooks.scriptErrorContext);
  } else {
    // The text goes in as an argument, not as the format, because it can quote script characters
    // such as a percent sign.
    OSReport("%s", text);
  }
}

// ---- Construction ----------------------------------------------------------

CMAVOTokenCache::CMAVOTokenCache(CMAVOTokenManager* registry, const char* source, u32 sourceKind, u32 window)
    : m_window(window), m_sourceKind(sourceKind), m_registry(registry) {
  // The length and prefix checks below need a real string, so null counts as an empty one.
  if (source == nullptr) source = "";
  u64 size = 0;
  if (sourceKind == kSourceText) {
    m_text = source;
    size = std::strlen(source);
    // Only the stored length is clamped, which keeps the cast within 32 bits; size keeps the full
    // length so that RefuseIfTooLarge still sees the excess.
    m_length = static_cast<u32>(std::min<u64>(size, kMaxScriptBytes));
    m_open = 1;
  } else if (std::strncmp(source, "MEM", 3) == 0) {
    m_sourceName = CMAVOString(source);
    OpenCardScript(source);
    // Stays 0 when the card script did not load, and m_open stays 0 with it.
    size = m_length;
  } else {
    m_sourceName = CMAVOString(source);
    m_file = MAVO_NEW CMAVOFile(source, 0);
    m_open = m_file != nullptr && m_file->IsGood() ? 1 : 0;
    if (m_open != 0) size = m_file->GetBytesLeft();
  }
  if (registry != nullptr) CMAVOTokenCacheList::AddLast(registry, this);
  m_buffer = MAVO_NEW char[kTokenTextSize];
  // LexToken writes to the buffer without a check, so a cache without one must count as closed.
  if (m_buffer == nullptr) m_open = 0;
  // Comes last because it needs the final m_open and, for its message, the source name.
  RefuseIfTooLarge(size);
}

void CMAVOTokenCache::RefuseIfTooLarge(u64 size) {
  // The limit itself is allowed: 67108864 bytes are read, 67108865 are not. A source that never
  // opened is passed over without a message.
  if (m_open == 0 || size <= kMaxScriptBytes) return;
  m_open = 0;
  char text[256];
  std::snprintf(text, sizeof text, "%s : error: the script is larger than %llu bytes and is not read\n",
                GetSourceName(), static_cast<unsigned long long>(kMaxScriptBytes));
  ++m_errors;
  MAVOEmitScriptError(text);
}

void CMAVOTokenCache::OpenCardScript(const char* name) {
  // "MEM", the device digit, two further characters, then the save name.
  const u32 length = static_cast<u32>(std::strlen(name));
  // Four characters are the least that hold a device digit, so name[3] is never read past the
  // text.
  if (length < 4 || s_tokenCacheHooks.cardScriptLoader == nullptr) return;
  // "MEM1xxSave" gives device 1 and the save name "Save"; a name of six characters or fewer gives
  // an empty save name. Characters above '9' give indices over 9, which are left for the loader to
  // judge.
  const int device = name[3] - '0';
  if (device < 0) return;
  m_cardText = s_tokenCacheHooks.cardScriptLoader(static_cast<u32>(device), length > 6 ? name + 6 : "");
  if (m_cardText == nullptr) return;
  // From here on the loaded text is read like a text in memory, while m_sourceName still holds the
  // "MEM" name for reports.
  m_sourceKind = kSourceText;
  m_text = m_cardText;
  m_position = 0;
  m_length = static_cast<u32>(std::strlen(m_cardText));
  m_open = 1;
}

CMAVOTokenCache::~CMAVOTokenCache() {
  // The tokens go first, while the cache they are listed in is still whole.
  ClearTokens();
  CMAVOTokenCacheList::Remove(this);
  delete m_file;
  MAVODeleteArray(m_buffer);
  // Only the text the card loader handed over is freed; a text passed in by the caller stays the
  // caller's.
  MAVOFree(m_cardText);
}

const char* CMAVOTokenCache::GetSourceName() const {
  // A card script also reads as kSourceText, so m_cardText is what tells it from a plain text.
  if (m_sourceKind == kSourceText && m_cardText == nullptr) return "Command Script";
  const char* name = m_sourceName.c_str();
  return name != nullptr ? name : "";
}

// ---- Characters ------------------------------------------------------------

int CMAVOTokenCache::ReadChar() {
  if (m_sourceKind == kSourceText) {
    // The cast to u8 keeps a byte of 0xFF at 255, distinct from the -1 that marks the end.
    if (m_position < m_length) return static_cast<u8>(m_text[m_position++]);
    return -1;
  }
  // A character given back comes before new file data, and taking it empties the slot so it is
  // delivered once.
  if (m_pushback >= 0) {
    const int c = m_pushback;
    m_pushback = -1;
    return c;
  }
  u8 c = 0;
  if (m_file == nullptr || m_file->Read(&c, 1) == 0) return -1;
  m_lastFileChar = c;
  return c;
}

// A text source just moves its position back, while a file source has a single slot, so at most
// one character may be given back between two reads. Callers do not call this after the end mark,
// as a file source would then repeat its last character.
void CMAVOTokenCache::UnreadChar() {
  if (m_sourceKind == kSourceText) {
    if (m_position > 0) --m_position;
    return;
  }
  // The one character a token can give back; the file is never re-read.
  m_pushback = m_lastFileChar;
}

// ---- Batches ---------------------------------------------------------------

void CMAVOTokenCache::ClearTokens() {
  while (CMAVOToken* token = m_tokens.first) delete token;
  // The cursor pointed into the tokens just deleted, and without a batch there is no first token
  // to return to.
  m_cursor = nullptr;
  m_rewound = false;
}

// At the last token this returns null but leaves the cursor there. The caller decides what
// follows: NextToken starts a new batch, AdvanceKeep lengthens this one.
CMAVOToken* CMAVOTokenCache::StepWithinBatch() {
  if (m_cursor != nullptr) {
    CMAVOToken* next = CMAVOTokenList::Next(this, m_cursor);
    if (next != nullptr) m_cursor = next;
    return next;
  }
  // A null cursor has two meanings, and m_rewound tells them apart: stepped back before the first
  // token, or nothing read yet or left to read.
  if (m_rewound && m_tokens.first != nullptr) {
    // Stepped back before the batch's first token: it is read again.
    m_rewound = false;
    m_cursor = m_tokens.first;
    return m_cursor;
  }
  return nullptr;
}

CMAVOToken* CMAVOTokenCache::NextToken() {
  // A stopped source ends here; the batch stays, as handlers may still
  // hold its tokens.
  if (m_stopped) return nullptr;
  if (CMAVOToken* next = StepWithinBatch()) return next;
  // Every token pointer taken from the old batch is invalid after this.
  ClearTokens();
  if (!IsOpen()) return nullptr;
  // Lexing can itself report an overlong token and so reach the error limit, which is why
  // m_stopped is tested in the loop and again after it.
  while (m_tokens.count < m_window && !m_stopped && LexToken() != 0) {
  }
  if (m_stopped) return nullptr;
  // Null when the source gave no further token, which is how the end reaches the caller.
  m_cursor = m_tokens.first;
  return m_cursor;
}

// Lexes one token at a time past the end of the batch, so the batch can grow beyond m_window and
// earlier tokens stay valid.
CMAVOToken* CMAVOTokenCache::AdvanceKeep() {
  if (m_stopped) return nullptr;
  if (CMAVOToken* next = StepWithinBatch()) return next;
  if (IsOpen() && LexToken() != 0) {
    // A new token appends itself to the list, so the last one is the one just made.
    m_cursor = m_tokens.last;
    return m_cursor;
  }
  // At the end the cursor is cleared without setting m_rewound, so a StepBack from here does
  // nothing.
  m_cursor = nullptr;
  return nullptr;
}

void CMAVOTokenCache::StepBack() {
  if (m_cursor == nullptr) return;
  m_cursor = CMAVOTokenList::Prev(this, m_cursor);
  // The flag makes the next read return the first token again instead of refilling. A further
  // StepBack has no effect, as the cursor is already null.
  if (m_cursor == nullptr) m_rewound = true;
}

// ---- Lexing ----------------------------------------------------------------

template <class Accept>
u32 CMAVOTokenCache::Collect(int c, Accept accept) {
  u32 length = 0;
  m_overlong = false;
  for (;;) {
    // One byte is kept for the terminator, so 2047 characters fit. The rest are still read, or
    // they would come out as a token of their own.
    if (length < kTokenTextSize - 1) {
      m_buffer[length++] = static_cast<char>(c);
    } else {
      m_overlong = true;
    }
    c = ReadChar();
    // At the end there is no character to give back.
    if (c < 0) break;
    if (!accept(c)) {
      UnreadChar();
      break;
    }
  }
  m_buffer[length] = 0;
  return length;
}

// Adds one token to the list and returns 1. The 0 means no token was made: the source ended, or
// the token or its info could not be created.
int CMAVOTokenCache::LexToken() {
  CMAVOToken* made = nullptr;
  m_overlong = false;
  for (;;) {
    int c = ReadChar();
    if (c < 0) return 0;
    if (c == ' ' || c == '\t' || c == '\r') continue;
    if (c == '\n') {
      ++m_line;
      continue;
    }
    if (c == '!') {
      // Line comment: up to the line feed.
      do {
        c = ReadChar();
        // A comment on the last line may end without a line feed.
        if (c < 0) return 0;
      } while (c != '\n');
      // The loop consumed the line feed, so it is counted here and not by the test above.
      ++m_line;
      continue;
    }
    if (c == '[') {
      // Block comment; brackets nest.
      for (int depth = 1; depth > 0;) {
        // For "[a[b]c]" the depth runs 1, 2, 1, 0, so the comment ends at the last bracket. An
        // unclosed one takes the rest of the source.
        c = ReadChar();
        if (c < 0) return 0;
        if (c == '[') ++depth;
        if (c == ']') --depth;
        if (c == '\n') ++m_line;
      }
      continue;
    }
    if (c == '"') {
      // No escapes: the next double quote ends the string.
      u32 length = 0;
      for (;;) {
        c = ReadChar();
        // A string still open at the end of the source becomes a token with what was read.
        if (c < 0 || c == '"') break;
        // Tabs and carriage returns vanish and a line feed becomes a space, so a CR LF line break
        // leaves exactly one space.
        if (c == '\t' || c == '\r') continue;
        if (c == '\n') {
          ++m_line;
          c = ' ';
        }
        if (length < kTokenTextSize - 1) {
          m_buffer[length++] = static_cast<char>(c);
        } else {
          m_overlong = true;
        }
      }
      made = MAVO_NEW CMAVOToken(this, m_registry->GetLiteralInfo(MAVO_TOKEN_STRING),
                                 CMAVOString(m_buffer, static_cast<s32>(length)), m_line);
      break;
    }
    // A number starts with a digit, so a sign or a leading point is a character token of its own.
    // One point anywhere makes it a float: "5" is an integer, "5." a float.
    if (IsDigit(c)) {
      bool point = false;
      Collect(c, [&point](int d) {
        if (d == '.') point = true;
        return IsDigit(d) || d == '.';
      });
      if (point) {
        // The cast picks the constructor taking line then float; with the bare 16-bit line the
        // call would be ambiguous against the one taking value then line.
        made = MAVO_NEW CMAVOToken(this, m_registry->GetLiteralInfo(MAVO_TOKEN_FLOAT), static_cast<u32>(m_line),
                                   std::strtof(m_buffer, nullptr));
      } else {
        made = MAVO_NEW CMAVOToken(this, m_registry->GetLiteralInfo(MAVO_TOKEN_INT), DecimalToInt(m_buffer), m_line);
      }
      break;
    }
    // "$FF" is 255 and "%101" is 5. Unlike decimal literals these wrap instead of saturating:
    // "$FFFFFFFF" is -1, and digits beyond 32 bits push the highest ones out.
    if (c == '$' || c == '%') {
      const u32 radix = c == '$' ? 16 : 2;
      u32 value = 0;
      for (;;) {
        const int d = ReadChar();
        if (d < 0) break;
        const int digit = radix == 16 ? HexDigit(d) : (d == '0' || d == '1' ? d - '0' : -1);
        if (digit < 0) {
          // The character that ends the literal belongs to the next token: "%102" gives 2, then
          // the separate integer 2.
          UnreadChar();
          break;
        }
        value = value * radix + static_cast<u32>(digit);
      }
      made = MAVO_NEW CMAVOToken(this, m_registry->GetLiteralInfo(MAVO_TOKEN_INT), Wrap(value), m_line);
      break;
    }
    if (IsLetter(c) || c == '_') {
      const u32 length = Collect(c, IsIdentifierChar);
      const CMAVOString name(m_buffer, static_cast<s32>(length));
      // The registry alone decides what a word is; the token takes its kind from the info found
      // here.
      CMAVOTokenInfo* info = m_registry->Find(name);
      if (info == nullptr && IsCardData()) {
        made = MAVO_NEW CMAVOToken(this, m_registry->GetLiteralInfo(MAVO_TOKEN_FLOAT), static_cast<u32>(m_line), 0.0f);
        break;
      }
      if (info == nullptr) {
        // An unknown word becomes a float constant of value 0.
        m_registry->SetFloatConstant(name, 0.0f);
        info = m_registry->Find(name);
      }
      // Still null when the constant could not be created.
      if (info == nullptr) return 0;
      // The 0 in the token is only a filler. Evaluate reads a constant's value from its info, so a
      // value set after lexing still counts.
      if (info->GetKind() == MAVO_TOKEN_FLOAT_CONSTANT) {
        made = MAVO_NEW CMAVOToken(this, info, static_cast<u32>(m_line), 0.0f);
      } else {
        made = MAVO_NEW CMAVOToken(this, info, 0, m_line);
      }
      break;
    }
    // Any other byte becomes a character token, sign-extended: 0xE9 reads back as -23.
    made = MAVO_NEW CMAVOToken(this, m_registry->GetLiteralInfo(MAVO_TOKEN_CHAR),
                               static_cast<s32>(static_cast<signed char>(c)), m_line);
    break;
  }
  if (made == nullptr) return 0;
  // Waits until the token exists, because the report describes it and takes its line.
  if (m_overlong) FormatError(made, "Token too long");
  return 1;
}

// ---- Constant expressions ----------------------------------------------------

namespace {

constexpr const char* kMismatched = "Bad evaluation statement, mismatched parenthesis";

bool IsOperator(s32 c) { return c == '+' || c == '-' || c == '*' || c == '/' || c == '&' || c == '|' || c == '^'; }

// Moves operators from the stack to the output down to the nearest "("
// (left on the stack) or the bottom.
void MoveOperators(NiTArray<CMAVOEvalItem>& stack, NiTArray<CMAVOEvalItem>& output) {
  // With a single precedence, this runs before each operator is pushed, so at most one operator
  // lies above a "(". That gives left-to-right order: 2+3*4 becomes 2 3 + 4 * and yields 20.
  while (stack.GetSize() > 0) {
    const CMAVOEvalItem top = stack.GetAt(stack.GetSize() - 1);
    if (top.value == '(') return;
    output.Add(stack.RemoveAt(stack.GetSize() - 1));
  }
}

}  // namespace

// Works in two passes: the first turns the tokens into postfix order using an operator stack, the
// second runs that order over a value stack.
int CMAVOTokenCache::Evaluate(s32* intResult, f32* floatResult) {
  NiTArray<CMAVOEvalItem> output(8, 8);
  NiTArray<CMAVOEvalItem> stack(8, 8);
  bool isFloat = false;
  bool first = true;
  u32 open = 0;
  CMAVOToken* end = nullptr;
  for (;; first = false) {
    // AdvanceKeep and not NextToken, because the operator items hold token pointers for later
    // reports and a refill would delete those tokens.
    CMAVOToken* token = AdvanceKeep();
    if (token == nullptr) break;
    const u32 kind = token->GetKind();
    if (kind == MAVO_TOKEN_INT) {
      output.Add({CMAVOEvalItem::kInt, token->GetRawValue(), nullptr});
    } else if (kind == MAVO_TOKEN_INT_CONSTANT) {
      output.Add({CMAVOEvalItem::kInt, token->GetInfo()->GetValue(), nullptr});
    } else if (kind == MAVO_TOKEN_FLOAT) {
      output.Add({CMAVOEvalItem::kFloat, token->GetRawValue(), nullptr});
      // One float operand anywhere makes the whole expression float, including divisions before
      // it: 1/2+0.5 is 1.0, not 0.5.
      isFloat = true;
    } else if (kind == MAVO_TOKEN_FLOAT_CONSTANT) {
      output.Add({CMAVOEvalItem::kFloat, token->GetInfo()->GetValue(), nullptr});
      isFloat = true;
    } else if (kind == MAVO_TOKEN_CHAR && token->GetChar() == '(') {
      ++open;
      stack.Add({CMAVOEvalItem::kOperator, '(', token});
    } else if (kind == MAVO_TOKEN_CHAR && token->GetChar() == ')') {
      if (open == 0) {
        // Reported and passed over.
        FormatError(token, kMismatched);
        continue;
      }
      --open;
      MoveOperators(stack, output);
      // The open count shows that a "(" is on the stack, and MoveOperators has just left it on
      // top.
      stack.RemoveAt(stack.GetSize() - 1);
    } else if (kind == MAVO_TOKEN_CHAR && IsOperator(token->GetChar())) {
      // A leading minus is 0 minus the rest.
      if (first && token->GetChar() == '-') output.Add({CMAVOEvalItem::kInt, 0, nullptr});
      MoveOperators(stack, output);
      stack.Add({CMAVOEvalItem::kOperator, static_cast<u32>(token->GetChar()), token});
    } else {
      end = token;
      break;
    }
  }
  if (open > 0) FormatError(end, kMismatched);
  while (stack.GetSize() > 0) output.Add(stack.RemoveAt(stack.GetSize() - 1));
  // The token that ended the expression is the caller's next one.
  if (end != nullptr) StepBack();

  // Evaluation over a value stack; an unclosed "(" is passed over.
  const u32 count = output.GetSize();
  if (count == 0) return 0;
  NiTArray<CMAVOEvalItem> values(8, 8);
  for (u32 i = 0; i < count; ++i) {
    CMAVOEvalItem item = output.GetAt(i);
    if (item.kind != CMAVOEvalItem::kOperator) {
      // Integers are converted only now, since a float may come after them in the expression.
      if (isFloat && item.kind == CMAVOEvalItem::kInt) {
        item = {CMAVOEvalItem::kFloat, MAVOFloatBits(static_cast<f32>(static_cast<s32>(item.value))), nullptr};
      }
      values.Add(item);
      continue;
    }
    if (item.value == '(') continue;
    if (values.GetSize() < 2) {
      // An operator without two operands (2 * -3): the expression gives
      // no value.
      FormatError(item.token, "Bad evaluation statement, missing value");
      return 0;
    }
    // The right operand was pushed last, so it comes off first; the order matters for - and /.
    const CMAVOEvalItem b = values.RemoveAt(values.GetSize() - 1);
    const CMAVOEvalItem a = values.RemoveAt(values.GetSize() - 1);
    CMAVOEvalItem r{isFloat ? CMAVOEvalItem::kFloat : CMAVOEvalItem::kInt, 0, nullptr};
    if (isFloat) {
      const f32 x = MAVOBitsFloat(a.value);
      const f32 y = MAVOBitsFloat(b.value);
      f32 v = 0.0f;
      switch (item.value) {
        case '+':
          v = x + y;
          break;
        case '-':
          v = x - y;
          break;
        case '*':
          v = x * y;
          break;
        case '/':
          v = x / y;
          break;
        case '&':
          // The bit operators work on truncated integers: 6.9 & 3 is 6 & 3, which gives 2.
          v = static_cast<f32>(MAVOTruncateToInt(x) & MAVOTruncateToInt(y));
          break;
        case '|':
          v = static_cast<f32>(MAVOTruncateToInt(x) | MAVOTruncateToInt(y));
          break;
        case '^':
          v = static_cast<f32>(MAVOTruncateToInt(x) ^ MAVOTruncateToInt(y));
          break;
      }
      r.value = MAVOFloatBits(v);
    } else {
      // Unsigned operands make overflow wrap in a defined way: 2147483647 + 1 comes out as
      // -2147483648.
      const u32 x = a.value;
      const u32 y = b.value;
      switch (item.value) {
        case '+':
          r.value = x + y;
          break;
        case '-':
          r.value = x - y;
          break;
        case '*':
          r.value = x * y;
          break;
        case '/':
          if (y == 0) {
            FormatError(item.token, "Bad evaluation statement, division by zero");
            // Evaluation goes on with 0 here, while a missing operand gives up the expression.
            r.value = 0;
          } else if (x == 0x80000000u && y == 0xFFFFFFFFu) {
            r.value = x;  // the one quotient beyond the range wraps
          } else {
            // Division needs the signed values: -7 / 2 is -3, where the unsigned bits would give
            // 2147483644.
            r.value = static_cast<u32>(Wrap(x) / Wrap(y));
          }
          break;
        case '&':
          r.value = x & y;
          break;
        case '|':
          r.value = x | y;
          break;
        case '^':
          r.value = x ^ y;
          break;
      }
    }
    values.Add(r);
  }
  // Reached with no value when the expression held nothing but an unclosed "(".
  if (values.GetSize() == 0) return 0;
  const CMAVOEvalItem result = values.GetAt(values.GetSize() - 1);
  if (isFloat) {
    *floatResult = MAVOBitsFloat(result.value);
    return 1;
  }
  *intResult = Wrap(result.value);
  return 2;
}

// ---- Reports -------------------------------------------------------------------

void CMAVOTokenCache::FormatError(CMAVOToken* token, const char* expected) { Report(token, expected, false); }

void CMAVOTokenCache::Describe(CMAVOToken* token, bool describeKeywords, char* what, u32 size) {
  const CMAVOString& infoName = token->GetInfo()->GetName();
  const char* constant = infoName.c_str() != nullptr ? infoName.c_str() : "";
  switch (token->GetKind()) {
    case MAVO_TOKEN_CHAR:
      std::snprintf(what, size, "'%c' syntax", static_cast<char>(token->GetChar()));
      break;
    case MAVO_TOKEN_FLOAT:
      // The value is shown truncated, so 2.75 is reported as '2' float.
      std::snprintf(what, size, "'%d' float", token->GetInt());
      break;
    case MAVO_TOKEN_INT:
      std::snprintf(what, size, "'%d' integer", token->GetInt());
      break;
    case MAVO_TOKEN_STRING:
    case MAVO_TOKEN_BUG: {
      // The local copy keeps the characters alive while they are formatted.
      const CMAVOString text = token->GetString();
      std::snprintf(what, size, token->GetKind() == MAVO_TOKEN_STRING ? "'%s' string" : "'%s' bug",
                    text.c_str() != nullptr ? text.c_str() : "");
      break;
    }
    case MAVO_TOKEN_FLOAT_CONSTANT:
      std::snprintf(what, size, "'%s' constant float", constant);
      break;
    case MAVO_TOKEN_INT_CONSTANT:
      std::snprintf(what, size, "'%s' constant integer", constant);
      break;
    case MAVO_TOKEN_METHOD:
      if (describeKeywords) {
        std::snprintf(what, size, "'%s' token", constant);
        break;
      }
      [[fallthrough]];
    default:
      std::snprintf(what, size, "unknown syntax error");
      break;
  }
}

void CMAVOTokenCache::Report(CMAVOToken* token, const char* expected, bool describeKeywords) {
  if (token == nullptr) return;
  char what[256];
  Describe(token, describeKeywords, what, sizeof what);
  Emit(GetSourceName(), token->GetLine(), expected, what);
}

CMAVOTokenPlace CMAVOTokenCache::Place(CMAVOToken* token, bool describeKeywords) const {
  CMAVOTokenPlace place;
  if (token == nullptr) return place;
  char what[256];
  // The same description as in Report, so a late report names the token as an immediate one would.
  Describe(token, describeKeywords, what, sizeof what);
  place.source = CMAVOString(GetSourceName());
  place.found = CMAVOString(what);
  place.line = token->GetLine();
  return place;
}

void CMAVOTokenCache::ReportAt(const CMAVOTokenPlace& place, const char* expected) {
  if (place.line == 0) return;
  Emit(place.source.c_str() != nullptr ? place.source.c_str() : "", place.line, expected,
       place.found.c_str() != nullptr ? place.found.c_str() : "");
}

void CMAVOTokenCache::Emit(const char* source, u32 line, const char* expected, const char* found) {
  if (m_stopped) return;
  // Longer reports are cut to the 256 bytes of the report text.
  char text[256];
  const int formed = std::snprintf(text, sizeof text, "%s(%d) : error: %s, found %s instead.\n", source,
                                   static_cast<int>(line), expected, found);
  if (formed > 0) MAVOEmitScriptError(text);
  // Reports 1 to 99 return here. The 100th has already been sent, and the closing line follows it.
  // A report that could not be formed is counted too.
  if (++m_errors < kMaxErrors) return;
  // The rest of a source this wrong would only repeat itself.
  std::snprintf(text, sizeof text, "%s(%d) : error: too many errors, the rest of the script is not read\n",
                GetSourceName(), static_cast<int>(line));
  // Sent directly, because going through Emit would count it as another error.
  MAVOEmitScriptError(text);
  m_stopped = true;
}
