// Windows and dialogs of the toolkit under real messages: the dispatch of each
// message to its handler, window creation and ids, the modal loop with its
// results and owner, Ctrl+Tab, placement, and the waiting helpers.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/arvex.h"
#include "toolkittest.h"
#include "win/controls.h"
#include "win/window.h"

namespace {

using toolkit::PostClick;
using toolkit::ToolkitTest;

// Private message posted into the modal loop and the counter window; it sits above WM_USER so the
// dispatcher hands it to OnUserMessage, and it differs from the WM_USER+66 that follows window
// creation.
constexpr UINT WM_PROBE = WM_USER + 100;

// A window that writes down each handler call.
class RECORDER : public WINDOW {
 public:
  using WINDOW::WINDOW;
  // Filled by every handler below in call order; each entry is the handler's name followed by its
  // arguments in decimal, so a table row can compare whole strings.
  std::vector<std::string> Calls;

  void Note(const std::string& call) { Calls.push_back(call); }
  LRESULT OnMenuCommand(int id) override { Note("menu " + std::to_string(id)); return 0; }
  // Returns 1, not 0, so the push-button row can check that the dispatcher passes the handler's
  // result back from SendMessageA.
  LRESULT OnButton(int id) override { Note("button " + std::to_string(id)); return 1; }
  LRESULT OnHelp() override { Note("help"); return 1; }
  LRESULT OnControl(int code, CONTROL& control, LPARAM value) override {
    // The code is the raw notification code, so EN_CHANGE (0x300) shows as 768, UDN_DELTAPOS as
    // -722 and TCN_SELCHANGE as -551.
    Note("control " + std::to_string(code) + " " + std::to_string(control.Id) + " " + std::to_string(value));
    return 0;
  }
  LRESULT OnScroll(int code, SCROLLBAR&, int position) override {
    Note("scroll " + std::to_string(code) + " " + std::to_string(position));
    return 0;
  }
  LRESULT OnKey(const KEYRECORD& key) override {
    Note("key " + std::to_string(key.Message) + " " + std::to_string(key.VirtualKey));
    return 0;
  }
  LRESULT OnTimer(UINT_PTR id) override { Note("timer " + std::to_string(id)); return 0; }
  LRESULT OnSize() override { Note("size"); return 0; }
  LRESULT OnMinimize() override { Note("minimize"); return 0; }
  LRESULT OnSizing(RECT*, int edges) override { Note("sizing " + std::to_string(edges)); return 0; }
  LRESULT OnActivate() override { Note("activate"); return 0; }
  LRESULT OnDeactivate() override { Note("deactivate"); return 0; }
  LRESULT OnShow() override { Note("show"); return 0; }
  LRESULT OnHide() override { Note("hide"); return 0; }
  LRESULT OnClose() override { Note("close"); return 0; }
  LRESULT OnMouse(UINT message, int x, int y, int extra) override {
    Note("mouse " + std::to_string(message) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
         std::to_string(extra));
    return 0;
  }
  LRESULT OnUserMessage(UINT message, WPARAM, LPARAM) override {
    Note("user " + std::to_string(message - WM_USER));
    return 0;
  }
};

// Creates a visible 80x20 child at the parent's origin; the id travels in the HMENU argument, as
// Windows expects for child windows, and the child dies with its parent.
HWND Child(HWND parent, const char* className, DWORD style, int id) {
  return CreateWindowExA(0, className, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 80, 20, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
}

// One row of the dispatch table: the message to send, the single handler call it must cause, and
// optionally the value SendMessageA must return.
struct DISPATCHCASE {
  const char* Name;
  UINT Message;
  WPARAM WParam;
  LPARAM LParam;
  const char* Expected;  // the handler call, "" for none
  LRESULT Result;        // -1: not checked
};

TEST_F(ToolkitTest, WindowDispatchesEachMessageToItsHandler) {
  // Registers the common control classes, without which the WC_TABCONTROLA child below cannot be
  // created.
  InitCommonControls();
  RECORDER window(WS_OVERLAPPEDWINDOW, "Dispatch", 0, 0, 300, 200, nullptr, 30);
  ASSERT_TRUE(window.IsValid());
  HWND push = Child(window.Hwnd(), "Button", BS_PUSHBUTTON, 50);
  HWND help = Child(window.Hwnd(), "Button", BS_PUSHBUTTON, 9);
  HWND edit = Child(window.Hwnd(), "Edit", 0, 51);
  HWND scroll = Child(window.Hwnd(), "ScrollBar", SBS_HORZ, 52);
  HWND tabs = Child(window.Hwnd(), WC_TABCONTROLA, 0, 53);
  // A range of 10 to 90 lets the SB_TOP and SB_BOTTOM rows prove that the dispatcher reads the
  // range ends from the scroll bar itself.
  SetScrollRange(scroll, SB_CTL, 10, 90, FALSE);
  Pump();
  NMUPDOWN updown{};
  // The up-down record names the edit as sender with id 51; the expected value 7 is iPos 5 plus
  // iDelta 2, so the handler gets the new position rather than either field.
  updown.hdr = {edit, 51, static_cast<UINT>(UDN_DELTAPOS)};
  updown.iPos = 5;
  updown.iDelta = 2;
  NMHDR tabChanging{tabs, 53, static_cast<UINT>(TCN_SELCHANGING)};
  NMHDR tabChanged{tabs, 53, static_cast<UINT>(TCN_SELCHANGE)};
  // x is -3 stored as the WORD 0xFFFD and y is 4; the mouse rows expect -3, so the coordinates
  // must be read as signed.
  const LPARAM at = MAKELPARAM(static_cast<WORD>(-3), 4);
  // Worked rows: the wheel delta -240 arrives as -2, that is -240 / 120; WMSZ_TOPLEFT (4) and
  // WMSZ_BOTTOMRIGHT (8) arrive as 5 and 10, so the handler gets converted edges rather than the
  // raw code; SB_TOP and SB_BOTTOM both arrive as code 4 with the range end as position; the help
  // button id 9 goes to OnHelp instead of OnButton; an accelerator (high word 1) still goes to
  // OnMenuCommand.
  const DISPATCHCASE cases[] = {
      {"menu", WM_COMMAND, MAKEWPARAM(42, 0), 0, "menu 42", -1},
      {"accelerator", WM_COMMAND, MAKEWPARAM(43, 1), 0, "menu 43", -1},
      {"push button", WM_COMMAND, MAKEWPARAM(50, BN_CLICKED), LPARAM(push), "button 50", 1},
      {"help button", WM_COMMAND, MAKEWPARAM(9, BN_CLICKED), LPARAM(help), "help", 1},
      {"edit changed", WM_COMMAND, MAKEWPARAM(51, EN_CHANGE), LPARAM(edit), "control 768 51 0", -1},
      {"edit focus is ignored", WM_COMMAND, MAKEWPARAM(51, EN_SETFOCUS), LPARAM(edit), "", 0},
      {"up-down delta", WM_NOTIFY, 51, LPARAM(&updown), "control -722 51 7", -1},
      {"tab changing", WM_NOTIFY, 53, LPARAM(&tabChanging), "", 1},
      {"tab changed", WM_NOTIFY, 53, LPARAM(&tabChanged), "control -551 53 0", -1},
      {"notify without record", WM_NOTIFY, 53, 0, "", 0},
      {"minimised", WM_SIZE, SIZE_MINIMIZED, 0, "minimize", -1},
      {"sized", WM_SIZE, SIZE_RESTORED, 0, "size", -1},
      {"activated", WM_ACTIVATE, WA_ACTIVE, 0, "activate", -1},
      {"deactivated", WM_ACTIVATE, WA_INACTIVE, 0, "deactivate", -1},
      {"shown", WM_SHOWWINDOW, 1, 0, "show", -1},
      {"hidden", WM_SHOWWINDOW, 0, 0, "hide", -1},
      {"timer", WM_TIMER, 7, 0, "timer 7", -1},
      {"user message", WM_USER + 5, 0, 0, "user 5", -1},
      {"sizing top left", WM_SIZING, WMSZ_TOPLEFT, 0, "sizing 5", -1},
      {"sizing bottom right", WM_SIZING, WMSZ_BOTTOMRIGHT, 0, "sizing 10", -1},
      {"mouse", WM_LBUTTONDOWN, MK_LBUTTON, at, "mouse 513 -3 4 1", -1},
      {"wheel", WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), at, "mouse 522 -3 4 -2", -1},
      {"key", WM_KEYDOWN, 'A', 1, "key 256 65", -1},
      {"scroll to top", WM_HSCROLL, SB_TOP, LPARAM(scroll), "scroll 4 10", -1},
      {"scroll to bottom", WM_HSCROLL, SB_BOTTOM, LPARAM(scroll), "scroll 4 90", -1},
      {"thumb", WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 33), LPARAM(scroll), "scroll 5 33", -1},
      {"end of scrolling is ignored", WM_HSCROLL, SB_ENDSCROLL, LPARAM(scroll), "", 0},
      {"close", WM_CLOSE, 0, 0, "close", 0},
      {"end of session asked", WM_QUERYENDSESSION, 0, 0, "", 1},
  };
  for (const DISPATCHCASE& c : cases) {
    SCOPED_TRACE(c.Name);
    window.Calls.clear();
    // The window belongs to this thread, so SendMessageA runs the window procedure directly and
    // Calls is complete once it returns.
    const LRESULT result = SendMessageA(window.Hwnd(), c.Message, c.WParam, c.LParam);
    // An empty Expected becomes an empty vector, so those rows demand that no handler ran at all.
    const std::vector<std::string> expected =
        *c.Expected ? std::vector<std::string>{c.Expected} : std::vector<std::string>{};
    EXPECT_EQ(expected, window.Calls);
    if (c.Result != -1) {
      EXPECT_EQ(c.Result, result);
    }
  }
  EXPECT_TRUE(window.IsValid()) << "closing is the handler's business";
}

TEST_F(ToolkitTest, WindowGetsAClassOfItsOwnAndTellsItsId) {
  HWND handle = nullptr;
  {
    RECORDER window(WS_OVERLAPPEDWINDOW, "Toolkit Window", 10, 10, 200, 100, nullptr, 77);
    handle = window.Hwnd();
    ASSERT_TRUE(window.IsValid());
    // Pos returning 0 means the registered class name starts with "AppWindow".
    EXPECT_EQ(0, window.GetClassName().Pos("AppWindow")) << window.GetClassName().Text();
    EXPECT_STREQ("Toolkit Window", window.GetText().Text());
    Pump();
    EXPECT_EQ(std::vector<std::string>{"user 66"}, window.Calls) << "WM_USER+66 follows the creation";
    // Built from the bare handle, the wrapper must read id 77 back from the window itself.
    const WINDOW wrapper(handle);
    EXPECT_EQ(77, wrapper.Id) << "a top-level window is asked for its id";
    { WINDOW copy(wrapper); }
    EXPECT_TRUE(IsWindow(handle)) << "wrappers and copies never destroy the window";
    RECORDER second(WS_OVERLAPPEDWINDOW, "Second", 10, 10, 200, 100, nullptr, 78);
    // Each creating object registers a class of its own, so two windows never share one.
    EXPECT_FALSE(second.GetClassName() == window.GetClassName());
  }
  EXPECT_FALSE(IsWindow(handle)) << "the creating object destroys its window";
}

// ---- dialogs

class TESTDIALOG : public DIALOG {
 public:
  using DIALOG::DIALOG;
  // Set by the test after construction; the probe handler reads the owner's state through it.
  HWND Owner = nullptr;
  // Stays -1 until WM_PROBE is handled, then holds 1 or 0 for the owner's enabled state at that
  // moment.
  int OwnerEnabledInLoop = -1;
  std::vector<std::string> Controls;

  LRESULT OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The probe is posted before RunModal starts, so only the modal loop can dispatch it, which
    // samples the owner while the loop runs.
    if (message == WM_PROBE) OwnerEnabledInLoop = IsWindowEnabled(Owner) ? 1 : 0;
    return DIALOG::OnUserMessage(message, wParam, lParam);
  }
  // Records the notification code and the control id, then defers to DIALOG so its own handling
  // still runs.
  LRESULT OnControl(int code, CONTROL& control, LPARAM value) override {
    Controls.push_back(std::to_string(code) + " " + std::to_string(control.Id));
    return DIALOG::OnControl(code, control, value);
  }
};

enum ENDING { END_CLICK, END_CLOSEBOX, END_ESCAPE };

// Button is used only by END_CLICK; Result is what RunModal must return: OK gives 1, Cancel, the
// close box and Escape give 0, and any other button gives its own id.
struct MODALCASE {
  const char* Name;
  ENDING How;
  int Button;
  INT_PTR Result;
};

TEST_F(ToolkitTest, RunModalEndsWithTheButtonAndDisablesTheOwnerMeanwhile) {
  const MODALCASE cases[] = {
      {"OK", END_CLICK, IDOK, 1},
      {"Cancel", END_CLICK, IDCANCEL, 0},
      {"button 148", END_CLICK, IDC_BACK, 148},
      {"close box", END_CLOSEBOX, 0, 0},
      {"Escape key", END_ESCAPE, 0, 0},
  };
  WINDOW owner(WS_OVERLAPPEDWINDOW | WS_VISIBLE, "Owner", 50, 50, 400, 300, nullptr, 1);
  for (const MODALCASE& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh dialog per row, because each run leaves its dialog hidden.
    TESTDIALOG dialog(IDD_BUTTONS, owner.Hwnd());
    ASSERT_TRUE(dialog.IsValid());
    dialog.Owner = owner.Hwnd();
    EXPECT_EQ(owner.Hwnd(), dialog.GetOwner().Hwnd());
    PostMessageA(dialog.Hwnd(), WM_PROBE, 0, 0);
    if (c.How == END_CLICK) PostClick(dialog.Hwnd(), c.Button);
    if (c.How == END_CLOSEBOX) PostMessageA(dialog.Hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
    // Escape goes to the edit rather than to the dialog; the lParam carries repeat count 1 and
    // scan code 1.
    if (c.How == END_ESCAPE) PostMessageA(GetDlgItem(dialog.Hwnd(), IDC_NAME), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    EXPECT_EQ(c.Result, dialog.RunModal(false));
    EXPECT_EQ(0, dialog.OwnerEnabledInLoop) << "the owner is disabled during the loop";
    EXPECT_TRUE(IsWindowEnabled(owner.Hwnd())) << "and enabled again afterwards";
    EXPECT_TRUE(dialog.IsValid()) << "the loop hides the dialog, it does not destroy it";
    EXPECT_FALSE(IsWindowVisible(dialog.Hwnd()));
  }
}

// Written down by the hook of the dialog below.
std::vector<WPARAM> KeysAtDialog;

// Records each key-down the dialog passes to its hook; the vector is global because the hook is a
// plain function.
LRESULT CALLBACK KeyHook(HWND, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_KEYDOWN) KeysAtDialog.push_back(wParam);
  return 0;
}

// Holds keys down in this thread's key state for its lifetime.
class KEYSDOWN {
 public:
  // Copies the thread's 256-byte key state and sets the high bit 0x80 of each listed key, which
  // GetKeyState reports as pressed; each key must be below 256.
  explicit KEYSDOWN(const std::vector<int>& keys) {
    GetKeyboardState(saved_);
    BYTE state[256];
    memcpy(state, saved_, sizeof(state));
    for (int key : keys) state[key] = 0x80;
    SetKeyboardState(state);
  }
  // Restores the state exactly as saved, so nested or consecutive KEYSDOWN objects must end in
  // reverse order.
  ~KEYSDOWN() { SetKeyboardState(saved_); }

 private:
  BYTE saved_[256];
};

TEST_F(ToolkitTest, CtrlTabReachesTheDialogWhileTabMovesTheFocus) {
  const struct {
    bool Ctrl;
    bool AtDialog;
  } cases[] = {{true, true}, {false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ctrl ? "Ctrl+Tab" : "Tab");
    KeysAtDialog.clear();
    TESTDIALOG dialog(IDD_BUTTONS, nullptr);
    dialog.HookProc = KeyHook;
    HWND name = GetDlgItem(dialog.Hwnd(), IDC_NAME);
    // Both the generic and the left Control key are marked, so either way of checking Control sees
    // it held.
    KEYSDOWN ctrl(c.Ctrl ? std::vector<int>{VK_CONTROL, VK_LCONTROL} : std::vector<int>{});
    // The lParam holds scan code 0x0F and repeat count 1; the OK click posted next ends the loop
    // with 1 once the Tab has been handled.
    PostMessageA(name, WM_KEYDOWN, VK_TAB, 0x000F0001);
    PostClick(dialog.Hwnd(), IDOK);
    EXPECT_EQ(1, dialog.RunModal(false));
    // The Tab must be the first key the hook saw; with plain Tab the dialog uses it to move the
    // focus and the hook sees nothing.
    const bool atDialog = !KeysAtDialog.empty() && KeysAtDialog[0] == VK_TAB;
    EXPECT_EQ(c.AtDialog, atDialog);
  }
}

TEST_F(ToolkitTest, DialogIsCentredOverItsOwnerAndKeptInsideTheWorkArea) {
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  WINDOW owner(WS_OVERLAPPEDWINDOW | WS_VISIBLE, "Owner", 100, 80, 600, 500, nullptr, 1);
  const RECT outer = owner.GetRect();
  {
    DIALOG dialog(IDD_BUTTONS, owner.Hwnd());
    RECT rect{};
    GetWindowRect(dialog.Hwnd(), &rect);
    // A tolerance of one pixel allows for the integer halving of odd widths and heights.
    EXPECT_NEAR((outer.left + outer.right) / 2, (rect.left + rect.right) / 2, 1);
    EXPECT_NEAR((outer.top + outer.bottom) / 2, (rect.top + rect.bottom) / 2, 1);
    EXPECT_EQ(IDD_BUTTONS, WINDOW(dialog.Hwnd()).Id) << "a dialog tells its template id";
  }
  // IDD_HUGE is larger than the work area in both directions, so centring is abandoned and the
  // dialog is pinned to the top-left corner.
  DIALOG huge(IDD_HUGE, owner.Hwnd());
  RECT rect{};
  GetWindowRect(huge.Hwnd(), &rect);
  ASSERT_GT(rect.right - rect.left, work.right - work.left) << "the dialog must be larger than the work area";
  ASSERT_GT(rect.bottom - rect.top, work.bottom - work.top);
  EXPECT_EQ(0, rect.left);
  EXPECT_EQ(0, rect.top);
}

TEST_F(ToolkitTest, FocusFirstTakesTheFirstTabStopOrTheCheckedRadioButton) {
  DIALOG buttons(IDD_BUTTONS, nullptr);
  ShowWindow(buttons.Hwnd(), SW_SHOW);
  EXPECT_EQ(IDC_NAME, buttons.FocusFirst()) << "the label before it is no tab stop";
  EXPECT_EQ(GetDlgItem(buttons.Hwnd(), IDC_NAME), GetFocus());

  DIALOG data(IDD_DATA, nullptr);
  ShowWindow(data.Hwnd(), SW_SHOW);
  // Disabling IDC_USER takes it out of the running, leaving the checked radio button IDC_MEDIUM as
  // the first candidate.
  EnableWindow(GetDlgItem(data.Hwnd(), IDC_USER), FALSE);
  SendDlgItemMessageA(data.Hwnd(), IDC_MEDIUM, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(IDC_MEDIUM, data.FocusFirst()) << "auto radio buttons count only when checked";
}

TEST_F(ToolkitTest, SetCheckAndSelectNotifyTheParentAsAClickWould) {
  TESTDIALOG dialog(IDD_BUTTONS, nullptr);
  CHECKBOX remember(dialog.Hwnd(), IDC_REMEMBER);
  remember.SetCheck(BST_CHECKED);
  EXPECT_EQ(BST_CHECKED, remember.GetCheck());
  BASELIST kind(dialog.Hwnd(), IDC_KIND);
  kind.Add("first");
  kind.Select(0);
  // In call order: code 0 (BN_CLICKED) from the check box, then selection-change code 1 from the
  // list; the two ids are those controls' ids.
  EXPECT_EQ((std::vector<std::string>{"0 110", "1 113"}), dialog.Controls);
}

TEST_F(ToolkitTest, DebugHotKeysSwitchLoggingInWindowsAndDialogs) {
  // The hot-key checks rely on the log starting closed.
  ASSERT_FALSE(LogitIsOpen());
  WINDOW window(WS_OVERLAPPEDWINDOW, "Keys", 0, 0, 100, 100, nullptr, 5);
  DIALOG dialog(IDD_BUTTONS, nullptr);
  for (HWND target : {window.Hwnd(), dialog.Hwnd()}) {
    {
      KEYSDOWN held({VK_CONTROL, VK_SHIFT});
      // The lParam holds F5's scan code 0x3F; F8's below is 0x42.
      SendMessageA(target, WM_KEYDOWN, VK_F5, 0x003F0001);
      EXPECT_TRUE(LogitIsOpen()) << "Ctrl+Shift+F5 opens the log";
      SendMessageA(target, WM_KEYDOWN, VK_F8, 0x00420001);
      EXPECT_FALSE(LogitIsOpen()) << "Ctrl+Shift+F8 closes it";
    }
    // Created only after the inner block has restored the key state, so only Control is held for
    // the rest of the iteration.
    KEYSDOWN ctrlOnly({VK_CONTROL});
    SendMessageA(target, WM_KEYDOWN, VK_F5, 0x003F0001);
    EXPECT_FALSE(LogitIsOpen()) << "without Shift the key is no hot key";
  }
}

// ---- waiting

class COUNTER : public WINDOW {
 public:
  using WINDOW::WINDOW;
  int Seen = 0;
  // Set on each probe, so a waiter on this event can be woken only by a dispatched message.
  HANDLE SignalOnProbe = nullptr;
  LRESULT OnUserMessage(UINT message, WPARAM, LPARAM) override {
    // Messages other than WM_PROBE, such as the one that follows creation, are ignored so Seen
    // counts only probes.
    if (message != WM_PROBE) return 0;
    ++Seen;
    if (SignalOnProbe) SetEvent(SignalOnProbe);
    return 0;
  }
};

TEST_F(ToolkitTest, WinProcessMessagesDispatchesAtMostNAndTellsTheRest) {
  COUNTER window(WS_OVERLAPPEDWINDOW, "Counter", 0, 0, 100, 100, nullptr, 5);
  // Empties the queue first, so the counts below start from a known state.
  Pump();
  // The return value is the budget minus the messages dispatched: 42 - 0.
  EXPECT_EQ(42, WINDOWS::WinProcessMessages(42)) << "an empty queue dispatches nothing";
  for (int n = 0; n < 5; ++n) PostMessageA(window.Hwnd(), WM_PROBE, 0, 0);
  EXPECT_EQ(0, WINDOWS::WinProcessMessages(3));
  EXPECT_EQ(3, window.Seen);
  // The two remaining probes are dispatched, leaving 10 - 2 = 8.
  EXPECT_EQ(8, WINDOWS::WinProcessMessages(10));
  EXPECT_EQ(5, window.Seen);
}

TEST_F(ToolkitTest, WinWaitForSingleObjectDispatchesWhileItWaits) {
  // Manual reset, unsignalled at first, so once set it stays signalled for the final zero-wait
  // check.
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  COUNTER window(WS_OVERLAPPEDWINDOW, "Counter", 0, 0, 100, 100, nullptr, 5);
  Pump();
  EXPECT_FALSE(WINDOWS::WinWaitForSingleObject(event, 0)) << "not signalled: the time-out ends the wait";
  window.SignalOnProbe = event;
  PostMessageA(window.Hwnd(), WM_PROBE, 0, 0);
  // The event starts unsignalled and only the probe handler sets it, so the wait can end only if
  // it dispatches the posted probe.
  EXPECT_TRUE(WINDOWS::WinWaitForSingleObject(event, -1)) << "only the dispatched message can signal it";
  EXPECT_EQ(1, window.Seen);
  EXPECT_TRUE(WINDOWS::WinWaitForSingleObject(event, 0));
  CloseHandle(event);
}

}  // namespace
