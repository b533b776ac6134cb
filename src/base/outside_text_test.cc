#include "base/outside_text.h"

#include <gtest/gtest.h>

#include <string>

namespace nw {
namespace {

TEST(OutsideTextTest, ControlsShowAsQuestionMarks) {
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain text ~", "plain text ~"},
      {"a\nb\rc\td", "a?b?c?d"},
      {std::string("\x00\x1b[2J\x7f", 6), "??[2J?"},
      // C1 raw and in UTF-8, where the pair becomes one mark.
      {"\x85\x9b"
       "1m\x9f",
       "??1m?"},
      {"x\xc2\x85y\xc2\x9b", "x?y?"},
      // Other bytes from 0xA0 up, UTF-8 or not, are kept.
      {"\xc2\xa0\xc3\xa9\xe4\xff", "\xc2\xa0\xc3\xa9\xe4\xff"},
      // A lone C2 at the end, or before a byte that is no C1.
      {"\xc2", "\xc2"},
      {"\xc2"
       "A",
       "\xc2"
       "A"},
  };
  for (const Case& c : cases) {
    std::string shown;
    appendShownText(shown, c.text.data(), c.text.size());
    EXPECT_EQ(shown, c.shown) << c.text;
  }
  EXPECT_EQ(shownText(nullptr), "");
}

TEST(OutsideTextTest, Utf8TextKeepsItsCharactersAndLosesItsControls) {
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      // Cyrillic whose later bytes lie in 0x80-0x9F: "ИЖ".
      {"\xd0\x98\xd0\x96", "\xd0\x98\xd0\x96"},
      {"\xe2\x82\xac \xf0\x9f\x98\x80", "\xe2\x82\xac \xf0\x9f\x98\x80"},
      // C1 controls in UTF-8 and raw, C0 controls and DEL.
      {"a\xc2\x85"
       "b\xc2\x9f",
       "a?b?"},
      {"\x9b"
       "31m\x1b\x7f\n",
       "?31m???"},
      // Bytes of no well-formed character: as the rule of bytes shows them.
      {"\xd0\xe4\xff\xc0\x98", "\xd0\xe4\xff\xc0?"},
      {"\xe2\x82", "\xe2?"},
  };
  for (const Case& c : cases) {
    std::string shown;
    appendShownUtf8Text(shown, c.text.data(), c.text.size());
    EXPECT_EQ(shown, c.shown) << c.text;
    // What the rule of bytes has shown already stays as it is.
    std::string bytes, again;
    appendShownText(bytes, c.text.data(), c.text.size());
    appendShownUtf8Text(again, bytes.data(), bytes.size());
    EXPECT_EQ(again, bytes) << c.text;
  }
}

TEST(OutsideTextTest, ALineKeepsItsOwnEnd) {
  EXPECT_EQ(shownLine("Invalid string a\nb\x1b\n"), "Invalid string a?b?\n");
  EXPECT_EQ(shownLine("no end\r"), "no end?");
  EXPECT_EQ(shownLine("\n\n"), "?\n");
}

}  // namespace
}  // namespace nw
