// Unattended runs: the options that install or remove without a person, and
// the exit codes such a run ends with.
#pragma once

#include "base/strings.h"

namespace SETUP {

enum UNATTENDEDLEVEL { ATTENDED = 0, SILENT = 1, VERYSILENT = 2 };

// Exit codes of an unattended run; an attended one ends with 0.
enum UNATTENDEDEXIT {
  EXIT_DONE = 0,
  EXIT_NOT_STARTED = 1,  // configuration or prerequisite
  EXIT_CANCELLED = 2,
  EXIT_MEMBER_FAILED = 3,
  EXIT_FAILED = 4,
  EXIT_RESTART_NEEDED = 3010,  // done; the next restart completes it (Windows' own code for that)
};

enum MENUSCOPE { MENU_AS_OFFERED = 0, MENU_CURRENT_USER = 1, MENU_ALL_USERS = 2 };

struct UNATTENDED {
  int Level = ATTENDED;  // SILENT shows only the progress, VERYSILENT nothing
  STRING Dir{""};        // /DIR: the installation folder, whatever else says
  int MenuScope = MENU_AS_OFFERED;
  bool NoStartMenu = false;
  bool NoDesktopIcon = false;
  bool RemoveAll = false;  // uninstallation: the user's data goes too
  int ExitCode = EXIT_DONE;

  bool Active() const { return Level != ATTENDED; }
  // Records why the run failed; the first reason counts.
  void Fail(int code) {
    if (ExitCode == EXIT_DONE) ExitCode = code;
  }
  // The run's exit code: why it failed, else whether a restart completes it.
  int Result() const;
};

UNATTENDED& Unattended();

// Reads the options from the argument table, letter case ignored, "/" or "-".
void ReadUnattendedOptions();

// The /DIR folder from the argument entries: /DIR=folder, /DIR:folder,
// -DIR folder, and /DIR="folder with blanks", which the command line splits at
// its blanks, put together again. Empty when not given.
STRING DirOption(const STRING* entries, int count);

}  // namespace SETUP
