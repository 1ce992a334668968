// Window objects: BASEWINDOW, WINDOW and DIALOG wrap a Windows window, and the
// window and dialog procedures turn each message into a call of one handler.
// WINDOWS keeps the user interface alive while the program waits.
#pragma once

#include <windows.h>

#include "base/strings.h"

class CONTROL;
class DIALOG;
class SCROLLBAR;

// Private messages of the toolkit.
constexpr UINT WM_ENDMODAL = WM_USER + 65;   // wParam: the modal result
constexpr UINT WM_CREATED = WM_USER + 66;    // posted once the object owns its window
constexpr UINT WM_QUERYID = WM_USER + 67;    // wParam: int* that receives the window's id

// Help button ids besides IDHELP's command.
constexpr int ID_HELPBUTTON = 9;
constexpr int ID_HELPBUTTON2 = 0xFFFC;

// A key message as the handlers see it.
struct KEYRECORD {
  UINT Message = 0;        // WM_KEYDOWN, WM_CHAR, ...
  int VirtualKey = 0;      // the virtual key, or the character of WM_CHAR/WM_SYSCHAR
  int Repeat = 0;
  bool Down = false;
  bool Ctrl = false;
  bool Shift = false;
  bool Alt = false;
};

// Turns a key message into a record; false for messages that are no key messages.
bool TranslateKeyMessage(UINT message, WPARAM wParam, LPARAM lParam, KEYRECORD& record);

class BASEWINDOW {
 public:
  HWND hWnd = nullptr;
  int Id = 0;
  WNDPROC HookProc = nullptr;  // sees every message before the object

  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual ~BASEWINDOW() = default;
  virtual int Destroy();
  // The object as a dialog, or nullptr: the program is built without run-time type information.
  virtual DIALOG* AsDialog() { return nullptr; }
};

class WINDOW : public BASEWINDOW {
 public:
  bool AutoDestroy = false;

  WINDOW() = default;
  // Creates a new window; without a class name it gets a class of its own.
  WINDOW(DWORD style, const char* title, int x, int y, int width, int height, HWND parent, int id, int menuId = 0,
         const char* className = nullptr, HCURSOR cursor = nullptr);
  // Wraps an existing window; never destroys it.
  explicit WINDOW(HWND handle);
  WINDOW(const WINDOW& other);
  WINDOW& operator=(const WINDOW& other);

  // The handlers, in this order; each answers 0 unless said otherwise.
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  ~WINDOW() override;
  int Destroy() override;
  virtual LRESULT OnCreate(LPARAM data);
  virtual LRESULT OnActivate();
  virtual LRESULT OnDeactivate();
  virtual LRESULT OnMenuCommand(int id);
  virtual LRESULT OnButton(int id);
  virtual LRESULT OnControl(int code, CONTROL& control, LPARAM value);
  virtual LRESULT OnScroll(int code, SCROLLBAR& scrollbar, int position);
  virtual LRESULT OnKey(const KEYRECORD& key);
  virtual LRESULT OnTimer(UINT_PTR timerId);
  virtual LRESULT OnMove();
  virtual LRESULT OnSize();
  virtual LRESULT OnSizing(RECT* rectangle, int edges);
  virtual LRESULT OnShow();
  virtual LRESULT OnHide();
  virtual LRESULT OnSetFocus();
  virtual LRESULT OnKillFocus();
  virtual LRESULT OnMinimize();
  virtual LRESULT OnMouse(UINT message, int x, int y, int extra);
  virtual LRESULT OnClose();
  virtual LRESULT OnDestroy();
  virtual LRESULT OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnPaint();        // fills the client area with the button-shadow colour, 1
  virtual LRESULT OnHelp();         // no help file in this system: 0
  virtual LRESULT OnEndSession();   // posts WM_CLOSE, 1

  HWND Hwnd() const { return hWnd; }
  bool IsValid() const;
  bool SetText(const char* text);
  STRING GetText() const;
  void Show(int command);
  void Enable(bool on);
  bool IsEnabled() const;
  bool IsChild() const;
  bool IsMinimized() const;
  bool IsMaximized() const;
  void SetFocus();
  void Invalidate(const RECT* rectangle = nullptr, bool erase = true);
  RECT GetClientRect() const;
  RECT GetRect() const;
  void Move(int x, int y, int width = -1, int height = -1);
  void Move(const RECT& rectangle);
  void AddStyle(LONG_PTR bits);
  void RemoveStyle(LONG_PTR bits);
  void SetZOrder(int topBottom, HWND after = nullptr);
  WINDOW GetParent() const;
  WINDOW GetOwner() const;
  WINDOW TopLevel() const;
  STRING GetClassName() const;
  int FocusFirst();
  HDC BeginPaint(PAINTSTRUCT* paint);
  void EndPaint(PAINTSTRUCT* paint);

 protected:
  // Registers the class of a new window; returns the class name used.
  STRING RegisterWindowClass(const char* className, HCURSOR cursor, HINSTANCE instance);
  LRESULT HandleNotify(NMHDR* header);
  LRESULT HandleCommand(WPARAM wParam, LPARAM lParam);
  LRESULT HandleScroll(WPARAM wParam, LPARAM lParam);
};

class DIALOG : public WINDOW {
 public:
  // A template id of 0 makes an object without a window.
  DIALOG(int templateId, HWND parent, HINSTANCE instance = nullptr);
  ~DIALOG() override;
  DIALOG* AsDialog() override { return this; }

  LRESULT OnButton(int id) override;  // ends the modal loop with the id, IDCANCEL with 0
  LRESULT OnClose() override;         // ends the modal loop with 0

  virtual INT_PTR HandleDialogMessage(UINT message, WPARAM wParam, LPARAM lParam);
  virtual bool PreTranslate(MSG* message);
  virtual INT_PTR RunModal(bool keepVisible = false);
  virtual void EndModal(INT_PTR result);

  void ToForeground();

 protected:
  void CenterOverParent(HWND parent);
};

namespace WINDOWS {

// Dispatches up to n pending messages; returns n minus the number dispatched.
int WinProcessMessages(int n);
// Waits for the handle while dispatching input; true when it was signalled.
bool WinWaitForSingleObject(HANDLE handle, int timeout);

}  // namespace WINDOWS

// The procedures registered for toolkit windows and dialogs.
LRESULT CALLBACK ArvexWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ArvexDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
