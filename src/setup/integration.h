// What makes the installed product part of Windows: its file types and its
// uninstall entry.
#pragma once

#include <cstdint>

#include "base/strings.h"

namespace SETUP {

constexpr const char* UNINSTALL_BASE = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Registers the FileTypes of the configuration below HKEY_CLASSES_ROOT;
// returns the file-type list ("ext|class|" for each).
STRING RegisterFileTypes(const STRING& installFolder);

// Writes the uninstall entry of IniKey. installedBytes: the size of the
// installed files, for the size Windows shows.
void WriteUninstallEntry(const STRING& installedFiles, const STRING& fileTypes, uint64_t installedBytes);

}  // namespace SETUP
