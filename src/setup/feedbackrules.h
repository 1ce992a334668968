// The rules of the uninstall feedback that need no window: where the mail
// goes, who it comes from, its subject, and the mail window's built-in texts.
#pragma once

#include "base/strings.h"

namespace SETUP {

// The maker's feedback address and mail server, for an entry without its own.
extern const char* const FEEDBACK_DEFAULT_ADDRESS;

struct FEEDBACKADDRESS {
  STRING Recipient;
  STRING Server;
};

// "recipient;server" from the uninstall entry: false unless the recipient has
// an at sign and the server a period, and then nothing is sent.
bool ParseFeedbackAddress(const STRING& value, FEEDBACKADDRESS& address);

// "anonymous@" and the recipient's domain: the mail names nobody.
STRING FeedbackSender(const STRING& recipient);
// "QRX V5.0 uninstall".
STRING FeedbackSubject(const STRING& appName, const STRING& version);

// The mail window's texts, German for language id 7 and English otherwise.
enum FEEDBACKTEXT {
  FEEDBACK_CONNECTION_TITLE = 0,
  FEEDBACK_CONNECTION_PROMPT = 1,
  FEEDBACK_SENDING = 2,
  FEEDBACK_SENT = 3,
  FEEDBACK_ERROR_PREFIX = 4,
  FEEDBACK_ERROR_BOX = 5,  // holds $error
  FEEDBACK_DONE = 6,
};
STRING FeedbackText(int language, FEEDBACKTEXT which);
// The error box's text with the server's reply or the failure in it.
STRING FeedbackErrorText(int language, const STRING& error);
const char* FeedbackCancelLabel(int language);

}  // namespace SETUP
