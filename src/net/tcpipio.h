// TCPIPIO: the communication device over TCP/IP. Outgoing calls with name
// resolution and a connect timeout, incoming calls through a process-wide
// table of listening sockets shared by all devices, error codes with texts.
// No reader thread unless a data callback is installed: reads happen on the
// caller's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "net/baseio.h"
#include "net/tcp.h"

// Device error codes (last error); Query gives their class and text.
constexpr int32_t TCPIPIO_ERROR_NO_RESPONSE = 4096;
constexpr int32_t TCPIPIO_ERROR_NO_SOCKET = 4097;
constexpr int32_t TCPIPIO_ERROR_HOST_NOT_FOUND = 4098;
constexpr int32_t TCPIPIO_ERROR_REMOTE_DISCONNECTED = 4099;
constexpr int32_t TCPIPIO_ERROR_RECV_FAILED = 4100;
constexpr int32_t TCPIPIO_ERROR_IOCTL_FAILED = 4101;
constexpr int32_t TCPIPIO_ERROR_LISTEN_FAILED = 4102;
constexpr int32_t TCPIPIO_ERROR_ACCEPT_FAILED = 4103;
constexpr int32_t TCPIPIO_ERROR_BIND_FAILED = 4104;

// What TCPIPIO::Resolv found: IPv4 addresses in network byte order.
struct HOSTRECORD {
  static constexpr int MAX_ADDRESSES = 31;
  STRING Name;
  int AddressType = 2;
  int AddressLength = 4;
  int AddressCount = 0;
  uint32_t Addresses[MAX_ADDRESSES] = {};
};

class TCPIPIO : public BASEIO {
 public:
  using SOCKETHANDLE = intptr_t;
  static constexpr SOCKETHANDLE NO_SOCKET = -1;
  static constexpr int DEFAULT_CONNECT_TIMEOUT = 60000;

  // ownId "port[address]" or "address:port" names the listening port of AcceptCall.
  explicit TCPIPIO(const char* ownId = "", const char* callType = "", const char* parameter = "");
  ~TCPIPIO() override;

  bool DevRead(void* buffer, int32_t* length, int timeout) override;
  bool DevWrite(const void* bytes, int32_t length) override;
  int32_t DevGetNumAvail() override;
  bool DevIsConnected() override;
  bool DevIsReady() override;
  // "host", "host:service", "host:port" or a dotted address; port 23 by default.
  bool MakeCall(const char* destination) override;
  // Waits without limit for a call on the own id's port; DropCall or the
  // destructor on another thread ends the wait.
  bool AcceptCall() override;
  bool DropCall() override;
  STRING Query(const char* name) override;

  // Plain recv and send, for devices that wrap the socket.
  virtual int SocketRecv(SOCKETHANDLE socket, void* buffer, int size);
  virtual int SocketSend(SOCKETHANDLE socket, const void* bytes, int length);

  // Connect timeout in ms; -1 for the default of 60 seconds.
  void SetConnectTimeout(int milliseconds) { ConnectTimeout = milliseconds; }
  // The last error's text as Query("LASTERRORSTRING") gives it.
  STRING LastErrorString() { return Query("LASTERRORSTRING"); }
  int32_t GetLastError() const { return LastError; }
  // AcceptCall is waiting on its listening socket.
  bool IsAccepting() const { return ListenSocket.load() != NO_SOCKET; }

  // Resolves "host[:service]"; null when that fails, with the resolver's text
  // in *errorText and the service's port (if known) in *port.
  static std::unique_ptr<HOSTRECORD> Resolv(const char* destination, STRING* remoteName, int* port, uint32_t* address,
                                            STRING* errorText, bool noNameLookup);
  // select on one socket: *read and *write request the sets and tell the
  // result; 0 on timeout, -1 on failure (or a failed connect) with the text.
  static int Select(SOCKETHANDLE socket, bool* read, bool* write, bool connectRequest, int timeout,
                    STRING* errorText);
  // The shared listening socket of the own id's port; NO_SOCKET on failure.
  SOCKETHANDLE MakeAcceptSocket();
  // One user less of a listening socket; hard closes it at once.
  static void FreeAcceptSocket(SOCKETHANDLE socket, bool hard);

 private:
  bool WinsockReady = false;
  bool LookupOutgoingPeer = true;
  SOCKETHANDLE Socket = NO_SOCKET;
  std::atomic<SOCKETHANDLE> ListenSocket{NO_SOCKET};  // while AcceptCall waits
  SOCKETHANDLE AcceptedThrough = NO_SOCKET;
  EVENTSEM AcceptDone;
  int ConnectTimeout = -1;
  bool LookupIncomingPeer = false;
  int64_t LastActivity = 0;
  STRING RemoteName;
  STRING OwnHostName;
};
