// WINDOW: creation, window classes, and the operations on the wrapped window.
#include "win/window.h"

#include <atomic>

#include "base/arvex.h"
#include "base/osys_win32.h"

namespace {

constexpr int CLASSNAME_MAX = 127;
constexpr int BUTTON_AUTORADIO = 9;

// Each window made without a class name gets a class of its own.
std::atomic<int> ClassCounter{0};

HICON WindowIcon(HINSTANCE instance, int id) {
  const HINSTANCE sources[] = {instance, GetModuleHandleA(nullptr), OSYS::GetResourceModule()};
  const int ids[] = {id, 1, 1};
  for (int n = 0; n < 3; ++n) {
    if (ids[n] <= 0 || !sources[n]) continue;
    if (HICON icon = LoadIconA(sources[n], MAKEINTRESOURCEA(ids[n]))) return icon;
  }
  return LoadIconA(nullptr, IDI_APPLICATION);
}

bool SameText(const STRING& a, const char* b) { return a == b; }

}  // namespace

int BASEWINDOW::Destroy() {
  if (!hWnd) return 0;
  const BOOL ok = IsWindow(hWnd) && DestroyWindow(hWnd);
  hWnd = nullptr;
  return ok ? 1 : 0;
}

STRING WINDOW::RegisterWindowClass(const char* className, HCURSOR cursor, HINSTANCE instance) {
  STRING name(className);
  if (!className || !*className) name.Format("AppWindow%d", ClassCounter++);
  if (!instance) instance = OSYS::GetResourceModule();
  WNDCLASSA windowClass{};
  windowClass.style = CS_OWNDC;
  windowClass.lpfnWndProc = ArvexWindowProc;
  windowClass.cbWndExtra = 4;
  windowClass.hInstance = instance;
  windowClass.hIcon = WindowIcon(instance, Id);
  windowClass.hCursor = cursor ? cursor : LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  windowClass.lpszClassName = name.Text();
  if (!RegisterClassA(&windowClass))  // an existing class is used as it is
    Logit("WINDOW::RegisterWindowClass %s exists or failed, error=%lu\n", name.Text(), GetLastError());
  return name;
}

WINDOW::WINDOW(DWORD style, const char* title, int x, int y, int width, int height, HWND parent, int id, int menuId,
               const char* className, HCURSOR cursor) {
  Id = id;
  const STRING name = RegisterWindowClass(className, cursor, nullptr);
  HMENU menu = nullptr;
  if (style & WS_CHILD) menu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
  else if (menuId) menu = LoadMenuA(OSYS::GetResourceModule(), MAKEINTRESOURCEA(menuId));
  AutoDestroy = true;
  HWND created = CreateWindowExA(0, name.Text(), title ? title : "", style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, x, y,
                                 width, height, parent, menu, OSYS::GetResourceModule(), this);
  if (created) hWnd = created;
  Logit("WINDOW::WINDOW class=%s id=%d hwnd=%p\n", name.Text(), id, static_cast<void*>(hWnd));
  STRING info(id);
  ARVEXASSERTINFO(hWnd != nullptr, "this->hWnd", info.Text());
}

WINDOW::WINDOW(HWND handle) {
  hWnd = handle;
  Id = handle ? static_cast<int>(GetWindowLongPtrA(handle, GWLP_ID)) : 0;
  DWORD process = 0;
  // Only our own windows are asked: the answer is written through a pointer.
  if (!Id && handle && GetWindowThreadProcessId(handle, &process) && process == GetCurrentProcessId()) {
    int answer = 0;
    SendMessageA(handle, WM_QUERYID, reinterpret_cast<WPARAM>(&answer), 0);
    Id = answer;
  }
}

WINDOW::WINDOW(const WINDOW& other) : BASEWINDOW() {
  hWnd = other.hWnd;
  Id = other.Id;
  HookProc = other.HookProc;
}

WINDOW& WINDOW::operator=(const WINDOW& other) {
  if (this != &other) {
    if (AutoDestroy) Destroy();
    hWnd = other.hWnd;
    Id = other.Id;
    HookProc = other.HookProc;
    AutoDestroy = false;
  }
  return *this;
}

WINDOW::~WINDOW() {
  if (AutoDestroy && hWnd) {
    Logit("WINDOW::~WINDOW auto-destroying %s %d\n", GetText().Text(), Id);
    Destroy();
  }
  hWnd = nullptr;
}

int WINDOW::Destroy() { return BASEWINDOW::Destroy(); }

bool WINDOW::IsValid() const { return hWnd && IsWindow(hWnd); }

bool WINDOW::SetText(const char* text) { return SetWindowTextA(hWnd, text ? text : "") != 0; }

STRING WINDOW::GetText() const { return WINARVEX::WindowText(hWnd); }

void WINDOW::Show(int command) {
  if (!command) {
    ShowWindow(hWnd, SW_HIDE);
  } else if (IsMinimized()) {
    ShowWindow(hWnd, SW_RESTORE);
  } else if (IsMaximized()) {
    ShowWindow(hWnd, SW_SHOWMAXIMIZED);
  } else {
    ShowWindow(hWnd, command);
  }
}

void WINDOW::Enable(bool on) { EnableWindow(hWnd, on ? TRUE : FALSE); }
bool WINDOW::IsEnabled() const { return IsWindowEnabled(hWnd) != 0; }
bool WINDOW::IsChild() const { return (GetWindowLongPtrA(hWnd, GWL_STYLE) & WS_CHILD) != 0; }

bool WINDOW::IsMinimized() const {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  return GetWindowPlacement(hWnd, &placement) && placement.showCmd == SW_SHOWMINIMIZED;
}

bool WINDOW::IsMaximized() const {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  return GetWindowPlacement(hWnd, &placement) && placement.showCmd == SW_SHOWMAXIMIZED;
}

void WINDOW::SetFocus() { ::SetFocus(hWnd); }

void WINDOW::Invalidate(const RECT* rectangle, bool erase) { InvalidateRect(hWnd, rectangle, erase ? TRUE : FALSE); }

RECT WINDOW::GetClientRect() const {
  RECT rect{};
  ARVEXASSERT(hWnd != HWND_DESKTOP, "this->hWnd!=HWND_DESKTOP");
  ::GetClientRect(hWnd, &rect);
  return rect;
}

RECT WINDOW::GetRect() const {
  RECT rect{};
  if (!hWnd) {
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &rect, 0);
    return rect;
  }
  GetWindowRect(hWnd, &rect);
  HWND parent = ::GetParent(hWnd);
  if (parent && parent != GetWindow(hWnd, GW_OWNER)) MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void WINDOW::Move(int x, int y, int width, int height) {
  if (width == -1 || height == -1) {
    const RECT now = GetRect();
    if (width == -1) width = now.right - now.left;
    if (height == -1) height = now.bottom - now.top;
  }
  MoveWindow(hWnd, x, y, width, height, TRUE);
}

void WINDOW::Move(const RECT& r) { Move(r.left, r.top, r.right - r.left, r.bottom - r.top); }

void WINDOW::AddStyle(LONG_PTR bits) { SetWindowLongPtrA(hWnd, GWL_STYLE, GetWindowLongPtrA(hWnd, GWL_STYLE) | bits); }

void WINDOW::RemoveStyle(LONG_PTR bits) {
  SetWindowLongPtrA(hWnd, GWL_STYLE, GetWindowLongPtrA(hWnd, GWL_STYLE) & ~bits);
}

void WINDOW::SetZOrder(int topBottom, HWND after) {
  HWND insertAfter = topBottom > 0 ? HWND_TOP : HWND_BOTTOM;
  if (after) {
    ARVEXASSERT(topBottom == +1, "topbottom==+1");
    insertAfter = after;
  }
  SetWindowPos(hWnd, insertAfter, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW);
}

WINDOW WINDOW::GetParent() const { return WINDOW(::GetParent(hWnd)); }

WINDOW WINDOW::GetOwner() const {
  if (!IsChild()) return WINDOW(GetWindow(hWnd, GW_OWNER));
  return WINDOW(WINARVEX::OwnerOf(hWnd));
}

WINDOW WINDOW::TopLevel() const { return WINDOW(WINARVEX::OwnerOf(hWnd)); }

STRING WINDOW::GetClassName() const {
  char name[CLASSNAME_MAX + 1] = {0};
  if (hWnd) ::GetClassNameA(hWnd, name, sizeof(name));
  return STRING(name);
}

int WINDOW::FocusFirst() {
  for (HWND child = GetWindow(hWnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const LONG_PTR style = GetWindowLongPtrA(child, GWL_STYLE);
    const STRING className = WINDOW(child).GetClassName();
    const bool isButton = SameText(className, "Button");
    const bool autoRadio = isButton && (style & 0x0F) == BUTTON_AUTORADIO;
    const bool tabStop = (style & WS_TABSTOP) && !SameText(className, "Static") && IsWindowEnabled(child) && !autoRadio;
    // A radio group is entered at its checked button.
    const bool checked = isButton && SendMessageA(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (!tabStop && !checked) continue;
    ::SetFocus(child);
    return GetDlgCtrlID(child);
  }
  return 0;
}

HDC WINDOW::BeginPaint(PAINTSTRUCT* paint) { return ::BeginPaint(hWnd, paint); }
void WINDOW::EndPaint(PAINTSTRUCT* paint) { ::EndPaint(hWnd, paint); }
