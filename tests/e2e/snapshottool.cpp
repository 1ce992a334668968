// snapshot.exe: saves the machine's files and registry values to a file and
// compares two such files, for scripts that prove a run left nothing behind.
//
//   snapshot save FILE
//   snapshot compare BEFORE AFTER
//
// compare prints one line per difference, or "no difference". What a
// relocated uninstaller leaves in TEMP and has marked for deletion at the
// next restart (the pending renames of the session manager) is summed up in
// one line, not counted as a difference. Exit code: 0 no difference, 1
// differences, 2 wrong use or an unreadable file.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "snapshot.h"

namespace {

const char* const PENDING_VALUE = "PendingFileRenameOperations";

bool Save(const SNAPSHOT& snapshot, const char* file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const auto& item : snapshot.Items) out << item.first << '\t' << item.second << '\n';
  return bool(out);
}

bool Load(const char* file, SNAPSHOT& snapshot) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) return false;
    snapshot.Items[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return true;
}

// The path a difference line names ("+ file C:\x" -> "C:\x"), or "".
std::string PathOf(const std::string& line) {
  for (const char* kind : {"+ file ", "+ dir ", "~ file "})
    if (line.rfind(kind, 0) == 0) return line.substr(std::string(kind).size(), line.find(" (") - std::string(kind).size());
  return "";
}

int Compare(const char* beforeFile, const char* afterFile) {
  SNAPSHOT before, after;
  if (!Load(beforeFile, before) || !Load(afterFile, after)) {
    std::fprintf(stderr, "snapshot: cannot read %s or %s\n", beforeFile, afterFile);
    return 2;
  }
  std::string pending;
  for (const auto& item : after.Items)
    if (item.first.find(PENDING_VALUE) != std::string::npos) pending = item.second;
  std::vector<std::string> differences;
  int marked = 0;
  for (const std::string& line : SnapshotDifference(before, after)) {
    if (line.find(PENDING_VALUE) != std::string::npos) continue;
    const std::string path = PathOf(line);
    if (!path.empty() && pending.find("\\??\\" + path + "\"") != std::string::npos) {
      ++marked;
      continue;
    }
    differences.push_back(line);
  }
  for (const std::string& line : differences) std::printf("%s\n", line.c_str());
  if (differences.empty()) std::printf("no difference\n");
  if (marked > 0) std::printf("(%d files and folders in TEMP are marked for deletion at the next restart)\n", marked);
  return differences.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "save" && argc == 3) return Save(TakeSnapshot(), argv[2]) ? 0 : 2;
  if (command == "compare" && argc == 4) return Compare(argv[2], argv[3]);
  std::fprintf(stderr, "usage: snapshot save FILE | snapshot compare BEFORE AFTER\n");
  return 2;
}
