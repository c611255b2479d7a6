// The script reader: class blocks, re-open, hooks, keyword dispatch, the
// reader's own keywords, error texts and card mode.
#include <gtest/gtest.h>
#include <unistd.h>

#include "NiMain/Pak/MAVOPakBuilder.h"
#include "NiMain/Pak/MAVOPakFile.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/engine/System/kec_test_support.h"

namespace {

using kectest::CTestDerived;
using kectest::CTestThing;
using kectest::ErrorLog;
using kectest::Log;

// Feeds script text and files to the reader and checks the object tree, the log of hook calls and
// the exact error lines. Scripts are mostly read against the object top, so a key outside a class
// block changes top itself, and a misplaced block shows up there. Later tests add a disc folder
// and packs to follow includes, mounting and preloading, and end with card mode, where a rule list
// restricts what a script may do. An ErrorLog collects the lines reported while it is in scope.
class Reader : public kectest::ScriptTest {};

TEST_F(Reader, ClassBlocksBuildASubtreeAndCallTheHooksInOrder) {
  Read(
      "class CTestThing { name \"a\" k 1\n"
      "  class CTestThing { name \"b\" k 2 }\n"
      "  class CTestThing { name \"c\" } ; ;\n"
      "}\n"
      "class CTestThing { name \"d\" }");
  ASSERT_EQ(top->Count(), 2u);
  CTestThing* a = Child(top, 0);
  EXPECT_EQ(a->name, CMAVOString("a"));
  EXPECT_EQ(a->k, 1);
  ASSERT_EQ(a->Count(), 2u);
  EXPECT_EQ(Child(a, 0)->k, 2);
  // The keys inside the blocks went to their own objects; none reached the enclosing one.
  EXPECT_EQ(top->k, 0);
  // Hooks run from the inside out: an object is parsed, then announced to its parent, and a parent
  // counts as parsed only after its children. So b and c come before a.
  EXPECT_EQ(kectest::Join(Log()),
            "b.parsed a.child(b) c.parsed a.child(c) a.parsed top.child(a) d.parsed top.child(d)");
}

TEST_F(Reader, KeywordsFindTheirHandlerUpTheClassChain) {
  Read("class CTestDerived { name \"x\" k 4 text \"t\" enablestage prestage1 | poststage2 id 3 }");
  CTestThing* x = Child(top, 0);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->GetClassId(), CTestDerived::ms_classId);
  EXPECT_EQ(x->k, 4);
  EXPECT_TRUE(static_cast<CTestDerived*>(x)->ownK);  // the derived class's own "k"
  EXPECT_EQ(x->text, CMAVOString("t"));
  // The two stage words are or-ed: 1 and 8 make 9, in a mask whose full value is 15.
  EXPECT_EQ(x->GetEnableStage(), 9);
  EXPECT_EQ(x->id, 3);
}

TEST_F(Reader, StageKeywordsKeepTheLow16Bits) {
  struct Case {
    const char* script;
    u16 enable;
    u16 propagate;
    u32 state;
  };
  // Stages are cut to 16 bits: 70000 - 65536 leaves 4464, and $1000F, read as hexadecimal, leaves
  // 15. The state is not a stage and keeps 77. Keywords a row does not name show their defaults,
  // 15 for both stages and 0 for the state, and a repeated keyword takes the later value.
  static const Case kCases[] = {
      {"enablestage 0", 0, 15, 0},
      {"enablestage 0 enablestage allstages", 15, 15, 0},
      {"enablestage 70000 propagatestage $1000F", 70000 & 0xFFFF, 15, 0},
      {"propagatestage prestage2 propagatestate 77", 15, 4, 77},
  };
  for (const Case& c : kCases) {
    Read(std::string("class CMAVOKelScript { ") + c.script + " }");
    // top gains one more object per case, so the newest is the last.
    CMAVOKel* o = top->Last();
    EXPECT_EQ(o->GetEnableStage(), c.enable) << c.script;
    EXPECT_EQ(o->propagatestage, c.propagate) << c.script;
    EXPECT_EQ(o->propagatestate, c.state) << c.script;
  }
}

TEST_F(Reader, ReopenFindsAnInstanceOfExactlyThatClassAnywhere) {
  // Made below the root and not below top, to show that the search is not limited to the enclosing
  // object.
  CTestThing* other = static_cast<CTestThing*>(CTestThing::Create(kectest::Root()));
  other->name = CMAVOString("reopen-target");
  CTestThing* derived = static_cast<CTestThing*>(CTestDerived::Create(top));
  derived->name = CMAVOString("derived-only");
  {
    ErrorLog errors;
    Read("class CTestThing : : \"reopen-target\" { k 7 }");
    EXPECT_TRUE(errors.lines.empty());
  }
  EXPECT_EQ(other->k, 7);
  EXPECT_EQ(top->Count(), 1u);  // nothing new
  EXPECT_TRUE(Log().empty());   // and no hooks
  {
    // Only the derived class has that name: not found, and the block is
    // read against the enclosing object.
    ErrorLog errors;
    Read("class CTestThing::\"derived-only\" { k 5 }");
    ASSERT_EQ(errors.lines.size(), 1u);
    EXPECT_EQ(errors.lines[0],
              "Command Script(1) : error: Badly formed class reopen statement, found 'derived-only' string instead.\n");
    EXPECT_EQ(top->k, 5);
    EXPECT_EQ(derived->k, 0);
  }
  // Hangs from the shared root, outside top, so the test has to remove it.
  delete other;
}

TEST_F(Reader, TheLastClassNameCreatesWithoutHooks) {
  // The source ends right after the name. The object is created all the same, but without a block
  // neither its parsed hook nor the parent's child hook runs.
  Read("class CTestThing");
  EXPECT_EQ(top->Count(), 1u);
  EXPECT_TRUE(Log().empty());
}

TEST_F(Reader, BracesAtTheTopLevel) {
  // A top-level block ends the source at its closing brace; a lone "}" is
  // passed over.
  Read("k 1 { k 2 } k 3");
  EXPECT_EQ(top->k, 2);
  Read("} k 4 { } k 5");
  EXPECT_EQ(top->k, 5);
}

struct ErrorCase {
  const char* script;
  // The complete list in order, so one line too many fails as well as a missing one.
  std::vector<std::string> errors;
};

TEST_F(Reader, ErrorTexts) {
  const std::string at = "Command Script(1) : error: ";
  // After an unknown key its arguments are met as tokens of their own, so one mistake can cost
  // several lines. In the first case k, 1, the comma and 2 give four. A keyword that fails on its
  // argument, such as text with 5, reports once.
  const ErrorCase kCases[] = {
      {"class CMAVOKelScript { k 1, 2 }",
       {at + "This METHOD token is not recognised by the current class, found 'k' token instead.\n",
        at + "This token is not a METHOD, found '1' integer instead.\n", at + "Bad syntax, found ',' syntax instead.\n",
        at + "This token is not a METHOD, found '2' integer instead.\n"}},
      {"text 5", {at + "No string, found '5' integer instead.\n"}},
      {"text", {}},  // "No string, end of file" has no token to describe
      {"pair 1 = 2.5", {at + "No comma seperator, found '=' syntax instead.\n"}},
      {"fresh_word \"s\"",
       {at + "This token is not a METHOD, found 'fresh_word' constant float instead.\n",
        at + "This token is not a METHOD, found 's' string instead.\n"}},
      {"on", {at + "This token is not a METHOD, found 'on' constant integer instead.\n"}},
      {"class CTestPlain { name \"p\" }",
       {at + "Bad class heirarchy, Have you created a new class and inherited from CMAVOKel?, found 'name' token "
             "instead.\n",
        at + "This token is not a METHOD, found 'p' string instead.\n"}},
      {"class 5 { name \"lost\" }", {at + "Next token should be a CLASSDEF, found '5' integer instead.\n"}},
      {"class CTestAbstract { name \"lost\" }",
       {at + "Class could not be created, found unknown syntax error instead.\n"}},
      {"k 2 * -3", {at + "Bad evaluation statement, missing value, found '*' syntax instead.\n"}},
  };
  for (const ErrorCase& c : kCases) {
    ErrorLog errors;
    Read(c.script);
    EXPECT_EQ(errors.lines, c.errors) << c.script;
  }
  // Blocks of classes that could not be created went nowhere.
  EXPECT_EQ(top->name, CMAVOString("top"));
}

TEST_F(Reader, ErrorsNameTheSourceAndLine) {
  ErrorLog errors;
  Read("k 1\n\n  ,");
  ASSERT_EQ(errors.lines.size(), 1u);
  EXPECT_EQ(errors.lines[0], "Command Script(3) : error: Bad syntax, found ',' syntax instead.\n");
}

// A script of junk stops at its hundredth error with one more line, as if
// it ended there: the object being read is finished (its hooks run),
// nothing after the stop is read.
TEST_F(Reader, AScriptStopsAtItsHundredthErrorWithOneMoreLine) {
  ErrorLog errors;
  Read("class CTestThing { name \"a\" k 1\n" + std::string(100000, '#') + " }\nclass CTestThing { k 2 }");
  ASSERT_EQ(errors.lines.size(), CMAVOTokenCache::kMaxErrors + 1);
  EXPECT_EQ(errors.lines[CMAVOTokenCache::kMaxErrors - 1],
            "Command Script(2) : error: Bad syntax, found '#' syntax instead.\n");
  EXPECT_EQ(errors.lines.back(), "Command Script(2) : error: too many errors, the rest of the script is not read\n");
  ASSERT_EQ(top->Count(), 1u);
  EXPECT_EQ(Child(top, 0)->k, 1);
  EXPECT_EQ(Log(), (std::vector<std::string>{"a.parsed", "top.child(a)"}));
}

TEST_F(Reader, ArgumentReaders) {
  // The first argument is read as an integer, so 2.9 is cut to 2 and not rounded to 3; the second
  // stays a float.
  Read("pair 2.9, 3");
  EXPECT_EQ(top->k, 2);
  EXPECT_EQ(top->f, 3.0f);
  ErrorLog errors;
  // The final 0 leaves the tokens to the calls below; with 1 the constructor reads the source
  // itself.
  CMAVOCacheKelScriptCreator reader("= , x", top, CMAVOTokenCache::kSourceText, 1000, 0);
  // A failed call still consumes its token. This one takes '=', the next ',' and the third 'x', so
  // the fourth finds the end and adds no line: four failures, three errors.
  EXPECT_EQ(reader.ReadComma(), 0);
  EXPECT_EQ(reader.ReadEquals(), 0);
  EXPECT_EQ(reader.ReadEquals(), 0);
  EXPECT_EQ(reader.ReadComma(), 0);  // at the end: nothing to describe
  ASSERT_EQ(errors.lines.size(), 3u);
  EXPECT_NE(errors.lines[0].find("No comma seperator, found '=' syntax"), std::string::npos);
  EXPECT_NE(errors.lines[1].find("No equal seperator, found ',' syntax"), std::string::npos);
}

TEST_F(Reader, DeepNestingIsReportedNotRecursedInto) {
  std::string script;
  for (int i = 0; i < 5000; ++i) script += "class CTestThing { ";
  for (int i = 0; i < 5000; ++i) script += "} ";
  script += "k 9";
  ErrorLog errors;
  Read(script);
  // The 5000 closing braces have to be matched even for blocks that were too deep to be read. If
  // the count were off, k 9 would miss top.
  EXPECT_EQ(top->k, 9);
  ASSERT_FALSE(errors.lines.empty());
  EXPECT_NE(errors.lines[0].find("Nesting too deep"), std::string::npos);
}

// ---- Conditionals and variables ----------------------------------------------------

TEST_F(Reader, IfdefIfndefEndif) {
  struct Case {
    const char* script;
    const char* text;
  };
  // A skipped part has to count the conditionals inside it. In the second row the first two endif
  // words close inner blocks, and stopping at either would set the text to "c". An unregistered
  // name counts as false, a missing endif skips to the end and a surplus one is passed over, none
  // of them with an error.
  static const Case kCases[] = {
      {"ifdef machine_console text \"a\" endif", "a"},
      {"ifdef machine_other1 text \"a\" ifdef machine_console text \"b\" endif ifndef machine_console endif text \"c\" "
       "endif "
       "k 1",
       ""},
      {"ifndef machine_console text \"a\" endif", ""},
      {"ifndef machine_other2 text \"a\" endif", "a"},
      {"ifdef machine_pc | machine_console text \"a\" endif", "a"},
      {"ifdef never_registered_name text \"a\" endif", ""},
      {"ifdef machine_other1 text \"a\"", ""},
      {"ifdef on endif endif text \"a\"", "a"},
  };
  for (const Case& c : kCases) {
    // top is shared by the cases, so what an earlier one set must be cleared first.
    top->text = CMAVOString();
    top->k = 0;
    ErrorLog errors;
    Read(c.script);
    // c_str() can be null for an empty string, which EXPECT_STREQ would not treat as equal to "".
    EXPECT_STREQ(top->text.c_str() != nullptr ? top->text.c_str() : "", c.text) << c.script;
    EXPECT_TRUE(errors.lines.empty()) << c.script;
  }
  EXPECT_EQ(top->k, 0);
}

TEST_F(Reader, VarSetsAConstantForLaterExpressions) {
  Read("var test_speed = 2.5 pair 1, test_speed * 2");
  // The variable is usable within the same source: 2.5 * 2 gives 5.
  EXPECT_EQ(top->f, 5.0f);
  // debugviewmask and trackmemory read their value and change nothing.
  ErrorLog errors;
  Read("debugviewmask dv_all_error trackmemory 1 k 4");
  EXPECT_EQ(top->k, 4);
  // A value left unread would be met as a token that is not a METHOD and reported.
  EXPECT_TRUE(errors.lines.empty());
}

// ---- Files, packs and preloading -------------------------------------------------------

class ReaderFiles : public kectest::ScriptTest {
 protected:
  // Packs are mounted in a process-wide manager, and a test that failed halfway could leave one
  // behind and upset the counts of the next. They are deleted here, before the disc member is
  // destroyed.
  void TearDown() override {
    CMAVOPakManager* manager = CMAVOPakManager::Instance();
    while (CMAVOPakFile* pack = CMAVOPakList::Last(manager)) delete pack;
    kectest::ScriptTest::TearDown();
  }
  void WritePack(const std::string& name, const std::vector<MAVOPakBuildEntry>& entries) {
    std::vector<u8> pack;
    std::string error;
    // A failed ASSERT leaves this helper only; the calling test runs on without its pack.
    ASSERT_TRUE(MAVOPakBuild(entries, &pack, &error)) << error;
    disc.Write(name, pack);
  }
  static std::vector<u8> Bytes(const std::string& text) { return std::vector<u8>(text.begin(), text.end()); }
  DiscRoot disc;
};

TEST_F(ReaderFiles, IncludeAddsTheFilesBlocksToTheCurrentObject) {
  disc.Write("scripts/inc.kec", "class CTestThing { name \"from-file\" } k 6 class CTestThing { include \"\" }");
  ErrorLog errors;
  // The path differs from the written file in case and slash direction, and must still find it.
  Read("class CTestThing { name \"holder\" include \"SCRIPTS\\INC.KEC\" } include 5 include \"missing.kec\"");
  CTestThing* holder = Child(top, 0);
  ASSERT_EQ(holder->Count(), 2u);
  EXPECT_EQ(Child(holder, 0)->name, CMAVOString("from-file"));
  // The k 6 stands outside a class block in the file, so it applies to the object holding the
  // include, not to top.
  EXPECT_EQ(holder->k, 6);
  // The missing file costs no line; the integer in place of a name is what gets reported.
  ASSERT_EQ(errors.lines.size(), 1u);
  EXPECT_EQ(errors.lines[0], "Command Script(1) : error: No string for include, found '5' integer instead.\n");
}

// A file of junk bytes stops alone: the script that included it reads on.
// A file past the largest script (a sparse one here) is not read, with one
// line; one of exactly that size is.
TEST_F(ReaderFiles, JunkAndOversizedFilesCostABoundedNumberOfLines) {
  disc.Write("junk.kec", std::vector<u8>(1 << 20, 0));
  ErrorLog errors;
  Read("class CTestThing { include \"junk.kec\" k 3 }");
  // The limit is counted per source: the file uses up its hundred errors plus the closing line,
  // while the including script still reaches k 3.
  ASSERT_EQ(errors.lines.size(), CMAVOTokenCache::kMaxErrors + 1);
  EXPECT_EQ(errors.lines.back(), "junk.kec(1) : error: too many errors, the rest of the script is not read\n");
  EXPECT_EQ(Child(top, 0)->k, 3);

  errors.lines.clear();
  // The limit is inclusive: 67108864 bytes open, one byte more does not.
  for (const u64 size : {CMAVOTokenCache::kMaxScriptBytes, CMAVOTokenCache::kMaxScriptBytes + 1}) {
    disc.Write("big.kec", "");
    // Extends the empty file to its size without writing the bytes.
    ASSERT_EQ(::truncate((disc.dir() + "/big.kec").c_str(), off_t(size)), 0);
    // Opened with 0, so the contents are not read; otherwise the zeros would add their own errors
    // to the list checked below.
    CMAVOCacheKelScriptCreator reader("big.kec", top, CMAVOTokenCache::kSourceFile, 1000, 0);
    EXPECT_EQ(reader.IsOpen(), size <= CMAVOTokenCache::kMaxScriptBytes) << size;
  }
  EXPECT_EQ(errors.lines,
            std::vector<std::string>{"big.kec : error: the script is larger than 67108864 bytes and is not read\n"});
}

TEST_F(ReaderFiles, FileSourcesReportTheirName) {
  disc.Write("bad.kec", "\n,");
  ErrorLog errors;
  // The final 1 makes the constructor read the whole source, so the error is there as soon as it
  // returns.
  CMAVOCacheKelScriptCreator reader("bad.kec", top, CMAVOTokenCache::kSourceFile, 1000, 1);
  ASSERT_EQ(errors.lines.size(), 1u);
  EXPECT_EQ(errors.lines[0], "bad.kec(2) : error: Bad syntax, found ',' syntax instead.\n");
}

TEST_F(ReaderFiles, IncludeCyclesAreRefused) {
  // Each level would include the next twice: without the refusal the
  // reading would never end.
  disc.Write("cycle/a.kec", "probe include \"cycle/b.kec\" class CTestThing { include \"cycle\\b.kec\" }");
  // Names a.kec in other letters than the include that opened it, so the check for a file being
  // read has to ignore case.
  disc.Write("cycle/b.kec", "include \"CYCLE/A.KEC\"");
  ErrorLog errors;
  Read("include \"cycle/a.kec\" include \"cycle/a.kec\"");
  u32 probes = 0;
  // rfind from position 0 tests for a prefix: the lines written by probe start with "packs=".
  for (const std::string& line : Log()) probes += line.rfind("packs=", 0) == 0 ? 1 : 0;
  EXPECT_EQ(probes, 2u);  // read once per include from the text
  // a.kec is read twice and includes b.kec twice each time, and each reading of b.kec is refused
  // once: 2 * 2 = 4.
  ASSERT_EQ(errors.lines.size(), 4u);
  EXPECT_EQ(errors.lines[0],
            "cycle/b.kec(1) : error: Include of a file that is being read, found 'CYCLE/A.KEC' string instead.\n");
}

TEST_F(ReaderFiles, PakMountsForItsBlockOnly) {
  WritePack("scopes.pak", {{"INNER.KEC", Bytes("k 3")}});
  const u32 before = CMAVOPakManager::Instance()->GetPackCount();
  Read("probe pak \"scopes.pak\" { probe include \"inner.kec\" } probe");
  EXPECT_EQ(top->k, 3);
  // The three probes stand before, inside and after the block, so the count must rise by one and
  // fall back.
  EXPECT_EQ(kectest::Join(Log()), "packs=" + std::to_string(before) +
                                      " preloaded=0 packs=" + std::to_string(before + 1) +
                                      " preloaded=0 packs=" + std::to_string(before) + " preloaded=0");
  // Without a block the pack stays mounted to the end of the source.
  Log().clear();
  Read("pak \"scopes.pak\" probe");
  EXPECT_EQ(kectest::Join(Log()), "packs=" + std::to_string(before + 1) + " preloaded=0");
  // Read has returned, so the source is finished and the pack that had no block is gone too.
  EXPECT_EQ(CMAVOPakManager::Instance()->GetPackCount(), before);
}

// An object made inside the block keeps a file of the pack open past the
// block's end: the file still reads its bytes and closes cleanly.
TEST_F(ReaderFiles, FileKeptOpenPastItsPakBlockStaysReadable) {
  const std::vector<u8> sound = Pattern(30000, 5);
  WritePack("sound.pak", {{"MUSIC.BIN", sound}});
  Read("pak \"sound.pak\" { class CTestThing { holdfile \"music.bin\" } }");
  // The pack has already left the manager while the object still holds a file from it.
  EXPECT_EQ(CMAVOPakManager::Instance()->GetPackCount(), 0u);
  CTestThing* holder = Child(top, 0);
  ASSERT_NE(holder->held, nullptr);
  // The file came out of the pack: it has an entry there, and no loose music.bin was written to
  // the disc.
  ASSERT_NE(holder->held->GetEntry(), nullptr);
  std::vector<u8> got(sound.size());
  EXPECT_EQ(holder->held->Read(got.data(), u32(got.size())), sound.size());
  EXPECT_EQ(got, sound);
  delete holder;
}

TEST_F(ReaderFiles, PreloadOpenKeepsPackEntriesUntilPreloadClose) {
  WritePack("pre.pak", {{"DIR/KEEP.KEC", Bytes("k 1")}, {"DIR/OTHER.KEC", Bytes("k 2")}});
  // The name missing from the pack adds nothing, so the first probe sees 2. Closing keep.kec,
  // spelled with the other slash, leaves 1; closing an unknown name changes nothing; opening
  // keep.kec again gives 2.
  Read(
      "pak \"pre.pak\" {\n"
      "  preloadopen \"dir/keep.kec\" preloadopen \"not/in/pack.kec\" preloadopen \"DIR\\OTHER.KEC\" probe\n"
      "  preloadclose \"dir\\keep.kec\" probe\n"
      "  preloadclose \"never.kec\" probe\n"
      "  preloadopen \"dir/keep.kec\" probe\n"
      "}");
  // The scope's end closed what was still preloaded from its pack.
  EXPECT_EQ(kectest::Join(Log()), "packs=1 preloaded=2 packs=1 preloaded=1 packs=1 preloaded=1 packs=1 preloaded=2");
  EXPECT_EQ(CMAVOPakManager::Instance()->GetPackCount(), 0u);
}

// ---- Card mode -----------------------------------------------------------------------------

TEST_F(ReaderFiles, CardModeRefusesEachForbiddenConstruct) {
  WritePack("card.pak", {{"X.KEC", Bytes("k 1")}});
  // The same name exists in the pack and on the disc, both with k 1, so if an include or pak were
  // obeyed, top's k would show it.
  disc.Write("x.kec", "k 1");
  CTestThing* outside = static_cast<CTestThing*>(CTestThing::Create(kectest::Root()));
  outside->name = CMAVOString("card-outside");
  const u32 allowed[] = {CTestThing::ms_classId};
  const CMAVOKelScriptCardRules rules = {allowed, 1};
  const std::string refused = "Command Script(1) : error: This METHOD token is not allowed in card data, found '";
  struct Case {
    const char* script;
    const char* firstError;
  };
  const Case kCases[] = {
      {"include \"x.kec\"", "include"},         {"pak \"card.pak\" { include \"x.kec\" }", "pak"},
      {"preloadopen \"x.kec\"", "preloadopen"}, {"preloadclose \"x.kec\"", "preloadclose"},
      {"var machine_console = 0", "var"},
  };
  for (const Case& c : kCases) {
    ErrorLog errors;
    Read(c.script, top, &rules);
    ASSERT_FALSE(errors.lines.empty()) << c.script;
    // Just the first line is compared, since the arguments behind a refused keyword can be
    // reported as well.
    EXPECT_EQ(errors.lines[0], refused + c.firstError + "' token instead.\n") << c.script;
    EXPECT_EQ(top->k, 0) << c.script;
    EXPECT_EQ(CMAVOPakManager::Instance()->GetPackCount(), 0u) << c.script;
  }
  // var was refused: the machine constant is untouched.
  EXPECT_EQ(CMAVOTokenManager::Get()->GetValue("machine_console"), 1u);

  {
    // A class not on the list: reported, its block passed over.
    ErrorLog errors;
    // CTestDerived is refused although its base class is on the list: the rule goes by the exact
    // class.
    Read("class CTestDerived { name \"renamed\" } class CMAVOGeneralDispatcher { }", top, &rules);
    EXPECT_EQ(top->Count(), 0u);
    // A block applied to the enclosing object would have renamed top.
    EXPECT_EQ(top->name, CMAVOString("top"));
    ASSERT_EQ(errors.lines.size(), 2u);
    EXPECT_NE(errors.lines[0].find("This class is not allowed in card data"), std::string::npos);
  }
  {
    // Re-open outside the subtree being loaded: refused, block passed over.
    ErrorLog errors;
    Read("class CTestThing::\"card-outside\" { k 8 }", top, &rules);
    EXPECT_EQ(outside->k, 0);
    // Outside card mode the block of a failed re-open is read against the enclosing object; here
    // it must be skipped, so top keeps 0.
    EXPECT_EQ(top->k, 0);
    ASSERT_EQ(errors.lines.size(), 1u);
    EXPECT_NE(errors.lines[0].find("Badly formed class reopen statement"), std::string::npos);
  }
  {
    // What the card may do: its own classes, and re-open inside its subtree.
    ErrorLog errors;
    // The re-open finds an object made earlier by the same script, so k ends as 3 there while top
    // itself takes the 2.
    Read("k 2 class CTestThing { name \"card-inside\" } class CTestThing::\"card-inside\" { k 3 }", top, &rules);
    EXPECT_TRUE(errors.lines.empty());
    EXPECT_EQ(top->k, 2);
    ASSERT_EQ(top->Count(), 1u);
    EXPECT_EQ(Child(top, 0)->k, 3);
  }
  // Created below the shared root, so it does not go away with top.
  delete outside;
}

}  // namespace
