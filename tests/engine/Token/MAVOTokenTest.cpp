// The token registry, the lexer and constant expressions, each over a
// registry of its own so that words registered by one case never leak into
// another.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Token/MAVOTokenCache.h"
#include "engine/Token/MAVOTokenManager.h"
#include "tests/support/HooksGuard.h"

namespace {

// Collects script errors for the length of a test.
class ErrorLog {
 public:
  // The hooks are shared by the whole program and keep this object's address as context, so the
  // log must outlive the lexing it listens to. Members are destroyed in reverse order, so m_guard
  // goes before lines and puts the old hook back while the vector still exists.
  ErrorLog() {
    MAVOGetTokenCacheHooks().scriptError = &ErrorLog::Hook;
    MAVOGetTokenCacheHooks().scriptErrorContext = this;
  }
  std::vector<std::string> lines;

 private:
  // The hook is a plain function pointer, so the object comes back through context. push_back
  // copies the text, which lets the sender reuse its buffer.
  static void Hook(const char* text, void* context) { static_cast<ErrorLog*>(context)->lines.push_back(text); }
  // Kept before the constructor sets the hook; puts it back at the end.
  const zmtest::HooksGuard<MAVOTokenCacheHooks> m_guard{MAVOGetTokenCacheHooks()};
};

// Turns a token into a short tag plus its value or name, so that a whole token run can be compared
// as one string. The name is read only for constants and registered words, since the literal infos
// have a null one.
std::string Describe(CMAVOToken* t) {
  const char* name = t->GetInfo()->GetName().c_str();
  switch (t->GetKind()) {
    case MAVO_TOKEN_FLOAT: {
      char b[64];
      // %g drops trailing zeros, so a float 1.0 reads "F:1" and differs from the integer's "I:1"
      // only by its tag.
      std::snprintf(b, sizeof b, "F:%g", t->GetFloat());
      return b;
    }
    case MAVO_TOKEN_INT:
      return "I:" + std::to_string(t->GetInt());
    case MAVO_TOKEN_STRING:
      // An empty string may hold a null pointer, and building a std::string from null is
      // undefined, hence the fallback to "".
      return "S:" + std::string(t->GetString().c_str() ? t->GetString().c_str() : "");
    case MAVO_TOKEN_CHAR:
      return std::string("C:") + static_cast<char>(t->GetChar());
    case MAVO_TOKEN_FLOAT_CONSTANT:
      return std::string("FC:") + name;
    case MAVO_TOKEN_INT_CONSTANT:
      return std::string("IC:") + name;
    default:
      // The kind is printed as its enum number: a method word gives W10 and a class word W9.
      return "W" + std::to_string(t->GetKind()) + ":" + name;
  }
}

// Joins the descriptions of all tokens with single spaces. The registry belongs to the caller, so
// words the lexer adds to it remain there after the call.
std::string Lex(CMAVOTokenManager* registry, const char* text, u32 window = 1000) {
  CMAVOTokenCache cache(registry, text, CMAVOTokenCache::kSourceText, window);
  std::string out;
  // Each token is described before the next call, because a refill of the window discards the
  // earlier batch.
  while (CMAVOToken* t = cache.NextToken()) {
    if (!out.empty()) out += ' ';
    out += Describe(t);
  }
  return out;
}

TEST(TokenRegistry, RegistrationRules) {
  CMAVOTokenManager registry;
  const u32 base = registry.Count();  // the eight literal infos
  EXPECT_EQ(base, 8u);
  const s32 a = registry.Register("alpha", MAVO_TOKEN_METHOD, -1);
  EXPECT_EQ(a, 1);  // the first automatic id
  // The same name with the same kind is no error: it answers the existing id and adds no entry.
  EXPECT_EQ(registry.Register("alpha", MAVO_TOKEN_METHOD, -1), a);
  EXPECT_EQ(registry.Count(), base + 1);
  // Automatic ids begin at 1, which leaves 0 free to mean that the registration was refused.
  EXPECT_EQ(registry.Register("alpha", MAVO_TOKEN_CLASSDEF, 7), 0);  // taken by another kind
  EXPECT_EQ(registry.Register("CThing", MAVO_TOKEN_CLASSDEF, 40), 40);
  EXPECT_EQ(registry.GetCounter(), 1u);  // an explicit id does not move the counter
  EXPECT_EQ(registry.Register("beta", MAVO_TOKEN_METHOD, -1), 2);
  // Keywords go first, constants last.
  const s32 c = registry.SetIntConstant("gamma", 5);
  EXPECT_EQ(registry.SetIntConstant("gamma", 9), c);
  EXPECT_EQ(registry.GetValue("gamma"), 9u);
  // An unknown name answers 0, just like a constant whose value is 0; only Find tells the two
  // apart.
  EXPECT_EQ(registry.GetValue("nothing"), 0u);
  // The keywords were added as alpha, CThing, beta, and each goes to the front, so the newest one
  // leads.
  EXPECT_EQ(registry.First()->GetName(), CMAVOString("beta"));
  CMAVOTokenInfo* last = nullptr;
  for (CMAVOTokenInfo* i = registry.First(); i != nullptr; i = registry.Next(i)) last = i;
  EXPECT_EQ(last->GetName(), CMAVOString("gamma"));
  // A float written over an integer constant leaves its bits.
  registry.SetFloatConstant("gamma", 1.0f);
  // 0x3F800000 is the IEEE 754 single-precision pattern of 1.0f. The entry keeps its integer kind,
  // so a reader gets those bits as a whole number, not 1.
  EXPECT_EQ(registry.GetValue("gamma"), 0x3F800000u);
  EXPECT_EQ(registry.Find("gamma")->GetKind(), MAVO_TOKEN_INT_CONSTANT);
  // The empty name never matches: each registration is new.
  const u32 before = registry.Count();
  registry.Register("", MAVO_TOKEN_METHOD, -1);
  registry.Register("", MAVO_TOKEN_METHOD, -1);
  EXPECT_EQ(registry.Count(), before + 2);
}

// Thousands of words (the look-up index grows many times on the way): each
// is found by name with its id, and the list keeps its order.
TEST(TokenRegistry, ManyWordsKeepTheirIdsAndOrder) {
  CMAVOTokenManager registry;
  const u32 kWords = 5000;
  std::vector<s32> ids;
  for (u32 i = 0; i < kWords; ++i) {
    const CMAVOString word(("w" + std::to_string(i)).c_str());
    // Even words become keywords and odd ones constants, but both draw on the same counter: w0
    // gets id 1, w1 gets 2, and so on without gaps.
    ids.push_back(i % 2 == 0 ? registry.Register(word, MAVO_TOKEN_METHOD, -1) : registry.SetIntConstant(word, s32(i)));
    ASSERT_EQ(ids.back(), s32(i + 1));
  }
  for (u32 i = 0; i < kWords; ++i) {
    CMAVOTokenInfo* info = registry.Find(CMAVOString(("w" + std::to_string(i)).c_str()));
    ASSERT_NE(info, nullptr) << i;
    EXPECT_EQ(info->GetId(), ids[i]);
  }
  EXPECT_EQ(registry.Find(CMAVOString("w5000")), nullptr);
  // Keywords newest first, then the literal infos, then constants oldest first.
  std::vector<std::string> order;
  for (CMAVOTokenInfo* info = registry.First(); info != nullptr; info = registry.Next(info)) {
    // The eight literal infos have no name and are left out, so exactly the 5000 registered words
    // remain to be compared.
    if (info->GetName().c_str() != nullptr) order.push_back(info->GetName().c_str());
  }
  ASSERT_EQ(order.size(), kWords);
  EXPECT_EQ(order.front(), "w4998");
  // The 2500 keywords run from w4998 down to w0 at index 2499; the constants then run from w1 at
  // index 2500 up to w4999.
  EXPECT_EQ(order[kWords / 2 - 1], "w0");
  EXPECT_EQ(order[kWords / 2], "w1");
  EXPECT_EQ(order.back(), "w4999");
}

TEST(TokenRegistry, TokenAccessorsFollowTheKind) {
  CMAVOTokenManager registry;
  // The minus sign is a token of its own, so the number after it is the positive 2.7. The window
  // of 1000 keeps all five tokens in one batch, and their pointers stay usable together.
  CMAVOTokenCache cache(&registry, "-2.7 3 \"s\" x", CMAVOTokenCache::kSourceText, 1000);
  CMAVOToken* minus = cache.NextToken();
  CMAVOToken* f = cache.NextToken();
  CMAVOToken* i = cache.NextToken();
  CMAVOToken* s = cache.NextToken();
  CMAVOToken* k = cache.NextToken();
  EXPECT_EQ(minus->GetChar(), '-');
  EXPECT_EQ(f->GetInt(), 2);
  EXPECT_FLOAT_EQ(f->GetFloat(), 2.7f);
  EXPECT_FLOAT_EQ(i->GetFloat(), 3.0f);
  EXPECT_EQ(s->GetChar(), 0);
  EXPECT_EQ(i->GetString().Length(), 0u);
  // A float constant's token answers 0: its value stands in the info.
  EXPECT_EQ(k->GetKind(), MAVO_TOKEN_FLOAT_CONSTANT);
  EXPECT_EQ(k->GetFloat(), 0.0f);
  // Truncation goes towards zero, where rounding down would give -3. Values outside the 32-bit
  // range are clamped to its ends and NaN gives 0, as a plain C++ cast would be undefined for
  // them.
  EXPECT_EQ(MAVOTruncateToInt(-2.7f), -2);
  EXPECT_EQ(MAVOTruncateToInt(1e20f), 2147483647);
  EXPECT_EQ(MAVOTruncateToInt(-1e20f), static_cast<s32>(0x80000000u));
  EXPECT_EQ(MAVOTruncateToInt(NAN), 0);
}

struct LexCase {
  const char* text;
  const char* tokens;
};

// Decimal numbers clamp at 2147483647 while hexadecimal ones wrap. A second dot is swallowed with
// its number, so 1.5.2 is one token worth 1.5, but a leading dot is a character of its own. Inside
// strings a tab vanishes and a \r\n pair becomes one space. Square brackets nest, and an unclosed
// string or comment simply ends with the source.
TEST(Lexer, CaseTable) {
  static const LexCase kCases[] = {
      {"$FF $ff %101 $ %", "I:255 I:255 I:5 I:0 I:0"},
      {"$1FFFFFFFF", "I:-1"},  // hexadecimal wraps at 32 bits
      {"1.5.2 1. 12abc 1e5 .5", "F:1.5 F:1 I:12 FC:abc I:1 FC:e5 C:. I:5"},
      {"2147483647 2147483648 99999999999999999999999", "I:2147483647 I:2147483647 I:2147483647"},
      {"\"a\tb\" \"\" \"x\r\ny\"", "S:ab S: S:x y"},
      {"[ a [ nested ] comment ] 1 ! rest of line\n2", "I:1 I:2"},
      {"{ } ; , = ( ) -3", "C:{ C:} C:; C:, C:= C:( C:) C:- I:3"},
      {"_a1 B_2", "FC:_a1 FC:B_2"},
      {"\"open string", "S:open string"},
      {"[ never closed", ""},
      {"! comment without end", ""},
      {"1 [x] 2", "I:1 I:2"},
  };
  for (const LexCase& c : kCases) {
    CMAVOTokenManager registry;
    EXPECT_EQ(Lex(&registry, c.text), c.tokens) << c.text;
  }
}

TEST(Lexer, RegisteredWordsKeepTheirKindAndUnknownWordsBecomeConstants) {
  CMAVOTokenManager registry;
  registry.Register("name", MAVO_TOKEN_METHOD, -1);
  registry.Register("CThing", MAVO_TOKEN_CLASSDEF, 12);
  registry.SetIntConstant("on", 1);
  EXPECT_EQ(Lex(&registry, "name CThing on fresh"), "W10:name W9:CThing IC:on FC:fresh");
  // Lexing alone registered this word: an unknown name becomes a float constant of value 0, so a
  // misspelt keyword raises no error here.
  CMAVOTokenInfo* fresh = registry.Find("fresh");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->GetKind(), MAVO_TOKEN_FLOAT_CONSTANT);
  EXPECT_EQ(fresh->GetValue(), 0u);
  // Case matters.
  EXPECT_EQ(Lex(&registry, "Name"), "FC:Name");
}

TEST(Lexer, LinesAreCountedWhereTheTokenEnds) {
  CMAVOTokenManager registry;
  CMAVOTokenCache cache(&registry, "a\n\"two\nlines\" b [\n\n] c ! x\nd", CMAVOTokenCache::kSourceText, 1000);
  std::vector<u32> lines;
  while (CMAVOToken* t = cache.NextToken()) lines.push_back(t->GetLine());
  EXPECT_EQ(lines, (std::vector<u32>{1, 3, 3, 5, 6}));
}

TEST(Lexer, TheWindowRefillsAndDiscardsTheBatch) {
  CMAVOTokenManager registry;
  std::string text;
  for (int i = 1; i <= 1001; ++i) text += std::to_string(i) + " ";
  CMAVOTokenCache cache(&registry, text.c_str(), CMAVOTokenCache::kSourceText, 1000);
  CMAVOToken* t = nullptr;
  for (int i = 0; i < 1000; ++i) t = cache.NextToken();
  EXPECT_EQ(t->GetInt(), 1000);
  EXPECT_EQ(cache.TokenCount(), 1000u);
  // The batch of 1000 is used up, so this call lexes a new one holding just the last number. Token
  // pointers from the old batch must not be used after it.
  t = cache.NextToken();
  EXPECT_EQ(t->GetInt(), 1001);
  EXPECT_EQ(cache.TokenCount(), 1u);
  EXPECT_EQ(cache.NextToken(), nullptr);
}

TEST(Lexer, LookAheadAndStepBackNeverLoseAToken) {
  CMAVOTokenManager registry;
  CMAVOTokenCache cache(&registry, "1 2 3 4", CMAVOTokenCache::kSourceText, 2);
  EXPECT_EQ(cache.NextToken()->GetInt(), 1);
  EXPECT_EQ(cache.NextToken()->GetInt(), 2);
  // The batch is used up: look-ahead lexes one more and keeps the batch.
  EXPECT_EQ(cache.AdvanceKeep()->GetInt(), 3);
  // AdvanceKeep added the 3 to the full batch of two instead of replacing it, which is why
  // StepBack can still reach it.
  EXPECT_EQ(cache.TokenCount(), 3u);
  cache.StepBack();
  EXPECT_EQ(cache.NextToken()->GetInt(), 3);
  EXPECT_EQ(cache.NextToken()->GetInt(), 4);
  // Stepping back before the first token of a batch reads it again.
  cache.StepBack();
  // Reading 4 started a new batch, so the first step back already stands at its start and this one
  // has no effect. The 3 is out of reach by now.
  cache.StepBack();
  EXPECT_EQ(cache.NextToken()->GetInt(), 4);
  EXPECT_EQ(cache.NextToken(), nullptr);
}

TEST(Lexer, OverlongTokensAreCutAndReported) {
  CMAVOTokenManager registry;
  ErrorLog errors;
  const std::string big(5000, 'x');
  const std::string text = "\"" + big + "\" " + big + " 7";
  CMAVOTokenCache cache(&registry, text.c_str(), CMAVOTokenCache::kSourceText, 1000);
  CMAVOToken* s = cache.NextToken();
  EXPECT_EQ(s->GetString().Length(), CMAVOTokenCache::kTokenTextSize - 1);
  CMAVOToken* word = cache.NextToken();
  EXPECT_EQ(word->GetInfo()->GetName().Length(), CMAVOTokenCache::kTokenTextSize - 1);
  // The surplus characters are skipped along with the cut token; otherwise the rest of the x's
  // would turn up here as further words.
  EXPECT_EQ(cache.NextToken()->GetInt(), 7);
  ASSERT_EQ(errors.lines.size(), 2u);
  // rfind with position 0 tests for a prefix. The message is itself cut to at most 255 characters,
  // so its end is not compared.
  EXPECT_EQ(errors.lines[0].rfind("Command Script(1) : error: Token too long, found 'xxx", 0), 0u);
  EXPECT_LE(errors.lines[0].size(), 255u);
}

TEST(Lexer, ClosedSourcesYieldNothing) {
  CMAVOTokenManager registry;
  const zmtest::HooksGuard<MAVOTokenCacheHooks> hooks(MAVOGetTokenCacheHooks());
  // Without a loader a card name cannot be opened. NextToken then answers null, just as at the end
  // of a source, so only IsOpen shows the difference.
  MAVOGetTokenCacheHooks().cardScriptLoader = nullptr;
  CMAVOTokenCache card(&registry, "MEM0__save", CMAVOTokenCache::kSourceFile, 1000);
  EXPECT_FALSE(card.IsOpen());
  EXPECT_EQ(card.NextToken(), nullptr);
  CMAVOTokenCache missing(&registry, "no/such/file.kec", CMAVOTokenCache::kSourceFile, 1000);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.NextToken(), nullptr);
}

// Stands in for the card loader, knowing only the save Slot1 on device 0. It hands out a new
// MAVOAlloc block rather than its static array, and sizeof counts the closing zero, so the copy is
// a complete C string.
char* FakeCard(u32 device, const char* save) {
  if (device != 0 || std::string(save) != "Slot1") return nullptr;
  static const char kText[] = "11 22";
  char* text = static_cast<char*>(MAVOAlloc(sizeof kText, __LINE__, __FILE__));
  std::memcpy(text, kText, sizeof kText);
  return text;
}

TEST(Lexer, CardSourcesReadTheSaveThroughTheLoader) {
  CMAVOTokenManager registry;
  const zmtest::HooksGuard<MAVOTokenCacheHooks> hooks(MAVOGetTokenCacheHooks());
  MAVOGetTokenCacheHooks().cardScriptLoader = FakeCard;
  EXPECT_EQ(Lex(&registry, nullptr), "");
  {
    // The digit after MEM is the device, and the save name starts after the next two characters:
    // MEM0ABSlot1 asks for Slot1 on device 0. MEM1 below asks for device 1, which the loader
    // refuses.
    CMAVOTokenCache card(&registry, "MEM0ABSlot1", CMAVOTokenCache::kSourceFile, 1000);
    ASSERT_TRUE(card.IsOpen());
    EXPECT_STREQ(card.GetSourceName(), "MEM0ABSlot1");
    EXPECT_EQ(card.NextToken()->GetInt(), 11);
    EXPECT_EQ(card.NextToken()->GetInt(), 22);
  }
  CMAVOTokenCache other(&registry, "MEM1ABSlot1", CMAVOTokenCache::kSourceFile, 1000);
  EXPECT_FALSE(other.IsOpen());
}

// ---- Constant expressions ------------------------------------------------------

struct ExprCase {
  const char* text;
  int kind;  // 0 none, 1 float, 2 integer
  // A double holds every 32-bit integer and every float exactly, so one field serves both kinds;
  // for kind 0 it is not used.
  double value;
  const char* next;  // the token the caller reads next ("" at the end)
  int errors;
};

// Operators have no precedence: 1 + 2 * 3 is (1 + 2) * 3 = 9. One float operand makes the result a
// float, even for | which works on truncated values, so 5.7 | 0 is 5.0. A minus may open an
// expression but not follow an operator. Integer overflow wraps, also for the lowest integer
// divided by -1, and division by zero reports an error and gives 0.
TEST(Expressions, StrictlyLeftToRight) {
  static const ExprCase kCases[] = {
      {"1 + 2 * 3", 2, 9, "", 0},
      {"1 + (2 * 3)", 2, 7, "", 0},
      {"-13.0", 1, -13.0, "", 0},
      {"-(2 + 3) * 2", 2, -10, "", 0},
      {"7 / 2", 2, 3, "", 0},
      {"-7 / 2", 2, -3, "", 0},
      {"7 / 2.0", 1, 3.5, "", 0},
      {"5.7 | 0", 1, 5.0, "", 0},
      {"6 & 3 ^ 1", 2, 3, "", 0},
      {"prestage1 | prestage2 | poststage2", 2, 13, "", 0},
      {", 5", 0, 0, "C:,", 0},
      {"", 0, 0, "", 0},
      {"3 , 4", 2, 3, "C:,", 0},
      {"2 4", 2, 4, "", 0},     // more values than operators: the last one
      {"(1 + 2", 2, 3, "", 0},  // unclosed at the end of the source: nothing to point at
      {"(1 + 2 ; x", 2, 3, "C:;", 1},
      {"1 ) + 2", 2, 3, "", 1},
      {"2 * -3", 0, 0, "", 1},
      {"5 / 0", 2, 0, "", 1},
      {"$80000000 / $FFFFFFFF", 2, -2147483648.0, "", 0},
      {"2147483647 + 1", 2, -2147483648.0, "", 0},
      {"unknownword", 1, 0, "", 0},
      {"1.5 + unknownword2", 1, 1.5, "", 0},
  };
  for (const ExprCase& c : kCases) {
    CMAVOTokenManager registry;
    registry.SetIntConstant("prestage1", 1);
    registry.SetIntConstant("prestage2", 4);
    registry.SetIntConstant("poststage2", 8);
    ErrorLog errors;
    CMAVOTokenCache cache(&registry, c.text, CMAVOTokenCache::kSourceText, 1000);
    // These odd starting values show that Evaluate writes only the output matching the kind it
    // returns and leaves both alone when it returns 0.
    s32 i = 12345;
    f32 f = 123.0f;
    const int kind = cache.Evaluate(&i, &f);
    EXPECT_EQ(kind, c.kind) << c.text;
    EXPECT_EQ(i, kind == 2 ? static_cast<s32>(c.value) : 12345) << c.text;
    EXPECT_FLOAT_EQ(f, kind == 1 ? static_cast<f32>(c.value) : 123.0f) << c.text;
    // Evaluate must leave the token that ended the expression unread, so that a caller can go on
    // with the comma or semicolon.
    CMAVOToken* next = cache.NextToken();
    EXPECT_EQ(next != nullptr ? Describe(next) : std::string(), c.next) << c.text;
    EXPECT_EQ(static_cast<int>(errors.lines.size()), c.errors) << c.text;
  }
}

TEST(Expressions, ConstantsAreReadFromTheRegistryWhenUsed) {
  CMAVOTokenManager registry;
  CMAVOTokenCache cache(&registry, "speed * 2, speed * 2", CMAVOTokenCache::kSourceText, 1000);
  s32 i = 0;
  f32 f = 0.0f;
  EXPECT_EQ(cache.Evaluate(&i, &f), 1);
  EXPECT_EQ(f, 0.0f);
  cache.NextToken();  // the comma
  registry.SetFloatConstant("speed", 2.5f);
  // The word was first met before it had a value, yet the result is now 2.5 * 2 = 5, because a
  // constant's token leads to its registry entry and carries no copy of the value.
  EXPECT_EQ(cache.Evaluate(&i, &f), 1);
  EXPECT_EQ(f, 5.0f);
}

TEST(Expressions, ErrorTextsDescribeTheToken) {
  CMAVOTokenManager registry;
  registry.SetIntConstant("ic", 1);
  ErrorLog errors;
  CMAVOTokenCache cache(&registry, "\n(1 ; ) (2 \"str\"", CMAVOTokenCache::kSourceText, 1000);
  s32 i;
  f32 f;
  // Two calls give three errors. The first stops at the semicolon, which NextToken then removes;
  // the second reports the stray closing parenthesis, carries on, and reports the string found
  // inside the open one.
  for (int n = 0; n < 2; ++n) {
    cache.Evaluate(&i, &f);
    cache.NextToken();
  }
  ASSERT_EQ(errors.lines.size(), 3u);
  EXPECT_EQ(errors.lines[0],
            "Command Script(2) : error: Bad evaluation statement, mismatched parenthesis, found ';' syntax instead.\n");
  EXPECT_EQ(errors.lines[1],
            "Command Script(2) : error: Bad evaluation statement, mismatched parenthesis, found ')' syntax instead.\n");
  EXPECT_EQ(
      errors.lines[2],
      "Command Script(2) : error: Bad evaluation statement, mismatched parenthesis, found 'str' string instead.\n");
}

}  // namespace
