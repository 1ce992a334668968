// The input and output the decoder fuzz targets hand to a decoder: the fuzzer's
// bytes as a member's compressed data, and a sink that only counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "unzip/decoder.h"

class COUNTER : public UNZIP::OUTPUTSINK {
 public:
  bool Write(const uint8_t*, size_t length) override {
    Written += length;
    return true;
  }
  uint64_t Written = 0;
};
