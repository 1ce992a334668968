// SETUPDIALOGBOX: the wizard. One frame with a white banner (heading,
// subheading, icon), two 3-D separator lines and Back, Next and Cancel; the
// pages are shown one after the other inside it, as a table of steps says.
#pragma once

#include <windows.h>

#include "base/strings.h"
#include "setuphook.h"
#include "win/datadialog.h"
#include "win/window.h"

constexpr int IDD_WIZARD_FRAME = 10702;
// Frame controls.
constexpr int IDC_HEADING = 666;
constexpr int IDC_SUBHEADING = 667;
constexpr int IDC_BANNERICON = 916;
constexpr int IDC_FRAMEHIDDEN = 901;
constexpr int IDC_PAGEAREA = 914;
constexpr int IDC_BANNERAREA = 915;
constexpr int IDC_BACK = 148;
constexpr int IDC_NEXT = 149;
// Page results besides Back and Next.
constexpr INT_PTR PAGE_CANCELLED = 0;
constexpr INT_PTR PAGE_REPEATPREVIOUS = -1;
// Posted to the frame with a control id: that control takes the focus.
constexpr UINT WM_FOCUSCONTROL = WM_USER + 9;
// Posted by a page's worker with the page's serial: the page goes on as if
// Next were pressed, if it is still the page shown.
constexpr UINT WM_WORKERSTEPON = WM_USER + 10;
// Posted when a page's worker has ended, with the page's serial.
constexpr UINT WM_WORKERENDED = WM_USER + 11;

class SETUPDIALOGBOX;

// What a page's worker thread gets: the wizard, the page and its progress
// bar, and the page's serial, which names that page in the worker's messages.
struct PAGEJOB {
  SETUPDIALOGBOX* Wizard;
  DATADIALOG* Page;
  PROGRESSBAR* Progress;
  int PageSerial;
};
using PAGEWORKER = void (*)(void* job);  // given the PAGEJOB

// A 3-D separator line: shadow over highlight.
class HLINE3D : public WINDOW {
 public:
  HLINE3D(HWND parent, int id);
  LRESULT OnPaint() override;
};

class SETUPDIALOGBOX : public DATADIALOGBOX {
 public:
  HFONT hHeadingFont = nullptr;
  HFONT hSubheadingFont = nullptr;
  DATADIALOG* pSubDlg = nullptr;
  int SubheadingFontSize;
  STRING CancelQuestion;
  NEWSETUPHOOKPROC Hook = nullptr;
  // While a worker needs the frame, the page cannot end: a close or Cancel
  // waits for the worker's end.
  volatile bool Busy = false;
  // Counts the pages created: an end or a step asked for a page that is gone
  // by the time it arrives must not end the page shown then.
  int PageSerial = 0;
  // The index of the step running, and of the last step that cannot be
  // repeated (a finished copy): Back leads no further back than the step after it.
  int StepIndex = 0;
  int BackFloor = -1;
  bool LastStep = false;

  SETUPDIALOGBOX(const STRING& title, const STRING& cancelQuestion, int subheadingFontSize);
  ~SETUPDIALOGBOX() override;

  // Runs the steps up to the one with lastId: 1 when it was closed there, 0 when cancelled.
  int Run(SETUPSTEP* steps, int lastId);
  DATADIALOG* CreatePage(int dialogId, void* data, const STRING& heading, const STRING& subheading);
  // The page's loop: until Back, Next, Cancel or a page's own result ends it.
  INT_PTR RunPage();
  // Runs the page while a worker thread does its work: the page's placeholder
  // control becomes a progress bar (0 to 100), Back, Next and Cancel are off
  // until the worker enables them, and closing waits for the worker.
  INT_PTR RunPageWithWorker(DATADIALOG& page, int placeholderId, PAGEWORKER worker);
  // Such a page shown again after its worker finished (Cancel answered with
  // "continue"): the bar full, Next and Cancel on, the work not done again.
  INT_PTR RunFinishedPage(DATADIALOG& page, int placeholderId);
  // Shows the step's page again, its buttons off, with a bar at the
  // placeholder that work moves while it runs on this thread (the rollback of
  // a cancelled installation on the copy page).
  using BARWORK = void (*)(PROGRESSBAR& bar, void* context);
  void ShowWorkOnPage(const SETUPSTEP& step, int placeholderId, BARWORK work, void* context);
  void DestroyPage();

  // A frame control.
  HWND Control(int id) const { return GetDlgItem(hWnd, id); }
  // Puts the executable's icon into the banner, at the display's DPI; false
  // when the executable has no such icon.
  bool SetBannerIcon(int iconId);
  // Ends the current page with result, as the buttons do.
  void EndPage(INT_PTR result);
  // From a page's worker: its page goes on by itself (as if Next were pressed).
  void StepOn(const PAGEJOB& job);

  LRESULT OnButton(int id) override;
  LRESULT OnClose() override;
  INT_PTR HandleDialogMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  HLINE3D* Separators[2] = {nullptr, nullptr};
  HBRUSH hBannerBrush = nullptr;

  // A close or Cancel that came while the worker ran, for its end.
  bool CancelKept = false;

  void PlaceSeparators();
  void CancelPage(const char* how);
  void OnWorkerEnded(int serial);
  void SetupButtons(bool first, bool last);
  void CallHook(LONG code, const SETUPSTEP& step, INT_PTR last);
  INT_PTR PassPage();
  INT_PTR FinishWorkerUnattended(void* thread);

  static constexpr int MAX_PASSES_OF_A_PAGE = 3;
  int PassedStep = -1;
  int PassedAgain = 0;
};
