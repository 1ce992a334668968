// The window and dialog procedures and the message dispatch: each message
// becomes one handler call of the object bound to the window.
#include <windows.h>
#include <commctrl.h>

#include "base/arvex.h"
#include "win/controls.h"
#include "win/window.h"

namespace {

constexpr UINT USER_FIRST = WM_USER + 1;
constexpr UINT USER_LAST = WM_USER + 256;

bool IsUserMessage(UINT message) { return message >= USER_FIRST && message <= USER_LAST; }

BASEWINDOW* BoundObject(HWND window) {
  return reinterpret_cast<BASEWINDOW*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void Bind(HWND window, BASEWINDOW* object) {
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
  object->hWnd = window;
}

// The window is gone: the object must not see it any more.
void Unbind(HWND window, BASEWINDOW* object) {
  SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  if (object->hWnd == window) object->hWnd = nullptr;
}

bool KeyHeld(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// Ctrl+Shift+F5..F8 switch logging in any toolkit window.
void OfferHotKey(UINT message, WPARAM wParam, LPARAM lParam) {
  int key = 0;
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
    key = static_cast<int>(wParam);
  } else if (message == WM_NOTIFY && lParam) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->code == LVN_KEYDOWN) key = reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey;
  }
  if (key) LogitHotKey(key, KeyHeld(VK_CONTROL), KeyHeld(VK_SHIFT));
}

using SIMPLEHANDLER = LRESULT (WINDOW::*)();

struct SIMPLEDISPATCH {
  UINT Message;
  SIMPLEHANDLER Handler;
};

// Messages whose handler takes no arguments.
const SIMPLEDISPATCH SIMPLEHANDLERS[] = {
    {WM_MOVE, &WINDOW::OnMove},         {WM_SETFOCUS, &WINDOW::OnSetFocus}, {WM_KILLFOCUS, &WINDOW::OnKillFocus},
    {WM_PAINT, &WINDOW::OnPaint},       {WM_CLOSE, &WINDOW::OnClose},       {WM_ENDSESSION, &WINDOW::OnEndSession},
    {WM_HELP, &WINDOW::OnHelp},
};

// Messages a dialog passes to the window dispatch; the rest get default dialog processing.
const UINT DIALOGPASSED[] = {WM_DESTROY,    WM_MOVE,       WM_SIZE,   WM_SETFOCUS, WM_KILLFOCUS,
                             WM_CLOSE,      WM_ENDSESSION, WM_SHOWWINDOW, WM_NOTIFY, WM_HELP,
                             WM_TIMER,      WM_COMMAND};

// Control notifications of WM_COMMAND that reach OnControl.
const int COMMANDCODES[] = {0, 1, 2, 4, 5, 0x200, 0x300};

enum NOTIFYACTION { NOTIFY_CONTROL, NOTIFY_COLUMN, NOTIFY_ANSWER1, NOTIFY_DELTA, NOTIFY_RECORD };

struct NOTIFYRULE {
  const char* ClassName;  // nullptr: any other class
  int Code;
  NOTIFYACTION Action;
};

const NOTIFYRULE NOTIFYRULES[] = {
    {"SysListView32", -108, NOTIFY_COLUMN},  {"SysListView32", -101, NOTIFY_CONTROL},
    {"SysListView32", -3, NOTIFY_CONTROL},   {"SysListView32", -4, NOTIFY_CONTROL},
    {"SysListView32", -5, NOTIFY_CONTROL},   {"SysTabControl32", -551, NOTIFY_CONTROL},
    {"SysTabControl32", -552, NOTIFY_ANSWER1}, {nullptr, -722, NOTIFY_DELTA},
    {nullptr, -520, NOTIFY_RECORD},
};

int SizingEdges(WPARAM side) {
  static const int edges[] = {0, 1, 2, 4, 5, 6, 8, 9, 10};  // WMSZ_LEFT .. WMSZ_BOTTOMRIGHT
  return side < sizeof(edges) / sizeof(edges[0]) ? edges[side] : 0;
}

}  // namespace

bool TranslateKeyMessage(UINT message, WPARAM wParam, LPARAM lParam, KEYRECORD& record) {
  switch (message) {
    case WM_KEYDOWN: case WM_KEYUP: case WM_CHAR: case WM_SYSKEYDOWN: case WM_SYSKEYUP: case WM_SYSCHAR:
      break;
    default:
      return false;
  }
  record.Message = message;
  record.VirtualKey = static_cast<int>(wParam);
  record.Repeat = static_cast<int>(lParam & 0xFFFF);
  record.Down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_CHAR || message == WM_SYSCHAR;
  record.Ctrl = KeyHeld(VK_CONTROL);
  record.Shift = KeyHeld(VK_SHIFT);
  record.Alt = (lParam & (1 << 29)) != 0;
  return true;
}

LRESULT CALLBACK ArvexWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE && lParam) {
    const CREATESTRUCTA* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    if (create->lpCreateParams) Bind(window, static_cast<BASEWINDOW*>(create->lpCreateParams));
  }
  BASEWINDOW* object = BoundObject(window);
  if (!object) return DefWindowProcA(window, message, wParam, lParam);
  LRESULT hooked = 0;
  if (object->HookProc) hooked = object->HookProc(window, message, wParam, lParam);
  OfferHotKey(message, wParam, lParam);
  const LRESULT result = object->HandleMessage(message, wParam, lParam) | hooked;
  if (message == WM_NCDESTROY) Unbind(window, object);
  return result;
}

INT_PTR CALLBACK ArvexDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG && lParam) {
    Bind(window, reinterpret_cast<BASEWINDOW*>(lParam));
    PostMessageA(window, WM_CREATED, 0, 0);
  }
  BASEWINDOW* object = BoundObject(window);
  if (!object) return 0;
  DIALOG* dialog = object->AsDialog();
  LRESULT hooked = 0;
  if (object->HookProc) hooked = object->HookProc(window, message, wParam, lParam);
  OfferHotKey(message, wParam, lParam);
  INT_PTR result = hooked;
  if (!hooked && dialog) result = dialog->HandleDialogMessage(message, wParam, lParam);
  if (message == WM_NOTIFY) SetWindowLongPtrA(window, DWLP_MSGRESULT, result);
  if (message == WM_NCDESTROY) Unbind(window, object);
  return result;
}

LRESULT WINDOW::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Top-level windows have no id slot of their own: they tell theirs when asked.
  if (message == WM_QUERYID && wParam && Id) *reinterpret_cast<int*>(wParam) = Id;
  if (IsUserMessage(message)) return OnUserMessage(message, wParam, lParam);
  for (const SIMPLEDISPATCH& entry : SIMPLEHANDLERS)
    if (entry.Message == message) return (this->*entry.Handler)();
  KEYRECORD key;
  if (TranslateKeyMessage(message, wParam, lParam, key)) return OnKey(key);
  switch (message) {
    case WM_CREATE:
      if (lParam && reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams) {
        PostMessageA(hWnd, WM_CREATED, 0, 0);
        return 0;
      }
      return OnCreate(0);
    case WM_DESTROY: {
      const LRESULT result = OnDestroy();
      HookProc = nullptr;
      return result;
    }
    case WM_SIZE:
      return wParam == SIZE_MINIMIZED ? OnMinimize() : OnSize();
    case WM_ACTIVATE:
      return LOWORD(wParam) ? OnActivate() : OnDeactivate();
    case WM_SHOWWINDOW:
      return wParam ? OnShow() : OnHide();
    case WM_TIMER:
      return OnTimer(wParam);
    case WM_QUERYENDSESSION:
    case WM_ERASEBKGND:
      return 1;
    case WM_NOTIFY:
      return lParam ? HandleNotify(reinterpret_cast<NMHDR*>(lParam)) : 0;
    case WM_COMMAND:
      return HandleCommand(wParam, lParam);
    case WM_HSCROLL:
    case WM_VSCROLL:
      return HandleScroll(wParam, lParam);
    case WM_MOUSEWHEEL:
      return OnMouse(message, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)),
                     GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA);
    case WM_SIZING:
      return OnSizing(reinterpret_cast<RECT*>(lParam), SizingEdges(wParam));
    default:
      break;
  }
  if (message == WM_MOUSEMOVE || (message >= WM_LBUTTONDOWN && message <= WM_RBUTTONDBLCLK))
    return OnMouse(message, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)),
                   static_cast<int>(wParam));
  return DefWindowProcA(hWnd, message, wParam, lParam);
}

LRESULT WINDOW::HandleNotify(NMHDR* header) {
  CONTROL control(header->hwndFrom, -1);
  const STRING className = control.GetClassName();
  const int code = static_cast<int>(header->code);
  for (const NOTIFYRULE& rule : NOTIFYRULES) {
    if (rule.Code != code) continue;
    if (rule.ClassName ? !(className == rule.ClassName)
                       : (className == "SysListView32" || className == "SysTabControl32"))
      continue;
    switch (rule.Action) {
      case NOTIFY_CONTROL:
        return OnControl(code, control, 0);
      case NOTIFY_COLUMN: {
        const NMLISTVIEW* list = reinterpret_cast<const NMLISTVIEW*>(header);
        ARVEXASSERT(list->iItem == -1, "pnm->iItem==-1");
        return OnControl(code, control, list->iSubItem);
      }
      case NOTIFY_ANSWER1:
        return 1;
      case NOTIFY_DELTA: {
        const NMUPDOWN* updown = reinterpret_cast<const NMUPDOWN*>(header);
        return OnControl(code, control, updown->iPos + updown->iDelta);
      }
      case NOTIFY_RECORD:
        return OnControl(code, control, reinterpret_cast<LPARAM>(header));
    }
  }
  return 0;
}

LRESULT WINDOW::HandleCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  HWND source = reinterpret_cast<HWND>(lParam);
  if (!source && (code == 0 || code == 1)) return OnMenuCommand(id);
  CONTROL control(source, -1);
  if (code == 0 && control.IsPushButton()) {
    const LRESULT handled = (id == ID_HELPBUTTON || id == ID_HELPBUTTON2) ? OnHelp() : OnButton(id);
    if (handled) return handled;
    return OnControl(0, control, 0);
  }
  for (int known : COMMANDCODES)
    if (known == code) return OnControl(code, control, 0);
  return 0;
}

LRESULT WINDOW::HandleScroll(WPARAM wParam, LPARAM lParam) {
  SCROLLBAR scrollbar(reinterpret_cast<HWND>(lParam), -1);
  int minimum = 0, maximum = 100;
  if (!scrollbar.GetRange(&minimum, &maximum)) {
    minimum = 0;
    maximum = 100;
  }
  int code = LOWORD(wParam);
  int position = static_cast<short>(HIWORD(wParam));
  if (code == SB_ENDSCROLL) return 0;
  if (code == SB_TOP || code == SB_BOTTOM) {
    position = code == SB_TOP ? minimum : maximum;
    code = SB_THUMBPOSITION;
  }
  return OnScroll(code, scrollbar, position);
}

INT_PTR DIALOG::HandleDialogMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    if (!lParam) OnCreate(0);
    return 1;
  }
  if (message == WM_QUERYENDSESSION) return 1;
  if (IsUserMessage(message)) return HandleMessage(message, wParam, lParam);
  for (UINT passed : DIALOGPASSED)
    if (passed == message) return HandleMessage(message, wParam, lParam);
  return 0;
}

// The default handlers.
LRESULT WINDOW::OnCreate(LPARAM) { return 0; }
LRESULT WINDOW::OnActivate() { return 0; }
LRESULT WINDOW::OnDeactivate() { return 0; }
LRESULT WINDOW::OnMenuCommand(int) { return 0; }
LRESULT WINDOW::OnButton(int) { return 0; }
LRESULT WINDOW::OnControl(int, CONTROL&, LPARAM) { return 0; }
LRESULT WINDOW::OnScroll(int, SCROLLBAR&, int) { return 0; }
LRESULT WINDOW::OnKey(const KEYRECORD&) { return 0; }
LRESULT WINDOW::OnTimer(UINT_PTR) { return 0; }
LRESULT WINDOW::OnMove() { return 0; }
LRESULT WINDOW::OnSize() { return 0; }
LRESULT WINDOW::OnSizing(RECT*, int) { return 0; }
LRESULT WINDOW::OnShow() { return 0; }
LRESULT WINDOW::OnHide() { return 0; }
LRESULT WINDOW::OnSetFocus() { return 0; }
LRESULT WINDOW::OnKillFocus() { return 0; }
LRESULT WINDOW::OnMinimize() { return 0; }
LRESULT WINDOW::OnMouse(UINT, int, int, int) { return 0; }
LRESULT WINDOW::OnClose() { return 0; }
LRESULT WINDOW::OnDestroy() { return 0; }
LRESULT WINDOW::OnUserMessage(UINT, WPARAM, LPARAM) { return 0; }

LRESULT WINDOW::OnPaint() {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(&paint);
  RECT client{};
  ::GetClientRect(hWnd, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNSHADOW));
  EndPaint(&paint);
  return 1;
}

LRESULT WINDOW::OnHelp() {
  HWND focus = GetFocus();
  Logit("WINDOW::OnHelp id=%d focus=%d (no help file)\n", Id, focus ? GetDlgCtrlID(focus) : 0);
  return 0;
}

LRESULT WINDOW::OnEndSession() {
  PostMessageA(hWnd, WM_CLOSE, 0, 0);
  return 1;
}
