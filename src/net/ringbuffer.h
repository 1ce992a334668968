// RINGBUFFER: the byte queue between a device's reader thread, which writes
// what it receives, and the device's readers. One writer and any number of
// readers on other threads; readers may wait for data and stop at the first
// byte of a given set; a writer waits while the buffer is full.
#pragma once

#include <cstdint>

#include "base/osys.h"

class RINGBUFFER {
 public:
  explicit RINGBUFFER(int32_t size);
  ~RINGBUFFER();
  RINGBUFFER(const RINGBUFFER&) = delete;
  RINGBUFFER& operator=(const RINGBUFFER&) = delete;

  // Stores the bytes, waiting while there is no room; false without a buffer.
  bool Write(const void* bytes, int32_t length);
  // Reads up to *length bytes (then the count read), waiting up to timeout ms
  // for data when there is none (0 or less: not at all); with until, stops
  // after the first byte that is in that zero-terminated set. True when at
  // least one byte was read.
  bool Read(void* bytes, int32_t* length, int timeout, const char* until = nullptr);
  // Bytes available.
  int32_t Count();

 private:
  MUTEXSEM Lock;
  EVENTSEM DataAvailable;
  uint8_t* Data;
  int32_t WriteCount = 0;  // bytes written since the buffer was last empty
  int32_t ReadCount = 0;   // bytes read since then
  int32_t Size;
};
