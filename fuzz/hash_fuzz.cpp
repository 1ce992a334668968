// Feeds arbitrary bytes to the key-value parser and walks the table it built:
// no input may crash it, leave keys and values unpaired, or break the order.
// Then the setup's post-processing of such a table: afterwards a dotted key
// is left only where a variant had a dot before the suffix too ("a.b.de"
// gives "a.b"), and a continuation key stands beside its base key only when
// the file held it more than once (each number joins one line).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/arvex.h"
#include "base/stringarray.h"
#include "setupconfig.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  AssertSetQuiet(true);
  AssertSetLogFile(false);
  return 0;
}

namespace {

// How many rows of the table have this key, letter case ignored.
int RowsOf(HASH& table, const char* key) {
  int rows = 0;
  for (int i = 0; i < table.keys.NumItems(); ++i)
    if (StrICmp(table.keys[i].Text(), key) == 0) ++rows;
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HASH table{STRING(BINARY(data, int(size)))};
  if (table.keys.NumItems() != table.values.NumItems()) std::abort();
  for (int i = 1; i < table.keys.NumItems(); ++i)
    if (StrICmp(table.keys[i - 1].Text(), table.keys[i].Text()) > 0) std::abort();
  for (int i = 0; i < table.keys.NumItems(); ++i) {
    const STRING key = table.keys[i];
    if (table.IndexOf(key.Text()) < 0) std::abort();
    (void)table[key.Text()].Length();
  }
  const int before = table.keys.NumItems();
  table["missing\nkey"];
  if (table.keys.NumItems() != before + 1 || table["missing\nkey"].NotNull()) std::abort();

  HASH loaded{STRING(BINARY(data, int(size)))};
  ApplyLanguageAndContinuations(table, STRING(".de"));
  if (table.keys.NumItems() != table.values.NumItems()) std::abort();
  for (int i = 0; i < table.keys.NumItems(); ++i) {
    const STRING key = table.keys[i];
    if (key.Find(".") && RowsOf(loaded, (key || ".de").Text()) == 0) std::abort();
    if (key.Find("_")) continue;
    for (int n = 0; n < 12; ++n) {
      STRING part;
      part.Format("%s_%d", key.Text(), n);
      if (CONFIG::Present(table, part.Text()) && RowsOf(loaded, part.Text()) < 2) std::abort();
    }
    (void)CONFIG::Integer(table, key.Text());
    (void)CONFIG::List(table, key.Text());
  }
  return 0;
}
