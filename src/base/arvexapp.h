// ARVEXAPP: the application frame between the process entry and AppMain. It
// splits the command line into the argument table, adds commandline.ini
// lines, makes the application folder current, chooses the language and
// loads the language library.
#pragma once

#include "base/strings.h"

// Argument queries over the table: options begin with "/" or "-".
int TestArg(const char* name);
int TestArgValue(const char* name, int occurrence);
STRING GetArgValue(const char* name, int occurrence);

namespace ARVEXAPP {

using APPMAIN = int (*)(int argc, char** argv, char** envp);

constexpr int MAX_ARGUMENTS = 127;

// Splits a command line as the frame does; element 0 becomes selfPath.
int SplitCommandLine(const char* commandLine, const char* selfPath, STRING* arguments, int maxArguments);

// Drops a development build folder (Debug, Release...) when the sources lie above it.
STRING ApplyAppRoot(const STRING& folder);

// Fills the argument table from the split arguments and the commandline.ini files.
void ProcessArguments(int count, const STRING* arguments, int defaultLanguage);

int GetArgCount();
const STRING& GetArg(int index);
const STRING& GetStartFolder();
const STRING& GetApplicationFolder();
bool IsService();
void ClearArguments();

// The language library's file suffix for a language id ("english.dll" for any unknown one).
const char* LanguageFileSuffix(int languageId);
// The language id of a LANG value (GER, ENGL, FRENCH, HUNGARIAN), or -1.
int LanguageOfName(const STRING& value);

#ifdef _WIN32
// The process entry's call: runs AppMain inside the frame and returns its result.
int Run(void* instance, const char* commandLine, APPMAIN appMain);
// Loads the language library beside the executable; ends the process with 99 when none loads.
void LoadLanguageLibrary(const char* executablePath, const char* appName, const char* version,
                         const char* replacementName);
#endif

}  // namespace ARVEXAPP
