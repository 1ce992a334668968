// EMAIL: a plain-text Internet mail for one SMTP server, as the uninstall
// feedback sends it. Composing is in email.cpp, the SMTP delivery in smtp.cpp.
#pragma once

#include <ctime>

#include "base/stringarray.h"
#include "base/strings.h"

// The maker's mail domain: the anonymous sender's address ends in it.
extern const char* const EMAIL_MAKER_DOMAIN;

class BASEIO;

// The moment a mail is dated with: the local time and the zone as Windows
// gives it (bias = UTC minus local time, in minutes).
struct MAILCLOCK {
  struct tm Local;
  int Bias;
  int DaylightBias;
  bool Daylight;  // daylight saving time in effect: DaylightBias counts
};

class EMAIL {
 public:
  STRING Sender;  // "anonymous" in any letter case: an anonymous sender
  STRING SenderName;
  STRING Subject;
  STRING SmtpHost;  // port "smtp" unless given as "host:port"
  STRING User;
  STRING Password;  // never logged
  STRING GreetingDomain;
  STRING Body;  // lines separated by line feeds
  STRINGARRAY MimeParts;  // ready-formatted parts after the text
  STRINGARRAY Receivers;
  int Sent = 0;  // set by the mail window after a successful send
  int AllowCramMd5 = 0;
  // Where CreateMailString takes its date from; tests put a fixed one here.
  MAILCLOCK (*Clock)() = &EMAIL::SystemClock;

  EMAIL(const char* sender, const char* receiver, const char* subject, const char* body, const char* smtpHost);

  // The complete message, headers and body, every line ending in CR LF.
  STRING CreateMailString();

  // Delivers message to SmtpHost; 1 when the server accepted it. result (size
  // bytes) always gets a text: the last reply line or what went wrong.
  // timeout: ms to wait for each reply.
  int SendMail(const STRING& message, char* result, int size, int timeout);
  // The same dialogue, QUIT included, over a device already connected to the
  // server; the call stays up for the caller to drop. Result texts as SendMail's.
  int Deliver(BASEIO& device, const STRING& message, char* result, int size, int timeout);
  // Composes and delivers with 15 s per reply; result holds at least 256 bytes.
  int Send(char* result);

  // "Tue, 04 Jun 2024 14:05:09 +0200": English names whatever the locale.
  static STRING FormatDate(const struct tm& local, int bias, int daylightBias, bool daylight);
  // A text for one header or command line: its CRs and LFs become blanks, so
  // a value can neither start a header of its own nor send a command.
  static STRING OneLine(const STRING& text);
  static MAILCLOCK SystemClock();
};
