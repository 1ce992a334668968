// EMAIL delivery: the SMTP dialogue with one server over a TCPIPIO device,
// on the caller's thread (ESMTP greeting with HELO fallback, optional
// CRAM-MD5 or LOGIN authentication, envelope, data, QUIT).
#include "net/email.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/arvex.h"
#include "net/md5.h"
#include "net/tcp.h"
#include "net/tcpipio.h"

namespace {

constexpr int REPLY_SIZE = 256;
constexpr int CONTINUATION_TIMEOUT = 5000;
constexpr int END_OF_DATA_TIMEOUT = 20000;
constexpr int QUIT_TIMEOUT = 5000;
constexpr int SEND_RESULT_SIZE = 256;
constexpr int SEND_REPLY_TIMEOUT = 15000;
const char* const TIMEOUT_TEXT = "Timeout reading server reply";
const char* const ANONYMOUS = "anonymous";

int ReplyCode(const char* line) { return std::atoi(line); }
bool IsContinued(const char* line) { return std::strlen(line) >= 4 && line[3] == '-'; }
bool CodeIn(const char* line, int low, int high) {
  const int code = ReplyCode(line);
  return code >= low && code <= high;
}

// WriteCmd logs the command text; authentication data must never reach the
// log, so these lines are written here and logged as a mask.
bool WriteSecretCmd(BASEIO* device, const STRING& command, char* reply, int size, int timeout) {
  const STRING line = command || "\r\n";
  const bool written = device->Write(line.Text(), line.Length());
  Logit("TCP::WriteCmd ******\n");
  if (!written) {
    reply[0] = 0;
    return false;
  }
  const bool ok = TCP::ReadLine(device, reply, size, timeout);
  Logit("TCP::WriteCmd returned %s\n", reply);
  return ok;
}

// What the server's EHLO lines offer for authentication.
struct AUTHOFFER {
  bool Login = false;
  bool CramMd5 = false;
  void Examine(const char* line) {
    const STRING text(line);
    if (!text.iFind("AUTH")) return;
    if (text.iFind("LOGIN")) Login = true;
    if (text.iFind("CRAM-MD5")) CramMd5 = true;
  }
};

enum class OUTCOME { ACCEPTED, REFUSED, BROKEN };

// The dialogue up to and including the reply to "."; it ends at the first
// refusal (the reply line stays in reply) or failed send or read.
OUTCOME Converse(EMAIL& mail, TCPIPIO& device, const STRING& message, char* reply, int timeout) {
  const auto failed = [reply]() {
    std::memset(reply, 0, REPLY_SIZE);
    std::strcpy(reply, TIMEOUT_TEXT);
    return OUTCOME::BROKEN;
  };
  const OUTCOME refused = OUTCOME::REFUSED;

  // Neither the greeting's code nor a failed read matters: an empty line ends the loop.
  do {
    TCP::ReadLine(&device, reply, REPLY_SIZE, timeout);
  } while (IsContinued(reply));

  STRING argument = EMAIL::OneLine(mail.GreetingDomain);
  if (argument.IsEmpty() && mail.Receivers.NumItems() > 0) {
    int at = -1;
    const STRING& first = mail.Receivers[0];
    if (first.Find("@", &at)) argument = EMAIL::OneLine(first.Mid(at + 1));
  }
  if (argument.IsEmpty()) argument = EMAIL_MAKER_DOMAIN;
  const bool anonymous = mail.Sender.IsEmpty() || mail.Sender == ANONYMOUS;
  if (anonymous) argument = ANONYMOUS;

  AUTHOFFER offer;
  if (!TCP::WriteCmd(&device, ("EHLO " || argument).Text(), reply, REPLY_SIZE, timeout)) return failed();
  while (IsContinued(reply)) {
    offer.Examine(reply);
    TCP::ReadLine(&device, reply, REPLY_SIZE, CONTINUATION_TIMEOUT);
  }
  offer.Examine(reply);
  if (!CodeIn(reply, 200, 299)) {
    // An SMTP server without extensions; its HELO reply code is not examined.
    if (!TCP::WriteCmd(&device, ("HELO " || argument).Text(), reply, REPLY_SIZE, timeout)) return failed();
    while (IsContinued(reply)) TCP::ReadLine(&device, reply, REPLY_SIZE, CONTINUATION_TIMEOUT);
  }

  if (mail.User.NotEmpty() && mail.Password.NotEmpty()) {
    if (offer.CramMd5 && mail.AllowCramMd5) {
      if (!TCP::WriteCmd(&device, "AUTH CRAM-MD5", reply, REPLY_SIZE, timeout)) return failed();
      if (ReplyCode(reply) != 334) return refused;
      const STRING challenge = STRING(std::strlen(reply) > 4 ? reply + 4 : "").DecodeBase64();
      const STRING response = mail.User || " " || HmacMd5Hex(mail.Password, challenge);
      if (!WriteSecretCmd(&device, response.EncodeBase64(false), reply, REPLY_SIZE, timeout)) return failed();
      if (!CodeIn(reply, 200, 299)) return refused;
    } else if (offer.Login) {
      if (!TCP::WriteCmd(&device, "AUTH LOGIN", reply, REPLY_SIZE, timeout)) return failed();
      if (ReplyCode(reply) != 334) return refused;
      if (!WriteSecretCmd(&device, mail.User.EncodeBase64(false), reply, REPLY_SIZE, timeout)) return failed();
      if (ReplyCode(reply) != 334) return refused;
      if (!WriteSecretCmd(&device, mail.Password.EncodeBase64(false), reply, REPLY_SIZE, timeout)) return failed();
      if (!CodeIn(reply, 200, 299)) return refused;
    }
  }

  const STRING from = anonymous ? STRING("") : EMAIL::OneLine(mail.Sender);
  if (!TCP::WriteCmd(&device, ("MAIL FROM:<" || from || ">").Text(), reply, REPLY_SIZE, timeout)) return failed();
  if (!CodeIn(reply, 200, 299)) return refused;
  // Only the last receiver's reply counts.
  for (int i = 0; i < mail.Receivers.NumItems(); ++i)
    if (!TCP::WriteCmd(&device, ("RCPT TO:<" || EMAIL::OneLine(mail.Receivers[i]) || ">").Text(), reply, REPLY_SIZE, timeout))
      return failed();
  if (!CodeIn(reply, 200, 299)) return refused;
  if (!TCP::WriteCmd(&device, "DATA", reply, REPLY_SIZE, timeout)) return failed();
  if (!CodeIn(reply, 200, 399)) return refused;

  Logit("EMAIL::SendMail before writing the message\n");
  const STRING text = message || "\n";
  const char* data = text.Text();
  const int length = text.Length();
  for (int start = 0; start < length;) {
    const char* feed = static_cast<const char*>(std::memchr(data + start, '\n', size_t(length - start)));
    if (!feed) break;
    const int end = int(feed - data);
    STRING line;
    line.Make(end - start, data + start);
    line.Strip('R', " \r");
    // A lone period would end the data early.
    if (line == ".") line = ". ";
    // The server takes a leading period away again (transparency): a line
    // beginning with one gets another, so ". " arrives as ". " and ".x" as ".x".
    if (line.Length() > 0 && line.Buffer[0] == '.') line.Insert(".", 0);
    line.Append("\r\n");
    if (!device.Write(line.Text(), line.Length())) return failed();
    start = end + 1;
    if (start < length && data[start] == '\r') ++start;
  }

  if (!TCP::WriteCmd(&device, ".", reply, REPLY_SIZE, END_OF_DATA_TIMEOUT)) return failed();
  return CodeIn(reply, 200, 299) ? OUTCOME::ACCEPTED : refused;
}

}  // namespace

int EMAIL::SendMail(const STRING& message, char* result, int size, int timeout) {
  char reply[REPLY_SIZE] = {0};
  int ok = 0;
  auto device = std::make_unique<TCPIPIO>("", "", "");
  // A host that names its port already is taken as it is.
  const STRING destination = SmtpHost.Find(":") ? SmtpHost : SmtpHost || ":smtp";
  if (!device->MakeCall(destination.Text())) {
    const STRING error = device->LastErrorString();
    Logit("EMAIL::SendMail error: %s\n", error.Text());
    std::strncpy(reply, error.Text(), REPLY_SIZE - 1);
  } else {
    const OUTCOME outcome = Converse(*this, *device, message, reply, timeout);
    ok = outcome == OUTCOME::ACCEPTED ? 1 : 0;
    // A server that stopped answering is not waited for once more.
    if (outcome != OUTCOME::BROKEN) {
      char quitReply[REPLY_SIZE] = {0};
      TCP::WriteCmd(device.get(), "QUIT", quitReply, REPLY_SIZE, QUIT_TIMEOUT);
    }
    device->DropCall();
  }
  if (result && size > 0) {
    std::memset(result, 0, size_t(size));
    std::strncpy(result, reply, size_t(size - 1));
  }
  return ok;
}

int EMAIL::Send(char* result) {
  ARVEXASSERT(result != nullptr, "result");
  if (!result) return 0;
  std::memset(result, 0, SEND_RESULT_SIZE);
  char text[SEND_RESULT_SIZE] = {0};
  const int ok = SendMail(CreateMailString(), text, SEND_RESULT_SIZE, SEND_REPLY_TIMEOUT);
  std::memcpy(result, text, SEND_RESULT_SIZE);
  return ok;
}
