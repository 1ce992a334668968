// Helpers for tests that need files and environment variables: a scratch folder
// of its own per fixture, files written byte for byte, and a portable setenv.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "base/arvex.h"
#include "base/strings.h"

namespace testfiles {

// Sets (or, with an empty value, clears) an environment variable of this process.
inline void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
  std::string assignment = std::string(name) + "=" + value;
  _putenv(assignment.c_str());
#else
  if (*value) setenv(name, value, 1);
  else unsetenv(name);
#endif
}

// Sets an environment variable for its lifetime, then restores the old value
// (an unset variable is unset again).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (old) old_ = old;
    SetEnv(name, value.c_str());
  }
  ~ScopedEnv() { SetEnv(name_.c_str(), had_ ? old_.c_str() : ""); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

// Writes bytes exactly as given (binary mode: no line-end translation).
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path.string();
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fixture with a fresh, uniquely named folder below the system temp folder.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("arvex-") + info->test_suite_name() + "-" + info->name() + "-" +
                       std::to_string(ticks) + "-" + std::to_string(counter++);
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
    dir_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(dir_);
  }

  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Full path of a file in the scratch folder, as the narrow text the library takes.
  std::string PathOf(const char* name) const { return (dir_ / name).string(); }

  // Writes a file into the scratch folder and returns its path.
  std::string Write(const char* name, const std::string& bytes) {
    WriteFile(dir_ / name, bytes);
    return PathOf(name);
  }

  std::filesystem::path dir_;
};

// A scratch folder that is also the current folder while the test runs: failed
// checks write assert.log into the current folder.
class TempCurrentDirTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(saved_);
    TempDirTest::TearDown();
  }

 private:
  std::filesystem::path saved_;
};

// The bytes of a buffer, zero bytes included; a null buffer gives "".
inline std::string Bytes(const BINARY& b) { return b.Buffer ? std::string(b.Buffer, size_t(b.Length())) : std::string(); }

// Checks content and nullness at once: expected nullptr means a null buffer.
inline ::testing::AssertionResult HoldsText(const BINARY& b, const char* expected) {
  if (!expected) {
    if (!b.NotNull()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected a null buffer, got \"" << Bytes(b) << "\"";
  }
  if (!b.NotNull()) return ::testing::AssertionFailure() << "expected \"" << expected << "\", got a null buffer";
  if (Bytes(b) != expected)
    return ::testing::AssertionFailure() << "expected \"" << expected << "\", got \"" << Bytes(b) << "\"";
  if (b.Buffer[b.StrLen] != 0) return ::testing::AssertionFailure() << "no terminator after \"" << Bytes(b) << "\"";
  return ::testing::AssertionSuccess();
}

// Counts the assertion reports made since it was created.
class Reports {
 public:
  Reports() : start_(AssertFailureCount()) {}
  int Count() const { return AssertFailureCount() - start_; }
  // The details of the last report (condition, location, information).
  std::string LastDetails() const { return AssertLastDetails(); }

 private:
  int start_;
};

}  // namespace testfiles
