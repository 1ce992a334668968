// Data-bound dialogs: each control is bound to a STRING by a data item, and
// declared dependencies disable or hide controls while others hold values.
#pragma once

#include <cstdint>

#include "win/controls.h"
#include "win/datadialogitems.h"

constexpr int DATADIALOG_MAX = 64;

// Dependency condition codes (bits 0-11 of the condition).
enum DEPENDCODE {
  DEPEND_SET = 0,             // checked / text not empty
  DEPEND_NOTSET = 1,          // not checked / text empty
  DEPEND_TEXTEQUALS = 2,
  DEPEND_TEXTDIFFERS = 3,
  DEPEND_INDEXEQUALS = 5,
  DEPEND_INDEXDIFFERS = 6,
  DEPEND_PATHEXISTS = 7,
  DEPEND_PATHMISSING = 8,
  DEPEND_ISFOLDER = 9,
  DEPEND_NOTFOLDER = 10,
  DEPEND_ALWAYS = 11,
  DEPEND_NEVER = 12,
};
constexpr uint32_t DEPEND_CODEMASK = 0xFFF;
constexpr uint32_t DEPEND_HIDE = 0x10000;  // hide instead of disable
constexpr uint32_t DEPEND_ALL = 0x40000;   // all conditions of the target must hold

// One declared dependency.
struct DISABLEITEM {
  HWND TargetWindow = nullptr;
  int TargetId = 0;
  HWND ConditionWindow = nullptr;
  int ConditionId = 0;
  uint32_t Condition = 0;
  STRING Text;
  bool Visited = false;
};

class DATADIALOGBASE {
 public:
  DATADIALOGITEM* Items[DATADIALOG_MAX] = {};
  int Howmany = 0;
  int Max = DATADIALOG_MAX;
  DISABLEITEM DisableItems[DATADIALOG_MAX];
  int DisableItemCount = 0;
  bool StoreData = true;

  DATADIALOGBASE() = default;
  DATADIALOGBASE(const DATADIALOGBASE&) = delete;
  DATADIALOGBASE& operator=(const DATADIALOGBASE&) = delete;

  virtual HWND GetHwnd() = 0;
  virtual LRESULT OnControlChanged(int code, CONTROL& control, LPARAM value);
  virtual bool OnPush(int id);
  virtual ~DATADIALOGBASE();
  virtual void DataToControls();
  virtual void ControlsToData();
  virtual void Cancel();

  // The dialog owns the item from now on; -1 when it was refused.
  int AddItem(DATADIALOGITEM* item);
  // A window of 0 means the dialog itself.
  bool AddDependency(HWND targetWindow, int targetId, HWND conditionWindow, int conditionId, uint32_t condition,
                     const char* text);

 protected:
  void DestroyItems();
  bool ConditionHolds(const DISABLEITEM& record) const;
  void Judge(DISABLEITEM& trigger);
};

class DATADIALOG : public DATADIALOGBASE, public DIALOG {
 public:
  DATADIALOG(int templateId, HWND parent, HINSTANCE instance = nullptr);
  ~DATADIALOG() override;

  HWND GetHwnd() override { return hWnd; }
  LRESULT OnButton(int id) override;
  LRESULT OnControl(int code, CONTROL& control, LPARAM value) override;
};

class DATADIALOGBOX : public DATADIALOG {
 public:
  DATADIALOGBOX(int templateId, HWND parent, HINSTANCE instance = nullptr);
  ~DATADIALOGBOX() override;

  LRESULT OnButton(int id) override;  // IDCANCEL cancels the store first
  // Loads the controls, runs the loop, stores unless cancelled.
  INT_PTR RunModal(bool keepVisible = false) override;
};

// The system folder browser; a null STRING when the user cancels.
STRING BrowseForFolder(HWND owner, const char* title, const char* initialFolder);
