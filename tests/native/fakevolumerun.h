// An archive extracted into a folder through a fake volume, as the tests of
// the volume's faults and of files in use run it, and what they look at after.
#pragma once

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "unzip/engine.h"
#include "unzip/volume.h"

namespace fakevolume {

// The library's spelling of a path: backslashes.
inline std::string WindowsForm(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

inline std::set<std::string> NamesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

struct RUN {
  int Status = -1;
  bool Scheduled = false;  // a member waits for the restart
  std::string Messages;
};

inline void Capture(int, const char* text, void* context) { *static_cast<std::string*>(context) += text; }

// The whole archive into folder, quietly, its messages kept.
inline RUN Extract(UNZIP::FAKEVOLUME& volume, const std::filesystem::path& folder, const std::string& archive) {
  RUN run;
  UNZIP::ENGINE engine(&volume);
  engine.Options.Quiet = 2;
  engine.Mapper.Options.Quiet = true;
  if (engine.Mapper.SetRoot(STRING(WindowsForm(folder.string()).c_str())) != 0) return run;
  UNZIP::SetMessageSink(Capture, &run.Messages);
  bool noEndRecord = false;
  run.Status = engine.ProcessArchive(STRING(WindowsForm(archive).c_str()), &noEndRecord);
  UNZIP::SetMessageSink(nullptr, nullptr);
  run.Scheduled = engine.Scheduled;
  return run;
}

}  // namespace fakevolume
