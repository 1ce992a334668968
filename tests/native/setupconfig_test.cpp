// setup.cfg after loading: language variants, continuation keys, defaults and
// the value forms every other part of the setup reads.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "setupconfig.h"
#include "testfiles.h"

namespace {

using namespace testfiles;

HASH TableOf(const char* text) { return HASH(STRING(text)); }

STRING ValueOf(HASH& table, const char* key) {
  const int index = table.IndexOf(key);
  return index < 0 ? STRING("<missing>") : table.values[index];
}

TEST(SetupConfigPostProcessing, LanguageVariantsReplaceThePlainKey) {
  struct CASE {
    const char* Text;
    const char* Key;
    const char* Expected;
  } cases[] = {
      {"WelcomeMsg=Hello\nWelcomeMsg.de=Hallo\n", "WelcomeMsg", "Hallo"},
      {"WelcomeMsg.DE=Hallo\n", "WelcomeMsg", "Hallo"},                   // suffix letter case ignored
      {"FinishMsg.fr=Fini\n", "FinishMsg", "<missing>"},                  // other language: dropped
      {"WelcomeMsg=Hello\nWelcomeMsg.fr=Salut\n", "WelcomeMsg", "Hello"},
      {"A.b.de=x\n", "A.b", "x"},                                         // only the last suffix is cut
  };
  for (const CASE& c : cases) {
    HASH table = TableOf(c.Text);
    ApplyLanguageAndContinuations(table, STRING(".de"));
    EXPECT_STREQ(ValueOf(table, c.Key).Text(), c.Expected) << c.Text;
    for (int i = 0; i < table.keys.NumItems(); ++i)
      EXPECT_FALSE(table.keys[i].Find(".de") || table.keys[i].Find(".fr")) << c.Text << table.keys[i].Text();
  }
}

TEST(SetupConfigPostProcessing, ContinuationKeysJoinInNumberOrder) {
  HASH table = TableOf("WelcomeMsg=A\nWelcomeMsg_1=C\nWelcomeMsg_0=B\nWelcomeMsg_12=Z\nLonely_0=x\n");
  ApplyLanguageAndContinuations(table, STRING(".en"));
  EXPECT_STREQ(ValueOf(table, "WelcomeMsg").Text(), "ABC");
  EXPECT_STREQ(ValueOf(table, "WelcomeMsg_0").Text(), "<missing>");
  EXPECT_STREQ(ValueOf(table, "WelcomeMsg_12").Text(), "Z");  // beyond the twelve: untouched
  EXPECT_STREQ(ValueOf(table, "Lonely_0").Text(), "x");       // no base key: stays
}

// The passes as they were first written, one scan of the table per lookup:
// the reference the faster passes must agree with, row for row.
int ScanFor(HASH& table, const char* key) {
  for (int i = 0; i < table.keys.NumItems(); ++i)
    if (StrICmp(table.keys[i].Text(), key) == 0) return i;
  return -1;
}

void ReferencePasses(HASH& table, const STRING& suffix) {
  STRINGARRAY dotted = table.Keys();
  for (int i = 0; i < dotted.NumItems(); ++i) {
    const STRING key(dotted[i].Text());
    if (!key.Find(".")) continue;
    const int index = ScanFor(table, key.Text());
    if (index < 0) continue;
    const int tail = suffix.Length();
    const bool ours = tail > 0 && key.Length() >= tail && StrICmp(key.Text() + key.Length() - tail, suffix.Text()) == 0;
    const STRING value = table.values[index];
    table.keys.DeleteItem(index);
    table.values.DeleteItem(index);
    if (!ours) continue;
    const STRING plain = key.Left(key.Length() - tail);
    const int target = ScanFor(table, plain.Text());
    if (target >= 0) table.values[target] = value;
    else table[plain.Text()] = value;
  }
  STRINGARRAY plain = table.Keys();
  for (int i = 0; i < plain.NumItems(); ++i) {
    const STRING key(plain[i].Text());
    if (key.Find("_")) continue;
    for (int n = 0; n < 12; ++n) {
      STRING part;
      part.Format("%s_%d", key.Text(), n);
      const int index = ScanFor(table, part.Text());
      if (index < 0) continue;
      const STRING value = table.values[index];
      table.keys.DeleteItem(index);
      table.values.DeleteItem(index);
      table.values[ScanFor(table, key.Text())].Append(value);
    }
  }
}

std::string Rows(HASH& table) {
  std::string rows;
  for (int i = 0; i < table.keys.NumItems(); ++i)
    rows += std::string(table.keys[i].Text()) + "=" + table.values[i].Text() + "\n";
  return rows;
}

// Duplicates, letter case, variants of parts and keys that are both a plain
// key and a variant: every table comes out as the reference passes leave it.
TEST(SetupConfigPostProcessing, AgreesWithTheReferencePassesRowForRow) {
  const char* tables[] = {
      "A=1\nA=2\nA_0=x\nA_0=y\nA_1=z\n",                      // duplicate base and parts
      "A.de=1\na.DE=2\nA=0\n",                                  // two variants: the later wins
      "A.de=1\nA.fr=2\n",                                       // only ours is kept, as the plain key
      "A.b=1\nA.b.de=2\nA.b.fr=3\n",                            // a plain key with a dot
      "X.de.de=1\nX.de=2\n",                                    // a variant of a variant
      "A_0.de=x\nA=y\nA_1=z\nA_1.fr=w\n",                       // variants of parts
      "a=1\nA_0=2\na_11=3\nA_12=4\nA_x=5\n",                    // letter case, beyond eleven, no number
      "=e\n_0=f\n_1.de=g\n",                                    // the empty key
      "B_0=1\nB_1=2\nB.de=3\n",                                 // a base made by a variant
      "A=1\nA_0=2\nA_0_0=3\nA_0_1=4\n",                         // parts of a part stay
  };
  for (const char* text : tables) {
    for (const char* suffix : {".de", ".fr", ""}) {
      HASH fast = TableOf(text), reference = TableOf(text);
      ApplyLanguageAndContinuations(fast, STRING(suffix));
      ReferencePasses(reference, STRING(suffix));
      EXPECT_EQ(Rows(fast), Rows(reference)) << text << "with suffix '" << suffix << "'";
    }
  }
  // And tables drawn at random from such keys, many duplicates among them.
  const char* keys[] = {"A", "a", "B", "A.de", "a.DE", "A.fr", "A_0", "a_1", "A_11", "A_12", "A_0.de",
                        "B_0", "B_1.de", "A.b.de", "A.b", "", "_0", "A_x", "B.de", "b.de_0", "A.de_0"};
  std::mt19937 random(20);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int count = 1 + int(random() % 14);
    for (int i = 0; i < count; ++i)
      text += std::string(keys[random() % (sizeof(keys) / sizeof(keys[0]))]) + "=" + char('a' + i) + "\n";
    HASH fast = TableOf(text.c_str()), reference = TableOf(text.c_str());
    ApplyLanguageAndContinuations(fast, STRING(".de"));
    ReferencePasses(reference, STRING(".de"));
    ASSERT_EQ(Rows(fast), Rows(reference)) << text;
  }
}

// Many different keys, as a product with many texts has: the index by key
// grows twice (past 32 and 64 keys) and its keys collide, and the table
// still comes out as the reference passes leave it.
TEST(SetupConfigPostProcessing, LargeTablesAgreeWithTheReferencePasses) {
  std::string text;
  for (int k = 0; k < 80; ++k) {
    const std::string key = (k % 3 ? "Text" : "TEXT") + std::to_string(k);
    text += key + "=v" + std::to_string(k) + "\n";
    if (k % 2) text += key + "_" + std::to_string(k % 12) + "=p\n" + key + "_0=q\n";
    if (k % 5 == 0) text += key + ".de=de\n" + key + ".FR=fr\n";
    if (k % 7 == 0) text += "text" + std::to_string(k) + "_11.de=e\n";
  }
  for (const char* suffix : {".de", ".fr"}) {
    HASH fast = TableOf(text.c_str()), reference = TableOf(text.c_str());
    ApplyLanguageAndContinuations(fast, STRING(suffix));
    ReferencePasses(reference, STRING(suffix));
    EXPECT_EQ(Rows(fast), Rows(reference)) << "suffix " << suffix;
  }
}

class SetupConfigFile : public TempCurrentDirTest {};

TEST_F(SetupConfigFile, VariantsOfContinuationsJoinTooAndBackslashesAreUnescaped) {
  WriteFile("setup.cfg", "AppName=Demo\nFinishMsg.en=Done \nFinishMsg_0.en=and dusted\nInstallPath=*D:\\\\Tools\\\\App\n");
  ASSERT_TRUE(LoadSetupConfig("setup.cfg"));
  ApplyLanguageAndContinuations(SetupConfig(), STRING(".en"));
  EXPECT_STREQ(CONFIG::Text("FinishMsg").Text(), "Done and dusted");
  EXPECT_STREQ(CONFIG::Text("InstallPath").Text(), "*D:\\Tools\\App");
  EXPECT_STREQ(CONFIG::Text("appname").Text(), "Demo");
}

// A setup.cfg saved with a byte-order mark is read in Windows-1252, its CR LF
// line ends as on Windows; one that Windows-1252 cannot hold is refused.
std::string Utf16(const std::string& utf8Ascii, bool bigEndian, const std::u16string& extra) {
  std::u16string units(utf8Ascii.begin(), utf8Ascii.end());
  units += extra;
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : units) {
    const char high = char(unit >> 8), low = char(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

TEST_F(SetupConfigFile, MarkedEncodingsAreReadInWindows1252OrRefused) {
  const std::string start = "AppName=Demo\r\nIniKey=Key\r\nWelcomeMsg=";
  struct CASE {
    const char* Name;
    std::string Bytes;
    const char* Welcome;  // nullptr: refused
  } cases[] = {
      {"UTF-8 with mark", "\xEF\xBB\xBF" + start + "D\xC3\xA9mo \xE2\x82\xAC\r\n", "D\xE9mo \x80"},
      {"UTF-16 LE", Utf16(start, false, u"D\u00E9mo \u20AC\u0152\r\n"), "D\xE9mo \x80\x8C"},
      {"UTF-16 BE", Utf16(start, true, u"D\u00E9mo \u2122\r\n"), "D\xE9mo \x99"},
      {"Windows-1252 as before", start + "D\xE9mo\n", "D\xE9mo"},
      {"UTF-16 LE, Greek", Utf16(start, false, u"\u03A9\r\n"), nullptr},
      {"UTF-16 LE, beyond the plane", Utf16(start, false, u"\U0001F600\r\n"), nullptr},
      {"UTF-16 LE, lone surrogate", Utf16(start, false, u"\xD800x\r\n"), nullptr},
      {"UTF-16 LE, odd byte", Utf16(start, false, u"") + "x", nullptr},
      {"UTF-8 with mark, malformed", "\xEF\xBB\xBF" + start + "\xC3(\r\n", nullptr},
      {"UTF-8 with mark, overlong", "\xEF\xBB\xBF" + start + "\xC0\xAF\r\n", nullptr},
      {"UTF-8 with mark, no 1252 form", "\xEF\xBB\xBF" + start + "\xE4\xB8\xAD\r\n", nullptr},
      {"UTF-16 LE without its mark", Utf16(start, false, u"Demo\r\n").substr(2), nullptr},
      {"UTF-16 BE without its mark", Utf16(start, true, u"Demo\r\n").substr(2), nullptr},
  };
  for (const CASE& c : cases) {
    SetupConfig() = HASH();
    WriteFile("setup.cfg", c.Bytes);
    const bool loaded = LoadSetupConfig("setup.cfg");
    EXPECT_EQ(loaded, c.Welcome != nullptr) << c.Name;
    if (!loaded || !c.Welcome) continue;
    EXPECT_STREQ(CONFIG::Text("AppName").Text(), "Demo") << c.Name;
    EXPECT_STREQ(CONFIG::Text("IniKey").Text(), "Key") << c.Name;
    EXPECT_STREQ(CONFIG::Text("WelcomeMsg").Text(), c.Welcome) << c.Name;
  }
}

TEST(SetupConfigValues, DefaultsAndMissingKeys) {
  HASH table = TableOf("DesktopIcon=\nNoFinalPopup=1\n");
  EXPECT_EQ(CONFIG::Integer(table, "DesktopIcon"), 1);  // valueless: the default
  EXPECT_EQ(CONFIG::Integer(table, "NoFinalPopup"), 1);
  EXPECT_EQ(CONFIG::Integer(table, "NoCopyComplete"), 0);
  EXPECT_TRUE(CONFIG::Present(table, "NoCopyComplete"));  // read once, known from then on
  EXPECT_FALSE(CONFIG::Present(table, "AddToFirewall"));
  EXPECT_STREQ(CONFIG::Text(table, "Advertise").Text(), "");
}

TEST(SetupConfigValues, Forms) {
  struct INTCASE {
    const char* Text;
    int Value;
  } integers[] = {{"42", 42}, {"-7x", -7}, {"+3", 3}, {"abc", 0}, {"", 0}, {" 5", 0}, {"99999999999", 0x7FFFFFFF}};
  for (const INTCASE& c : integers) EXPECT_EQ(CONFIG::IntegerOf(STRING(c.Text)), c.Value) << c.Text;
  EXPECT_DOUBLE_EQ(CONFIG::NumberOf(STRING("4.8")), 4.8);
  EXPECT_DOUBLE_EQ(CONFIG::NumberOf(STRING("5")), 5.0);
  EXPECT_DOUBLE_EQ(CONFIG::NumberOf(STRING("x")), 0.0);

  STRINGARRAY items = CONFIG::ItemsOf(STRING("|a||b;c|"));
  ASSERT_EQ(items.NumItems(), 2);
  EXPECT_STREQ(items[0].Text(), "a");
  EXPECT_STREQ(items[1].Text(), "b;c");
  EXPECT_EQ(CONFIG::ItemsOf(STRING("")).NumItems(), 0);

  const STRING record("txt;Text=Plain text;{null};;");
  EXPECT_STREQ(CONFIG::Field(record, 0).Text(), "txt");
  EXPECT_STREQ(CONFIG::Field(record, 1).Text(), "Text=Plain text");
  EXPECT_STREQ(CONFIG::Field(record, 2).Text(), "{null}");
  EXPECT_STREQ(CONFIG::Field(record, 3).Text(), "");
  EXPECT_STREQ(CONFIG::Field(record, 9).Text(), "");
}

}  // namespace
