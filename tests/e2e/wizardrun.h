// The installation wizard as the end-to-end tests drive it: a fixture that
// writes a setup.cfg for a product ("Demo" 2.5 unless a test names another), starts setup.exe, clicks
// through its pages and reads what the installation left behind.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "pngfile.h"
#include "setuprun.h"
#include "storedzip.h"
#include "uidriver.h"

inline constexpr int IDC_HEADING = 666;
inline constexpr int IDC_SUBHEADING = 667;
inline constexpr int IDC_BACK = 148;
inline constexpr int IDC_NEXT = 149;
inline constexpr int IDC_CANCEL = 2;
inline constexpr int IDS_SETUP_CAPTION = 2900;
inline constexpr int IDS_FINISH_BUTTON = 3000;
inline constexpr int IDS_SETUP_CANCEL_QUESTION = 2987;
inline constexpr int IDS_ERR_ACTIVESYNC_MISSING = 2983;
inline constexpr int IDS_ERR_SETUPCFG_UNREADABLE = 2985;
inline constexpr int IDS_ERR_DAO_MISSING = 2986;
inline constexpr int IDS_SETUP_COMPLETE_MSG = 2994;
inline constexpr int IDS_COPY_ARCHIVE_QUESTION = 3014;
inline const char* const UNINSTALL_BASE = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// A text as the program can show it: it talks to its windows in the system's
// code page, so characters outside it arrive in their nearest form.
inline std::string AsShown(const std::string& text) {
  const std::wstring wide = UiWide(text);
  const int length = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(length > 0 ? size_t(length) : 1, '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &narrow[0], length, nullptr, nullptr);
  wchar_t back[1024] = {0};
  MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), -1, back, 1024);
  return UiUtf8(back);
}

// A folder of the user's shell folders, as the program reads it.
inline std::string ShellFolder(const char* name) {
  char data[MAX_PATH] = {0};
  DWORD size = sizeof(data);
  RegGetValueA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", name,
               RRF_RT_REG_SZ, nullptr, data, &size);
  return data;
}
inline std::string ProgramsFolder() { return ShellFolder("Programs"); }

inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

class WizardRunTest : public SetupRunTest {
 protected:
  void SetUp() override {
    SetupRunTest::SetUp();
    iniKey_ = "ArvexWizardTest" + std::to_string(GetCurrentProcessId());
    target_ = root_ + "\\target";
  }
  void TearDown() override {
    DeleteUninstallEntry();
    SetupRunTest::TearDown();
  }

  // A setup.cfg for the product (product_, version_) installing into target_, plus extra
  // lines; and a one-file setup.fil unless the test made its own.
  void WriteConfig(const std::string& extra) {
    if (!Exists(app_ + "\\setup.fil")) WriteAll(app_ + "\\setup.fil", StoredZip({{"demo.txt", "demo"}}));
    WriteAll(app_ + "\\setup.cfg", "AppName=" + product_ + "\r\nAppVersion=" + version_ + "\r\nIniKey=" + iniKey_ + "\r\nInstallPath=*" +
                                       Replace(target_, "\\", "\\\\") + "\r\n" + extra);
  }

  // An uninstall entry as an installation would have left it.
  void SeedEntry(const std::vector<std::pair<std::string, std::string>>& values) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, (UNINSTALL_BASE + iniKey_).c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr));
    for (const auto& value : values)
      RegSetValueExA(key, value.first.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.second.c_str()),
                     DWORD(value.second.size() + 1));
    RegCloseKey(key);
  }

  void SeedUninstallEntry(const std::string& folder, const std::string& version) {
    SeedEntry({{"UninstallPath", folder}, {"DisplayVersion", version}});
  }

  void DeleteUninstallEntry() {
    HKEY base = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, UNINSTALL_BASE, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &base) != ERROR_SUCCESS)
      return;
    RegDeleteTreeA(base, iniKey_.c_str());
    RegDeleteKeyExA(base, iniKey_.c_str(), KEY_WOW64_32KEY, 0);
    RegCloseKey(base);
  }

  // Starts the wizard and waits for its frame.
  HWND StartWizard(UIDRIVER& driver, const std::string& arguments = "") {
    EXPECT_TRUE(driver.Start("\"" + app_ + "\\setup.exe\" " + arguments)) << driver.LastError();
    UIWINDOWQUERY query;
    query.Class = "#32770";
    query.Title = product_;
    query.TitleContains = true;
    HWND frame = driver.WaitWindow(query, WAIT_MS);
    EXPECT_NE(frame, nullptr) << driver.LastError() << "\n" << driver.DescribeWindows();
    return frame;
  }

  std::string Heading(UIDRIVER& driver, HWND frame) {
    std::string text;
    driver.ControlText(frame, IDC_HEADING, text);
    return text;
  }

  // Waits until the heading shows text (pages change asynchronously).
  bool WaitHeading(UIDRIVER& driver, HWND frame, const std::string& part) {
    for (int i = 0; i < 200; ++i) {
      if (Heading(driver, frame).find(part) != std::string::npos) return true;
      Sleep(50);
    }
    ADD_FAILURE() << "heading never showed \"" << part << "\" but \"" << Heading(driver, frame) << "\"\n"
                  << driver.Describe(frame);
    return false;
  }

  void Screenshot(UIDRIVER& driver, HWND frame, const std::string& name) {
    const std::filesystem::path bmp = Artifacts("wizard") / (name + ".bmp");
    ASSERT_TRUE(driver.SaveScreenshot(frame, UiUtf8(bmp.wstring()))) << driver.LastError();
    ASSERT_TRUE(ConvertBmpToPng(UiUtf8(bmp.wstring()), UiUtf8((Artifacts("wizard") / (name + ".png")).wstring())));
    std::filesystem::remove(bmp);
  }

  std::string Title(int id, const char* library = "setupenglish.dll") { return AsShown(Text(id, library)); }

  // Ends the wizard on the finish page and answers the closing message.
  DWORD Finish(UIDRIVER& driver, HWND frame, bool closingMessage = true) {
    EXPECT_TRUE(driver.Click(frame, IDC_CANCEL)) << driver.LastError();
    if (closingMessage) {
      UIMSGBOX box;
      EXPECT_TRUE(driver.WaitMessageBox("", WAIT_MS, box)) << driver.LastError();
      EXPECT_EQ(box.Text, Replace(Title(IDS_SETUP_COMPLETE_MSG), "$PROGRAM", product_));
      EXPECT_TRUE(driver.AnswerMessageBox(box, UI_IDOK, WAIT_MS)) << driver.LastError();
    }
    DWORD exitCode = 0xDEAD;
    EXPECT_TRUE(driver.WaitExit(WAIT_MS, &exitCode)) << driver.DescribeWindows();
    return exitCode;
  }

  // A value of the uninstall entry ("<missing>" when absent; DWORDs in decimal).
  std::string EntryValue(const std::string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (UNINSTALL_BASE + iniKey_).c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
        ERROR_SUCCESS)
      return "<no entry>";
    DWORD size = 0, type = 0;
    bool found = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    std::string data(size + 1, '\0');
    found = found && RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size) ==
                         ERROR_SUCCESS;
    RegCloseKey(key);
    if (!found) return "<missing>";
    if (type == REG_DWORD) return std::to_string(*reinterpret_cast<const DWORD*>(data.data()));
    return std::string(data.c_str());
  }

  std::string ClassesValue(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
      return "<missing>";
    char data[1024] = {0};
    DWORD size = sizeof(data);
    const bool found = RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) ==
                       ERROR_SUCCESS;
    RegCloseKey(key);
    return found ? std::string(data) : "<missing>";
  }

  // Leaves the shortcuts page with its preset choices.
  bool PassShortcutsPage(UIDRIVER& driver, HWND frame, const char* library = "setupenglish.dll") {
    return WaitHeading(driver, frame, Title(2916, library)) && driver.Click(frame, IDC_NEXT);
  }

  // Waits for the copy to end and moves on.
  bool PassCopyPage(UIDRIVER& driver, HWND frame) {
    return WaitHeading(driver, frame, Title(2906)) && WaitEnabled(driver, frame, IDC_NEXT) &&
           driver.Click(frame, IDC_NEXT);
  }

  // Clicks through welcome, licence and destination to the copy page.
  HWND ToCopyPage(UIDRIVER& driver, const std::string& arguments = "") {
    HWND frame = StartWizard(driver, arguments);
    if (!frame || !WaitHeading(driver, frame, product_ + " " + version_)) return nullptr;
    if (!PassWelcomeAndLicence(driver, frame) || !driver.Click(frame, IDC_NEXT)) return nullptr;
    if (!WaitHeading(driver, frame, Title(2906))) return nullptr;
    return frame;
  }

  // From the welcome page to the destination page, the licence accepted.
  bool PassWelcomeAndLicence(UIDRIVER& driver, HWND frame) {
    return driver.Click(frame, IDC_NEXT) && WaitHeading(driver, frame, Title(2904)) &&
           driver.SetCheck(frame, 301, true, WAIT_MS) && driver.Click(frame, IDC_NEXT) &&
           WaitHeading(driver, frame, Title(2902));
  }

  // From the welcome page of a started wizard to its end, with the licence
  // accepted and every other page's preset choices (NoFinalPopup set).
  void ClickThroughFromWelcome(UIDRIVER& driver, HWND frame) {
    ASSERT_TRUE(PassWelcomeAndLicence(driver, frame));
    ASSERT_TRUE(driver.Click(frame, IDC_NEXT));
    ASSERT_TRUE(PassCopyPage(driver, frame));
    ASSERT_TRUE(PassShortcutsPage(driver, frame));
    ASSERT_TRUE(WaitHeading(driver, frame, Title(2918)));
    EXPECT_EQ(0u, Finish(driver, frame, false));
  }

  // A fresh installation clicked through with every page's preset choices,
  // for a setup.cfg with NoFinalPopup set.
  void InstallWithPresets() {
    UIDRIVER driver;
    HWND frame = ToCopyPage(driver);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(PassCopyPage(driver, frame));
    ASSERT_TRUE(PassShortcutsPage(driver, frame));
    ASSERT_TRUE(WaitHeading(driver, frame, Title(2918)));
    EXPECT_EQ(0u, Finish(driver, frame, false));
  }

  // Starts the wizard on an installed product and checks the installation
  // mode the welcome page chose.
  HWND StartOverInstalled(UIDRIVER& driver, int modeRadio) {
    HWND frame = StartWizard(driver);
    if (!frame || !WaitHeading(driver, frame, product_ + " " + version_)) return nullptr;
    bool checked = false;
    EXPECT_TRUE(driver.IsChecked(frame, modeRadio, checked));
    EXPECT_TRUE(checked) << "mode radio " << modeRadio;
    return frame;
  }

  // Waits until the control is enabled.
  bool WaitEnabled(UIDRIVER& driver, HWND frame, int id) {
    for (int i = 0; i < 400; ++i) {
      HWND control = driver.FindControl(frame, id);
      if (control && IsWindowEnabled(control)) return true;
      Sleep(50);
    }
    ADD_FAILURE() << "control " << id << " never enabled\n" << driver.Describe(frame);
    return false;
  }

  std::string iniKey_, target_;
  std::string product_ = "Demo", version_ = "2.5";
};
