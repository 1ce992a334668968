#include <windows.h>

#include "base/appinfo.h"
#include "base/arvex.h"
#include "base/osys_win32.h"
#include "feedbackrules.h"
#include "mailwindow.h"
#include "pagerules.h"
#include "net/email.h"
#include "resourceids.h"
#include "win/datadialog.h"

namespace SETUP {

namespace {

constexpr int FIELD_LENGTH = 128;
constexpr int BODY_LENGTH = 8192;
// A body this short is no message: nothing is sent.
constexpr int SHORTEST_BODY = 3;

// The edit control shows lines ending in CR LF; the mail's body keeps LFs.
STRING WithLineFeeds(const STRING& text) {
  STRING result(text);
  result.Replace("\r\n", "\n", true);
  return result;
}

class MAILWINDOW : public DATADIALOGBOX {
 public:
  MAILWINDOW(EMAIL& mail, const STRING& title)
      : DATADIALOGBOX(DLG_FEEDBACK_MAIL, nullptr),
        Mail(mail),
        Title(title),
        Language(APPINFO::GetLanguageId()),
        To(mail.Receivers.NumItems() ? mail.Receivers[0] : STRING("")),
        From(mail.Sender),
        Subject(mail.Subject),
        Body(WithCrLf(mail.Body)) {}

  int Run() {
    SetText(Title.Text());
    AddItem(new ENTRYDATADIALOGITEM(CTL_MAIL_TO, &To, FIELD_LENGTH));
    AddItem(new ENTRYDATADIALOGITEM(CTL_MAIL_FROM, &From, FIELD_LENGTH));
    AddItem(new ENTRYDATADIALOGITEM(CTL_MAIL_SUBJECT, &Subject, FIELD_LENGTH));
    AddItem(new ENTRYDATADIALOGITEM(CTL_MAIL_BODY, &Body, BODY_LENGTH));
    AddItem(new PUSHDATADIALOGITEM(CTL_MAIL_SEND, nullptr, SendAction, INT_PTR(this)));
    SetDlgItemTextA(hWnd, IDCANCEL, FeedbackCancelLabel(Language));
    Mail.Sent = 0;
    RunModal();
    Logit("MAILWINDOW::Run sent=%d\n", Mail.Sent);
    return Mail.Sent;
  }

 private:
  static bool SendAction(INT_PTR window, INT_PTR, HWND, STRING&) {
    reinterpret_cast<MAILWINDOW*>(window)->Send();
    return true;
  }

  STRING Field(int id) const { return WINARVEX::DialogItemText(hWnd, id); }

  void Send() {
    Mail.Receivers.Clear();
    Mail.Receivers.Add(Field(CTL_MAIL_TO));
    Mail.Sender = Field(CTL_MAIL_FROM);
    Mail.Subject = Field(CTL_MAIL_SUBJECT);
    Mail.Body = WithLineFeeds(Field(CTL_MAIL_BODY));
    HWND sendButton = GetDlgItem(hWnd, CTL_MAIL_SEND), cancelButton = GetDlgItem(hWnd, IDCANCEL);
    EnableWindow(sendButton, FALSE);
    EnableWindow(cancelButton, FALSE);

    if (Mail.Body.Length() > SHORTEST_BODY) {
      WINARVEX::InfoMsgBox(nullptr, FeedbackText(Language, FEEDBACK_CONNECTION_TITLE).Text(),
                           FeedbackText(Language, FEEDBACK_CONNECTION_PROMPT).Text());
      SetStatus(FeedbackText(Language, FEEDBACK_SENDING));
      char result[256] = {0};
      const int sent = Mail.Send(result);
      Logit("MAILWINDOW::Send sent=%d result=%s\n", sent, result);
      if (sent) {
        SetStatus(FeedbackText(Language, FEEDBACK_SENT));
        WINARVEX::InfoMsgBox(hWnd, Title.Text(), FeedbackText(Language, FEEDBACK_SENT).Text());
        Mail.Sent = 1;
      } else {
        SetStatus(FeedbackText(Language, FEEDBACK_ERROR_PREFIX) || result);
        WINARVEX::ErrorMsgBox(hWnd, Title.Text(), FeedbackErrorText(Language, STRING(result)).Text());
        EnableWindow(sendButton, TRUE);
      }
    }
    EnableWindow(cancelButton, TRUE);
    SetWindowTextA(cancelButton, FeedbackText(Language, FEEDBACK_DONE).Text());
  }

  void SetStatus(const STRING& text) {
    SetDlgItemTextA(hWnd, CTL_MAIL_STATUS, text.Text());
    UpdateWindow(GetDlgItem(hWnd, CTL_MAIL_STATUS));
  }

  EMAIL& Mail;
  const STRING Title;
  const int Language;
  STRING To, From, Subject, Body;
};

}  // namespace

int RunMailWindow(EMAIL& mail, const STRING& title) {
  MAILWINDOW window(mail, title);
  return window.Run();
}

}  // namespace SETUP
