// A record of what a test can compare of the machine: the files of drive C:
// and of the user's desktop, and the registry values a program may leave
// behind. Two records taken around an installation and its uninstallation
// must be equal.
#pragma once

#include <map>
#include <string>
#include <vector>

// Items, named in UTF-8 (the same as the ANSI code page for ASCII names):
//   "dir C:\\folder"                 -> "" ("reparse point" for a link, which is not entered)
//   "file C:\\folder\\name"          -> "size=N time=YYYY-MM-DD hh:mm:ss.fffffff" (last write, UTC)
//   "reg HKLM\\Software\\key"        -> ""
//   "reg HKLM\\Software\\key\\[name]" -> "sz:\"text\"", "multi_sz:\"a\",\"b\"", "dword:0x0000002a",
//                                      "binary:hex:0aff", ... ("[]" is the default value); string data
//                                      with stray or missing terminators shows as "sz:hex:..."
// Items Wine changes by itself while programs run are left out.
struct SNAPSHOT {
  std::map<std::string, std::string> Items;
};

// Walks C:\, the desktop folder, HKLM\Software (64-bit view, Wow6432Node
// included), HKCU\Software and the pending renames of the session manager.
// Skipped folders (Windows paths in the ANSI code page) are left out with
// everything below them.
SNAPSHOT TakeSnapshot(const std::vector<std::string>& skippedFolders = {});

// One line per difference, in the order of the items: "+ item", "- item",
// "~ item (before -> after)".
std::vector<std::string> SnapshotDifference(const SNAPSHOT& before, const SNAPSHOT& after);
