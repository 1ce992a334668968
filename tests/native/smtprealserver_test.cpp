// EMAIL::Send against a real SMTP server (aiosmtpd, see smtptestserver.h),
// natively and under Wine: what arrives, as a mail parser reads it, and how
// the server's authentication, greeting and refusals reach the caller.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/arvex.h"
#include "net/email.h"
#include "net/tcp.h"
#include "smtptestserver.h"
#include "testfiles.h"

namespace {

using HEADERS = std::vector<std::pair<std::string, std::string>>;

// FixedClock yields exactly this moment, so every case expects this Date header whatever the
// machine's clock and zone.
const char DATE[] = "Tue, 04 Jun 2024 14:05:09 +0200";
const char USER[] = "joe";
// The wrong-password cases differ from this only in the case of the first letter or in the last
// digit, so the server must compare exactly.
const char PASSWORD[] = "Geheim-4711";
const char BAD_CREDENTIALS[] = "535 5.7.8 Authentication credentials invalid";
// The server's acceptance reply. The tests append the mail's number, which counts from 1 over the
// life of one server, hence before + 1.
const char QUEUED[] = "250 2.0.0 OK queued as mail-";

// The moment of DATE, whatever the machine's clock and zone.
MAILCLOCK FixedClock() {
  // tm fields count years from 1900 and months from 0, so 124 and 5 give June 2024; tm_wday 2 is
  // Tuesday, and Bias -120 goes with the +0200 of DATE.
  MAILCLOCK clock = {};
  clock.Local.tm_year = 124;
  clock.Local.tm_mon = 5;
  clock.Local.tm_mday = 4;
  clock.Local.tm_wday = 2;
  clock.Local.tm_hour = 14;
  clock.Local.tm_min = 5;
  clock.Local.tm_sec = 9;
  clock.Bias = -120;
  return clock;
}

// Joins the headers as "Name: value" lines so a failed EXPECT_EQ shows order and content side by
// side.
std::string Describe(const HEADERS& headers) {
  std::string text;
  for (const auto& header : headers) text += header.first + ": " + header.second + "\n";
  return text;
}

class RealSmtpServer : public testfiles::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // Sockets must be ready before any Send. ASSERT stops SetUp here, and the test body then does
    // not run.
    ASSERT_TRUE(TCP::InitWinsock());
  }
  void TearDown() override {
    // Stop comes before CleanupWinsock and the temp folder's removal, so the server still has its
    // files while it ends. A server that would not end is reported with its log.
    EXPECT_TRUE(Server.Stop()) << "the server did not end when asked; its log:\n" << Server.Log();
    TCP::CleanupWinsock();
    TempDirTest::TearDown();
  }

  // Starts Server in a folder of its own. Without python3 or aiosmtpd the test
  // is skipped, except on a CI machine, which is set up to have them.
  void StartServer(const char* mode, const char* user = "", const char* password = "") {
    // Each mode gets its own subfolder of the test's temp folder, because Start refuses a folder
    // that holds a port or stop file from an earlier server.
    const std::filesystem::path folder = dir_ / mode;
    std::filesystem::create_directories(folder);
    if (Server.Start(folder.string(), mode, user, password)) return;
    // GTEST_SKIP and FAIL only return from this helper, so each caller must check IsSkipped and
    // HasFatalFailure itself.
    if (Server.Unavailable() && !std::getenv("CI")) GTEST_SKIP() << Server.Why();
    FAIL() << Server.Why();
  }

  // Sends with the 15 s per reply of EMAIL::Send; the result text comes back.
  static std::string Send(EMAIL& mail, int* ok) {
    char result[256];
    // The buffer is filled with 'x' instead of zeros. If Send leaves no terminator, strnlen stops
    // at 256, and the garbage shows up in the compared text instead of passing as empty.
    std::memset(result, 'x', sizeof(result));
    *ok = mail.Send(result);
    return std::string(result, strnlen(result, sizeof(result)));
  }

  SMTPTESTSERVER Server;
};

TEST_F(RealSmtpServer, MailArrivesAsComposed) {
  StartServer("plain");
  if (IsSkipped() || HasFatalFailure()) return;
  struct DELIVERYCASE {
    const char* Name;
    const char* Sender;
    const char* SenderName;
    const char* Body;
    std::vector<std::string> MimeParts;
    std::string Greeting;
    std::string MailFrom;
    HEADERS Headers;  // as the parser reads them
    bool Multipart;
    std::string Arrived;  // the text part as the parser reads it
  } cases[] = {
      {"anonymous feedback: EHLO anonymous and the null sender",
       "anonymous",
       "",
       "Too slow.\nBye",
       {},
       "EHLO anonymous",
       "",
       {{"From", "anonymous"}, {"To", "bob@example.com"}, {"Date", DATE}, {"Subject", "Uninstall feedback"}},
       false,
       // Every line ends in a line feed, the body in an empty line, and the
       // delivery adds one more.
       "Too slow.\nBye\n\n\n"},
      {"empty sender: the maker's anonymous address, greeting with the receiver's domain",
       "",
       "",
       "Hi",
       {},
       "EHLO example.com",
       "anonymous@arvex-software.example",
       {{"From", "anonymous@arvex-software.example"},
        {"To", "bob@example.com"},
        {"Date", DATE},
        {"Subject", "Uninstall feedback"}},
       false,
       "Hi\n\n\n"},
      {"named sender",
       "joe@example.org",
       "Joe Sixpack",
       "Hi",
       {},
       "EHLO example.com",
       "joe@example.org",
       {{"From", "Joe Sixpack <joe@example.org>"},
        {"To", "bob@example.com"},
        {"Date", DATE},
        {"Subject", "Uninstall feedback"}},
       false,
       "Hi\n\n\n"},
      {"a lone period arrives as \". \", trailing blanks are gone, leading ones stay",
       "anonymous",
       "",
       "Hello  \n.\n..\n.profile\nBye\t \n\tindented",
       {},
       "EHLO anonymous",
       "",
       {{"From", "anonymous"}, {"To", "bob@example.com"}, {"Date", DATE}, {"Subject", "Uninstall feedback"}},
       false,
       "Hello\n. \n..\n.profile\nBye\n\tindented\n\n\n"},
      {"attachments: the text is the first part",
       "anonymous",
       "",
       "See the log.",
       {"Content-Type: text/x-log\r\nContent-Disposition: attachment; filename=\"setup.log\"\r\n\r\nline 1"},
       "EHLO anonymous",
       "",
       {{"From", "anonymous"},
        {"To", "bob@example.com"},
        {"Date", DATE},
        {"Subject", "Uninstall feedback"},
        {"Content-Type", "multipart/mixed; boundary=\"----=_Arvex_Mime_Part_08154711\""},
        {"MIME-Version", "1.0"}},
       true,
       // The line end before a boundary belongs to the boundary.
       "See the log.\n"},
  };
  for (const DELIVERYCASE& test : cases) {
    SCOPED_TRACE(test.Name);
    // One server serves every case, so mail files and queue numbers keep counting; before is the
    // count ahead of this case.
    const size_t before = Server.Mails().size();
    EMAIL mail(test.Sender, "bob@example.com", "Uninstall feedback", test.Body, Server.Host().c_str());
    mail.SenderName = test.SenderName;
    for (const std::string& part : test.MimeParts) mail.MimeParts.Add(part.c_str());
    // With a fixed clock the Date header, and so the whole composed text, is the same on every
    // run.
    mail.Clock = &FixedClock;
    // Composed before sending so Raw can be compared with exactly the bytes this mail produces.
    const std::string composed = mail.CreateMailString().Text();
    int ok = 0;
    const std::string result = Send(mail, &ok);
    EXPECT_EQ(ok, 1) << result;
    EXPECT_EQ(result, QUEUED + std::to_string(before + 1));

    const std::vector<RECEIVEDMAIL> mails = Server.Mails();
    // ASSERT, not EXPECT, so mails.back() is never read from a list that did not grow.
    ASSERT_EQ(mails.size(), before + 1) << Server.Log();
    const RECEIVEDMAIL& got = mails.back();
    // The server splits its greeting record into verb and name; joining them again allows
    // comparison with the case's full greeting.
    EXPECT_EQ(got.GreetingVerb + " " + got.GreetingName, test.Greeting);
    EXPECT_EQ(got.MailFrom, test.MailFrom);
    EXPECT_EQ(got.RcptTos, std::vector<std::string>{"bob@example.com"});
    // The plain server does not authenticate, and without User and Password no AUTH is expected.
    EXPECT_EQ(got.AuthMechanism, "");
    // Header order matters: Describe keeps it, so a reordered header fails as well.
    EXPECT_EQ(Describe(got.Headers), Describe(test.Headers));
    EXPECT_EQ(got.Multipart, test.Multipart);
    EXPECT_EQ(got.Body, test.Arrived);
    // Byte for byte what CreateMailString made, and the empty line the delivery ends with.
    EXPECT_EQ(got.Raw, composed + "\r\n");
  }
}

TEST_F(RealSmtpServer, ServerVerifiesTheCredentials) {
  StartServer("auth", USER, PASSWORD);
  if (IsSkipped() || HasFatalFailure()) return;
  struct AUTHCASE {
    const char* Name;
    const char* User;
    const char* Password;
    // An int flag that is copied into EMAIL::AllowCramMd5. At 0 only LOGIN may be used, as the
    // first case expects.
    int AllowCramMd5;
    const char* Mechanism;  // nullptr: refused, nothing arrives
    const char* Refusal;
  } cases[] = {
      {"LOGIN", USER, PASSWORD, 0, "LOGIN", nullptr},
      {"CRAM-MD5 when allowed", USER, PASSWORD, 1, "CRAM-MD5", nullptr},
      {"LOGIN, wrong password", USER, "geheim-4711", 0, nullptr, BAD_CREDENTIALS},
      {"CRAM-MD5, wrong password", USER, "Geheim-4712", 1, nullptr, BAD_CREDENTIALS},
      {"CRAM-MD5, unknown user", "jim", PASSWORD, 1, nullptr, BAD_CREDENTIALS},
      {"no credentials: no AUTH, the server wants one", "", "", 1, nullptr, "530 5.7.0 Authentication required"},
  };
  for (const AUTHCASE& test : cases) {
    SCOPED_TRACE(test.Name);
    const size_t before = Server.Mails().size();
    EMAIL mail("joe@example.org", "bob@example.com", "Authenticated", "Hi", Server.Host().c_str());
    mail.User = test.User;
    mail.Password = test.Password;
    mail.AllowCramMd5 = test.AllowCramMd5;
    int ok = 0;
    const std::string result = Send(mail, &ok);
    const std::vector<RECEIVEDMAIL> mails = Server.Mails();
    // A non-null Mechanism means the login succeeds and the mail arrives. Otherwise Send returns
    // the server's refusal line and no mail file is added.
    if (test.Mechanism) {
      EXPECT_EQ(ok, 1) << result;
      EXPECT_EQ(result, QUEUED + std::to_string(before + 1));
      ASSERT_EQ(mails.size(), before + 1) << Server.Log();
      EXPECT_EQ(mails.back().AuthMechanism, test.Mechanism);
      EXPECT_EQ(mails.back().AuthUser, test.User);
      // The same ending as in MailArrivesAsComposed: the line end, the empty line that ends the
      // body, and the one the delivery adds.
      EXPECT_EQ(mails.back().Body, "Hi\n\n\n");
    } else {
      EXPECT_EQ(ok, 0);
      EXPECT_EQ(result, test.Refusal);
      EXPECT_EQ(mails.size(), before);
    }
  }
}

TEST_F(RealSmtpServer, ServerWithoutEhloGetsHelo) {
  StartServer("noehlo");
  if (IsSkipped() || HasFatalFailure()) return;
  EMAIL mail("joe@example.org", "bob@example.com", "Old server", "Hi", Server.Host().c_str());
  // Without this, the greeting would carry the sender's or receiver's domain as in the first test;
  // here the HELO must carry exactly this name.
  mail.GreetingDomain = "client.example.org";
  int ok = 0;
  const std::string result = Send(mail, &ok);
  EXPECT_EQ(ok, 1) << result;
  // The noehlo server runs in a fresh folder of its own, so this is always its first mail.
  EXPECT_EQ(result, std::string(QUEUED) + "1");
  const std::vector<RECEIVEDMAIL> mails = Server.Mails();
  ASSERT_EQ(mails.size(), 1u) << Server.Log();
  EXPECT_EQ(mails[0].GreetingVerb, "HELO");
  EXPECT_EQ(mails[0].GreetingName, "client.example.org");
  EXPECT_EQ(mails[0].MailFrom, "joe@example.org");
  EXPECT_EQ(mails[0].Body, "Hi\n\n\n");
}

TEST_F(RealSmtpServer, RefusedReceiverComesBackAsTheResult) {
  StartServer("plain");
  if (IsSkipped() || HasFatalFailure()) return;
  // The plain server's reply to an unknown receiver. Send is expected to hand it back unchanged as
  // its result.
  const char* const refusal = "550 5.1.1 <nobody@example.com>: no such user here";
  struct RECEIVERCASE {
    const char* Name;
    std::vector<const char*> Receivers;
    int Sent;
    std::string Result;
    std::vector<std::string> Delivered;  // empty: nothing arrives
  } cases[] = {
      {"the only receiver refused", {"nobody@example.com"}, 0, refusal, {}},
      {"the last receiver refused", {"bob@example.com", "nobody@example.com"}, 0, refusal, {}},
      // Only the last receiver's reply decides.
      {"an earlier receiver refused", {"nobody@example.com", "bob@example.com"}, 1, QUEUED, {"bob@example.com"}},
  };
  for (const RECEIVERCASE& test : cases) {
    SCOPED_TRACE(test.Name);
    const size_t before = Server.Mails().size();
    // The first receiver goes through the constructor and the rest through Receivers.Add, so one
    // list covers single and several receivers.
    EMAIL mail("joe@example.org", test.Receivers[0], "Refused", "Hi", Server.Host().c_str());
    for (size_t i = 1; i < test.Receivers.size(); ++i) mail.Receivers.Add(test.Receivers[i]);
    int ok = 0;
    const std::string result = Send(mail, &ok);
    EXPECT_EQ(ok, test.Sent);
    const std::vector<RECEIVEDMAIL> mails = Server.Mails();
    // When nothing is delivered, Result is the whole refusal. Otherwise it is the QUEUED prefix,
    // to which the mail's number is appended.
    if (test.Delivered.empty()) {
      EXPECT_EQ(result, test.Result);
      EXPECT_EQ(mails.size(), before);
    } else {
      EXPECT_EQ(result, test.Result + std::to_string(before + 1));
      ASSERT_EQ(mails.size(), before + 1) << Server.Log();
      // Only the accepted receiver appears, so a refused RCPT TO leaves no trace in the delivered
      // mail.
      EXPECT_EQ(mails.back().RcptTos, test.Delivered);
    }
  }
}

}  // namespace
