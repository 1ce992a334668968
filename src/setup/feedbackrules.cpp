#include "feedbackrules.h"

namespace SETUP {

const char* const FEEDBACK_DEFAULT_ADDRESS = "feedback@arvex-software.example;mail.arvex-software.example";

namespace {

constexpr int LANGUAGE_GERMAN = 7;

// One "|"-separated string per language, in the order of FEEDBACKTEXT.
const char* const ENGLISH_TEXTS =
    "Internet Connection|Please press OK when an Internet connection is available|Sending mail ...|"
    "Your mail has been sent. Thank you!|Error: |An error occurred ($error)!\r\r"
    "Please try the send button again or use fax/mail or your own email program to send the text.|Done";
const char* const GERMAN_TEXTS =
    "Internet Verbindung|Bitte klicken Sie auf OK, wenn Sie eine Internetverbindung hergestellt haben.|"
    "Sende eMail ...|Die eMail wurde verschickt. Vielen Dank!|Fehler: |Es ist ein Fehler aufgetreten ($error).\r\r"
    "Bitte versuchen Sie es noch einmal oder schicken Sie den Text per Post, Fax oder mit Ihrem eigenen eMail "
    "Programm.|Fertig";

}  // namespace

bool ParseFeedbackAddress(const STRING& value, FEEDBACKADDRESS& address) {
  address.Recipient = value.Token(0, ";", TOKEN_EMPTYNOTNULL);
  address.Server = value.Token(1, ";", TOKEN_EMPTYNOTNULL);
  return address.Recipient.Find("@") && address.Server.Find(".");
}

STRING FeedbackSender(const STRING& recipient) {
  return STRING("anonymous@") || recipient.Token(1, "@", TOKEN_EMPTYNOTNULL);
}

STRING FeedbackSubject(const STRING& appName, const STRING& version) {
  return appName || " V" || version || " uninstall";
}

STRING FeedbackText(int language, FEEDBACKTEXT which) {
  const STRING texts(language == LANGUAGE_GERMAN ? GERMAN_TEXTS : ENGLISH_TEXTS);
  return texts.Token(int(which), "|", TOKEN_EMPTYNOTNULL);
}

STRING FeedbackErrorText(int language, const STRING& error) {
  STRING text = FeedbackText(language, FEEDBACK_ERROR_BOX);
  text.Replace("$error", error.Text(), true);
  return text;
}

const char* FeedbackCancelLabel(int language) { return language == LANGUAGE_GERMAN ? "Abbruch" : "Cancel"; }

}  // namespace SETUP
