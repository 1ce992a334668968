// HASH: the sorted, case-insensitive key-value table and its text format.
#include <cstring>

#include "base/mergesort.h"
#include "base/stringarray.h"

namespace {

constexpr int HASH_SLOTS = 64;

// Comment and blank lines of the key-value format.
bool IsSkippedLine(const STRING& line) {
  if (line.Length() == 0) return true;
  const char* text = line.Buffer;
  if (text[0] == '/' && line.Length() > 1 && text[1] == '/') return true;
  if (text[0] == '#' && line.Length() > 1 && text[1] == ' ') return true;
  return line.Length() == 1 && text[0] == '#';
}

// key==={{base64}} stores the decoded bytes; every other value is unescaped strictly.
STRING DecodeValue(const STRING& value) {
  const int length = value.Length();
  if (length >= 5 && std::memcmp(value.Buffer, "={{", 3) == 0 && std::memcmp(value.Buffer + length - 2, "}}", 2) == 0)
    return value.Mid(3, length - 5).DecodeBase64();
  return STRING(value.Unescape(false));
}

void SetTypeName(STRINGARRAY& array, const char* name) {
  std::memset(array.TypeName, 0, sizeof(array.TypeName));
  std::strncpy(array.TypeName, name, sizeof(array.TypeName) - 1);
}

bool KeyBefore(int a, int b, const void* context) {
  const STRING* keys = static_cast<const STRING*>(context);
  return StrICmp(keys[a].Text(), keys[b].Text()) < 0;
}

// At most one row per line: the rows of a text fit in this many slots.
int LineCount(const STRING& text) {
  int lines = 1;
  for (int i = 0; i < text.Length(); ++i) lines += text.Buffer[i] == '\n';
  return lines;
}

}  // namespace

HASH::HASH() : Handle(0), keys(HASH_SLOTS), values(HASH_SLOTS), LockTable(false) {
  SetTypeName(keys, "HASH-KEYS");
  SetTypeName(values, "HASH-VALUES");
}

HASH::HASH(const STRING& text) : HASH() { Parse(text); }

HASH::HASH(const HASH& other) : HASH() { *this = other; }

HASH& HASH::operator=(const HASH& other) {
  if (this == &other) return *this;
  Handle = other.Handle;
  keys = other.keys;
  values = other.values;
  LockTable = other.LockTable;
  KeyText = other.KeyText;
  return *this;
}

HASH::~HASH() = default;

// Lines are split and the rows sorted in plain arrays, then stored under one
// lock each: a lock per row made large files slow where a lock is a system call.
void HASH::Parse(const STRING& text) {
  const int lines = LineCount(text);
  STRING* rowKeys = new STRING[lines];
  STRING* rowValues = new STRING[lines];
  int count = 0;
  const char* start = text.Buffer;
  const char* const end = text.Buffer ? text.Buffer + text.StrLen : nullptr;
  for (const char* p = start; start; ++p) {
    if (p < end && *p != '\n') continue;
    STRING line;
    line.Make(int(p - start), start);
    start = p < end ? p + 1 : nullptr;
    if (IsSkippedLine(line)) continue;
    int equals = -1;
    if (!ARVEXASSERTINFO(line.Find("=", &equals), "item.Find(\"=\")", line.Buffer) || equals < 0) continue;
    STRING key = line.Left(equals);
    STRING value = DecodeValue(line.Mid(equals + 1));
    if (key == "#Handle") Handle = value.atoi();
    else if (key == "#Key") KeyText = value;
    else {
      rowKeys[count] = key;
      rowValues[count++] = value;
    }
  }
  Sort(rowKeys, rowValues, count);
  delete[] rowKeys;
  delete[] rowValues;
}

// Stable: equal keys keep their file order, so lookups find the first occurrence.
// The result is that of an adjacent-exchange sort, in O(n log n) for large files.
void HASH::Sort(const STRING* rowKeys, const STRING* rowValues, int count) {
  int* order = new int[count > 0 ? count : 1];
  IdentityOrder(order, count);
  const bool sorted = StableSort(order, count, KeyBefore, rowKeys);
  ARVEXASSERT(sorted, "sorted");
  keys.Assign(rowKeys, order, count);
  values.Assign(rowValues, order, count);
  delete[] order;
}

STRING& HASH::operator[](const char* name) {
  keys.Obtain();
  const char* wanted = name ? name : "";
  int at = 0;
  int found = -1;
  // The items directly, under the lock held: a lock per item is a system call on Windows.
  for (; at < keys.ItemCount; ++at) {
    const int order = StrICmp(keys.ppItems[at]->Text(), wanted);
    if (order == 0) found = at;
    if (order >= 0) break;
  }
  if (found < 0) {
    ARVEXASSERTINFO(!LockTable, "!this->LockTable", wanted);
    STRING key;
    key.BlockSize = 8;
    key.Make(int(std::strlen(wanted)), wanted);
    keys.Insert(at, key);
    values.Insert(at, STRING());
    found = at;
  }
  STRING& value = values[found];
  keys.Release();
  return value;
}

int HASH::IndexOf(const char* name) {
  keys.Obtain();
  int index = -1;
  for (int i = 0; i < keys.ItemCount && index < 0; ++i)
    if (*keys.ppItems[i] == name) index = i;
  keys.Release();
  return index;
}

bool HASH::Remove(const char* name) {
  keys.Obtain();
  const int index = IndexOf(name);
  if (index >= 0) {
    keys.DeleteItem(index);
    values.DeleteItem(index);
  }
  keys.Release();
  return index >= 0;
}

STRINGARRAY HASH::Keys() { return STRINGARRAY(keys); }

bool HASH::Load(const char* path) {
  Logit("HASH::Load %s\n", path);
  BINARY content;
  const bool ok = content.Load(path, "r");
  if (ok) {
    HASH loaded{STRING(content)};
    if (loaded.KeyText.Buffer == nullptr) loaded.KeyText = KeyText;
    *this = loaded;
  }
  Logit("HASH::Load returns %d, %s\n", int(ok), OSYS::GetErrorText(OSYS::LASTERROR).Text());
  return ok;
}
