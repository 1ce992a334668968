// Loading and post-processing of setup.cfg, and the value forms.
#include "setupconfig.h"

#include <cstdlib>
#include <cstring>

#include "base/arvex.h"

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

// The table's index of key, letter case ignored.
int FindKey(HASH& table, const char* key) {
  for (int i = 0; i < table.keys.NumItems(); ++i)
    if (StrICmp(table.keys[i].Text(), key) == 0) return i;
  return -1;
}

void RemoveAt(HASH& table, int index) {
  table.keys.DeleteItem(index);
  table.values.DeleteItem(index);
}

}  // namespace

HASH& SetupConfig() {
  static HASH table;
  return table;
}

bool LoadSetupConfig(const char* path) {
  const bool loaded = SetupConfig().Load(path);
  Logit("LoadSetupConfig %s: %s, %d keys\n", path, loaded ? "loaded" : "failed", SetupConfig().keys.NumItems());
  return loaded;
}

void ApplyLanguageAndContinuations(HASH& table, const STRING& suffix) {
  // Language variants: only the running language's survive, under the plain key.
  STRINGARRAY dotted = table.Keys();
  for (int i = 0; i < dotted.NumItems(); ++i) {
    const STRING key(dotted[i].Text());
    if (!key.Find(".")) continue;
    const int index = FindKey(table, key.Text());
    if (index < 0) continue;
    if (EndsWithIgnoringCase(key, suffix)) {
      const STRING plain = key.Left(key.Length() - suffix.Length());
      const STRING value = table.values[index];
      RemoveAt(table, index);
      const int target = FindKey(table, plain.Text());
      if (target >= 0) table.values[target] = value;
      else table[plain.Text()] = value;
    } else {
      RemoveAt(table, index);
    }
  }
  // Continuations: Key_0 ... Key_11 appended to Key, in number order.
  STRINGARRAY plain = table.Keys();
  for (int i = 0; i < plain.NumItems(); ++i) {
    const STRING key(plain[i].Text());
    if (key.Find("_")) continue;
    for (int n = 0; n < CONTINUATIONS; ++n) {
      STRING part;
      part.Format("%s_%d", key.Text(), n);
      const int index = FindKey(table, part.Text());
      if (index < 0) continue;
      const STRING value = table.values[index];
      RemoveAt(table, index);
      const int base = FindKey(table, key.Text());
      if (base >= 0) table.values[base].Append(value);
    }
  }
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

std::vector<STRING> List(HASH& table, const char* key) { return ItemsOf(Text(table, key)); }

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

std::vector<STRING> ItemsOf(const STRING& text) {
  std::vector<STRING> items;
  const char* p = text.Text();
  while (*p) {
    const char* end = std::strchr(p, '|');
    const int length = end ? int(end - p) : int(std::strlen(p));
    if (length > 0) {
      STRING item("");
      item.Append(p, length);
      items.push_back(item);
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
