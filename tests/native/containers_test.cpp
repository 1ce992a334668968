// DYNARRAY, STRINGARRAY and HASH: positions and bounds, locking, splitting,
// the line-list file reader and the key-value format of setup.cfg.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/stringarray.h"
#include "testfiles.h"

using testfiles::Bytes;
using testfiles::HoldsText;
using testfiles::Reports;

namespace {

// Copies the items as byte strings, so zero bytes inside an item are compared too.
std::vector<std::string> Items(DYNARRAY<STRING>& array) {
  std::vector<std::string> items;
  for (int i = 0; i < array.NumItems(); ++i) items.push_back(Bytes(array[i]));
  return items;
}

// Builds the STRING from BINARY with an explicit length, so embedded zero bytes survive.
STRING FromBytes(const std::string& bytes) { return STRING(BINARY(bytes.data(), int(bytes.size()))); }

using Lines = std::vector<std::string>;

// ---- DYNARRAY

TEST(DynArray, InsertPositions) {
  // Insert accepts positions 0 through the count; inserting at the count appends. Any other
  // position is reported once and changes nothing.
  DYNARRAY<STRING> array(4);
  EXPECT_EQ(0, array.Add(STRING("b")));
  EXPECT_EQ(1, array.Add(STRING("d")));
  EXPECT_TRUE(array.Insert(0, STRING("a")));
  EXPECT_TRUE(array.Insert(2, STRING("c")));
  EXPECT_TRUE(array.Insert(array.NumItems(), STRING("e")));  // at the count: appends
  EXPECT_EQ((Lines{"a", "b", "c", "d", "e"}), Items(array));

  for (int bad : {array.NumItems() + 1, -1}) {
    SCOPED_TRACE(bad);
    Reports reports;
    EXPECT_FALSE(array.Insert(bad, STRING("x")));
    EXPECT_EQ(1, reports.Count());
    EXPECT_EQ((Lines{"a", "b", "c", "d", "e"}), Items(array));
  }
}

TEST(DynArray, GrowsByTheGrowStep) {
  // Two slots to start, growing by 3 when full: MaxItems after each Add runs 2, 2, 5, 5, 5, 8, and
  // so on.
  DYNARRAY<STRING> array(2, 3);
  std::vector<int> slots;
  for (int i = 0; i < 9; ++i) {
    array.Add(STRING(i));
    slots.push_back(array.MaxItems);
  }
  EXPECT_EQ((std::vector<int>{2, 2, 5, 5, 5, 8, 8, 8, 11}), slots);
  EXPECT_EQ((Lines{"0", "1", "2", "3", "4", "5", "6", "7", "8"}), Items(array));

  // With no step given, 3 slots grow to 6 when the fourth item is added.
  DYNARRAY<STRING> defaultStep(3);  // the grow step defaults to the slot count
  for (int i = 0; i < 4; ++i) defaultStep.Add(STRING(i));
  EXPECT_EQ(6, defaultStep.MaxItems);
}

// Past a few grow steps the slots grow by a share of themselves: adding many
// items one by one copies the slot table a few dozen times, not once per step.
TEST(DynArray, GrowthAcrossManyItemsIsGeometric) {
  // Starting from one slot with step 1, 20000 adds must take fewer than 60 regrowths and end below
  // 40000 slots.
  DYNARRAY<STRING> array(1, 1);
  int grows = 0;
  int slots = array.MaxItems;
  const int count = 20000;
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(i, array.Add(STRING(i)));
    if (array.MaxItems != slots) ++grows, slots = array.MaxItems;
  }
  EXPECT_LT(grows, 60);
  EXPECT_LT(array.MaxItems, 2 * count);
  ASSERT_EQ(count, array.NumItems());
  for (int i : {0, 1, 4, 5, 999, count - 1}) EXPECT_EQ(std::to_string(i), Bytes(array[i]));
}

// A table replaced in bulk: in the given order, or as given; empty leaves no items.
TEST(DynArray, AssignCopiesInOrder) {
  // Assign replaces the old items. order[i] names the source item for position i, so {2, 0, 1}
  // gives c, a, b. A null order copies the items as given.
  const STRING items[] = {STRING("a"), STRING("b"), STRING("c")};
  const int order[] = {2, 0, 1};
  DYNARRAY<STRING> array(2, 2);
  array.Add(STRING("old"));
  array.Assign(items, order, 3);
  EXPECT_EQ((Lines{"c", "a", "b"}), Items(array));
  array.Assign(items, nullptr, 3);
  EXPECT_EQ((Lines{"a", "b", "c"}), Items(array));
  array.Assign(items, nullptr, 0);
  EXPECT_EQ(0, array.NumItems());
  EXPECT_EQ(0, array.Add(STRING("next")));
  EXPECT_EQ((Lines{"next"}), Items(array));
}

TEST(DynArray, FullArrayWithoutGrowStepIsReported) {
  // With a grow step of 0, a full array cannot grow: Add returns -1, reports the failure and keeps
  // the items.
  DYNARRAY<STRING> array(1, 0);
  EXPECT_EQ(0, array.Add(STRING("only")));
  Reports reports;
  EXPECT_EQ(-1, array.Add(STRING("more")));
  EXPECT_GE(reports.Count(), 1);
  EXPECT_EQ((Lines{"only"}), Items(array));
}

TEST(DynArray, ItemsKeepTheirCodePage) {
  DYNARRAY<STRING> array(1);
  // The code page of each item is kept by Add and by the copy constructor.
  array.Add(STRING("x", 850));
  EXPECT_EQ(850, array[0].CodePage);
  DYNARRAY<STRING> copy(array);
  EXPECT_EQ(850, copy[0].CodePage);
}

TEST(DynArray, BadIndexYieldsNoItem) {
  DYNARRAY<STRING> array(2);
  array.Add(STRING("a"));
  for (int bad : {1, -1, 100}) {
    SCOPED_TRACE(bad);
    Reports reports;
    // A bad index yields a null item outside the array, reported once per access. Writing to it
    // leaves the array alone, and the next bad access is null again.
    STRING& none = array[bad];
    EXPECT_EQ(1, reports.Count());
    EXPECT_FALSE(none.NotNull());
    none = "written";  // harmless
    EXPECT_EQ((Lines{"a"}), Items(array));
    EXPECT_FALSE(array[bad].NotNull());
  }
}

TEST(DynArray, DeleteAndSwap) {
  DYNARRAY<STRING> array(8);
  for (const char* s : {"a", "b", "c", "d"}) array.Add(STRING(s));

  // Deleting shifts the later items down and sets the freed last slot to nullptr.
  EXPECT_TRUE(array.DeleteItem(1));
  EXPECT_EQ((Lines{"a", "c", "d"}), Items(array));
  EXPECT_EQ(nullptr, array.ppItems[3]);  // the freed slot is cleared
  EXPECT_TRUE(array.DeleteItem(2));
  EXPECT_EQ((Lines{"a", "c"}), Items(array));

  for (int bad : {2, -1}) {
    SCOPED_TRACE(bad);
    Reports reports;
    EXPECT_FALSE(array.DeleteItem(bad));
    EXPECT_EQ(1, reports.Count());
    EXPECT_EQ((Lines{"a", "c"}), Items(array));
  }

  EXPECT_TRUE(array.Swap(0, 1));
  EXPECT_EQ((Lines{"c", "a"}), Items(array));
  EXPECT_TRUE(array.Swap(1, 1));
  EXPECT_EQ((Lines{"c", "a"}), Items(array));
  struct Case {
    int pos1, pos2, reports;
  };
  // A bad Swap is reported once per bad position, so 5 and -5 give two reports.
  for (const Case& c : {Case{0, 2, 1}, Case{-1, 0, 1}, Case{5, -5, 2}}) {
    SCOPED_TRACE(std::to_string(c.pos1) + "<->" + std::to_string(c.pos2));
    Reports reports;
    EXPECT_FALSE(array.Swap(c.pos1, c.pos2));
    EXPECT_EQ(c.reports, reports.Count());
    EXPECT_EQ((Lines{"c", "a"}), Items(array));
  }
}

TEST(DynArray, ClearThenAdd) {
  DYNARRAY<STRING> array(4, 5);
  for (int i = 0; i < 3; ++i) array.Add(STRING(i));
  // Clear frees the slots, so MaxItems drops to 0. The next Add then allocates the grow step of 5,
  // not the first size of 4.
  array.Clear();
  EXPECT_EQ(0, array.NumItems());
  EXPECT_EQ(0, array.MaxItems);
  Reports reports;
  EXPECT_FALSE(array[0].NotNull());
  EXPECT_EQ(1, reports.Count());
  EXPECT_EQ(0, array.Add(STRING("again")));
  EXPECT_EQ(5, array.MaxItems);
  EXPECT_EQ((Lines{"again"}), Items(array));
  array.Clear();
  array.Clear();
  EXPECT_EQ(0, array.NumItems());
}

TEST(DynArray, CopiesAreDeep) {
  STRINGARRAY source;
  for (const char* s : {"one", "two", "three"}) source.Add(STRING(s));

  // The copy constructor makes independent items but leaves TypeName empty. Assignment keeps the
  // target's own name.
  DYNARRAY<STRING> copy(source);
  EXPECT_EQ((Lines{"one", "two", "three"}), Items(copy));
  EXPECT_STREQ("", copy.TypeName);
  copy[0] = "changed";
  copy.Add(STRING("four"));
  EXPECT_EQ((Lines{"one", "two", "three"}), Items(source));

  STRINGARRAY assigned;
  assigned.Add(STRING("old"));
  assigned = source;
  EXPECT_EQ((Lines{"one", "two", "three"}), Items(assigned));
  EXPECT_STREQ("STRINGARRAY", assigned.TypeName);  // assignment keeps the target's name
  assigned.Add(STRING("four"));
  EXPECT_EQ(3, source.NumItems());

  // Self-assignment keeps all four items.
  assigned = assigned;
  EXPECT_EQ(4, assigned.NumItems());

  STRINGARRAY empty;
  assigned = empty;
  EXPECT_EQ(0, assigned.NumItems());
  EXPECT_EQ(0, assigned.Add(STRING("after")));  // an emptied copy still grows
}

TEST(DynArray, BaseHasNoCompareRule) {
  DYNARRAY<STRING> array(1);
  Reports reports;
  // The base DYNARRAY has no compare rule: Compare reports the call and returns 0.
  EXPECT_EQ(0, array.Compare(STRING("a"), STRING("b"), 0));
  EXPECT_EQ(1, reports.Count());
}

TEST(DynArray, ConcurrentAddsAreNotLost) {
  // 4 threads each add 300 items. All 1200 must arrive, and each thread's items must keep their
  // own order.
  STRINGARRAY array(4);
  constexpr int THREADS = 4, EACH = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([&array, t] {
      for (int i = 0; i < EACH; ++i) {
        STRING item;
        item.Format("%d-%d", t, i);
        array.Add(item);
      }
    });
  for (std::thread& t : threads) t.join();
  ASSERT_EQ(THREADS * EACH, array.NumItems());
  std::vector<int> next(THREADS, 0);
  for (int i = 0; i < array.NumItems(); ++i) {
    int t = -1, n = -1;
    ASSERT_EQ(2, std::sscanf(array[i].Text(), "%d-%d", &t, &n)) << array[i].Text();
    ASSERT_EQ(next[t]++, n);  // each thread's items in its own order
  }
}

TEST(DynArray, ObtainHoldsOffOtherThreads) {
  STRINGARRAY array;
  // The lock is recursive: the other thread's Add waits until the owner has released as many times
  // as it obtained. The sleeps give it time to run if it weren't blocked.
  ASSERT_TRUE(array.Obtain());
  ASSERT_TRUE(array.Obtain());  // recursive for the owner
  array.Add(STRING("owner"));   // operations inside the held lock
  std::atomic<bool> added{false};
  std::thread other([&] {
    array.Add(STRING("other"));
    added = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(added.load());
  array.Release();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(added.load());  // still held once
  array.Release();
  other.join();
  EXPECT_TRUE(added.load());
  EXPECT_EQ((Lines{"owner", "other"}), Items(array));
}

// ---- STRINGARRAY

TEST(StringArray, Split) {
  struct Case {
    const char* text;
    const char* delimiters;
    Lines items;
  };
  // Each delimiter character splits, so n delimiters give n + 1 items. A trailing delimiter gives
  // an empty last item and empty text gives one empty item; none of the items is null.
  const Case cases[] = {
      {"a|b|", "|", {"a", "b", ""}},     {"", "|", {""}},
      {"abc", "|", {"abc"}},             {"a,b;c", ",;", {"a", "b", "c"}},
      {"||", "|", {"", "", ""}},         {"line1\nline2\n", "\n", {"line1", "line2", ""}},
      {"|x", "|", {"", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " by " + c.delimiters);
    STRINGARRAY array(STRING(c.text), c.delimiters);
    EXPECT_EQ(c.items, Items(array));
    for (int i = 0; i < array.NumItems(); ++i) EXPECT_TRUE(array[i].NotNull());
  }
  // A zero byte is not a delimiter and stays in its item.
  STRINGARRAY zero(FromBytes(std::string("a\0b|c", 5)), "|");
  EXPECT_EQ((Lines{std::string("a\0b", 3), "c"}), Items(zero));

  Reports reports;
  // A null STRING is reported and gives no items at all.
  STRINGARRAY none(STRING(), "|");
  EXPECT_EQ(1, reports.Count());
  EXPECT_EQ(0, none.NumItems());
}

TEST(StringArray, CompareFlags) {
  struct Case {
    const char* a;
    const char* b;
    int flags;
    int sign;
  };
  // The plain compare is case-sensitive and puts "ABC" before "abc". COMPARE_NUMERIC compares the
  // leading numbers, so "10" > "9" and "7x" equals "7y".
  const Case cases[] = {
      {"10", "9", COMPARE_NUMERIC, 1},  {"10", "9", 0, -1},           {"10", "9", COMPARE_NOCASE, -1},
      {"abc", "ABD", COMPARE_NOCASE, -1}, {"ABC", "abc", COMPARE_NOCASE, 0}, {"ABC", "abc", 0, -1},
      {"abc", "abc", 0, 0},              {"7x", "7y", COMPARE_NUMERIC, 0},
      {"10", "9", COMPARE_NUMERIC | COMPARE_NOCASE, 1}, {"", "a", 0, -1},
  };
  STRINGARRAY array;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b + " flags " + std::to_string(c.flags));
    const int result = array.Compare(STRING(c.a), STRING(c.b), c.flags);
    EXPECT_EQ(c.sign, (result > 0) - (result < 0));
  }
}

class StringArrayLoad : public testfiles::TempDirTest {};

TEST_F(StringArrayLoad, LineRules) {
  struct Case {
    const char* what;
    std::string content;
    Lines items;
  };
  const std::string long40000(40000, 'x');
  const std::string piece(32766, 'p');
  // Lines end at LF and a CR before it is dropped. A final line without LF still counts, while a
  // final LF adds no empty line. Lines longer than 32766 bytes are joined back into one item. A
  // zero byte ends the content of its line.
  const Case cases[] = {
      {"last line without line feed", "a\nb", {"a", "b"}},
      {"final line feed", "a\nb\n", {"a", "b"}},
      {"empty middle line", "a\n\nb\n", {"a", "", "b"}},
      {"trailing empty line", "a\n\n", {"a", ""}},
      {"only a line feed", "\n", {""}},
      {"two line feeds", "\n\n", {"", ""}},
      {"empty file", "", {}},
      {"one line", "only", {"only"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"long line joined", long40000 + "\ny", {long40000, "y"}},
      {"exactly one piece", piece + "\nz\n", {piece, "z"}},
      {"one piece and a byte", piece + "q", {piece + "q"}},
      {"exactly two pieces", piece + piece + "\n", {piece + piece}},
      {"zero byte cuts the rest of its line", std::string("ab\0cd\nnext\n", 11), {"ab", "next"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("lines.txt", c.content);
    STRINGARRAY array;
    // Load returns the number of lines it read.
    EXPECT_EQ(int(c.items.size()), array.Load(path.c_str(), false));
    EXPECT_EQ(c.items, Items(array));
  }
}

TEST_F(StringArrayLoad, UnescapeFlag) {
  const std::string path = Write("escaped.txt", "a\\tb\nc\\\\d\n\\x41\n\\0\n");
  STRINGARRAY raw;
  EXPECT_EQ(4, raw.Load(path.c_str(), false));
  EXPECT_EQ((Lines{"a\\tb", "c\\\\d", "\\x41", "\\0"}), Items(raw));

  STRINGARRAY decoded;
  Reports reports;
  // With unescaping, \t, \\, \x41 and \0 are decoded. An unknown escape such as \q is reported
  // once and leaves only the letter.
  EXPECT_EQ(4, decoded.Load(path.c_str(), true));
  EXPECT_EQ((Lines{"a\tb", "c\\d", "A", std::string(1, '\0')}), Items(decoded));
  EXPECT_EQ(0, reports.Count());

  const std::string bad = Write("bad.txt", "x\\qy\nok\n");
  STRINGARRAY strict;
  EXPECT_EQ(2, strict.Load(bad.c_str(), true));
  EXPECT_EQ(1, reports.Count());
  EXPECT_EQ((Lines{"xqy", "ok"}), Items(strict));
}

TEST_F(StringArrayLoad, LinesGoBeforeExistingItems) {
  const std::string path = Write("new.txt", "n1\nn2\n");
  STRINGARRAY array;
  array.Add(STRING("old1"));
  array.Add(STRING("old2"));
  // Loaded lines go before the existing items. A missing file returns 0 and changes nothing.
  EXPECT_EQ(2, array.Load(path.c_str(), false));
  EXPECT_EQ((Lines{"n1", "n2", "old1", "old2"}), Items(array));

  EXPECT_EQ(0, array.Load(PathOf("missing.txt").c_str(), false));
  EXPECT_EQ(4, array.NumItems());
}

// ---- HASH: the key-value format

TEST(HashFormat, OrderAndCaseOfKeys) {
  // Keys are sorted without regard to case and keep their file order among equals: "a" comes
  // before "A", then "B". Lookup also ignores case, so "A" finds the first occurrence.
  HASH table(STRING("a=1\nB=2\nA=3"));
  EXPECT_EQ((Lines{"a", "A", "B"}), Items(table.keys));
  EXPECT_EQ((Lines{"1", "3", "2"}), Items(table.values));
  EXPECT_TRUE(HoldsText(table["a"], "1"));
  EXPECT_TRUE(HoldsText(table["A"], "1"));  // the first occurrence wins
  EXPECT_TRUE(HoldsText(table["b"], "2"));
  EXPECT_EQ(0, table.IndexOf("A"));
  EXPECT_EQ(2, table.IndexOf("b"));
  EXPECT_EQ(-1, table.IndexOf("c"));
  EXPECT_TRUE(table.Exists("B"));
  EXPECT_FALSE(table.Exists("c"));
  EXPECT_EQ(3, table.keys.NumItems());  // IndexOf and Exists add nothing
  EXPECT_STREQ("HASH-KEYS", table.keys.TypeName);
  EXPECT_STREQ("HASH-VALUES", table.values.TypeName);
}

TEST(HashFormat, LineKinds) {
  struct Case {
    const char* what;
    std::string line;
    const char* key;  // nullptr: the line makes no entry
    std::string value;
    int reports;
  };
  // A line splits at its first '='. A value of "=" followed by a closed {{...}} is decoded as
  // base64; if unclosed, the text is kept. Escapes are decoded in the value. '#' directly before a
  // word with '=' makes an entry, "#word" is reported, and "# ...", "#" alone and "//" lines are
  // comments. Blank lines and lines without '=' are reported; an empty line is not.
  const Case cases[] = {
      {"second = belongs to the value", "x==y", "x", "=y", 0},
      {"braces without == are text", "x={{QUJD}}", "x", "{{QUJD}}", 0},
      {"base64 value", "x=={{QUJD}}", "x", "ABC", 0},
      {"base64 with padding", "x=={{QUI=}}", "x", "AB", 0},
      {"base64 zero bytes", "x=={{AAAA}}", "x", std::string(3, '\0'), 0},
      {"empty base64", "x=={{}}", "x", "", 0},
      {"unclosed base64", "x=={{QUJD}", "x", "={{QUJD}", 0},
      {"more = in value", "x=a=b", "x", "a=b", 0},
      {"blanks belong to key and value", " k = v ", " k ", " v ", 0},
      {"empty value", "Key=", "Key", "", 0},
      {"empty key", "=v", "", "v", 0},
      {"escape", "x=a\\tb", "x", "a\tb", 0},
      {"escaped backslash", "x=C:\\\\dir", "x", "C:\\dir", 0},
      {"bad escape", "x=\\P", "x", "P", 1},
      {"number sign entry", "#Other=1", "#Other", "1", 0},
      {"number sign word", "#word", nullptr, "", 1},
      {"comment", "# word", nullptr, "", 0},
      {"comment with =", "# a=b", nullptr, "", 0},
      {"lone number sign", "#", nullptr, "", 0},
      {"slashes", "// c=1", nullptr, "", 0},
      {"blank line", "   ", nullptr, "", 1},
      {"empty line", "", nullptr, "", 0},
      {"no equals sign", "noequals", nullptr, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reports reports;
    HASH table(FromBytes(c.line));
    EXPECT_EQ(c.reports, reports.Count());
    // ASSERT, so the index 0 checks below run only when an entry was made.
    ASSERT_EQ(c.key ? 1 : 0, table.keys.NumItems());
    ASSERT_EQ(table.keys.NumItems(), table.values.NumItems());
    if (c.key) {
      EXPECT_TRUE(HoldsText(table.keys[0], c.key));
      EXPECT_TRUE(table.values[0].NotNull());
      EXPECT_EQ(c.value, Bytes(table.values[0]));
    }
  }
}

TEST(HashFormat, HandleAndKeyLines) {
  // #Handle and #KEY are matched in any case and set Handle and KeyText instead of becoming keys.
  // "#key2" stays an ordinary key.
  HASH table(STRING("#Handle=42\n#KEY=secret\nx=1\n#key2=k"));
  EXPECT_EQ(42, table.Handle);
  EXPECT_TRUE(HoldsText(table.KeyText, "secret"));
  EXPECT_EQ((Lines{"#key2", "x"}), Items(table.keys));

  // A base64 #handle value is decoded and then read as a number.
  HASH encoded(STRING("#handle=={{NDI=}}"));  // base64 of "42"
  EXPECT_EQ(42, encoded.Handle);
  EXPECT_EQ(0, encoded.keys.NumItems());

  HASH plain(STRING("x=1"));
  EXPECT_EQ(0, plain.Handle);
  EXPECT_FALSE(plain.KeyText.NotNull());
}

TEST(HashFormat, SortIsStableOverManyKeys) {
  // Keys in scrambled order and mixed case, each key several times; values
  // count the lines, so equal keys must keep increasing values.
  std::string text;
  // A fixed linear congruential sequence, so the scrambled keys are the same on every run.
  unsigned seed = 12345;
  for (int line = 0; line < 400; ++line) {
    seed = seed * 1103515245u + 12345u;
    std::string key = "key" + std::to_string((seed >> 8) % 60);
    if (seed & 0x10000) key[0] = 'K';
    if (seed & 0x20000) key[2] = 'Y';
    text += key + "=" + std::to_string(line) + "\n";
  }
  HASH table(STRING(text.c_str()));
  ASSERT_EQ(400, table.keys.NumItems());
  // Neighbouring keys must never decrease under StrICmp. Where they are equal, the line numbers in
  // their values must rise, which shows the sort is stable.
  for (int i = 1; i < table.keys.NumItems(); ++i) {
    const int order = StrICmp(table.keys[i - 1].Text(), table.keys[i].Text());
    ASSERT_LE(order, 0) << table.keys[i - 1].Text() << " before " << table.keys[i].Text();
    if (order == 0) {
      ASSERT_LT(table.values[i - 1].atoi(), table.values[i].atoi()) << table.keys[i].Text();
    }
  }
}

TEST(HashFormat, EmptyTextsGiveEmptyTables) {
  for (const STRING& text : {STRING(), STRING(""), STRING("\n\n"), STRING("// only a comment")}) {
    HASH table(text);
    EXPECT_EQ(0, table.keys.NumItems());
    EXPECT_EQ(0, table.values.NumItems());
    // Even an empty table accepts new keys and finds them in any case.
    table["k"] = "v";
    EXPECT_STREQ("v", table["K"].Text());
  }
}

TEST(HashLookup, MissingKeyIsAddedInOrderWithNullValue) {
  HASH table(STRING("b=1\nd=2"));
  // A missing key is inserted at its sorted place with a null value.
  STRING& added = table["c"];
  EXPECT_FALSE(added.NotNull());
  EXPECT_EQ((Lines{"b", "c", "d"}), Items(table.keys));
  EXPECT_EQ(3, table.values.NumItems());

  table["C"] = "3";  // the same key, whatever the case
  EXPECT_EQ(3, table.keys.NumItems());
  EXPECT_TRUE(HoldsText(table["c"], "3"));

  table["E"];
  table["a"];
  // The empty key sorts first, and "E" sorts after "d" because case is ignored.
  table[""];
  EXPECT_EQ((Lines{"", "a", "b", "c", "d", "E"}), Items(table.keys));
  EXPECT_EQ((Lines{"", "", "1", "3", "2", ""}), Items(table.values));
  EXPECT_TRUE(HoldsText(table["d"], "2"));

  // The usual way to read an optional setting.
  STRING value = table["Missing"];
  // Default fills the null value that a missing key yields.
  value.Default(STRING("fallback"));
  EXPECT_TRUE(HoldsText(value, "fallback"));
}

TEST(HashLookup, LockedTableReportsMissingKeys) {
  HASH table(STRING("known=1"));
  // With LockTable set, a missing key is reported with its name in the details, but it is still
  // added.
  table.LockTable = true;
  Reports reports;
  EXPECT_TRUE(HoldsText(table["known"], "1"));
  EXPECT_EQ(0, reports.Count());
  EXPECT_FALSE(table["unknown"].NotNull());
  EXPECT_EQ(1, reports.Count());
  EXPECT_NE(std::string::npos, reports.LastDetails().find("unknown"));
  EXPECT_TRUE(table.Exists("unknown"));  // still added
}

TEST(HashLookup, RemoveKeysAndCopies) {
  HASH table(STRING("k=1\nK=2\nm=3"));
  // Remove deletes the first case-insensitive match, here "k", and returns false when no key
  // matches.
  EXPECT_TRUE(table.Remove("K"));  // the first of the two
  EXPECT_EQ((Lines{"K", "m"}), Items(table.keys));
  EXPECT_EQ((Lines{"2", "3"}), Items(table.values));
  EXPECT_FALSE(table.Remove("zz"));
  EXPECT_TRUE(HoldsText(table["m"], "3"));

  // Keys() returns a copy: changing it leaves the table's keys alone.
  STRINGARRAY keys = table.Keys();
  EXPECT_EQ((Lines{"K", "m"}), Items(keys));
  keys.Add(STRING("extra"));
  keys[0] = "changed";
  EXPECT_EQ((Lines{"K", "m"}), Items(table.keys));

  table.Handle = 7;
  table.KeyText = "key";
  table.LockTable = true;
  // Copy construction and assignment both carry Handle, KeyText and LockTable along with the
  // entries.
  HASH copy(table);
  HASH assigned;
  assigned["old"] = "x";
  assigned = table;
  for (HASH* h : {&copy, &assigned}) {
    EXPECT_EQ(7, h->Handle);
    EXPECT_TRUE(HoldsText(h->KeyText, "key"));
    EXPECT_TRUE(h->LockTable);
    EXPECT_EQ((Lines{"K", "m"}), Items(h->keys));
    EXPECT_EQ((Lines{"2", "3"}), Items(h->values));
  }
  copy.LockTable = false;
  copy["new"] = "n";
  EXPECT_FALSE(table.Exists("new"));

  EXPECT_TRUE(table.Remove("k"));
  EXPECT_TRUE(table.Remove("M"));
  EXPECT_EQ(0, table.keys.NumItems());
  EXPECT_EQ(0, table.values.NumItems());
}

TEST(HashLookup, ConcurrentLookupsOfDistinctKeys) {
  // 4 threads add 150 keys each next to "shared", giving 601 keys. Keys and values must stay
  // paired and the keys sorted.
  HASH table(STRING("shared=s"));
  constexpr int THREADS = 4, EACH = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([&table, t] {
      for (int i = 0; i < EACH; ++i) {
        STRING key;
        key.Format("t%d-%d", t, i);
        table[key.Text()] = key;
        EXPECT_TRUE(HoldsText(table["shared"], "s"));
      }
    });
  for (std::thread& t : threads) t.join();
  ASSERT_EQ(THREADS * EACH + 1, table.keys.NumItems());
  ASSERT_EQ(table.keys.NumItems(), table.values.NumItems());
  for (int i = 0; i < table.keys.NumItems(); ++i) {
    if (table.keys[i] == "shared") continue;
    EXPECT_TRUE(table.keys[i] == table.values[i]) << table.keys[i].Text();
    if (i > 0) {
      EXPECT_LE(StrICmp(table.keys[i - 1].Text(), table.keys[i].Text()), 0);
    }
  }
}

// ---- HASH::Load

class HashLoad : public testfiles::TempDirTest {};

TEST_F(HashLoad, ReadsTextModeAndReplacesTheTable) {
  // Load reads in text mode, so CR LF lines give clean values. It replaces the old entries and
  // clears LockTable.
  const std::string path = Write("setup.cfg", "Title=My Setup\r\n#Handle=3\r\n#Key=k1\r\nPath=C:\\\\App\r\n");
  HASH table(STRING("old=1"));
  table.LockTable = true;
  ASSERT_TRUE(table.Load(path.c_str()));
  EXPECT_EQ((Lines{"Path", "Title"}), Items(table.keys));
  EXPECT_EQ((Lines{"C:\\App", "My Setup"}), Items(table.values));
  EXPECT_EQ(3, table.Handle);
  EXPECT_TRUE(HoldsText(table.KeyText, "k1"));
  EXPECT_FALSE(table.LockTable);
}

TEST_F(HashLoad, MissingFileKeepsTheOldTable) {
  HASH table(STRING("#Handle=5\n#Key=k\na=1"));
  // A missing file returns false and keeps the entries, the handle and the key text.
  EXPECT_FALSE(table.Load(PathOf("missing.cfg").c_str()));
  EXPECT_EQ((Lines{"a"}), Items(table.keys));
  EXPECT_EQ(5, table.Handle);
  EXPECT_TRUE(HoldsText(table.KeyText, "k"));
}

TEST_F(HashLoad, KeyTextSurvivesAFileWithoutOne) {
  HASH table(STRING("#Key=first\n#Handle=9\na=1"));
  // KeyText survives a file that has no #Key line, while Handle falls back to 0 on each load.
  ASSERT_TRUE(table.Load(Write("nokey.cfg", "b=2\n").c_str()));
  EXPECT_TRUE(HoldsText(table.KeyText, "first"));
  EXPECT_EQ(0, table.Handle);  // the handle is the new file's
  EXPECT_EQ((Lines{"b"}), Items(table.keys));

  ASSERT_TRUE(table.Load(Write("key.cfg", "#Key=second\n").c_str()));
  EXPECT_TRUE(HoldsText(table.KeyText, "second"));
  EXPECT_EQ(0, table.keys.NumItems());

  ASSERT_TRUE(table.Load(Write("empty.cfg", "").c_str()));
  EXPECT_TRUE(HoldsText(table.KeyText, "second"));
}

// Eight lines are reported: no '=', "#word", "\q", a one-digit "\x", the megabyte line without
// '=', '=' after a zero byte, the blank line and the backslashes. Load still returns true and
// keeps the good lines, including the megabyte value.
TEST_F(HashLoad, MalformedFileKeepsTheGoodLines) {
  const std::string megabyte(1 << 20, 'm');
  std::string content;
  content += "good1=yes\n";
  content += "line without equals sign\n";        // reported
  content += "#word\n";                           // reported
  content += "bad=a\\qb\n";                       // reported, stored as aqb
  content += "hex=\\x4\n";                        // reported (one digit)
  content += "trunc=={{QUJ\n";                    // not closed: plain text
  content += "short=={{QUJ}}\n";                  // incomplete quad: empty
  content += megabyte + "\n";                     // reported
  content += "big=" + megabyte + "\n";
  content += std::string("zero=a\0b\n", 9);       // the zero byte is kept
  content += std::string("k\0ey=1\n", 7);         // "=" after a zero byte: reported
  content += "   \n";                             // reported
  content += "\\\\\\\\\n";                        // reported
  content += "good2=ok";
  const std::string path = Write("setup.cfg", content);

  Reports reports;
  HASH table;
  ASSERT_TRUE(table.Load(path.c_str()));
  EXPECT_EQ(8, reports.Count());
  EXPECT_EQ((Lines{"bad", "big", "good1", "good2", "hex", "short", "trunc", "zero"}), Items(table.keys));
  EXPECT_TRUE(HoldsText(table["good1"], "yes"));
  EXPECT_TRUE(HoldsText(table["good2"], "ok"));
  EXPECT_TRUE(HoldsText(table["bad"], "aqb"));
  EXPECT_EQ(1, table["hex"].Length());
  EXPECT_TRUE(HoldsText(table["trunc"], "={{QUJ"));
  EXPECT_TRUE(HoldsText(table["short"], ""));
  EXPECT_EQ(megabyte, Bytes(table["big"]));
  EXPECT_EQ(std::string("a\0b", 3), Bytes(table["zero"]));
}

}  // namespace
