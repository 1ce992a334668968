// STRINGARRAY: splitting, comparison and the line-list file reader.
#include "stringarray.h"

#include <cstring>

#include "filename.h"

namespace {

constexpr int LINE_PIECE = 32766;

}  // namespace

STRINGARRAY::STRINGARRAY(int maxItems) : DYNARRAY<STRING>(maxItems, 64) { SetTypeName("STRINGARRAY"); }

STRINGARRAY::STRINGARRAY(const STRING& source, const char* delimiters, int maxItems)
    : DYNARRAY<STRING>(maxItems, 64) {
  SetTypeName("STRINGARRAY");
  if (!ARVEXASSERT(source.NotNull(), "source.NotNull()") || source.Buffer == nullptr) return;
  const char* text = source.Buffer;
  const int length = source.StrLen;
  int start = 0;
  for (int i = 0; i <= length; ++i) {
    if (i < length && !(text[i] && delimiters && std::strchr(delimiters, text[i]))) continue;
    STRING item;
    item.Make(i - start, text + start);
    Add(item);
    start = i + 1;
  }
}

STRINGARRAY::STRINGARRAY(const DYNARRAY<STRING>& other) : DYNARRAY<STRING>(other) {}

void STRINGARRAY::SetTypeName(const char* name) {
  std::memset(TypeName, 0, sizeof(TypeName));
  std::strncpy(TypeName, name, sizeof(TypeName) - 1);
}

int STRINGARRAY::Compare(const STRING& a, const STRING& b, int flags) const {
  if (flags & COMPARE_NUMERIC) return a.atoi() - b.atoi();
  if (flags & COMPARE_NOCASE) return StrICmp(a.Text(), b.Text());
  return std::strcmp(a.Text(), b.Text());
}

int STRINGARRAY::Load(const char* path, bool unescape) {
  Logit("STRINGARRAY::Load %s (%d bytes)\n", path, int(FILENAME(path).GetSize()));
  int lines = 0;
  FILE* stream = FILENAME::fsopen(path, "r");
  if (stream) {
    char piece[LINE_PIECE + 1];
    STRING line;
    line.Make(0, "");
    bool eof = false;
    while (!eof) {
      eof = std::fgets(piece, sizeof(piece), stream) == nullptr;
      const int got = eof ? 0 : int(std::strlen(piece));
      const bool ended = got > 0 && piece[got - 1] == '\n';
      if (got > 0) line.AppendBytes(piece, ended ? got - 1 : got);
      if (!ended && !(eof && line.StrLen > 0)) continue;
      Insert(lines++, unescape ? STRING(line.Unescape(false)) : line);
      line.Make(0, "");
    }
    std::fclose(stream);
  }
  Logit("STRINGARRAY::Load returns %d, %s\n", lines, OSYS::GetErrorText(OSYS::LASTERROR).Text());
  return lines;
}
