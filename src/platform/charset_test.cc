#include "platform/charset.h"

#include <gtest/gtest.h>

#include <string>

namespace nw {
namespace {

void markInvalid(std::string& utf8, unsigned char byte) {
  static const char kHex[] = "0123456789ABCDEF";
  utf8 += "<";
  utf8 += kHex[byte >> 4];
  utf8 += kHex[byte & 15];
  utf8 += ">";
}

// The sets that both systems convert (Wine's code pages among them).
const Charset kCp866 = {"CP866", 866};
const Charset kCp437 = {"CP437", 437};
const Charset kCp850 = {"CP850", 850};
const Charset kCp1251 = {"CP1251", 1251};
const Charset kLatin1 = {"ISO-8859-1", 28591};
const Charset kNone = {"NO-SUCH-SET", 0};

TEST(CharsetTest, DecodesEachSetIntoUtf8) {
  struct Case {
    const char* what;
    Charset charset;
    std::string text;
    std::string utf8;
    size_t invalid;
  } cases[] = {
      // "Иван Петров": its upper-case letters lie in 0x80-0x9F.
      {"CP866", kCp866, "\x88\xa2\xa0\xad \x8f\xa5\xe2\xe0\xae\xa2",
       "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd \xd0\x9f\xd0\xb5\xd1\x82\xd1\x80\xd0\xbe\xd0\xb2", 0},
      {"CP437", kCp437, "M\x81ller \x9b", "M\xc3\xbcller \xc2\xa2", 0},
      {"CP850", kCp850, "\x90t\x82", "\xc3\x89t\xc3\xa9", 0},
      {"CP1251", kCp1251, "\xc8\xe2\xe0\xed", "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd", 0},
      // Latin-1's C1 controls are its characters U+0080-U+009F.
      {"Latin-1", kLatin1, "Jos\xe9\x85", "Jos\xc3\xa9\xc2\x85", 0},
      {"UTF-8", kUtf8Charset, "\xd0\x98 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\xd0\x98 \xe2\x82\xac \xf0\x9f\x98\x80", 0},
      // A lying UTF-8: CP866 bytes, a stray continuation, an overlong form,
      // a surrogate, a sequence cut short by the end.
      {"not UTF-8", kUtf8Charset, "\x88\xa2 \x80 \xc0\xaf \xed\xa0\x80 \xe2\x82",
       "<88><A2> <80> <C0><AF> <ED><A0><80> <E2><82>", 10},
      // A set the system does not know keeps ASCII alone.
      {"unknown", kNone, "Jo\xe9!", "Jo<E9>!", 1},
  };
  for (const Case& c : cases) {
    std::string utf8 = "[";
    EXPECT_EQ(decodeText(c.charset, c.text.data(), c.text.size(), utf8, markInvalid), c.invalid)
        << c.what;
    EXPECT_EQ(utf8, "[" + c.utf8) << c.what;
  }
}

TEST(CharsetTest, EncodesUtf8IntoASetWithStandIns) {
  struct Case {
    const char* what;
    Charset charset;
    std::string utf8;
    std::string text;
  } cases[] = {
      {"CP866", kCp866, "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd", "\x88\xa2\xa0\xad"},
      {"Latin-1", kLatin1, "Jos\xc3\xa9", "Jos\xe9"},
      {"UTF-8", kUtf8Charset, "\xe2\x82\xac", "\xe2\x82\xac"},
  };
  for (const Case& c : cases) {
    std::string out;
    encodeText(c.charset, c.utf8.data(), c.utf8.size(), out);
    EXPECT_EQ(out, c.text) << c.what;
  }
  // Cyrillic that Latin-1 lacks, and a set that the system does not
  // convert (ASCII in its stead): stand-ins, never the bytes, whatever the
  // converter makes of them (a transliteration or '?').
  for (const Charset& charset : {kLatin1, kNone}) {
    std::string out;
    std::string cyrillic = "A\xd0\x98\xd0\x96Z";
    encodeText(charset, cyrillic.data(), cyrillic.size(), out);
    ASSERT_GE(out.size(), 4u) << charset.iconvName;
    EXPECT_EQ(out.front(), 'A') << charset.iconvName;
    EXPECT_EQ(out.back(), 'Z') << charset.iconvName;
    for (unsigned char c : out)
      EXPECT_LT(c, 0x80) << out;
  }
}

TEST(CharsetTest, Utf8CharactersAndTheNamesOfUtf8) {
  struct Case {
    std::string text;
    size_t size;
    uint32_t codePoint;
  } cases[] = {
      {"A", 1, 'A'},
      {"\xc2\x85", 2, 0x85},
      {"\xd0\x96", 2, 0x416},
      {"\xef\xbf\xbf", 3, 0xffff},
      {"\xf4\x8f\xbf\xbf", 4, 0x10ffff},
      {"\xf4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xe0\x80\x80", 0, 0},      // overlong
      {"\xc1\xbf", 0, 0},          // overlong
      {"\xed\xbf\xbf", 0, 0},      // a surrogate
      {"\x9b", 0, 0},
      {"\xd0", 0, 0},
      {"\xd0"
       "A",
       0, 0},
  };
  for (const Case& c : cases) {
    uint32_t codePoint = 0;
    EXPECT_EQ(utf8CharAt(c.text.data(), c.text.size(), codePoint), c.size) << c.text;
    if (c.size) {
      EXPECT_EQ(codePoint, c.codePoint) << c.text;
    }
  }
  EXPECT_TRUE(isUtf8Charset({"utf8", 0}));
  EXPECT_TRUE(isUtf8Charset({nullptr, 65001}));
  EXPECT_FALSE(isUtf8Charset(kCp866));
  EXPECT_FALSE(isUtf8Charset({"ANSI_X3.4-1968", 0}));
}

}  // namespace
}  // namespace nw
