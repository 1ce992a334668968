// The one-file form of a distribution: setup.exe with the whole distribution
// folder appended as a ZIP archive, before the signature when it is signed.
// Finding that archive and what a run from it hands on need no window.
#pragma once

#include <cstdint>

#include "base/strings.h"

namespace SETUP {

enum APPENDEDSTATE {
  APPENDED_NONE,     // only the program (and its signature): a plain setup.exe
  APPENDED_FOUND,    // a whole archive, its members' places and names sound
  APPENDED_DAMAGED,  // something follows the program, but no such archive
};

struct APPENDEDARCHIVE {
  uint64_t ImageEnd = 0;    // where the program's own bytes end and the appended data begins
  uint64_t ArchiveEnd = 0;  // the start of the certificate table, or the file's end
  unsigned Members = 0;
};

// Reads the program file's headers, the archive's end record and its central
// directory. Found only when the archive lies wholly between ImageEnd and
// ArchiveEnd, its offsets count from the file's start, every member's data
// lies before the central directory and every name is a plain relative path
// (no drive, no leading separator, no ".."). A file that is no program is NONE.
APPENDEDSTATE FindAppendedArchive(const STRING& program, APPENDEDARCHIVE* found);

// The arguments of a command line after the program's name, each exactly as
// it was written (its quotation marks included), separated by one blank;
// the logging options are left out, since the log is handed over by name.
STRING ForwardedArguments(const char* commandLine);

}  // namespace SETUP
