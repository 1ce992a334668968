// Loading setup.cfg as the setup does it: the file read and sorted, then the
// language and continuation passes. Made files of growing key counts show
// whether the time per key stays flat.
//   setupconfig_bench OUTDIR [--passes N] KEYS...
// Each key count gets a file of its own in OUTDIR; the fastest pass counts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "benchutil.h"
#include "setupconfig.h"

namespace {

// The demo's usual keys, then extra keys of every kind the passes handle:
// plain ones, language variants (ours and another's) and continuations.
std::string MakeConfig(int keys) {
  std::string text = "AppName=Demo\nAppVersion=1.0\nIniKey=Demo\nInstallPath=Demo\nWelcomeMsg=Hello\n";
  for (int i = 0; i < keys; ++i) {
    const std::string key = "Extra" + std::to_string(i / 4);
    switch (i % 4) {
      case 0: text += key + "=value " + std::to_string(i) + "\n"; break;
      case 1: text += key + ".de=Wert " + std::to_string(i) + "\n"; break;
      case 2: text += key + ".fr=valeur " + std::to_string(i) + "\n"; break;
      default: text += key + "_0= and more\n"; break;
    }
  }
  return text;
}

double LoadOnce(const std::string& path, int& keys) {
  const double start = BENCH::Now();
  if (!LoadSetupConfig(path.c_str())) {
    std::fprintf(stderr, "%s: not loaded\n", path.c_str());
    std::exit(2);
  }
  ApplyLanguageAndContinuations(SetupConfig(), STRING(".de"));
  const double done = BENCH::Now() - start;
  keys = SetupConfig().keys.NumItems();
  return done;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: setupconfig_bench OUTDIR [--passes N] KEYS...\n");
    return 2;
  }
  const std::string out = argv[1];
  int passes = 5;
  std::vector<int> counts;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--passes") == 0 && i + 1 < argc) passes = std::atoi(argv[++i]);
    else counts.push_back(std::atoi(argv[i]));
  }
  std::printf("setup.cfg loading (read, sort, language and continuation passes), best of %d\n", passes);
  std::printf("%10s %10s %12s %14s\n", "keys", "kept", "seconds", "us per key");
  for (int count : counts) {
    const std::string path = out + "/setupconfig-" + std::to_string(count) + ".cfg";
    const std::string text = MakeConfig(count);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size()) return 2;
    std::fclose(file);
    double best = 1e30;
    int kept = 0;
    for (int pass = 0; pass < passes; ++pass) best = std::min(best, LoadOnce(path, kept));
    std::printf("%10d %10d %12.4f %14.3f\n", count, kept, best, best * 1e6 / count);
  }
  return 0;
}
