// setup.cfg after loading: language variants, continuation keys, defaults and
// the value forms every other part of the setup reads.
#include <gtest/gtest.h>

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

class SetupConfigFile : public TempCurrentDirTest {};

TEST_F(SetupConfigFile, VariantsOfContinuationsJoinTooAndBackslashesAreUnescaped) {
  WriteFile("setup.cfg", "AppName=Demo\nFinishMsg.en=Done \nFinishMsg_0.en=and dusted\nInstallPath=*D:\\\\Tools\\\\App\n");
  ASSERT_TRUE(LoadSetupConfig("setup.cfg"));
  ApplyLanguageAndContinuations(SetupConfig(), STRING(".en"));
  EXPECT_STREQ(CONFIG::Text("FinishMsg").Text(), "Done and dusted");
  EXPECT_STREQ(CONFIG::Text("InstallPath").Text(), "*D:\\Tools\\App");
  EXPECT_STREQ(CONFIG::Text("appname").Text(), "Demo");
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

  const std::vector<STRING> items = CONFIG::ItemsOf(STRING("|a||b;c|"));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_STREQ(items[0].Text(), "a");
  EXPECT_STREQ(items[1].Text(), "b;c");
  EXPECT_TRUE(CONFIG::ItemsOf(STRING("")).empty());

  const STRING record("txt;Text=Plain text;{null};;");
  EXPECT_STREQ(CONFIG::Field(record, 0).Text(), "txt");
  EXPECT_STREQ(CONFIG::Field(record, 1).Text(), "Text=Plain text");
  EXPECT_STREQ(CONFIG::Field(record, 2).Text(), "{null}");
  EXPECT_STREQ(CONFIG::Field(record, 3).Text(), "");
  EXPECT_STREQ(CONFIG::Field(record, 9).Text(), "");
}

}  // namespace
