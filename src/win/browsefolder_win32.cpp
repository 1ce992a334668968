// BrowseForFolder: the system folder browser, preselecting the initial folder.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "base/arvex.h"
#include "base/osys_win32.h"
#include "win/datadialog.h"

namespace {

constexpr UINT BROWSE_FLAGS = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;  // 0x41

int CALLBACK BrowseCallback(HWND browser, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED && data) SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, data);
  // A typed folder that does not exist keeps the browser open.
  if (message == BFFM_VALIDATEFAILEDA) return 1;
  return 0;
}

// A folder name without its trailing backslash; a drive root keeps it.
STRING WithoutTrailingBackslash(const char* folder) {
  STRING text(folder);
  if (text.Length() > 3 && text.Buffer[text.Length() - 1] == '\\') text.Truncate(text.Length() - 1);
  return text;
}

}  // namespace

STRING BrowseForFolder(HWND owner, const char* title, const char* initialFolder) {
  const HRESULT com = CoInitialize(nullptr);
  BROWSEINFOA info{};
  info.hwndOwner = WINARVEX::OwnerOf(owner);
  info.lpszTitle = title ? title : "";
  info.ulFlags = BROWSE_FLAGS;
  info.lpfn = BrowseCallback;
  // The browser finds a typed folder only without its trailing backslash.
  const STRING initial = WithoutTrailingBackslash(initialFolder);
  info.lParam = reinterpret_cast<LPARAM>(initial.NotEmpty() ? initial.Text() : nullptr);
  STRING chosen;
  if (LPITEMIDLIST list = SHBrowseForFolderA(&info)) {
    char path[MAX_PATH] = {0};
    if (SHGetPathFromIDListA(list, path)) {
      // A drive root keeps its backslash: "C:" alone would mean the current folder of C:.
      chosen = WithoutTrailingBackslash(path);
    }
    CoTaskMemFree(list);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  Logit("BrowseForFolder returns %s\n", chosen.NotNull() ? chosen.Text() : "<null>");
  return chosen;
}
