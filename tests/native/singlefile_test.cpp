// The one-file form's portable half: finding the archive appended to the
// program (and telling a damaged one from none), and the arguments handed to
// the unpacked setup.exe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appendedprogram.h"
#include "base/arvexapp.h"
#include "singlefile.h"
#include "testfiles.h"

namespace {

using appended::MinimalProgram;
using appended::Signed;
using appended::SingleFileOf;
using SETUP::APPENDEDARCHIVE;
using SETUP::APPENDEDSTATE;

class SingleFileTest : public testfiles::TempDirTest {};

const std::vector<std::pair<std::string, std::string>> DISTRIBUTION = {
    {"setup.exe", "MZ copy"}, {"setup.cfg", "AppName=Demo\r\n"}, {"setup.fil", "PK archive"}};

std::string Cut(const std::string& bytes, size_t count) { return bytes.substr(0, bytes.size() - count); }

TEST_F(SingleFileTest, FindsTheArchiveBetweenImageAndSignatureOrTellsItDamaged) {
  const std::string program = MinimalProgram();
  const std::string single = SingleFileOf(program, DISTRIBUTION);
  const std::string relative = program + StoredZip(DISTRIBUTION);  // offsets from the archive's own start
  const std::string signedSingle = Signed(single);
  const size_t signature = appended::Get32(signedSingle, appended::SecurityDirectory(signedSingle));
  const std::string unstripped = MinimalProgram(true);
  const std::string afterSymbols = SingleFileOf(unstripped, DISTRIBUTION);
  const struct {
    const char* Name;
    std::string Bytes;
    APPENDEDSTATE State;
    uint64_t ImageEnd, ArchiveEnd;  // when found
  } cases[] = {
      {"the program alone", program, SETUP::APPENDED_NONE, 0, 0},
      {"the program signed", Signed(program), SETUP::APPENDED_NONE, 0, 0},
      {"an unstripped program's symbols", unstripped, SETUP::APPENDED_NONE, 0, 0},
      {"no program at all", "AppName=Demo\r\n", SETUP::APPENDED_NONE, 0, 0},
      {"an archive appended", single, SETUP::APPENDED_FOUND, program.size(), single.size()},
      {"after an unstripped program's symbols", afterSymbols, SETUP::APPENDED_FOUND, unstripped.size(),
       afterSymbols.size()},
      {"signed: the certificate table ends the archive", signedSingle, SETUP::APPENDED_FOUND, program.size(),
       signature},
      {"signed with a large certificate", Signed(single, std::string(70000, 'c')), SETUP::APPENDED_FOUND,
       program.size(), signature},
      {"cut short", Cut(single, 5), SETUP::APPENDED_DAMAGED, 0, 0},
      {"cut in the middle", single.substr(0, program.size() + 40), SETUP::APPENDED_DAMAGED, 0, 0},
      {"signed and cut short", Cut(signedSingle, 100), SETUP::APPENDED_DAMAGED, 0, 0},
      {"signed, cut before the certificate", signedSingle.substr(0, signature), SETUP::APPENDED_DAMAGED, 0, 0},
      {"offsets not from the file's start", relative, SETUP::APPENDED_DAMAGED, 0, 0},
      {"garbage after the program", program + std::string(300, 'x'), SETUP::APPENDED_DAMAGED, 0, 0},
      {"a parent folder", SingleFileOf(program, {{"setup.exe", "MZ"}, {"../evil.exe", "MZ"}}),
       SETUP::APPENDED_DAMAGED, 0, 0},
      {"a parent folder inside", SingleFileOf(program, {{"docs/../../evil.exe", "MZ"}}), SETUP::APPENDED_DAMAGED, 0,
       0},
      {"a parent folder by backslash", SingleFileOf(program, {{"docs\\..\\..\\evil.exe", "MZ"}}),
       SETUP::APPENDED_DAMAGED, 0, 0},
      {"an absolute name", SingleFileOf(program, {{"/windows/evil.exe", "MZ"}}), SETUP::APPENDED_DAMAGED, 0, 0},
      {"a drive", SingleFileOf(program, {{"C:evil.exe", "MZ"}}), SETUP::APPENDED_DAMAGED, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    APPENDEDARCHIVE found;
    EXPECT_EQ(SETUP::FindAppendedArchive(STRING(Write("single.exe", c.Bytes).c_str()), &found), c.State);
    if (c.State != SETUP::APPENDED_FOUND) continue;
    EXPECT_EQ(found.ImageEnd, c.ImageEnd);
    EXPECT_EQ(found.ArchiveEnd, c.ArchiveEnd);
    EXPECT_EQ(found.Members, DISTRIBUTION.size());
  }
}

// A member whose data would run into the central directory, or an entry
// pointing into the program itself, lies outside the archive.
TEST_F(SingleFileTest, MembersMustLieWithinTheAppendedData) {
  const std::string program = MinimalProgram();
  STOREDMEMBER intoProgram;
  intoProgram.Name = "setup.cfg";
  intoProgram.Data = "AppName=Demo";
  std::string pointing = StoredZipOf({intoProgram}, program, "", true);
  // The central entry's local offset (at 42 in the entry) moved to the program's first byte.
  const size_t central = appended::Get32(pointing, pointing.size() - 6);
  appended::Put32(pointing, central + 42, 0);
  std::string overlong = SingleFileOf(program, {{"setup.cfg", "AppName=Demo"}});
  appended::Put32(overlong, appended::Get32(overlong, overlong.size() - 6) + 20, 5000);  // the entry's packed size
  for (const std::string& bytes : {pointing, overlong}) {
    APPENDEDARCHIVE found;
    EXPECT_EQ(SETUP::FindAppendedArchive(STRING(Write("single.exe", bytes).c_str()), &found),
              SETUP::APPENDED_DAMAGED);
  }
}

// The unpacked setup.exe reads the same arguments as this run, split the
// frame's way, without the logging options (the log is handed over by name).
TEST(SingleFileArguments, ForwardedAsWrittenWithoutLoggingOptions) {
  const struct {
    const char* Line;
    const char* Forwarded;
  } cases[] = {
      {"\"C:\\Down loads\\Demo.exe\" /VERYSILENT /DIR=\"C:\\My Apps\\Demo\"",
       "/VERYSILENT /DIR=\"C:\\My Apps\\Demo\""},
      {"Demo.exe   \"/DIR:C:\\My Apps\"   -lang GER  ", "\"/DIR:C:\\My Apps\" -lang GER"},
      {"Demo.exe /LOGIT /silent \"/LOGIT:C:\\a b.log\" -logitkeep:x /LOGITHARD /LOG:2 /d:4 /LOGDEBUG /LOGDBG "
       "/LOGITCLOSE /NOASSERT",
       "/silent /NOASSERT"},
      {"Demo.exe /LOGITX /LOG /D /DIR:x", "/LOGITX /LOG /D /DIR:x"},
      {"\"C:\\Demo.exe\"", ""},
      {"Demo.exe -remove \"Acme Notes\" \"/DIR=C:\\open quote", "-remove \"Acme Notes\" \"/DIR=C:\\open quote"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    const STRING forwarded = SETUP::ForwardedArguments(c.Line);
    EXPECT_STREQ(forwarded.Text(), c.Forwarded);
    // Split again, the arguments are those of the original line but for the logging options.
    STRING original[ARVEXAPP::MAX_ARGUMENTS + 1], again[ARVEXAPP::MAX_ARGUMENTS + 1];
    const int count = ARVEXAPP::SplitCommandLine(c.Line, "self", original, ARVEXAPP::MAX_ARGUMENTS);
    const int count2 = ARVEXAPP::SplitCommandLine((STRING("self ") || forwarded).Text(), "self", again,
                                                  ARVEXAPP::MAX_ARGUMENTS);
    std::vector<std::string> kept, split;
    for (int i = 1; i < count; ++i) {
      const std::string a = original[i].Text();
      std::string upper;
      for (char ch : a) upper += char(toupper(static_cast<unsigned char>(ch)));
      if (upper.rfind("/LOG", 0) == 0 && upper != "/LOGITX" && upper != "/LOG") continue;
      if (upper.rfind("-LOGIT", 0) == 0 || upper.rfind("/D:", 0) == 0) continue;
      kept.push_back(a);
    }
    for (int i = 1; i < count2; ++i) split.push_back(again[i].Text());
    EXPECT_EQ(split, kept);
  }
}

}  // namespace
