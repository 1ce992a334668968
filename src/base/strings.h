// BINARY, STRING and WSTRING: the byte buffer, the 8-bit text type and UTF-16 text.
// Null (no buffer) and empty (a buffer of zero bytes) are distinct; comparisons
// fold ASCII letters only; positions are byte offsets, -1 meaning not found.
#pragma once

#include <cstdint>

constexpr uint32_t STRINGFLAG_DYNABLOCK = 0x02;
constexpr uint32_t STRINGFLAG_WIDE = 0x10;
constexpr int STRING_DEFAULT_BLOCK = 96;
constexpr int CODEPAGE_WINDOWS1252 = 1252;

// Null-text policy: what an absent text pointer becomes before it reaches the C library.
const char* NullText(const char* p, const char* label);

// The 96-byte buffer pool; released once by the application frame at the end.
void* StringPoolAlloc(int size);
void StringPoolFree(void* buffer, int size);
void StringPoolShutdown();

class BINARY {
 public:
  char* Buffer;
  int32_t StrLen;
  int32_t BufLen;
  int32_t BlockSize;
  uint32_t Flags;

  explicit BINARY(int blockSize = 0);
  BINARY(const void* bytes, int count, int blockSize = 0);
  BINARY(const BINARY& other);
  BINARY& operator=(const BINARY& other);
  ~BINARY();

  int Length() const { return Buffer ? StrLen : 0; }
  bool NotNull() const { return Buffer != nullptr; }
  bool IsEmpty() const { return !Buffer || StrLen <= 0; }
  bool NotEmpty() const { return !IsEmpty(); }

  char& At(int i);
  char& operator[](int i);

  // Makes room for length bytes; with bytes, replaces the content by them.
  BINARY& Make(int length, const void* bytes = nullptr);
  BINARY& AppendBytes(const void* bytes, int count);
  // Releases the buffer: the object becomes null.
  void Free();

  bool Save(const char* path, const char* mode) const;
  bool Load(const char* path, const char* mode);

 protected:
  int TerminatorSize() const { return (Flags & STRINGFLAG_WIDE) ? 2 : 1; }
  void CopyFrom(const BINARY& other);
};

class STRING : public BINARY {
 public:
  int32_t CodePage;

  STRING();
  STRING(const char* text, int codePage = CODEPAGE_WINDOWS1252);
  explicit STRING(int value);
  explicit STRING(unsigned long value);
  STRING(const STRING& other);
  STRING(const BINARY& other);
  STRING& operator=(const STRING& other);
  STRING& operator=(const char* text);

  // The text for C interfaces: never absent ("" for a null string).
  const char* Text() const { return Buffer ? Buffer : ""; }

  int atoi() const;
  double atof() const;

  int Pos(const char* text, int start = 0) const;
  int iPos(const char* text, int start = 0) const;
  bool Find(const char* text, int* position = nullptr, int start = 0) const;
  bool iFind(const char* text, int* position = nullptr, int start = 0) const;

  STRING& Append(const char* text, int count = -1);
  STRING& Append(const STRING& other);
  STRING& Format(const char* format, ...);
  int AppendFormat(const char* format, ...);
  STRING& Truncate(int newLength);
  STRING& DeleteLeft(int howMany);
  STRING& DeleteRight(int howMany);
  STRING& Delete(int howMany, int pos);
  STRING& InsertChars(int count, int pos, char ch);
  STRING& Insert(const char* text, int pos);
  STRING& Replace(const char* search, const char* replacement, bool caseSensitive);
  STRING& Strip(char how, const char* characters);
  STRING& ToUpper();
  STRING& ToLower();
  STRING& Default(const STRING& other);

  STRING Mid(int pos, int count = -1) const;
  STRING Left(int n) const { return Mid(0, n); }
  STRING Right(int n) const;
  STRING Token(int index, const char* delimiters, int flags = 0) const;
  STRING Line(int index, int flags = 0) const { return Token(index, "\n", flags); }

  STRING ToHex() const;
  BINARY FromHex() const;
  STRING EncodeBase64(bool lines) const;
  STRING DecodeBase64() const;
  BINARY Unescape(bool lenient) const;

 private:
  bool PointsIntoSelf(const char* text) const;
};

// Token flag: a token that does not exist comes back empty instead of null.
constexpr int TOKEN_EMPTYNOTNULL = 0x10000;

bool operator==(const STRING& a, const char* b);
bool operator==(const STRING& a, const STRING& b);
bool operator!=(const STRING& a, const char* b);
bool operator!=(const STRING& a, const STRING& b);
bool operator<(const STRING& a, const STRING& b);
bool operator>(const STRING& a, const STRING& b);

STRING operator||(const STRING& a, const char* b);
STRING operator||(const STRING& a, const STRING& b);
STRING operator||(const char* a, const STRING& b);

// Case-insensitive comparison folding ASCII letters only; bytes from 0x80 by value.
int StrICmp(const char* a, const char* b);

// UTF-16 text converted from 8-bit text, for system interfaces that need it.
class WSTRING : public BINARY {
 public:
  WSTRING(const char* text, int length = -1, int codePage = CODEPAGE_WINDOWS1252);
  virtual ~WSTRING();
  const uint16_t* Units() const { return reinterpret_cast<const uint16_t*>(Buffer); }
  int UnitCount() const { return Length() / 2; }
};
