// The window toolkit driven from outside through e2edriver: modal dialogs of
// toolkitapp.exe ended by their buttons, a data-bound dialog whose dependencies
// follow the user's typing and clicks, and PNG screenshots of both dialogs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pngfile.h"
#include "uidriver.h"

namespace fs = std::filesystem;

namespace {

// The folder e2etests leaves its artifacts in (--artifacts=, as its main reads it).
std::string ProgramFolder() {
  // Gives the folder of the running executable, because a null module handle names the current
  // process's own file; e2edriver.exe and toolkitapp.exe are looked up beside the test binary.
  wchar_t path[MAX_PATH] = {0};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return UiUtf8(fs::path(path).parent_path().wstring());
}

// Returns the whole file as raw bytes. A file that cannot be opened gives an empty string rather
// than an error, so the checks below then fail on the content instead of throwing.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Describes one run of e2edriver. Name labels the trace and names the steps file and the log file,
// and Steps is the driver's script, written to that file unchanged.
struct SCENARIO {
  const char* Name;
  const char* Steps;
  const char* Screenshot;  // BMP the scenario saves, converted to PNG afterwards; nullptr for none
};

// Each scenario is a separate e2edriver process that plays its script against a fresh
// toolkitapp.exe. The test accepts a scenario only when the driver itself exits with 0, so each
// "exit N" line is checked by the driver, not here.
TEST(ToolkitEndToEnd, DialogsRunModallyAndFollowTheUser) {
  const SCENARIO scenarios[] = {
      {"toolkit-buttons-148",
       "start \"%TOOLKIT%\" buttons\n"
       "window #32770 \"Toolkit Buttons\"\n"
       "set-text 111 \"Grace Hopper\"\n"
       "check 110\n"
       "expect-state 110 checked\n"
       "screenshot \"%ARTIFACTS%\\toolkit-buttons.bmp\"\n"
       "click 148\n"
       "exit 148\n",
       "toolkit-buttons"},
      {"toolkit-buttons-ok", "start \"%TOOLKIT%\" buttons\nwindow #32770 \"Toolkit Buttons\"\nclick 1\nexit 1\n",
       nullptr},
      {"toolkit-buttons-cancel",
       "start \"%TOOLKIT%\" buttons\nwindow #32770 \"Toolkit Buttons\"\nclick 2\nexit 0\n", nullptr},
      {"toolkit-data-ok",
       "start \"%TOOLKIT%\" data\n"
       "window #32770 \"Toolkit Data\"\n"
       "expect-text 201 guest\n"
       "expect-state 203 checked\n"
       "expect-state 229 disabled\n"
       "expect-state 228 disabled\n"
       "set-text 201 admin\n"
       "expect-state 224 disabled\n"
       "set-text 201 \"\"\n"
       "expect-state 223 hidden\n"
       "set-text 201 Ada\n"
       "expect-state 223 visible\n"
       "expect-state 224 enabled\n"
       "check 210\n"
       "expect-state 220 disabled\n"
       "expect-state 231 enabled\n"
       "expect-state 221 disabled\n"
       "expect-state 222 enabled\n"
       "check 211\n"
       "expect-state 222 disabled\n"
       "check 204\n"
       "expect-state 229 enabled\n"
       "screenshot \"%ARTIFACTS%\\toolkit-data.bmp\"\n"
       "click 1\n"
       "msgbox Result \"user=Ada;size=2;colour=0;shape=0;place=0\" ok\n"
       "exit 1\n",
       "toolkit-data"},
      {"toolkit-data-cancel",
       "start \"%TOOLKIT%\" data\n"
       "window #32770 \"Toolkit Data\"\n"
       "set-text 201 Bob\n"
       "check 202\n"
       "click 2\n"
       "msgbox Result \"user=guest;size=1;colour=0;shape=0;place=0\" ok\n"
       "exit 0\n",
       nullptr},
  };
  const fs::path artifacts = Artifacts();
  const std::string driver = ProgramFolder() + "\\e2edriver.exe";
  const std::string toolkit = ProgramFolder() + "\\toolkitapp.exe";
  for (const SCENARIO& s : scenarios) {
    SCOPED_TRACE(s.Name);
    const fs::path steps = artifacts / (std::string("scenario-") + s.Name + ".txt");
    const fs::path log = artifacts / (std::string("scenario-") + s.Name + ".log");
    // The placeholders %TOOLKIT% and %ARTIFACTS% stay in the script as written. The driver
    // receives their values as quoted NAME=value arguments on its command line.
    std::ofstream(steps, std::ios::binary) << s.Steps;
    UIDRIVER player;
    ASSERT_TRUE(player.Start("\"" + driver + "\" \"" + UiUtf8(steps.wstring()) + "\" \"TOOLKIT=" + toolkit +
                                 "\" \"ARTIFACTS=" + UiUtf8(artifacts.wstring()) + "\"",
                             UiUtf8(log.wstring())))
        << player.LastError();
    // Starts at a value other than 0, so a code that was never filled in cannot pass as success.
    DWORD code = 99;
    ASSERT_TRUE(player.WaitExit(60000, &code)) << player.LastError();
    // On failure the driver's log is shown. Start sent the driver's stdout and stderr to that
    // file.
    EXPECT_EQ(0u, code) << ReadFile(log);
    if (!s.Screenshot) continue;
    // This name must match the BMP that the script's screenshot step wrote under %ARTIFACTS%.
    const fs::path bmp = artifacts / (std::string(s.Screenshot) + ".bmp");
    const fs::path png = artifacts / (std::string(s.Screenshot) + ".png");
    ASSERT_TRUE(ConvertBmpToPng(UiUtf8(bmp.wstring()), UiUtf8(png.wstring())));
    // Checks that the converted file begins with the eight-byte PNG signature.
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), ReadFile(png).substr(0, 8));
  }
}

}  // namespace
