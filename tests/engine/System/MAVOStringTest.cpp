// Shared strings: interning identity and counts, the empty-string rules,
// parts and joins, the hash, and a valid intern tree under heavy churn of
// strings with equal hashes.
#include "engine/System/MAVOString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/Mem/MAVOSmallObjAllocator.h"

namespace {

// An empty string holds no record, so it counts as 0. The string comes in by reference, so the
// call itself adds no holder to the count.
s32 Refs(const CMAVOString& s) { return s.GetData() != nullptr ? s.GetData()->refCount : 0; }

// Checks every invariant of the intern tree; answers its height.
int CheckSubtree(CMAVOStringTable* table, CMAVOStringTableNode* n, CMAVOStringTableNode* parent, u32* count) {
  // An empty subtree has height 0. Each call returns its own height, so a node's balance is
  // checked against heights measured from the leaves up, not against stored values.
  if (n == nullptr) return 0;
  ++*count;
  EXPECT_EQ(n->parent, parent);
  EXPECT_EQ(n->ownerTable, table);
  const u32 h = static_cast<CMAVOStringDataPtr*>(n)->hash;
  // Neither this comparison nor the one on the right is strict: records with equal hashes may sit
  // on either side of a node.
  if (n->left != nullptr) {
    EXPECT_LE(static_cast<CMAVOStringDataPtr*>(n->left)->hash, h);
  }
  if (n->right != nullptr) {
    EXPECT_GE(static_cast<CMAVOStringDataPtr*>(n->right)->hash, h);
  }
  const int lh = CheckSubtree(table, n->left, n, count);
  const int rh = CheckSubtree(table, n->right, n, count);
  // The stored balance is right height minus left height: a node whose only child is a right leaf
  // has 1 - 0 = 1. The next check keeps it within -1 to 1.
  EXPECT_EQ(n->balance, rh - lh);
  EXPECT_LE(std::abs(rh - lh), 1);
  return 1 + std::max(lh, rh);
}

// Checks the tree twice, by recursion through the child links and by the table's own Next() walk,
// and compares the number of nodes reached with the count the table keeps.
void CheckTable() {
  CMAVOStringTable* table = CMAVOStringTable::Get();
  u32 count = 0;
  CheckSubtree(table, table->GetRoot(), nullptr, &count);
  EXPECT_EQ(count, table->GetCount());
  // In-order walk: hashes never fall, and each text is there once.
  u32 last = 0;
  std::vector<std::string> seen;
  for (CMAVOStringTableNode* n = table->Next(nullptr); n != nullptr; n = table->Next(n)) {
    const CMAVOStringDataPtr* r = static_cast<CMAVOStringDataPtr*>(n);
    EXPECT_GE(r->hash, last);
    last = r->hash;
    seen.emplace_back(r->text);
  }
  // Different texts can share a hash, so two copies of one text need not be neighbours in hash
  // order. Sorting by text brings any copies together for adjacent_find.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST(StringTest, EmptyStringRules) {
  const CMAVOString empties[] = {
      CMAVOString(),           CMAVOString(nullptr),      CMAVOString(""),           CMAVOString("abc", 0),
      CMAVOString(nullptr, 5), CMAVOString("a", nullptr), CMAVOString(nullptr, "b"), CMAVOString('x', 0),
      CMAVOString('\0', 4)};
  for (const CMAVOString& e : empties) {
    EXPECT_EQ(e.GetData(), nullptr);
    EXPECT_EQ(e.Length(), 0u);
    // The text pointer of an empty string is null, not "", so code that needs a C string has to
    // test it first.
    EXPECT_EQ(e.c_str(), nullptr);
    EXPECT_EQ(e[0], 0);
    EXPECT_EQ(e.Find("a"), -1);
    EXPECT_EQ(e.Find('a'), -1);
    // On the first pass e is empties[0] itself, so an empty string does not even equal itself.
    // Only a null character pointer compares equal to it.
    EXPECT_FALSE(e == empties[0]);  // an empty string equals no string
    EXPECT_TRUE(e != empties[0]);
    EXPECT_TRUE(e == static_cast<const char*>(nullptr));
    EXPECT_FALSE(e == "");
    EXPECT_EQ(e.Left(3).GetData(), nullptr);
    EXPECT_EQ(e.Right(0).GetData(), nullptr);
    EXPECT_EQ(e.Mid(0).GetData(), nullptr);
    EXPECT_EQ(e.DropRight(0).GetData(), nullptr);
  }
  CMAVOString e;
  e.MakeUpper();
  EXPECT_EQ(e.GetData(), nullptr);
  // A zero-length text with a length is a record of its own, as is a join
  // of two zero-length texts.
  CMAVOString zeroA("", 5);
  CMAVOString zeroB("", "");
  ASSERT_NE(zeroA.GetData(), nullptr);
  EXPECT_EQ(zeroA.GetData(), zeroB.GetData());
  EXPECT_EQ(zeroA.Length(), 0u);
  EXPECT_TRUE(zeroA == "");
}

TEST(StringTest, EqualTextsShareOneCountedRecord) {
  // The table is shared by the whole process and may already hold other records, so the test
  // compares with this count and not with zero.
  const u32 before = CMAVOStringTable::Get()->GetCount();
  CMAVOStringDataPtr* record;
  {
    CMAVOString a("interned text");
    // The text comes from a separate buffer, so a shared record can only be the result of
    // comparing characters, not addresses.
    CMAVOString b(std::string("interned text").c_str());
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.GetData(), b.GetData());
    EXPECT_EQ(Refs(a), 2);
    record = a.GetData();
    {
      CMAVOString c = b;
      CMAVOString d;
      // The holders are now a, b, c and d, which makes the count of 4 below. Leaving the block
      // drops c and d and brings it back to 2.
      d = c;
      const CMAVOString& same = d;
      d = same;  // self-assignment keeps the count
      EXPECT_EQ(Refs(a), 4);
    }
    EXPECT_EQ(Refs(a), 2);
    b = CMAVOString("other text");
    EXPECT_EQ(Refs(a), 1);
    EXPECT_EQ(CMAVOStringTable::Get()->Find("interned text", 0), record);
  }
  // The last holder, a, has gone and the record went with it. The saved pointer is stale here, so
  // the lookup is compared with null and not with it.
  EXPECT_EQ(CMAVOStringTable::Get()->Find("interned text", 0), nullptr);
  EXPECT_EQ(CMAVOStringTable::Get()->GetCount(), before);
}

TEST(StringTest, ComparisonAndCase) {
  CMAVOString lower("abc");
  CMAVOString upper("ABC");
  EXPECT_FALSE(lower == upper);
  EXPECT_TRUE(lower == "abc");
  EXPECT_FALSE(lower == "ABC");
  EXPECT_FALSE(lower == "abcd");
  EXPECT_TRUE(lower != static_cast<const char*>(nullptr));
  CMAVOString changed = lower;
  // Changing case moves this string to the record for "ABC" and leaves the shared "abc" record as
  // it was. That is why the count of lower falls from 2 to 1.
  changed.MakeUpper();
  EXPECT_EQ(changed.GetData(), upper.GetData());
  EXPECT_EQ(Refs(lower), 1);
  // The characters @ [ ` { are the ASCII neighbours of A, Z, a and z, so a range test that is off
  // by one would change one of them.
  CMAVOString mixed("Zz-9@[`{");
  mixed.MakeLower();
  EXPECT_TRUE(mixed == "zz-9@[`{");  // only the letters change
  mixed.MakeUpper();
  EXPECT_TRUE(mixed == "ZZ-9@[`{");
}

TEST(StringTest, PartsAndFinds) {
  const CMAVOString s("abcdef");
  struct Case {
    CMAVOString part;
    const char* text;  // null: empty
  };
  // Lengths past the end are cut to the text, as in Left(99) and in "ab" with length 5, and a part
  // with no characters has no record. An unsigned number is printed as signed, so 0xFFFFFFFF gives
  // "-1".
  const Case cases[] = {
      {s.Left(0), nullptr},
      {s.Left(2), "ab"},
      {s.Left(6), "abcdef"},
      {s.Left(99), "abcdef"},
      {s.Right(0), nullptr},
      {s.Right(2), "ef"},
      {s.Right(6), "abcdef"},
      {s.Mid(0), "abcdef"},
      {s.Mid(4), "ef"},
      {s.Mid(6), nullptr},
      {s.DropRight(0), "abcdef"},
      {s.DropRight(2), "abcd"},
      {s.DropRight(6), nullptr},
      {CMAVOString("ab", 5), "ab"},
      {CMAVOString("abcdef", 3), "abc"},
      {CMAVOString('z', 3), "zzz"},
      {CMAVOString(-42), "-42"},
      {CMAVOString(0xFFFFFFFFu), "-1"},
      {CMAVOString(2147483647), "2147483647"},
  };
  for (const Case& c : cases) {
    if (c.text == nullptr) {
      EXPECT_EQ(c.part.GetData(), nullptr);
    } else {
      EXPECT_TRUE(c.part == c.text) << c.text;
      // The part must also share the record of a string built directly from the same text, so
      // parts are interned like any other string.
      EXPECT_EQ(c.part.GetData(), CMAVOString(c.text).GetData());
    }
  }
  EXPECT_EQ(s.Left(6).GetData(), s.GetData());
  EXPECT_EQ(s.Find("cd"), 2);
  // The match starts at 2, before the start position 3, so it is not found. Positions in the
  // result count from the start of the string, not from the start position.
  EXPECT_EQ(s.Find("cd", 3), -1);
  EXPECT_EQ(s.Find('f', 5), 5);
  EXPECT_EQ(s.Find('a', 1), -1);
  EXPECT_EQ(s[1], 'b');
  // 0xE9 is 233, which as a signed byte is 233 - 256 = -23.
  EXPECT_EQ(CMAVOString("\xE9")[0], -23);  // characters read signed
}

TEST(StringTest, JoinsWithAnEmptyOperandReuseTheOtherRecord) {
  CMAVOString ab("ab");
  CMAVOString abc("abc");
  CMAVOString empty;
  EXPECT_EQ((ab + empty).GetData(), ab.GetData());
  EXPECT_EQ((empty + ab).GetData(), ab.GetData());
  EXPECT_EQ((ab + static_cast<const char*>(nullptr)).GetData(), ab.GetData());
  EXPECT_EQ((empty + "ab").GetData(), ab.GetData());
  EXPECT_EQ(("ab" + empty).GetData(), ab.GetData());
  EXPECT_EQ((ab + CMAVOString("c")).GetData(), abc.GetData());
  EXPECT_EQ((ab + "c").GetData(), abc.GetData());
  EXPECT_EQ(("a" + CMAVOString("bc")).GetData(), abc.GetData());
  CMAVOString grow("a");
  grow += "b";
  grow += CMAVOString("c");
  EXPECT_EQ(grow.GetData(), abc.GetData());
  // The strings built by the joins above were temporaries, so only abc and grow still hold the
  // record.
  EXPECT_EQ(Refs(abc), 2);
}

TEST(StringTest, HashReadsSignedBytesAndKeepsTheLast32Characters) {
  struct Case {
    const char* text;
    u32 hash;
  };
  // Each step doubles the hash and adds the next signed byte in 32 bits. "ab" gives 2 * 97 + 98 =
  // 292, and "\xFF\x01" gives 2 * -1 + 1 = -1, which is 0xFFFFFFFF.
  const Case cases[] = {{"", 0}, {"a", 97}, {"ab", 2 * 97 + 98}, {"\x80", 0xFFFFFF80u}, {"\xFF\x01", 0xFFFFFFFFu}};
  for (const Case& c : cases) EXPECT_EQ(CMAVOStringTable::Hash(c.text), c.hash) << c.text;

  // Each character doubles what came before, so 32 more characters shift any prefix out of the
  // 32-bit hash. "x" and "yy" leave no trace, and only the text can tell the two records apart.
  const std::string tail(32, 'q');
  CMAVOString x(("x" + tail).c_str());
  CMAVOString y(("yy" + tail).c_str());
  EXPECT_EQ(x.GetData()->hash, y.GetData()->hash);
  EXPECT_NE(x.GetData(), y.GetData());
  EXPECT_EQ(CMAVOStringTable::Get()->Find(("x" + tail).c_str(), 0), x.GetData());
  EXPECT_EQ(CMAVOStringTable::Get()->Find(("yy" + tail).c_str(), 0), y.GetData());
  // This text has the same hash as both live records but was never interned, so a matching hash
  // alone must not count as a hit.
  EXPECT_EQ(CMAVOStringTable::Get()->Find(("z" + tail).c_str(), 0), nullptr);
}

TEST(StringTest, TreeStaysValidUnderChurnOfEqualHashes) {
  // Texts sharing their last 32 characters share a hash; mix in a few hash
  // groups and some distinct texts, then insert and release at random.
  const std::string tails[] = {std::string(32, 'h'), std::string(32, 'k'), std::string(32, 'm')};
  std::vector<std::string> texts;
  // This makes three groups of 100 texts with equal hashes, told apart only by the number in
  // front.
  for (int i = 0; i < 300; ++i) texts.push_back(std::to_string(i) + tails[i % 3]);
  for (int i = 0; i < 200; ++i) texts.push_back("distinct" + std::to_string(i * 7919));

  // The fixed seed gives the same sequence of inserts and releases on each run, so a failure can
  // be repeated.
  std::mt19937 rng(12345);
  std::vector<CMAVOString> live(texts.size());
  for (int round = 0; round < 6000; ++round) {
    const std::size_t i = rng() % texts.size();
    // Each round flips one text: absent ones are interned, present ones lose their only holder.
    // The vector therefore records exactly which of these texts the table should contain.
    if (live[i].GetData() == nullptr) {
      live[i] = CMAVOString(texts[i].c_str());
    } else {
      live[i] = CMAVOString();
    }
    if (round % 500 == 0) CheckTable();
  }
  CheckTable();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    CMAVOStringDataPtr* found = CMAVOStringTable::Get()->Find(texts[i].c_str(), 0);
    // A released text has a null record in live and must give null from Find, so one comparison
    // covers both present and absent texts.
    EXPECT_EQ(found, live[i].GetData()) << texts[i];
  }
  live.clear();
  CheckTable();
}

TEST(StringTest, StringsOutgrowingTheirHeapsKeepTheirText) {
  // More records and characters than the two dedicated heaps hold.
  std::vector<CMAVOString> many;
  // The vector keeps all 9000 strings alive, so no space is given back while the heaps fill up.
  for (int i = 0; i < 9000; ++i) {
    many.emplace_back(("a fairly long name to fill the text heap #" + std::to_string(i)).c_str());
  }
  // What the full heaps cannot hold comes from the default small-block
  // allocator, where a block costs no walk over a free list.
  const CMAVOStringDataPtr* last = many.back().GetData();
  EXPECT_EQ(CMAVOAllocator::OwnerOf(last), CMAVOSmallObjAllocator::Get());
  EXPECT_EQ(CMAVOAllocator::OwnerOf(last->text), CMAVOSmallObjAllocator::Get());
  // Samples ten strings, from index 0 to 8973, so early and late records are both checked.
  for (int i = 0; i < 9000; i += 997) {
    const std::string text = "a fairly long name to fill the text heap #" + std::to_string(i);
    EXPECT_TRUE(many[i] == text.c_str());
    EXPECT_EQ(CMAVOString(text.c_str()).GetData(), many[i].GetData());
  }
  many.clear();
  CheckTable();
}

}  // namespace
