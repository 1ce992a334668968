// Child controls: wrappers of the controls a dialog template made, and the few
// controls created at run time (progress bars, lists over a placeholder).
#pragma once

#include "win/window.h"

class CONTROL : public WINDOW {
 public:
  CONTROL() = default;
  // Wraps item id of parent; with id -1, parent is the control itself.
  CONTROL(HWND parent, int id);
  // Creates a child control.
  CONTROL(HWND parent, int id, const char* className, DWORD style, int x, int y, int width, int height,
          const char* text, DWORD exStyle = 0);
  // Creates a child control in place of the placeholder control, which goes.
  CONTROL(HWND parent, int id, const char* className, DWORD style, int placeholderId, const char* text,
          DWORD exStyle = 0);
  ~CONTROL() override;

  // Class equals name; with style1 not -1, also the low four style bits equal one of the styles.
  bool IsClass(const char* name, int style1 = -1, int style2 = -1, int style3 = -1) const;
  bool IsPushButton() const;
  bool IsDropdownList() const;
  bool IsDropdownCombo() const;

 protected:
  void Create(HWND parent, int id, const char* className, DWORD style, const RECT& rect, const char* text,
              DWORD exStyle);
  void CreateOver(HWND parent, int id, const char* className, DWORD style, int placeholderId, const char* text,
                  DWORD exStyle);
  void TakeParentFont(HWND parent);
};

class CHECKBOX : public CONTROL {
 public:
  CHECKBOX(HWND parent, int id) : CONTROL(parent, id) {}
  ~CHECKBOX() override;
  int GetCheck() const;
  // Sets the state and notifies the parent as a click would.
  void SetCheck(int state);
};

class RADIOBUTTON : public CONTROL {
 public:
  RADIOBUTTON(HWND parent, int id) : CONTROL(parent, id) {}
  ~RADIOBUTTON() override;
  int GetCheck() const;
  void SetCheck(int state);
};

class ENTRYFIELD : public CONTROL {
 public:
  ENTRYFIELD(HWND parent, int id) : CONTROL(parent, id) {}
  ~ENTRYFIELD() override;
  void LimitText(int n);
  void SetSelection(int from, int to);
};

class SCROLLBAR : public CONTROL {
 public:
  SCROLLBAR(HWND parent, int id) : CONTROL(parent, id) {}
  ~SCROLLBAR() override;
  // The range; false when it cannot be read.
  bool GetRange(int* minimum, int* maximum) const;
};

class PROGRESSBAR : public CONTROL {
 public:
  PROGRESSBAR(HWND parent, int id, int x, int y, int width, int height);
  ~PROGRESSBAR() override;
  void SetRange(int maximum);
  void SetPos(int position);
};

class BASELIST : public CONTROL {
 public:
  bool IsListBox = false;

  BASELIST(HWND parent, int id);
  ~BASELIST() override;
  void Clear();
  int Add(const char* text);
  // The n-th selected entry, -1 when there is none.
  int GetSelected(int n = 0) const;
  // Selects the entry (or clears with on false) and notifies the parent.
  void Select(int index, bool on = true);
  // The entry's text; index -1 is the first selected one; empty when there is none.
  STRING GetItemText(int index) const;

 protected:
  BASELIST() = default;
  bool IsMultiSelect() const;
};

class LISTBOX : public BASELIST {
 public:
  LISTBOX(HWND parent, int id) : BASELIST(parent, id) {}
  // A list box in place of a placeholder control.
  LISTBOX(HWND parent, int id, DWORD style, int placeholderId);
  ~LISTBOX() override;
};

class DROPDOWNLIST : public BASELIST {
 public:
  DROPDOWNLIST(HWND parent, int id);
  ~DROPDOWNLIST() override;
};

class DROPDOWNCOMBO : public BASELIST {
 public:
  DROPDOWNCOMBO(HWND parent, int id);
  ~DROPDOWNCOMBO() override;
};
