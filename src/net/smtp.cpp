// EMAIL delivery: the SMTP dialogue with one server over a connected device,
// on the caller's thread (ESMTP greeting with HELO fallback, optional
// CRAM-MD5 or LOGIN authentication, envelope, data, QUIT). SendMail makes
// the TCP call for it; any other device can be handed to Deliver.
#include "net/email.h"

#include <cstdlib>
#include <cstring>

#include "base/arvex.h"
#include "base/osys.h"
#include "net/baseio.h"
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

// One reply line without its CRs and line feed. What does not fit in reply
// is read and dropped up to the line feed, as the next read has to start on
// the next line, not inside this one; such a long line whose end does not
// come in time is no reply.
bool ReadReplyLine(BASEIO& device, char* reply, int timeout) {
  const uint64_t start = OSYS::GetMilliseconds();
  std::memset(reply, 0, REPLY_SIZE);
  int32_t length = REPLY_SIZE - 1;
  if (!device.Read(reply, &length, timeout, "\n")) return false;
  bool whole = length < REPLY_SIZE - 1 || reply[length - 1] == '\n';
  char rest[REPLY_SIZE];
  while (!whole) {
    const uint64_t spent = OSYS::GetMilliseconds() - start;
    if (timeout >= 0 && spent >= uint64_t(timeout)) break;
    int32_t part = sizeof(rest);
    if (!device.Read(rest, &part, timeout < 0 ? -1 : int(uint64_t(timeout) - spent), "\n")) break;
    whole = rest[part - 1] == '\n';
  }
  if (!whole) {
    std::memset(reply, 0, REPLY_SIZE);
    return false;
  }
  int kept = 0;
  for (int32_t i = 0; i < length; ++i)
    if (reply[i] != '\r' && reply[i] != '\n') reply[kept++] = reply[i];
  std::memset(reply + kept, 0, size_t(length - kept));
  return true;
}

// A whole reply, however many lines: reply keeps the last, offer (if given)
// examines them all. False when a line did not come.
bool ReadReply(BASEIO& device, char* reply, int timeout, AUTHOFFER* offer = nullptr) {
  bool ok = ReadReplyLine(device, reply, timeout);
  while (ok && IsContinued(reply)) {
    if (offer) offer->Examine(reply);
    ok = ReadReplyLine(device, reply, CONTINUATION_TIMEOUT);
  }
  if (ok && offer) offer->Examine(reply);
  Logit("EMAIL reply %s\n", ok ? reply : "missing");
  return ok;
}

// Writes one command line and reads the reply to it. Authentication data must
// never reach the log: a secret line is logged as a mask only.
bool Command(BASEIO& device, const STRING& command, char* reply, int timeout, bool secret = false,
             AUTHOFFER* offer = nullptr) {
  bool written = false;
  if (secret) {
    const STRING line = command || "\r\n";
    written = device.WriteSecret(line.Text(), line.Length());
    Logit("TCP::WriteCmd ******\n");
  } else {
    written = TCP::WriteCmd(&device, command.Text());
  }
  if (!written) {
    std::memset(reply, 0, REPLY_SIZE);
    return false;
  }
  return ReadReply(device, reply, timeout, offer);
}

enum class OUTCOME { ACCEPTED, REFUSED, BROKEN };

// The dialogue up to and including the reply to "."; it ends at the first
// refusal (the reply line stays in reply) or failed send or read.
OUTCOME Converse(EMAIL& mail, BASEIO& device, const STRING& message, char* reply, int timeout) {
  const auto failed = [reply]() {
    std::memset(reply, 0, REPLY_SIZE);
    std::strcpy(reply, TIMEOUT_TEXT);
    return OUTCOME::BROKEN;
  };
  const OUTCOME refused = OUTCOME::REFUSED;

  // Neither the greeting's code nor a failed read matters.
  ReadReply(device, reply, timeout);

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
  if (!Command(device, "EHLO " || argument, reply, timeout, false, &offer)) return failed();
  if (!CodeIn(reply, 200, 299)) {
    // An SMTP server without extensions; its HELO reply code is not examined.
    if (!Command(device, "HELO " || argument, reply, timeout)) return failed();
  }

  if (mail.User.NotEmpty() && mail.Password.NotEmpty()) {
    if (offer.CramMd5 && mail.AllowCramMd5) {
      if (!Command(device, "AUTH CRAM-MD5", reply, timeout)) return failed();
      if (ReplyCode(reply) != 334) return refused;
      const STRING challenge = STRING(std::strlen(reply) > 4 ? reply + 4 : "").DecodeBase64();
      const STRING response = mail.User || " " || HmacMd5Hex(mail.Password, challenge);
      if (!Command(device, response.EncodeBase64(false), reply, timeout, true)) return failed();
      if (!CodeIn(reply, 200, 299)) return refused;
    } else if (offer.Login) {
      if (!Command(device, "AUTH LOGIN", reply, timeout)) return failed();
      if (ReplyCode(reply) != 334) return refused;
      if (!Command(device, mail.User.EncodeBase64(false), reply, timeout, true)) return failed();
      if (ReplyCode(reply) != 334) return refused;
      if (!Command(device, mail.Password.EncodeBase64(false), reply, timeout, true)) return failed();
      if (!CodeIn(reply, 200, 299)) return refused;
    }
  }

  const STRING from = anonymous ? STRING("") : EMAIL::OneLine(mail.Sender);
  if (!Command(device, "MAIL FROM:<" || from || ">", reply, timeout)) return failed();
  if (!CodeIn(reply, 200, 299)) return refused;
  // Only the last receiver's reply counts.
  for (int i = 0; i < mail.Receivers.NumItems(); ++i)
    if (!Command(device, "RCPT TO:<" || EMAIL::OneLine(mail.Receivers[i]) || ">", reply, timeout)) return failed();
  if (!CodeIn(reply, 200, 299)) return refused;
  if (!Command(device, "DATA", reply, timeout)) return failed();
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

  if (!Command(device, ".", reply, END_OF_DATA_TIMEOUT)) return failed();
  return CodeIn(reply, 200, 299) ? OUTCOME::ACCEPTED : refused;
}

// The text as far as it fits, no longer than a reply line; the rest of
// result zeroed.
void CopyResult(const char* text, char* result, int size) {
  if (!result || size <= 0) return;
  std::memset(result, 0, size_t(size));
  std::strncpy(result, text, size_t((size < REPLY_SIZE ? size : REPLY_SIZE) - 1));
}

}  // namespace

int EMAIL::Deliver(BASEIO& device, const STRING& message, char* result, int size, int timeout) {
  char reply[REPLY_SIZE] = {0};
  const OUTCOME outcome = Converse(*this, device, message, reply, timeout);
  // A server that stopped answering is not waited for once more.
  if (outcome != OUTCOME::BROKEN) {
    char quitReply[REPLY_SIZE] = {0};
    Command(device, "QUIT", quitReply, QUIT_TIMEOUT);
  }
  CopyResult(reply, result, size);
  return outcome == OUTCOME::ACCEPTED ? 1 : 0;
}

int EMAIL::SendMail(const STRING& message, char* result, int size, int timeout) {
  TCPIPIO device("", "", "");
  // A host that names its port already is taken as it is.
  const STRING destination = SmtpHost.Find(":") ? SmtpHost : SmtpHost || ":smtp";
  if (!device.MakeCall(destination.Text())) {
    const STRING error = device.LastErrorString();
    Logit("EMAIL::SendMail error: %s\n", error.Text());
    CopyResult(error.Text(), result, size);
    return 0;
  }
  const int ok = Deliver(device, message, result, size, timeout);
  device.DropCall();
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
