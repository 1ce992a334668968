// A run of the one-file form. Started without a setup.cfg beside it,
// setup.exe looks for its distribution appended to its own file: checks
// every member, unpacks them into a private folder of TEMP (the relocated
// uninstaller's kind), runs the setup.exe found there with this run's
// arguments, waits for it, takes its exit code and removes the folder.
#include <windows.h>

#include "base/appinfo.h"
#include "base/arvex.h"
#include "base/arvexapp.h"
#include "base/filename.h"
#include "base/osys_win32.h"
#include "base/stringarray.h"
#include "privatefolder.h"
#include "resourceids.h"
#include "runmodes.h"
#include "singlefile.h"
#include "unattended.h"
#include "unzip/engine.h"

namespace SETUP {

namespace {

const char CONFIG_FILE[] = "setup.cfg";
const char PROGRAM_FILE[] = "setup.exe";
const char LANGUAGE_LIBRARIES[] = "setup*.dll";
const char LIBRARY_PREFIX[] = "setup";
const char ENGLISH_SUFFIX[] = "english.dll";
// For a file too damaged to hold its own language libraries: the English text of IDS_SINGLEFILE_DAMAGED.
const char DAMAGED_TEXT[] =
    "This setup file is damaged or incomplete, perhaps because its download was interrupted. Nothing has been "
    "installed.\n\nPlease download the setup file again.";
const char DEFAULT_TITLE[] = "Arvex Setup";

// The engine's diagnostics (a bad CRC, a cut archive) go to the log, line by
// line: the engine says a line in pieces.
void LogDiagnostic(int, const char* text, void* context) {
  STRING& line = *static_cast<STRING*>(context);
  line.Append(text);
  for (int end = 0; line.Find("\n", &end); line.DeleteLeft(end + 1))
    Logit("SETUP::RunSingleFile %s\n", STRING(line.Left(end)).Text());
}

// One pass over the appended archive: a test that writes nothing (no folder),
// or the extraction into folder of every member or of those matching only.
int RunEngine(const STRING& program, const APPENDEDARCHIVE& archive, const STRING& folder,
              const char* only = nullptr) {
  UNZIP::ENGINE engine;
  engine.Options.Quiet = 2;
  engine.Options.ArchiveEnd = archive.ArchiveEnd;
  engine.Mapper.Options.Quiet = true;
  if (only) engine.Includes.push_back(STRING(only));
  if (folder.IsEmpty()) engine.Options.Test = true;
  else if (engine.Mapper.SetRoot(folder) != 0) return engine.Mapper.Status();
  STRING line("");
  UNZIP::SetMessageSink(LogDiagnostic, &line);
  const int status = engine.ProcessArchive(program, nullptr);
  UNZIP::SetMessageSink(nullptr, nullptr);
  Logit("SETUP::RunSingleFile %s%s: status %d\n", folder.IsEmpty() ? "tested" : "unpacked into ", folder.Text(),
        status);
  return status;
}

// The user's language library in folder, else the English one; loaded as data.
HMODULE LoadLanguage(const STRING& folder) {
  const char* suffixes[] = {ARVEXAPP::LanguageFileSuffix(APPINFO::GetLanguageId()), ENGLISH_SUFFIX};
  for (const char* suffix : suffixes) {
    const FILENAME library = FILENAME::Literal(folder, STRING(LIBRARY_PREFIX) || suffix);
    HMODULE module = library.Exists() ? LoadLibraryExA(library.Text(), nullptr, LOAD_LIBRARY_AS_DATAFILE) : nullptr;
    if (module) return module;
  }
  return nullptr;
}

// Says that the file is damaged: by exit code when unattended, else in a box
// in the user's language, from the archive's own libraries when they are
// sound (unpacked into folder for that), else from libraries beside the program.
void SayDamaged(const STRING& program, const APPENDEDARCHIVE& archive, const STRING& folder) {
  Logit("SETUP::RunSingleFile %s is damaged or incomplete: nothing installed\n", program.Text());
  UNATTENDED& unattended = Unattended();
  if (unattended.Active()) {
    unattended.Fail(EXIT_MEMBER_FAILED);
    return;
  }
  if (folder.NotEmpty()) RunEngine(program, archive, folder, LANGUAGE_LIBRARIES);
  HMODULE library = folder.NotEmpty() ? LoadLanguage(folder) : nullptr;
  if (!library) library = LoadLanguage(FILENAME(program).GetDirectory());
  STRING text(DAMAGED_TEXT), title(DEFAULT_TITLE);
  if (library) {
    text = OSYS::GetStringFromResource(IDS_SINGLEFILE_DAMAGED, library);
    title = OSYS::GetStringFromResource(IDS_DEFAULT_TITLE, library);
    FreeLibrary(library);
  }
  WINARVEX::ErrorMsgBox(nullptr, title.Text(), text.Text());
}

// Starts the unpacked setup.exe with this run's arguments and the log handed
// over, and waits for it without a limit: its wizard takes as long as its user.
int RunUnpacked(const STRING& folder) {
  const STRING program = STRING("\"") || FILENAME::Literal(folder, PROGRAM_FILE) || "\"";
  STRING arguments = ForwardedArguments(GetCommandLineA());
  Logit("SETUP::RunSingleFile starts %s %s\n", program.Text(), arguments.Text());
  const STRING logging = LogitHandOver();
  if (logging.NotEmpty()) arguments.Append(arguments.IsEmpty() ? "" : " ").Append(logging);
  const int exitCode = OSYS::StartProgramExitCode(program.Text(), arguments.Text(), folder.Text(), nullptr);
  LogitTakeBack();
  Logit("SETUP::RunSingleFile %s returned %d\n", program.Text(), exitCode);
  return exitCode < 0 ? EXIT_FAILED : exitCode;
}

// The folder and all it holds; what is still in use goes at the next restart.
void RemoveFolder(const STRING& folder) {
  FILENAME::DeleteTree(folder, "*.*", true);
  if (!FILENAME(folder).IsDirectory()) return;
  STRINGARRAY left;
  FILENAME::ListFiles(folder, "*.*", &left, true);
  for (int i = 0; i < left.NumItems(); ++i) MoveFileExA(left[i].Text(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  MoveFileExA(folder.Text(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  Logit("SETUP::RunSingleFile marks %s and %d files for deletion at restart\n", folder.Text(), left.NumItems());
}

}  // namespace

bool RunSingleFile(const char* executablePath, int* exitCode) {
  const STRING program(executablePath ? executablePath : "");
  if (FILENAME::Literal(FILENAME(program).GetDirectory(), CONFIG_FILE).Exists()) return false;
  APPENDEDARCHIVE archive;
  const APPENDEDSTATE state = FindAppendedArchive(program, &archive);
  if (state == APPENDED_NONE) return false;
  UNATTENDED& unattended = Unattended();
  const auto result = [&unattended] { return unattended.Active() ? unattended.Result() : 0; };
  if (state == APPENDED_DAMAGED) {
    SayDamaged(program, archive, "");
    *exitCode = result();
    return true;
  }
  PROTECTION protection;
  const STRING folder = CreatePrivateFolder(OSYS::GetEnvironment("TEMP"), &protection);
  if (folder.IsEmpty()) {
    Logit("SETUP::RunSingleFile no private folder for %s\n", program.Text());
    unattended.Fail(EXIT_FAILED);
  } else if (RunEngine(program, archive, "") != 0) {
    SayDamaged(program, archive, folder);
  } else if (RunEngine(program, archive, folder) != 0 || !PrivateFolderUnchanged(folder, protection)) {
    // Whoever changed the folder meanwhile would choose what runs elevated.
    Logit("SETUP::RunSingleFile does not start from %s\n", folder.Text());
    unattended.Fail(EXIT_FAILED);
  } else {
    *exitCode = RunUnpacked(folder);
    RemoveFolder(folder);
    return true;
  }
  if (folder.NotEmpty()) RemoveFolder(folder);
  *exitCode = result();
  return true;
}

}  // namespace SETUP
