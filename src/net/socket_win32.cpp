// The socket layer on Windows: Windows Sockets as it is.
#include "net/socketshim.h"

namespace SOCKETSHIM {

bool Startup(STARTUPINFO* info) {
  WSADATA data = {};
  const bool ok = WSAStartup(MAKEWORD(1, 1), &data) == 0;
  info->Version = data.wVersion;
  info->HighVersion = data.wHighVersion;
  info->Description = data.szDescription;
  info->Status = data.szSystemStatus;
  info->MaxSockets = data.iMaxSockets;
  info->MaxUdpDatagram = data.iMaxUdpDg;
  return ok;
}

void Cleanup() { WSACleanup(); }

int LastError() { return WSAGetLastError(); }

STRING ErrorText(int code) {
  char text[256] = {0};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(code), 0,
                                text, sizeof(text) - 1, nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) text[--length] = 0;
  return STRING(text);
}

int PendingError(SOCKET socket) {
  int value = 0;
  int size = sizeof(value);
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&value), &size) != 0) return WSAGetLastError();
  return value;
}

int Close(SOCKET socket) { return closesocket(socket); }

bool SetNonBlocking(SOCKET socket, bool on) {
  u_long value = on ? 1 : 0;
  return ioctlsocket(socket, FIONBIO, &value) == 0;
}

bool BytesReady(SOCKET socket, unsigned long* count) {
  u_long ready = 0;
  if (ioctlsocket(socket, FIONREAD, &ready) != 0) return false;
  *count = ready;
  return true;
}

int Recv(SOCKET socket, void* buffer, int size) { return recv(socket, static_cast<char*>(buffer), size, 0); }

int Send(SOCKET socket, const void* bytes, int length) {
  return send(socket, static_cast<const char*>(bytes), length, 0);
}

int ResolveName(const char* host, const char* service, const addrinfo* hints, addrinfo** result) {
  const int rc = getaddrinfo(host, service, hints, result);
  if (rc != 0) WSASetLastError(rc);
  return rc;
}

}  // namespace SOCKETSHIM
