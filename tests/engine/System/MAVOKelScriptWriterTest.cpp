// The script writer: the exact text, value formats, modes, and a write ->
// read -> write round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/Mem/MAVOHeapCreator.h"

#include "tests/engine/System/kec_test_support.h"
#include "tests/support/ScriptText.h"

namespace {

using kectest::CTestThing;

// The memory text of a finished writer.
std::string TextOf(CMAVOKelScriptWriter& writer) {
  char* text = writer.GetText();
  std::string out = text != nullptr ? text : "";
  MAVOFree(text);
  return out;
}

std::string Write(CMAVOKel* root, u32 mode = CMAVOKelScriptWriter::kModeBlocks) {
  return zmtest::BlockText(root, mode);
}

class Writer : public kectest::ScriptTest {};

TEST_F(Writer, BlocksKeysAndIndentation) {
  top->k = 1;
  CTestThing* a = static_cast<CTestThing*>(CTestThing::Create(top));
  a->k = 2;
  CTestThing* b = static_cast<CTestThing*>(CTestThing::Create(top));
  b->f = 0.25f;
  EXPECT_EQ(Write(top),
            "\n\nclass CTestThing{\n\tname \"top\"\n\tk 1"
            "\n\n\tclass CTestThing{\n\t\tk 2\n\t}"
            "\n\n\tclass CTestThing{\n\t\tf 0.2500\n\t}"
            "\n}");
  // Keys only: the root's first, unindented, no block lines.
  EXPECT_EQ(Write(top, CMAVOKelScriptWriter::kModeKeys), "\nname \"top\"\nk 1\nk 2\nf 0.2500");
  // An object may keep its children out.
  top->writeChildren = false;
  EXPECT_EQ(Write(top), "\n\nclass CTestThing{\n\tname \"top\"\n\tk 1\n}");
}

TEST_F(Writer, OnlyKeysThatDifferFromTheirDefaults) {
  CMAVOKel* plain = CMAVOKelScript::Create(top);
  EXPECT_EQ(Write(plain), "\n\nclass CMAVOKelScript{\n}");
  plain->name = CMAVOString("n");
  plain->id = -4;
  plain->SetEnableStage(9);
  plain->propagatestage = 0;
  plain->propagatestate = 3;
  EXPECT_EQ(Write(plain),
            "\n\nclass CMAVOKelScript{\n\tname \"n\"\n\tid -4\n\tenablestage 9\n\tpropagatestage 0\n\tpropagatestate "
            "3\n}");
  // An object that is not a script object writes its block only.
  CMAVOKel* bare = kectest::CTestPlain::Create(top);
  CMAVOKelScript::Create(bare);
  EXPECT_EQ(Write(bare), "\n\nclass CTestPlain{\n}");
}

TEST_F(Writer, ValueFormats) {
  struct Case {
    f32 value;
    const char* text;
  };
  // Four decimals, one where they would all be zeros; a zero has no sign.
  static const Case kFloats[] = {{3.0f, "3.0"},
                                 {-2.0f, "-2.0"},
                                 {0.1f, "0.1000"},
                                 {0.25f, "0.2500"},
                                 {4.0f / 3.0f, "1.3333"},
                                 {-0.5f, "-0.5000"},
                                 {0.99999994f, "1.0"},
                                 {2.99996f, "3.0"},
                                 {-1.99999f, "-2.0"},
                                 {-0.0f, "0.0"},
                                 {-0.00001f, "0.0"},
                                 {0.00004f, "0.0"},
                                 {0.00006f, "0.0001"},
                                 {1234.56789f, "1234.5679"},
                                 {16777216.0f, "16777216.0"}};
  for (const Case& c : kFloats) {
    CMAVOKelScriptWriter writer(nullptr, nullptr, 0, CMAVOKelScriptWriter::kOutputMemory);
    writer.WriteFloat(c.value);
    EXPECT_EQ(TextOf(writer), c.text);
  }
  CMAVOKelScriptWriter writer(nullptr, nullptr, 0, CMAVOKelScriptWriter::kOutputMemory);
  writer.WriteKey("key");
  writer.WriteInt(1);
  writer.WriteFloat(2.5f);
  writer.WriteString("ab");
  writer.WriteKey("empty");
  writer.WriteString(nullptr);
  writer.WriteStringObject(CMAVOString());
  writer.WriteKey("quoted");
  writer.WriteString("say \"hi\"");
  const std::string longText(300, 'L');
  writer.WriteKey("long");
  writer.WriteString(longText.c_str());
  EXPECT_EQ(TextOf(writer),
            "\nkey 1, 2.5000, \"ab\"\nempty \"\", \"\"\nquoted \"say 'hi'\"\nlong \"" + longText + "\"");
}

TEST_F(Writer, WriteReadWriteIsByteIdentical) {
  Read(
      "class CTestThing { name \"a name\" k -12 f 0.1 \n"
      "  class CMAVOKelScript { enablestage prestage1 | poststage2 propagatestate 5 id 77 }\n"
      "  class CTestDerived { k 3 f 7 }\n"
      "  class CMAVOGeneralDispatcher { target \"somebody\" event 9 propagatestage 0 }\n"
      "  class CAMAVOEventCondition { class CAMAVOKelContext { } }\n"
      "}");
  CMAVOKel* original = top->First();
  ASSERT_NE(original, nullptr);
  static_cast<CTestThing*>(original)->text = CMAVOString("say \"hi\" twice");
  const std::string first = Write(original);
  CTestThing* copy = static_cast<CTestThing*>(CTestThing::Create(top));
  copy->name = CMAVOString("copy");
  {
    kectest::ErrorLog errors;
    Read(first, copy);
    EXPECT_TRUE(errors.lines.empty());
  }
  ASSERT_EQ(copy->Count(), 1u);
  EXPECT_EQ(Write(copy->First()), first);
  // A double quote is written as a single quote: the text reads back whole.
  EXPECT_NE(first.find("text \"say 'hi' twice\""), std::string::npos);
  EXPECT_EQ(static_cast<CTestThing*>(copy->First())->text, CMAVOString("say 'hi' twice"));
}

// A float written, read back and written again gives the same text, also
// where the first text rounds to a whole number (a user track's matrix
// wrote "1.0000" and then "1.0") or to a signless zero.
TEST_F(Writer, AWrittenFloatReadsBackToTheSameText) {
  const f32 values[] = {0.99999994f, 1.00004f,    -0.99996f,   2.5f,         0.0001f, 0.1f,
                        1023.99997f, 1024.00006f, 1234.56789f, -98765.4321f, 3.0e7f};
  for (const f32 value : values) {
    top->f = value;
    const std::string first = Write(top);
    CTestThing* copy = static_cast<CTestThing*>(CTestThing::Create(top));
    Read(first, copy);
    ASSERT_NE(copy->First(), nullptr) << first;
    static_cast<CTestThing*>(copy->First())->name = CMAVOString("top");
    EXPECT_EQ(Write(copy->First()), first) << value;
    delete copy;
  }
}

// An object whose write reaches itself again (an object writing another
// that holds it) stops the writer at once: nothing more is written, no
// text, and the reason names the object. The same object written twice
// side by side is no such case.
TEST_F(Writer, AnObjectIsNeverWrittenInsideItself) {
  CTestThing* a = static_cast<CTestThing*>(CTestThing::Create(top));
  a->name = CMAVOString("a");
  CTestThing* b = static_cast<CTestThing*>(CTestThing::Create(top));
  b->k = 2;
  a->alsoWrite = b;
  EXPECT_EQ(Write(top),
            "\n\nclass CTestThing{\n\tname \"top\""
            "\n\n\tclass CTestThing{\n\t\tname \"a\"\n\n\t\tclass CTestThing{\n\t\t\tk 2\n\t\t}\n\t}"
            "\n\n\tclass CTestThing{\n\t\tk 2\n\t}"
            "\n}");
  b->alsoWrite = top;
  CMAVOKelScriptWriter writer(nullptr, top, CMAVOKelScriptWriter::kModeBlocks, CMAVOKelScriptWriter::kOutputMemory);
  EXPECT_TRUE(writer.HasFailed());
  EXPECT_STREQ(writer.GetFailure(), "CTestThing \"top\" would be written inside itself");
  EXPECT_EQ(writer.GetText(), nullptr);
}

// Memory output that cannot grow stops the writer at its first failed
// write: no further write is tried (an allocator that reports its failures
// said "Out of memory" once per write), and there is no text.
TEST_F(Writer, AWriterStopsAtItsFirstFailedWrite) {
  top->text = CMAVOString(std::string(200 * 1024, 't').c_str());
  for (int i = 0; i < 50; ++i) static_cast<CTestThing*>(CTestThing::Create(top))->k = i + 1;
  MAVORefPtr heap(MAVO_NEW CMAVOHeapCreator(64 * 1024));
  ::testing::internal::CaptureStderr();
  MAVOCurrentAllocator = heap.Get();
  {
    CMAVOKelScriptWriter writer(nullptr, top, CMAVOKelScriptWriter::kModeBlocks, CMAVOKelScriptWriter::kOutputMemory);
    EXPECT_TRUE(writer.HasFailed());
    EXPECT_EQ(std::string(writer.GetFailure()).rfind("out of memory after ", 0), 0u) << writer.GetFailure();
    EXPECT_EQ(writer.GetText(), nullptr);
  }
  MAVOCurrentAllocator = nullptr;
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_LE(std::count(report.begin(), report.end(), '\n'), 1) << report;
}

TEST_F(Writer, FileOutputWritesNothingAndSaysSo) {
  CMAVOKelScriptWriter writer("out.kec", top, 0, CMAVOKelScriptWriter::kOutputFile);
  EXPECT_FALSE(writer.IsFileOpen());
}

}  // namespace
