// STRINGARRAY, a string list with a line-file reader, and HASH, the sorted
// case-insensitive key-value table with its file reader.
#pragma once

#include "base/dynarray.h"
#include "base/strings.h"

// Compare flags of STRINGARRAY.
constexpr int COMPARE_NUMERIC = 0x01;
constexpr int COMPARE_NOCASE = 0x10;

class STRINGARRAY : public DYNARRAY<STRING> {
 public:
  explicit STRINGARRAY(int maxItems = 64);
  STRINGARRAY(const STRING& source, const char* delimiters, int maxItems = 64);
  STRINGARRAY(const DYNARRAY<STRING>& other);

  int Compare(const STRING& a, const STRING& b, int flags) const override;

  // Inserts the file's lines before the present items; returns how many.
  int Load(const char* path, bool unescape);

 private:
  void SetTypeName(const char* name);
};

class HASH {
 public:
  int Handle;
  STRINGARRAY keys;
  STRINGARRAY values;
  bool LockTable;
  STRING KeyText;

  HASH();
  explicit HASH(const STRING& text);
  HASH(const HASH& other);
  HASH& operator=(const HASH& other);
  virtual ~HASH();

  // The value of name, added with a null value when missing.
  STRING& operator[](const char* name);
  int IndexOf(const char* name);
  bool Exists(const char* name) { return IndexOf(name) != -1; }
  bool Remove(const char* name);
  STRINGARRAY Keys();
  bool Load(const char* path);

 private:
  void Parse(const STRING& text);
  void Sort(const STRING* rowKeys, const STRING* rowValues, int count);
};
