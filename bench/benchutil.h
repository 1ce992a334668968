// Small helpers the benchmark programs share: file loading, a wall clock and
// the best-of-several-passes measurement.
#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace BENCH {

inline std::vector<uint8_t> LoadFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    std::exit(2);
  }
  std::fseek(f, 0, SEEK_END);
  std::vector<uint8_t> data(size_t(std::ftell(f)));
  std::fseek(f, 0, SEEK_SET);
  if (std::fread(data.data(), 1, data.size(), f) != data.size()) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(2);
  }
  std::fclose(f);
  return data;
}

inline double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU time of the calling thread: on a shared machine, other processes'
// work does not count against the code measured (their cache traffic still does).
inline double CpuNow() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

// The fastest of at least minPasses runs of pass() in thread CPU time, going
// on until minSeconds have been spent: the least disturbed run is the closest to the code's cost.
template <class PASS>
double BestSeconds(PASS&& pass, int minPasses, double minSeconds) {
  double best = 1e30, spent = 0;
  for (int i = 0; i < minPasses || spent < minSeconds; ++i) {
    const double start = CpuNow();
    pass();
    const double t = CpuNow() - start;
    spent += t;
    if (t < best) best = t;
  }
  return best;
}

inline double MBps(double bytes, double seconds) { return bytes / 1e6 / seconds; }

}  // namespace BENCH
