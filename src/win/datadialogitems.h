// Data items: the binding of one dialog control to a STRING of the caller.
#pragma once

#include <windows.h>

#include <cstdint>

#include "base/stringarray.h"
#include "base/strings.h"
#include "win/controls.h"

class PUSHDATADIALOGITEM;

class DATADIALOGITEM {
 public:
  int Id;
  STRING Name;               // not used by the toolkit
  STRING* Data;              // the bound variable, owned by the caller
  void* RawData = nullptr;   // an optional second copy of the value
  int pDataLength = 0;       // size of RawData in bytes

  DATADIALOGITEM(int id, STRING* data) : Id(id), Data(data) {}
  DATADIALOGITEM(const DATADIALOGITEM&) = delete;
  DATADIALOGITEM& operator=(const DATADIALOGITEM&) = delete;

  virtual void DataToControl(HWND dialog) = 0;
  virtual void ControlToData(HWND dialog) = 0;
  virtual ~DATADIALOGITEM() = default;
  // The item as a push item, or nullptr: the program is built without run-time type information.
  virtual PUSHDATADIALOGITEM* AsPush() { return nullptr; }

  void SetRawData(void* buffer, int length) {
    RawData = buffer;
    pDataLength = length;
  }

 protected:
  STRING Bound() const { return Data ? *Data : STRING(""); }
  void StoreText(const STRING& text);
  void StoreNumber(int value);
};

class ENTRYDATADIALOGITEM : public DATADIALOGITEM {
 public:
  int MaxLength;
  ENTRYFIELD* pEntry = nullptr;

  ENTRYDATADIALOGITEM(int id, STRING* data, int maxLength) : DATADIALOGITEM(id, data), MaxLength(maxLength) {}
  ~ENTRYDATADIALOGITEM() override;
  void DataToControl(HWND dialog) override;
  void ControlToData(HWND dialog) override;
};

// One item per button of a group, all bound to the same string.
class RADIODATADIALOGITEM : public DATADIALOGITEM {
 public:
  int Value;
  RADIOBUTTON* pRadio = nullptr;

  RADIODATADIALOGITEM(int id, STRING* data, int value) : DATADIALOGITEM(id, data), Value(value) {}
  ~RADIODATADIALOGITEM() override;
  void DataToControl(HWND dialog) override;
  void ControlToData(HWND dialog) override;
};

class LISTBASEDATADIALOGITEM : public DATADIALOGITEM {
 public:
  BASELIST* pList = nullptr;

  LISTBASEDATADIALOGITEM(int id, STRING* data) : DATADIALOGITEM(id, data) {}
  ~LISTBASEDATADIALOGITEM() override;
  void DataToControl(HWND dialog) override;
  void ControlToData(HWND dialog) override;

 protected:
  // Binds the list control; a black or grey rectangle becomes a list box.
  bool Bind(HWND dialog);
  void SelectBound();
};

class LISTDATADIALOGITEM : public LISTBASEDATADIALOGITEM {
 public:
  STRINGARRAY* Entries;  // nullptr keeps the template's entries

  LISTDATADIALOGITEM(int id, STRING* data, STRINGARRAY* entries = nullptr)
      : LISTBASEDATADIALOGITEM(id, data), Entries(entries) {}
  ~LISTDATADIALOGITEM() override;
  void DataToControl(HWND dialog) override;
};

// An action of a push button: (user value, extra value, dialog window, working copy).
using PUSHACTION = bool (*)(INT_PTR userValue, INT_PTR extraValue, HWND dialog, STRING& copy);

constexpr uint32_t PUSHDATADIALOGITEM_MAGIC = 0x50555348;  // "PUSH"

class PUSHDATADIALOGITEM : public DATADIALOGITEM {
 public:
  PUSHACTION Action;
  INT_PTR UserValue;
  INT_PTR ExtraValue;
  HWND Dialog = nullptr;
  STRING Copy;
  uint32_t Magic = PUSHDATADIALOGITEM_MAGIC;

  PUSHDATADIALOGITEM(int id, STRING* data, PUSHACTION action, INT_PTR userValue = 0, INT_PTR extraValue = 0)
      : DATADIALOGITEM(id, data), Action(action), UserValue(userValue), ExtraValue(extraValue) {}
  ~PUSHDATADIALOGITEM() override;
  PUSHDATADIALOGITEM* AsPush() override { return this; }
  void DataToControl(HWND dialog) override;
  void ControlToData(HWND dialog) override;
  // Runs the action; false when the item is not a sound push item.
  bool Push();
};

// Fills the entry field (extra value, else user value) with a folder the user browses to;
// the title is the first "|" field of the working copy.
bool BrowseFolderAction(INT_PTR userValue, INT_PTR extraValue, HWND dialog, STRING& copy);
// Opens the working copy with its associated program.
bool OpenDocumentAction(INT_PTR userValue, INT_PTR extraValue, HWND dialog, STRING& copy);
