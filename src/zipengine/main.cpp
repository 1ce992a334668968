// zipengine: the extraction engine on the command line, for debugging,
// fuzzing and benchmarks. The arguments go to UnzipMain as they are; with
// "-v" the member table it collected is printed.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "unzip/unzip.h"

int main(int argc, char** argv) {
  std::vector<char*> arguments;
  static char program[] = "unzip";
  arguments.push_back(program);
  bool listing = false;
  for (int i = 1; i < argc; ++i) {
    arguments.push_back(argv[i]);
    if (argv[i][0] == '-' && std::strchr(argv[i], 'v')) listing = true;
  }
  UNZIP::MemberTable().Clear();
  const int status = UnzipMain(int(arguments.size()), arguments.data());
  if (listing) {
    const UNZIP::MEMBERTABLE& table = UNZIP::MemberTable();
    for (const UNZIP::MEMBER& member : table.Members)
      std::printf("%12" PRIu64 "  %s\n", member.Size, member.Name.Text());
    std::printf("%12" PRIu64 "  %d members\n", table.Total, int(table.Members.size()));
  }
  return status;
}
