/*
 * Reads the unattended-run options from the program's arguments into the single UNATTENDED object
 * that Unattended returns, and turns its recorded failure into an exit code. ReadUnattendedOptions
 * sets the level, menu scope and flags through TestArg. For /DIR it copies every argument into an
 * array and passes it to DirOption, which also rejoins a quoted folder that the command line split
 * at its blanks. Result is read at the end of a run, after Fail has recorded the first reason for
 * failing.
 */
#include "unattended.h"

#include <cstring>

#include "base/arvex.h"
#include "base/arvexapp.h"
#include "restart.h"

namespace SETUP {

namespace {

bool IsOption(const STRING& entry, const char* name, int* valueStart) {
  const int length = int(strlen(name));
  // The entry needs at least one character beyond the name, starting with '/' or '-', and the name
  // is compared from the second character, so the value starts just after the name.
  if (entry.Length() <= length || (entry.Buffer[0] != '/' && entry.Buffer[0] != '-')) return false;
  if (!(STRING(entry.Mid(1, length)) == name)) return false;
  *valueStart = length + 1;
  return true;
}

STRING Unquoted(STRING text) {
  if (text.Length() >= 2 && text.Buffer[0] == '"' && text.Buffer[text.Length() - 1] == '"')
    return text.Mid(1, text.Length() - 2);
  return text;
}

}  // namespace

// A successful run that still needs a restart reports EXIT_RESTART_NEEDED; a recorded failure code
// takes precedence over it.
int UNATTENDED::Result() const { return ExitCode == EXIT_DONE && RestartNeeded() ? EXIT_RESTART_NEEDED : ExitCode; }

UNATTENDED& Unattended() {
  static UNATTENDED state;
  return state;
}

STRING DirOption(const STRING* entries, int count) {
  for (int i = 0; i < count && entries[i].NotEmpty(); ++i) {
    int start = 0;
    if (!IsOption(entries[i], "DIR", &start) && !(entries[i] == "-DIR" || entries[i] == "/DIR")) continue;
    // A bare /DIR takes the next entry as its folder, or gives empty when it is the last entry.
    if (entries[i].Length() == 4) return i + 1 < count ? Unquoted(entries[i + 1]) : STRING("");
    STRING value = entries[i].Mid(start);
    if (!std::strchr("=:\"", value.Buffer[0])) continue;  // another option, such as /DIRTY
    // /DIR=x and /DIR:x drop the separator, while /DIR"x keeps the quote so the loop below can
    // rejoin the folder.
    if (value.Buffer[0] != '"') value = value.Mid(1);
    // An opening quote without its closing one: the blanks split the folder.
    if (value.Length() > 0 && value.Buffer[0] == '"')
      for (int next = i + 1; (value.Length() < 2 || value.Buffer[value.Length() - 1] != '"') && next < count &&
                             entries[next].NotEmpty();
           ++next)
        value = value || " " || entries[next];
    // For example, the entries /DIR="C:\My and Folder" are joined into "C:\My Folder" above and
    // returned here as C:\My Folder.
    return Unquoted(value);
  }
  return STRING("");
}

void ReadUnattendedOptions() {
  UNATTENDED& state = Unattended();
  if (TestArg("VERYSILENT")) state.Level = VERYSILENT;
  else if (TestArg("SILENT")) state.Level = SILENT;
  const int count = ARVEXAPP::GetArgCount();
  // At least one element is allocated, even when there are no arguments.
  STRING* entries = new STRING[count > 0 ? count : 1];
  for (int i = 0; i < count; ++i) entries[i] = ARVEXAPP::GetArg(i);
  state.Dir = DirOption(entries, count);
  delete[] entries;
  if (TestArg("CURRENTUSER")) state.MenuScope = MENU_CURRENT_USER;
  if (TestArg("ALLUSERS")) state.MenuScope = MENU_ALL_USERS;
  state.NoStartMenu = TestArg("NOSTARTMENU") != 0;
  state.NoDesktopIcon = TestArg("NODESKTOPICON") != 0;
  state.RemoveAll = TestArg("REMOVEALL") != 0;
  Logit("SETUP::ReadUnattendedOptions level %d dir %s scope %d nostartmenu %d nodesktopicon %d removeall %d\n",
        state.Level, state.Dir.Text(), state.MenuScope, int(state.NoStartMenu), int(state.NoDesktopIcon),
        int(state.RemoveAll));
}

}  // namespace SETUP
