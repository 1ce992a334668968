// Pattern matching and the mapping of member names to paths below the root.
#include "unzip/names.h"

#include <cstring>
#include <vector>

#include "base/arvex.h"
#include "base/filename.h"
#include "base/stepclock.h"

namespace UNZIP {

namespace {

constexpr char ESCAPE_NEXT = 0x16;  // in a member name: take the next character as it is

// Hosts whose names are lower-cased (MS-DOS, VM/CMS, Atari ST, CP/M, TOPS-20)
// and hosts whose attribute bit 0x08 marks a volume label (MS-DOS, Atari ST, HPFS, NTFS).
const int LOWERCASE_HOSTS[] = {0, 4, 5, 9, 10};
const int LABEL_HOSTS[] = {0, 5, 6, 11};
constexpr uint32_t ATTRIBUTE_VOLUMELABEL = 0x08;

// Windows device names; any extension still names the device.
const char* const DEVICE_NAMES[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                    "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                    "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "CONIN$", "CONOUT$"};

int Fold(int c, bool ignoreCase) { return (ignoreCase && c >= 'A' && c <= 'Z') ? c + 32 : c; }

enum MATCHSTATE { MATCH_YES, MATCH_NO, MATCH_ABORT };

// The set from just after "[" up to its closing "]" (end points at it), or null without one.
const unsigned char* SetEnd(const unsigned char* p) {
  for (; *p; ++p) {
    if (*p == '\\' && p[1]) ++p;
    else if (*p == ']') return p;
  }
  return nullptr;
}

bool InSet(const unsigned char* p, const unsigned char* end, int c, bool ignoreCase) {
  c = Fold(c, ignoreCase);
  while (p < end) {
    if (*p == '\\' && p + 1 < end) ++p;
    const int low = Fold(*p++, ignoreCase);
    if (p + 1 < end && *p == '-') {
      const unsigned char* high = p + 1;
      if (*high == '\\' && high + 1 < end) ++high;
      if (c >= low && c <= Fold(*high, ignoreCase)) return true;
      p = high + 1;
    } else if (c == low) {
      return true;
    }
  }
  return false;
}

// MATCH_ABORT: the name ran out before the pattern; no later start of a
// preceding "*" can match either, which keeps "*a*a*a..." from going exponential.
MATCHSTATE MatchFrom(const unsigned char* n, const unsigned char* p, bool ignoreCase) {
  for (; *p; ++p) {
    switch (*p) {
      case '*': {
        while (p[1] == '*') ++p;
        if (!p[1]) return MATCH_YES;
        for (;; ++n) {
          const MATCHSTATE state = MatchFrom(n, p + 1, ignoreCase);
          if (state != MATCH_NO) return state;
          if (!*n) return MATCH_ABORT;
        }
      }
      case '?':
        if (!*n) return MATCH_ABORT;
        ++n;
        break;
      case '[': {
        const unsigned char* end = SetEnd(p + 1);
        if (!end) return MATCH_NO;
        if (!*n) return MATCH_ABORT;
        const bool negate = p[1] == '!' || p[1] == '^';
        if (InSet(p + (negate ? 2 : 1), end, *n, ignoreCase) == negate) return MATCH_NO;
        ++n;
        p = end;
        break;
      }
      default: {
        const int c = (*p == '\\' && p[1]) ? *++p : *p;
        if (!*n) return MATCH_ABORT;
        if (Fold(c, ignoreCase) != Fold(*n, ignoreCase)) return MATCH_NO;
        ++n;
      }
    }
  }
  return *n ? MATCH_NO : MATCH_YES;
}

bool Contains(const int* begin, const int* end, int value) {
  for (; begin != end; ++begin)
    if (*begin == value) return true;
  return false;
}

// A component that Windows would read as "..": two or more dots, perhaps with
// blanks (trailing dots and blanks are dropped by the system).
bool IsParentName(const STRING& component) {
  int dots = 0;
  for (int i = 0; i < component.Length(); ++i) {
    if (component.Buffer[i] == '.') ++dots;
    else if (component.Buffer[i] != ' ') return false;
  }
  return dots >= 2;
}

// Why a mapped component may not be used, or null when it is safe.
const char* UnsafeReason(const STRING& component) {
  if (IsParentName(component)) return "leads outside the destination folder";
  if (component.Find("/") || component.Find("\\") || component.Find(":"))
    return "holds a folder separator or drive mark";
  if (IsDeviceName(component) || IsDeviceName(ShortForm(component))) return "names a device";
  return nullptr;
}

// Exactly the same text: the volume need not be asked about it twice.
bool SamePath(const STRING& a, const STRING& b) { return std::strcmp(a.Text(), b.Text()) == 0; }

// One component under construction; semicolon is the position of its last ";".
struct COMPONENT {
  STRING Text{""};
  int Semicolon = -1;
};

}  // namespace

bool Match(const char* name, const char* pattern, bool ignoreCase) {
  if (!name || !pattern) return false;
  return MatchFrom(reinterpret_cast<const unsigned char*>(name), reinterpret_cast<const unsigned char*>(pattern),
                   ignoreCase) == MATCH_YES;
}

STRING WrittenForm(const STRING& memberName) {
  std::vector<STRING> parts(1, STRING(""));
  const STRING& name = memberName;
  for (int i = 0; i < name.Length(); ++i) {
    char c = name.Buffer[i];
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == ESCAPE_NEXT && i + 1 < name.Length()) {
      c = name.Buffer[++i];
    } else if (c == '/' || c == '\\') {
      parts.emplace_back("");
      continue;
    } else if (c == ':') {
      c = '_';
    } else if ((u < 0x80 && (u < 0x20 || u == 0x7F)) || u == 0xFF) {
      continue;
    }
    parts.back().Append(&c, 1);
  }
  STRING& last = parts.back();
  int semicolon = -1;
  for (int i = 0; i < last.Length(); ++i)
    if (last.Buffer[i] == ';') semicolon = i;
  bool digits = semicolon >= 0;
  for (int i = semicolon + 1; digits && i < last.Length(); ++i)
    digits = last.Buffer[i] >= '0' && last.Buffer[i] <= '9';
  if (digits) last.Truncate(semicolon);
  STRING written("");
  for (STRING& part : parts) {
    while (part.Length() > 0 && (part.Buffer[part.StrLen - 1] == '.' || part.Buffer[part.StrLen - 1] == ' '))
      part.Truncate(part.StrLen - 1);
    if (part.IsEmpty()) continue;
    if (written.NotEmpty()) written.Append("/");
    written.Append(part);
  }
  return written;
}

NAMEFLAGS MemberNameFlags(int hostSystem, uint32_t externalAttributes, bool keepCase) {
  NAMEFLAGS flags;
  if (hostSystem > 11) hostSystem = 12;
  flags.VolumeLabel = (externalAttributes & ATTRIBUTE_VOLUMELABEL) &&
                      Contains(std::begin(LABEL_HOSTS), std::end(LABEL_HOSTS), hostSystem);
  flags.LowerCase = !keepCase && !flags.VolumeLabel &&
                    Contains(std::begin(LOWERCASE_HOSTS), std::end(LOWERCASE_HOSTS), hostSystem);
  return flags;
}

bool IsDeviceName(const STRING& component) {
  // The device is the part before the first dot, trailing blanks ignored.
  STRING base = component.Token(0, ".", TOKEN_EMPTYNOTNULL);
  while (base.Length() > 0 && base.Buffer[base.StrLen - 1] == ' ') base.Truncate(base.StrLen - 1);
  for (const char* device : DEVICE_NAMES)
    if (StrICmp(base.Text(), device) == 0) return true;
  return false;
}

STRING ShortForm(const STRING& component) {
  if (component == ".") return STRING("");
  if (component == "..") return STRING("..");
  STRING out("");
  bool dotName = false;
  bool leadRemoved = false;
  int lastDot = -1;
  for (int i = 0; i < component.Length(); ++i) {
    const char c = component.Buffer[i];
    if (c == '[' || c == ']') {
      out.Append("_");
    } else if (c != '.') {
      out.Append(&c, 1);
    } else {
      if (i == 0) {
        dotName = true;  // the leading "_" marks it; the dot itself follows as "_"
        out.Append("_");
      } else if (dotName && !leadRemoved) {
        out.DeleteLeft(1);  // the second dot of a dot name: _p1.p2, not __p1.p2
        leadRemoved = true;
      }
      out.Append("_");
      lastDot = out.Length() - 1;
    }
  }
  if (lastDot < 0) {
    int underscore = out.Length() - 1;
    while (underscore >= 0 && out.Buffer[underscore] != '_') --underscore;
    const int before = underscore < 8 ? underscore : 8;
    const int afterCount = out.Length() - underscore - 1;
    if (underscore >= 0 && before + (afterCount < 3 ? afterCount : 3) > 8) lastDot = underscore;
    else return out.Left(8);
  }
  const STRING extension = out.Mid(lastDot + 1, 3);
  return out.Left(lastDot > 8 ? 8 : lastDot).Append(".").Append(extension);
}

NAMEMAPPER::NAMEMAPPER(VOLUMEINFO* volume) : Volume(volume ? volume : &SystemVolume()), RootPath(""), OutputPath(""),
                                              FullPath(""), Text("") {}

MAPRESULT NAMEMAPPER::Fail(int status, const STRING& message) {
  Text = message;
  StatusValue = status;
  Logit("NAMEMAPPER::Map status %d: %s", status, message.Text());
  return MAP_ERROR;
}

void NAMEMAPPER::ForgetFolders() {
  KnownFull = "";
  KnownOutput = "";
  KnownFullEnds.clear();
  KnownOutputEnds.clear();
}

int NAMEMAPPER::SetRoot(const STRING& folder) {
  ForgetFolders();
  Text = "";
  StatusValue = 0;
  STRING root(folder.Text());
  root.Replace("/", "\\", true);
  if (root.Length() > 0 && root.Buffer[root.StrLen - 1] == '\\') root.Truncate(root.StrLen - 1);
  const bool driveOnly = root.Length() == 2 && root.Buffer[1] == ':';
  if (root.IsEmpty()) {
    RootPath = "";
  } else if (driveOnly) {
    RootPath = root || ".\\";  // the current folder of that drive
  } else {
    const uint32_t attributes = FILESYSTEM::GetAttributes(root.Text());
    if (attributes == FILEATTR_INVALID) FILESYSTEM::MakeDir(root.Text());
    if (!FILENAME(root).IsDirectory()) {
      Text.Format("checkdir:  can't create extraction directory: %s\n", root.Text());
      StatusValue = 3;
      Logit("NAMEMAPPER::SetRoot %s", Text.Text());
      return StatusValue;
    }
    RootPath = root || "\\";
  }
  Logit("NAMEMAPPER::SetRoot root is \"%s\"\n", RootPath.Text());
  return 0;
}

// One folder level below OutputPath: looked up, and made when missing. False
// after Fail.
bool NAMEMAPPER::LookUpFolder(const STRING& part, const STRING& memberName, bool* created) {
  STRING problem;
  uint32_t attributes = FILEATTR_INVALID;
  bool told = false;
  const bool longName = Volume->LookUp(FullPath, &attributes, &told);
  OutputPath.Append(longName ? part : ShortForm(part));
  const bool same = longName && SamePath(OutputPath, FullPath);
  if (!same || !told) attributes = FILESYSTEM::GetAttributes(OutputPath.Text());
  if (attributes == FILEATTR_INVALID) {
    if (!same && !Volume->AcceptsName(OutputPath)) {
      Fail(2, problem.Format("checkdir error:  path too long: %s\n", OutputPath.Text()));
      return false;
    }
    if (!FILESYSTEM::MakeDir(OutputPath.Text())) {
      Fail(2, problem.Format("checkdir error:  can't create %s\n                 unable to process %s.\n",
                             OutputPath.Text(), memberName.Text()));
      return false;
    }
    *created = true;
  } else if (!(attributes & FILEATTR_DIRECTORY)) {
    Fail(2, problem.Format("checkdir error:  %s exists but is not directory\n                 unable to process %s.\n",
                           OutputPath.Text(), memberName.Text()));
    return false;
  }
  return true;
}

MAPRESULT NAMEMAPPER::Map(const STRING& memberName, bool volumeLabel) {
  OutputPath = RootPath;
  FullPath = RootPath;
  Text = "";
  StatusValue = 0;
  AttributesFound = false;
  STRING name(memberName.Text());
  if (volumeLabel) return MAP_VOLUMELABEL;  // labels are never set by the setup
  if (Options.JunkPaths) {
    // Without folders a folder entry has nothing to create.
    if (name.Length() > 0 && (name.Buffer[name.StrLen - 1] == '/' || name.Buffer[name.StrLen - 1] == '\\'))
      return MAP_SKIP;
    for (int i = name.Length() - 1; i >= 0; --i)
      if (name.Buffer[i] == '/' || name.Buffer[i] == '\\') {
        name.DeleteLeft(i + 1);
        break;
      }
  }

  // Checked before anything is created: absolute names and drive letters.
  STRING problem;
  const char* text = name.Text();
  if (text[0] == '/' || text[0] == '\\')
    return Fail(2, problem.Format("checkdir error:  %s is an absolute path\n                 unable to process %s.\n",
                                  text, text));
  if (((text[0] | 0x20) >= 'a' && (text[0] | 0x20) <= 'z') && text[1] == ':')
    return Fail(2, problem.Format("checkdir error:  %s names a drive\n                 unable to process %s.\n", text,
                                  text));

  // The character rules, one component at a time. "\" separates folders as
  // "/" does: every Windows call would read it so.
  bool fatChecked = false;
  bool fat = false;
  std::vector<COMPONENT> parts(1);
  for (int i = 0; i < name.Length(); ++i) {
    char c = name.Buffer[i];
    COMPONENT& part = parts.back();
    if (c == ESCAPE_NEXT && i + 1 < name.Length()) {
      c = name.Buffer[++i];
      part.Text.Append(&c, 1);
      continue;
    }
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\') {
      parts.emplace_back();
    } else if (c == ' ') {
      if (!Options.BlanksToUnderscore && !fatChecked) {
        fat = Volume->IsFat(RootPath);
        fatChecked = true;
      }
      part.Text.Append((Options.BlanksToUnderscore || fat) ? "_" : " ");
    } else if (c == ':') {
      part.Text.Append("_");
    } else if (c == ';') {
      part.Semicolon = part.Text.Length();
      part.Text.Append(";");
    } else if ((u < 0x80 && (u < 0x20 || u == 0x7F)) || u == 0xFF) {
      continue;  // not printable: dropped
    } else {
      part.Text.Append(&c, 1);
    }
  }
  COMPONENT last = parts.back();
  parts.pop_back();
  // Version suffix: ";" followed by digits or nothing.
  if (last.Semicolon >= 0 && !Options.KeepVersion) {
    bool digits = true;
    for (int i = last.Semicolon + 1; i < last.Text.Length(); ++i)
      digits = digits && last.Text.Buffer[i] >= '0' && last.Text.Buffer[i] <= '9';
    if (digits) last.Text.Truncate(last.Semicolon);
  }
  // Empty and "." folder components add nothing (a//b and a/./b are a\b).
  std::vector<STRING> folders;
  for (const COMPONENT& part : parts)
    if (part.Text.NotEmpty() && part.Text != ".") folders.push_back(part.Text);

  for (size_t i = 0; i <= folders.size(); ++i) {
    const STRING& part = i < folders.size() ? folders[i] : last.Text;
    if (const char* reason = UnsafeReason(part))
      return Fail(2, problem.Format("checkdir error:  %s %s\n                 unable to process %s.\n", part.Text(),
                                    reason, memberName.Text()));
  }

  const bool folderEntry = name.Length() > 0 && (name.Buffer[name.StrLen - 1] == '/' || name.Buffer[name.StrLen - 1] == '\\');
  if (!folderEntry && (last.Text.IsEmpty() || last.Text == "."))
    return Fail(2, problem.Format("mapname:  conversion of %s failed\n", memberName.Text()));

  // Folders, created one level at a time below the root.
  bool created = false;
  {
    STEPCLOCK::TIMER timer(STEPCLOCK::STEP_FOLDERS);
    for (size_t level = 0; level < folders.size(); ++level) {
      const STRING& part = folders[level];
      FullPath.Append(part);
      created = false;
      if (level < KnownFullEnds.size() && KnownFullEnds[level] == FullPath.Length() + 1 &&
          std::memcmp(KnownFull.Text(), FullPath.Text(), size_t(FullPath.Length())) == 0) {
        OutputPath = KnownOutput.Left(KnownOutputEnds[level]);
        FullPath.Append("\\");
        continue;
      }
      KnownFullEnds.resize(level);  // the deeper levels known were those of another folder
      KnownOutputEnds.resize(level);
      const bool longParents = OutputPath.Length() + part.Length() == FullPath.Length() &&
                               std::memcmp(OutputPath.Text(), FullPath.Text(), size_t(OutputPath.Length())) == 0;
      if (Options.NameByForm && longParents && Volume->FormAccepted(FullPath) && FILESYSTEM::MakeDir(FullPath.Text())) {
        // Made at the first try: it was not there and the name is good. Only a
        // failure needs the look-ups.
        OutputPath.Append(part);
        created = true;
      } else if (!LookUpFolder(part, memberName, &created)) {
        return MAP_ERROR;
      }
      FullPath.Append("\\");
      OutputPath.Append("\\");
      KnownFull = FullPath;
      KnownOutput = OutputPath;
      KnownFullEnds.push_back(FullPath.Length());
      KnownOutputEnds.push_back(OutputPath.Length());
    }
  }

  if (folderEntry) {
    if (!created || Options.Quiet) return MAP_SKIP;
    Text.Format("   creating: %-22s\n", memberName.Text());
    return MAP_DIRECTORY;
  }

  FullPath.Append(last.Text);
  if (Options.NameByForm && Volume->FormAccepted(FullPath)) {
    OutputPath.Append(last.Text);
    FoundAttributes = FILEATTR_INVALID;
    AttributesFound = true;
    Logit("NAMEMAPPER::Map %s -> %s\n", memberName.Text(), OutputPath.Text());
    return MAP_FILE;
  }
  bool told = false;
  const bool longName = Volume->LookUp(FullPath, &FoundAttributes, &told);
  OutputPath.Append(longName ? last.Text : ShortForm(last.Text));
  const bool same = longName && SamePath(OutputPath, FullPath);
  if (!same && !Volume->AcceptsName(OutputPath))
    return Fail(2, problem.Format("checkdir error:  path too long: %s\n", OutputPath.Text()));
  AttributesFound = same && told;
  Logit("NAMEMAPPER::Map %s -> %s\n", memberName.Text(), OutputPath.Text());
  return MAP_FILE;
}

}  // namespace UNZIP
