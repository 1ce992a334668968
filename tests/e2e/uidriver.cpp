// UI driver: see uidriver.h.
#include "uidriver.h"

#include <cstdio>

namespace {

// Time between two looks at the screen while waiting.
constexpr DWORD POLL_MS = 50;
// How long Kill waits for the killed program to be gone.
constexpr DWORD KILL_WAIT_MS = 5000;
// Ends a wait as soon as the receiving thread has ended (Vista and later).
#ifndef SMTO_ERRORONEXIT
#define SMTO_ERRORONEXIT 0x0020
#endif

// The system's class name for dialog boxes, which message boxes share. IsMessageBox needs more
// than this class to tell the two apart.
const char DIALOG_CLASS[] = "#32770";
// Message boxes carry their message in the static control with this id.
constexpr int MSGBOX_TEXT_ID = 0xFFFF;

// Builds the system's message for code with trailing CR, LF and spaces removed, then appends the
// number. If FormatMessageW knows no text, buffer stays null and the result is only " (error 5)"
// for code 5.
std::string ErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = buffer ? UiUtf8(buffer) : std::string();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text + " (error " + std::to_string(code) + ")";
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Prints the handle as a pointer, for messages about windows that may already be gone and have no
// title left to show.
std::string HandleText(HWND window) {
  char text[32];
  snprintf(text, sizeof(text), "%p", static_cast<void*>(window));
  return text;
}

std::string ClassOf(HWND window) {
  wchar_t name[256] = {0};
  GetClassNameW(window, name, 256);
  return UiUtf8(name);
}

// The title of a top-level window. For another process's window this reads the
// title the system keeps and sends no message, so it works on a hung program too.
std::string TitleOf(HWND window) {
  // Allocates length + 1 for the terminator. The copy may come back shorter, or as 0 on failure,
  // and the string is cut to what was copied.
  int length = GetWindowTextLengthW(window);
  std::wstring title(length + 1, L'\0');
  length = GetWindowTextW(window, &title[0], length + 1);
  title.resize(length > 0 ? length : 0);
  return UiUtf8(title);
}

// Compares only the low 16 bits, because dialog control ids travel as 16-bit values. A static
// created with id -1 reports -1 from GetDlgCtrlID, and both -1 and 0xFFFF mask to 0xFFFF and
// match.
bool SameId(int controlId, int id) { return (controlId & 0xFFFF) == (id & 0xFFFF); }

int IdOf(HWND control) { return GetDlgCtrlID(control) & 0xFFFF; }

// The low style bits under BS_TYPEMASK give the kind of button: push button, check box,
// three-state box or radio button.
LONG_PTR ButtonType(HWND control) { return GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK; }

bool IsCheckType(LONG_PTR type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
         type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

bool IsButtonClass(const std::string& name) { return lstrcmpiA(name.c_str(), "Button") == 0; }

// Counts parent steps from control up to window, so a direct child has depth 1. If window is not
// an ancestor, the walk runs to the top and counts every level.
int DepthOf(HWND control, HWND window) {
  int depth = 0;
  for (HWND at = control; at && at != window; at = GetParent(at)) ++depth;
  return depth;
}

// Builds the noun phrase used in error messages. A class of "#32770" and a title of "Toolkit
// Buttons" give: visible window of class "#32770" titled "Toolkit Buttons".
std::string QueryText(const UIWINDOWQUERY& query) {
  std::string text = "visible window";
  if (!query.Class.empty()) text += " of class " + Quoted(query.Class);
  if (!query.Title.empty()) text += (query.TitleContains ? " with a title containing " : " titled ") + Quoted(query.Title);
  if (query.AnyProcess) text += " of any process";
  return text;
}

// An empty query title matches every window. Otherwise the match is an exact comparison, or a
// substring test when TitleContains is set.
bool TitleMatches(const UIWINDOWQUERY& query, const std::string& title) {
  if (query.Title.empty()) return true;
  return query.TitleContains ? title.find(query.Title) != std::string::npos : title == query.Title;
}

// The search state passed through LPARAM to CollectTopWindow. Windows collects, in the system's
// order, the top-level windows whose owning process is in ProcessIds, or every window when
// AnyProcess is set.
struct TOPWINDOWS {
  std::vector<DWORD> ProcessIds;
  bool AnyProcess;
  std::vector<HWND> Windows;
};

// Always returns TRUE so that EnumWindows visits every top-level window; filtering happens only by
// choosing what to push.
BOOL CALLBACK CollectTopWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<TOPWINDOWS*>(param);
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  bool wanted = search->AnyProcess;
  for (DWORD id : search->ProcessIds) wanted = wanted || id == processId;
  if (wanted) search->Windows.push_back(window);
  return TRUE;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  return TRUE;
}

// All descendants, in the system's order (each child followed by its own children).
std::vector<HWND> Descendants(HWND window) {
  std::vector<HWND> children;
  EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

// Walks only the first level of children, through GW_CHILD and then GW_HWNDNEXT. This differs from
// Descendants, so controls nested in a child window are left out.
std::vector<HWND> DirectChildren(HWND window) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) children.push_back(child);
  return children;
}

}  // namespace

// Converts in two passes: the first call measures the wide length, the second fills the buffer.
// Empty input returns early, since a zero-length conversion reports failure.
std::wstring UiWide(const std::string& text) {
  if (text.empty()) return std::wstring();
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(length, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

std::string UiUtf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(length, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0], length, nullptr, nullptr);
  return narrow;
}

UIDRIVER::UIDRIVER() = default;

// Ends a program that is still running, then releases the handles. Closing the job also ends any
// process of it that survived Kill.
UIDRIVER::~UIDRIVER() {
  if (IsRunning()) Kill();
  CloseProcess();
}

// Stores message as the only error kept and returns false, so callers can end with return
// Fail(...). Each later failure replaces the earlier message.
bool UIDRIVER::Fail(const std::string& message) {
  lastError_ = message;
  return false;
}

// Releases both handles and resets the id, so the driver counts as having started no program.
// Later calls rely on the null process_ to report "no program was started".
void UIDRIVER::CloseProcess() {
  if (process_) CloseHandle(process_);
  if (job_) CloseHandle(job_);  // kills what is left of the program
  process_ = nullptr;
  job_ = nullptr;
  processId_ = 0;
}

// ---- the program

bool UIDRIVER::Start(const std::string& commandLine, const std::string& outputFile) {
  // A second program is refused while any process of the first remains. After that check,
  // CloseProcess drops the handles of a program that has ended.
  if (IsRunning())
    return Fail("cannot start " + Quoted(commandLine) + ": the program started before (process " +
                std::to_string(processId_) + ") still runs");
  CloseProcess();

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  HANDLE output = INVALID_HANDLE_VALUE;
  HANDLE input = INVALID_HANDLE_VALUE;
  // Stdin reads from NUL, so a program that reads input sees its end at once. Stdout and stderr
  // share one file, which is truncated for every Start.
  if (!outputFile.empty()) {
    // Only these two handles are inheritable, so only they reach the program.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    output = CreateFileW(UiWide(outputFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE)
      return Fail("cannot create the output file " + Quoted(outputFile) + ": " + ErrorText(GetLastError()));
    input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
  }

  std::wstring line = UiWide(commandLine);
  line.push_back(L'\0');  // CreateProcessW may write into the command line
  PROCESS_INFORMATION info = {};
  // Suspended until it is in the job, so that nothing it starts escapes.
  BOOL started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, output != INVALID_HANDLE_VALUE, CREATE_SUSPENDED,
                                nullptr, nullptr, &startup, &info);
  // The error is read before the CloseHandle calls, which may change the last error.
  DWORD error = GetLastError();
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (!started) return Fail("cannot start " + Quoted(commandLine) + ": " + ErrorText(error));
  process_ = info.hProcess;
  processId_ = info.dwProcessId;

  // The job holds the program and every process it starts, and ends them all
  // when the driver ends, even when the driver itself is killed. Without a job
  // (the system refuses one) the driver follows the started process alone.
  job_ = CreateJobObjectW(nullptr, nullptr);
  // With JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE, closing the last handle to the job ends every process
  // in it. CloseProcess relies on this.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job_ && !(SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof(limits)) &&
                AssignProcessToJobObject(job_, process_))) {
    CloseHandle(job_);
    job_ = nullptr;
  }
  // The process resumes only after the job assignment was tried, so a child it starts at once is
  // already inside the job.
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  return true;
}

// Lists the processes that count as the program. From the job come at most MAX_IDS ids; if the
// query fails, that list stays empty. The started process is added when it is not listed and its
// handle is not yet signalled, which covers running without a job. An empty result means nothing
// of the program is left.
std::vector<DWORD> UIDRIVER::ProgramProcesses() const {
  std::vector<DWORD> ids;
  if (job_) {
    constexpr DWORD MAX_IDS = 256;
    std::vector<BYTE> buffer(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + MAX_IDS * sizeof(ULONG_PTR));
    auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer.data());
    list->NumberOfAssignedProcesses = MAX_IDS;
    if (QueryInformationJobObject(job_, JobObjectBasicProcessIdList, list, static_cast<DWORD>(buffer.size()), nullptr))
      for (DWORD n = 0; n < list->NumberOfProcessIdsInList; ++n)
        ids.push_back(static_cast<DWORD>(list->ProcessIdList[n]));
  }
  bool listed = false;
  for (DWORD id : ids) listed = listed || id == processId_;
  if (!listed && process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) ids.push_back(processId_);
  return ids;
}

// A program whose first process exited while a child it started still runs counts as running.
bool UIDRIVER::IsRunning() const { return !ProgramProcesses().empty(); }

// Waits only for the started process, not for children it left in the job. Use WaitEnded for
// those. exitCode may be null.
bool UIDRIVER::WaitExit(DWORD timeoutMs, DWORD* exitCode) {
  if (!process_) return Fail("no program was started");
  DWORD waited = WaitForSingleObject(process_, timeoutMs);
  if (waited == WAIT_TIMEOUT)
    return Fail("the program (process " + std::to_string(processId_) + ") still runs after " +
                std::to_string(timeoutMs) + " ms; " + DescribeWindows());
  if (waited != WAIT_OBJECT_0) return Fail("cannot wait for the program: " + ErrorText(GetLastError()));
  DWORD code = 0;
  if (!GetExitCodeProcess(process_, &code)) return Fail("cannot read the exit code: " + ErrorText(GetLastError()));
  if (exitCode) *exitCode = code;
  return true;
}

// Polls every POLL_MS until no process of the job remains, and gives up once timeoutMs has passed.
bool UIDRIVER::WaitEnded(DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (IsRunning()) {
    if (GetTickCount64() >= deadline) return Fail("the program still runs:\n" + DescribeWindows());
    Sleep(POLL_MS);
  }
  return true;
}

// Ends the whole job and the started process with exit code 1. It then polls for up to
// KILL_WAIT_MS, because termination finishes asynchronously.
bool UIDRIVER::Kill() {
  if (!process_) return Fail("no program was started");
  if (!IsRunning()) return true;
  if (job_) TerminateJobObject(job_, 1);
  TerminateProcess(process_, 1);
  const ULONGLONG deadline = GetTickCount64() + KILL_WAIT_MS;
  while (IsRunning()) {
    if (GetTickCount64() >= deadline)
      return Fail("the killed program is still there after " + std::to_string(KILL_WAIT_MS) + " ms");
    Sleep(POLL_MS);
  }
  return true;
}

// ---- windows

std::vector<HWND> UIDRIVER::TopWindows(bool anyProcess) const {
  // With no process of the program left and anyProcess false, there is nothing to enumerate and
  // the list stays empty.
  TOPWINDOWS search = {ProgramProcesses(), anyProcess, {}};
  if (anyProcess || !search.ProcessIds.empty()) EnumWindows(CollectTopWindow, reinterpret_cast<LPARAM>(&search));
  return search.Windows;
}

HWND UIDRIVER::WaitWindow(const UIWINDOWQUERY& query, DWORD timeoutMs) {
  if (!query.AnyProcess && !process_) {
    Fail("cannot wait for a " + QueryText(query) + ": no program was started");
    return nullptr;
  }
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    // Whether it ran is read before looking, so a window shown just before the
    // exit is still found, and a program that has gone ends the wait at once.
    const bool running = query.AnyProcess || IsRunning();
    for (HWND window : TopWindows(query.AnyProcess)) {
      if (!IsWindowVisible(window)) continue;
      if (!query.Class.empty() && ClassOf(window) != query.Class) continue;
      if (TitleMatches(query, TitleOf(window))) return window;
    }
    // running was read before the search, so the exit is reported only after a last look found
    // nothing.
    if (!running) {
      DWORD code = 0;
      GetExitCodeProcess(process_, &code);
      Fail("the program exited with code " + std::to_string(code) + " while waiting for a " + QueryText(query));
      return nullptr;
    }
    if (GetTickCount64() >= deadline) {
      Fail("no " + QueryText(query) + " within " + std::to_string(timeoutMs) + " ms; " + DescribeWindows());
      return nullptr;
    }
    Sleep(POLL_MS);
  }
}

// Fills only Class and Title; every other field of the query keeps the value UIWINDOWQUERY starts
// with.
HWND UIDRIVER::WaitWindow(const std::string& windowClass, const std::string& title, DWORD timeoutMs) {
  UIWINDOWQUERY query;
  query.Class = windowClass;
  query.Title = title;
  return WaitWindow(query, timeoutMs);
}

// A window that was destroyed or merely hidden counts as closed. This does not depend on the
// program still running.
bool UIDRIVER::WaitClosed(HWND window, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    if (!IsWindow(window) || !IsWindowVisible(window)) return true;
    if (GetTickCount64() >= deadline)
      return Fail("window " + Quoted(TitleOf(window)) + " is still open after " + std::to_string(timeoutMs) +
                  " ms; " + DescribeWindows());
    Sleep(POLL_MS);
  }
}

// ---- reading

bool UIDRIVER::SendTimed(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR& result,
                         const char* what) {
  // result is zeroed so that a failure leaves 0. The last error is cleared first because a
  // timed-out send may leave it untouched, and both 0 and ERROR_TIMEOUT are reported as no answer.
  // SMTO_ABORTIFHUNG returns at once for a hung thread, and SMTO_ERRORONEXIT returns once the
  // thread ends.
  result = 0;
  SetLastError(0);
  if (SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG | SMTO_BLOCK | SMTO_ERRORONEXIT,
                          messageTimeout_, &result))
    return true;
  DWORD error = GetLastError();
  if (error == 0 || error == ERROR_TIMEOUT)
    return Fail(std::string(what) + ": the program did not answer within " + std::to_string(messageTimeout_) +
                " ms (hung?)");
  return Fail(std::string(what) + ": " + ErrorText(error));
}

bool UIDRIVER::ReadText(HWND control, std::string& text) {
  text.clear();
  DWORD_PTR length = 0;
  if (!SendTimed(control, WM_GETTEXTLENGTH, 0, 0, length, "reading a text")) return false;
  // Room to spare, in case the text grows between the two messages.
  std::wstring buffer(length + 64, L'\0');
  DWORD_PTR copied = 0;
  if (!SendTimed(control, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(&buffer[0]), copied, "reading a text"))
    return false;
  // WM_GETTEXT returns the characters copied without the terminator. A 10-character text gets a
  // 74-character buffer, copied is 10, and the string is cut to 10. The clamp keeps at least the
  // final L'\0' out of the text.
  buffer.resize(copied < buffer.size() ? copied : buffer.size() - 1);
  text = UiUtf8(buffer);
  return true;
}

bool UIDRIVER::WindowTitle(HWND window, std::string& title) {
  if (!IsWindow(window)) return Fail("window " + HandleText(window) + " does not exist (any more)");
  title = TitleOf(window);
  return true;
}

// Ranks each control with a matching id as 0 for visible or 1000 for hidden, plus its depth. A
// visible control at depth 3 (rank 3) beats a hidden one at depth 1 (rank 1001). On equal ranks
// the strict < keeps the first one in enumeration order.
HWND UIDRIVER::FindControl(HWND window, int id) {
  HWND best = nullptr;
  int bestRank = 0;
  for (HWND child : Descendants(window)) {
    if (!SameId(GetDlgCtrlID(child), id)) continue;
    // A visible control before a hidden one, then the one nearest to the window.
    int rank = (IsWindowVisible(child) ? 0 : 1000) + DepthOf(child, window);
    if (!best || rank < bestRank) {
      best = child;
      bestRank = rank;
    }
  }
  return best;
}

HWND UIDRIVER::FindControlOrFail(HWND window, int id, const char* purpose) {
  if (!IsWindow(window)) {
    Fail(std::string(purpose) + ": window " + HandleText(window) + " does not exist (any more)");
    return nullptr;
  }
  HWND control = FindControl(window, id);
  if (!control) Fail(std::string(purpose) + ": no control " + std::to_string(id) + " in " + Describe(window));
  return control;
}

bool UIDRIVER::ControlText(HWND window, int id, std::string& text) {
  HWND control = FindControlOrFail(window, id, "reading a control's text");
  if (!control) return false;
  if (ReadText(control, text)) return true;
  // Adds the control id to the message ReadText left in lastError_.
  return Fail(lastError_ + " (control " + std::to_string(id) + ")");
}

// Lists every descendant with its parent, id, depth, class, visibility, enabled state and text.
// Text is read by message, and the saved error is put back at the end so that describing a window
// for a message cannot overwrite the failure being reported.
std::vector<UICONTROL> UIDRIVER::Controls(HWND window) {
  const std::string saved = lastError_;  // listing is for looking; it leaves the error alone
  std::vector<UICONTROL> controls;
  bool answering = true;
  for (HWND child : Descendants(window)) {
    UICONTROL control;
    control.Handle = child;
    control.Parent = GetParent(child);
    control.Id = IdOf(child);
    control.Depth = DepthOf(child, window);
    control.Class = ClassOf(child);
    control.Visible = IsWindowVisible(child) != FALSE;
    control.Enabled = IsWindowEnabled(child) != FALSE;
    // After one unanswered read the rest would only wait as long again.
    if (answering && !ReadText(child, control.Text)) answering = false;
    if (!answering) control.Text = "<no answer>";
    controls.push_back(control);
  }
  lastError_ = saved;
  return controls;
}

// Output is one header line for the window, then one line per control, indented two spaces per
// depth level: a direct child gets two spaces, a grandchild four.
std::string UIDRIVER::Describe(HWND window) {
  if (!IsWindow(window)) return "window " + HandleText(window) + " (gone)";
  std::string text = "window " + Quoted(TitleOf(window)) + " class " + Quoted(ClassOf(window));
  if (!IsWindowVisible(window)) text += " hidden";
  if (!IsWindowEnabled(window)) text += " disabled";
  text += "\n";
  for (const UICONTROL& control : Controls(window)) {
    text += std::string(2 * control.Depth, ' ') + "id " + std::to_string(control.Id) + " " + control.Class + " " +
            Quoted(control.Text);
    if (!control.Visible) text += " hidden";
    if (!control.Enabled) text += " disabled";
    text += "\n";
  }
  return text;
}

// Builds the state report attached to timeout and failure messages: the started process and
// whether it exited, the other job processes, and every top-level window of all of them, visible
// ones in full through Describe.
std::string UIDRIVER::DescribeWindows() {
  if (!processId_) return "no program was started";
  std::string state = "running";
  if (WaitForSingleObject(process_, 0) != WAIT_TIMEOUT) {
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    state = "exited with code " + std::to_string(code);
  }
  std::vector<HWND> windows = TopWindows();
  std::string text = "process " + std::to_string(processId_) + " (" + state + ")";
  std::string others;
  for (DWORD id : ProgramProcesses())
    if (id != processId_) others += (others.empty() ? "" : ", ") + std::to_string(id);
  text += others.empty() ? " has " : " and the processes it started (" + others + ") have ";
  if (windows.empty()) return text + "no windows";
  text += std::to_string(windows.size()) + " top-level window(s):\n";
  for (HWND window : windows) {
    // Hidden helper windows are many and dull: one line each.
    if (IsWindowVisible(window))
      text += Describe(window);
    else
      text += "window " + Quoted(TitleOf(window)) + " class " + Quoted(ClassOf(window)) + " hidden\n";
  }
  return text;
}

// ---- acting

bool UIDRIVER::CheckClickable(HWND window, HWND control, int id) {
  // Requires the control to be visible and enabled, and every window above it up to its top-level
  // window. A disabled ancestor is reported with the whole window list, since the usual cause is a
  // modal window open elsewhere.
  const std::string name = "control " + std::to_string(id);
  if (!IsWindowVisible(control)) return Fail(name + " is hidden; " + Describe(window));
  // Up to the top-level window only: GetParent of an owned window is its owner,
  // which a modal dialog has disabled.
  for (HWND at = control; at; at = (GetWindowLongPtrW(at, GWL_STYLE) & WS_CHILD) ? GetParent(at) : nullptr) {
    if (IsWindowEnabled(at)) continue;
    if (at == control) return Fail(name + " is disabled; " + Describe(window));
    return Fail(name + " is in a disabled window " + Quoted(TitleOf(at)) + " (is a modal window open?); " +
                DescribeWindows());
  }
  return true;
}

// Accepts only Button-class controls that CheckClickable passes. The message is posted, so this
// returns before the program has handled the click and does not wait for a dialog to close.
bool UIDRIVER::Click(HWND window, int id) {
  HWND control = FindControlOrFail(window, id, "click");
  if (!control || !CheckClickable(window, control, id)) return false;
  const std::string name = ClassOf(control);
  if (!IsButtonClass(name)) return Fail("click: control " + std::to_string(id) + " is a " + name + ", not a button");
  // A push button tells its parent exactly this; sending it ourselves does not
  // depend on focus or on which window is active. Check boxes and radio
  // buttons get a real click so that they change state as they would for a user.
  BOOL posted = IsCheckType(ButtonType(control))
                    ? PostMessageW(control, BM_CLICK, 0, 0)
                    : PostMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(IdOf(control), BN_CLICKED),
                                   reinterpret_cast<LPARAM>(control));
  if (!posted) return Fail("click on control " + std::to_string(id) + ": " + ErrorText(GetLastError()));
  return true;
}

// Writes the text and then reads it back. The call succeeds only if the control now holds exactly
// text, so a control that trims, limits or reformats its input makes this fail.
bool UIDRIVER::SetText(HWND window, int id, const std::string& text) {
  HWND control = FindControlOrFail(window, id, "set text");
  if (!control || !CheckClickable(window, control, id)) return false;
  // The read-only check applies only to Edit controls; other classes get WM_SETTEXT without it.
  if (lstrcmpiA(ClassOf(control).c_str(), "Edit") == 0 && (GetWindowLongPtrW(control, GWL_STYLE) & ES_READONLY))
    return Fail("set text: edit control " + std::to_string(id) + " is read-only");
  const std::wstring wide = UiWide(text);
  DWORD_PTR result = 0;
  if (lstrcmpiA(ClassOf(control).c_str(), "Edit") == 0) {
    // Replacing the selection is what typing does: unlike WM_SETTEXT it makes
    // a multi-line edit control tell its dialog that the text changed.
    if (!SendTimed(control, EM_SETSEL, 0, -1, result, "set text") ||
        !SendTimed(control, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(wide.c_str()), result, "set text"))
      return false;
  } else if (!SendTimed(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()), result, "set text")) {
    return false;
  }
  std::string now;
  if (!ReadText(control, now)) return false;
  // A control may refuse or change the text (a limit, a number-only field).
  if (now != text)
    return Fail("set text: control " + std::to_string(id) + " holds " + Quoted(now) + " instead of " + Quoted(text));
  return true;
}

// Only BST_CHECKED counts as checked; the indeterminate state of a three-state box reads as false.
bool UIDRIVER::IsChecked(HWND window, int id, bool& checked) {
  HWND control = FindControlOrFail(window, id, "read check state");
  if (!control) return false;
  DWORD_PTR state = 0;
  if (!SendTimed(control, BM_GETCHECK, 0, 0, state, "read check state")) return false;
  checked = state == BST_CHECKED;
  return true;
}

// Clicks at most three times, reading the state before each click. After every click it waits
// until the state differs from the one read, and one deadline covers all clicks. From checked, an
// auto three-state box goes to indeterminate on the first click and to unchecked on the second.
bool UIDRIVER::SetCheck(HWND window, int id, bool checked, DWORD timeoutMs) {
  HWND control = FindControlOrFail(window, id, "check");
  if (!control || !CheckClickable(window, control, id)) return false;
  if (!IsButtonClass(ClassOf(control)) || !IsCheckType(ButtonType(control)))
    return Fail("check: control " + std::to_string(id) + " is not a check box or radio button");
  const DWORD_PTR wanted = checked ? BST_CHECKED : BST_UNCHECKED;
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  // A three-state box may need two clicks; a radio button cannot be unchecked at all.
  for (int click = 0; click < 3; ++click) {
    DWORD_PTR state = 0;
    if (!SendTimed(control, BM_GETCHECK, 0, 0, state, "check")) return false;
    if (state == wanted) return true;
    if (!PostMessageW(control, BM_CLICK, 0, 0)) return Fail("check: " + ErrorText(GetLastError()));
    // Polls every POLL_MS until the posted click has been handled and the state moved. This keeps
    // the next BM_GETCHECK from seeing the old state and clicking again.
    for (DWORD_PTR now = state; now == state; Sleep(POLL_MS)) {
      if (!SendTimed(control, BM_GETCHECK, 0, 0, now, "check")) return false;
      if (now != state) break;
      if (GetTickCount64() >= deadline)
        return Fail("check: control " + std::to_string(id) + " did not change its state within " +
                    std::to_string(timeoutMs) + " ms of a click");
    }
  }
  // Reached only when three clicks each changed the state and none gave the wanted one.
  return Fail("check: control " + std::to_string(id) + " does not become " + (checked ? "checked" : "unchecked"));
}

// Posts a key press to the focused window of the window's GUI thread. Without focus, it goes to
// that thread's active window, or to window itself, as WM_SYSKEY messages, which is what a window
// receives when nothing has the focus.
bool UIDRIVER::PressKey(HWND window, UINT virtualKey) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info))
    return Fail("press key: the window's thread: " + ErrorText(GetLastError()));
  HWND target = info.hwndFocus ? info.hwndFocus : (info.hwndActive ? info.hwndActive : window);
  const bool system = !info.hwndFocus;
  // The low bits hold a repeat count of 1 and bits 16 to 23 the scan code. For the key-up message,
  // bits 30 (previously down) and 31 (being released) are set as well.
  const LPARAM down = 1 | (LPARAM(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC)) << 16);
  const LPARAM up = down | (LPARAM(3) << 30);  // the key was down and is released
  if (!PostMessageW(target, system ? WM_SYSKEYDOWN : WM_KEYDOWN, virtualKey, down) ||
      !PostMessageW(target, system ? WM_SYSKEYUP : WM_KEYUP, virtualKey, up))
    return Fail("press key: " + ErrorText(GetLastError()));
  return true;
}

// Posts the same request as the window's close box. The program may ask first or refuse, and
// nothing waits here; follow with WaitClosed.
bool UIDRIVER::CloseWindow(HWND window) {
  if (!PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0)) return Fail("close: " + ErrorText(GetLastError()));
  return true;
}

// ---- message boxes

bool UIDRIVER::IsMessageBox(HWND window) {
  if (ClassOf(window) != DIALOG_CLASS) return false;
  bool text = false;
  bool button = false;
  for (HWND child : DirectChildren(window)) {
    const std::string name = ClassOf(child);
    if (IsButtonClass(name)) {
      button = true;
    } else if (lstrcmpiA(name.c_str(), "Static") == 0) {
      text = text || IdOf(child) == MSGBOX_TEXT_ID;
    } else {
      return false;  // an edit, a list, a page: a dialog of the program
    }
  }
  return text && button;
}

// Polls in the same order as WaitWindow: running is read before looking. The first visible message
// box found, optionally with an exact title, is returned with its text and its Button controls.
bool UIDRIVER::WaitMessageBox(const std::string& title, DWORD timeoutMs, UIMSGBOX& box) {
  box = UIMSGBOX();
  const std::string what = title.empty() ? "a message box" : "a message box titled " + Quoted(title);
  if (!process_) return Fail("cannot wait for " + what + ": no program was started");
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    const bool running = IsRunning();
    for (HWND window : TopWindows()) {
      if (!IsWindowVisible(window) || !IsMessageBox(window)) continue;
      if (!title.empty() && TitleOf(window) != title) continue;
      box.Handle = window;
      box.Title = TitleOf(window);
      HWND text = FindControl(window, MSGBOX_TEXT_ID);
      if (!ReadText(text, box.Text)) return Fail(lastError_ + " (message box " + Quoted(box.Title) + ")");
      for (const UICONTROL& control : Controls(window))
        if (IsButtonClass(control.Class)) box.Buttons.push_back(control);
      return true;
    }
    if (!running) {
      DWORD code = 0;
      GetExitCodeProcess(process_, &code);
      return Fail("the program exited with code " + std::to_string(code) + " while waiting for " + what);
    }
    if (GetTickCount64() >= deadline)
      return Fail("no " + what.substr(2) + " within " + std::to_string(timeoutMs) + " ms; " + DescribeWindows());
    Sleep(POLL_MS);
  }
}

// Searches only the box's direct children for the button; if ids repeat, the last one wins. It
// posts the same WM_COMMAND a pressed button would send its dialog and then waits for the box to
// close or hide.
bool UIDRIVER::AnswerMessageBox(const UIMSGBOX& box, int buttonId, DWORD timeoutMs) {
  if (!IsWindow(box.Handle)) return Fail("message box " + Quoted(box.Title) + " has gone before it was answered");
  HWND button = nullptr;
  for (HWND child : DirectChildren(box.Handle))
    if (IsButtonClass(ClassOf(child)) && IdOf(child) == buttonId) button = child;
  if (!button) {
    std::string buttons;
    for (const UICONTROL& control : box.Buttons)
      buttons += " " + std::to_string(control.Id) + " " + Quoted(control.Text);
    return Fail("message box " + Quoted(box.Title) + " has no button " + std::to_string(buttonId) + "; its buttons:" +
                buttons);
  }
  if (!IsWindowEnabled(button) || !IsWindowVisible(button))
    return Fail("button " + std::to_string(buttonId) + " of message box " + Quoted(box.Title) + " cannot be pressed");
  if (!PostMessageW(box.Handle, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), reinterpret_cast<LPARAM>(button)))
    return Fail("pressing button " + std::to_string(buttonId) + ": " + ErrorText(GetLastError()));
  return WaitClosed(box.Handle, timeoutMs);
}

// ---- screenshots

namespace {

// The screen's pixels under a rectangle, as bottom-up 24-bit rows.
bool CaptureScreen(const RECT& rect, std::vector<BYTE>& pixels) {
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BOOL copied = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY | CAPTUREBLT);
  SelectObject(memory, old);
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof(header);
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  // Each row is padded to a multiple of 4 bytes. Width 101 needs 303 bytes, which rounds up to 304
  // per row.
  pixels.assign(static_cast<size_t>((width * 3 + 3) & ~3) * height, 0);
  int rows = copied ? GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&header),
                                DIB_RGB_COLORS)
                    : 0;
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return rows == height;
}

}  // namespace

// Saves the window's on-screen rectangle, from GetWindowRect in screen coordinates, as an
// uncompressed 24-bit BMP. It fails on a destroyed or empty window, on a failed capture and on a
// failed write, and removes a partly written file.
bool UIDRIVER::SaveScreenshot(HWND window, const std::string& file) {
  if (!IsWindow(window)) return Fail("screenshot: window " + HandleText(window) + " does not exist (any more)");
  RECT rect;
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return Fail("screenshot: window " + Quoted(TitleOf(window)) + " has no area");

  // Raised by a posted request, so that a hung program cannot block the driver.
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
  // A window just shown or raised paints when its program gets round to it, and
  // nothing outside tells when that is done: take the picture once two
  // captures in a row agree, or the last one after a bounded number of tries.
  std::vector<BYTE> pixels;
  std::vector<BYTE> previous;
  // Up to 20 captures POLL_MS apart. The first capture has an empty buffer to compare with, so at
  // least two are taken; if no two consecutive captures match, the twentieth is saved.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (attempt) Sleep(POLL_MS);
    previous.swap(pixels);
    if (!CaptureScreen(rect, pixels)) return Fail("screenshot: cannot copy the window from the screen");
    if (pixels == previous) break;
  }

  BITMAPINFOHEADER header = {};
  header.biSize = sizeof(header);
  header.biWidth = width;
  header.biHeight = height;  // positive: rows bottom-up, as BMP files store them
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<DWORD>(pixels.size());
  BITMAPFILEHEADER fileHeader = {};
  fileHeader.bfType = 0x4D42;  // "BM"
  // The pixel data starts right after the two headers: 14 bytes of file header plus 40 bytes of
  // info header gives an offset of 54.
  fileHeader.bfOffBits = sizeof(fileHeader) + sizeof(header);
  fileHeader.bfSize = fileHeader.bfOffBits + static_cast<DWORD>(pixels.size());

  HANDLE out = CreateFileW(UiWide(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  if (out == INVALID_HANDLE_VALUE)
    return Fail("screenshot: cannot create " + Quoted(file) + ": " + ErrorText(GetLastError()));
  DWORD written = 0;
  bool ok = WriteFile(out, &fileHeader, sizeof(fileHeader), &written, nullptr) && written == sizeof(fileHeader) &&
            WriteFile(out, &header, sizeof(header), &written, nullptr) && written == sizeof(header) &&
            WriteFile(out, pixels.data(), static_cast<DWORD>(pixels.size()), &written, nullptr) &&
            written == pixels.size();
  // The error is read before CloseHandle can change it. A write that fails or is short deletes the
  // file, so no truncated BMP is left behind.
  DWORD error = GetLastError();
  CloseHandle(out);
  if (!ok) {
    DeleteFileW(UiWide(file).c_str());
    return Fail("screenshot: cannot write " + Quoted(file) + ": " + ErrorText(error));
  }
  return true;
}
