// The input and output the decoder fuzz targets hand to a decoder: the fuzzer's
// bytes as a member's compressed data, and a sink that only counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "unzip/decoder.h"

class SLICE : public UNZIP::INPUTSOURCE {
 public:
  SLICE(const uint8_t* data, size_t size) : Data(data), Left(size) {}
  size_t Read(uint8_t* buffer, size_t size) override {
    const size_t n = size < Left ? size : Left;
    if (n) std::memcpy(buffer, Data, n);
    Data += n;
    Left -= n;
    return n;
  }

 private:
  const uint8_t* Data;
  size_t Left;
};

class COUNTER : public UNZIP::OUTPUTSINK {
 public:
  bool Write(const uint8_t*, size_t length) override {
    Written += length;
    return true;
  }
  uint64_t Written = 0;
};
