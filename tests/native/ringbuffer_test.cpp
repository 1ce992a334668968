// RINGBUFFER: reads up to a delimiter, the reset when it runs empty, the
// writer's wait for room, and one writer with several readers that must not
// lose or duplicate a byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/ringbuffer.h"

namespace {

std::string ReadText(RINGBUFFER& buffer, int32_t maximum, int timeout, const char* until = nullptr) {
  std::string text(size_t(maximum), '\0');
  int32_t length = maximum;
  buffer.Read(&text[0], &length, timeout, until);
  text.resize(size_t(length));
  return text;
}

TEST(RingBuffer, ReadsUpToAndIncludingTheDelimiter) {
  RINGBUFFER buffer(64);
  ASSERT_TRUE(buffer.Write("250 OK\n220 next", 15));
  EXPECT_EQ(ReadText(buffer, 100, 0, "\n"), "250 OK\n");
  EXPECT_EQ(ReadText(buffer, 3, 0, "\n"), "220");  // the length ends it first
  EXPECT_EQ(ReadText(buffer, 100, 0, "\r\n"), " next");  // no delimiter: everything there is
  EXPECT_EQ(buffer.Count(), 0);
}

TEST(RingBuffer, EmptyBufferGivesNothingAtOnceOrAfterTheTimeout) {
  RINGBUFFER buffer(16);
  for (int timeout : {0, -1, 50}) {
    int32_t length = 10;
    char bytes[10];
    EXPECT_FALSE(buffer.Read(bytes, &length, timeout)) << timeout;
    EXPECT_EQ(length, 0) << timeout;
  }
}

TEST(RingBuffer, ReadThatEmptiesItStartsOverAndWrapsCorrectly) {
  RINGBUFFER buffer(8);
  ASSERT_TRUE(buffer.Write("abcdef", 6));
  EXPECT_EQ(ReadText(buffer, 4, 0), "abcd");
  ASSERT_TRUE(buffer.Write("ghij", 4));  // crosses the end of the array
  EXPECT_EQ(buffer.Count(), 6);
  EXPECT_EQ(ReadText(buffer, 100, 0), "efghij");
  ASSERT_TRUE(buffer.Write("12345678", 8));  // emptied: the whole room again
  EXPECT_EQ(ReadText(buffer, 100, 0), "12345678");
}

TEST(RingBuffer, WriterWaitsForRoomUnlessItFitsExactly) {
  RINGBUFFER buffer(8);
  ASSERT_TRUE(buffer.Write("1234", 4));
  ASSERT_TRUE(buffer.Write("5678", 4));  // exactly the free room
  std::atomic<bool> written{false};
  std::thread writer([&] {
    buffer.Write("9", 1);  // one byte more: waits for a reader
    written = true;
  });
  OSYS::Sleep(300);
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadText(buffer, 2, 0), "12");
  writer.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(ReadText(buffer, 100, 0), "3456789");
}

TEST(RingBuffer, WriteLongerThanTheBufferGoesInParts) {
  RINGBUFFER buffer(16);
  std::string sent;
  for (int i = 0; i < 100; ++i) sent += char('a' + i % 26);
  std::string received;
  std::thread reader([&] {
    while (received.size() < sent.size()) received += ReadText(buffer, 7, 200);
  });
  EXPECT_TRUE(buffer.Write(sent.data(), int32_t(sent.size())));
  reader.join();
  EXPECT_EQ(received, sent);
}

TEST(RingBuffer, OneWriterSeveralReadersLoseAndDuplicateNothing) {
  RINGBUFFER buffer(1024);
  constexpr int LINES = 3000;
  std::atomic<bool> done{false};
  std::vector<std::vector<std::string>> lines(3);
  std::vector<std::thread> readers;
  for (auto& mine : lines)
    readers.emplace_back([&buffer, &done, &mine] {
      for (;;) {
        const std::string line = ReadText(buffer, 64, 20, "\n");
        if (!line.empty()) mine.push_back(line);
        else if (done && buffer.Count() == 0) break;
      }
    });
  for (int i = 0; i < LINES; ++i) {
    char line[16];
    std::snprintf(line, sizeof(line), "%08d\n", i);
    ASSERT_TRUE(buffer.Write(line, 9));  // the buffer fills: the writer waits now and then
  }
  done = true;
  for (std::thread& reader : readers) reader.join();

  std::set<std::string> seen;
  size_t total = 0;
  for (const auto& mine : lines)
    for (const std::string& line : mine) {
      EXPECT_EQ(line.size(), 9u) << line;  // whole lines only: each read ends at a line feed
      EXPECT_TRUE(seen.insert(line).second) << "twice: " << line;
      ++total;
    }
  EXPECT_EQ(total, size_t(LINES));
  EXPECT_EQ(seen.size(), size_t(LINES));
}

}  // namespace
