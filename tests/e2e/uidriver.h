// Drives another process's windows from outside, as a user would: starts the
// program, waits for its windows, reads and changes its controls, answers its
// message boxes and saves screenshots. Used by the end-to-end tests, which run
// under Wine in Xvfb; needs only the Win32 API.
//
// Texts are UTF-8 in and out; the driver talks to windows through the wide API
// so that every language of the program under test reads back exactly.
// Nothing waits without a time-out; failures return false (or nullptr) and
// leave a readable message in LastError().
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One control of a window, as seen from outside.
struct UICONTROL {
  HWND Handle = nullptr;
  HWND Parent = nullptr;
  int Id = 0;
  int Depth = 0;  // 1 for a direct child, 2 for a child of a child (a page inside a frame) ...
  std::string Class;
  std::string Text;
  bool Visible = false;
  bool Enabled = false;
};

// What a window wait looks for; an empty field matches anything.
struct UIWINDOWQUERY {
  std::string Class;           // exact window class, e.g. "#32770" for dialogs
  std::string Title;           // exact title, or a part of it with TitleContains
  bool TitleContains = false;
  bool AnyProcess = false;     // also windows of processes outside the program
};

// A message box found on screen.
struct UIMSGBOX {
  HWND Handle = nullptr;
  std::string Title;
  std::string Text;
  std::vector<UICONTROL> Buttons;
};

// Standard button ids, for AnswerMessageBox and Click.
enum UIBUTTON { UI_IDOK = 1, UI_IDCANCEL = 2, UI_IDABORT = 3, UI_IDRETRY = 4, UI_IDIGNORE = 5, UI_IDYES = 6,
                UI_IDNO = 7 };

class UIDRIVER {
 public:
  UIDRIVER();
  ~UIDRIVER();  // kills the program if it still runs
  UIDRIVER(const UIDRIVER&) = delete;
  UIDRIVER& operator=(const UIDRIVER&) = delete;

  // The program: the started process and every process it starts (a copy of
  // itself, a helper), held in a job that ends them all with the driver.
  // Start fails while a program started earlier still runs. With an output
  // file, the program's standard output and error go there.
  bool Start(const std::string& commandLine, const std::string& outputFile = "");
  bool IsRunning() const;  // any process of the program
  // Waits for the started process only; its exit code.
  bool WaitExit(DWORD timeoutMs, DWORD* exitCode = nullptr);
  // Waits until every process of the program has ended (a copy it started of itself too).
  bool WaitEnded(DWORD timeoutMs);
  bool Kill();             // all processes of the program
  std::vector<DWORD> ProgramProcesses() const;
  DWORD ProcessId() const { return processId_; }
  HANDLE ProcessHandle() const { return process_; }

  // Windows of the program's processes. WaitWindow polls for a visible
  // top-level window and gives up at the time-out or as soon as the program
  // has ended.
  HWND WaitWindow(const UIWINDOWQUERY& query, DWORD timeoutMs);
  HWND WaitWindow(const std::string& windowClass, const std::string& title, DWORD timeoutMs);
  bool WaitClosed(HWND window, DWORD timeoutMs);
  std::vector<HWND> TopWindows(bool anyProcess = false) const;

  // Reading. A control is found by id among all descendants of the window,
  // a visible one first, so that controls on a page inside a frame are found too.
  bool WindowTitle(HWND window, std::string& title);
  HWND FindControl(HWND window, int id);
  bool ControlText(HWND window, int id, std::string& text);
  std::vector<UICONTROL> Controls(HWND window);
  std::string Describe(HWND window);  // the window and its controls, one a line
  std::string DescribeWindows();      // all top-level windows of the program

  // Acting. Click and SetCheck refuse hidden or disabled controls and windows
  // that a modal window has disabled, as a user could not click them either.
  bool Click(HWND window, int id);
  bool SetText(HWND window, int id, const std::string& text);
  bool IsChecked(HWND window, int id, bool& checked);
  bool SetCheck(HWND window, int id, bool checked, DWORD timeoutMs);
  // A key pressed and released, delivered as the system delivers keys: to the
  // window with the keyboard focus in the window's thread, or, when none has
  // it, as a system key to the thread's active window.
  bool PressKey(HWND window, UINT virtualKey);
  // The close button of the title bar (the window menu's Close).
  bool CloseWindow(HWND window);

  // Message boxes: a dialog with the message in the static control 0xFFFF and
  // nothing but static controls and buttons. An empty title matches any box.
  bool IsMessageBox(HWND window);
  bool WaitMessageBox(const std::string& title, DWORD timeoutMs, UIMSGBOX& box);
  // Presses the button and waits until the box has gone.
  bool AnswerMessageBox(const UIMSGBOX& box, int buttonId, DWORD timeoutMs);

  // A 24-bit BMP of the window as it is on screen; the window is raised first.
  bool SaveScreenshot(HWND window, const std::string& file);

  // Bound of each message sent to the program, so a hung program cannot hang the driver.
  void SetMessageTimeout(UINT timeoutMs) { messageTimeout_ = timeoutMs; }
  const std::string& LastError() const { return lastError_; }

 private:
  bool Fail(const std::string& message);
  bool SendTimed(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR& result, const char* what);
  bool ReadText(HWND control, std::string& text);
  HWND FindControlOrFail(HWND window, int id, const char* purpose);
  bool CheckClickable(HWND window, HWND control, int id);
  void CloseProcess();

  HANDLE process_ = nullptr;
  HANDLE job_ = nullptr;
  DWORD processId_ = 0;
  UINT messageTimeout_ = 2000;
  std::string lastError_;
};

// UTF-8 and UTF-16 conversions for callers that talk to Windows themselves.
std::wstring UiWide(const std::string& text);
std::string UiUtf8(const std::wstring& text);
