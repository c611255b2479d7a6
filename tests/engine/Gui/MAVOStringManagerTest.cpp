// The string manager: lookups (the oldest entry wins, exact and
// case-sensitive keys, empty texts and keys absent), the list walks and the
// cursors that keep a walk going when the entry under it is removed.
#include "engine/Gui/MAVOStringManager.h"
#include "gui_test_support.h"

namespace {

using guitest::GuiTest;

class StringManagerTest : public GuiTest {
 protected:
  // Reads a manager with the given entries under the test's root and finds it again by name.
  // Managers that exist at the same time therefore need different names.
  CMAVOStringManager* Make(const std::string& body, const char* objectName = "StringManager") {
    Read(std::string("class CMAVOStringManager { name \"") + objectName + "\" " + body + " }");
    return Named<CMAVOStringManager>(objectName);
  }
  // Joins the keys in list order without a separator, so the result is only unambiguous for keys
  // of one letter.
  static std::string Keys(CMAVOStringManager* manager) {
    std::string out;
    for (CMAVOStringEntry* e = manager->GetFirst(); e != nullptr; e = manager->GetNext(e)) out += e->key.c_str();
    return out;
  }
};

TEST_F(StringManagerTest, LookupsFindTheOldestExactKeyWithAText) {
  CMAVOStringManager* manager = Make(
      "entry \"RACE OVER\", \"Fin\"\n entry \"RACE OVER\", \"Second\"\n entry \"race over\", \"lower\"\n"
      " entry \"EMPTY\", \"\"\n entry \"\", \"no key\"");
  // Duplicates, the empty text and the empty key all count as entries, although lookups never
  // return some of them.
  EXPECT_EQ(manager->count, 5u);
  EXPECT_EQ(manager->GetEnableStage(), 0);
  EXPECT_EQ(manager->propagatestage, 0);
  struct Case {
    const char* key;
    const char* text;
  };
  const Case cases[] = {
      {"RACE OVER", "Fin"},    {"race over", "lower"}, {"Race Over", nullptr}, {"RACE", nullptr},
      {"RACE OVER ", nullptr}, {"EMPTY", nullptr},     {"", nullptr},          {nullptr, nullptr},
  };
  // "RACE" and the key with a trailing space show that the whole key must match. An entry with an
  // empty text answers null, just like a missing key, and so does a null key.
  for (const Case& c : cases) {
    const char* found = manager->Find(c.key);
    if (c.text == nullptr) {
      EXPECT_EQ(found, nullptr) << (c.key != nullptr ? c.key : "(null)");
    } else {
      ASSERT_NE(found, nullptr) << c.key;
      EXPECT_STREQ(found, c.text);
    }
  }
}

TEST_F(StringManagerTest, WalksRunBothWaysAndAnEmptyManagerHasNothing) {
  CMAVOStringManager* empty = Make("", "empty");
  EXPECT_EQ(empty->GetFirst(), nullptr);
  EXPECT_EQ(empty->GetNext(nullptr), nullptr);
  EXPECT_EQ(empty->GetPrev(nullptr), nullptr);
  EXPECT_EQ(empty->Find("A"), nullptr);

  CMAVOStringManager* manager = Make("entry \"A\", \"1\" entry \"B\", \"2\" entry \"C\", \"3\"");
  // Null stands for the position outside the list: GetNext starts from it at the first entry,
  // GetPrev at the last. A walk in either direction ends on null again.
  CMAVOStringEntry* first = manager->GetNext(nullptr);
  CMAVOStringEntry* last = manager->GetPrev(nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(first->key.c_str(), "A");
  EXPECT_STREQ(last->key.c_str(), "C");
  EXPECT_EQ(manager->GetPrev(first), nullptr);
  EXPECT_EQ(manager->GetNext(last), nullptr);
  EXPECT_EQ(manager->GetPrev(manager->GetNext(first)), first);
}

TEST_F(StringManagerTest, AWalkContinuesPastTheEntryRemovedUnderIt) {
  CMAVOStringManager* manager = Make("entry \"A\", \"1\" entry \"B\", \"2\" entry \"C\", \"3\" entry \"D\", \"4\"");
  CMAVOStringManager* other = Make("entry \"X\", \"9\"", "other");
  // Three ways for an entry to leave its list; each must repair the cursors standing on it.
  struct Case {
    const char* what;
    std::function<void(CMAVOStringEntry*)> remove;  // given the entry the walk stands on
    const char* keysAfter;
  };
  const Case cases[] = {
      {"deleted", [](CMAVOStringEntry* e) { delete e; }, "ACD"},
      {"unlinked", [](CMAVOStringEntry* e) { e->Unlink(); }, "ACD"},
      {"moved to another manager", [other](CMAVOStringEntry* e) { other->MoveEntry(e); }, "ACD"},
  };
  for (const Case& c : cases) {
    // Every case removes an entry, so each one gets its own list of four.
    CMAVOStringManager* m = Make("entry \"A\", \"1\" entry \"B\", \"2\" entry \"C\", \"3\" entry \"D\", \"4\"", "walk");
    CMAVOStringEntryIterator cursor(m);
    std::string seen;
    while (CMAVOStringEntry* e = cursor.Next()) {
      seen += e->key.c_str();
      if (std::string(e->key.c_str()) == "B") {
        CMAVOStringEntryIterator bystander(manager);  // a cursor of another manager is not moved
        bystander.Next();
        // After this call e may be a deleted entry, so the checks below read only the cursors.
        c.remove(e);
        EXPECT_EQ(cursor.current, nullptr) << c.what;
        EXPECT_STREQ(bystander.position->key.c_str(), "A") << c.what;
      }
    }
    // B was noted before its removal, and C follows it: the cursor neither skips an entry nor
    // repeats one.
    EXPECT_EQ(seen, "ABCD") << c.what;
    EXPECT_EQ(Keys(m), c.keysAfter) << c.what;
    EXPECT_EQ(m->count, 3u) << c.what;
    // The next case reuses the name "walk", which must then lead to the new manager.
    delete m;
  }
  // Only the third case adds to this manager, and the moved entry goes to the end of the list with
  // its text.
  EXPECT_EQ(Keys(other), "XB");
  EXPECT_EQ(other->count, 2u);
  EXPECT_STREQ(other->Find("B"), "2");

  // Removing the last entry ends the walk; an unlinked entry unlinks again
  // without effect.
  CMAVOStringEntryIterator cursor(manager);
  CMAVOStringEntry* e = nullptr;
  // The null check comes first so that the key is not read once the walk has run out.
  while ((e = cursor.Next()) != nullptr && std::string(e->key.c_str()) != "D") {
  }
  ASSERT_NE(e, nullptr);
  e->Unlink();
  e->Unlink();
  EXPECT_EQ(cursor.Next(), nullptr);
  EXPECT_EQ(manager->last->next, nullptr);
  EXPECT_EQ(Keys(manager), "ABC");
  // No list holds the unlinked entry any more, so the test deletes it itself.
  delete e;
}

}  // namespace
