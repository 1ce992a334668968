// TCP helpers. Reads and writes go through the device, so a line read takes no
// more from the socket than the device's receive buffer keeps for the next one.
#include "net/socketshim.h"

#include "net/tcp.h"

#include <cstring>

#include "base/arvex.h"
#include "net/baseio.h"

namespace {

constexpr int SOCKET_ERROR_BASE = 10000;
constexpr int LINE_LOG_LEVEL = 7;

// The copy of a command the log may see: the secret after PASS or an IMAP
// LOGIN becomes ******.
STRING MaskedCommand(const char* command) {
  STRING shown(command);
  int position = -1;
  int end = -1;
  if (shown.iFind("PASS ", &position)) {
    end = position + 5;
  } else if (shown.iFind("IMAP") && shown.iFind("LOGIN", &position)) {
    end = position + 5;
    if (end < shown.Length() && shown.Text()[end] == ' ') ++end;
  }
  if (end >= 0) shown.Truncate(end).Append("******");
  return shown;
}

}  // namespace

namespace TCP {

bool InitWinsock() {
  SOCKETSHIM::STARTUPINFO info;
  const bool ok = SOCKETSHIM::Startup(&info);
  Logit("TCP::InitWinsock WSAStartup vers= %x, highvers= %x, desc= %s, status= %s, maxsocket %d, maxuppdgram= %d\n",
        unsigned(info.Version), unsigned(info.HighVersion), info.Description.Text(), info.Status.Text(),
        info.MaxSockets, info.MaxUdpDatagram);
  return ok;
}

void CleanupWinsock() { SOCKETSHIM::Cleanup(); }

STRING GetLastErrorString(int code) {
  if (code == CURRENT_ERROR) code = SOCKETSHIM::LastError();
  if (code < SOCKET_ERROR_BASE) code += SOCKET_ERROR_BASE;
  STRING text = SOCKETSHIM::ErrorText(code);
  // Some systems have no text for some codes; the number still tells what failed.
  if (text.IsEmpty()) text.Format("Error %d", code);
  Logit("TCP::GetLastErrorString lasterr=%d, errbuf=%s\n", code, text.Text());
  return text;
}

STRING GetLastSocketErrorString(intptr_t socket, int* code) {
  int error = SOCKETSHIM::PendingError(SOCKET(socket));
  if (code) *code = error;
  if (error < SOCKET_ERROR_BASE) error += SOCKET_ERROR_BASE;
  STRING text = SOCKETSHIM::ErrorText(error);
  if (text.IsEmpty()) text.Format("Error %d", error);
  Logit("TCP::GetLastSocketErrorString lasterr=%d, errbuf=%s\n", error, text.Text());
  return text;
}

bool SetNonBlocking(intptr_t socket, bool on) { return SOCKETSHIM::SetNonBlocking(SOCKET(socket), on); }

bool ReadLine(BASEIO* device, char* buffer, int size, int timeout) {
  if (!buffer || size <= 0) return false;
  std::memset(buffer, 0, size_t(size));
  int32_t length = size - 1;
  const bool ok = device->Read(buffer, &length, timeout, "\n");
  if (ok) {
    if (length > 0 && buffer[length - 1] == '\n') buffer[--length] = 0;
    int kept = 0;
    for (int32_t i = 0; i < length; ++i)
      if (buffer[i] != '\r') buffer[kept++] = buffer[i];
    std::memset(buffer + kept, 0, size_t(length - kept));
  } else {
    buffer[0] = 0;
  }
  LogitAt(LINE_LOG_LEVEL, "TCP::ReadLine ok= %d, l= %d, data= %s\n", int(ok), int(std::strlen(buffer)), buffer);
  return ok;
}

bool WriteCmd(BASEIO* device, const char* command, char* reply, int size, int timeout) {
  STRING line(command ? command : "");
  line.Append("\r\n");
  const STRING shown = MaskedCommand(command ? command : "");
  const bool secret = std::strcmp(shown.Text(), command ? command : "") != 0;
  const bool written = secret ? device->WriteSecret(line.Text(), line.Length()) : device->Write(line.Text(), line.Length());
  Logit("TCP::WriteCmd %s\n", shown.Text());
  // A failed write has dropped the call: no reply can come.
  if (!written) {
    if (reply && size > 0) reply[0] = 0;
    return false;
  }
  if (!reply || size <= 0 || timeout == 0) return true;
  const bool ok = ReadLine(device, reply, size, timeout);
  Logit("TCP::WriteCmd returned %s\n", reply);
  return ok;
}

}  // namespace TCP
