/*
 * Checks the order NiVisibilityMatrix gives a group of items, its report of cycles, and its reuse
 * for groups of different sizes. Each test sorts an array of pointers to letters, with Compare
 * answering from a Rules object passed through the context pointer. The letters stay in place; the
 * sorted pointers are read back into a string.
 */
#include "NiMain/NiVisibilityMatrix.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

// Items are letters; the rules say which letter goes before which.
struct Rules {
  std::vector<std::pair<char, char>> before;  // {a, b}: a before b
  int calls = 0;
};

// Returns -1 when a must come before b, 1 when it must come after, and 0 when no rule names the
// pair. The first matching rule decides.
int Compare(void* a, void* b, void* context) {
  Rules* rules = static_cast<Rules*>(context);
  ++rules->calls;
  const char x = *static_cast<char*>(a), y = *static_cast<char*>(b);
  for (auto [first, second] : rules->before) {
    if (first == x && second == y) return -1;
    if (first == y && second == x) return 1;
  }
  return 0;
}

TEST(NiVisibilityMatrix, OrdersByTheRulesAndBreaksCycles) {
  struct Case {
    const char* what;
    std::string items;
    std::vector<std::pair<char, char>> before;
    // Free items come out in reverse index order, and rules bend that: with a before d, "abcd"
    // gives "adcb", where a moves ahead of d and c and b stay reversed.
    std::string order;
    bool cycle;
  } cases[] = {
      {"a chain", "abc", {{'a', 'b'}, {'b', 'c'}}, "abc", false},
      {"a chain given backwards", "cba", {{'a', 'b'}, {'b', 'c'}}, "abc", false},
      {"no order: reverse index order", "abc", {}, "cba", false},
      {"one rule among free items", "abcd", {{'a', 'd'}}, "adcb", false},
      {"a cycle", "abc", {{'a', 'b'}, {'b', 'c'}, {'c', 'a'}}, "bca", true},
      {"one item", "a", {}, "a", false},
      {"none", "", {}, "", false},
  };
  for (const Case& c : cases) {
    std::string items = c.items;
    std::vector<void*> pointers;
    // The pointers lead into the string's own buffer, so items must not grow or be reassigned
    // while they are in use.
    for (char& ch : items) pointers.push_back(&ch);
    Rules rules{c.before};
    NiVisibilityMatrix matrix(4);
    const bool cycle = matrix.Sort(pointers.data(), u32(pointers.size()), Compare, &rules);
    std::string order;
    for (void* p : pointers) order += *static_cast<char*>(p);
    EXPECT_EQ(order, c.order) << c.what;
    EXPECT_EQ(cycle, c.cycle) << c.what;
    const int n = int(items.size());
    // Each pair is compared once, whichever way round: 4 items make 6 calls, and 0 or 1 item makes
    // none.
    EXPECT_EQ(rules.calls, n * (n - 1) / 2) << c.what;
  }
}

TEST(NiVisibilityMatrix, GrowsForALargerGroupAndIsReused) {
  NiVisibilityMatrix matrix(3);
  std::string items = "abcd";
  std::vector<void*> pointers;
  for (char& ch : items) pointers.push_back(&ch);
  Rules rules{{{'a', 'b'}, {'b', 'c'}, {'c', 'd'}}};
  // The letters go in as d, c, b, a.
  std::reverse(pointers.begin(), pointers.end());
  EXPECT_FALSE(matrix.Sort(pointers.data(), 4, Compare, &rules));
  EXPECT_EQ(matrix.GetCapacity(), 4u);
  std::string order;
  for (void* p : pointers) order += *static_cast<char*>(p);
  EXPECT_EQ(order, "abcd");
  // A smaller group afterwards keeps the arrays and sorts on its own row
  // length.
  EXPECT_FALSE(matrix.Sort(pointers.data(), 2, Compare, &rules));
  EXPECT_EQ(matrix.GetCapacity(), 4u);
  // The first two pointers are a and b by now; without their rule, reverse index order would put b
  // first.
  EXPECT_EQ(*static_cast<char*>(pointers[0]), 'a');
}

}  // namespace
