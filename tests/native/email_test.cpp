// EMAIL composition: the date and its zone, the headers, the body line rules,
// the multipart layout with its boundary, and the constructor's defaults and
// log lines (no password among them).
#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "base/arvex.h"
#include "net/email.h"
#include "testfiles.h"

namespace {

// Tuesday, 4 June 2024, 14:05:09 local time.
struct tm FixedLocal() {
  // Zero-initialising leaves tm_isdst, tm_yday and the other fields at zero, and only the fields
  // the date shows are set. tm_year counts from 1900 and tm_mon from 0, so 124 and 5 mean 2024 and
  // June.
  struct tm local = {};
  local.tm_year = 2024 - 1900;
  local.tm_mon = 5;
  local.tm_mday = 4;
  // The weekday is set by hand, not derived from the date. Counting Sunday as 0, 2 is Tuesday,
  // matching the days table in the locale test.
  local.tm_wday = 2;
  local.tm_hour = 14;
  local.tm_min = 5;
  local.tm_sec = 9;
  return local;
}

// Central European summer time.
MAILCLOCK FixedClock() { return MAILCLOCK{FixedLocal(), -60, -60, true}; }
// The zone follows from the fixed clock's biases. In summer, Bias -60 plus DaylightBias -60 gives
// -120 minutes. A bias counts from local time to UTC, so the printed sign is the opposite: +0200.
const char FIXED_DATE[] = "Tue, 04 Jun 2024 14:05:09 +0200";

// Converts the library's STRING to std::string so EXPECT_EQ can compare it and print it on
// failure.
std::string Text(const STRING& s) { return testfiles::Bytes(s); }

// A mail from joe to bob dated with the fixed clock.
struct MAIL : EMAIL {
  // The default one-word body lets the header tests expect the fixed tail CR LF, Hello, CR LF, CR
  // LF.
  explicit MAIL(const char* body = "Hello")
      : EMAIL("joe@example.org", "bob@example.com", "Greetings", body, "smtp.example.com") {
    // Replacing the clock after construction dates every mail with FIXED_DATE instead of the
    // current time. Without this, the date comes from the system clock, as the default-dating test
    // shows.
    Clock = &FixedClock;
  }
};

// What follows the first empty line: the body and whatever comes after it.
std::string AfterHeaders(const std::string& mail) {
  // The headers end at the first CR LF CR LF, and +4 skips those four bytes. A mail without an
  // empty line gives an empty string, which no expected body equals.
  const size_t end = mail.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : mail.substr(end + 4);
}

// Fails on a CR or LF that is not part of a CR LF, and on a missing last line end.
::testing::AssertionResult OnlyCrLfLineEnds(const std::string& mail) {
  // Scans byte by byte. The extra ++i consumes a CR LF pair whole, so only a lone CR or LF is
  // reported, together with its offset.
  for (size_t i = 0; i < mail.size(); ++i) {
    const bool crlf = mail[i] == '\r' && i + 1 < mail.size() && mail[i + 1] == '\n';
    if (crlf) ++i;
    else if (mail[i] == '\r' || mail[i] == '\n')
      return ::testing::AssertionFailure() << "bare " << (mail[i] == '\r' ? "CR" : "LF") << " at " << i;
  }
  // The size test runs first, so compare never gets a start before the string. An empty or
  // one-byte mail fails here.
  if (mail.size() < 2 || mail.compare(mail.size() - 2, 2, "\r\n") != 0)
    return ::testing::AssertionFailure() << "no CR LF at the end";
  return ::testing::AssertionSuccess();
}

// The offset's sign is the reverse of the bias. Bias -330 gives +0530. Bias 300 plus DaylightBias
// -60 in summer gives 240 minutes, so -0400.
TEST(EmailDate, ZoneFromBiasAndDaylightBias) {
  const struct {
    int Bias;
    int DaylightBias;
    bool Daylight;
    const char* Zone;
  } cases[] = {
      {-60, -60, true, "+0200"},   // Central European summer time
      {-60, -60, false, "+0100"},  // the daylight bias counts only in summer
      {-330, 0, false, "+0530"},   // India
      {-345, 0, false, "+0545"},   // Nepal
      {0, 0, false, "-0000"},      // an offset of zero takes the minus sign
      {0, -60, true, "+0100"},     // British summer time
      {300, -60, false, "-0500"},  // US Eastern winter
      {300, -60, true, "-0400"},   // US Eastern summer
      {210, -60, false, "-0330"},  // Newfoundland
      {-720, 0, false, "+1200"},
  };
  // Every case formats the same local time, so only the five zone characters can differ.
  for (const auto& c : cases)
    EXPECT_EQ(Text(EMAIL::FormatDate(FixedLocal(), c.Bias, c.DaylightBias, c.Daylight)),
              std::string("Tue, 04 Jun 2024 14:05:09 ") + c.Zone)
        << "bias " << c.Bias << ", daylight bias " << c.DaylightBias << (c.Daylight ? ", summer" : "");
}

TEST(EmailDate, EnglishNamesWhateverTheLocale) {
  // The current locale's name is copied before any change, because the next setlocale call may
  // overwrite the text the returned pointer shows. The copy is used to put the locale back at the
  // end.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  // Whichever of these exists makes strftime's %a and %b non-English.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "German_Germany.1252", "German"})
    if (std::setlocale(LC_ALL, name)) break;
  // If none of the locales exists, the test still runs, under the locale already in effect.
  const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  struct tm local = FixedLocal();
  // Day 1 at midnight keeps every other field fixed. The weekday cycles through all seven names
  // while the month goes through all twelve, so every name is checked once.
  local.tm_mday = 1;
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  for (int i = 0; i < 12; ++i) {
    local.tm_wday = i % 7;
    local.tm_mon = i;
    EXPECT_EQ(Text(EMAIL::FormatDate(local, 0, 0, false)),
              std::string(days[i % 7]) + ", 01 " + months[i] + " 2024 00:00:00 -0000");
  }
  std::setlocale(LC_ALL, saved.c_str());
}

#ifndef _WIN32
// Natively the zone comes from the C library's offset, daylight saving included.
TEST(EmailDate, SystemClockFollowsTheTimeZone) {
  // POSIX TZ strings give the offset west of Greenwich. IST-5:30 lies east and prints +0530, and
  // XST5 lies west and prints -0500. None of them names a daylight rule.
  const struct {
    const char* Tz;
    const char* Zone;
  } cases[] = {{"UTC0", "-0000"}, {"IST-5:30", "+0530"}, {"XST5", "-0500"}, {"XST-12:45", "+1245"}};
  for (const auto& c : cases) {
    {
      testfiles::ScopedEnv tz("TZ", c.Tz);
      // tzset makes the C library reread TZ before SystemClock reads the local time and its
      // offset.
      tzset();
      const MAILCLOCK clock = EMAIL::SystemClock();
      const std::string date = Text(EMAIL::FormatDate(clock.Local, clock.Bias, clock.DaylightBias, clock.Daylight));
      // Only the last five characters, the zone, are compared, because the time itself is the
      // current one.
      EXPECT_EQ(date.substr(date.size() - 5), c.Zone) << c.Tz << ": " << date;
    }
    // ScopedEnv has put TZ back at the end of the inner block. tzset runs again so that later code
    // sees the restored zone, not the last case's.
    tzset();
  }
}
#endif

// Without a replaced clock the date is the current one, so a pattern checks its form: English
// names, a two-digit day, a year from 2000 to 2099, and a signed four-digit zone.
TEST(EmailDate, MailIsDatedByTheSystemClockByDefault) {
  EMAIL mail("joe@example.org", "bob@example.com", "s", "b", "h");
  const std::string text = Text(mail.CreateMailString());
  static const std::regex date(
      "\r\nDate: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-3][0-9] (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
      "20[0-9]{2} [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [+-][0-9]{4}\r\n");
  EXPECT_TRUE(std::regex_search(text, date)) << text;
}

TEST(EmailHeaders, FromToDateSubject) {
  const struct {
    const char* SenderName;
    std::vector<const char*> MoreReceivers;
    const char* Subject;
    const char* Headers;
  } cases[] = {
      {"", {}, "Greetings",
       "From: joe@example.org\r\nTo: bob@example.com\r\nDate: Tue, 04 Jun 2024 14:05:09 +0200\r\n"
       "Subject: Greetings\r\n"},
      {"Joe Smith", {}, "Greetings",
       "From: \"Joe Smith\" <joe@example.org>\r\nTo: bob@example.com\r\n"
       "Date: Tue, 04 Jun 2024 14:05:09 +0200\r\nSubject: Greetings\r\n"},
      {"", {"ann@example.net"}, "Greetings",
       "From: joe@example.org\r\nTo: bob@example.com, ann@example.net\r\n"
       "Date: Tue, 04 Jun 2024 14:05:09 +0200\r\nSubject: Greetings\r\n"},
      {"Joe", {"ann@example.net", "cy@example.net"}, "",
       "From: \"Joe\" <joe@example.org>\r\nTo: bob@example.com, ann@example.net, cy@example.net\r\n"
       "Date: Tue, 04 Jun 2024 14:05:09 +0200\r\nSubject: \r\n"},
      // Line breaks in a value cannot start headers of their own (or end the headers).
      {"Joe\r\nBcc: eve@example.net", {"ann@example.net\nX-Spam: no"}, "Hi\r\n\r\nInjected body",
       "From: \"Joe  Bcc: eve@example.net\" <joe@example.org>\r\nTo: bob@example.com, ann@example.net X-Spam: no\r\n"
       "Date: Tue, 04 Jun 2024 14:05:09 +0200\r\nSubject: Hi    Injected body\r\n"},
  };
  for (const auto& c : cases) {
    // A fresh MAIL for each case, since Receivers grows with every Add.
    MAIL mail;
    mail.SenderName = c.SenderName;
    // Extra receivers follow the constructor's receiver in the To header, joined by a comma and a
    // blank. A non-empty SenderName is quoted, and the address goes in angle brackets.
    for (const char* receiver : c.MoreReceivers) mail.Receivers.Add(receiver);
    // Each CR or LF in a value becomes one blank. CR LF gives the two blanks in "Joe  Bcc", and CR
    // LF CR LF in the subject gives four.
    mail.Subject = c.Subject;
    // Without MIME parts the headers end at the first empty line.
    EXPECT_EQ(Text(mail.CreateMailString()), std::string(c.Headers) + "\r\nHello\r\n\r\n");
  }
}

TEST(EmailBody, LineRules) {
  // The cases show these rules. LF becomes CR LF, and blanks and tabs at a line's end are dropped.
  // A lone CR becomes a blank, but disappears at the very start or end. A line left as a single
  // dot keeps a trailing blank, since a lone dot ends SMTP data. The body always ends with CR LF
  // and an empty line.
  const struct {
    const char* Body;
    const char* Expected;  // what follows the headers' empty line
  } cases[] = {
      {"Hello", "Hello\r\n\r\n"},
      {"first\nsecond", "first\r\nsecond\r\n\r\n"},
      {"blanks   \ntabs\t\t\nmixed \t \t\n", "blanks\r\ntabs\r\nmixed\r\n\r\n\r\n"},
      {"  leading blanks stay", "  leading blanks stay\r\n\r\n"},
      {"a\rb\nc\r\rd", "a b\r\nc  d\r\n\r\n"},
      {"crlf\r\nlines\r\n", "crlf\r\nlines\r\n\r\n\r\n"},
      {"\rstart\r", "start\r\n\r\n"},
      {".\n..\n . \n.\t\n.\r", ". \r\n..\r\n .\r\n. \r\n. \r\n\r\n"},
      {"a\n\n\nb", "a\r\n\r\n\r\nb\r\n\r\n"},
      {"", "\r\n\r\n"},
      {"\n", "\r\n\r\n\r\n"},
      // Blanks before a CR stay: the CR goes only after the trailing blanks.
      {"x \r\ny", "x \r\ny\r\n\r\n"},
  };
  for (const auto& c : cases) {
    MAIL mail(c.Body);
    const std::string text = Text(mail.CreateMailString());
    EXPECT_EQ(AfterHeaders(text), c.Expected) << '"' << c.Body << '"';
    // Each mail is checked for stray CR or LF anywhere, headers included, as well as for its exact
    // body.
    EXPECT_TRUE(OnlyCrLfLineEnds(text)) << '"' << c.Body << '"';
  }
}

// With MIME parts, the headers gain a multipart Content-Type and MIME-Version. Then come a
// preamble for non-MIME readers, the body as a text/plain part, each part followed by CR LF, and
// the closing boundary with two trailing dashes.
TEST(EmailMultipart, OnePartByteExact) {
  MAIL mail("Hello\nBye");
  // The part's text, its own headers included, goes into the mail unchanged.
  mail.MimeParts.Add("Content-Type: text/plain; name=\"a.txt\"\r\n\r\nattached");
  EXPECT_EQ(Text(mail.CreateMailString()),
            "From: joe@example.org\r\n"
            "To: bob@example.com\r\n"
            "Date: Tue, 04 Jun 2024 14:05:09 +0200\r\n"
            "Subject: Greetings\r\n"
            "Content-Type: multipart/mixed; boundary=\"----=_Arvex_Mime_Part_08154711\"\r\n"
            "MIME-Version: 1.0\r\n"
            "\r\n"
            "This is a multi-part MIME message\r\n"
            "Please use a MIME compliant mail\r\n"
            " reader to display this message.\r\n"
            "\r\n"
            "------=_Arvex_Mime_Part_08154711\r\n"
            "Content-Type: text/plain\r\n"
            "\r\n"
            "Hello\r\n"
            "Bye\r\n"
            "\r\n"
            "------=_Arvex_Mime_Part_08154711\r\n"
            "Content-Type: text/plain; name=\"a.txt\"\r\n\r\nattached\r\n"
            "------=_Arvex_Mime_Part_08154711--\r\n"
            "\r\n");
}

class EmailBoundary : public testfiles::TempCurrentDirTest {};

TEST_F(EmailBoundary, GrowsWhileAPartContainsIt) {
  const std::string base = "----=_Arvex_Mime_Part_08154711";
  const struct {
    std::vector<std::string> Parts;
    std::string Boundary;
  } cases[] = {
      {{"no clash"}, base},
      {{"x" + base + "x"}, base + "$"},
      {{"--" + base + "$$--"}, base + "$$$"},
      {{"first", "second " + base}, base + "$"},
      {{base + "$", base}, base + "$$"},  // a later part still clashes with the grown boundary
      {{"----=_arvex_mime_part_08154711"}, base},  // case-sensitive
      {{base + std::string(32, '$')}, base + std::string(33, '$')},  // 63 characters
  };
  // Whenever any part contains the boundary, it grows by one '$' and the search starts again. In
  // the fifth case, both parts contain base, and base$ is still in the first part, so the boundary
  // becomes base$$. The search is case-sensitive.
  for (const auto& c : cases) {
    const testfiles::Reports reports;
    MAIL mail;
    for (const std::string& part : c.Parts) mail.MimeParts.Add(part.c_str());
    const std::string text = Text(mail.CreateMailString());
    // The grown boundary must be the same in the header, before the text part and in the closing
    // line.
    EXPECT_NE(text.find("boundary=\"" + c.Boundary + "\"\r\n"), std::string::npos) << c.Boundary << "\n" << text;
    EXPECT_NE(text.find("\r\n--" + c.Boundary + "\r\nContent-Type: text/plain\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n--" + c.Boundary + "--\r\n\r\n"), std::string::npos) << text;
    // Even the 63-character boundary raises no failed library assertion.
    EXPECT_EQ(reports.Count(), 0) << c.Boundary;
  }
}

// A body line "--<boundary>" would end the text part early: the body counts too.
TEST_F(EmailBoundary, GrowsWhenTheBodyContainsIt) {
  const std::string base = "----=_Arvex_Mime_Part_08154711";
  // Only the body clashes here, not the part, yet the boundary still grows by one '$'.
  MAIL mail(("quoted:\n--" + base + "\nend").c_str());
  mail.MimeParts.Add("a part");
  const std::string text = Text(mail.CreateMailString());
  EXPECT_NE(text.find("boundary=\"" + base + "$\"\r\n"), std::string::npos) << text;
}

TEST_F(EmailBoundary, SixtyFourCharactersFailTheAssertion) {
  const testfiles::Reports reports;
  MAIL mail;
  // The part is 30 characters of base plus 33 '$'. Avoiding it makes the boundary base plus 34
  // '$', 64 characters, which breaks the length limit and raises exactly one report.
  mail.MimeParts.Add((std::string("----=_Arvex_Mime_Part_08154711") + std::string(33, '$')).c_str());
  mail.CreateMailString();
  ASSERT_EQ(reports.Count(), 1);
  EXPECT_NE(reports.LastDetails().find("boundary.Length()<64"), std::string::npos) << reports.LastDetails();
  EXPECT_NE(reports.LastDetails().find("381"), std::string::npos) << reports.LastDetails();
}

// Sender, receiver and host are trimmed at both ends. An empty, blank-only or null sender becomes
// anonymous@ followed by EMAIL_MAKER_DOMAIN. Subject and body keep their blanks.
TEST(EmailConstructor, TrimsAndDefaultsTheSender) {
  const std::string anonymous = "anonymous@arvex-software.example";
  const struct {
    const char* Sender;
    const char* Receiver;
    const char* Host;
    std::string ExpectedSender;
    const char* ExpectedReceiver;
    const char* ExpectedHost;
  } cases[] = {
      {"joe@example.org", "bob@example.com", "smtp.example.com", "joe@example.org", "bob@example.com",
       "smtp.example.com"},
      {"  joe@example.org  ", " bob@example.com ", "  smtp.example.com ", "joe@example.org", "bob@example.com",
       "smtp.example.com"},
      {"", "bob@example.com", "h", anonymous, "bob@example.com", "h"},
      {"    ", "bob@example.com", "h", anonymous, "bob@example.com", "h"},
      {nullptr, "bob@example.com", "h", anonymous, "bob@example.com", "h"},
      {"Anonymous", "bob@example.com", "h", "Anonymous", "bob@example.com", "h"},  // kept: anonymous for SMTP only
  };
  for (const auto& c : cases) {
    EMAIL mail(c.Sender, c.Receiver, " Subject stays ", "Body \n", c.Host);
    const std::string label = c.Sender ? std::string("\"") + c.Sender + "\"" : "null";
    EXPECT_EQ(Text(mail.Sender), c.ExpectedSender) << label;
    ASSERT_EQ(mail.Receivers.NumItems(), 1) << label;
    EXPECT_EQ(Text(mail.Receivers[0]), c.ExpectedReceiver) << label;
    EXPECT_EQ(Text(mail.SmtpHost), c.ExpectedHost) << label;
    EXPECT_EQ(Text(mail.Subject), " Subject stays ") << label;
    EXPECT_EQ(Text(mail.Body), "Body \n") << label;
  }
  // Ties the literal above to the macro, so the expected sender changes with the domain.
  EXPECT_EQ(anonymous, std::string("anonymous@") + EMAIL_MAKER_DOMAIN);
}

// Every field not passed to the constructor starts empty or zero, and both lists allow at most 64
// items.
TEST(EmailConstructor, EverythingElseStartsEmpty) {
  EMAIL mail("joe@example.org", "bob@example.com", "s", "b", "h");
  for (const STRING* s : {&mail.SenderName, &mail.User, &mail.Password, &mail.GreetingDomain})
    EXPECT_TRUE(s->IsEmpty()) << Text(*s);
  EXPECT_EQ(mail.MimeParts.NumItems(), 0);
  EXPECT_EQ(mail.MimeParts.MaxItems, 64);
  EXPECT_EQ(mail.Receivers.MaxItems, 64);
  EXPECT_EQ(mail.Sent, 0);
  EXPECT_EQ(mail.AllowCramMd5, 0);
}

class EmailLog : public testfiles::TempDirTest {};

TEST_F(EmailLog, NamesTheInputsAndTheDateButNoPassword) {
  const std::string log = PathOf("mail.log");
  ASSERT_TRUE(LogitOption(("/LOGIT:" + log).c_str()));
  // Untrimmed inputs show what the log holds. "EMAIL::Sender" is followed by two blanks: the log's
  // separator plus the input's own leading blank.
  EMAIL mail(" joe@example.org", "bob@example.com ", "Greetings", "Hello", " smtp.example.com");
  mail.Clock = &FixedClock;
  mail.User = "joe";
  mail.Password = "s3cr3t-Passw0rd";
  const std::string text = Text(mail.CreateMailString());
  // The log is closed before its file is read back.
  LogitOption("/LOGITCLOSE");
  const std::string logged = testfiles::ReadFile(log);
  // The constructor logs what it was given, before trimming.
  for (const char* line : {"] EMAIL::Sender  joe@example.org\r\n", "] EMAIL::Receiver bob@example.com \r\n",
                           "] EMAIL::Subject Greetings\r\n", "] EMAIL::SmtpHost  smtp.example.com\r\n",
                           "] EMAIL::CreateMailString zone=-120, tz.Bias= -60, tz.DaylightBias= -60\r\n",
                           "] EMAIL::CreateMailString datebuf= Tue, 04 Jun 2024 14:05:09 +0200\r\n"})
    EXPECT_NE(logged.find(line), std::string::npos) << line << "\n" << logged;
  // User and Password are set, but the password must appear neither in the log nor in the composed
  // mail.
  EXPECT_EQ(logged.find("s3cr3t"), std::string::npos) << logged;
  EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
}

}  // namespace
