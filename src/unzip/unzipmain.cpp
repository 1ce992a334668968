// UnzipMain: the engine's command line. Options, the archive name (a
// pattern in its last component), member patterns, "-x" exclusions and the
// "-d" destination; then each archive found is processed.
#include <cstring>

#include "base/arvex.h"
#include "base/filename.h"
#include "unzip/engine.h"

namespace UNZIP {

namespace {

// Usage prints this text to standard error; which letters are accepted is decided by ParseOption
// alone.
const char* const USAGE_TEXT =
    "Usage: unzip [-Z] [-opts[modifiers]] file[.zip] [list] [-x xlist] [-d exdir]\n"
    "  Default action is to extract files in list, except those in xlist, to exdir;\n"
    "  file[.zip] may be a wildcard.\n\n"
    "  -p  extract files to pipe, no messages     -l  list files (short format)\n"
    "  -f  freshen existing files, create none    -t  test compressed archive data\n"
    "  -u  update files, create if necessary      -z  display archive comment only\n"
    "  -v  list verbosely/show version info       -x  exclude files that follow (in xlist)\n"
    "  -d  extract files into exdir\n"
    "modifiers:\n"
    "  -n  never overwrite existing files         -q  quiet mode (-qq => quieter)\n"
    "  -o  overwrite files WITHOUT prompting      -a  auto-convert any text files\n"
    "  -j  junk paths (do not make directories)   -U  keep names as they are\n"
    "  -C  match filenames case-insensitively     -s  blanks in names become underscores\n"
    "  -V  retain VMS version numbers             -$  label removables\n";

enum PARSE { PARSE_OK, PARSE_USAGE, PARSE_NOFOLDER };

// One option element such as "-qq" or "-o-q"; "-" before a letter switches it off.
PARSE ParseOption(const char* text, OPTIONS& options, bool* wantsFolder) {
  // A "-" switches off only the letter right after it: in "-o-q", o sets Overwrite, "-" sets off,
  // and q then finds on false and resets Quiet to 0.
  bool off = false;
  for (const char* c = text + 1; *c; ++c) {
    const bool on = !off;
    off = false;
    switch (*c) {
      case '-': off = true; break;
      case 'c': case 'p': options.ToStdout = on; break;
      case 'f': options.Freshen = on; break;
      case 'l': case 'v': options.List = on; break;
      case 't': options.Test = on; break;
      case 'u': options.Update = on; break;
      case 'z': options.ShowComment = on; break;
      case 'a': options.TextMode = on; break;
      case 'b': case 'C': case '$': break;  // accepted, no effect here
      case 'j': options.JunkPaths = on; break;
      case 'n': options.NeverOverwrite = on; break;
      case 'o': options.Overwrite = on; break;
      // Each q adds one, so "-qq" gives Quiet 2; a switched-off q drops the count back to 0
      // whatever came before.
      case 'q': options.Quiet = on ? options.Quiet + 1 : 0; break;
      case 's': options.Blanks = on; break;
      case 'U': options.KeepCase = on; break;
      case 'V': options.KeepVersion = on; break;
      // Only flags the request: UnzipMain takes the next argument as the folder.
      case 'd': *wantsFolder = true; break;
      // Any other character, digits included, makes the whole command line invalid.
      default: return PARSE_USAGE;
    }
  }
  return PARSE_OK;
}

// Compares by setting bit 0x20, which folds ASCII letters to lower case; text may be longer than
// prefix, so "ZipInfo.exe" matches "zipinfo".
bool StartsWithIgnoringCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (!*text || (*text | 0x20) != (*prefix | 0x20)) return false;
  return true;
}

bool HasWildcard(const STRING& text) {
  return std::strpbrk(text.Text(), "*?[") != nullptr;
}

int Usage(int status) {
  Say(2, "%s", USAGE_TEXT);
  return status;
}

// The archive name's folder and last component.
void SplitName(const STRING& name, STRING& folder, STRING& last) {
  // cut ends just after the last "/" or "\", or after a drive colon at index 1: "C:x*.zip" gives
  // folder "C:" and last "x*.zip", "dir/a*.zip" gives cut 4.
  int cut = 0;
  for (int i = 0; i < name.Length(); ++i)
    if (name.Buffer[i] == '/' || name.Buffer[i] == '\\' || (i == 1 && name.Buffer[i] == ':')) cut = i + 1;
  folder = STRING(name.Text());
  folder.Truncate(cut);
  last = STRING(name.Text() + cut);
}

// A path that does not exist yields FILEATTR_INVALID and so is not a plain file.
bool IsPlainFile(const STRING& path) {
  const uint32_t attributes = FILESYSTEM::GetAttributes(path.Text());
  return attributes != FILEATTR_INVALID && !(attributes & FILEATTR_DIRECTORY);
}

// Processes every file the archive name matches; found tells whether any was.
int ProcessMatching(ENGINE& engine, const STRING& name, bool* found, bool* noEndRecord) {
  *found = false;
  *noEndRecord = false;
  // Without a wildcard the name must be an existing non-directory; otherwise found stays false and
  // the caller tries again with ".zip".
  if (!HasWildcard(name)) {
    if (!IsPlainFile(name)) return 0;
    *found = true;
    return engine.ProcessArchive(name, noEndRecord);
  }
  STRING folder, last;
  SplitName(name, folder, last);
  int status = 0;
  // Lists every entry of the archive's folder and keeps the files whose name matches the last
  // component; a failed write in the engine stops the search.
  FILESEARCH search(folder || "*");
  for (bool more = search.Found; more && !engine.WriteFailed; more = search.Next()) {
    const STRING entry(search.pResult->Name.Text());
    if (search.HasAttribute(FILEATTR_DIRECTORY) || !Match(entry.Text(), last.Text(), true)) continue;
    *found = true;
    bool noEnd = false;
    // Each matching archive's status goes into one running status, and a missing end record in any
    // of them is remembered.
    Raise(status, engine.ProcessArchive(folder || entry, &noEnd));
    *noEndRecord = *noEndRecord || noEnd;
  }
  return status;
}

}  // namespace

}  // namespace UNZIP

int UnzipMain(int argc, char** argv) {
  using namespace UNZIP;
  const char* program = argc > 0 && argv[0] ? argv[0] : "unzip";
  ENGINE engine;
  OPTIONS& options = engine.Options;
  STRING archive("");
  STRING folder("");
  bool haveArchive = false;
  bool haveFolder = false;
  bool excluding = false;

  // Both program-name checks and a first argument beginning "-Z" are refused before any argument
  // is parsed.
  if (StartsWithIgnoringCase(program, "zipinfo") || StartsWithIgnoringCase(program, "ii") ||
      (argc > 1 && argv[1] && std::strncmp(argv[1], "-Z", 2) == 0)) {
    Say(2, "error:  the listing-only mode is not available\n");
    return STATUS_USAGE;
  }
  for (int i = 1; i < argc; ++i) {
    STRING argument(argv[i] ? argv[i] : "");
    // Every argument, archive name and patterns included, uses "/" from here on.
    argument.Replace("\\", "/", true);
    const char* text = argument.Text();
    bool wantsFolder = false;
    // A lone "-" is no option: it becomes the archive name or a pattern.
    if (text[0] == '-' && text[1]) {
      // "-x" counts only after the archive name; before it, ParseOption rejects the x and the run
      // stops with the usage text.
      if (haveArchive && std::strcmp(text, "-x") == 0) {
        excluding = true;
        continue;
      }
      if (ParseOption(text, options, &wantsFolder) != PARSE_OK) return Usage(STATUS_USAGE);
      if (wantsFolder) {
        // The folder must be a following argument that does not start with "-".
        if (i + 1 >= argc || !argv[i + 1] || argv[i + 1][0] == '-') {
          Say(2, "error:  must specify directory to which to extract with -d option\n");
          return STATUS_USAGE;
        }
        folder = argv[++i];
        folder.Replace("\\", "/", true);
        haveFolder = true;
      }
    } else if (!haveArchive) {
      archive = argument;
      haveArchive = true;
    } else {
      (excluding ? engine.Excludes : engine.Includes).push_back(argument);
    }
  }
  // At most one mode is allowed, with -c/-p, -t, -u/-f and -l/-v each counting once: "-tl" counts
  // 2 and is refused.
  const int modes = int(options.ToStdout) + int(options.Test) + int(options.Update || options.Freshen) +
                    int(options.List);
  if (modes > 1 || (options.Freshen && options.NeverOverwrite)) {
    Say(2, "error:  -fn or any combination of -c, -l, -p, -t, -u and -v options invalid\n");
    return Usage(STATUS_USAGE);
  }
  if (!haveArchive) return Usage(STATUS_USAGE);
  Logit("UnzipMain archive %s, %d patterns, folder \"%s\"\n", archive.Text(), int(engine.Includes.size()),
        folder.Text());

  engine.Mapper.Options.JunkPaths = options.JunkPaths;
  engine.Mapper.Options.BlanksToUnderscore = options.Blanks;
  engine.Mapper.Options.KeepVersion = options.KeepVersion;
  engine.Mapper.Options.Quiet = options.Quiet > 0;
  // The extraction root is set only for runs that write; without -d it is the empty name.
  if (options.Writes()) {
    const int rootStatus = engine.Mapper.SetRoot(haveFolder ? folder : STRING(""));
    if (rootStatus != 0) {
      Say(2, "%s", engine.Mapper.Message().Text());
      return rootStatus;
    }
  }

  bool found = false;
  bool noEndRecord = false;
  // The name as given comes first; its status stands only if something was found and each archive
  // found had an end record.
  int status = ProcessMatching(engine, archive, &found, &noEndRecord);
  if (found && !noEndRecord) return status;
  // Example: "setup" is retried as "setup.zip".
  const STRING withSuffix = archive || ".zip";
  bool foundZip = false;
  bool noEndZip = false;
  const int zipStatus = ProcessMatching(engine, withSuffix, &foundZip, &noEndZip);
  if (foundZip && !noEndZip) return zipStatus;
  // The wording tells whether the plain name existed as a file without a directory or did not
  // exist at all.
  if (found)
    Say(2, "%s:  can't find zipfile directory in %s,\n        %sand can't find %s, period.\n", program,
        archive.Text(), "", withSuffix.Text());
  else
    Say(2, "%s:  can't find either %s or %s, so there.\n", program, archive.Text(), withSuffix.Text());
  return STATUS_NOTFOUND;
}

namespace UNZIP {

int ExtractListedMember(const STRING& archive, const MEMBER& member, const STRING& folder) {
  ENGINE engine;
  // The same quietness as a "-qq" run.
  engine.Options.Quiet = 2;
  engine.Mapper.Options.Quiet = true;
  if (engine.Mapper.SetRoot(folder) != 0) {
    Say(2, "%s", engine.Mapper.Message().Text());
    return engine.Mapper.Status();
  }
  // ProcessListed goes straight to the member's recorded entry instead of walking the central
  // directory.
  return engine.ProcessListed(archive, member);
}

int LISTEDEXTRACTOR::Extract(const STRING& archive, const MEMBER& member, const STRING& folder, bool* installed,
                             bool* scheduled) {
  if (installed) *installed = false;
  if (scheduled) *scheduled = false;
  // A warm engine serves only the folder it was rooted at; another folder starts afresh.
  if (Engine && std::strcmp(Folder.Text(), folder.Text()) != 0) Reset();
  if (!Engine) {
    Engine = new ENGINE;
    Engine->Options.Quiet = 2;
    Engine->Mapper.Options.Quiet = true;
    // Keeps the archive open between calls, so its end record is read once.
    Engine->KeepArchive = true;
    if (Engine->Mapper.SetRoot(folder) != 0) {
      Say(2, "%s", Engine->Mapper.Message().Text());
      const int status = Engine->Mapper.Status();
      Reset();
      return status;
    }
    Folder = folder;
  }
  const int status = Engine->ProcessListed(archive, member);
  if (installed) *installed = Engine->Installed;
  if (scheduled) *scheduled = Engine->Scheduled;
  // The archive's own warning comes with every member: only a member's failure forgets.
  if (status != 0 && !(status == STATUS_WARNING && Engine->Installed)) {
    Reset();
  } else {
    // A failure would start afresh, with every look-up made: what writing
    // proves need not be looked up first.
    Engine->Mapper.Options.NameByForm = true;
  }
  return status;
}

// Also run by the destructor, so an engine left warm is freed with the extractor.
void LISTEDEXTRACTOR::Reset() {
  delete Engine;
  Engine = nullptr;
  Folder = "";
}

}  // namespace UNZIP
