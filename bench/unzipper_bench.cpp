// Extraction through UNZIPPER as the setup does it: construct (the listing),
// then GetFirst/GetNext and one Extract per member. Run on archives of
// different member counts, it shows whether the cost per member stays flat.
//   unzipper_bench OUTDIR [--passes N] ARCHIVE...
// Each pass extracts into an emptied OUTDIR/out; the fastest pass counts.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/strings.h"
#include "benchutil.h"
#include "unzip/unzipper.h"

namespace fs = std::filesystem;

namespace {

struct RESULT {
  std::string Archive;
  size_t Members = 0;
  uint64_t Bytes = 0;
  double List = 1e30, Extract = 1e30;  // best seconds
};

// The library's spelling of a folder: backslashes.
std::string WindowsForm(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

bool Pass(const std::string& archive, const fs::path& out, RESULT& r) {
  std::error_code ec;
  fs::remove_all(out, ec);
  fs::create_directories(out);
  const STRING folder(WindowsForm(out.string()).c_str());
  const double start = BENCH::Now();
  UNZIPPER unzipper(STRING(archive.c_str()), STRING(""), STRING(""));
  const double listed = BENCH::Now();
  if (unzipper.Status() != 0) {
    std::fprintf(stderr, "%s: listing status %d\n", archive.c_str(), unzipper.Status());
    return false;
  }
  STRING name;
  size_t members = 0;
  for (unzipper.GetFirst(name); name.NotEmpty(); unzipper.GetNext(name), ++members) {
    if (!unzipper.Extract(name, folder)) {
      std::fprintf(stderr, "%s: extracting %s failed\n", archive.c_str(), name.Text());
      return false;
    }
  }
  const double done = BENCH::Now();
  r.Members = members;
  r.Bytes = unzipper.Total();
  r.List = std::min(r.List, listed - start);
  r.Extract = std::min(r.Extract, done - listed);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: unzipper_bench OUTDIR [--passes N] ARCHIVE...\n");
    return 2;
  }
  const fs::path out = fs::path(argv[1]) / "out";
  int passes = 3;
  std::vector<RESULT> results;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--passes") && i + 1 < argc) {
      passes = std::atoi(argv[++i]);
      continue;
    }
    RESULT r;
    r.Archive = argv[i];
    for (int p = 0; p < passes; ++p)
      if (!Pass(r.Archive, out, r)) return 1;
    results.push_back(r);
  }
  std::error_code ec;
  fs::remove_all(out, ec);

  std::printf("UNZIPPER: construct + GetFirst/GetNext + Extract per member, best of %d passes\n\n",
              passes);
  std::printf("%-22s %8s %8s %10s %12s %12s %14s\n", "archive", "members", "MB", "list ms",
              "extract ms", "total ms", "us per member");
  for (const RESULT& r : results) {
    const double total = r.List + r.Extract;
    std::printf("%-22s %8zu %8.1f %10.1f %12.1f %12.1f %14.1f\n",
                fs::path(r.Archive).filename().string().c_str(), r.Members, r.Bytes / 1e6,
                r.List * 1e3, r.Extract * 1e3, total * 1e3, total / r.Members * 1e6);
  }
  for (size_t i = 1; i < results.size(); ++i) {
    const RESULT &a = results[0], &b = results[i];
    std::printf("\n%zu vs %zu members: total time %.2fx for %.1fx the members (limit 12x)\n",
                b.Members, a.Members, (b.List + b.Extract) / (a.List + a.Extract),
                double(b.Members) / a.Members);
  }
  return 0;
}
