// Method 0: the compressed bytes are the member's bytes; they pass through the
// window so that they are written in whole-window pieces and feed the CRC.
#include "unzip/decoder.h"

namespace UNZIP {

int Store(INPUTSOURCE& input, OUTPUTWINDOW& output) {
  for (;;) {
    const size_t room = WINDOW_SIZE - output.Fill();
    const size_t got = input.Read(output.Window() + output.Fill(), room);
    if (got == 0) break;
    output.Commit(got);
    if (!output.Ok()) return DECODE_WRITEERROR;
  }
  return output.Flush() ? DECODE_OK : DECODE_WRITEERROR;
}

}  // namespace UNZIP
