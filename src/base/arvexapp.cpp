// The portable part of the application frame: command-line splitting, the
// argument table with its queries, commandline.ini files and the language choice.
#include "base/arvexapp.h"

#include <cstring>

#include "base/appinfo.h"
#include "base/arvex.h"
#include "base/filename.h"
#include "base/osys.h"
#include "base/stringarray.h"

namespace {

struct ARGUMENTTABLE {
  STRING Entries[ARVEXAPP::MAX_ARGUMENTS + 1];
  int Count = 0;
  STRING StartFolder;
  STRING ApplicationFolder;
  bool Service = false;
};

ARGUMENTTABLE& Table() {
  static ARGUMENTTABLE* table = new ARGUMENTTABLE();
  return *table;
}

const char* const DEVELOPMENT_FOLDERS[] = {"\\Debug", "\\Debug2", "\\Release", "\\Release2"};
const char* const COMMANDLINE_INI = "commandline.ini";

const struct {
  const char* Name;
  int Id;
  const char* Library;
} LANGUAGES[] = {
    {"GER", 7, "german.dll"},
    {"ENGL", 9, "english.dll"},
    {"FRENCH", 12, "french.dll"},
    {"HUNGARIAN", 14, "hungarian.dll"},
};

void AddArgument(const STRING& argument) {
  ARGUMENTTABLE& table = Table();
  if (table.Count >= ARVEXAPP::MAX_ARGUMENTS) {
    Logit("ARVEXAPP argument table full, ignoring %s\n", argument.Text());
    return;
  }
  table.Entries[table.Count++] = argument;
}

// Entries that begin with "/" or "-" followed by name, up to the first entry without text.
template <class VISIT>
void ForEachOption(const char* name, VISIT visit) {
  const ARGUMENTTABLE& table = Table();
  const int nameLength = int(strlen(name));
  for (int i = 0; i < table.Count && table.Entries[i].NotEmpty(); ++i) {
    const STRING& entry = table.Entries[i];
    if (entry.Buffer[0] != '/' && entry.Buffer[0] != '-') continue;
    if (STRING(entry.Mid(1, nameLength)) == name && !visit(i, entry, nameLength)) return;
  }
}

void ReadCommandLineIni(const FILENAME& path) {
  Logit("ARVEXAPP trying %s\n", path.Text());
  STRINGARRAY lines;
  lines.Load(path.Text(), false);
  for (int i = 0; i < lines.NumItems(); ++i) {
    STRING line = lines[i];
    line.Strip('B', " \t");
    // A line of blanks would end the table early and hide every later argument.
    if (line.IsEmpty()) continue;
    if (!Table().Service) LogitOption(line.Text());
    AddArgument(line);
  }
  Logit("ARVEXAPP processing of %s done\n", path.Text());
}

}  // namespace

int TestArg(const char* name) {
  int found = 0;
  ForEachOption(name, [&](int, const STRING& entry, int nameLength) {
    found = entry.Length() == nameLength + 1;
    return !found;
  });
  Logit("TestArg(\"%s\") returned %d\n", name, found);
  return found;
}

int TestArgValue(const char* name, int occurrence) {
  int seen = 0;
  ForEachOption(name, [&](int, const STRING&, int) { return ++seen <= occurrence; });
  const int found = seen > occurrence;
  Logit("TestArgValue(\"%s\", %d) returned %d\n", name, occurrence, found);
  return found;
}

STRING GetArgValue(const char* name, int occurrence) {
  STRING value("");
  int seen = 0;
  ForEachOption(name, [&](int index, const STRING& entry, int nameLength) {
    if (seen++ < occurrence) return true;
    if (entry.Buffer[0] == '/') {
      int start = nameLength + 1;
      if (start < entry.Length() && entry.Buffer[start] == ':') ++start;
      value = entry.Mid(start);
    } else if (index + 1 < Table().Count) {
      value = Table().Entries[index + 1];
    }
    return false;
  });
  Logit("GetArgValue(\"%s\", %d) returned %s\n", name, occurrence, value.IsEmpty() ? "<NULL>" : value.Text());
  return value;
}

namespace ARVEXAPP {

int SplitCommandLine(const char* commandLine, const char* selfPath, STRING* arguments, int maxArguments) {
  // The line without its leading and trailing blanks: text[0, size).
  const char* text = commandLine ? commandLine : "";
  size_t size = std::strlen(text);
  while (size > 0 && *text == ' ') {
    ++text;
    --size;
  }
  while (size > 0 && text[size - 1] == ' ') --size;
  const auto find = [&](char c, size_t from) {
    while (from < size && text[from] != c) ++from;
    return from;
  };
  const auto part = [&](size_t start, size_t stop) {
    STRING argument("");
    argument.Make(int(stop - start), text + start);
    return argument;
  };
  int count = 0;
  size_t pos = 0;
  while (pos < size && count < maxArguments - 1) {
    const bool quoted = text[pos] == '"';
    const size_t start = quoted ? pos + 1 : pos;
    const size_t stop = find(quoted ? '"' : ' ', start);
    if (stop >= size) break;
    arguments[count++] = part(start, stop);
    for (pos = stop + 1; pos < size && text[pos] == ' ';) ++pos;
  }
  if (pos < size && count < maxArguments) arguments[count++] = part(text[pos] == '"' ? pos + 1 : pos, size);
  if (count == 0) count = 1;
  arguments[0] = STRING(selfPath ? selfPath : "");
  return count;
}

STRING ApplyAppRoot(const STRING& folder) {
  const FILENAME path(folder);
  const FILENAME parent = path.GetDirectory();
  if (!FILENAME(parent, "main.cpp").Exists() && !FILENAME(parent, "approot.cpp").Exists()) return folder;
  for (const char* ending : DEVELOPMENT_FOLDERS) {
    const int length = int(strlen(ending));
    if (path.Length() >= length && STRING(path.Right(length)) == ending) return path.Left(path.Length() - length);
  }
  return folder;
}

void ProcessArguments(int count, const STRING* arguments, int defaultLanguage) {
  ARGUMENTTABLE& table = Table();
  table.StartFolder = OSYS::GetCurrentDirectory();
  const FILENAME self("<self>");
  table.ApplicationFolder = ApplyAppRoot(self.GetDirectory());
  OSYS::SetCurrentDirectory(table.ApplicationFolder.Text());
  const FILENAME name = self.GetName();
  table.Service = name == "service.exe";
  APPINFO::SetName(name.Token(0, ".", TOKEN_EMPTYNOTNULL).Text());

  for (int i = 0; i < count; ++i) {
    LogitOption(arguments[i].Text());
    AddArgument(arguments[i]);
  }

  ReadCommandLineIni(FILENAME(table.ApplicationFolder, COMMANDLINE_INI));
  if (table.StartFolder != table.ApplicationFolder) ReadCommandLineIni(FILENAME(table.StartFolder, COMMANDLINE_INI));
  if (STRING(self.Right(4)) == ".exe") ReadCommandLineIni(FILENAME(STRING(self.Left(self.Length() - 4)) || "_commandline.ini"));

  for (int i = 0; i < table.Count; ++i) Logit("ARVEXAPP Program Argument %d= %s\n", i, table.Entries[i].Text());

  if (TestArgValue("STARTUPDELAY", 0)) {
    Logit("ARVEXAPP sleeping for startupdelay\n");
    const int seconds = GetArgValue("STARTUPDELAY", 0).atoi();
    if (seconds > 0) OSYS::Sleep(seconds * 1000);
  }
  const int chosen = LanguageOfName(GetArgValue("LANG", 0));
  APPINFO::SetLanguageId(chosen > 0 ? chosen : defaultLanguage);
}

int GetArgCount() { return Table().Count; }

const STRING& GetArg(int index) {
  static const STRING none;
  return index >= 0 && index < Table().Count ? Table().Entries[index] : none;
}

const STRING& GetStartFolder() { return Table().StartFolder; }
const STRING& GetApplicationFolder() { return Table().ApplicationFolder; }
bool IsService() { return Table().Service; }

void ClearArguments() {
  ARGUMENTTABLE& table = Table();
  for (int i = 0; i < table.Count; ++i) table.Entries[i] = STRING();
  table.Count = 0;
}

const char* LanguageFileSuffix(int languageId) {
  for (const auto& language : LANGUAGES)
    if (language.Id == languageId) return language.Library;
  return "english.dll";
}

int LanguageOfName(const STRING& value) {
  for (const auto& language : LANGUAGES)
    if (value == language.Name) return language.Id;
  return -1;
}

}  // namespace ARVEXAPP
