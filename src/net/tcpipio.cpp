// TCPIPIO: the connected socket stays non-blocking, so every wait is a select
// with a timeout and a send that cannot proceed at once is an error.
#include "net/socketshim.h"

#include "net/tcpipio.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "base/arvex.h"

namespace {

constexpr uint32_t TCPIPIO_DEVICE_FLAGS = 3;
constexpr int LISTEN_BACKLOG = 32;
constexpr int ACCEPT_POLL_MS = 25;
constexpr int ACCEPT_RETRY_MS = 250;
constexpr int CLOSE_LINGER_MS = 25;
constexpr int WSAETIMEDOUT_CODE = 10060;
// A reader thread's endless wait is made of waits this long, so that it sees its kill event.
constexpr int ENDLESS_SLICE_MS = 1000;

struct ERRORINFO {
  int32_t Code;
  int Class;
  const char* Text;
};

const ERRORINFO ERROR_TABLE[] = {
    {0, 200, "No Error"},
    {TCPIPIO_ERROR_NO_RESPONSE, 400, "No response. *"},
    {TCPIPIO_ERROR_NO_SOCKET, 500, "No TCP/IP socket or service. *"},
    {TCPIPIO_ERROR_HOST_NOT_FOUND, 500, "Host not found. *"},
    {TCPIPIO_ERROR_REMOTE_DISCONNECTED, 500, "Remote disconnected"},
    {TCPIPIO_ERROR_RECV_FAILED, 500, "Recv failed"},
    {TCPIPIO_ERROR_IOCTL_FAILED, 500, "Error Ioctl failed. *"},
    {TCPIPIO_ERROR_LISTEN_FAILED, 500, "Listen failed. *"},
    {TCPIPIO_ERROR_ACCEPT_FAILED, 500, "Accept failed. *"},
    {TCPIPIO_ERROR_BIND_FAILED, 500, "Bind failed. *"},
};

const ERRORINFO* FindError(int32_t code) {
  for (const ERRORINFO& info : ERROR_TABLE)
    if (info.Code == code) return &info;
  return nullptr;
}

// The listening sockets all devices of the process share.
struct INSOCKET {
  int InUse = 0;
  TCPIPIO::SOCKETHANDLE Socket = TCPIPIO::NO_SOCKET;
  int Port = -1;
};
INSOCKET InSockets[16];

// The four numbers of a dotted address, read as "%d.%d.%d.%d" reads them (blanks
// and a sign allowed, out-of-range values as strtol gives them), and whether
// they make up the whole text.
bool DottedNumbers(const char* text, int parts[4]) {
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && *p++ != '.') return false;
    char* end = nullptr;
    const long value = std::strtol(p, &end, 10);
    if (end == p) return false;
    parts[i] = int(value);
    p = end;
  }
  return *p == '\0';
}

MUTEXSEM& InSocketsLock() {
  static MUTEXSEM lock;
  return lock;
}

STRING Dotted(uint32_t address) {
  in_addr in;
  in.s_addr = address;
  return STRING(inet_ntoa(in));
}

void CloseSocket(SOCKET socket, bool shut) {
  if (shut) shutdown(socket, SD_BOTH);
  SOCKETSHIM::Close(socket);
}

}  // namespace

TCPIPIO::TCPIPIO(const char* ownId, const char* callType, const char* parameter)
    : BASEIO(ownId, callType, parameter, TCPIPIO_DEVICE_FLAGS), AcceptDone(false) {
  int colon = -1;
  if (OwnId.Find(":", &colon)) {
    STRING rewritten;
    rewritten.Format("%s[%s]", OwnId.Mid(colon + 1).Text(), OwnId.Left(colon).Text());
    OwnId = rewritten;
  }
  WinsockReady = TCP::InitWinsock();
  if (WinsockReady) {
    char name[256] = {0};
    if (gethostname(name, sizeof(name) - 1) == 0) OwnHostName = name;
    RemoteName = "<unknown>";
  }
  LogitAt(514, "TCPIPIO::TCPIPIO id= %s, host= %s, ready= %d\n", OwnId.Text(), OwnHostName.Text(), int(WinsockReady));
  AcceptDone.Set();
  ConstructionDone.Set();
}

TCPIPIO::~TCPIPIO() {
  LogitAt(514, "TCPIPIO::~TCPIPIO socket= %d\n", int(Socket));
  if (DevIsConnected()) DropCall();
  const SOCKETHANDLE waiting = ListenSocket.exchange(NO_SOCKET);
  if (waiting != NO_SOCKET) FreeAcceptSocket(waiting, true);
  ARVEXASSERT(!DevIsConnected(), "!this->DevIsConnected()");
  KillDaemon(true);
  AcceptDone.Wait(-1);
  if (WinsockReady) TCP::CleanupWinsock();
}

bool TCPIPIO::DevIsConnected() { return Socket != NO_SOCKET; }

bool TCPIPIO::DevIsReady() { return WinsockReady; }

int TCPIPIO::SocketRecv(SOCKETHANDLE socket, void* buffer, int size) {
  return SOCKETSHIM::Recv(SOCKET(socket), buffer, size);
}

int TCPIPIO::SocketSend(SOCKETHANDLE socket, const void* bytes, int length) {
  return SOCKETSHIM::Send(SOCKET(socket), bytes, length);
}

std::unique_ptr<HOSTRECORD> TCPIPIO::Resolv(const char* destination, STRING* remoteName, int* port,
                                            uint32_t* address, STRING* errorText, bool noNameLookup) {
  const char* text = destination ? destination : "";
  while (*text == ' ' || *text == ':' || *text == '*' || *text == '#') ++text;
  const size_t hostLength = std::strcspn(text, " :");
  STRING host;
  host.Append(text, int(hostLength));
  STRING service(text[hostLength] ? text + hostLength + 1 : "");
  if (service.IsEmpty()) service = "23";

  bool numeric = true;
  for (const char* c = host.Text(); *c; ++c)
    if (std::isalpha(static_cast<unsigned char>(*c))) numeric = false;
  // Leading zeros are decimal here; the resolver would read them as octal.
  int parts[4];
  if (numeric && DottedNumbers(host.Text(), parts))
    host.Format("%d.%d.%d.%d", parts[0], parts[1], parts[2], parts[3]);
  LogitAt(517, "TCPIPIO::Resolv host= %s, service= %s\n", host.Text(), service.Text());

  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  // No host at all (as after "*") stands for any address.
  if (host.IsEmpty()) hints.ai_flags = AI_PASSIVE;
  addrinfo* list = nullptr;
  std::unique_ptr<HOSTRECORD> record;
  const int failure = SOCKETSHIM::ResolveName(host.IsEmpty() ? nullptr : host.Text(), service.Text(), &hints, &list);
  if (failure != 0 || !list) {
    if (errorText) *errorText = TCP::GetLastErrorString(failure);
    const servent* entry = getservbyname(service.Text(), "tcp");
    if (port) *port = entry ? ntohs(entry->s_port) : service.atoi();
    if (list) freeaddrinfo(list);
  } else {
    record.reset(new HOSTRECORD);
    const sockaddr_in* first = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
    if (port) *port = ntohs(first->sin_port);
    if (noNameLookup) {
      record->Name = numeric ? STRING("<unknown>") : host;
    } else {
      char name[NI_MAXHOST] = {0};
      if (getnameinfo(list->ai_addr, socklen_t(list->ai_addrlen), name, sizeof(name), nullptr, 0, NI_NAMEREQD) == 0)
        record->Name = name;
      else
        record->Name = "<unknown>";
    }
    for (const addrinfo* ai = list; ai && record->AddressCount < HOSTRECORD::MAX_ADDRESSES; ai = ai->ai_next) {
      if (!ARVEXASSERT(sizeof(sockaddr_in) == ai->ai_addrlen, "sizeof(from)==ai->ai_addrlen")) continue;
      record->Addresses[record->AddressCount++] = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
    }
    freeaddrinfo(list);
  }
  if (remoteName) *remoteName = record ? record->Name : host;
  if (address) *address = record && record->AddressCount > 0 ? record->Addresses[0] : 0;
  LogitAt(517, "TCPIPIO::~Resolv ok= %d, name= %s\n", int(record != nullptr), record ? record->Name.Text() : "");
  return record;
}

int TCPIPIO::Select(SOCKETHANDLE socket, bool* read, bool* write, bool connectRequest, int timeout,
                    STRING* errorText) {
  const SOCKET s = SOCKET(socket);
  fd_set readSet;
  fd_set writeSet;
  fd_set exceptSet;
  FD_ZERO(&readSet);
  FD_ZERO(&writeSet);
  FD_ZERO(&exceptSet);
  if (*read) FD_SET(s, &readSet);
  if (*write) FD_SET(s, &writeSet);
  FD_SET(s, &exceptSet);
  *read = false;
  *write = false;
  if (timeout < 0) timeout = ENDLESS_SLICE_MS;
  timeval wait;
  wait.tv_sec = timeout / 1000;
  wait.tv_usec = (timeout % 1000) * 1000;
  int rc = select(int(s) + 1, &readSet, &writeSet, &exceptSet, &wait);
  LogitAt(515, "TCPIPIO::Select socket= %d, timeout= %d, rc= %d\n", int(socket), timeout, rc);
  if (rc > 0) {
    if (connectRequest && FD_ISSET(s, &exceptSet)) {
      rc = -1;
    } else {
      if (FD_ISSET(s, &exceptSet)) ARVEXASSERT(!connectRequest, "!connect_request");
      *read = FD_ISSET(s, &readSet) != 0;
      *write = FD_ISSET(s, &writeSet) != 0;
      // POSIX reports a failed connect as writable, with the failure pending.
      if (connectRequest && *write && SOCKETSHIM::PendingError(s) != 0) rc = -1;
    }
  }
  if (rc < 0 && errorText) *errorText = TCP::GetLastSocketErrorString(socket);
  return rc;
}

bool TCPIPIO::MakeCall(const char* destination) {
  ARVEXASSERT(!Dead, "!this->IsDead");
  ARVEXASSERT(!DevIsConnected(), "!this->DevIsConnected()");
  LastErrorText = "";
  LogitAt(514, "TCPIPIO::MakeCall(%s)\n", destination ? destination : "");

  STRING name;
  int port = 0;
  uint32_t address = 0;
  STRING error;
  std::unique_ptr<HOSTRECORD> record = Resolv(destination, &name, &port, &address, &error, !LookupOutgoingPeer);
  if (!record) {
    LastError = TCPIPIO_ERROR_HOST_NOT_FOUND;
    LastErrorText = error;
    LogitAt(514, "TCPIPIO::MakeCall resolving failed: %s\n", error.Text());
    return false;
  }
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET || port == 0) {
    LastErrorText = TCP::GetLastErrorString(TCP::CURRENT_ERROR);
    if (s != INVALID_SOCKET) SOCKETSHIM::Close(s);
    LastError = TCPIPIO_ERROR_NO_SOCKET;
    LogitAt(514, "TCPIPIO::MakeCall no socket, port= %d\n", port);
    return false;
  }

  TCP::SetNonBlocking(SOCKETHANDLE(s), true);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  to.sin_addr.s_addr = address;
  bool connected = connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0;
  if (!connected) {
    const int pending = SOCKETSHIM::LastError();
    if (pending == WSAEWOULDBLOCK || pending == WSAEINPROGRESS) {
      bool read = true;
      bool write = true;
      const int timeout = ConnectTimeout == -1 ? DEFAULT_CONNECT_TIMEOUT : ConnectTimeout;
      const int rc = Select(SOCKETHANDLE(s), &read, &write, true, timeout, &LastErrorText);
      connected = rc > 0 && write;
      // A timeout leaves no error on the socket; say what happened.
      if (rc == 0) LastErrorText = TCP::GetLastErrorString(WSAETIMEDOUT_CODE);
    } else {
      LastErrorText = TCP::GetLastErrorString(pending);
    }
  }
  if (connected) {
    RemoteName.Format("%s (%s)", record->Name.Text(), Dotted(address).Text());
    LastError = 0;
    Socket = SOCKETHANDLE(s);
    LastActivity = OSYS::TimeNow();
  } else {
    LastError = TCPIPIO_ERROR_NO_RESPONSE;
    if (LastErrorText.IsEmpty()) LastErrorText = TCP::GetLastSocketErrorString(SOCKETHANDLE(s));
    SOCKETSHIM::Close(s);
  }
  LogitAt(514, "TCPIPIO::~MakeCall connected= %d, remote= %s, error= %s\n", int(connected), RemoteName.Text(),
          LastErrorText.Text());
  return DevIsConnected();
}

int32_t TCPIPIO::DevGetNumAvail() {
  if (!DevIsConnected()) return 0;
  unsigned long ready = 0;
  if (!SOCKETSHIM::BytesReady(SOCKET(Socket), &ready)) {
    LastError = TCPIPIO_ERROR_IOCTL_FAILED;
    LastErrorText = TCP::GetLastErrorString(TCP::CURRENT_ERROR);
    return 0;
  }
  return int32_t(ready);
}

bool TCPIPIO::DevRead(void* buffer, int32_t* length, int timeout) {
  const int32_t wanted = *length;
  LogitAt(516, "TCPIPIO::DevRead %d, timeout= %d\n", int(wanted), timeout);
  *length = 0;
  if (!DevIsConnected()) return false;
  bool read = true;
  bool write = false;
  STRING error;
  const int rc = Select(Socket, &read, &write, false, timeout, &error);
  if (rc == 0) return false;
  // DropCall clears the last error, so the error is stored after it.
  if (rc < 0) {
    if (Parameter.atoi() == 0) DropCall();
    LastError = TCPIPIO_ERROR_RECV_FAILED;
    LastErrorText = error;
    return false;
  }
  const int32_t available = DevGetNumAvail();
  if (available == 0) {
    LogitAt(516, "TCPIPIO::DevRead remote disconnected\n");
    DropCall();
    LastError = TCPIPIO_ERROR_REMOTE_DISCONNECTED;
    return false;
  }
  const int received = SocketRecv(Socket, buffer, available < wanted ? available : wanted);
  if (received <= 0) {
    LastErrorText = TCP::GetLastErrorString(TCP::CURRENT_ERROR);
    return false;
  }
  *length = received;
  LastActivity = OSYS::TimeNow();
  LogitAt(516, "TCPIPIO::~DevRead %d\n", received);
  return true;
}

bool TCPIPIO::DevWrite(const void* bytes, int32_t length) {
  if (!DevIsConnected()) return false;
  if (SocketSend(Socket, bytes, length) == SOCKET_ERROR) {
    LastErrorText = TCP::GetLastErrorString(TCP::CURRENT_ERROR);
    LogitAt(519, "TCPIPIO::DevWrite failed: %s\n", LastErrorText.Text());
    DropCall();
    return false;
  }
  LogWritten(519, "TCPIPIO::SEND", bytes, length);
  LastActivity = OSYS::TimeNow();
  return true;
}

bool TCPIPIO::DropCall() {
  LogitAt(514, "TCPIPIO::DropCall socket= %d\n", int(Socket));
  const SOCKETHANDLE waiting = ListenSocket.exchange(NO_SOCKET);
  if (waiting != NO_SOCKET) FreeAcceptSocket(waiting, true);
  if (DevIsConnected()) {
    const SOCKET s = SOCKET(Socket);
    Socket = NO_SOCKET;
    shutdown(s, SD_BOTH);
    OSYS::Sleep(CLOSE_LINGER_MS);
    SOCKETSHIM::Close(s);
    if (AcceptedThrough != NO_SOCKET) {
      FreeAcceptSocket(AcceptedThrough, false);
      AcceptedThrough = NO_SOCKET;
    }
    LastError = 0;
    RemoteName = "<unknown>";
  }
  // What the call left unread would pass for the next call's first bytes.
  uint8_t unread[4096];
  for (int32_t n = sizeof(unread); ReceiveBuffer.Read(unread, &n, 0); n = sizeof(unread)) {
  }
  return !DevIsConnected();
}

TCPIPIO::SOCKETHANDLE TCPIPIO::MakeAcceptSocket() {
  InSocketsLock().Obtain();
  const int port = OwnId.atoi();
  for (INSOCKET& entry : InSockets) {
    if (entry.InUse > 0 && entry.Port == port) {
      ++entry.InUse;
      const SOCKETHANDLE shared = entry.Socket;
      InSocketsLock().Release();
      LogitAt(518, "TCPIPIO::MakeAcceptSocket port= %d shared socket= %d\n", port, int(shared));
      return shared;
    }
  }
  SOCKETHANDLE result = NO_SOCKET;
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    LastError = TCPIPIO_ERROR_NO_SOCKET;
    LastErrorText = TCP::GetLastErrorString(TCP::CURRENT_ERROR);
  } else {
    STRING bindAddress("*");
    int open = -1;
    int close = -1;
    if (OwnId.Find("[", &open) && OwnId.Find("]", &close, open) && close > open + 1)
      bindAddress = OwnId.Mid(open + 1, close - open - 1);
    // Only the address is resolved ("*" leaves no host: any address); the port is the own id's.
    uint32_t address = 0;
    std::unique_ptr<HOSTRECORD> record = Resolv(bindAddress.Text(), nullptr, nullptr, &address, nullptr, true);
    if (!record) record = Resolv("*", nullptr, nullptr, &address, nullptr, true);
    ARVEXASSERT(record != nullptr, "hnm");
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(uint16_t(port));
    local.sin_addr.s_addr = address;
    if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
      LastError = TCPIPIO_ERROR_BIND_FAILED;
      LastErrorText = TCP::GetLastErrorString(TCP::CURRENT_ERROR);
      SOCKETSHIM::Close(s);
    } else if (listen(s, LISTEN_BACKLOG) != 0) {
      LastError = TCPIPIO_ERROR_LISTEN_FAILED;
      LastErrorText = TCP::GetLastErrorString(TCP::CURRENT_ERROR);
      SOCKETSHIM::Close(s);
    } else {
      int i = 0;
      while (i < int(sizeof(InSockets) / sizeof(InSockets[0])) && InSockets[i].InUse != 0) ++i;
      if (ARVEXASSERT(i < int(sizeof(InSockets) / sizeof(InSockets[0])), "i<ARRAYMAX(TCPIPIO::InSockets)")) {
        InSockets[i].InUse = 1;
        InSockets[i].Socket = SOCKETHANDLE(s);
        InSockets[i].Port = port;
        result = SOCKETHANDLE(s);
      } else {
        SOCKETSHIM::Close(s);
      }
    }
  }
  InSocketsLock().Release();
  LogitAt(518, "TCPIPIO::MakeAcceptSocket port= %d socket= %d\n", port, int(result));
  return result;
}

void TCPIPIO::FreeAcceptSocket(SOCKETHANDLE socket, bool hard) {
  InSocketsLock().Obtain();
  for (INSOCKET& entry : InSockets) {
    if (entry.Socket != socket || socket == NO_SOCKET) continue;
    --entry.InUse;
    LogitAt(518, "TCPIPIO::FreeAcceptSocket socket= %d, hard= %d, inuse= %d\n", int(socket), int(hard), entry.InUse);
    if (entry.InUse <= 0 || hard) {
      CloseSocket(SOCKET(socket), true);
      entry.Socket = NO_SOCKET;
      entry.Port = -1;
      if (hard || entry.InUse < 0) entry.InUse = 0;
    }
    break;
  }
  InSocketsLock().Release();
}

bool TCPIPIO::AcceptCall() {
  ARVEXASSERT(!Dead, "!this->IsDead");
  ARVEXASSERT(!DevIsConnected(), "!this->DevIsConnected()");
  ARVEXASSERT(ListenSocket.load() == NO_SOCKET, "this->ListenSocket==-1");
  LogitAt(514, "TCPIPIO::AcceptCall id= %s\n", OwnId.Text());
  AcceptDone.Reset();
  LastError = 0;
  const SOCKETHANDLE listening = MakeAcceptSocket();
  SOCKET accepted = INVALID_SOCKET;
  sockaddr_in peer = {};
  if (listening != NO_SOCKET) {
    TCP::SetNonBlocking(listening, true);
    ListenSocket = listening;
    int pause = ACCEPT_POLL_MS;
    while (ListenSocket.load() != NO_SOCKET) {
      socklen_t size = sizeof(peer);
      accepted = accept(SOCKET(listening), reinterpret_cast<sockaddr*>(&peer), &size);
      if (accepted != INVALID_SOCKET) break;
      const int error = SOCKETSHIM::LastError();
      if (error != WSAEWOULDBLOCK) {
        LastErrorText = TCP::GetLastErrorString(error);
        LogitAt(514, "TCPIPIO::AcceptCall accept failed: %s\n", LastErrorText.Text());
        pause = ACCEPT_RETRY_MS;
        if (error == WSAENOTSOCK) break;
      }
      OSYS::Sleep(pause);
    }
  }
  if (accepted != INVALID_SOCKET) {
    TCP::SetNonBlocking(listening, false);
    AcceptedThrough = listening;
    ListenSocket = NO_SOCKET;
    // Windows passes the listening socket's mode on to the accepted one; POSIX does not.
    TCP::SetNonBlocking(SOCKETHANDLE(accepted), true);
    Socket = SOCKETHANDLE(accepted);
    const STRING dotted = Dotted(peer.sin_addr.s_addr);
    char name[NI_MAXHOST] = {0};
    if (LookupIncomingPeer && getnameinfo(reinterpret_cast<const sockaddr*>(&peer), sizeof(peer), name, sizeof(name),
                                          nullptr, 0, NI_NAMEREQD) == 0)
      RemoteName.Format("%s (%s)", name, dotted.Text());
    else
      RemoteName = dotted;
    LastError = 0;
    LastActivity = OSYS::TimeNow();
  } else {
    // A failed bind or listen keeps its own code.
    if (LastError == 0) LastError = TCPIPIO_ERROR_ACCEPT_FAILED;
  }
  LogitAt(514, "TCPIPIO::~AcceptCall socket= %d, remote= %s\n", int(Socket), RemoteName.Text());
  AcceptDone.Set();
  return DevIsConnected();
}

STRING TCPIPIO::Query(const char* name) {
  STRING request(name ? name : "");
  request.ToUpper();
  const ERRORINFO* error = FindError(LastError);
  STRING result;
  if (request == "ONLINE") {
    result = DevIsConnected() ? "1" : "0";
  } else if (request == "OWNID") {
    result = OwnHostName;
  } else if (request == "CALLERID") {
    result = RemoteName;
  } else if (request == "DEVICENAME") {
    result = "TCPIP";
  } else if (request == "SOCKET") {
    result.Format("%d", int(Socket));
  } else if (request == "BANDWIDTH") {
    result = "10000000";
  } else if (request == "IDLE_TIME") {
    result.Format("%lld", (long long)(OSYS::TimeNow() - LastActivity));
  } else if (request == "LASTERROR") {
    result.Format("%d", int(LastError));
  } else if (request == "LASTERRORSTRING") {
    if (!error) {
      result.Format("%d", int(LastError));
    } else {
      result = error->Text;
      if (result.Length() > 0 && result.Text()[result.Length() - 1] == '*')
        result.Truncate(result.Length() - 1).Append("(").Append(LastErrorText).Append(")");
    }
  } else if (request == "LASTERRORCLASS") {
    result.Format("%d", error ? error->Class : 599);
  } else if (request == "WSALASTERRORSTRING") {
    result = LastErrorText;
  } else {
    STRING info;
    info.Format("*%s*", request.Text());
    ARVEXASSERTINFO(false, "FALSE", info.Text());
  }
  return result;
}
