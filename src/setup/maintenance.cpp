// Maintenance commands: registry values below the maker's key, file copy and
// delete, and the hook-handled ADMIN command. Each sets the exit code.
#include <windows.h>

#include "maintenance.h"

#include "base/arvex.h"
#include "base/arvexapp.h"
#include "base/filename.h"
#include "base/osys_win32.h"
#include "base/registry.h"
#include "hooks.h"
#include "resourceids.h"

namespace {

const char MAKER_KEY[] = "Software\\Arvex\\";

struct COMMANDCONTEXT {
  STRING Value;
  int* ExitCode;
  STRING Field(int index) const { return Value.Token(index, "|", TOKEN_EMPTYNOTNULL); }
};

void Inform(int textId) {
  WINARVEX::InfoMsgBox(nullptr, OSYS::GetStringFromResource(IDS_SETUP_CAPTION).Text(),
                       OSYS::GetStringFromResource(textId).Text());
}

void ReportRegistryWrite(bool written) {
  if (written) Inform(IDS_MAINT_REG_WRITTEN);
  else
    WINARVEX::ErrorMsgBox(nullptr, OSYS::GetStringFromResource(IDS_SETUP_CAPTION).Text(),
                          OSYS::GetStringFromResource(IDS_MAINT_REG_FAILED).Text());
}

void Admin(const COMMANDCONTEXT& command) {
  if (!fpSetupHook || fpSetupHook(SETUPHOOK_ADMIN, command.Value.Text()) == 0) return;
  if (command.Value == "ADDPRINTER") Inform(IDS_MAINT_PRINTER_ADDED);
  else if (command.Value == "REMOVEPRINTER") Inform(IDS_MAINT_PRINTER_REMOVED);
}

void WriteReg(const COMMANDCONTEXT& command) {
  REGISTRY key(command.Field(0).Text(), MAKER_KEY, REGISTRY_LOCALMACHINE);
  const STRING data = command.Field(2);
  const bool written = key.Write(command.Field(1).Text(), data.Text(), data.Length() + 1);
  *command.ExitCode = written ? 1 : 0;
  ReportRegistryWrite(written);
}

void WriteHexReg(const COMMANDCONTEXT& command) {
  REGISTRY key(command.Field(0).Text(), MAKER_KEY, REGISTRY_LOCALMACHINE);
  const BINARY bytes = command.Field(2).FromHex();
  const bool quiet = command.Field(3).atoi() != 0;
  const bool written = key.Write(command.Field(1).Text(), bytes.Buffer ? bytes.Buffer : "", bytes.Length());
  *command.ExitCode = written ? 1 : 0;
  if (!quiet) ReportRegistryWrite(written);
}

void DeleteReg(const COMMANDCONTEXT& command) {
  REGISTRY key(command.Field(0).Text(), MAKER_KEY, REGISTRY_LOCALMACHINE);
  key.DeleteValue(command.Field(1).Text());
}

void CopyFile(const COMMANDCONTEXT& command) {
  const FILENAME source(command.Field(0));
  const bool overwrite = command.Field(2).atoi() != 0;
  *command.ExitCode = command.Field(1).NotEmpty() && source.Copy(FILENAME(command.Field(1)), overwrite) ? 1 : 0;
}

void DeleteFile(const COMMANDCONTEXT& command) { *command.ExitCode = FILENAME(command.Field(0)).Delete() ? 1 : 0; }

// Tested in this order; only the first one present runs.
const struct {
  const char* Name;
  void (*Action)(const COMMANDCONTEXT&);
} COMMANDS[] = {
    {"ADMIN", Admin},         {"WRITEREG", WriteReg}, {"WRITEHEXREG", WriteHexReg},
    {"DELETEREG", DeleteReg}, {"COPYFILE", CopyFile}, {"DELETEFILE", DeleteFile},
};

}  // namespace

namespace SETUP {

int RunMaintenanceCommand(int* exitCode) {
  for (const auto& command : COMMANDS) {
    if (!TestArgValue(command.Name, 0)) continue;
    COMMANDCONTEXT context{GetArgValue(command.Name, 0), exitCode};
    Logit("SETUP::RunMaintenanceCommand %s %s\n", command.Name, context.Value.Text());
    command.Action(context);
    return 1;
  }
  return 0;
}

}  // namespace SETUP
