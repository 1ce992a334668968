// Plays an arbitrary server side to the SMTP dialogue of EMAIL::Deliver. The
// first byte picks the mail (bits 0-1: anonymous, plain sender, AUTH LOGIN
// user, CRAM-MD5 allowed too; bit 2: a second receiver; bit 3: writes fail
// once the replies are out, as after a reset), the second the size
// of the chunks the replies arrive in (modulo 32, 0: all that is asked for);
// the rest is what the server says. No reply may crash the client or trip an
// assertion, the result is always a terminated text, a delivery only counts
// with a 2xx reply, and everything the client sends is whole CR LF lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/arvex.h"
#include "memoryio.h"
#include "net/email.h"

namespace {

// A lone period, a leading period, a bare line feed, a blank line and no end:
// the data lines the client has to rewrite.
const char MESSAGE[] = "Subject: Hi\r\n\r\n.\r\n.profile\nnext\r\n \r\nend";

bool AllWholeLines(const std::string& sent) {
  for (size_t start = 0; start < sent.size();) {
    const size_t end = sent.find("\r\n", start);
    if (end == std::string::npos) return false;
    if (sent.find_first_of("\r\n", start) != end) return false;
    start = end + 2;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  AssertSetQuiet(true);
  AssertSetLogFile(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int kind = data[0] & 3;
  EMAIL mail(kind == 0 ? "anonymous" : "joe@example.org", "bob@example.com", "Hi", "", "mx.example.net");
  if (data[0] & 4) mail.Receivers.Add(STRING("carol@example.com"));
  if (kind >= 2) {
    mail.User = "joe@example.org";
    mail.Password = "s3cr3t";
    mail.AllowCramMd5 = kind == 3;
  }
  static MEMORYIO device;
  device.Start(data + 2, size - 2, data[1] % 32, (data[0] & 8) != 0);
  const int failures = AssertFailureCount();
  char result[256];
  std::memset(result, 'x', sizeof(result));
  const int ok = mail.Deliver(device, STRING(MESSAGE), result, sizeof(result), 10);
  device.DropCall();
  if (ok != 0 && ok != 1) std::abort();
  if (!std::memchr(result, 0, sizeof(result))) std::abort();
  if (ok) {
    const int code = std::atoi(result);
    if (code < 200 || code > 299) std::abort();
  }
  if (!AllWholeLines(device.Written)) std::abort();
  if (AssertFailureCount() != failures) std::abort();
  return 0;
}
