// The uninstall feedback's rules that need no window: the entry's address
// pair, the anonymous sender, the subject and the mail window's texts.
#include <gtest/gtest.h>

#include "feedbackrules.h"

namespace {

// A value holds the recipient and the server, separated by ';', and anything after a second ';' is
// ignored. Parsing fills both fields even when it returns false, so callers must go by the result.
// The cases reject a recipient without '@', an empty side and the server localhost. An IP address
// with a port passes.
TEST(FeedbackRules, AddressPairDecidesWhetherAnythingIsSent) {
  const struct {
    const char* Value;
    bool Usable;
    const char* Recipient;
    const char* Server;
  } cases[] = {
      {"support@qrx.example;smtp.qrx.example", true, "support@qrx.example", "smtp.qrx.example"},
      {"support@qrx.example;127.0.0.1:2525", true, "support@qrx.example", "127.0.0.1:2525"},
      {"support@qrx.example;smtp.qrx.example;extra", true, "support@qrx.example", "smtp.qrx.example"},
      {"support@qrx.example", false, "support@qrx.example", ""},  // no ";": nothing happens
      {"support@qrx.example;", false, "support@qrx.example", ""},
      {"support@qrx.example;localhost", false, "support@qrx.example", "localhost"},
      {"support.qrx.example;smtp.qrx.example", false, "support.qrx.example", "smtp.qrx.example"},
      {";smtp.qrx.example", false, "", "smtp.qrx.example"},
      {"", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    // A fresh struct for each case, so fields from the previous case cannot pass the comparison.
    SETUP::FEEDBACKADDRESS address;
    EXPECT_EQ(SETUP::ParseFeedbackAddress(STRING(c.Value), address), c.Usable);
    EXPECT_STREQ(address.Recipient.Text(), c.Recipient);
    EXPECT_STREQ(address.Server.Text(), c.Server);
  }
  // The built-in pair is one that sends.
  SETUP::FEEDBACKADDRESS builtIn;
  EXPECT_TRUE(SETUP::ParseFeedbackAddress(STRING(SETUP::FEEDBACK_DEFAULT_ADDRESS), builtIn));
}

TEST(FeedbackRules, SenderAndSubject) {
  const struct {
    const char* Recipient;
    const char* Sender;
  } senders[] = {
      {"support@qrx.example", "anonymous@qrx.example"},
      {"a@b.example@c.example", "anonymous@b.example"},  // up to a second at sign
      {"support@", "anonymous@"},
  };
  for (const auto& c : senders) EXPECT_STREQ(SETUP::FeedbackSender(STRING(c.Recipient)).Text(), c.Sender);
  // The subject joins the product name, " V", the version and " uninstall".
  EXPECT_STREQ(SETUP::FeedbackSubject(STRING("QRX"), STRING("5.0")).Text(), "QRX V5.0 uninstall");
}

// Language 7 selects the German texts and 9 the English ones. Any other code, such as 12 or 14,
// falls back to English, for the window texts and the cancel label alike.
TEST(FeedbackRules, MailWindowTextsByLanguage) {
  const struct {
    int Language;
    SETUP::FEEDBACKTEXT Which;
    const char* Text;
  } cases[] = {
      {9, SETUP::FEEDBACK_CONNECTION_TITLE, "Internet Connection"},
      {9, SETUP::FEEDBACK_CONNECTION_PROMPT, "Please press OK when an Internet connection is available"},
      {9, SETUP::FEEDBACK_SENDING, "Sending mail ..."},
      {9, SETUP::FEEDBACK_SENT, "Your mail has been sent. Thank you!"},
      {9, SETUP::FEEDBACK_ERROR_PREFIX, "Error: "},
      {9, SETUP::FEEDBACK_DONE, "Done"},
      {7, SETUP::FEEDBACK_CONNECTION_TITLE, "Internet Verbindung"},
      {7, SETUP::FEEDBACK_CONNECTION_PROMPT,
       "Bitte klicken Sie auf OK, wenn Sie eine Internetverbindung hergestellt haben."},
      {7, SETUP::FEEDBACK_SENDING, "Sende eMail ..."},
      {7, SETUP::FEEDBACK_SENT, "Die eMail wurde verschickt. Vielen Dank!"},
      {7, SETUP::FEEDBACK_ERROR_PREFIX, "Fehler: "},
      {7, SETUP::FEEDBACK_DONE, "Fertig"},
      {12, SETUP::FEEDBACK_DONE, "Done"},  // French and the rest read English
  };
  for (const auto& c : cases)
    EXPECT_STREQ(SETUP::FeedbackText(c.Language, c.Which).Text(), c.Text) << c.Language << "/" << int(c.Which);
  EXPECT_STREQ(SETUP::FeedbackCancelLabel(7), "Abbruch");
  EXPECT_STREQ(SETUP::FeedbackCancelLabel(9), "Cancel");
  EXPECT_STREQ(SETUP::FeedbackCancelLabel(14), "Cancel");
}

// The whole reply goes into the language's template between parentheses. The template's two
// paragraphs are separated by two CRs with no LF.
TEST(FeedbackRules, ErrorBoxCarriesTheWholeReply) {
  const std::string reply = "550 5.1.1 <nobody@qrx.example>: no such user here";
  EXPECT_EQ(std::string(SETUP::FeedbackErrorText(9, STRING(reply.c_str())).Text()),
            "An error occurred (" + reply + ")!\r\rPlease try the send button again or use fax/mail or your own "
            "email program to send the text.");
  EXPECT_EQ(std::string(SETUP::FeedbackErrorText(7, STRING("Timeout reading server reply")).Text()),
            "Es ist ein Fehler aufgetreten (Timeout reading server reply).\r\rBitte versuchen Sie es noch einmal "
            "oder schicken Sie den Text per Post, Fax oder mit Ihrem eigenen eMail Programm.");
  // A reply that holds the placeholder itself is put in once, not expanded again.
  EXPECT_EQ(std::string(SETUP::FeedbackErrorText(9, STRING("554 $error")).Text()).rfind("An error occurred (554 $error)!\r", 0),
            0u);
}

}  // namespace
