// The CRC-32's two paths (tables, carry-less multiplication) against a plain
// bit-at-a-time reference: every length around the block sizes, random
// lengths, starts and split points, and large buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "unzip/crc32.h"
#include "unzip/decoder.h"

namespace {

uint32_t BitwiseCrc(uint32_t crc, const uint8_t* data, size_t length) {
  uint32_t c = ~crc;
  for (size_t i = 0; i < length; ++i) {
    c ^= data[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = uint8_t(random());
  return bytes;
}

class Crc32Path : public ::testing::TestWithParam<UNZIP::CRC32PATH> {
 protected:
  void SetUp() override {
    if (!UNZIP::Crc32PathAvailable(GetParam())) GTEST_SKIP() << "this processor lacks the path";
  }
  uint32_t Crc(uint32_t crc, const uint8_t* data, size_t length) {
    return UNZIP::Crc32UpdateWith(GetParam(), crc, data, length);
  }
};

// Every length up to a few rounds of the widest step, from every start
// within 16 bytes, with a start value that is not the usual one.
TEST_P(Crc32Path, EveryShortLengthAndStart) {
  const std::vector<uint8_t> bytes = RandomBytes(400, 1);
  for (size_t start = 0; start < 16; ++start)
    for (size_t length = 0; start + length <= 300; ++length) {
      SCOPED_TRACE(testing::Message() << "start " << start << ", length " << length);
      const uint32_t seed = 0x12345678u * uint32_t(length + 1);
      ASSERT_EQ(BitwiseCrc(seed, bytes.data() + start, length), Crc(seed, bytes.data() + start, length));
    }
}

// Random lengths, starts and split points: a CRC continued piece by piece is
// the CRC of the whole.
TEST_P(Crc32Path, RandomPiecesEqualTheWhole) {
  const std::vector<uint8_t> bytes = RandomBytes(8192, 2);
  std::mt19937 random(3);
  for (int round = 0; round < 500; ++round) {
    const size_t start = random() % 64;
    const size_t length = random() % (bytes.size() - start);
    const uint8_t* data = bytes.data() + start;
    const uint32_t whole = BitwiseCrc(0, data, length);
    SCOPED_TRACE(testing::Message() << "start " << start << ", length " << length);
    ASSERT_EQ(whole, Crc(0, data, length));
    uint32_t crc = 0;
    size_t done = 0;
    for (int piece = 0; piece < 3; ++piece) {
      const size_t n = random() % (length - done + 1);
      crc = Crc(crc, data + done, n);
      done += n;
    }
    ASSERT_EQ(whole, Crc(crc, data + done, length - done));
  }
}

// Megabytes in one call and in window-sized calls, with an odd start and tail.
TEST_P(Crc32Path, LargeBuffers) {
  const std::vector<uint8_t> bytes = RandomBytes(3 << 20, 4);
  const uint8_t* data = bytes.data() + 5;
  const size_t length = bytes.size() - 12;
  const uint32_t whole = BitwiseCrc(0, data, length);
  EXPECT_EQ(whole, Crc(0, data, length));
  uint32_t crc = 0;
  for (size_t at = 0; at < length; at += UNZIP::WINDOW_SIZE)
    crc = Crc(crc, data + at, std::min<size_t>(UNZIP::WINDOW_SIZE, length - at));
  EXPECT_EQ(whole, crc);
  // All zeros and all ones: nothing cancels by chance in random data.
  for (uint8_t fill : {uint8_t(0), uint8_t(0xFF)}) {
    const std::vector<uint8_t> same(100000, fill);
    EXPECT_EQ(BitwiseCrc(0, same.data(), same.size()), Crc(0, same.data(), same.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, Crc32Path, ::testing::Values(UNZIP::CRC32_TABLES, UNZIP::CRC32_CLMUL),
                         [](const testing::TestParamInfo<UNZIP::CRC32PATH>& info) {
                           return std::string(info.param == UNZIP::CRC32_TABLES ? "Tables" : "Clmul");
                         });

// What every caller gets: the same values, by whichever path the processor takes.
TEST(Crc32, DefaultPathMatchesTheReference) {
  const std::vector<uint8_t> bytes = RandomBytes(70000, 5);
  for (size_t length : {size_t(0), size_t(1), size_t(127), size_t(128), size_t(4099), bytes.size()})
    EXPECT_EQ(BitwiseCrc(0, bytes.data(), length), UNZIP::Crc32Update(0, bytes.data(), length)) << length;
}

}  // namespace
