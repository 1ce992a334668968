// TCP: the socket-level helpers of the TCP device and the line-level ones of
// the Internet protocols built on it (a command and its one-line reply).
#pragma once

#include <cstdint>

#include "base/strings.h"

class BASEIO;

namespace TCP {

// Code for GetLastErrorString: the calling thread's current socket error.
constexpr int CURRENT_ERROR = -9999;

// WSAStartup for version 1.1; every TCPIPIO calls it once and cleans up once.
bool InitWinsock();
void CleanupWinsock();

// Reads one line of at most size-1 bytes into buffer (always zero-terminated),
// without the line feed and without any carriage return, waiting up to
// timeout ms. A failed read leaves an empty text.
bool ReadLine(BASEIO* device, char* buffer, int size, int timeout);
// Writes command plus CR LF; with a reply buffer and a timeout, reads the reply
// line and returns that read's result. Passwords are masked in the log.
bool WriteCmd(BASEIO* device, const char* command, char* reply = nullptr, int size = 0, int timeout = 0);

// The system text of a socket error code (CURRENT_ERROR: the current one;
// codes below 10000 are taken as offsets into the Windows Sockets range).
STRING GetLastErrorString(int code);
// The text of the socket's pending error; its code in *code when given.
STRING GetLastSocketErrorString(intptr_t socket, int* code = nullptr);
bool SetNonBlocking(intptr_t socket, bool on);

}  // namespace TCP
