/*
 * Checks the letter parser against a table of strings, then the two flag tables entry by entry.
 * Expected values are written as numbers, not as the named constants, so a changed constant fails
 * here too. The strings cover null, empty, repeated, lower case and unknown letters.
 */
#include "netmail/attributes.h"

#include <gtest/gtest.h>

#include <string>

namespace nw {
namespace {

TEST(ParseAttributesTest, Letters) {
  struct Case {
    const char* letters;
    uint16_t attribute, flags;
  } cases[] = {
      {nullptr, 0, 0},
      {"", 0, 0},
      {"pcl", 0x103, 0},
      {"PKL", 0x181, 0},
      {"di0", 0, 0x203},
      {"A", 0x10, 0},
      {"0", 0, 0x200},
      {"56789 @", 0, 0},
      {":;<=>?@", 0, 0},
      {"LKPA", 0x191, 0},
      {"PPPP", 0x1, 0},
      {"\xE4\xC4", 0, 0},
      {"PCYSATOKLHFQRUG", 0xFBFF, 0},  // every attribute letter; bit 10 has none
      {"DIENWXZVB0MJ1234", 0, 0xFFFF},
  };
  for (const Case& c : cases) {
    // The two presets together cover all 16 bit positions, so a word that was not cleared first
    // would show stray bits.
    uint16_t attribute = 0xAAAA;
    uint16_t flags = 0x5555;
    parseAttributes(c.letters, attribute, flags);
    std::string label = c.letters ? c.letters : "(null)";
    EXPECT_EQ(attribute, c.attribute) << label;
    EXPECT_EQ(flags, c.flags) << label;
  }
}

TEST(FlagNamesTest, OrderAndBits) {
  const char* expected[kFlagNameCount] = {
      "DIR", "IMM", "KFS", "TFS", "CFM", "FPU", "ZON", "RCV", "HUB", "A/S", "XMA", "LOK", "HIR",
      "COV", "SIG", "LET", "PVT", "HLD", "CRA", "K/S", "SNT", "FIL", "FRQ", "RRQ", "TRS"};
  // The bits of names 16 to 24 in table order: for i = 17, HLD, the check reads attributeBits[1],
  // 0x200.
  const uint16_t attributeBits[9] = {0x1, 0x200, 0x2, 0x80, 0x8, 0x10, 0x800, 0x1000, 0x20};
  for (int i = 0; i < kFlagNameCount; ++i) {
    EXPECT_STREQ(flagNames[i], expected[i]);
    EXPECT_EQ(flagNameBits[i].inAttribute, i >= 16) << i;
    EXPECT_EQ(flagNameBits[i].bit, i < 16 ? (1u << i) : attributeBits[i - 16]) << i;
  }
}

}  // namespace
}  // namespace nw
