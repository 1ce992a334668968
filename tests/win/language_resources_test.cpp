// The four language libraries as the program loads them (data files beside
// setup.exe): every string id of resources/resourceids.h is there, whole and
// with the placeholders of the English text, and the texts reach the program
// through GetStringFromResource.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "base/osys.h"
#include "base/osys_win32.h"
#include "testfiles.h"

namespace fs = std::filesystem;

#ifndef ARVEX_SOURCE_DIR
#error "tests/CMakeLists.txt passes ARVEX_SOURCE_DIR, the source tree holding resources/resourceids.h"
#endif

namespace {

const char* const LANGUAGES[] = {"english", "german", "french", "hungarian"};

// The string ids the header defines (IDS_...), by name.
std::map<std::string, int> StringIds() {
  std::ifstream in(fs::path(ARVEX_SOURCE_DIR) / "resources" / "resourceids.h");
  std::map<std::string, int> ids;
  const std::regex define(R"(^\s*#define\s+(IDS_\w+)\s+(\d+)\b)");
  std::smatch match;
  for (std::string line; std::getline(in, line);)
    if (std::regex_search(line, match, define)) ids[match[1]] = std::stoi(match[2]);
  return ids;
}

std::wstring Wide(const char* utf8) {
  std::wstring text(size_t(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &text[0], int(text.size()));
  text.pop_back();
  return text;
}

std::string Ansi(const std::wstring& text) {
  std::string ansi(size_t(WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &ansi[0], int(ansi.size()), nullptr, nullptr);
  ansi.pop_back();
  return ansi;
}

// The string as stored, whatever its length; empty when the library lacks it.
std::wstring StoredText(HMODULE module, int id) {
  const wchar_t* text = nullptr;
  const int length = LoadStringW(module, UINT(id), reinterpret_cast<LPWSTR>(&text), 0);
  return length > 0 && text ? std::wstring(text, size_t(length)) : std::wstring();
}

size_t CountOf(const std::wstring& text, const std::wstring& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// What the program replaces or splits in a text: each $-placeholder's count,
// the printf conversions in order, and the "|" separators.
std::string Placeholders(const std::wstring& text) {
  std::string shape;
  for (const wchar_t* name : {L"$PROGRAM", L"$FILE", L"$DIR", L"$SECONDS"})
    shape += std::to_string(CountOf(text, name)) + " ";
  shape += std::to_string(CountOf(text, L"$PROG") - CountOf(text, L"$PROGRAM")) + " $PROG, printf:";
  const std::wregex conversion(LR"(%%|%[-+ #0]*(\d+|\*)?(\.(\d+|\*))?(hh|h|ll|l|L|z|j|t|I64|I32|I)?[diouxXeEfgGcspn])");
  for (std::wsregex_iterator it(text.begin(), text.end(), conversion), end; it != end; ++it)
    if (it->str() != L"%%") shape += " " + Ansi(it->str());
  shape += ", bars: " + std::to_string(CountOf(text, L"|"));
  return shape;
}

// The language libraries, loaded as the program loads them; the tests run from
// <build>/tests, the libraries lie beside setup.exe in <build>/src/setup.
class LanguageResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path folder = fs::path(OSYS::GetModulePath().Text()).parent_path().parent_path() / "src" / "setup";
    for (const char* language : LANGUAGES) {
      const fs::path file = folder / (std::string("setup") + language + ".dll");
      HMODULE module = LoadLibraryExA(file.string().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
      ASSERT_NE(nullptr, module) << "cannot load " << file.string() << " (built with the setup target)";
      modules_[language] = module;
    }
  }
  void TearDown() override {
    OSYS::SetResourceModule(nullptr);
    for (auto& entry : modules_) FreeLibrary(entry.second);
  }

  std::map<std::string, HMODULE> modules_;
};

TEST_F(LanguageResourcesTest, EveryStringIdIsInEveryLibraryWithTheEnglishPlaceholders) {
  const std::map<std::string, int> ids = StringIds();
  ASSERT_EQ(2900, ids.count("IDS_SETUP_CAPTION") ? ids.at("IDS_SETUP_CAPTION") : -1) << "header not parsed";
  ASSERT_EQ(10001, ids.count("IDS_DEFAULT_TITLE") ? ids.at("IDS_DEFAULT_TITLE") : -1) << "header not parsed";
  for (const auto& entry : ids) {
    const std::wstring english = StoredText(modules_["english"], entry.second);
    for (const char* language : LANGUAGES) {
      SCOPED_TRACE(std::string(language) + " " + entry.first + " (" + std::to_string(entry.second) + ")");
      const std::wstring text = StoredText(modules_[language], entry.second);
      ASSERT_FALSE(text.empty()) << "missing or empty";
      EXPECT_EQ(Placeholders(english), Placeholders(text));
      // The program reads through a buffer of 256 characters: the whole text must fit.
      EXPECT_LT(text.size(), 256u);
      EXPECT_EQ(Ansi(text), OSYS::GetStringFromResource(entry.second, modules_[language]).Text());
    }
  }
}

TEST_F(LanguageResourcesTest, TextsTheProgramInterprets) {
  for (const char* language : LANGUAGES) {
    SCOPED_TRACE(language);
    HMODULE module = modules_[language];
    // The captions carry the maker's word, which the program replaces by the product name.
    EXPECT_NE(std::string::npos, std::string(OSYS::GetStringFromResource(2900, module).Text()).find("Arvex"));
    EXPECT_NE(std::string::npos, std::string(OSYS::GetStringFromResource(2901, module).Text()).find("Arvex"));
    // The subsystem list has three items; the mail window's title is the first item of its string.
    const std::wstring subsystems = StoredText(module, 2951);
    EXPECT_EQ(2u, CountOf(subsystems, L"|")) << Ansi(subsystems);
    const std::wstring mail = StoredText(module, 2995);
    EXPECT_FALSE(mail.substr(0, mail.find(L'|')).empty());
    EXPECT_EQ(1u, CountOf(StoredText(module, 2950), L"%s"));
    EXPECT_EQ(1u, CountOf(StoredText(module, 2992), L"%s"));
  }
  // The licence selector: 49 German, 12 French, anything else the English licence.
  const std::map<std::string, int> selector = {{"german", 49}, {"french", 12}};
  for (const char* language : LANGUAGES) {
    const int value = OSYS::GetStringFromResource(2984, modules_[language]).atoi();
    if (selector.count(language)) {
      EXPECT_EQ(selector.at(language), value) << language;
    } else {
      EXPECT_TRUE(value != 49 && value != 12) << language << " selects " << value;
    }
  }
}

TEST_F(LanguageResourcesTest, NonAsciiLettersSurviveIntoTheLibraries) {
  struct CASE {
    const char* Language;
    int Id;
    const char* Utf8;
  };
  const CASE cases[] = {
      {"hungarian", 2918, u8"A telepítés befejeződött"},  // ő is not in the Western code page
      {"hungarian", 2902, u8"Célmappa kiválasztása"},
      {"german", 2902, u8"Zielordner wählen"},
      {"german", 2911, u8"Alle Dateien wurden kopiert. Klicken Sie auf „Weiter“, um fortzufahren."},
      {"french", 2912, u8"Bienvenue\u00a0! Vous allez installer "},  // no-break space, trailing blank kept
      {"french", 2936, u8"Suppression du programme"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.Language) + " " + std::to_string(c.Id));
    EXPECT_TRUE(StoredText(modules_[c.Language], c.Id) == Wide(c.Utf8)) << Ansi(StoredText(modules_[c.Language], c.Id));
  }
}

TEST_F(LanguageResourcesTest, MissingStringsAndTheDefaultModule) {
  // Ids the libraries lack, inside and outside the blocks they use.
  for (int id : {2908, 2999, 4711, 10000}) {
    SCOPED_TRACE(id);
    EXPECT_STREQ("<STR-ERR>", OSYS::GetStringFromResource(id, modules_["english"]).Text());
  }
  // Without a library the executable's own resources are asked: it has no strings.
  OSYS::SetResourceModule(nullptr);
  EXPECT_STREQ("<STR-ERR>", OSYS::GetStringFromResource(2900).Text());
  OSYS::SetResourceModule(modules_["german"]);
  EXPECT_STREQ("Installation von Arvex", OSYS::GetStringFromResource(2900).Text());
  EXPECT_STREQ(".de", OSYS::GetStringFromResource(2980).Text());
  OSYS::SetResourceModule(modules_["english"]);
  EXPECT_STREQ("Arvex Setup", OSYS::GetStringFromResource(10001).Text());
}

}  // namespace
