// The socket calls the TCP device needs, under their Windows Sockets names on
// every platform: Windows Sockets itself in socket_win32, a thin layer over
// POSIX sockets in socket_posix. Error codes are Windows Sockets codes on both.
// Private to the network library; include it before any other header.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#include <cstdint>

#include "base/strings.h"

#ifndef _WIN32
using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;
constexpr int SD_BOTH = SHUT_RDWR;
// The Windows Sockets codes the device tells apart.
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAENOTSOCK = 10038;
#endif

namespace SOCKETSHIM {

struct STARTUPINFO {
  int Version = 0;
  int HighVersion = 0;
  STRING Description;
  STRING Status;
  int MaxSockets = 0;
  int MaxUdpDatagram = 0;
};

// WSAStartup for version 1.1 (and WSACleanup); nothing to start natively.
bool Startup(STARTUPINFO* info);
void Cleanup();

// The calling thread's last socket error as a Windows Sockets code.
int LastError();
// The system's text for a Windows Sockets code; empty when it has none.
STRING ErrorText(int code);
// The socket's pending error (SO_ERROR) as a Windows Sockets code.
int PendingError(SOCKET socket);

int Close(SOCKET socket);
bool SetNonBlocking(SOCKET socket, bool on);
// Bytes ready to be received (FIONREAD); false when the query fails.
bool BytesReady(SOCKET socket, unsigned long* count);
// recv and send without flags (a peer's close never raises a signal).
int Recv(SOCKET socket, void* buffer, int size);
int Send(SOCKET socket, const void* bytes, int length);
// getaddrinfo; 0 or a Windows Sockets code.
int ResolveName(const char* host, const char* service, const addrinfo* hints, addrinfo** result);

}  // namespace SOCKETSHIM
