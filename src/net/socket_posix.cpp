// The socket layer over POSIX sockets: errno values become the Windows Sockets
// codes the device compares and reports, so both builds speak the same codes.
#include "net/socketshim.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

struct CODEPAIR {
  int Errno;
  int Code;
};

// Windows Sockets numbers its codes after the BSD errno values, which Linux
// does not share, hence a table instead of an offset.
const CODEPAIR ERRNO_CODES[] = {
    {EINTR, 10004},        {EBADF, 10009},           {EACCES, 10013},       {EFAULT, 10014},
    {EINVAL, 10022},       {EMFILE, 10024},          {EWOULDBLOCK, 10035},  {EINPROGRESS, 10036},
    {EALREADY, 10037},     {ENOTSOCK, 10038},        {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},   {ENOPROTOOPT, 10042},     {EPROTONOSUPPORT, 10043}, {EOPNOTSUPP, 10045},
    {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},
    {ENETUNREACH, 10051},  {ENETRESET, 10052},       {ECONNABORTED, 10053}, {ECONNRESET, 10054},
    {ENOBUFS, 10055},      {EISCONN, 10056},         {ENOTCONN, 10057},     {EPIPE, 10058},
    {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061},    {EHOSTDOWN, 10064},    {EHOSTUNREACH, 10065},
};

// The resolver's failures, as Windows reports them from getaddrinfo.
const CODEPAIR RESOLVER_CODES[] = {
    {EAI_NONAME, 11001}, {EAI_AGAIN, 11002}, {EAI_FAIL, 11003}, {EAI_SERVICE, 10109},
    {EAI_FAMILY, 10047}, {EAI_SOCKTYPE, 10044}, {EAI_MEMORY, 8}, {EAI_BADFLAGS, 10022},
};

int FromErrno(int value) {
  if (EAGAIN == value) value = EWOULDBLOCK;
  for (const CODEPAIR& pair : ERRNO_CODES)
    if (pair.Errno == value) return pair.Code;
  return value == 0 ? 0 : 10000 + value;
}

}  // namespace

namespace SOCKETSHIM {

bool Startup(STARTUPINFO* info) {
  info->Version = 0x0101;
  info->HighVersion = 0x0101;
  info->Description = "POSIX sockets";
  info->Status = "Running";
  info->MaxSockets = int(sysconf(_SC_OPEN_MAX));
  info->MaxUdpDatagram = 65507;
  return true;
}

void Cleanup() {}

int LastError() { return FromErrno(errno); }

STRING ErrorText(int code) {
  for (const CODEPAIR& pair : RESOLVER_CODES)
    if (pair.Code == code && code > 10000) return STRING(gai_strerror(pair.Errno));
  for (const CODEPAIR& pair : ERRNO_CODES)
    if (pair.Code == code) return STRING(std::strerror(pair.Errno));
  return STRING();
}

int PendingError(SOCKET socket) {
  int value = 0;
  socklen_t size = sizeof(value);
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &value, &size) != 0) return FromErrno(errno);
  return FromErrno(value);
}

int Close(SOCKET socket) { return close(socket); }

bool SetNonBlocking(SOCKET socket, bool on) {
  const int flags = fcntl(socket, F_GETFL, 0);
  if (flags < 0) return false;
  return fcntl(socket, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

bool BytesReady(SOCKET socket, unsigned long* count) {
  int ready = 0;
  if (ioctl(socket, FIONREAD, &ready) < 0) return false;
  *count = (unsigned long)ready;
  return true;
}

int Recv(SOCKET socket, void* buffer, int size) { return int(recv(socket, buffer, size_t(size), 0)); }

int Send(SOCKET socket, const void* bytes, int length) {
  return int(send(socket, bytes, size_t(length), MSG_NOSIGNAL));
}

int ResolveName(const char* host, const char* service, const addrinfo* hints, addrinfo** result) {
  const int rc = getaddrinfo(host, service, hints, result);
  if (rc == 0) return 0;
  if (rc == EAI_SYSTEM) return FromErrno(errno);
  for (const CODEPAIR& pair : RESOLVER_CODES)
    if (pair.Errno == rc) return pair.Code;
  return 11003;
}

}  // namespace SOCKETSHIM
