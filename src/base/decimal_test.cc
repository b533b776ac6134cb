#include "base/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace nw {
namespace {

// Every rule's edge cases in one table: the value under each overflow rule
// and how many bytes the number takes.
struct Case {
  const char* text;
  NumberForm form;
  int32_t wrap;
  int32_t low16;
  int32_t saturate;
  int taken;  // 0: no digit, nothing taken
};

constexpr NumberForm S = NumberForm::kSigned;
constexpr NumberForm D = NumberForm::kDigitsOnly;

const Case kCases[] = {
    {"", S, 0, 0, 0, 0},
    {"abc", S, 0, 0, 0, 0},
    {",7", S, 0, 0, 0, 0},
    {"12", S, 12, 12, 12, 2},
    {"00012", S, 12, 12, 12, 5},
    {"0", S, 0, 0, 0, 1},
    {"7x", S, 7, 7, 7, 1},
    {" \t\v\f\r\n42x", S, 42, 42, 42, 8},
    {"-7", S, -7, -7, -7, 2},
    {"+7", S, 7, 7, 7, 2},
    {"+-7", S, 0, 0, 0, 0},
    {"- 7", S, 0, 0, 0, 0},
    {"32767", S, 32767, 32767, 32767, 5},
    {"32768", S, 32768, -32768, 32768, 5},
    {"65537", S, 65537, 1, 65537, 5},
    {"-65535", S, -65535, 1, -65535, 6},
    {"2147483647", S, INT32_MAX, -1, INT32_MAX, 10},
    {"2147483648", S, INT32_MIN, 0, INT32_MAX, 10},
    {"-2147483648", S, INT32_MIN, 0, INT32_MIN, 11},
    {"-2147483649", S, INT32_MAX, -1, INT32_MIN, 11},
    {"4294967296", S, 0, 0, INT32_MAX, 10},
    {"4294967297", S, 1, 1, INT32_MAX, 10},
    {"99999999999999999999", S, 1661992959, -1, INT32_MAX, 20},
    {"-99999999999999999999", S, -1661992959, 1, INT32_MIN, 21},
    // Digits only: neither white space nor a sign starts a number.
    {"345/67", D, 345, 345, 345, 3},
    {" 5", D, 0, 0, 0, 0},
    {"-5", D, 0, 0, 0, 0},
    {"65536", D, 65536, 0, 65536, 5},
};

TEST(ReadDecimalTest, EveryRuleFromOneTable) {
  for (const Case& c : kCases) {
    const NumberOverflow rules[] = {NumberOverflow::kWrap, NumberOverflow::kLow16,
                                    NumberOverflow::kSaturate};
    const int32_t expected[] = {c.wrap, c.low16, c.saturate};
    for (int r = 0; r < 3; ++r) {
      DecimalNumber n = readDecimal(c.text, nullptr, rules[r], c.form);
      EXPECT_EQ(n.value, expected[r]) << '"' << c.text << "\" rule " << r;
      EXPECT_EQ(n.next - c.text, c.taken) << '"' << c.text << '"';
      EXPECT_EQ(n.hasDigits, c.taken > 0) << '"' << c.text << '"';
      // Bounded by its length, the text gives the same.
      std::string bounded(c.text);
      DecimalNumber b =
          readDecimal(bounded.data(), bounded.data() + bounded.size(), rules[r], c.form);
      EXPECT_EQ(b.value, n.value) << '"' << c.text << '"';
    }
  }
}

// The saturating rule is the 32-bit strtol: compared with the 64-bit one,
// clamped, on every signed text of the table.
TEST(ReadDecimalTest, SaturatingIsStrtolOn32Bits) {
  for (const Case& c : kCases) {
    if (c.form != NumberForm::kSigned) continue;
    long long expected = std::strtoll(c.text, nullptr, 10);
    if (expected > INT32_MAX) expected = INT32_MAX;
    if (expected < INT32_MIN) expected = INT32_MIN;
    EXPECT_EQ(readDecimal(c.text, nullptr, NumberOverflow::kSaturate).value, expected) << c.text;
  }
}

// With an end, the text stops there: a NUL or a digit beyond it is not read.
TEST(ReadDecimalTest, StopsAtTheGivenEnd) {
  const char cut[] = "123";
  EXPECT_EQ(readDecimal(cut, cut + 2, NumberOverflow::kSaturate).value, 12);
  const char spaces[] = "  ";
  EXPECT_FALSE(readDecimal(spaces, spaces + 2, NumberOverflow::kWrap).hasDigits);
  const char sign[] = "-9";
  EXPECT_FALSE(readDecimal(sign, sign + 1, NumberOverflow::kWrap).hasDigits);
}

TEST(WholeNumberTest, DigitsAloneUpToTheMost) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"7", 7}, {"00007", 7}, {"32767", 32767}, {"99999", 99999}, {"100000", -1}, {"000007", -1},
      {"", -1}, {"+7", -1},   {" 7", -1},       {"7 ", -1},       {"7x", -1},     {"-7", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wholeNumberOf(c.text, 5), c.value) << c.text;
    // The same text as a word of a longer one, a blank and digits after it.
    std::string longer = std::string(c.text) + " 12";
    EXPECT_EQ(wholeNumberOf(longer.data(), longer.data() + std::strlen(c.text), 5), c.value)
        << c.text;
  }
}

}  // namespace
}  // namespace nw
