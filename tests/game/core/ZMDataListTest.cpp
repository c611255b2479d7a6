/*
 * Checks the typed value array CAZMDataItem and the record list CZMDataList built on it, from
 * storing values in memory to reading and writing them as script. Two helpers turn values and
 * records into compact text, so a single string comparison covers type, order and content. The
 * plain item tests need no engine set-up, while the list tests use the race-flow fixture because
 * they go through the script reader. The last test closes the circle: script text is read,
 * written, read again and written once more to the same text.
 */
#include <string>
#include <vector>

#include "tests/game/core/raceflow_test_support.h"

namespace {

using raceflowtest::ErrorLog;
using raceflowtest::RaceFlowTest;
using raceflowtest::Reported;

// A record or value list as text: "i2", "f2.75", "s'abc'" per value.
std::string Values(const CAZMDataItem& values) {
  std::string out;
  for (u32 i = 0; i < values.GetCount(); ++i) {
    if (i != 0) out += " ";
    // The type letter is part of the output, so an int 2 ("i2") and a float 2 ("f2") do not
    // compare equal. Anything that is neither float nor int is printed as a string.
    switch (values.GetType(i)) {
      case CAZMDataItem::kFloat: {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "f%g", double(values.GetFloat(i)));
        out += buffer;
        break;
      }
      case CAZMDataItem::kInt:
        out += "i" + std::to_string(values.GetInt(i));
        break;
      default: {
        const CMAVOString s = values.GetString(i);
        out += std::string("s'") + (s.c_str() != nullptr ? s.c_str() : "") + "'";
      }
    }
  }
  return out;
}

// The records of a list: "id:name[values]" joined by "|".
std::string Records(CZMDataList* list) {
  std::string out;
  // The loop ends at the first null record, so RecordAt must answer null one past the last index.
  for (u32 i = 0; CZMDataItem* record = list->RecordAt(i); ++i) {
    if (i != 0) out += "|";
    out += std::to_string(record->id) + ":" + (record->name.c_str() != nullptr ? record->name.c_str() : "") + "[" +
           Values(record->values) + "]";
  }
  return out;
}

TEST(ZMDataItemTest, GrowsByThreeAndKeepsValues) {
  CAZMDataItem item;
  EXPECT_EQ(item.GetCapacity(), 0u);
  // The add calls answer the new count, not the index of the value. Room is added in threes: the
  // first value gives 3 places, and the fourth finds them full and raises the capacity to 6 with
  // the earlier values kept.
  EXPECT_EQ(item.AddInt(1), 1u);
  EXPECT_EQ(item.GetCapacity(), 3u);
  item.AddFloat(2.5f);
  item.AddString(CMAVOString("three"));
  EXPECT_EQ(item.GetCapacity(), 3u);
  EXPECT_EQ(item.AddInt(4), 4u);
  EXPECT_EQ(item.GetCapacity(), 6u);
  EXPECT_EQ(Values(item), "i1 f2.5 s'three' i4");
}

TEST(ZMDataItemTest, GettersConvertByTypeAndAnswerZeroPastTheCount) {
  CAZMDataItem item;
  item.AddFloat(2.7f);
  item.AddFloat(-2.7f);
  item.AddString(CMAVOString("abc"));
  item.AddFloat(1e20f);
  item.AddFloat(-1e20f);
  item.AddInt(-7);
  struct Case {
    u32 index;
    s32 asInt;
    f32 asFloat;
    const char* asString;
    u32 type;
  };
  // Floats are cut towards zero as ints (2.7 gives 2, -2.7 gives -2), and values beyond the s32
  // range stop at its limits, where a plain cast of 1e20 would be undefined. Numbers do not turn
  // into strings, nor "abc" into a number. The lowest s32 is written as a subtraction because
  // 2147483648 does not fit an int literal.
  const Case cases[] = {
      {0, 2, 2.7f, nullptr, CAZMDataItem::kFloat},
      {1, -2, -2.7f, nullptr, CAZMDataItem::kFloat},
      {2, 0, 0.0f, "abc", CAZMDataItem::kString},
      {3, 2147483647, 1e20f, nullptr, CAZMDataItem::kFloat},
      {4, -2147483647 - 1, -1e20f, nullptr, CAZMDataItem::kFloat},
      {5, -7, -7.0f, nullptr, CAZMDataItem::kInt},
      {6, 0, 0.0f, nullptr, 0},  // past the count
      {600, 0, 0.0f, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(item.GetInt(c.index), c.asInt);
    EXPECT_EQ(item.GetFloat(c.index), c.asFloat);
    EXPECT_EQ(raceflowtest::Text(item.GetString(c.index)), c.asString != nullptr ? c.asString : "");
    EXPECT_EQ(item.GetType(c.index), c.type);
  }
}

TEST(ZMDataItemTest, SetIntOverAStringFreesTheString) {
  CAZMDataItem item;
  const CMAVOString text("set-int-probe");
  item.AddString(text);
  // The item shares the string's data: one reference is held by text and one by the item. After
  // SetInt the count must be back to 1, or the item would keep a string it no longer shows.
  EXPECT_EQ(text.GetData()->refCount, 2);
  item.SetInt(5, 0);
  EXPECT_EQ(text.GetData()->refCount, 1);
  EXPECT_EQ(item.GetType(0), u32(CAZMDataItem::kInt));
  EXPECT_EQ(item.GetInt(0), 5);
  // The arguments are value first, then index. Index 1 equals the count here, so the call must
  // neither store the 9 nor lengthen the item.
  item.SetInt(9, 1);  // past the count: nothing
  EXPECT_EQ(item.GetCount(), 1u);
}

class ZMDataListTest : public RaceFlowTest {};

TEST_F(ZMDataListTest, DataItemReadsValuesUpToTheNextKeyword) {
  ErrorLog log;
  // A keyword where a value belongs is reported and left to the reader,
  // which then runs it (the id line).
  Read(R"(class CZMDataList{ dataitem 1, 2.5, "x"
                              dataitem 4, id 7
                              name "after" })");
  CZMDataList* list = FirstChild<CZMDataList>(top);
  ASSERT_NE(list, nullptr);
  // The second dataitem line adds to the values of the first and does not replace them, so 4 comes
  // fourth.
  EXPECT_EQ(Values(list->values), "i1 f2.5 s'x' i4");
  EXPECT_EQ(list->id, 7);
  EXPECT_EQ(list->name, CMAVOString("after"));
  EXPECT_TRUE(Reported(log, "Missing Data or Extra Comma"));
}

TEST_F(ZMDataListTest, DataListBlocks) {
  struct Case {
    const char* body;
    const char* records;
    const char* error;  // a reported error, or null for none
  };
  // Commas alone mark where a record ends. In "2 3" no comma follows the 2, so record 1 closes and
  // 3 is the next id. A comma with no value after it is reported, but the record keeps what it
  // has. Without the open brace no record is read at all.
  const Case cases[] = {
      {"datalist { }", "", nullptr},
      {"datalist 1, \"a\" }", "", "Missing open brace"},
      {"datalist { 1, \"a\", 2 3, \"b\", 4.5, \"s\" }", "1:a[i2]|3:b[f4.5 s's']", nullptr},
      // A missing comma ends the record: the value starts the next one.
      {"datalist { 1, \"a\" 2, \"b\", 7 }", "1:a[]|2:b[i7]", nullptr},
      {"datalist { 1, \"a\", 2, }", "1:a[i2]", "Missing Data or Extra Comma"},
      {"datalist { 1, \"a\", laps }", "1:a[]", "Missing Data or Extra Comma"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ErrorLog log;
    CZMDataList* list = Make<CZMDataList>();
    // The name after the block shows that the reader goes on after it.
    Read(std::string(c.body) + " name \"after\"", list);
    EXPECT_EQ(Records(list), c.records);
    EXPECT_EQ(list->name, CMAVOString("after"));
    if (c.error != nullptr) {
      EXPECT_TRUE(Reported(log, c.error));
    } else {
      // The message is built only when the check fails, so front() is not called on an empty list
      // of lines.
      EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    }
    delete list;
  }
}

TEST_F(ZMDataListTest, WritesRecordsByTypeAndReadsThemBack) {
  Read(R"(class CZMPlayerStatus{
            class CZMDataList{ name "best" id 4 datalist { 1, "a", 2.75 2, "", 3 3, "c", "abc" }
              class CZMPlayerStatus{ id 9 } } })");
  CMAVOKel* group = FirstChild<CZMPlayerStatus>(top);
  ASSERT_NE(group, nullptr);
  // Writing goes by stored type: the float 2.75 gets four decimals, the int 3 none, and the string
  // its quotes. The status nested in the list is there to show the third level of indentation.
  const std::string text = Write(group);
  EXPECT_EQ(text,
            "\n\nclass CZMPlayerStatus{"
            "\n\tenablestage 0"
            "\n\n\tclass CZMDataList{"
            "\n\t\tname \"best\""
            "\n\t\tid 4"
            "\n\t\tdatalist "
            "\n\t\t{ "
            "\n\t\t 1, \"a\", 2.7500"
            "\n\t\t 2, \"\", 3"
            "\n\t\t 3, \"c\", \"abc\""
            "\n\t\t "
            "\n\t\t} "
            "\n\n\t\tclass CZMPlayerStatus{"
            "\n\t\t\tid 9"
            "\n\t\t\tenablestage 0"
            "\n\t\t}"
            "\n\t}"
            "\n}");

  // Read below a script object of its own, so that the copy does not mix with the original group.
  // The empty name of record 2 has to survive the trip, and the second writing must match the
  // first character for character.
  CMAVOKel* copy = CMAVOKelScript::Create(top);
  Read(text, copy);
  CZMDataList* list = FirstChild<CZMDataList>(FirstChild<CZMPlayerStatus>(copy));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Records(list), "1:a[f2.75]|2:[i3]|3:c[s'abc']");
  EXPECT_EQ(Write(FirstChild<CZMPlayerStatus>(copy)), text);
}

}  // namespace
