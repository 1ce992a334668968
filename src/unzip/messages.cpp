// The engine's diagnostics and the process-wide member table.
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "base/format.h"
#include "unzip/engine.h"

namespace UNZIP {

namespace {

MESSAGESINK Sink = nullptr;
void* SinkContext = nullptr;

}  // namespace

const char* const ADVICE_TEXT =
    "  (please check that you have transferred or created the zipfile in the\n"
    "  appropriate BINARY mode and that you have compiled unzip properly)\n";

MEMBERTABLE& MemberTable() {
  static MEMBERTABLE table;
  return table;
}

void SetMessageSink(MESSAGESINK sink, void* context) {
  Sink = sink;
  SinkContext = context;
}

void Say(int stream, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::vector<char> text = FormatWholeV(format, arguments);
  va_end(arguments);
  if (Sink) {
    Sink(stream, text.data(), SinkContext);
  } else {
    // A window program's streams may lead nowhere; then the text is simply lost.
    std::fputs(text.data(), stream == 1 ? stdout : stderr);
  }
}

}  // namespace UNZIP
