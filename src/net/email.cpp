// EMAIL: composing the message. Texts go in as they are: no header or
// transfer encoding and no line folding.
#include "net/email.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

#include "base/arvex.h"

const char* const EMAIL_MAKER_DOMAIN = "arvex-software.example";

namespace {

const char* const MIME_BOUNDARY = "----=_Arvex_Mime_Part_08154711";
const char* const CRLF = "\r\n";

int ZoneMinutes(int bias, int daylightBias, bool daylight) { return bias + (daylight ? daylightBias : 0); }

}  // namespace

EMAIL::EMAIL(const char* sender, const char* receiver, const char* subject, const char* body, const char* smtpHost)
    : Sender(sender), Subject(subject), SmtpHost(smtpHost), Body(body), MimeParts(64), Receivers(64) {
  Logit("EMAIL::Sender %s\n", NullText(sender, "sender"));
  Logit("EMAIL::Receiver %s\n", NullText(receiver, "receiver"));
  Logit("EMAIL::Subject %s\n", NullText(subject, "subject"));
  Logit("EMAIL::SmtpHost %s\n", NullText(smtpHost, "smtpHost"));
  STRING to(receiver);
  to.Strip('B', " ");
  Receivers.Add(to);
  Sender.Strip('B', " ");
  SmtpHost.Strip('B', " ");
  if (Sender.IsEmpty()) {
    Sender = STRING("anonymous@") || EMAIL_MAKER_DOMAIN;
    Sender.ToLower();
  }
}

STRING EMAIL::FormatDate(const struct tm& local, int bias, int daylightBias, bool daylight) {
  static const char* const DAYS[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Not strftime: %a and %b follow the C locale, and mail wants English.
  const int zone = ZoneMinutes(bias, daylightBias, daylight);
  STRING date;
  date.Format("%s, %02d %s %d %02d:%02d:%02d %c%02d%02d", DAYS[((local.tm_wday % 7) + 7) % 7], local.tm_mday,
              MONTHS[((local.tm_mon % 12) + 12) % 12], local.tm_year + 1900, local.tm_hour, local.tm_min,
              local.tm_sec, zone < 0 ? '+' : '-', std::abs(zone) / 60, std::abs(zone % 60));
  return date;
}

MAILCLOCK EMAIL::SystemClock() {
  MAILCLOCK clock = {};
  const time_t now = time(nullptr);
#ifdef _WIN32
  TIME_ZONE_INFORMATION tz = {};
  const DWORD zoneId = GetTimeZoneInformation(&tz);
  clock.Local = *localtime(&now);
  clock.Bias = int(tz.Bias);
  clock.DaylightBias = int(tz.DaylightBias);
  clock.Daylight = zoneId == TIME_ZONE_ID_DAYLIGHT;
#else
  localtime_r(&now, &clock.Local);
  // The offset already includes daylight saving time.
  clock.Bias = int(-clock.Local.tm_gmtoff / 60);
#endif
  return clock;
}

STRING EMAIL::OneLine(const STRING& text) {
  STRING line(text.Text());
  line.Replace("\r", " ", true);
  line.Replace("\n", " ", true);
  return line;
}

STRING EMAIL::CreateMailString() {
  const MAILCLOCK clock = Clock ? Clock() : SystemClock();
  Logit("EMAIL::CreateMailString zone=%d, tz.Bias= %d, tz.DaylightBias= %d\n",
        ZoneMinutes(clock.Bias, clock.DaylightBias, clock.Daylight), clock.Bias, clock.DaylightBias);
  const STRING date = FormatDate(clock.Local, clock.Bias, clock.DaylightBias, clock.Daylight);
  Logit("EMAIL::CreateMailString datebuf= %s\n", date.Text());

  STRING mail;
  mail.Make(0, "");
  if (SenderName.IsEmpty()) mail.Append("From: ").Append(OneLine(Sender)).Append(CRLF);
  else
    mail.Append("From: \"").Append(OneLine(SenderName)).Append("\" <").Append(OneLine(Sender)).Append(">").Append(CRLF);
  mail.Append("To: ");
  for (int i = 0; i < Receivers.NumItems(); ++i) {
    if (i) mail.Append(", ");
    mail.Append(OneLine(Receivers[i]));
  }
  mail.Append(CRLF);
  mail.Append("Date: ").Append(date).Append(CRLF);
  mail.Append("Subject: ").Append(OneLine(Subject)).Append(CRLF);

  const bool multipart = MimeParts.NumItems() > 0;
  STRING boundary(MIME_BOUNDARY);
  if (multipart) {
    for (bool clash = true; clash;) {
      clash = false;
      // The text body counts too: a line "--<boundary>" in it would end the text part.
      clash = Body.Find(boundary.Text());
      for (int i = 0; i < MimeParts.NumItems() && !clash; ++i) clash = MimeParts[i].Find(boundary.Text());
      if (clash) boundary.Append("$");
    }
    Assert(boundary.Length() < 64, "boundary.Length()<64", "email", 381);
    mail.Append("Content-Type: multipart/mixed; boundary=\"").Append(boundary).Append("\"").Append(CRLF);
    mail.Append("MIME-Version: 1.0").Append(CRLF);
    mail.Append(CRLF);
    mail.Append("This is a multi-part MIME message").Append(CRLF);
    mail.Append("Please use a MIME compliant mail").Append(CRLF);
    mail.Append(" reader to display this message.").Append(CRLF);
    mail.Append(CRLF);
    mail.Append("--").Append(boundary).Append(CRLF);
    mail.Append("Content-Type: text/plain").Append(CRLF);
  }
  mail.Append(CRLF);

  // Every element between line feeds counts, empty ones and the last included.
  if (Body.NotNull()) {
    const char* text = Body.Text();
    const int length = Body.Length();
    for (int start = 0; start <= length;) {
      int end = start;
      while (end < length && text[end] != '\n') ++end;
      STRING line;
      line.Make(end - start, text + start);
      line.Strip('R', " \t");
      line.Strip('B', "\r\n");
      line.Replace("\r", " ", true);
      // A lone period would end the SMTP data.
      if (line == ".") line = ". ";
      mail.Append(line).Append(CRLF);
      start = end + 1;
    }
  }
  mail.Append(CRLF);

  if (multipart) {
    for (int i = 0; i < MimeParts.NumItems(); ++i)
      mail.Append("--").Append(boundary).Append(CRLF).Append(MimeParts[i]).Append(CRLF);
    mail.Append("--").Append(boundary).Append("--").Append(CRLF).Append(CRLF);
  }
  return mail;
}
