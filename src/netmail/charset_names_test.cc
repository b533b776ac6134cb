/*
 * Checks how the kludge values of a letter lead to a character set: the lookup by CHRS and
 * CODEPAGE together, the plain lookup by name, and whether the system can convert the sets found.
 * The first two tests depend on the name table alone, while the last one also asks the platform's
 * converter, so its result can differ between systems.
 */
#include "netmail/charset_names.h"

#include <gtest/gtest.h>

#include <string>

namespace nw {
namespace {

// The C library's name of the set, or "none".
std::string named(const Charset* charset) {
  // Gives a string even for null, so that EXPECT_EQ compares text rather than pointers and a
  // missing set shows up as a readable value.
  return charset ? charset->iconvName : "none";
}

TEST(CharsetNamesTest, KludgeValuesNameTheirSets) {
  struct Case {
    const char* chrs;
    const char* codePage;
    const char* iconvName;
    unsigned windowsCodePage;
  } cases[] = {
      {"CP866 2", "", "CP866", 866},
      {"+7_FIDO 2", "", "CP866", 866},
      {"+7 2", "", "CP866", 866},
      {"cp866", "", "CP866", 866},
      {"CP437 2", "", "CP437", 437},
      {"IBMPC 2", "", "CP437", 437},
      {"IBMPC 2", "866", "CP866", 866},
      {"IBMPC 2", "CP850", "CP850", 850},
      // A code page the table does not know leaves IBMPC's own.
      {"IBMPC 2", "12345", "CP437", 437},
      {"", "866", "CP866", 866},
      // Another set than IBMPC is its own, whatever CODEPAGE says.
      {"CP1251 2", "866", "CP1251", 1251},
      {"CP850 2", "", "CP850", 850},
      {"CP852 2", "", "CP852", 852},
      {"CP1250 2", "", "CP1250", 1250},
      {"CP1252 2", "", "CP1252", 1252},
      {"KOI8-R 2", "", "KOI8-R", 20866},
      {"koi8_u 2", "", "KOI8-U", 21866},
      {"LATIN-1 2", "", "ISO-8859-1", 28591},
      {"latin1 2", "", "ISO-8859-1", 28591},
      {"LATIN-2 2", "", "ISO-8859-2", 28592},
      {"ISO-8859-5 2", "", "ISO-8859-5", 28595},
      {"MAC 2", "", "MACINTOSH", 10000},
      {"ASCII 1", "", "US-ASCII", 20127},
      {"UTF-8 4", "", "UTF-8", 65001},
      {"  utf8\t4", "", "UTF-8", 65001},
  };
  for (const Case& c : cases) {
    const Charset* charset = charsetOfKludges(c.chrs, c.codePage);
    // Ends the test at a null set, which the next lines would dereference; the message tells which
    // pair failed.
    ASSERT_NE(charset, nullptr) << c.chrs << " / " << c.codePage;
    EXPECT_STREQ(charset->iconvName, c.iconvName) << c.chrs << " / " << c.codePage;
    EXPECT_EQ(charset->codePage, c.windowsCodePage) << c.chrs << " / " << c.codePage;
  }
}

TEST(CharsetNamesTest, NoSetOrAnUnknownOneNamesNone) {
  // Near misses of real names: "CP86" is too short and "CP8666" too long for CP866, and "LATIN-"
  // lacks its number, so a match on a mere prefix would fail here.
  const char* const unknown[] = {"",         "   ",      "KLINGON 2", "CP86",
                                 "CP8666 2", "UTF-16 4", "LATIN-",    "+7_FIDOX 2"};
  for (const char* chrs : unknown)
    EXPECT_EQ(named(charsetOfKludges(chrs, "")), "none") << chrs;
  EXPECT_EQ(named(charsetOfKludges(nullptr, nullptr)), "none");
  // An empty CHRS lets CODEPAGE decide, but "CP99999" is not in the table and there is no name
  // left to fall back on.
  EXPECT_EQ(named(charsetOfKludges("", "99999")), "none");
  // An unknown CHRS is not mended by a CODEPAGE.
  EXPECT_EQ(named(charsetOfKludges("KLINGON 2", "866")), "none");
  EXPECT_EQ(named(charsetNamed("cp-866")), "CP866");
  EXPECT_EQ(named(charsetNamed("")), "none");
  EXPECT_EQ(named(charsetNamed(nullptr)), "none");
}

// The names are a selection from the table, so a new row is tried here only when its name is added
// to the list.
TEST(CharsetNamesTest, EverySetOfTheTableIsOneOfTheSystem) {
  // Each name of the C library that the table gives converts here.
  const char* const names[] = {"CP437",   "CP866",       "+7_FIDO", "CP850",  "CP852",   "CP1250",
                               "CP1251",  "CP1252",      "KOI8-R",  "KOI8-U", "LATIN-1", "LATIN-2",
                               "LATIN-9", "ISO-8859-16", "MAC",     "ASCII",  "UTF-8"};
  for (const char* name : names) {
    const Charset* charset = charsetNamed(name);
    ASSERT_NE(charset, nullptr) << name;
    EXPECT_TRUE(charsetAvailable(*charset)) << name;
  }
}

}  // namespace
}  // namespace nw
