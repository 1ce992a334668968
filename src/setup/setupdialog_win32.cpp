// The wizard engine: frame construction, page creation, the page loop and
// the walk through the step table.
#include "setupdialog.h"

#include "base/arvex.h"
#include "base/osys_win32.h"
#include "resourceids.h"
#include "unattended.h"
#include "win/windraw.h"

namespace {

constexpr COLORREF BANNER_WHITE = RGB(255, 255, 255);
// The banner icon is a large icon: 32 pixels at 96 DPI.
constexpr int BANNER_ICON_PIXELS = 32;
const char* const HLINE3D_CLASS = "ArvexWinClassHline3D";

RECT ClientRectOf(HWND frame, HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void SetDefaultButton(HWND button, bool on) {
  SendMessageA(button, BM_SETSTYLE, on ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

// The placeholder's place on the page, the placeholder itself gone.
RECT PlaceholderArea(DATADIALOG& page, int placeholderId) {
  HWND placeholder = GetDlgItem(page.Hwnd(), placeholderId);
  RECT area{};
  GetWindowRect(placeholder, &area);
  MapWindowPoints(nullptr, page.Hwnd(), reinterpret_cast<POINT*>(&area), 2);
  DestroyWindow(placeholder);
  return area;
}

// A page's worker, and the message that tells the frame it has ended.
struct WORKERRUN {
  PAGEWORKER Worker;
  PAGEJOB* Job;
};

void RunWorker(void* argument) {
  const WORKERRUN& run = *static_cast<WORKERRUN*>(argument);
  run.Worker(run.Job);
  PostMessageA(run.Job->Wizard->Hwnd(), WM_WORKERENDED, WPARAM(run.Job->PageSerial), 0);
}

}  // namespace

HLINE3D::HLINE3D(HWND parent, int id) : WINDOW(WS_CHILD, "", 0, 0, 100, 2, parent, id, 0, HLINE3D_CLASS) {}

LRESULT HLINE3D::OnPaint() {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(&paint);
  const int width = GetClientRect().right;
  HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HPEN highlight = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  HGDIOBJ old = SelectObject(dc, shadow);
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, width, 0);
  SelectObject(dc, highlight);
  MoveToEx(dc, 0, 1, nullptr);
  LineTo(dc, width, 1);
  SelectObject(dc, old);
  DeleteObject(shadow);
  DeleteObject(highlight);
  EndPaint(&paint);
  return 1;
}

SETUPDIALOGBOX::SETUPDIALOGBOX(const STRING& title, const STRING& cancelQuestion, int subheadingFontSize)
    : DATADIALOGBOX(IDD_WIZARD_FRAME, nullptr), SubheadingFontSize(subheadingFontSize),
      CancelQuestion(cancelQuestion.Text()) {
  if (!IsValid()) return;
  Separators[0] = new HLINE3D(hWnd, 100);
  Separators[1] = new HLINE3D(hWnd, 101);
  SetText(title.Text());
  RECT subheading = ClientRectOf(hWnd, Control(IDC_SUBHEADING));
  MoveWindow(Control(IDC_SUBHEADING), subheading.left, subheading.top + 1, subheading.right - subheading.left,
             subheading.bottom - subheading.top, TRUE);
  ShowWindow(Control(IDC_FRAMEHIDDEN), SW_HIDE);
  PlaceSeparators();
}

SETUPDIALOGBOX::~SETUPDIALOGBOX() {
  ARVEXASSERT(!pSubDlg, "!this->pSubDlg");
  DestroyPage();
  if (hHeadingFont) DeleteObject(hHeadingFont);
  if (hSubheadingFont) DeleteObject(hSubheadingFont);
  for (HLINE3D*& separator : Separators) {
    delete separator;
    separator = nullptr;
  }
  if (hBannerBrush) DeleteObject(hBannerBrush);
}

void SETUPDIALOGBOX::PlaceSeparators() {
  const RECT banner = ClientRectOf(hWnd, Control(IDC_BANNERAREA));
  const RECT pages = ClientRectOf(hWnd, Control(IDC_PAGEAREA));
  const RECT back = ClientRectOf(hWnd, Control(IDC_BACK));
  Separators[0]->Move(0, banner.bottom - 1, banner.right, 2);
  Separators[1]->Move(0, pages.bottom + (back.top - pages.bottom) / 4, banner.right, 2);
  Separators[0]->Show(SW_SHOW);
  Separators[1]->Show(SW_SHOW);
}

INT_PTR SETUPDIALOGBOX::HandleDialogMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CTLCOLORSTATIC: {
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      if (id != IDC_HEADING && id != IDC_SUBHEADING && id != IDC_BANNERICON) break;
      if (!hBannerBrush) hBannerBrush = CreateSolidBrush(BANNER_WHITE);
      SetBkColor(reinterpret_cast<HDC>(wParam), BANNER_WHITE);
      return reinterpret_cast<INT_PTR>(hBannerBrush);
    }
    case WM_FOCUSCONTROL:
      ::SetFocus(Control(int(wParam)));
      return 1;
    case WM_WORKERSTEPON:
      // A click on Next may have ended the page before the worker's step
      // arrived; a Cancel kept for the worker's end goes first.
      if (int(wParam) == PageSerial && !CancelKept) EndPage(IDC_NEXT);
      else Logit("SETUPDIALOGBOX::HandleDialogMessage drops the step of page %d: page %d shown, cancel kept %d\n",
                 int(wParam), PageSerial, int(CancelKept));
      return 1;
    case WM_WORKERENDED:
      OnWorkerEnded(int(wParam));
      return 1;
    case WM_DESTROY:
      if (hBannerBrush) DeleteObject(hBannerBrush);
      hBannerBrush = nullptr;
      break;
  }
  return DATADIALOGBOX::HandleDialogMessage(message, wParam, lParam);
}

bool SETUPDIALOGBOX::SetBannerIcon(int iconId) {
  HICON icon = LoadScreenIcon(GetModuleHandleA(nullptr), iconId, BANNER_ICON_PIXELS);
  if (!icon) {
    Logit("SETUPDIALOGBOX::SetBannerIcon no icon %d in the executable\n", iconId);
    return false;
  }
  SendMessageA(Control(IDC_BANNERICON), STM_SETICON, WPARAM(icon), 0);
  return true;
}

LRESULT SETUPDIALOGBOX::OnButton(int id) {
  switch (id) {
    case IDC_BACK:
    case IDC_NEXT:
      EndPage(id);
      return 1;
    case IDOK: {
      // Enter acts as Next, but only when Next could be pressed: a page that
      // disabled it (an unaccepted licence) must not be passed with a key.
      HWND next = Control(IDC_NEXT);
      if (IsWindowVisible(next) && IsWindowEnabled(next)) SendMessageA(hWnd, WM_COMMAND, IDC_NEXT, LPARAM(next));
      return 1;
    }
    case IDCANCEL:  // the button, and the Escape key
      CancelPage("Cancel");
      return 1;
  }
  return 0;
}

LRESULT SETUPDIALOGBOX::OnClose() {
  CancelPage("close");
  return 1;
}

// While a worker runs, the page cannot end: the worker still talks to its
// windows. The request is kept and acted on when the worker has ended, as
// the Cancel button it then offers would be.
void SETUPDIALOGBOX::CancelPage(const char* how) {
  if (Busy) {
    CancelKept = true;
    Logit("SETUPDIALOGBOX::CancelPage %s kept until the work of page %d ends\n", how, PageSerial);
    return;
  }
  EndPage(PAGE_CANCELLED);
}

void SETUPDIALOGBOX::OnWorkerEnded(int serial) {
  if (serial != PageSerial || !CancelKept) return;
  CancelKept = false;
  const bool offered = IsWindowEnabled(Control(IDCANCEL)) != FALSE;
  Logit("SETUPDIALOGBOX::OnWorkerEnded page %d: the kept cancel %s\n", serial, offered ? "acts" : "is dropped");
  if (offered) EndPage(PAGE_CANCELLED);
}

void SETUPDIALOGBOX::EndPage(INT_PTR result) {
  Logit("SETUPDIALOGBOX::EndPage page %d result %d\n", PageSerial, int(result));
  PostMessageA(hWnd, WM_ENDMODAL, WPARAM(result), LPARAM(PageSerial));
}

void SETUPDIALOGBOX::StepOn(const PAGEJOB& job) {
  PostMessageA(hWnd, WM_WORKERSTEPON, WPARAM(job.PageSerial), 0);
}

DATADIALOG* SETUPDIALOGBOX::CreatePage(int dialogId, void* data, const STRING& heading, const STRING& subheading) {
  (void)data;  // pages of this program bind their data themselves
  SetDlgItemTextA(hWnd, IDC_HEADING, heading.Text());
  SetDlgItemTextA(hWnd, IDC_SUBHEADING, subheading.Text());
  if (!hHeadingFont) {
    hHeadingFont = CreateScreenFont("Arial", 9, true, false, false, 1252);
    SendMessageA(Control(IDC_HEADING), WM_SETFONT, WPARAM(hHeadingFont), TRUE);
  }
  if (!hSubheadingFont && SubheadingFontSize != -1) {
    hSubheadingFont = CreateScreenFont("Arial", SubheadingFontSize, true, false, false, 1252);
    SendMessageA(Control(IDC_SUBHEADING), WM_SETFONT, WPARAM(hSubheadingFont), TRUE);
  }
  ShowWindow(Control(IDC_PAGEAREA), SW_SHOW);
  const RECT area = ClientRectOf(hWnd, Control(IDC_PAGEAREA));
  ShowWindow(Control(IDC_PAGEAREA), SW_HIDE);

  ++PageSerial;
  CancelKept = false;
  DATADIALOG* page = new DATADIALOG(dialogId, hWnd);
  if (!page->IsValid()) {
    delete page;
    page = nullptr;
  }
  pSubDlg = page;
  ARVEXASSERT(pSubDlg != nullptr, "this->pSubDlg");
  if (!pSubDlg) return nullptr;
  pSubDlg->RemoveStyle(WS_BORDER);
  pSubDlg->Move(area);
  SetWindowLongPtrA(pSubDlg->Hwnd(), GWL_EXSTYLE,
                    GetWindowLongPtrA(pSubDlg->Hwnd(), GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
  pSubDlg->Show(SW_SHOW);
  return pSubDlg;
}

// Unattended, a page is loaded and stored as if Next had been pressed at
// once; the last page ends the wizard as its Finish button does. A page that
// keeps asking for itself again cannot be answered: the run fails.
INT_PTR SETUPDIALOGBOX::PassPage() {
  pSubDlg->DataToControls();
  pSubDlg->ControlsToData();
  if (StepIndex == PassedStep && ++PassedAgain > MAX_PASSES_OF_A_PAGE) {
    Logit("SETUPDIALOGBOX::PassPage step index %d asks again and again: failed\n", StepIndex);
    SETUP::Unattended().Fail(SETUP::EXIT_FAILED);
    return PAGE_CANCELLED;
  }
  if (StepIndex != PassedStep) PassedAgain = 0;
  PassedStep = StepIndex;
  Logit("SETUPDIALOGBOX::PassPage step index %d unattended\n", StepIndex);
  return LastStep ? PAGE_CANCELLED : IDC_NEXT;
}

// Unattended, the worker runs to its end; /SILENT shows the frame with the
// progress meanwhile. The page goes on when the worker enabled the way on.
INT_PTR SETUPDIALOGBOX::FinishWorkerUnattended(void* thread) {
  HANDLE handle = static_cast<HANDLE>(thread);
  if (SETUP::Unattended().Level == SETUP::SILENT) Show(SW_SHOW);
  while (MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      // Nobody presses anything: the worker's own requests to end the page are not for a person.
      if (message.hwnd == hWnd && (message.message == WM_ENDMODAL || message.message == WM_COMMAND ||
                                   message.message == WM_WORKERSTEPON))
        continue;
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  OSYS::WaitThread(handle, -1);
  Busy = false;
  if (SETUP::Unattended().Level == SETUP::SILENT) Show(SW_HIDE);
  // A worker that finished offers the way on: Next, or Finish on the last page.
  const bool completed = IsWindowEnabled(Control(LastStep ? IDCANCEL : IDC_NEXT)) != FALSE;
  Logit("SETUPDIALOGBOX::FinishWorkerUnattended %s\n", completed ? "completed" : "failed");
  if (!completed) {
    SETUP::Unattended().Fail(SETUP::EXIT_FAILED);
    return PAGE_CANCELLED;
  }
  return PassPage();
}

INT_PTR SETUPDIALOGBOX::RunPageWithWorker(DATADIALOG& page, int placeholderId, PAGEWORKER worker) {
  const RECT area = PlaceholderArea(page, placeholderId);
  PROGRESSBAR progress(page.Hwnd(), placeholderId, area.left, area.top, area.right - area.left,
                       area.bottom - area.top);
  progress.SetRange(100);

  ::SetFocus(Control(IDCANCEL));
  for (int id : {IDC_BACK, IDC_NEXT, IDCANCEL}) EnableWindow(Control(id), FALSE);
  // The disabled Cancel lost the focus; the frame keeps it, so that Escape
  // still reaches the wizard while the worker runs.
  ::SetFocus(hWnd);
  // Closing the frame must wait for the worker, which still talks to these windows.
  Busy = true;
  PAGEJOB job{this, &page, &progress, PageSerial};
  WORKERRUN run{worker, &job};
  HANDLE thread = OSYS::CreateThread(RunWorker, &run);
  if (SETUP::Unattended().Active()) return FinishWorkerUnattended(thread);
  const INT_PTR result = RunPage();
  // The page may end (Next pressed the moment the worker enabled it) while
  // the worker still sets texts and button states, which it does by messages
  // to this thread: they are handled while waiting, or both would wait forever.
  while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  OSYS::WaitThread(thread, -1);
  Busy = false;
  ::SetFocus(hWnd);
  return result;
}

void SETUPDIALOGBOX::ShowWorkOnPage(const SETUPSTEP& step, int placeholderId, BARWORK work, void* context) {
  DATADIALOG* page = CreatePage(step.PageDialogId, step.PageData, OSYS::GetStringFromResource(step.TitleId),
                                OSYS::GetStringFromResource(step.SubtitleId));
  for (int id : {IDC_BACK, IDC_NEXT, IDCANCEL}) EnableWindow(Control(id), FALSE);
  if (!page) return;
  const RECT area = PlaceholderArea(*page, placeholderId);
  PROGRESSBAR bar(page->Hwnd(), placeholderId, area.left, area.top, area.right - area.left, area.bottom - area.top);
  bar.SetRange(100);
  UpdateWindow(hWnd);
  work(bar, context);
  DestroyPage();
}

INT_PTR SETUPDIALOGBOX::RunFinishedPage(DATADIALOG& page, int placeholderId) {
  Logit("SETUPDIALOGBOX::RunFinishedPage step index %d: its work is done\n", StepIndex);
  const RECT area = PlaceholderArea(page, placeholderId);
  PROGRESSBAR progress(page.Hwnd(), placeholderId, area.left, area.top, area.right - area.left,
                       area.bottom - area.top);
  progress.SetRange(100);
  progress.SetPos(100);
  EnableWindow(Control(IDC_NEXT), TRUE);
  EnableWindow(Control(IDCANCEL), TRUE);
  SetDefaultButton(Control(IDC_NEXT), true);
  ::SetFocus(Control(IDC_NEXT));
  return RunPage();
}

INT_PTR SETUPDIALOGBOX::RunPage() {
  if (!pSubDlg) return PAGE_CANCELLED;
  if (SETUP::Unattended().Active()) return PassPage();
  pSubDlg->DataToControls();
  Show(SW_SHOW);
  pSubDlg->FocusFirst();
  const int serial = PageSerial;
  INT_PTR result = PAGE_CANCELLED;
  MSG message{};
  for (;;) {
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) {  // the quit request belongs to the outer loop
      PostQuitMessage(int(message.wParam));
      break;
    }
    if (got == -1) break;
    if (message.message == WM_ENDMODAL && message.hwnd == hWnd) {
      if (int(message.lParam) == serial) {
        result = INT_PTR(message.wParam);
        break;
      }
      Logit("SETUPDIALOGBOX::RunPage drops an end of page %d: page %d is shown\n", int(message.lParam), serial);
      continue;
    }
    if (message.message != WM_ENDMODAL && IsDialogMessageA(hWnd, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
    if (!IsWindow(hWnd)) break;
  }
  if (pSubDlg) pSubDlg->ControlsToData();
  return result;
}

void SETUPDIALOGBOX::DestroyPage() {
  delete pSubDlg;
  pSubDlg = nullptr;
}

void SETUPDIALOGBOX::SetupButtons(bool first, bool last) {
  HWND back = Control(IDC_BACK);
  HWND next = Control(IDC_NEXT);
  HWND cancel = Control(IDCANCEL);
  if (first) {
    SetDefaultButton(back, false);
    ShowWindow(back, SW_HIDE);
    ShowWindow(next, SW_SHOW);
    SetDefaultButton(next, true);
    ::SetFocus(next);
  } else if (last) {
    ShowWindow(next, SW_HIDE);
    ShowWindow(back, SW_HIDE);
    SetWindowTextA(cancel, OSYS::GetStringFromResource(IDS_FINISH_BUTTON).Text());
    SetDefaultButton(cancel, true);
    ::SetFocus(cancel);
  } else {
    ShowWindow(back, SW_SHOW);
    SetDefaultButton(back, false);
    ShowWindow(next, SW_SHOW);
    SetDefaultButton(next, true);
    ::SetFocus(next);
  }
  InvalidateRect(back, nullptr, TRUE);
  InvalidateRect(next, nullptr, TRUE);
  InvalidateRect(cancel, nullptr, TRUE);
}

void SETUPDIALOGBOX::CallHook(LONG code, const SETUPSTEP& step, INT_PTR last) {
  if (!Hook) return;
  Hook(code, step.idstep, hWnd, LPARAM(pSubDlg ? pSubDlg->Hwnd() : nullptr),
       reinterpret_cast<LPVOID>(step.PageRoutine), LPARAM(last));
}

int SETUPDIALOGBOX::Run(SETUPSTEP* steps, int lastId) {
  int index = 0;
  INT_PTR previous = 0;
  for (;;) {
    SETUPSTEP& step = steps[index];
    ARVEXASSERT(step.idstep != 0, "steps[step].idstep!=0");
    if (step.idstep == 0 || !step.PageRoutine) return 0;  // nothing to run: as cancelled
    const bool last = step.idstep == lastId;
    Logit("SETUPDIALOGBOX::Run step %d (index %d)\n", int(step.idstep), index);
    CreatePage(step.PageDialogId, step.PageData, OSYS::GetStringFromResource(step.TitleId),
               OSYS::GetStringFromResource(step.SubtitleId));
    StepIndex = index;
    LastStep = last;
    SetupButtons(index == 0, last);
    // Pages up to a finished copy cannot be repeated: the page after it offers no Back.
    if (index > 0 && !last) EnableWindow(Control(IDC_BACK), index > BackFloor + 1);
    CallHook(5, step, step.UserValue);
    INT_PTR result = pSubDlg ? step.PageRoutine(this, pSubDlg) : PAGE_CANCELLED;
    CallHook(6, step, result);
    DestroyPage();
    if (result == PAGE_REPEATPREVIOUS) result = previous;
    Logit("SETUPDIALOGBOX::Run step %d result %d\n", int(step.idstep), int(result));
    if (result == IDC_BACK) {
      if (index == 0) ARVEXASSERT(false, "FALSE");
      else --index;
    } else if (result == PAGE_CANCELLED) {
      if (last) return 1;
      if (SETUP::Unattended().Active()) {
        SETUP::Unattended().Fail(SETUP::EXIT_CANCELLED);
        return 0;
      }
      const STRING title = GetText();
      if (!WINARVEX::YesNoMsgBox(hWnd, title.Text(), CancelQuestion.Text())) return 0;
    } else if (result == IDC_NEXT) {
      ++index;
    }
    previous = result;
  }
}
