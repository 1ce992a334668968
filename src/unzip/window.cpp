// The output window shared by the decompressors.
#include "unzip/decoder.h"

namespace UNZIP {

OUTPUTWINDOW::OUTPUTWINDOW(OUTPUTSINK& sink) : Sink(sink) {}

bool OUTPUTWINDOW::Flush() {
  if (Used == 0) return WriteOk;
  CrcValue = Crc32Update(CrcValue, Bytes, Used);
  if (WriteOk && !Sink.Write(Bytes, Used)) WriteOk = false;
  Flushed += Used;
  Used = 0;
  return WriteOk;
}

}  // namespace UNZIP
