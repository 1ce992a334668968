// Extracts an arbitrary file as an archive into a scratch folder, then lists
// it: no input may crash the reader, hang it, or write outside that folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "unzip/unzip.h"

namespace {

void Discard(int, const char*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool prepared = false;
  if (!prepared) {
    UNZIP::SetMessageSink(Discard, nullptr);
    prepared = true;
  }
  FILE* file = std::fopen("input.zip", "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  std::error_code ignored;
  std::filesystem::remove_all("out", ignored);
  std::filesystem::create_directory("out", ignored);
  char program[] = "unzip", quiet[] = "-qq", archive[] = "input.zip", folder[] = "-d", out[] = "out/dest",
       verbose[] = "-v";
  char* extract[] = {program, quiet, archive, folder, out};
  UnzipMain(5, extract);
  char* list[] = {program, verbose, archive};
  UNZIP::MemberTable().Clear();
  UnzipMain(3, list);
  // Anything beside the scratch folder and the input came from a hostile name.
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name != "out" && name != "input.zip" && name != "corpus" && name.rfind("crash-", 0) != 0 &&
        name.rfind("leak-", 0) != 0 && name.rfind("timeout-", 0) != 0 && name.rfind("oom-", 0) != 0)
      __builtin_trap();
  }
  for (const auto& entry : std::filesystem::directory_iterator("out"))
    if (entry.path().filename() != "dest") __builtin_trap();
  return 0;
}
