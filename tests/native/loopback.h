// A listening socket on 127.0.0.1 with a port the system picked, for tests
// whose server side is a thread of their own; raw sockets on both platforms.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <string>

namespace loopback {

#ifdef _WIN32
using RAWSOCKET = SOCKET;
inline void CloseRaw(RAWSOCKET s) { closesocket(s); }
#else
using RAWSOCKET = int;
inline void CloseRaw(RAWSOCKET s) { close(s); }
#endif

class LISTENER {
 public:
  LISTENER() {
    Socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(Socket, 4);
    socklen_t size = sizeof(address);
    getsockname(Socket, reinterpret_cast<sockaddr*>(&address), &size);
    Port = ntohs(address.sin_port);
  }
  // A server thread still waiting in accept is woken by the shutdown.
  void Close() {
    if (Socket == RAWSOCKET(-1)) return;
    shutdown(Socket, 2);
    CloseRaw(Socket);
    Socket = RAWSOCKET(-1);
  }
  ~LISTENER() { Close(); }
  LISTENER(const LISTENER&) = delete;
  LISTENER& operator=(const LISTENER&) = delete;

  std::string Destination(const char* host = "127.0.0.1") const { return std::string(host) + ":" + std::to_string(Port); }

  RAWSOCKET Socket;
  int Port = 0;
};

}  // namespace loopback
