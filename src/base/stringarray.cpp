// STRINGARRAY: splitting, comparison and the line-list file reader.
#include "base/stringarray.h"

#include <cstring>

#include "base/filename.h"

namespace {

constexpr int LINE_PIECE = 32766;

}  // namespace

template class DYNARRAY<STRING>;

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
    char piece[LINE_PIECE];
    STRING line;
    line.Make(0, "");
    bool eof = false;
    while (!eof) {
      // One piece: up to LINE_PIECE bytes, ending early after a line feed. The
      // count is kept apart from the text, so that a zero byte inside a line
      // loses the rest of the piece's text but never its line feed.
      int got = 0;
      for (int c; got < LINE_PIECE && (c = std::getc(stream)) != EOF;) {
        piece[got++] = char(c);
        if (c == '\n') break;
      }
      eof = got == 0;
      const bool ended = got > 0 && piece[got - 1] == '\n';
      const int text = int(strnlen(piece, size_t(ended ? got - 1 : got)));
      if (text > 0) line.AppendBytes(piece, text);
      if (!ended && !(eof && line.StrLen > 0)) continue;
      Insert(lines++, unescape ? STRING(line.Unescape(false)) : line);
      line.Make(0, "");
    }
    std::fclose(stream);
  }
  Logit("STRINGARRAY::Load returns %d, %s\n", lines, OSYS::GetErrorText(OSYS::LASTERROR).Text());
  return lines;
}
