// The installation wizard end to end: setup.exe with a setup.cfg beside it,
// driven page by page through the UI driver as a user would, with a
// screenshot of every page it shows.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fakefirewall.h"
#include "finishpicture.h"
#include "pngfile.h"
#include "setuprun.h"
#include "shortcutinfo.h"
#include "storedzip.h"
#include "uidriver.h"

#include "wizardrun.h"

namespace fs = std::filesystem;

namespace {

// An empty fixture that gives these tests their suite name; every helper and member they use
// (target_, app_, iniKey_, root_, StartWizard, Finish and the rest) comes from WizardRunTest.
class WizardTest : public WizardRunTest {};

TEST_F(WizardTest, ForwardThroughEveryPage) {
  InstallProgram();
  // The config holds a literal backslash-n, not a line break, so only the text before it is
  // expected in the subheading checked below.
  WriteConfig("WelcomeMsg=Welcome to the demo.\\nSecond line not shown\r\nFinishMsg=All done.\r\n");
  UIDRIVER driver;
  HWND frame = StartWizard(driver);
  ASSERT_NE(frame, nullptr);

  ASSERT_TRUE(WaitHeading(driver, frame, "Demo 2.5"));
  std::string subheading;
  driver.ControlText(frame, IDC_SUBHEADING, subheading);
  EXPECT_EQ(subheading, "Welcome to the demo.");
  bool fresh = false;
  // IsChecked reports through its out parameter and returns whether the control was found, so the
  // ASSERT checks that the lookup succeeded and the EXPECT checks the state.
  ASSERT_TRUE(driver.IsChecked(frame, 401, fresh));
  EXPECT_TRUE(fresh);
  EXPECT_FALSE(IsWindowEnabled(driver.FindControl(frame, 402)));  // nothing installed yet
  EXPECT_FALSE(IsWindowVisible(driver.FindControl(frame, IDC_BACK)));
  Screenshot(driver, frame, "english-1-welcome");
  ASSERT_TRUE(driver.Click(frame, IDC_NEXT)) << driver.LastError();

  // Licence: Next only while accepted; Enter must not pass it either.
  ASSERT_TRUE(WaitHeading(driver, frame, Title(2904)));
  std::string licence;
  driver.ControlText(frame, 201, licence);
  EXPECT_NE(licence.find("Demo 2.5"), std::string::npos);
  EXPECT_FALSE(IsWindowEnabled(driver.FindControl(frame, IDC_NEXT)));
  // Sends the dialog's default command the way the Enter key would; the heading check after the
  // short pause proves the page did not advance while Next was disabled.
  SendMessageW(frame, WM_COMMAND, IDOK, 0);
  // Gives the wizard time to react to the command before the heading is read; without it the check
  // could pass only because nothing had happened yet.
  Sleep(300);
  EXPECT_EQ(Heading(driver, frame), Title(2904));
  // The box is ticked through the driver, and Next is expected to become enabled only after that.
  ASSERT_TRUE(driver.SetCheck(frame, 301, true, WAIT_MS)) << driver.LastError();
  EXPECT_TRUE(IsWindowEnabled(driver.FindControl(frame, IDC_NEXT)));
  Screenshot(driver, frame, "english-2-license");
  ASSERT_TRUE(driver.Click(frame, IDC_NEXT)) << driver.LastError();

  // Destination: the configured folder, shortened entries completed.
  ASSERT_TRUE(WaitHeading(driver, frame, Title(2902)));
  std::string folder;
  driver.ControlText(frame, 201, folder);
  EXPECT_EQ(folder, target_);
  Screenshot(driver, frame, "english-3-destination");
  ASSERT_TRUE(driver.Click(frame, IDC_NEXT)) << driver.LastError();
  // PassCopyPage waits for the copy to finish and moves on, so the shortcuts heading is the next
  // thing expected.
  ASSERT_TRUE(PassCopyPage(driver, frame));
  ASSERT_TRUE(WaitHeading(driver, frame, Title(2916)));
  Screenshot(driver, frame, "english-5-shortcuts");
  ASSERT_TRUE(driver.Click(frame, IDC_NEXT));

  // No advertisement file: straight to the finish page.
  ASSERT_TRUE(WaitHeading(driver, frame, Title(2918)));
  std::string finishText, cancelText;
  driver.ControlText(frame, 651, finishText);
  driver.ControlText(frame, IDC_CANCEL, cancelText);
  EXPECT_EQ(finishText, "All done.");
  // On the finish page the cancel button is relabelled, and Next is hidden.
  EXPECT_EQ(cancelText, Title(IDS_FINISH_BUTTON));
  EXPECT_FALSE(IsWindowVisible(driver.FindControl(frame, IDC_NEXT)));
  Screenshot(driver, frame, "english-7-finish");
  EXPECT_EQ(0u, Finish(driver, frame));
}

// The system's button-face colour set to another one for a test: in the
// registry, which a program starting later reads, and in the running session;
// the old one back afterwards.
class BUTTONFACE {
 public:
  // The current session colour is captured before Set runs, so the destructor puts back what was
  // showing before the test and not the test's colour.
  explicit BUTTONFACE(COLORREF face) : old_(GetSysColor(COLOR_BTNFACE)) { Set(face); }
  // Restores the session colour and also writes it as the registry text, whatever that text held
  // before.
  ~BUTTONFACE() { Set(old_); }

 private:
  // Writes the colour twice: as registry text for processes that start later, and through
  // SetSysColors for windows already running; a failed registry open is ignored and the session
  // colour is still set.
  static void Set(COLORREF face) {
    // Builds the registry form, decimal red, green and blue separated by spaces, e.g. RGB(10, 200,
    // 30) becomes "10 200 30".
    const std::string text = std::to_string(GetRValue(face)) + " " + std::to_string(GetGValue(face)) + " " +
                             std::to_string(GetBValue(face));
    HKEY colours = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Colors", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &colours,
                        nullptr) == ERROR_SUCCESS) {
      // The size includes the terminating zero that a REG_SZ value needs.
      RegSetValueExA(colours, "ButtonFace", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     DWORD(text.size() + 1));
      RegCloseKey(colours);
    }
    const INT element = COLOR_BTNFACE;
    SetSysColors(1, &element, &face);
  }
  COLORREF old_;
};

// The pixels of a 24-bit BMP file as 0xRRGGBB, top row first.
std::vector<uint32_t> BmpPixels(const std::string& file, int& width, int& height) {
  const std::string bytes = ReadAll(file);
  if (bytes.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) return {};
  BITMAPFILEHEADER head;
  BITMAPINFOHEADER info;
  std::memcpy(&head, bytes.data(), sizeof(head));
  std::memcpy(&info, bytes.data() + sizeof(head), sizeof(info));
  if (info.biBitCount != 24 || info.biHeight <= 0) return {};
  width = info.biWidth;
  height = info.biHeight;
  // Each row is padded to a multiple of four bytes: a width of 5 gives 15 bytes, and (15 + 3) with
  // the low two bits cleared gives 16.
  const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
  if (bytes.size() < head.bfOffBits + stride * size_t(height)) return {};
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    const unsigned char* row =
        reinterpret_cast<const unsigned char*>(bytes.data()) + head.bfOffBits + stride * size_t(height - 1 - y);
    for (int x = 0; x < width; ++x)
      pixels[size_t(y) * size_t(width) + size_t(x)] = uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 |
                                                      row[3 * x];
  }
  return pixels;
}

// The finish page's picture as the user sees it, with a green button face:
// where the artwork is pure red the page's colour shows, the emblem keeps its
// own colours, and no pure red is left.
TEST_F(WizardTest, FinishPictureStandsOnThePageColour) {
  const COLORREF face = RGB(10, 200, 30);
  // The same colour as face, in the 0xRRGGBB order BmpPixels returns (0x0A = 10, 0xC8 = 200, 0x1E
  // = 30), not in the COLORREF byte order of face.
  const uint32_t faceRgb = 0x0AC81E;
  BUTTONFACE scheme(face);
  InstallProgram();
  WriteConfig("NoFinalPopup=1\r\nFinishMsg=All done.\r\n");
  UIDRIVER driver;
  HWND frame = ToCopyPage(driver);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(PassCopyPage(driver, frame));
  ASSERT_TRUE(PassShortcutsPage(driver, frame));
  ASSERT_TRUE(WaitHeading(driver, frame, Title(2918)));

  const std::filesystem::path bmp = Artifacts("wizard") / "finish-picture-green-face.bmp";
  // The screenshot is saved as a BMP so BmpPixels can read it; a PNG copy is kept as an artifact
  // and the BMP is removed.
  ASSERT_TRUE(driver.SaveScreenshot(frame, UiUtf8(bmp.wstring()))) << driver.LastError();
  int width = 0, height = 0;
  const std::vector<uint32_t> screen = BmpPixels(UiUtf8(bmp.wstring()), width, height);
  ASSERT_FALSE(screen.empty());
  ConvertBmpToPng(UiUtf8(bmp.wstring()), UiUtf8(std::filesystem::path(bmp).replace_extension(".png").wstring()));
  std::filesystem::remove(bmp);
  RECT frameRect, pictureRect;
  GetWindowRect(frame, &frameRect);
  HWND picture = driver.FindControl(frame, FINISH_PICTURES[0].Id);
  ASSERT_NE(picture, nullptr);
  GetWindowRect(picture, &pictureRect);
  // These offsets are relative to the frame's window rectangle; the pixel lookup below uses them
  // as positions in the screenshot of the frame.
  const int left = pictureRect.left - frameRect.left, top = pictureRect.top - frameRect.top;
  const FINISHPICTURE& scale = FINISH_PICTURES[0];  // the tests run at 96 DPI
  // The picture must be exactly the size of the first FINISH_PICTURES entry, or comparing it pixel
  // by pixel with that artwork would be meaningless.
  ASSERT_EQ(pictureRect.right - pictureRect.left, scale.Width);
  ASSERT_EQ(pictureRect.bottom - pictureRect.top, scale.Height);
  ASSERT_LE(left + scale.Width, width);
  ASSERT_LE(top + scale.Height, height);

  // The installed setup.exe is loaded as a data file only to read its bitmap resource; the pixels
  // are copied out before the bitmap is deleted and the module freed.
  HMODULE setup = LoadLibraryExW(UiWide(app_ + "\\setup.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(setup, nullptr);
  HBITMAP artworkBitmap = ArtworkBitmap(setup, scale.Id);
  const std::vector<uint32_t> artwork = BitmapPixels(artworkBitmap);
  DeleteObject(artworkBitmap);
  FreeLibrary(setup);
  ASSERT_EQ(artwork.size(), size_t(scale.Width) * size_t(scale.Height));

  // red counts the pure red pixels in the artwork, faceWrong counts those shown in any colour
  // other than the button face, emblemWrong counts other pixels whose colour changed on screen,
  // and leftRed counts pure red anywhere in the picture on screen.
  size_t red = 0, faceWrong = 0, emblemWrong = 0, leftRed = 0;
  for (int y = 0; y < scale.Height; ++y)
    for (int x = 0; x < scale.Width; ++x) {
      const uint32_t drawn = artwork[size_t(y) * size_t(scale.Width) + size_t(x)];
      const uint32_t shown = screen[size_t(top + y) * size_t(width) + size_t(left + x)];
      leftRed += shown == PAGE_RED;
      if (drawn == PAGE_RED) {
        ++red;
        faceWrong += shown != faceRgb;
      } else {
        emblemWrong += shown != drawn;
      }
    }
  // Requiring more than a quarter of the artwork to be pure red keeps the face check from passing
  // on an image with almost no red in it.
  EXPECT_GT(red, artwork.size() / 4);
  EXPECT_EQ(faceWrong, 0u) << "pixels of the page's area not in the button-face colour";
  EXPECT_EQ(emblemWrong, 0u) << "pixels of the emblem not in their own colour";
  EXPECT_EQ(leftRed, 0u) << "pure red left";
  EXPECT_EQ(0u, Finish(driver, frame, false));
}

// With a hook library: the events of an installation, in their order, with
// the page results of every step (the copy and shortcut steps pass theirs on).
TEST_F(WizardTest, HookEventsOfAnInstallation) {
  InstallProgram();
  InstallHook(app_);
  WriteConfig("NoFinalPopup=1\r\nStartmenuName=Demo Notes\r\n");
  UIDRIVER driver;
  HWND frame = StartWizard(driver);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(WaitHeading(driver, frame, "Demo 2.5"));
  ClickThroughFromWelcome(driver, frame);
  // The expected hook log is built as text in the exact order the events must appear; any extra,
  // missing or reordered line fails the single comparison below.
  std::string expected = "1 <null>\nnew 0 0 0 0 0 1\nnew 1 9 0 0 0 1\n";
  const struct {
    int Step;
    int Result;
  } pages[] = {{1, 149}, {2, 149}, {3, 149}, {4, 149}, {5, 149}, {6, 149}, {7, 0}};
  for (const auto& page : pages) {
    expected += "new 5 " + std::to_string(page.Step) + " 1 1 1 0\n";
    // Step 4 adds lines that name the destination folder, and step 5 adds the program group's
    // path, so these lines depend on target_ and ProgramsFolder().
    if (page.Step == 4) expected += "new 7 0 1 1 0 0\n8 " + target_ + "\nnew 8 0 1 1 0 0\n";
    if (page.Step == 5) expected += "group " + ProgramsFolder() + "\\Demo Notes\nnew 9 0 0 0 0 1\nnew 10 0 0 0 0 1\n";
    expected += "new 6 " + std::to_string(page.Step) + " 1 1 1 " + std::to_string(page.Result) + "\n";
  }
  // The closing lines after all pages name the destination again.
  expected += "2 " + target_ + "\nnew 2 1 0 0 0 0\nnew 13 1 0 0 0 0\n";
  EXPECT_EQ(expected, ReadAll(app_ + "\\hookcalls.txt"));
}

// The copy step: both archives, empty folders, loose files, file types and
// the uninstall entry.
TEST_F(WizardTest, CopyInstallsTheProductAndWritesTheUninstallEntry) {
  InstallProgram();
  // The empty logs/dummy.tmp member is there to check that its folder is created while the empty
  // file itself is not.
  WriteAll(app_ + "\\setup.fil", StoredZip({{"readme.txt", "read me\r\n"},
                                             {"bin/app.exe", "MZ not really"},
                                             {"logs/dummy.tmp", ""},
                                             {"cfg/app.ini", "[from setup]\r\n"}}));
  // custom.fil ships the same member as setup.fil with different content, so the file on disk
  // shows which archive is applied last.
  WriteAll(app_ + "\\custom.fil", StoredZip({{"cfg/app.ini", "[from custom]\r\n"}}));
  WriteAll(app_ + "\\extra.txt", "loose");
  WriteConfig("StartmenuName=Demo Notes\r\nCopyToDest=extra.txt\r\nProtectedFiles=*.cfg\r\n"
              "FileTypes=.dmo;Demo.Document=Demo Document;bin\\\\app.exe %1;bin\\\\app.exe;{textedit}\r\n");
  UIDRIVER driver;
  HWND frame = ToCopyPage(driver);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(WaitEnabled(driver, frame, IDC_NEXT));
  std::string status;
  driver.ControlText(frame, 201, status);
  EXPECT_EQ(status, Title(2911));
  // Back stays disabled once the copy has run.
  EXPECT_FALSE(IsWindowEnabled(driver.FindControl(frame, IDC_BACK)));  // the copy cannot be repeated
  Screenshot(driver, frame, "english-4-copy");
  ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
  ASSERT_TRUE(PassShortcutsPage(driver, frame));
  ASSERT_TRUE(WaitHeading(driver, frame, Title(2918)));
  EXPECT_EQ(0u, Finish(driver, frame));

  EXPECT_EQ(ReadAll(target_ + "\\readme.txt"), "read me\r\n");
  // The member's time (2021-06-10 12:00 local, as StoredZip writes it) and attributes.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExA((target_ + "\\readme.txt").c_str(), GetFileExInfoStandard, &data));
  FILETIME local{};
  SYSTEMTIME when{};
  FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
  FileTimeToSystemTime(&local, &when);
  EXPECT_EQ(std::to_string(when.wYear) + "-" + std::to_string(when.wMonth) + "-" + std::to_string(when.wDay) + " " +
                std::to_string(when.wHour) + ":" + std::to_string(when.wMinute),
            "2021-6-10 12:0");
  // The files are expected to carry the archive attribute and not the read-only one.
  EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_FALSE(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(ReadAll(target_ + "\\cfg\\app.ini"), "[from custom]\r\n");  // custom.fil comes second
  EXPECT_EQ(ReadAll(target_ + "\\extra.txt"), "loose");
  EXPECT_TRUE(Exists(target_ + "\\logs"));
  EXPECT_FALSE(Exists(target_ + "\\logs\\dummy.tmp"));
  // cfg/app.ini is listed once for each archive that holds it, and the folder-only member does not
  // appear.
  EXPECT_EQ(EntryValue("UninstallFiles"), "readme.txt|bin/app.exe|cfg/app.ini|cfg/app.ini");
  EXPECT_EQ(EntryValue("UninstallPath"), target_);
  EXPECT_EQ(EntryValue("DisplayName"), "Demo Notes");
  EXPECT_EQ(EntryValue("DisplayVersion"), "2.5");
  // The uninstall command runs the copy of Setup.exe in the destination folder with -remove and
  // the quoted key.
  EXPECT_EQ(EntryValue("UninstallString"), "\"" + target_ + "\\Setup.exe\" -remove \"" + iniKey_ + "\"");
  EXPECT_EQ(EntryValue("UninstallRootClasses"), ".dmo|Demo.Document");
  EXPECT_EQ(EntryValue("UninstallProtect"), "*.cfg");
  // The entry value is expected to read "<missing>" because the config has no AddToFirewall line.
  EXPECT_EQ(EntryValue("UninstallFirewall"), "<missing>");
  EXPECT_EQ(EntryValue("InstallLocation"), target_);
  EXPECT_EQ(EntryValue("EstimatedSize"), "1");
  EXPECT_EQ(EntryValue("NoModify"), "1");
  EXPECT_EQ(EntryValue("NoRepair"), "1");
  EXPECT_EQ(EntryValue("InstallDate").size(), 8u);
  EXPECT_EQ(ClassesValue(".dmo"), "Demo.Document");
  EXPECT_EQ(ClassesValue("Demo.Document"), "Demo Document");
  EXPECT_EQ(ClassesValue("Demo.Document\\DefaultIcon"), target_ + "\\bin\\app.exe");
  EXPECT_EQ(ClassesValue("Demo.Document\\Shell\\open\\command"), target_ + "\\bin\\app.exe %1");
  // The {textedit} placeholder in the FileTypes line is expected to become this edit command.
  EXPECT_EQ(ClassesValue("Demo.Document\\Shell\\edit\\command"), "notepad %1");
  HKEY classes = nullptr;
  // The file-type keys are removed through the 32-bit view so later tests start without them; this
  // cleanup runs only if no ASSERT above has ended the test first.
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &classes) == ERROR_SUCCESS) {
    for (const char* key : {".dmo", "Demo.Document"}) RegDeleteTreeA(classes, key);
    for (const char* key : {".dmo", "Demo.Document"}) RegDeleteKeyExA(classes, key, KEY_WOW64_32KEY, 0);
    RegCloseKey(classes);
  }
}

// A damaged member: the retry question until the user gives up; then Back and
// Cancel only, and no uninstall entry values.
TEST_F(WizardTest, DamagedMemberAsksAndGivingUpWritesNoEntry) {
  InstallProgram();
  // The second argument to StoredZip marks bad.txt as the damaged member, so only that member can
  // fail.
  WriteAll(app_ + "\\setup.fil", StoredZip({{"good.txt", "good"}, {"bad.txt", "bad"}}, "bad.txt"));
  WriteConfig("");
  UIDRIVER driver;
  HWND frame = ToCopyPage(driver);
  ASSERT_NE(frame, nullptr);
  // The expected question is the resource text with $FILE and $PROGRAM filled in, e.g. "bad.txt"
  // and "Demo".
  const std::string question = Replace(Replace(Title(2988), "$FILE", "bad.txt"), "$PROGRAM", "Demo");
  // Yes makes the wizard retry, so the same question must come back; No gives up, and the loop
  // ends there.
  for (int answer : {UI_IDYES, UI_IDNO}) {
    UIMSGBOX box;
    ASSERT_TRUE(driver.WaitMessageBox("", WAIT_MS, box)) << driver.LastError();
    EXPECT_EQ(box.Text, question);
    ASSERT_TRUE(driver.AnswerMessageBox(box, answer, WAIT_MS));
  }
  ASSERT_TRUE(WaitEnabled(driver, frame, IDC_BACK));
  EXPECT_FALSE(IsWindowEnabled(driver.FindControl(frame, IDC_NEXT)));
  EXPECT_EQ(ReadAll(target_ + "\\good.txt"), "good");
  // A member that failed must leave nothing behind, while the good member before it is still in
  // place.
  EXPECT_FALSE(Exists(target_ + "\\bad.txt"));  // never half written
  EXPECT_EQ(EntryValue("UninstallPath"), "<no entry>");  // not even an empty key
  ASSERT_TRUE(WaitEnabled(driver, frame, IDC_CANCEL));  // on after Back
  ASSERT_TRUE(driver.Click(frame, IDC_CANCEL));
  UIMSGBOX box;
  ASSERT_TRUE(driver.WaitMessageBox("", WAIT_MS, box));
  // No answers the cancel question by quitting, the opposite of
  // ContinuingAfterCancelDoesNotCopyAgain, where Yes keeps the wizard on its page.
  ASSERT_TRUE(driver.AnswerMessageBox(box, UI_IDNO, WAIT_MS));
  // Starts at a non-zero value so the later check cannot pass just because WaitExit never wrote an
  // exit code.
  DWORD exitCode = 0xDEAD;
  EXPECT_TRUE(driver.WaitExit(WAIT_MS, &exitCode));
  EXPECT_EQ(exitCode, 0u);
}

// An archive that cannot be read says so in the retry question, which reads
// it again on Yes; giving up writes no entry.
TEST_F(WizardTest, UnreadableArchiveAsksAndGivingUpWritesNoEntry) {
  InstallProgram();
  // Text that is not an archive at all, so the archive cannot be read before any member is
  // reached.
  WriteAll(app_ + "\\setup.fil", "<html><body>Download interrupted</body></html>\r\n");
  WriteConfig("");
  UIDRIVER driver;
  HWND frame = ToCopyPage(driver, "/NOASSERT");  // the internal check of the listing is not what is tried here
  ASSERT_NE(frame, nullptr);
  // Only $FILE is filled in this question, with the archive's own name.
  const std::string question = Replace(Title(IDS_COPY_ARCHIVE_QUESTION), "$FILE", "setup.fil");
  for (int answer : {UI_IDYES, UI_IDNO}) {
    UIMSGBOX box;
    ASSERT_TRUE(driver.WaitMessageBox("", WAIT_MS, box)) << driver.LastError();
    EXPECT_EQ(box.Text, question);
    ASSERT_TRUE(driver.AnswerMessageBox(box, answer, WAIT_MS));
  }
  ASSERT_TRUE(WaitEnabled(driver, frame, IDC_BACK));
  EXPECT_FALSE(IsWindowEnabled(driver.FindControl(frame, IDC_NEXT)));
  EXPECT_EQ(EntryValue("UninstallPath"), "<no entry>");
  ASSERT_TRUE(WaitEnabled(driver, frame, IDC_CANCEL));  // on after Back
  ASSERT_TRUE(driver.Click(frame, IDC_CANCEL));
  UIMSGBOX box;
  ASSERT_TRUE(driver.WaitMessageBox("", WAIT_MS, box));
  ASSERT_TRUE(driver.AnswerMessageBox(box, UI_IDNO, WAIT_MS));
  DWORD exitCode = 0xDEAD;
  EXPECT_TRUE(driver.WaitExit(WAIT_MS, &exitCode));
}

// Cancel after a finished copy, answered with "continue": the copy page is
// shown finished, and nothing is copied or stopped a second time.
TEST_F(WizardTest, ContinuingAfterCancelDoesNotCopyAgain) {
  InstallProgram();
  CreateDirectoryA(target_.c_str(), nullptr);
  // A copy of the helper service.exe in the destination is what the wizard stops and starts around
  // the copy; service-exit.txt makes it report that it stopped.
  ASSERT_TRUE(CopyFileA((ModuleFolder() + "\\service.exe").c_str(), (target_ + "\\service.exe").c_str(), FALSE));
  WriteAll(target_ + "\\service-exit.txt", "/STOP 0\n");
  WriteConfig("NoFinalPopup=1\r\n");
  UIDRIVER driver;
  HWND frame = ToCopyPage(driver);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(WaitEnabled(driver, frame, IDC_CANCEL));  // the copy's last step
  // Removing a file the copy has just written is what later detects a second copy: demo.txt would
  // reappear.
  ASSERT_TRUE(DeleteFileA((target_ + "\\demo.txt").c_str()));  // a second copy would bring it back
  ASSERT_TRUE(driver.Click(frame, IDC_CANCEL)) << driver.LastError();
  UIMSGBOX box;
  ASSERT_TRUE(driver.WaitMessageBox("", WAIT_MS, box)) << driver.LastError();
  EXPECT_EQ(box.Text, Title(IDS_SETUP_CANCEL_QUESTION));
  // Yes answers the cancel question by continuing, so the wizard stays on the finished copy page.
  ASSERT_TRUE(driver.AnswerMessageBox(box, UI_IDYES, WAIT_MS));
  ASSERT_TRUE(PassCopyPage(driver, frame));
  ASSERT_TRUE(PassShortcutsPage(driver, frame));
  ASSERT_TRUE(WaitHeading(driver, frame, Title(2918)));
  EXPECT_EQ(0u, Finish(driver, frame, false));
  EXPECT_FALSE(Exists(target_ + "\\demo.txt"));
  // Exactly one stop and one start are expected, so the service was not stopped again after
  // continuing.
  EXPECT_EQ(ReadAll(target_ + "\\service-calls.txt"), "/STOP " + target_ + "\n/START " + target_ + "\n");
  EXPECT_EQ(EntryValue("UninstallFiles"), "demo.txt");
}

// With NoCopyComplete=1 the copy page leaves by itself once the copy is done, and the next page
// the test drives is the shortcuts page.
TEST_F(WizardTest, NoCopyCompleteMovesOnByItself) {
  InstallProgram();
  WriteAll(app_ + "\\setup.fil", StoredZip({{"a.txt", "a"}}));
  WriteConfig("NoCopyComplete=1\r\nNoFinalPopup=1\r\n");
  UIDRIVER driver;
  HWND frame = ToCopyPage(driver);
  ASSERT_NE(frame, nullptr);
  // PassShortcutsPage succeeds here only if the wizard reaches the shortcuts page without a click
  // on the copy page.
  ASSERT_TRUE(PassShortcutsPage(driver, frame));  // no click on the copy page
  ASSERT_TRUE(WaitHeading(driver, frame, Title(2918)));
  EXPECT_EQ(0u, Finish(driver, frame, false));
  EXPECT_EQ(ReadAll(target_ + "\\a.txt"), "a");
}

// The shortcuts page: a program group with a file, an internet, a search-path
// and an uninstall shortcut, the desktop icon, and their uninstall values.
TEST_F(WizardTest, ShortcutsInTheProgramGroupAndOnTheDesktop) {
  InstallProgram();
  // The config's StartmenuOpts line holds three shortcuts, separated by bars: a program-relative
  // file with arguments and an icon index, an internet address, and a program found on the search
  // path.
  WriteConfig("NoFinalPopup=1\r\nStartmenuName=Demo Shortcuts\r\nDesktopIcon=2\r\nStartmenuUninstall=1\r\n"
              "StartmenuOpts= Demo;*demo.txt;--fast;demo.txt:2 |Web;https://example.invalid/demo|"
              "Pad;%PATH%\\\\notepad.exe\r\n");
  UIDRIVER driver;
  HWND frame = ToCopyPage(driver);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(PassCopyPage(driver, frame));
  ASSERT_TRUE(WaitHeading(driver, frame, Title(2916)));
  bool user = false, desktop = false;
  ASSERT_TRUE(driver.IsChecked(frame, 401, user));
  ASSERT_TRUE(driver.IsChecked(frame, 301, desktop));
  EXPECT_TRUE(user);
  // Both values start false, so the expectations are met only if the driver actually reports the
  // boxes as ticked.
  EXPECT_TRUE(desktop);  // DesktopIcon 2: offered and preselected
  ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
  ASSERT_TRUE(WaitHeading(driver, frame, Title(2918)));
  EXPECT_EQ(0u, Finish(driver, frame, false));

  const std::string group = ProgramsFolder() + "\\Demo Shortcuts";
  const std::string uninstall = Replace(Title(2998), "$PROGRAM", "Demo");
  // The uninstall shortcut's name comes from a resource text with $PROGRAM replaced, so its file
  // name is derived the same way here.
  const std::vector<std::string> files = {"Demo.LNK", "Web.URL", "Pad.LNK", uninstall + ".LNK"};
  for (const std::string& file : files)
    EXPECT_TRUE(Exists(group + "\\" + file)) << file;
  EXPECT_NE(ReadAll(group + "\\Web.URL").find("https://example.invalid/demo"), std::string::npos);
  const std::string desktopLink = ShellFolder("Desktop") + "\\Demo.LNK";
  EXPECT_TRUE(Exists(desktopLink));
  EXPECT_EQ(EntryValue("UninstallStartmenu"), group);
  // Shortcut names are recorded in the order they were configured, with the uninstall shortcut
  // last.
  EXPECT_EQ(EntryValue("UninstallStartmenuFiles"), "Demo|Web|Pad|" + uninstall);
  EXPECT_EQ(EntryValue("UninstallDesktopFiles"), "Demo");

  // What the shortcuts hold, as an independent reader sees them.
  char notepad[MAX_PATH] = {0};
  // The test looks up the search-path program itself, so the Pad shortcut's target can be checked
  // against an independent lookup.
  SearchPathA(nullptr, "notepad.exe", nullptr, MAX_PATH, notepad, nullptr);
  struct LINKCASE {
    std::string File, Target, Arguments, Icon, IconIndex;
  };
  const LINKCASE links[] = {
      {group + "\\Demo.LNK", target_ + "\\demo.txt", "--fast", target_ + "\\demo.txt", "2"},
      {desktopLink, target_ + "\\demo.txt", "--fast", "", "0"},
      {group + "\\Pad.LNK", notepad, "", "", "0"},
      {group + "\\" + uninstall + ".LNK", target_ + "\\setup.exe", "-remove \"" + iniKey_ + "\"", target_ + "\\setup.exe",
       "1"},
  };
  for (const LINKCASE& link : links) {
    std::string why;
    std::map<std::string, std::string> info = ReadShortcut(link.File, why);
    if (info.empty()) {
      // A shortcut that cannot be read is reported, and the loop goes on so the remaining
      // shortcuts are still checked.
      ADD_FAILURE() << link.File << ": " << why;
      continue;
    }
    const std::string name = link.File.substr(link.File.find_last_of('\\') + 1);
    // Paths are compared case-insensitively, since the lookup and the wizard may spell the same
    // path in different letter case.
    EXPECT_TRUE(_stricmp(info["Local path"].c_str(), link.Target.c_str()) == 0) << name << ": " << info["Local path"];
    EXPECT_EQ(info["Working directory"], target_) << name;
    EXPECT_EQ(info["Command line arguments"], link.Arguments) << name;
    EXPECT_EQ(info["Icon location"], link.Icon) << name;
    EXPECT_EQ(info["Icon index"], link.IconIndex) << name;
    // The description must equal the file name without its four-character extension, e.g.
    // "Demo.LNK" gives "Demo".
    EXPECT_EQ(info["Description"], name.substr(0, name.size() - 4)) << name;
  }
  // The group and the desktop link are removed only when no ASSERT above has ended the test, since
  // those would leave the test early.
  RemoveTree(group);
  DeleteFileA(desktopLink.c_str());
}

// The product's service is stopped before the copy and started after it,
// but only when it said it stopped.
TEST_F(WizardTest, ServiceStoppedAndRestartedAroundTheCopy) {
  InstallProgram();
  struct CASE {
    const char* StopCode;
    const char* Calls;
  } cases[] = {{"0", "/STOP $\n/START $\n"}, {"1", "/STOP $\n"}};
  for (const CASE& c : cases) {
    // Every case starts without an uninstall entry and without an old call log, so it is a fresh
    // installation and the log holds only this run's calls.
    DeleteUninstallEntry();
    CreateDirectoryA(target_.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA((ModuleFolder() + "\\service.exe").c_str(), (target_ + "\\service.exe").c_str(), FALSE));
    WriteAll(target_ + "\\service-exit.txt", std::string("/STOP ") + c.StopCode + "\n");
    DeleteFileA((target_ + "\\service-calls.txt").c_str());
    WriteConfig("NoFinalPopup=1\r\n");
    InstallWithPresets();
    EXPECT_EQ(ReadAll(target_ + "\\service-calls.txt"), Replace(c.Calls, "$", target_)) << c.StopCode;
  }
}

// A service.exe that does not end in time is named on the copy page, which
// goes on without it.
TEST_F(WizardTest, HungServiceIsNamedOnTheCopyPage) {
  constexpr int IDC_COPY_STATUS = 201;
  constexpr int IDS_WAIT_LIMIT_REACHED = 3015;
  InstallProgram();
  CreateDirectoryA(target_.c_str(), nullptr);
  ASSERT_TRUE(CopyFileA((ModuleFolder() + "\\service.exe").c_str(), (target_ + "\\service.exe").c_str(), FALSE));
  // "hang" makes the helper not end on /STOP, and WaitLimit=2 bounds the wait, which is why the
  // status text must name 2 seconds.
  WriteAll(target_ + "\\service-exit.txt", "/STOP hang\n");
  WriteConfig("NoFinalPopup=1\r\nWaitLimit=2\r\n");
  UIDRIVER driver;
  HWND frame = ToCopyPage(driver);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(WaitEnabled(driver, frame, IDC_NEXT));
  std::string status;
  EXPECT_TRUE(driver.ControlText(frame, IDC_COPY_STATUS, status));
  EXPECT_EQ(status, Replace(Replace(Title(IDS_WAIT_LIMIT_REACHED), "$FILE", "service.exe"), "$SECONDS", "2"));
  // The copy still ran after the time limit was reached.
  EXPECT_EQ(ReadAll(target_ + "\\demo.txt"), "demo");
  ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
  ASSERT_TRUE(PassShortcutsPage(driver, frame));
  ASSERT_TRUE(WaitHeading(driver, frame, Title(2918)));
  EXPECT_EQ(0u, Finish(driver, frame, false));
  // The helper is expected to still be running after the wizard has finished; Kill then ends it so
  // it does not outlive the test.
  EXPECT_TRUE(driver.IsRunning()) << "the hung service.exe was ended";
  EXPECT_TRUE(driver.Kill()) << driver.LastError();
}

// The welcome warning with a date condition: shown or not.
TEST_F(WizardTest, WelcomeWarningShowOnly) {
  InstallProgram();
  struct CASE {
    const char* Condition;
    bool Shown;
  } cases[] = {{"<2000-01-01", false}, {">2000-01-01", true}};
  for (const CASE& c : cases) {
    // The text after the literal backslash-n in the config is the message the box must show.
    WriteConfig(std::string("WelcomeWarning=ShowOnly=") + c.Condition + "\\nPlease close Demo first.\r\n");
    UIDRIVER driver;
    ASSERT_TRUE(driver.Start("\"" + app_ + "\\setup.exe\"")) << driver.LastError();
    UIMSGBOX box;
    // When no box is expected the wait is shortened to three seconds, so that case does not spend
    // the full WAIT_MS.
    const bool boxShown = driver.WaitMessageBox("Demo", c.Shown ? WAIT_MS : 3000, box);
    EXPECT_EQ(boxShown, c.Shown) << c.Condition;
    if (boxShown) {
      EXPECT_EQ(box.Text, "Please close Demo first.");
      ASSERT_TRUE(driver.AnswerMessageBox(box, UI_IDOK, WAIT_MS));
    }
    UIWINDOWQUERY query;
    query.Class = "#32770";
    query.Title = "Demo";
    query.TitleContains = true;
    // Whether or not a box was shown, the wizard's dialog must still come up with its welcome
    // heading.
    HWND frame = driver.WaitWindow(query, WAIT_MS);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(WaitHeading(driver, frame, "Demo 2.5"));
    driver.Kill();
  }
}

// A destination entered as a bare drive gets the product's folder.
TEST_F(WizardTest, ShortDestinationGetsTheProductFolder) {
  InstallProgram();
  WriteConfig("NoFinalPopup=1\r\n");
  UIDRIVER driver;
  HWND frame = StartWizard(driver);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(WaitHeading(driver, frame, "Demo 2.5"));
  ASSERT_TRUE(PassWelcomeAndLicence(driver, frame));
  // A bare drive is typed into the folder field; the wizard is expected to complete it as C:\Demo,
  // which is then written to the real drive and removed at the end.
  ASSERT_TRUE(driver.SetText(frame, 201, "C:"));
  ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
  ASSERT_TRUE(PassCopyPage(driver, frame));
  ASSERT_TRUE(PassShortcutsPage(driver, frame));
  ASSERT_TRUE(WaitHeading(driver, frame, Title(2918)));
  EXPECT_EQ(0u, Finish(driver, frame, false));
  EXPECT_EQ(EntryValue("UninstallPath"), "C:\\Demo");
  EXPECT_EQ(ReadAll("C:\\Demo\\demo.txt"), "demo");
  RemoveTree("C:\\Demo");
}

// Firewall exceptions, against a firewall of our own that keeps its list:
// each program under the name of the shortcut that starts it, else the
// product's, an already enabled one left alone; the removal finds them
// however the item was spelt.
TEST_F(WizardTest, FirewallExceptionsUnderTheirFriendlyNames) {
  InstallProgram();
  const std::string list = root_ + "\\firewall.txt";
  // The fake firewall keeps its list in a file under root_, so the test can seed the list before
  // installing and read it back after installing and again after removal.
  ASSERT_TRUE(RegisterFakeFirewall(ModuleFolder() + "\\fakefirewall.dll", list));
  // An enabled entry that is already present must stay untouched through both the installation and
  // the removal.
  ASSERT_TRUE(WriteFakeFirewall(list, {{true, "Other", "C:\\other\\other.exe"}}));
  WriteConfig("NoFinalPopup=1\r\nStartmenuName=Demo Firewall\r\nStartmenuOpts=Demo App;*bin\\\\app.exe\r\n"
              "AddToFirewall=bin/app.exe|tools\\\\sync.exe\r\n");
  InstallWithPresets();
  // bin\app.exe takes the name of the shortcut that targets it, while tools\sync.exe, which has no
  // shortcut, takes the product name.
  const std::vector<FAKEFWENTRY> expected = {{true, "Other", "C:\\other\\other.exe"},
                                             {true, "Demo App", target_ + "\\bin\\app.exe"},
                                             {true, "Demo", target_ + "\\tools\\sync.exe"}};
  EXPECT_TRUE(ReadFakeFirewall(list) == expected);
  // The items are stored as written in the config, one with a forward slash and one with a
  // backslash, and the removal must still find both.
  EXPECT_EQ(EntryValue("UninstallFirewall"), "bin/app.exe|tools\\sync.exe");
  UIDRIVER driver;
  ASSERT_TRUE(driver.Start("\"" + app_ + "\\setup.exe\" -remove \"" + iniKey_ + "\" /VERYSILENT"));
  // Waits for the silent removal to exit and then for it to end, before the firewall list is read
  // back.
  EXPECT_TRUE(driver.WaitExit(WAIT_MS * 3, nullptr));
  EXPECT_TRUE(driver.WaitEnded(WAIT_MS));
  UnregisterFakeFirewall();
  // Unregistering comes first, then only the seeded entry must remain.
  EXPECT_TRUE(ReadFakeFirewall(list) == std::vector<FAKEFWENTRY>{expected[0]});
  RemoveTree(ProgramsFolder() + "\\Demo Firewall");
}

// An update into the folder of the first installation: protected files stay,
// the AskOverwrite file is asked about with its label (No keeps it), others
// are replaced, and a damaged member given up leaves the old file as it was.
TEST_F(WizardTest, UpdateKeepsProtectedAskedAndUndamagedFiles) {
  InstallProgram();
  CreateDirectoryA(target_.c_str(), nullptr);
  CreateDirectoryA((target_ + "\\cfg").c_str(), nullptr);
  WriteAll(target_ + "\\cfg\\user.cfg", "mine");
  WriteAll(target_ + "\\cfg\\app.ini", "my settings");
  WriteAll(target_ + "\\app.txt", "version 2.4");
  WriteAll(target_ + "\\data.txt", "old data");
  // The old installation is recorded as version 2.4 in the folder just filled, so the wizard
  // treats this run as an update of it.
  SeedUninstallEntry(target_, "2.4");
  // data.txt is the damaged member here, so giving up on it must leave the old file unchanged.
  WriteAll(app_ + "\\setup.fil", StoredZip({{"cfg/user.cfg", "shipped"},
                                             {"cfg/app.ini", "shipped settings"},
                                             {"app.txt", "version 2.5"},
                                             {"data.txt", "damaged"}},
                                            "data.txt"));
  WriteConfig("ProtectedFiles=*.cfg\r\nAskOverwrite=cfg\\\\app.ini;the settings file\r\n");
  UIDRIVER driver;
  HWND frame = StartOverInstalled(driver, 403);  // an update
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(PassWelcomeAndLicence(driver, frame));
  EXPECT_FALSE(IsWindowEnabled(driver.FindControl(frame, 201)));  // an update keeps its folder
  ASSERT_TRUE(driver.Click(frame, IDC_NEXT));

  UIMSGBOX box;
  // The AskOverwrite question comes first and the damage question after it; both are answered No.
  ASSERT_TRUE(driver.WaitMessageBox("", WAIT_MS, box)) << driver.LastError();
  EXPECT_NE(box.Text.find("the settings file"), std::string::npos) << box.Text;
  ASSERT_TRUE(driver.AnswerMessageBox(box, UI_IDNO, WAIT_MS));
  ASSERT_TRUE(driver.WaitMessageBox("", WAIT_MS, box)) << driver.LastError();
  EXPECT_NE(box.Text.find("data.txt"), std::string::npos) << box.Text;
  ASSERT_TRUE(driver.AnswerMessageBox(box, UI_IDNO, WAIT_MS));
  ASSERT_TRUE(WaitEnabled(driver, frame, IDC_BACK));
  // The wizard is ended once Back is enabled, without finishing it; the file checks below need
  // only the copy.
  driver.Kill();

  EXPECT_EQ(ReadAll(target_ + "\\cfg\\user.cfg"), "mine");
  EXPECT_EQ(ReadAll(target_ + "\\cfg\\app.ini"), "my settings");
  EXPECT_EQ(ReadAll(target_ + "\\app.txt"), "version 2.5");
  EXPECT_EQ(ReadAll(target_ + "\\data.txt"), "old data");
}

// Installing the same version again: the licence is skipped, the folder is
// the first one's, files are restored except protected ones, and no shortcut
// is made unless asked for.
TEST_F(WizardTest, RepeatInstallationRestoresFilesWithoutShortcuts) {
  InstallProgram();
  WriteAll(app_ + "\\setup.fil", StoredZip({{"demo.txt", "demo"}, {"user.cfg", "shipped"}}));
  WriteConfig("NoFinalPopup=1\r\nStartmenuName=Demo Repeat\r\nDesktopIcon=2\r\nProtectedFiles=*.cfg\r\n"
              "StartmenuOpts=Demo;*demo.txt\r\n");
  const std::string group = ProgramsFolder() + "\\Demo Repeat";
  const std::string desktopLink = ShellFolder("Desktop") + "\\Demo.LNK";
  // The first installation creates the shortcuts; they are then removed and the installed files
  // changed, so the repeat run must restore the files and must not bring the shortcuts back.
  InstallWithPresets();
  ASSERT_TRUE(Exists(group + "\\Demo.LNK"));
  ASSERT_TRUE(Exists(desktopLink));
  RemoveTree(group);
  DeleteFileA(desktopLink.c_str());
  WriteAll(target_ + "\\demo.txt", "changed by the user");
  WriteAll(target_ + "\\user.cfg", "mine");

  UIDRIVER driver;
  HWND frame = StartOverInstalled(driver, 402);  // a repeat
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
  ASSERT_TRUE(WaitHeading(driver, frame, Title(2902)));  // straight to the destination
  std::string folder;
  driver.ControlText(frame, 201, folder);
  EXPECT_EQ(folder, target_);
  EXPECT_FALSE(IsWindowEnabled(driver.FindControl(frame, 201)));
  ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
  ASSERT_TRUE(PassCopyPage(driver, frame));
  ASSERT_TRUE(WaitHeading(driver, frame, Title(2916)));
  // Each value starts opposite to what is expected, so a lookup that left it unchanged would fail
  // the checks.
  bool none = false, desktop = true;
  ASSERT_TRUE(driver.IsChecked(frame, 403, none));
  ASSERT_TRUE(driver.IsChecked(frame, 301, desktop));
  EXPECT_TRUE(none);
  EXPECT_FALSE(desktop);
  ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
  ASSERT_TRUE(WaitHeading(driver, frame, Title(2918)));
  EXPECT_EQ(0u, Finish(driver, frame, false));

  EXPECT_EQ(ReadAll(target_ + "\\demo.txt"), "demo");
  // user.cfg matches ProtectedFiles=*.cfg, so the user's copy stays while demo.txt is restored.
  EXPECT_EQ(ReadAll(target_ + "\\user.cfg"), "mine");
  EXPECT_FALSE(Exists(group + "\\Demo.LNK"));
  EXPECT_FALSE(Exists(desktopLink));
  EXPECT_EQ(EntryValue("UninstallFiles"), "demo.txt|user.cfg");
  RemoveTree(group);
}

// Archives of 200 and 2,000 members install completely through the wizard;
// the copy step's time is reported (the cost per member must not grow).
TEST_F(WizardTest, ManyMembersInstallCompletely) {
  InstallProgram();
  for (int count : {200, 2000}) {
    // Each size starts with no uninstall entry and an empty destination, so the second run cannot
    // count on files left by the first.
    DeleteUninstallEntry();
    RemoveTree(target_);
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 0; i < count; ++i)
      members.emplace_back("folder" + std::to_string(i / 100) + "/member" + std::to_string(i) + ".txt",
                           std::string(200 + i % 300, char('a' + i % 26)));
    WriteAll(app_ + "\\setup.fil", StoredZip(members));
    WriteConfig("NoFinalPopup=1\r\n");
    UIDRIVER driver;
    HWND frame = ToCopyPage(driver);
    ASSERT_NE(frame, nullptr);
    // The timer starts only once the copy page is reached and stops when Next is enabled, so it
    // covers the copy step alone.
    const ULONGLONG start = GetTickCount64();
    ASSERT_TRUE(WaitEnabled(driver, frame, IDC_NEXT));
    const ULONGLONG elapsed = GetTickCount64() - start;
    std::printf("copy step: %d members in %llu ms (%.2f ms per member)\n", count, elapsed, double(elapsed) / count);
    RecordProperty("copy_ms_" + std::to_string(count), std::to_string(elapsed));
    ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
    ASSERT_TRUE(PassShortcutsPage(driver, frame));
    ASSERT_TRUE(WaitHeading(driver, frame, Title(2918)));
    EXPECT_EQ(0u, Finish(driver, frame, false));
    const std::string installed = EntryValue("UninstallFiles");
    // count members give count - 1 separators, e.g. 1999 for 2000 members.
    EXPECT_EQ(size_t(std::count(installed.begin(), installed.end(), '|')), size_t(count - 1));
    EXPECT_EQ(ReadAll(target_ + "\\folder" + std::to_string((count - 1) / 100) + "\\member" +
                      std::to_string(count - 1) + ".txt"),
              members.back().second);
  }
}

TEST_F(WizardTest, BackAcrossTheSkippedLicenceAndTheCancelQuestion) {
  InstallProgram();
  CreateDirectoryA(target_.c_str(), nullptr);
  SeedUninstallEntry(target_, "2.5");  // the same version: a repeat installation
  WriteAll(target_ + "\\temp.dat", "x");
  WriteConfig("DeleteAfterExtract=temp.dat\r\n");
  UIDRIVER driver;
  HWND frame = StartOverInstalled(driver, 402);  // a repeat
  ASSERT_NE(frame, nullptr);
  // Control 403 is expected to be disabled when the installed version is the same.
  EXPECT_FALSE(IsWindowEnabled(driver.FindControl(frame, 403)));

  ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
  ASSERT_TRUE(WaitHeading(driver, frame, Title(2902)));  // the licence passed over forwards
  EXPECT_FALSE(IsWindowEnabled(driver.FindControl(frame, 201)));  // the folder stays
  ASSERT_TRUE(driver.Click(frame, IDC_BACK));
  ASSERT_TRUE(WaitHeading(driver, frame, "Demo 2.5"));  // and backwards

  // Cancel, Yes: the page again; Cancel, No: the end, temporary files gone.
  ASSERT_TRUE(driver.Click(frame, IDC_CANCEL));
  UIMSGBOX box;
  ASSERT_TRUE(driver.WaitMessageBox("", WAIT_MS, box)) << driver.LastError();
  EXPECT_EQ(box.Text, Title(IDS_SETUP_CANCEL_QUESTION));
  ASSERT_TRUE(driver.AnswerMessageBox(box, UI_IDYES, WAIT_MS));
  ASSERT_TRUE(WaitHeading(driver, frame, "Demo 2.5"));
  ASSERT_TRUE(driver.Click(frame, IDC_CANCEL));
  ASSERT_TRUE(driver.WaitMessageBox("", WAIT_MS, box)) << driver.LastError();
  ASSERT_TRUE(driver.AnswerMessageBox(box, UI_IDNO, WAIT_MS));
  DWORD exitCode = 0xDEAD;
  EXPECT_TRUE(driver.WaitExit(WAIT_MS, &exitCode)) << driver.DescribeWindows();
  EXPECT_EQ(exitCode, 0u);
  // DeleteAfterExtract=temp.dat must remove the file even when the user quits from the welcome
  // page.
  EXPECT_FALSE(Exists(target_ + "\\temp.dat"));
}

TEST_F(WizardTest, InstallModesFromTheInstalledVersion) {
  InstallProgram();
  CreateDirectoryA(target_.c_str(), nullptr);
  struct CASE {
    const char* Installed;
    int Checked;
    int Disabled;
  } cases[] = {
      {"2.4", 403, 402},   // older: update
      {"10.0", 403, 402},  // "10.0" sorts before "2.5" as text: also an update
  };
  for (const CASE& c : cases) {
    SeedUninstallEntry(target_, c.Installed);
    WriteConfig("");
    UIDRIVER driver;
    HWND frame = StartWizard(driver);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(WaitHeading(driver, frame, "Demo 2.5"));
    bool checked = false;
    ASSERT_TRUE(driver.IsChecked(frame, c.Checked, checked));
    EXPECT_TRUE(checked) << c.Installed;
    EXPECT_FALSE(IsWindowEnabled(driver.FindControl(frame, c.Disabled))) << c.Installed;
    driver.Kill();
  }
}

TEST_F(WizardTest, FailedPrerequisitesEndBeforeTheWizard) {
  InstallProgram();
  struct CASE {
    // Each case first deletes setup.cfg, so the nullptr case really runs without one and the other
    // cases get only their own config.
    const char* Config;  // nullptr: no setup.cfg at all
    int Message;
  } cases[] = {
      {nullptr, IDS_ERR_SETUPCFG_UNREADABLE},
      {"CheckDll=other|DAO360\r\n", IDS_ERR_DAO_MISSING},
      {"ActiveSyncInstall=1\r\n", IDS_ERR_ACTIVESYNC_MISSING},
  };
  for (const CASE& c : cases) {
    DeleteFileA((app_ + "\\setup.cfg").c_str());
    if (c.Config) WriteConfig(c.Config);
    // Run expects exactly one box with the setup caption and the case's message, answers it with
    // OK, and its result must be 0.
    EXPECT_EQ(0u, Run("", {{Title(IDS_SETUP_CAPTION), Title(c.Message), UI_IDOK}})) << c.Message;
  }
}

TEST_F(WizardTest, AdvertisementPageAndNoFinalPopup) {
  InstallProgram();
  // The advert file gives the product name, teaser, description and address that the advertisement
  // page shows.
  WriteAll(app_ + "\\advert.cfg",
           "Product=Demo Pro\r\nTeaser1=Meet Demo Pro\r\nDescription=Everything the demo does, and more.\r\n"
           "Url=https://example.invalid/pro\r\n");
  WriteConfig("Advertise=advert.cfg\r\nNoFinalPopup=1\r\n");
  UIDRIVER driver;
  HWND frame = StartWizard(driver);
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(WaitHeading(driver, frame, "Demo 2.5"));
  ASSERT_TRUE(PassWelcomeAndLicence(driver, frame));
  ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
  ASSERT_TRUE(PassCopyPage(driver, frame));
  ASSERT_TRUE(PassShortcutsPage(driver, frame));
  // The heading carries the installed product's name, while the subheading carries the advertised
  // one's.
  ASSERT_TRUE(WaitHeading(driver, frame, Replace(Title(2914), "$PROG", "Demo")));
  std::string teaser, subheading, link;
  driver.ControlText(frame, 650, teaser);
  driver.ControlText(frame, IDC_SUBHEADING, subheading);
  // The frame's lower separator also has the id 101: ask the page.
  driver.ControlText(FindWindowExA(frame, nullptr, "#32770", nullptr), 101, link);
  EXPECT_EQ(teaser, "Meet Demo Pro");
  EXPECT_EQ(subheading, Replace(Title(2915), "$PROG", "Demo Pro"));
  EXPECT_EQ(link, "https://example.invalid/pro");
  Screenshot(driver, frame, "english-6-advertisement");
  ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
  ASSERT_TRUE(WaitHeading(driver, frame, Title(2918)));
  EXPECT_EQ(0u, Finish(driver, frame, false));
}

TEST_F(WizardTest, EveryLanguageShowsEveryPage) {
  InstallProgram();
  WriteAll(app_ + "\\advert.cfg", "Product=Demo Pro\r\nDescription=More.\r\nUrl=https://example.invalid\r\n");
  WriteConfig("Advertise=advert.cfg\r\nNoFinalPopup=1\r\nWelcomeMsg=Demo\r\n");
  struct LANGUAGE {
    const char* Option;
    const char* Library;
    const char* Name;
  } languages[] = {{"/LANG:GER", "setupgerman.dll", "german"},
                   {"/LANG:FRENCH", "setupfrench.dll", "french"},
                   {"/LANG:HUNGARIAN", "setuphungarian.dll", "hungarian"}};
  for (const LANGUAGE& language : languages) {
    // Removing the entry before each language keeps every run a first installation, so the same
    // sequence of pages appears each time.
    DeleteUninstallEntry();  // each run a fresh installation
    UIDRIVER driver;
    HWND frame = StartWizard(driver, language.Option);
    ASSERT_NE(frame, nullptr);
    const std::string prefix = std::string(language.Name) + "-";
    ASSERT_TRUE(WaitHeading(driver, frame, "Demo 2.5"));
    Screenshot(driver, frame, prefix + "1-welcome");
    ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
    // Headings are read from the language library for the language being tested, so each check
    // compares against that language's text.
    ASSERT_TRUE(WaitHeading(driver, frame, Title(2904, language.Library)));
    ASSERT_TRUE(driver.SetCheck(frame, 301, true, WAIT_MS));
    Screenshot(driver, frame, prefix + "2-license");
    ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
    ASSERT_TRUE(WaitHeading(driver, frame, Title(2902, language.Library)));
    Screenshot(driver, frame, prefix + "3-destination");
    ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
    ASSERT_TRUE(WaitHeading(driver, frame, Title(2906, language.Library)));
    // The copy page is photographed only after Next is enabled, that is, after the copy has
    // finished.
    ASSERT_TRUE(WaitEnabled(driver, frame, IDC_NEXT));
    Screenshot(driver, frame, prefix + "4-copy");
    ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
    ASSERT_TRUE(WaitHeading(driver, frame, Title(2916, language.Library)));
    Screenshot(driver, frame, prefix + "5-shortcuts");
    ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
    ASSERT_TRUE(WaitHeading(driver, frame, Replace(Title(2914, language.Library), "$PROG", "Demo")));
    Screenshot(driver, frame, prefix + "6-advertisement");
    ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
    ASSERT_TRUE(WaitHeading(driver, frame, Title(2918, language.Library)));
    Screenshot(driver, frame, prefix + "7-finish");
    EXPECT_EQ(0u, Finish(driver, frame, false)) << language.Name;
  }
}

}  // namespace
