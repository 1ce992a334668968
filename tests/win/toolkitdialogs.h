// The test dialogs of wintest.dll and the bindings and dependencies of its data
// dialog, shared by the in-process tests and the e2e fixture program.
#pragma once

#include <windows.h>

#include <string>

#include "base/stringarray.h"
#include "resources/wintestids.h"
#include "win/datadialog.h"

namespace toolkit {

// wintest.dll from the folder of this program or its parent; nullptr when missing.
inline HMODULE LoadTestDialogs() {
  static HMODULE module = nullptr;
  if (module) return module;
  char path[MAX_PATH] = {0};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  folder.erase(folder.find_last_of('\\') + 1);
  for (const char* relative : {"wintest.dll", "..\\wintest.dll"}) {
    module = LoadLibraryExA((folder + relative).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module) break;
  }
  return module;
}

// The variables bound to IDD_DATA.
struct DATAVALUES {
  STRING User{"guest"};
  STRING Size{"1"};      // 0 small, 1 medium, 2 large
  STRING Colour{"0"};    // index into Red, Blue, Green
  STRING Shape{"0"};     // index into Square, Circle, Star
  STRING Place{"0"};     // index into North, South (a list over a placeholder)
  STRING Folder{""};
  STRING Custom{"Choose a folder|extra"};
  STRINGARRAY Colours{STRING("Red|Blue|Green"), "|"};
  STRINGARRAY Shapes{STRING("Square|Circle|Star"), "|"};
  STRINGARRAY Places{STRING("North|South"), "|"};
};

// Binds the controls of IDD_DATA to the values and declares its dependencies.
inline void BindDataDialog(DATADIALOGBASE& dialog, DATAVALUES& v, PUSHACTION custom) {
  dialog.AddItem(new ENTRYDATADIALOGITEM(IDC_USER, &v.User, 40));
  dialog.AddItem(new RADIODATADIALOGITEM(IDC_SMALL, &v.Size, 0));
  dialog.AddItem(new RADIODATADIALOGITEM(IDC_MEDIUM, &v.Size, 1));
  dialog.AddItem(new RADIODATADIALOGITEM(IDC_LARGE, &v.Size, 2));
  dialog.AddItem(new LISTDATADIALOGITEM(IDC_COLOURS, &v.Colour, &v.Colours));
  dialog.AddItem(new LISTDATADIALOGITEM(IDC_SHAPES, &v.Shape, &v.Shapes));
  dialog.AddItem(new LISTDATADIALOGITEM(IDC_LISTPLACE, &v.Place, &v.Places));
  dialog.AddItem(new ENTRYDATADIALOGITEM(IDC_FOLDER, &v.Folder, MAX_PATH));
  dialog.AddItem(new PUSHDATADIALOGITEM(IDC_BROWSE, &v.Custom, BrowseFolderAction, IDC_FOLDER, 0));
  dialog.AddItem(new PUSHDATADIALOGITEM(IDC_CUSTOM, &v.Custom, custom, 7, 8));
  struct DEPENDENCY {
    int Target;
    int Condition;
    uint32_t Code;
    const char* Text;
  };
  static const DEPENDENCY dependencies[] = {
      {IDC_T_CHECKED, IDC_OPTIONA, DEPEND_SET, ""},
      {IDC_T_UNCHECKED, IDC_OPTIONA, DEPEND_NOTSET, ""},
      {IDC_T_ANY, IDC_OPTIONA, DEPEND_SET, ""},
      {IDC_T_ANY, IDC_OPTIONB, DEPEND_SET, ""},
      {IDC_T_ALL, IDC_OPTIONA, DEPEND_SET | DEPEND_ALL, ""},
      {IDC_T_ALL, IDC_OPTIONB, DEPEND_SET | DEPEND_ALL, ""},
      {IDC_T_HIDDEN, IDC_USER, DEPEND_NOTSET | DEPEND_HIDE, ""},
      {IDC_T_ADMIN, IDC_USER, DEPEND_TEXTEQUALS, "admin"},
      {IDC_T_INDEX, IDC_COLOURS, DEPEND_INDEXEQUALS, "1"},
      {IDC_T_SHAPE, IDC_SHAPES, DEPEND_TEXTEQUALS, "circle"},
      {IDC_T_EXISTS, IDC_FOLDER, DEPEND_PATHEXISTS, ""},
      {IDC_T_FOLDER, IDC_FOLDER, DEPEND_ISFOLDER, ""},
      {IDC_T_ALWAYS, IDC_USER, DEPEND_ALWAYS, ""},
      {IDC_T_MEDIUM, IDC_MEDIUM, DEPEND_SET, ""},
  };
  for (const DEPENDENCY& d : dependencies) dialog.AddDependency(nullptr, d.Target, nullptr, d.Condition, d.Code, d.Text);
}

}  // namespace toolkit
