// TCPIPIO and the TCP line helpers against real sockets on 127.0.0.1: a small
// server thread in each test plays the peer, scripted as a list of steps.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/osys.h"
#include "loopback.h"
#include "net/tcp.h"
#include "net/tcpipio.h"

namespace {

using loopback::CloseRaw;
using loopback::RAWSOCKET;

// Keeps the socket library started for the raw sockets of the test's server.
class TcpTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(TCP::InitWinsock()); }
  void TearDown() override { TCP::CleanupWinsock(); }
};

// A listening socket on 127.0.0.1 with a port the system picked; Serve runs
// the peer's side of one connection on a thread.
class PEER {
 public:
  ~PEER() {
    Listener.Close();
    if (Thread.joinable()) Thread.join();
  }

  // Accepts one connection and runs the script on it; the peer closes at the end.
  void Serve(std::function<void(RAWSOCKET)> script) {
    Thread = std::thread([this, script] {
      RAWSOCKET connection = accept(Listener.Socket, nullptr, nullptr);
      if (connection == RAWSOCKET(-1)) return;
      script(connection);
      CloseRaw(connection);
    });
  }
  void Join() { Thread.join(); }

  std::string Destination(const char* host = "127.0.0.1") const { return Listener.Destination(host); }

  loopback::LISTENER Listener;
  const int Port = Listener.Port;

 private:
  std::thread Thread;
};

void SendText(RAWSOCKET s, const std::string& text) { send(s, text.data(), int(text.size()), 0); }

// Reads from the raw socket until a line feed or the peer's close.
std::string ReceiveLine(RAWSOCKET s) {
  std::string line;
  char c = 0;
  while (recv(s, &c, 1, 0) == 1) {
    line += c;
    if (c == '\n') break;
  }
  return line;
}

// A port nobody listens on: one the system handed out and that is closed again.
int UnusedPort() {
  PEER probe;
  return probe.Port;
}

// AcceptCall listens only once its thread runs: call until someone answers (bounded).
bool CallWhenListening(TCPIPIO& caller, int port) {
  const std::string destination = "127.0.0.1:" + std::to_string(port);
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (caller.MakeCall(destination.c_str())) return true;
    OSYS::Sleep(25);
  }
  return false;
}

// Waits for the peer's close, so that what it sent is all there before a read.
void WaitForPeerClose(RAWSOCKET s) {
  char c = 0;
  while (recv(s, &c, 1, 0) > 0) {
  }
}

TEST_F(TcpTest, ExchangesCommandsAndReplyLines) {
  PEER peer;
  std::string received;
  peer.Serve([&](RAWSOCKET s) {
    SendText(s, "220 ready\r\n");
    received = ReceiveLine(s);
    SendText(s, "250-first\r\n250 second\r\n");
    received += ReceiveLine(s);
    SendText(s, "221 bye\r\n");
  });
  TCPIPIO device;
  ASSERT_TRUE(device.MakeCall(peer.Destination().c_str())) << device.LastErrorString().Text();
  EXPECT_EQ(std::string(device.Query("online").Text()), "1");
  EXPECT_EQ(std::string(device.Query("LASTERROR").Text()), "0");
  EXPECT_EQ(std::string(device.Query("LASTERRORSTRING").Text()), "No Error");
  EXPECT_EQ(std::string(device.Query("LastErrorClass").Text()), "200");
  EXPECT_EQ(std::string(device.Query("DEVICENAME").Text()), "TCPIP");
  EXPECT_EQ(std::string(device.Query("BANDWIDTH").Text()), "10000000");
  EXPECT_NE(std::string(device.Query("CALLERID").Text()).find("(127.0.0.1)"), std::string::npos);

  char line[256];
  ASSERT_TRUE(TCP::ReadLine(&device, line, sizeof(line), 5000));
  EXPECT_STREQ(line, "220 ready");
  ASSERT_TRUE(TCP::WriteCmd(&device, "EHLO me", line, sizeof(line), 5000));
  EXPECT_STREQ(line, "250-first");
  ASSERT_TRUE(TCP::ReadLine(&device, line, sizeof(line), 5000));  // kept in the receive buffer
  EXPECT_STREQ(line, "250 second");
  ASSERT_TRUE(TCP::WriteCmd(&device, "QUIT"));  // no reply wanted
  ASSERT_TRUE(TCP::ReadLine(&device, line, sizeof(line), 5000));
  EXPECT_STREQ(line, "221 bye");
  peer.Join();
  EXPECT_EQ(received, "EHLO me\r\nQUIT\r\n");
}

// What the peer sends and the lines ReadLine gives for it, up to the close.
struct LINECASE {
  const char* Name;
  std::vector<std::string> Sends;
  int BufferSize;
  std::vector<std::string> Lines;
};

TEST_F(TcpTest, ReadLineSplitsJoinsAndCutsLines) {
  const std::string longLine(300, 'x');
  const std::vector<LINECASE> cases = {
      {"line split across sends", {"250 O", "K and", " more\r", "\n"}, 256, {"250 OK and more"}},
      {"several lines in one send", {"a\r\nb\nc\r\n"}, 256, {"a", "b", "c"}},
      {"carriage returns inside the line go", {"a\rb\r\r\n"}, 256, {"ab"}},
      {"long line without end comes in parts", {longLine}, 256, {longLine.substr(0, 255), longLine.substr(255)}},
      {"line exactly filling the buffer", {"abcd\n"}, 5, {"abcd", ""}},
      {"peer closes mid-line", {"250 half"}, 256, {"250 half"}},
      {"empty line", {"\r\n", "x\n"}, 256, {"", "x"}},
  };
  for (const LINECASE& test : cases) {
    SCOPED_TRACE(test.Name);
    PEER peer;
    peer.Serve([&](RAWSOCKET s) {
      for (const std::string& part : test.Sends) {
        SendText(s, part);
        OSYS::Sleep(20);
      }
    });
    TCPIPIO device;
    ASSERT_TRUE(device.MakeCall(peer.Destination().c_str()));
    peer.Join();
    std::vector<char> buffer(size_t(test.BufferSize));
    for (const std::string& expected : test.Lines) {
      TCP::ReadLine(&device, buffer.data(), test.BufferSize, 3000);
      EXPECT_EQ(std::string(buffer.data()), expected);
    }
    // Nothing more: the peer has closed, so the read ends without waiting out the timeout.
    EXPECT_FALSE(TCP::ReadLine(&device, buffer.data(), test.BufferSize, 60000));
    EXPECT_STREQ(buffer.data(), "");
    EXPECT_FALSE(device.DevIsConnected());
  }
}

TEST_F(TcpTest, ReadLineTimesOutWhenNothingComes) {
  PEER peer;
  EVENTSEM done;
  peer.Serve([&](RAWSOCKET) { done.Wait(10000); });
  TCPIPIO device;
  ASSERT_TRUE(device.MakeCall(peer.Destination().c_str()));
  char line[64];
  std::memset(line, 'z', sizeof(line));
  EXPECT_FALSE(TCP::ReadLine(&device, line, sizeof(line), 300));
  EXPECT_STREQ(line, "");
  EXPECT_TRUE(device.DevIsConnected());  // a timeout keeps the call
  EXPECT_EQ(device.GetLastError(), 0);
  done.Set();
}

TEST_F(TcpTest, PeerCloseDropsTheCallWithRemoteDisconnected) {
  PEER peer;
  peer.Serve([](RAWSOCKET s) { SendText(s, "bye"); });
  TCPIPIO device;
  ASSERT_TRUE(device.MakeCall(peer.Destination().c_str()));
  peer.Join();
  char bytes[16];
  int32_t length = sizeof(bytes);
  ASSERT_TRUE(device.Read(bytes, &length, 3000));
  EXPECT_EQ(std::string(bytes, size_t(length)), "bye");
  length = sizeof(bytes);
  EXPECT_FALSE(device.Read(bytes, &length, 3000));
  EXPECT_EQ(length, 0);
  EXPECT_FALSE(device.DevIsConnected());
  EXPECT_EQ(device.GetLastError(), TCPIPIO_ERROR_REMOTE_DISCONNECTED);
  EXPECT_EQ(std::string(device.Query("lasterrorstring").Text()), "Remote disconnected");
  EXPECT_EQ(std::string(device.Query("LASTERRORCLASS").Text()), "500");
  EXPECT_EQ(std::string(device.Query("ONLINE").Text()), "0");
  EXPECT_EQ(std::string(device.Query("CALLERID").Text()), "<unknown>");
}

TEST_F(TcpTest, ReadStopsAtTheUntilSetOrTheLength) {
  PEER peer;
  peer.Serve([](RAWSOCKET s) {
    SendText(s, "abc;def;ghijkl");
    WaitForPeerClose(s);
  });
  TCPIPIO device;
  ASSERT_TRUE(device.MakeCall(peer.Destination().c_str()));
  struct {
    int32_t Wanted;
    const char* Until;
    const char* Expected;
  } reads[] = {{100, ";", "abc;"}, {100, ";,", "def;"}, {3, ";", "ghi"}, {100, nullptr, "jkl"}};
  for (const auto& read : reads) {
    char bytes[100];
    int32_t length = read.Wanted;
    EXPECT_TRUE(device.Read(bytes, &length, 300, read.Until));
    EXPECT_EQ(std::string(bytes, size_t(length)), read.Expected);
  }
  device.DropCall();
  peer.Join();
}

TEST_F(TcpTest, NoListenerFailsQuicklyWithNoResponse) {
  const int port = UnusedPort();
  TCPIPIO device;
  device.SetConnectTimeout(20000);
  const std::string destination = "127.0.0.1:" + std::to_string(port);
  EXPECT_FALSE(device.MakeCall(destination.c_str()));
  EXPECT_EQ(device.GetLastError(), TCPIPIO_ERROR_NO_RESPONSE);
  // The refusal itself, not the connect timeout, ended the call.
  EXPECT_NE(std::string(device.Query("WSALASTERRORSTRING").Text()), TCP::GetLastErrorString(10060).Text());
  const std::string text = device.Query("LASTERRORSTRING").Text();
  EXPECT_EQ(text.rfind("No response. (", 0), 0u) << text;
  EXPECT_GT(text.size(), std::string("No response. ()").size()) << text;
  EXPECT_EQ(text.back(), ')');
  EXPECT_EQ(std::string(device.Query("LASTERRORCLASS").Text()), "400");
  EXPECT_FALSE(device.DevIsConnected());
}

TEST_F(TcpTest, ResolvesHostsServicesAndDottedAddresses) {
  TCPIPIO keepsSocketsStarted;
  struct {
    const char* Destination;
    bool Found;
    int Port;
    const char* Address;
  } cases[] = {
      {"localhost:2525", true, 2525, "127.0.0.1"},
      {"127.000.000.001:25", true, 25, "127.0.0.1"},  // leading zeros are decimal, not octal
      {"010.001.002.003:1", true, 1, "10.1.2.3"},
      {"127.0.0.1", true, 23, "127.0.0.1"},  // no service: telnet's port
      {"  *#:127.0.0.1 110", true, 110, "127.0.0.1"},  // leading junk, blank before the service
      {"localhost:smtp", true, 25, "127.0.0.1"},
      {"127.0.0.1:no-such-service", false, 0, "0.0.0.0"},
      {"no-such-host.invalid:25", false, 25, "0.0.0.0"},
      {"no-such-host.invalid:smtp", false, 25, "0.0.0.0"},  // the port still comes from the service
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Destination);
    STRING name;
    STRING error;
    int port = -1;
    uint32_t address = 0xFFFFFFFFu;
    const std::unique_ptr<HOSTRECORD> record = TCPIPIO::Resolv(test.Destination, &name, &port, &address, &error, true);
    EXPECT_EQ(record != nullptr, test.Found) << error.Text();
    EXPECT_EQ(port, test.Port);
    in_addr in;
    in.s_addr = address;
    EXPECT_STREQ(inet_ntoa(in), test.Address);
    if (record) {
      EXPECT_EQ(record->AddressType, 2);
      EXPECT_EQ(record->AddressLength, 4);
      EXPECT_GE(record->AddressCount, 1);
    } else {
      EXPECT_TRUE(error.NotEmpty());
    }
  }
}

TEST_F(TcpTest, ConnectsByNameAndByAddressWithLeadingZeros) {
  for (const char* host : {"localhost", "127.000.000.001", "127.0.0.01"}) {
    SCOPED_TRACE(host);
    PEER peer;
    peer.Serve([](RAWSOCKET s) { SendText(s, "hello\n"); });
    TCPIPIO device;
    ASSERT_TRUE(device.MakeCall(peer.Destination(host).c_str())) << device.LastErrorString().Text();
    char line[32];
    EXPECT_TRUE(TCP::ReadLine(&device, line, sizeof(line), 3000));
    EXPECT_STREQ(line, "hello");
  }
}

TEST_F(TcpTest, UnknownHostOrServiceFailsWithHostNotFound) {
  for (const char* destination : {"no-such-host.invalid:25", "127.0.0.1:no-such-service"}) {
    SCOPED_TRACE(destination);
    TCPIPIO device;
    EXPECT_FALSE(device.MakeCall(destination));
    EXPECT_EQ(device.GetLastError(), TCPIPIO_ERROR_HOST_NOT_FOUND);
    const std::string text = device.LastErrorString().Text();
    EXPECT_EQ(text.rfind("Host not found. (", 0), 0u) << text;
    EXPECT_EQ(std::string(device.Query("WSALASTERRORSTRING").Text()),
              text.substr(17, text.size() - 18));
    EXPECT_EQ(std::string(device.Query("LASTERRORCLASS").Text()), "500");
  }
}

TEST_F(TcpTest, DropCallLeavesTheDeviceIdleAndReusable) {
  TCPIPIO device;
  EXPECT_TRUE(device.DropCall());  // idle already: nothing to do
  for (const char* greeting : {"first\r\n", "second\r\n"}) {
    PEER peer;
    std::string sent;
    peer.Serve([&](RAWSOCKET s) {
      SendText(s, greeting);
      sent = ReceiveLine(s);
      WaitForPeerClose(s);
    });
    ASSERT_TRUE(device.MakeCall(peer.Destination().c_str()));
    char line[32];
    ASSERT_TRUE(TCP::WriteCmd(&device, "HI", line, sizeof(line), 3000));
    EXPECT_EQ(std::string(line) + "\r\n", greeting);
    EXPECT_TRUE(device.DropCall());
    EXPECT_FALSE(device.DevIsConnected());
    EXPECT_EQ(std::string(device.Query("ONLINE").Text()), "0");
    EXPECT_EQ(std::string(device.Query("CALLERID").Text()), "<unknown>");
    EXPECT_EQ(device.GetLastError(), 0);
    peer.Join();  // the peer saw the close
    EXPECT_EQ(sent, "HI\r\n");
  }
  // Idle again: reads and writes fail without touching a socket.
  char bytes[4];
  int32_t length = sizeof(bytes);
  EXPECT_FALSE(device.Read(bytes, &length, 100));
  EXPECT_FALSE(device.Write("x"));
}

// A line that came with the one read but was never read belongs to the old
// call: the next call starts with its own peer's first line.
TEST_F(TcpTest, DropCallDiscardsWhatTheCallLeftUnread) {
  TCPIPIO device;
  for (const char* greeting : {"first\r\n", "second\r\n"}) {
    PEER peer;
    peer.Serve([&](RAWSOCKET s) {
      SendText(s, std::string(greeting) + "unread\r\n");
      WaitForPeerClose(s);
    });
    ASSERT_TRUE(device.MakeCall(peer.Destination().c_str()));
    char line[32];
    // Both lines are there before the read, so it takes them from the socket together.
    for (int attempt = 0; attempt < 200 && device.NumAvail() < int32_t(std::strlen(greeting) + 8); ++attempt)
      OSYS::Sleep(10);
    ASSERT_TRUE(TCP::ReadLine(&device, line, sizeof(line), 3000));
    EXPECT_EQ(std::string(line) + "\r\n", greeting);
    EXPECT_TRUE(device.DropCall());
    EXPECT_EQ(device.NumAvail(), 0);
    int32_t length = sizeof(line);
    EXPECT_FALSE(device.Read(line, &length, 100));
    peer.Join();
  }
}

TEST_F(TcpTest, AcceptsCallsOnTheOwnIdsPortAndSharesTheListeningSocket) {
  const int port = UnusedPort();
  const std::string ownId = "127.0.0.1:" + std::to_string(port);
  TCPIPIO first(ownId.c_str());
  TCPIPIO second(ownId.c_str());
  EXPECT_EQ(std::string(first.Query("OWNID").Text()).empty(), false);
  bool firstAccepted = false;
  bool secondAccepted = false;
  std::thread one([&] { firstAccepted = first.AcceptCall(); });
  std::thread two([&] { secondAccepted = second.AcceptCall(); });
  // Two callers: each device takes one of them from the one listening socket.
  TCPIPIO callerA;
  TCPIPIO callerB;
  ASSERT_TRUE(CallWhenListening(callerA, port));
  ASSERT_TRUE(CallWhenListening(callerB, port));
  one.join();
  two.join();
  ASSERT_TRUE(firstAccepted);
  ASSERT_TRUE(secondAccepted);
  EXPECT_EQ(std::string(first.Query("CALLERID").Text()), "127.0.0.1");
  ASSERT_TRUE(first.Write("ping\n"));
  ASSERT_TRUE(second.Write("pong\n"));
  char lineA[16];
  char lineB[16];
  ASSERT_TRUE(TCP::ReadLine(&callerA, lineA, sizeof(lineA), 3000));
  ASSERT_TRUE(TCP::ReadLine(&callerB, lineB, sizeof(lineB), 3000));
  EXPECT_EQ(std::string(lineA) + std::string(lineB) == "pingpong" || std::string(lineA) + lineB == "pongping", true)
      << lineA << " " << lineB;
  // The first user's drop leaves the shared socket listening; the last one's closes it.
  const std::string destination = "127.0.0.1:" + std::to_string(port);
  first.DropCall();
  TCPIPIO late;
  EXPECT_TRUE(late.MakeCall(destination.c_str()));
  late.DropCall();
  second.DropCall();
  EXPECT_FALSE(late.MakeCall(destination.c_str()));
  EXPECT_EQ(late.GetLastError(), TCPIPIO_ERROR_NO_RESPONSE);
}

TEST_F(TcpTest, DropCallFromAnotherThreadEndsAWaitingAcceptCall) {
  const int port = UnusedPort();
  TCPIPIO device(std::to_string(port).c_str());
  bool accepted = true;
  std::thread waiter([&] { accepted = device.AcceptCall(); });
  for (int i = 0; i < 400 && !device.IsAccepting(); ++i) OSYS::Sleep(25);
  ASSERT_TRUE(device.IsAccepting());
  device.DropCall();
  waiter.join();  // a hang here is the failure
  EXPECT_FALSE(accepted);
  EXPECT_EQ(device.GetLastError(), TCPIPIO_ERROR_ACCEPT_FAILED);
  // The port is free again: a new wait can listen on it.
  std::thread again([&] { accepted = device.AcceptCall(); });
  TCPIPIO caller;
  EXPECT_TRUE(CallWhenListening(caller, port));
  again.join();
  EXPECT_TRUE(accepted);
}

TEST_F(TcpTest, DataCallbackReceivesBytesThroughTheReaderThread) {
  PEER peer;
  EVENTSEM done;
  peer.Serve([&](RAWSOCKET s) {
    SendText(s, "streamed");
    done.Wait(10000);
  });
  struct COLLECTED {
    std::string Bytes;
    EVENTSEM Complete;
  } collected;
  TCPIPIO device;
  ASSERT_TRUE(device.MakeCall(peer.Destination().c_str()));
  ASSERT_TRUE(device.SetDataCallback(
      [](intptr_t datum, const void* bytes, int32_t length) {
        COLLECTED* target = reinterpret_cast<COLLECTED*>(datum);
        target->Bytes.append(static_cast<const char*>(bytes), size_t(length));
        if (target->Bytes.size() >= 8) target->Complete.Set();
      },
      reinterpret_cast<intptr_t>(&collected)));
  EXPECT_TRUE(device.HasDaemon());
  EXPECT_TRUE(collected.Complete.Wait(10000));
  EXPECT_EQ(collected.Bytes, "streamed");
  done.Set();
  device.DropCall();
  device.KillDaemon(false);
  EXPECT_FALSE(device.HasDaemon());
}

TEST_F(TcpTest, QueryErrorTextsAndOwnIdForms) {
  TCPIPIO device("10.0.0.1:2500");
  // "address:port" is kept as "port[address]".
  EXPECT_EQ(std::string(device.BASEIO::Query("OWNID").Text()), "2500[10.0.0.1]");
  EXPECT_EQ(std::string(device.BASEIO::Query("DEVICENAME").Text()), "BASEIO");
  EXPECT_EQ(std::string(device.BASEIO::Query("nonsense").Text()), "BASEIO::BAD-REQUEST");
  EXPECT_EQ(std::string(device.Query("SOCKET").Text()), "-1");
  EXPECT_EQ(std::string(device.Query("LASTERROR").Text()), "0");
  char host[256] = {0};
  gethostname(host, sizeof(host) - 1);
  EXPECT_EQ(std::string(device.Query("OWNID").Text()), host);
}

TEST_F(TcpTest, WriteFailsAfterThePeerHasGone) {
  PEER peer;
  peer.Serve([](RAWSOCKET) {});
  TCPIPIO device;
  ASSERT_TRUE(device.MakeCall(peer.Destination().c_str()));
  peer.Join();
  // The first writes may still be taken; a reset connection fails within a few.
  bool failed = false;
  for (int i = 0; i < 50 && !failed; ++i) {
    failed = !device.Write("data that nobody reads\r\n");
    OSYS::Sleep(20);
  }
  EXPECT_TRUE(failed);
  EXPECT_FALSE(device.DevIsConnected());
  EXPECT_TRUE(std::string(device.Query("WSALASTERRORSTRING").Text()).size() > 0);
}

}  // namespace
