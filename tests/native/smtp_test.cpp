// EMAIL::SendMail, Deliver and Send against scripted SMTP servers on 127.0.0.1:
// the command sequence, the data lines, authentication as the server checks
// it, refusals, servers that misbehave, and a log without secrets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/arvex.h"
#include "base/osys.h"
#include "loopback.h"
#include "net/email.h"
#include "net/tcp.h"
#include "net/tcpipio.h"
#include "testfiles.h"

namespace {

using loopback::CloseRaw;
using loopback::RAWSOCKET;

// Step markers: a step with GREETING reads nothing, DATA_BLOCK reads the data
// lines up to "."; a reply ending in CLOSE is followed by the close, SILENT
// waits for the client to go without answering.
const char GREETING[] = "<greeting>";
const char DATA_BLOCK[] = "<data>";
const char CLOSE[] = "<close>";
const char SILENT[] = "<silent>";

struct STEP {
  std::string Command;
  std::string Reply;  // sent as it is: line ends included
};

// The reply lines of one step, each with CR LF.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

std::string ReceiveLine(RAWSOCKET s, bool* closed) {
  std::string line;
  char c = 0;
  for (;;) {
    if (recv(s, &c, 1, 0) != 1) {
      *closed = true;
      break;
    }
    if (c == '\n') break;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// A client that has gone must fail the server's send, not end the test program.
#ifdef MSG_NOSIGNAL
constexpr int SEND_FLAGS = MSG_NOSIGNAL;
#else
constexpr int SEND_FLAGS = 0;
#endif

// A server on a port the system picked, playing one connection from a script.
// It records the commands and the data lines it received.
class SERVER {
 public:
  explicit SERVER(std::vector<STEP> script) : Script(std::move(script)) {
    Thread = std::thread([this] { Run(); });
  }
  ~SERVER() {
    Listener.Close();
    if (Thread.joinable()) Thread.join();
  }
  // Waits for the server's end: after this the records are complete.
  void Join() {
    if (Thread.joinable()) Thread.join();
  }
  std::string Host() const { return Listener.Destination(); }

  std::vector<std::string> Commands;
  std::vector<std::string> Data;

 private:
  void Run() {
    RAWSOCKET s = accept(Listener.Socket, nullptr, nullptr);
    if (s == RAWSOCKET(-1)) return;
    // Bounds every wait of the server should the client misbehave.
#ifdef _WIN32
    DWORD limit = 30000;
#else
    timeval limit = {30, 0};
#endif
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof(limit));
    bool closed = false;
    bool drain = true;
    for (const STEP& step : Script) {
      if (step.Command == DATA_BLOCK) {
        for (std::string line; !closed && (line = ReceiveLine(s, &closed)) != ".";)
          if (!closed) Data.push_back(line);
        if (!closed) Commands.push_back(".");
      } else if (step.Command != GREETING) {
        const std::string line = ReceiveLine(s, &closed);
        if (!closed) Commands.push_back(line);
      }
      if (closed) break;
      if (step.Reply == SILENT) break;
      const size_t end = step.Reply.rfind(CLOSE);
      const std::string reply = step.Reply.substr(0, end);
      send(s, reply.data(), int(reply.size()), SEND_FLAGS);
      if (end != std::string::npos) {
        drain = false;
        break;
      }
    }
    // Whatever else comes is neither answered nor recorded, until the client closes.
    char c = 0;
    while (drain && !closed && recv(s, &c, 1, 0) > 0) {
    }
    CloseRaw(s);
  }

  std::vector<STEP> Script;
  loopback::LISTENER Listener;
  std::thread Thread;
};

// A port nobody listens on: one the system handed out and that is closed again.
int UnusedPort() { return loopback::LISTENER().Port; }

// The commands a script expects, in order.
std::vector<std::string> ExpectedCommands(const std::vector<STEP>& script) {
  std::vector<std::string> commands;
  for (const STEP& step : script) {
    if (step.Command == DATA_BLOCK) commands.push_back(".");
    else if (step.Command != GREETING) commands.push_back(step.Command);
  }
  return commands;
}

// Trailing blanks and CRs go, a lone period becomes ". ", a line beginning
// with a period gets another (the server removes it again), a CR after a line
// feed is skipped; the appended line feed ends the message with an empty line.
const char MESSAGE[] = "Subject: Hi\r\n\r\nfirst  \r\n.\r\n \r\n\tindented\t\r\n.profile\r\nsecond\n\rthird \r\r\n";
const std::vector<std::string> MESSAGE_LINES = {"Subject: Hi", "", "first", ".. ", "", "\tindented\t",
                                                "..profile", "second", "third", ""};

// RFC 2195's example: its challenge, user, password and response.
const char CRAM_CHALLENGE_B64[] = "PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+";
const char CRAM_RESPONSE[] = "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw";
const char CRAM_DIGEST[] = "b913a602c7eda7a495b4e6e7334d3890";
const char CRAM_USER[] = "tim";
const char CRAM_PASSWORD[] = "tanstaaftanstaaf";

const char LOGIN_USER[] = "joe@example.org";
const char LOGIN_USER_B64[] = "am9lQGV4YW1wbGUub3Jn";
const char LOGIN_PASSWORD[] = "s3cr3t-Passw0rd";
const char LOGIN_PASSWORD_B64[] = "czNjcjN0LVBhc3N3MHJk";

const std::string READY = Lines({"220 mx.example.net ESMTP"});
const std::string OK = Lines({"250 OK"});
const std::string GO_AHEAD = Lines({"354 go ahead"});
const std::string QUEUED = Lines({"250 2.0.0 queued as 4711"});
const std::string BYE = Lines({"221 bye"});
const std::string UNENDED_LINE = [] {
  std::string line;
  while (line.size() < 10000) line += "250 ";
  return line;
}();

struct SMTPCASE {
  const char* Name;
  const char* Sender;
  const char* User;
  const char* Password;
  int AllowCramMd5;
  std::vector<const char*> MoreReceivers;
  std::vector<STEP> Script;
  int Result;
  std::string Text;
  bool DataArrives;
};

// The envelope, data and end of a mail from joe@example.org to bob@example.com.
std::vector<STEP> Delivery(std::vector<STEP> head) {
  for (const STEP& step : std::vector<STEP>{{"MAIL FROM:<joe@example.org>", OK},
                                            {"RCPT TO:<bob@example.com>", OK},
                                            {"DATA", GO_AHEAD},
                                            {DATA_BLOCK, QUEUED},
                                            {"QUIT", BYE}})
    head.push_back(step);
  return head;
}

class SmtpTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(TCP::InitWinsock()); }
  void TearDown() override { TCP::CleanupWinsock(); }

  // Runs one case against its server, through SendMail and then through
  // Deliver on a device of the test's own, which the case must leave idle and
  // ready for the next call. The reply timeout is short, as the misbehaving
  // servers would otherwise keep the test waiting.
  void Run(const SMTPCASE& test) {
    SCOPED_TRACE(test.Name);
    Play(test, nullptr);
    TCPIPIO device;
    Play(test, &device);
    EXPECT_FALSE(device.DevIsConnected());
    EXPECT_EQ(std::string(device.Query("ONLINE").Text()), "0");
    EXPECT_EQ(device.NumAvail(), 0);  // nothing of the old call is left to read
    SCOPED_TRACE("the next call on the same device");
    Play({"plain delivery", "joe@example.org", "", "", 0, {},
          Delivery({{GREETING, READY}, {"EHLO example.com", OK}}), 1, "250 2.0.0 queued as 4711", true},
         &device);
  }

  // One delivery: by SendMail, or with a call of its own over device.
  void Play(const SMTPCASE& test, TCPIPIO* device) {
    SCOPED_TRACE(device ? "Deliver" : "SendMail");
    SERVER server(test.Script);
    EMAIL mail(test.Sender, "bob@example.com", "Hi", "", server.Host().c_str());
    for (const char* receiver : test.MoreReceivers) mail.Receivers.Add(STRING(receiver));
    mail.User = test.User;
    mail.Password = test.Password;
    mail.AllowCramMd5 = test.AllowCramMd5;
    char result[64];
    std::memset(result, 'x', sizeof(result));
    int ok = 0;
    if (device) {
      ASSERT_TRUE(device->MakeCall(server.Host().c_str()));
      ok = mail.Deliver(*device, STRING(MESSAGE), result, sizeof(result), 1500);
      device->DropCall();
    } else {
      ok = mail.SendMail(STRING(MESSAGE), result, sizeof(result), 1500);
    }
    server.Join();
    EXPECT_EQ(ok, test.Result);
    EXPECT_EQ(std::string(result), test.Text.substr(0, sizeof(result) - 1));
    EXPECT_EQ(result[sizeof(result) - 1], 0);
    EXPECT_EQ(server.Commands, ExpectedCommands(test.Script));
    if (test.DataArrives) {
      EXPECT_EQ(server.Data, MESSAGE_LINES);
    }
  }
};

TEST_F(SmtpTest, DialogueAuthenticationAndRefusals) {
  const std::vector<SMTPCASE> cases = {
      {"anonymous sender: EHLO anonymous and an empty MAIL FROM",
       "Anonymous",
       "",
       "",
       0,
       {},
       {{GREETING, Lines({"220-mx.example.net", "220 welcome"})},
        {"EHLO anonymous", Lines({"250-mx.example.net", "250 SIZE 100000"})},
        {"MAIL FROM:<>", OK},
        {"RCPT TO:<bob@example.com>", OK},
        {"DATA", GO_AHEAD},
        {DATA_BLOCK, QUEUED},
        {"QUIT", BYE}},
       1,
       "250 2.0.0 queued as 4711",
       true},
      {"EHLO refused: HELO, whatever its code, and no authentication",
       "joe@example.org",
       LOGIN_USER,
       LOGIN_PASSWORD,
       1,
       {},
       Delivery({{GREETING, READY},
                 {"EHLO example.com", Lines({"502 command not implemented"})},
                 {"HELO example.com", Lines({"500-odd", "500 but fine"})}}),
       1,
       "250 2.0.0 queued as 4711",
       true},
      {"AUTH LOGIN on the last EHLO line",
       "joe@example.org",
       LOGIN_USER,
       LOGIN_PASSWORD,
       0,
       {},
       Delivery({{GREETING, READY},
                 {"EHLO example.com", Lines({"250-mx.example.net", "250 AUTH LOGIN PLAIN"})},
                 {"AUTH LOGIN", Lines({"334 VXNlcm5hbWU6"})},
                 {LOGIN_USER_B64, Lines({"334 UGFzc3dvcmQ6"})},
                 {LOGIN_PASSWORD_B64, Lines({"235 2.7.0 accepted"})}}),
       1,
       "250 2.0.0 queued as 4711",
       true},
      {"CRAM-MD5 offered but not allowed: LOGIN",
       "joe@example.org",
       LOGIN_USER,
       LOGIN_PASSWORD,
       0,
       {},
       Delivery({{GREETING, READY},
                 {"EHLO example.com", Lines({"250-mx.example.net", "250-auth cram-md5 login", "250 SIZE 9"})},
                 {"AUTH LOGIN", Lines({"334 VXNlcm5hbWU6"})},
                 {LOGIN_USER_B64, Lines({"334 UGFzc3dvcmQ6"})},
                 {LOGIN_PASSWORD_B64, Lines({"235 2.7.0 accepted"})}}),
       1,
       "250 2.0.0 queued as 4711",
       true},
      {"CRAM-MD5 allowed and offered on a continuation line",
       "joe@example.org",
       CRAM_USER,
       CRAM_PASSWORD,
       1,
       {},
       Delivery({{GREETING, READY},
                 {"EHLO example.com", Lines({"250-mx.example.net", "250-AUTH LOGIN CRAM-MD5", "250 8BITMIME"})},
                 {"AUTH CRAM-MD5", Lines({(std::string("334 ") + CRAM_CHALLENGE_B64).c_str()})},
                 {CRAM_RESPONSE, Lines({"235 2.7.0 accepted"})}}),
       1,
       "250 2.0.0 queued as 4711",
       true},
      {"no AUTH offered: the mail goes without",
       "joe@example.org",
       LOGIN_USER,
       LOGIN_PASSWORD,
       1,
       {},
       Delivery({{GREETING, READY}, {"EHLO example.com", Lines({"250-mx.example.net", "250 LOGIN CRAM-MD5"})}}),
       1,
       "250 2.0.0 queued as 4711",
       true},
      {"password refused",
       "joe@example.org",
       LOGIN_USER,
       LOGIN_PASSWORD,
       0,
       {},
       {{GREETING, READY},
        {"EHLO example.com", Lines({"250 AUTH LOGIN"})},
        {"AUTH LOGIN", Lines({"334 VXNlcm5hbWU6"})},
        {LOGIN_USER_B64, Lines({"334 UGFzc3dvcmQ6"})},
        {LOGIN_PASSWORD_B64, Lines({"535 5.7.8 authentication failed"})},
        {"QUIT", BYE}},
       0,
       "535 5.7.8 authentication failed",
       false},
      {"CRAM-MD5 answered without a challenge code",
       "joe@example.org",
       CRAM_USER,
       CRAM_PASSWORD,
       1,
       {},
       {{GREETING, READY},
        {"EHLO example.com", Lines({"250 AUTH CRAM-MD5"})},
        {"AUTH CRAM-MD5", Lines({"504 not now"})},
        {"QUIT", BYE}},
       0,
       "504 not now",
       false},
      {"sender refused",
       "joe@example.org",
       "",
       "",
       0,
       {},
       {{GREETING, READY},
        {"EHLO example.com", OK},
        {"MAIL FROM:<joe@example.org>", Lines({"553 sender unknown"})},
        {"QUIT", BYE}},
       0,
       "553 sender unknown",
       false},
      {"last receiver refused",
       "joe@example.org",
       "",
       "",
       0,
       {"carol@example.com"},
       {{GREETING, READY},
        {"EHLO example.com", OK},
        {"MAIL FROM:<joe@example.org>", OK},
        {"RCPT TO:<bob@example.com>", OK},
        {"RCPT TO:<carol@example.com>", Lines({"550 5.1.1 no such user here"})},
        {"QUIT", BYE}},
       0,
       "550 5.1.1 no such user here",
       false},
      {"an earlier receiver's refusal does not count",
       "joe@example.org",
       "",
       "",
       0,
       {"carol@example.com"},
       {{GREETING, READY},
        {"EHLO example.com", OK},
        {"MAIL FROM:<joe@example.org>", OK},
        {"RCPT TO:<bob@example.com>", Lines({"550 no such user"})},
        {"RCPT TO:<carol@example.com>", OK},
        {"DATA", GO_AHEAD},
        {DATA_BLOCK, QUEUED},
        {"QUIT", BYE}},
       1,
       "250 2.0.0 queued as 4711",
       true},
      {"DATA refused",
       "joe@example.org",
       "",
       "",
       0,
       {},
       {{GREETING, READY},
        {"EHLO example.com", OK},
        {"MAIL FROM:<joe@example.org>", OK},
        {"RCPT TO:<bob@example.com>", OK},
        {"DATA", Lines({"400 later"})},
        {"QUIT", BYE}},
       0,
       "400 later",
       false},
      {"message refused at its end",
       "joe@example.org",
       "",
       "",
       0,
       {},
       {{GREETING, READY},
        {"EHLO example.com", OK},
        {"MAIL FROM:<joe@example.org>", OK},
        {"RCPT TO:<bob@example.com>", OK},
        {"DATA", Lines({"300 odd but accepted"})},
        {DATA_BLOCK, Lines({"552 too much mail data, and a reply line longer than the result buffer of the test"})},
        {"QUIT", BYE}},
       0,
       "552 too much mail data, and a reply line longer than the result buffer of the test",
       true},
      {"no greeting, then closed",
       "joe@example.org",
       "",
       "",
       0,
       {},
       {{GREETING, CLOSE}},
       0,
       "Timeout reading server reply",
       false},
      {"EHLO reply cut in the middle, then closed",
       "joe@example.org",
       "",
       "",
       0,
       {},
       {{GREETING, READY}, {"EHLO example.com", std::string("250-mx.example.net\r\n250-SI") + CLOSE}},
       0,
       "Timeout reading server reply",
       false},
      {"closed after DATA",
       "joe@example.org",
       "",
       "",
       0,
       {},
       {{GREETING, READY},
        {"EHLO example.com", OK},
        {"MAIL FROM:<joe@example.org>", OK},
        {"RCPT TO:<bob@example.com>", OK},
        {"DATA", GO_AHEAD + CLOSE}},
       0,
       "Timeout reading server reply",
       false},
      {"never answers EHLO",
       "joe@example.org",
       "",
       "",
       0,
       {},
       {{GREETING, READY}, {"EHLO example.com", SILENT}},
       0,
       "Timeout reading server reply",
       false},
      // Read in parts of a reply's size, this line would pass for replies, most of them 250s.
      {"EHLO answered by one 10,000-byte line without end, then silence",
       "joe@example.org",
       "",
       "",
       0,
       {},
       {{GREETING, READY}, {"EHLO example.com", UNENDED_LINE}},
       0,
       "Timeout reading server reply",
       false},
      {"greeting of one 10,000-byte line without end, then closed",
       "joe@example.org",
       "",
       "",
       0,
       {},
       {{GREETING, UNENDED_LINE + CLOSE}},
       0,
       "Timeout reading server reply",
       false},
      {"a line longer than the reply buffer counts as one reply",
       "joe@example.org",
       "",
       "",
       0,
       {},
       Delivery({{GREETING, READY}, {"EHLO example.com", UNENDED_LINE + "\r\n"}}),
       1,
       "250 2.0.0 queued as 4711",
       true},
      {"multi-line replies to every command, the refusal of an earlier receiver among them",
       "joe@example.org",
       LOGIN_USER,
       LOGIN_PASSWORD,
       0,
       {"carol@example.com"},
       {{GREETING, READY},
        {"EHLO example.com", Lines({"250-mx.example.net", "250 AUTH LOGIN"})},
        {"AUTH LOGIN", Lines({"334-VXNlcm5hbWU6", "334 VXNlcm5hbWU6"})},
        {LOGIN_USER_B64, Lines({"334-UGFzc3dvcmQ6", "334 UGFzc3dvcmQ6"})},
        {LOGIN_PASSWORD_B64, Lines({"235-2.7.0 accepted", "235 2.7.0 welcome"})},
        {"MAIL FROM:<joe@example.org>", Lines({"250-2.1.0 sender", "250 2.1.0 ok"})},
        {"RCPT TO:<bob@example.com>", Lines({"550-5.1.1 no such user", "550 5.1.1 here"})},
        {"RCPT TO:<carol@example.com>", Lines({"250-2.1.5 receiver", "250 2.1.5 ok"})},
        {"DATA", Lines({"354-go", "354 ahead"})},
        {DATA_BLOCK, Lines({"250-2.0.0 queued", "250 2.0.0 as 4711"})},
        {"QUIT", Lines({"221-bye", "221 bye"})}},
       1,
       "250 2.0.0 as 4711",
       true},
      {"multi-line refusal: its last line is the result",
       "joe@example.org",
       "",
       "",
       0,
       {},
       {{GREETING, READY},
        {"EHLO example.com", OK},
        {"MAIL FROM:<joe@example.org>", Lines({"553-5.1.8 sender", "553 5.1.8 unknown"})},
        {"QUIT", BYE}},
       0,
       "553 5.1.8 unknown",
       false},
      {"QUIT answered with a line too many",
       "joe@example.org",
       "",
       "",
       0,
       {},
       {{GREETING, READY},
        {"EHLO example.com", OK},
        {"MAIL FROM:<joe@example.org>", OK},
        {"RCPT TO:<bob@example.com>", OK},
        {"DATA", GO_AHEAD},
        {DATA_BLOCK, QUEUED},
        {"QUIT", BYE + Lines({"250 unasked"})}},
       1,
       "250 2.0.0 queued as 4711",
       true},
  };
  for (const SMTPCASE& test : cases) Run(test);
}

TEST_F(SmtpTest, GreetingDomainComesFromTheSettingOrTheReceiver) {
  struct DOMAINCASE {
    const char* Sender;
    const char* GreetingDomain;
    const char* Receiver;
    const char* Ehlo;
    const char* MailFrom;
  } cases[] = {
      {"joe@example.org", "client.example.org", "bob@example.com", "EHLO client.example.org",
       "MAIL FROM:<joe@example.org>"},
      {"joe@example.org", "", "bob@mx@example.com", "EHLO mx@example.com", "MAIL FROM:<joe@example.org>"},
      {"joe@example.org", "", "bob", "EHLO arvex-software.example", "MAIL FROM:<joe@example.org>"},
      {"ANONYMOUS", "client.example.org", "bob@example.com", "EHLO anonymous", "MAIL FROM:<>"},
      // The constructor turns an empty sender into the maker's anonymous address.
      {"", "", "bob@example.com", "EHLO example.com", "MAIL FROM:<anonymous@arvex-software.example>"},
  };
  for (const DOMAINCASE& test : cases) {
    SCOPED_TRACE(test.Ehlo);
    SERVER server({{GREETING, READY}, {test.Ehlo, OK}, {test.MailFrom, Lines({"451 try later"})}, {"QUIT", BYE}});
    EMAIL mail(test.Sender, test.Receiver, "Hi", "", server.Host().c_str());
    mail.GreetingDomain = test.GreetingDomain;
    char result[256];
    EXPECT_EQ(mail.SendMail(STRING(MESSAGE), result, sizeof(result), 5000), 0);
    server.Join();
    EXPECT_STREQ(result, "451 try later");
    EXPECT_EQ(server.Commands, (std::vector<std::string>{test.Ehlo, test.MailFrom, "QUIT"}));
  }
}

TEST_F(SmtpTest, UnreachableServerGivesTheDeviceText) {
  const std::string host = "127.0.0.1:" + std::to_string(UnusedPort());
  EMAIL mail("joe@example.org", "bob@example.com", "Hi", "", host.c_str());
  char result[256];
  EXPECT_EQ(mail.SendMail(STRING(MESSAGE), result, sizeof(result), 1000), 0);
  const std::string text = result;
  EXPECT_EQ(text.rfind("No response. (", 0), 0u) << text;
}

// A line break in an address cannot send a command of its own.
TEST_F(SmtpTest, AddressesStayOneCommandLine) {
  SERVER server({{GREETING, READY},
                 {"EHLO example.com", OK},
                 {"MAIL FROM:<joe@example.org>", OK},
                 {"RCPT TO:<bob@example.com>  RCPT TO:<eve@example.net>", Lines({"553 5.1.3 bad address"})},
                 {"QUIT", BYE}});
  EMAIL mail("joe@example.org", "bob@example.com>\r\nRCPT TO:<eve@example.net", "Hi", "Hello", server.Host().c_str());
  mail.GreetingDomain = "example.com";
  char result[256];
  EXPECT_EQ(mail.Send(result), 0);
  server.Join();
  EXPECT_STREQ(result, "553 5.1.3 bad address");
  EXPECT_EQ(server.Commands, (std::vector<std::string>{"EHLO example.com", "MAIL FROM:<joe@example.org>",
                                                       "RCPT TO:<bob@example.com>  RCPT TO:<eve@example.net>",
                                                       "QUIT"}));
}

TEST_F(SmtpTest, SendComposesAndDelivers) {
  SERVER server({{GREETING, READY},
                 {"EHLO example.com", OK},
                 {"MAIL FROM:<joe@example.org>", OK},
                 {"RCPT TO:<bob@example.com>", OK},
                 {"DATA", GO_AHEAD},
                 {DATA_BLOCK, QUEUED},
                 {"QUIT", BYE}});
  EMAIL mail("joe@example.org", "bob@example.com", "Greetings", "Hello  \n.\nBye", server.Host().c_str());
  char result[256];
  std::memset(result, 'x', sizeof(result));
  EXPECT_EQ(mail.Send(result), 1);
  server.Join();
  EXPECT_STREQ(result, "250 2.0.0 queued as 4711");
  const std::vector<std::string>& data = server.Data;
  ASSERT_GE(data.size(), 8u);
  EXPECT_EQ(data[0], "From: joe@example.org");
  EXPECT_EQ(data[1], "To: bob@example.com");
  EXPECT_EQ(data[2].rfind("Date: ", 0), 0u);
  EXPECT_EQ(data[3], "Subject: Greetings");
  EXPECT_EQ(std::vector<std::string>(data.begin() + 4, data.end()),
            (std::vector<std::string>{"", "Hello", ".. ", "Bye", "", ""}));
}

class SmtpLog : public testfiles::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_TRUE(TCP::InitWinsock());
  }
  void TearDown() override {
    LogitOption("/LOGITCLOSE");
    LogitSetLevel(0);
    TCP::CleanupWinsock();
    TempDirTest::TearDown();
  }
};

// The bytes of the hex dumps of what was sent, in order: a secret split over
// the dump's lines or halves would still show here.
std::string DumpedBytes(const std::string& log) {
  std::string bytes;
  bool inDump = false;
  for (size_t start = 0; start < log.size();) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    start = end + 1;
    const size_t prefix = line.find("] ");  // "[time:thread] " before every line
    if (prefix != std::string::npos) line.erase(0, prefix + 2);
    if (line.compare(0, 4, "    ") != 0) {
      inDump = line.find("::SEND : ") != std::string::npos || line.find("::Feed : ") != std::string::npos;
      continue;
    }
    if (!inDump) continue;
    for (size_t at = 4; at + 1 < line.size() && line[at] != '['; ++at) {
      if (line[at] == ' ') continue;
      bytes += char(std::stoi(line.substr(at, 2), nullptr, 16));
      ++at;
    }
  }
  return bytes;
}

TEST_F(SmtpLog, AuthenticationLinesAreMasked) {
  struct LOGCASE {
    const char* Name;
    const char* User;
    const char* Password;
    std::vector<STEP> Head;
    std::vector<const char*> Secrets;
  } cases[] = {
      {"LOGIN",
       LOGIN_USER,
       LOGIN_PASSWORD,
       {{GREETING, READY},
        {"EHLO example.com", Lines({"250 AUTH LOGIN"})},
        {"AUTH LOGIN", Lines({"334 VXNlcm5hbWU6"})},
        {LOGIN_USER_B64, Lines({"334 UGFzc3dvcmQ6"})},
        {LOGIN_PASSWORD_B64, Lines({"235 accepted"})}},
       {LOGIN_PASSWORD, LOGIN_PASSWORD_B64, LOGIN_USER_B64}},
      {"CRAM-MD5",
       CRAM_USER,
       CRAM_PASSWORD,
       {{GREETING, READY},
        {"EHLO example.com", Lines({"250 AUTH CRAM-MD5"})},
        {"AUTH CRAM-MD5", Lines({(std::string("334 ") + CRAM_CHALLENGE_B64).c_str()})},
        {CRAM_RESPONSE, Lines({"235 accepted"})}},
       {CRAM_PASSWORD, "dGFuc3RhYWZ0YW5zdGFhZg", CRAM_DIGEST, CRAM_RESPONSE}},
  };
  for (const LOGCASE& test : cases) {
    SCOPED_TRACE(test.Name);
    const std::string log = PathOf((std::string(test.Name) + ".log").c_str());
    ASSERT_TRUE(LogitOption(("/LOGIT:" + log).c_str()));
    LogitSetLevel(0xFFFFFFFFu);  // every level and category, the device's dumps among them
    SERVER server(Delivery(test.Head));
    EMAIL mail("joe@example.org", "bob@example.com", "Hi", "", server.Host().c_str());
    mail.User = test.User;
    mail.Password = test.Password;
    mail.AllowCramMd5 = 1;
    char result[256];
    EXPECT_EQ(mail.SendMail(STRING(MESSAGE), result, sizeof(result), 5000), 1) << result;
    server.Join();
    LogitOption("/LOGITCLOSE");
    EXPECT_EQ(server.Commands, ExpectedCommands(Delivery(test.Head)));
    const std::string logged = testfiles::ReadFile(log);
    // The dialogue is logged, so its absence would not make the check pass.
    EXPECT_NE(logged.find("] TCP::WriteCmd AUTH "), std::string::npos) << logged;
    EXPECT_NE(logged.find("] TCP::WriteCmd ******\r\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("] EMAIL::SendMail before writing the message\r\n"), std::string::npos) << logged;
    const std::string dumped = DumpedBytes(logged);
    EXPECT_NE(dumped.find("MAIL FROM:"), std::string::npos) << "the sent bytes are dumped";
    for (const char* secret : test.Secrets) {
      EXPECT_EQ(logged.find(secret), std::string::npos) << secret << "\n" << logged;
      EXPECT_EQ(dumped.find(secret), std::string::npos) << secret << " in a dump\n" << logged;
    }
  }
}

}  // namespace
