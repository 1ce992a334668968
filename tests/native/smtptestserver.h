// A real SMTP server for the mail tests: tests/smtpserver/smtpserver.py, an
// aiosmtpd server run by the host's /usr/bin/python3. Works natively and from
// Windows programs under Wine (drive Z: is the host's root). The server and
// the test talk only through files in a folder: the port it listens on, one
// file per received mail, and the stop request.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// One mail as the server received and parsed it.
struct RECEIVEDMAIL {
  std::string GreetingVerb;  // "EHLO" or "HELO"
  std::string GreetingName;
  std::string MailFrom;  // empty for MAIL FROM:<>
  std::vector<std::string> RcptTos;
  std::string AuthMechanism;  // "LOGIN" or "CRAM-MD5"; empty when not authenticated
  std::string AuthUser;
  bool Multipart = false;
  std::vector<std::pair<std::string, std::string>> Headers;  // as Python's email parser sees them, in order
  std::string Body;  // the text part, LF line ends
  std::string Raw;  // the data as it arrived, transparency periods removed
};

class SMTPTESTSERVER {
 public:
  // sourceDir: the source tree's root (host path), where the server script is.
#ifdef ARVEX_SOURCE_DIR
  explicit SMTPTESTSERVER(std::string sourceDir = ARVEX_SOURCE_DIR) : SourceDir(std::move(sourceDir)) {}
#else
  explicit SMTPTESTSERVER(std::string sourceDir) : SourceDir(std::move(sourceDir)) {}
#endif
  ~SMTPTESTSERVER() { Stop(); }
  SMTPTESTSERVER(const SMTPTESTSERVER&) = delete;
  SMTPTESTSERVER& operator=(const SMTPTESTSERVER&) = delete;

  // Starts a server writing into folder (an existing one of its own) and waits
  // until it listens. mode: "plain", "auth" (user and password required) or
  // "noehlo". False with the reason in Why(); Unavailable() then tells whether
  // python3 or aiosmtpd are missing on this machine.
  bool Start(const std::string& folder, const std::string& mode, const std::string& user = "",
             const std::string& password = "") {
    Stop();
    Folder = folder;
    Missing = false;
    Reason.clear();
    PortNumber = 0;
    if (Exists(File("port")) || Exists(File("stop")))
      return Fail("folder " + folder + " was used by a server before: each server needs a folder of its own");
    const std::string script = SourceDir + "/tests/smtpserver/smtpserver.py";
    if (SourceDir.empty() || !Exists(HostFile(script))) return Fail("no server script at " + script);
    if (!Exists(HostFile(PYTHON))) {
      Missing = true;
      return Fail(std::string(PYTHON) + " is missing");
    }
    std::vector<std::string> args = {PYTHON, script, HostPath(folder), mode};
    if (args[2].empty()) return Fail("no host path for " + folder + " (a Windows program runs it only under Wine)");
    if (!user.empty() || !password.empty()) {
      args.push_back(user);
      args.push_back(password);
    }
    if (!Launch(args)) return false;

    for (auto until = Clock::now() + START_TIMEOUT; Clock::now() < until;) {
      const std::string port = ReadAll(File("port"));
      if (!port.empty()) {
        PortNumber = std::atoi(port.c_str());
        if (PortNumber > 0) return true;
      }
      const bool gone = Ended();
      const std::string failed = ReadAll(File("failed"));
      if (!failed.empty()) {
        Missing = failed.rfind("unavailable:", 0) == 0;
        Stop();
        return Fail("the server did not start: " + failed);
      }
      if (gone) {
        Stop();
        return Fail("the server ended before listening; its log:\n" + Log());
      }
      std::this_thread::sleep_for(POLL);
    }
    Stop();
    return Fail("the server did not listen within " + std::to_string(START_TIMEOUT.count()) + " ms; its log:\n" + Log());
  }

  // Asks the server to end and waits for it (bounded). True when it ended.
  bool Stop() {
    if (!Running) return true;
    Running = false;
    PortNumber = 0;
    std::ofstream(File("stop")).put('\n');
    bool ended = false;
    for (auto until = Clock::now() + STOP_TIMEOUT; !ended && Clock::now() < until;) {
      ended = Ended();
      if (!ended) std::this_thread::sleep_for(POLL);
    }
#ifndef _WIN32
    // Never left behind: what does not end when asked is killed.
    if (!ended) {
      kill(Child, SIGKILL);
      waitpid(Child, nullptr, 0);
    }
    Child = -1;
#endif
    return ended;
  }

  // "127.0.0.1:<port>" while the server runs.
  std::string Host() const { return "127.0.0.1:" + std::to_string(PortNumber); }
  int Port() const { return PortNumber; }
  bool Unavailable() const { return Missing; }
  const std::string& Why() const { return Reason; }
  std::string Log() const { return ReadAll(File("server.log")); }

  // The mails received so far, in order. The server writes a mail before it
  // accepts it, so a delivery that returned has its mail here.
  std::vector<RECEIVEDMAIL> Mails() const {
    std::vector<RECEIVEDMAIL> mails;
    for (int n = 1;; ++n) {
      const std::string text = ReadAll(File("mail-" + std::to_string(n) + ".txt"));
      if (text.empty()) break;
      mails.push_back(Parse(text));
    }
    return mails;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr const char* PYTHON = "/usr/bin/python3";
  static constexpr std::chrono::milliseconds START_TIMEOUT{20000};
  static constexpr std::chrono::milliseconds STOP_TIMEOUT{10000};
  static constexpr std::chrono::milliseconds POLL{50};

  std::string File(const std::string& name) const {
    const char last = Folder.empty() ? '/' : Folder.back();
    return Folder + (last == '/' || last == '\\' ? "" : "/") + name;
  }

  bool Fail(const std::string& why) {
    Reason = why;
    return false;
  }

  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static bool Exists(const std::string& path) { return std::ifstream(path, std::ios::binary).good(); }

  static RECEIVEDMAIL Parse(const std::string& text) {
    RECEIVEDMAIL mail;
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      if (end == std::string::npos) break;
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      const size_t colon = line.find(": ");
      if (colon == std::string::npos) continue;
      const std::string key = line.substr(0, colon), value = line.substr(colon + 2);
      if (key == "body" || key == "raw") {
        // A byte count, then the bytes themselves and a line feed.
        const size_t size = std::strtoul(value.c_str(), nullptr, 10);
        (key == "body" ? mail.Body : mail.Raw) = text.substr(at, size);
        at += size + 1;
      } else if (key == "greeting") {
        const size_t blank = value.find(' ');
        mail.GreetingVerb = value.substr(0, blank);
        mail.GreetingName = blank == std::string::npos ? "" : value.substr(blank + 1);
      } else if (key == "mail_from") {
        mail.MailFrom = value;
      } else if (key == "rcpt_to") {
        mail.RcptTos.push_back(value);
      } else if (key == "auth_mechanism") {
        mail.AuthMechanism = value;
      } else if (key == "auth_user") {
        mail.AuthUser = value;
      } else if (key == "multipart") {
        mail.Multipart = value == "yes";
      } else if (key == "header") {
        const size_t split = value.find(": ");
        if (split != std::string::npos) mail.Headers.emplace_back(value.substr(0, split), value.substr(split + 2));
      }
    }
    return mail;
  }

#ifdef _WIN32
  // A host path as this program opens it: Z: is the host's root under Wine.
  static std::string HostFile(const std::string& hostPath) {
    std::string path = "Z:" + hostPath;
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }

  // The host path of a Windows path; empty outside Wine.
  static std::string HostPath(const std::string& windowsPath) {
    using UNIXNAME = char*(CDECL*)(LPCWSTR);
    auto unixName = reinterpret_cast<UNIXNAME>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName) return "";
    wchar_t wide[MAX_PATH] = {0};
    MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, MAX_PATH);
    char* name = unixName(wide);
    const std::string result = name ? name : "";
    if (name) HeapFree(GetProcessHeap(), 0, name);
    return result;
  }

  // One argument for a command line, quoted the way the C runtime splits it.
  static std::string Quoted(const std::string& arg) {
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
      backslashes = 0;
      quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
  }

  // Wine starts host programs but gives no handle to wait on: the server's
  // "stopped" file tells when it has ended.
  bool Launch(const std::vector<std::string>& args) {
    std::string command;
    for (const std::string& arg : args) command += (command.empty() ? "" : " ") + Quoted(arg);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(HostFile(PYTHON).c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
      return Fail(std::string(PYTHON) + " did not start: error " + std::to_string(GetLastError()));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    Running = true;
    return true;
  }

  bool Ended() { return Exists(File("stopped")); }
#else
  static std::string HostFile(const std::string& hostPath) { return hostPath; }
  static std::string HostPath(const std::string& path) { return path; }

  bool Launch(const std::vector<std::string>& args) {
    // Whatever the script prints before it opens its own log goes there too.
    const std::string log = File("server.log");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, PYTHON, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return Fail(std::string(PYTHON) + " did not start: error " + std::to_string(error));
    Child = pid;
    Running = true;
    return true;
  }

  bool Ended() {
    if (Child <= 0) return true;
    int status = 0;
    if (waitpid(Child, &status, WNOHANG) != Child) return false;
    Child = -1;
    return true;
  }

  pid_t Child = -1;
#endif

  std::string SourceDir;
  std::string Folder;
  std::string Reason;
  int PortNumber = 0;
  bool Missing = false;
  bool Running = false;
};
