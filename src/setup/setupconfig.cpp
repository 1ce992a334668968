// Loading and post-processing of setup.cfg, and the value forms.
#include "setupconfig.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/arvex.h"
#include "base/markedtext.h"

namespace {

constexpr int CONTINUATIONS = 12;

// Keys whose default is not the empty text.
struct KEYDEFAULT {
  const char* Key;
  const char* Value;
};
const KEYDEFAULT DEFAULTS[] = {
    {"DesktopIcon", "1"},
    {"WaitLimit", "120"},
};

const char* DefaultOf(const char* key) {
  for (const KEYDEFAULT& entry : DEFAULTS)
    if (StrICmp(entry.Key, key) == 0) return entry.Value;
  return "";
}

bool EndsWithIgnoringCase(const STRING& text, const STRING& suffix) {
  const int length = text.Length();
  const int tail = suffix.Length();
  return tail > 0 && length >= tail && StrICmp(text.Text() + length - tail, suffix.Text()) == 0;
}

// The table's index of key, letter case ignored. One lock for the scan, not
// one per key: on Windows each is a system call, and every key read scans.
int FindKey(HASH& table, const char* key) {
  table.keys.Obtain();
  int index = -1;
  for (int i = 0; i < table.keys.ItemCount && index < 0; ++i)
    if (StrICmp(table.keys.ppItems[i]->Text(), key) == 0) index = i;
  table.keys.Release();
  return index;
}

// A key as StrICmp compares it: ASCII letters folded.
STRING Folded(const char* key) {
  STRING folded(key);
  for (int i = 0; i < folded.Length(); ++i)
    if (folded.Buffer[i] >= 'a' && folded.Buffer[i] <= 'z') folded.Buffer[i] = char(folded.Buffer[i] - 32);
  return folded;
}

// FNV-1a over the folded key's bytes.
uint32_t HashOf(const STRING& folded) {
  uint32_t hash = 2166136261u;
  for (int i = 0; i < folded.Length(); ++i) hash = (hash ^ uint8_t(folded.Buffer[i])) * 16777619u;
  return hash;
}

// The table's rows while the language and continuation passes run. A lookup
// goes through an index by folded key instead of a scan, and the table is
// written back once at the end: a large setup.cfg loads in linear time.
class ROWS {
 public:
  struct ROW {
    STRING Key;
    STRING Value;
    bool Live;
    bool Added;
    int Next;  // the next row of the same key, -1 after the last
  };
  std::vector<ROW> Rows;
  size_t Loaded;  // the table's own rows come first, the added ones after them

  explicit ROWS(HASH& table) {
    const int count = table.keys.NumItems();
    Loaded = size_t(count);
    table.keys.Obtain();
    Rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i) Rows.push_back({*table.keys.ppItems[i], *table.values.ppItems[i], true, false, -1});
    table.keys.Release();
    for (int i = 0; i < count; ++i) Link(Folded(Rows[size_t(i)].Key.Text()), i);
  }

  // The first live row of key, as a scan of the table would find it; -1 when none.
  int Find(const STRING& folded) const {
    const int group = GroupOf(folded);
    return group < 0 ? -1 : Groups[size_t(group)].First;
  }

  // Removes the row Find returned: always the first live one of its key.
  void RemoveFirst(const STRING& folded) {
    GROUP& group = Groups[size_t(GroupOf(folded))];
    Rows[size_t(group.First)].Live = false;
    group.First = Rows[size_t(group.First)].Next;
    if (group.First < 0) group.Last = -1;
  }

  void Add(const STRING& key, const STRING& value) {
    Rows.push_back({key, value, true, true, -1});
    Link(Folded(key.Text()), int(Rows.size()) - 1);
  }

  // Live rows in the order the table kept: an added key goes where a sorted
  // insertion would put it (none of its spelling was live when it was added).
  // The table's own rows come sorted and the added ones are few: those are
  // sorted by insertion and merged in, each before the rows of its key.
  void WriteTo(HASH& table) const {
    const int rows = int(Rows.size());
    const ROW** added = new const ROW*[rows > 0 ? rows : 1];
    int addedCount = 0;
    for (int i = int(Loaded); i < rows; ++i) {
      if (!Rows[size_t(i)].Live) continue;
      added[addedCount++] = &Rows[size_t(i)];
      for (int k = addedCount - 1; k > 0 && StrICmp(added[k - 1]->Key.Text(), added[k]->Key.Text()) > 0; --k) {
        const ROW* held = added[k - 1];
        added[k - 1] = added[k];
        added[k] = held;
      }
    }
    STRING* keys = new STRING[rows > 0 ? rows : 1];
    STRING* values = new STRING[rows > 0 ? rows : 1];
    int count = 0;
    int next = 0;
    auto keep = [&](const ROW* row) {
      keys[count] = row->Key;
      values[count++] = row->Value;
    };
    for (int i = 0; i < int(Loaded); ++i) {
      if (!Rows[size_t(i)].Live) continue;
      while (next < addedCount && StrICmp(added[next]->Key.Text(), Rows[size_t(i)].Key.Text()) <= 0) keep(added[next++]);
      keep(&Rows[size_t(i)]);
    }
    while (next < addedCount) keep(added[next++]);
    table.keys.Assign(keys, nullptr, count);
    table.values.Assign(values, nullptr, count);
    delete[] added;
    delete[] keys;
    delete[] values;
  }

 private:
  // The live rows of one key, in table order.
  struct GROUP {
    STRING Folded;
    int First;
    int Last;
  };
  std::vector<GROUP> Groups;
  // Open addressing: a group's index plus one, 0 for a free slot; never more than half full.
  std::vector<int> Slots;

  size_t SlotOf(const STRING& folded) const {
    const size_t mask = Slots.size() - 1;
    size_t slot = HashOf(folded) & mask;
    while (Slots[slot] != 0 && std::strcmp(Groups[size_t(Slots[slot] - 1)].Folded.Text(), folded.Text()) != 0)
      slot = (slot + 1) & mask;
    return slot;
  }

  int GroupOf(const STRING& folded) const {
    if (Slots.empty()) return -1;
    return Slots[SlotOf(folded)] - 1;
  }

  void Grow() {
    Slots.assign(Slots.empty() ? 64 : Slots.size() * 2, 0);
    for (size_t i = 0; i < Groups.size(); ++i) Slots[SlotOf(Groups[i].Folded)] = int(i) + 1;
  }

  // Appends row to its key's group, making the group when it is the first.
  void Link(const STRING& folded, int row) {
    if (2 * (Groups.size() + 1) > Slots.size()) Grow();
    const size_t slot = SlotOf(folded);
    if (Slots[slot] == 0) {
      Groups.push_back({folded, -1, -1});
      Slots[slot] = int(Groups.size());
    }
    GROUP& group = Groups[size_t(Slots[slot] - 1)];
    if (group.Last >= 0) Rows[size_t(group.Last)].Next = row;
    else group.First = row;
    group.Last = row;
  }
};

}  // namespace

HASH& SetupConfig() {
  static HASH table;
  return table;
}

namespace {

// A setup.cfg saved as UTF-8 or UTF-16 with its mark is read in Windows-1252,
// its line ends as a text-mode read leaves them; one with a character that
// Windows-1252 lacks is refused, never misread.
bool LoadMarkedConfig(const char* path, const BINARY& bytes) {
  STRING text;
  int line = 0;
  if (!MARKEDTEXT::Decode(bytes, text, line)) {
    Logit("LoadSetupConfig %s: line %d holds a character without a Windows-1252 form or a malformed one\n", path, line);
    return false;
  }
  // In place: the text only ever gets shorter.
  int length = 0;
  for (int i = 0; i < text.Length(); ++i)
    if (!(text.Buffer[i] == '\r' && i + 1 < text.Length() && text.Buffer[i + 1] == '\n')) text.Buffer[length++] = text.Buffer[i];
  text.Truncate(length);
  SetupConfig() = HASH(text);
  return true;
}

// A zero byte never belongs to a Windows-1252 text: such a file is UTF-16
// saved without its mark, and read as text it would lose every key.
bool HoldsZeroByte(const BINARY& bytes) {
  return bytes.Length() > 0 && std::memchr(bytes.Buffer, 0, size_t(bytes.Length())) != nullptr;
}

}  // namespace

bool LoadSetupConfig(const char* path) {
  BINARY bytes;
  const bool read = bytes.Load(path, "rb");
  const bool marked = read && MARKEDTEXT::HasMark(bytes);
  if (read && !marked && HoldsZeroByte(bytes)) {
    Logit("LoadSetupConfig %s: holds zero bytes, UTF-16 without its byte-order mark; save it with the mark\n", path);
    return false;
  }
  const bool loaded = marked ? LoadMarkedConfig(path, bytes) : SetupConfig().Load(path);
  Logit("LoadSetupConfig %s: %s, %d keys\n", path, loaded ? "loaded" : "failed", SetupConfig().keys.NumItems());
  return loaded;
}

void ApplyLanguageAndContinuations(HASH& table, const STRING& suffix) {
  ROWS rows(table);
  // Language variants: only the running language's survive, under the plain key.
  const size_t loaded = rows.Rows.size();
  for (size_t i = 0; i < loaded; ++i) {
    const STRING key = rows.Rows[i].Key;
    if (!key.Find(".")) continue;
    const STRING folded = Folded(key.Text());
    const int index = rows.Find(folded);
    if (index < 0) continue;
    const STRING value = rows.Rows[size_t(index)].Value;
    rows.RemoveFirst(folded);
    if (!EndsWithIgnoringCase(key, suffix)) continue;
    const STRING plain = key.Left(key.Length() - suffix.Length());
    const int target = rows.Find(Folded(plain.Text()));
    if (target >= 0) rows.Rows[size_t(target)].Value = value;
    else rows.Add(plain, value);
  }
  // Continuations: Key_0 ... Key_11 appended to Key, in number order.
  for (size_t i = 0; i < rows.Rows.size(); ++i) {
    if (!rows.Rows[i].Live || rows.Rows[i].Key.Find("_")) continue;
    const STRING base = Folded(rows.Rows[i].Key.Text());
    for (int n = 0; n < CONTINUATIONS; ++n) {
      STRING part = base || "_";
      part.AppendFormat("%d", n);
      const int index = rows.Find(part);
      if (index < 0) continue;
      const STRING value = rows.Rows[size_t(index)].Value;
      rows.RemoveFirst(part);
      rows.Rows[size_t(rows.Find(base))].Value.Append(value);
    }
  }
  rows.WriteTo(table);
}

namespace CONFIG {

bool Present(HASH& table, const char* key) { return FindKey(table, key) >= 0; }

STRING Text(HASH& table, const char* key) {
  int index = FindKey(table, key);
  if (index < 0) {
    table[key];  // a key read is a key known, without a value
    index = FindKey(table, key);
  }
  const STRING& value = table.values[index];
  if (value.IsEmpty()) return STRING(DefaultOf(key));
  return value;
}

int Integer(HASH& table, const char* key) { return IntegerOf(Text(table, key)); }

double Number(HASH& table, const char* key) { return NumberOf(Text(table, key)); }

STRINGARRAY List(HASH& table, const char* key) { return ItemsOf(Text(table, key)); }

int IntegerOf(const STRING& text) {
  const char* p = text.Text();
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > 0x7FFFFFFFLL) value = 0x7FFFFFFFLL;  // saturate instead of wrapping
  }
  return int(negative ? -value : value);
}

double NumberOf(const STRING& text) {
  const char* p = text.Text();
  double value = 0;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
  if (*p == '.') {
    double scale = 0.1;
    for (++p; *p >= '0' && *p <= '9'; ++p, scale /= 10) value += (*p - '0') * scale;
  }
  return negative ? -value : value;
}

STRINGARRAY ItemsOf(const STRING& text) {
  STRINGARRAY items;
  const char* p = text.Text();
  while (*p) {
    const char* end = std::strchr(p, '|');
    const int length = end ? int(end - p) : int(std::strlen(p));
    if (length > 0) {
      STRING item("");
      item.Append(p, length);
      items.Add(item);
    }
    if (!end) break;
    p = end + 1;
  }
  return items;
}

STRING Trimmed(const STRING& text) {
  const char* begin = text.Text();
  while (*begin == ' ' || *begin == '\t') ++begin;
  STRING result(begin);
  while (result.Length() > 0 && (result.Buffer[result.StrLen - 1] == ' ' || result.Buffer[result.StrLen - 1] == '\t'))
    result.Truncate(result.StrLen - 1);
  return result;
}

STRING Field(const STRING& record, int index) {
  const char* p = record.Text();
  for (int i = 0; i < index; ++i) {
    p = std::strchr(p, ';');
    if (!p) return STRING("");
    ++p;
  }
  const char* end = std::strchr(p, ';');
  STRING field("");
  field.Append(p, end ? int(end - p) : int(std::strlen(p)));
  return field;
}

}  // namespace CONFIG
