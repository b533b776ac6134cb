/*
 * Pins both directions of the address text form. The parser runs through a table of short,
 * starred, malformed, null and wrapping texts, each with its four expected numbers. The formatter
 * is compared with exact strings, including markers and the lowest 16-bit values.
 */
#include "netmail/address.h"

#include <gtest/gtest.h>

#include <string>

namespace nw {
namespace {

TEST(ParseAddressTest, TextForms) {
  struct Case {
    const char* text;
    int zone, net, node, point;
  } cases[] = {
      {"2:345/67.8", 2, 345, 67, 8},
      {"2:345/67", 2, 345, 67, 0},
      {"2:345", 2, 345, 0, 0},
      {"2", 2, 0, 0, 0},
      {"2:345/67 SysOp Name", 2, 345, 67, 0},
      {"2:/67", 2, 0, 67, 0},
      {"2:345/67.", 2, 345, 67, 0},
      {"*", -1, -1, -1, -1},
      {"2:*", 2, -1, -1, -1},
      {"2:345/*", 2, 345, -1, -1},
      {"2:345/67.*", 2, 345, 67, -1},
      {"2:*/67", 2, -1, -1, -1},
      {"345/67", -2, -2, -2, -2},
      {"2:3x5/67", -2, -2, -2, -2},
      {"2:345/67.8x", -2, -2, -2, -2},
      {"2:345/67\t", -2, -2, -2, -2},
      {"", 0, 0, 0, 0},
      {" 2:345/67", 0, 0, 0, 0},
      {nullptr, -2, -2, -2, -2},
      // 16-bit wrap: 65535 and 65534 land on the wildcard and invalid markers.
      {"65535:65534/65536.65537", -1, -2, 0, 1},
      {"40000:1/1", -25536, 1, 1, 0},
  };
  for (const Case& c : cases) {
    // Nonzero starting values make a field that the parser left unwritten show up as 9.
    FtnAddress a{9, 9, 9, 9};
    parseAddress(a, c.text);
    // A std::string cannot be built from a null pointer, so the null case needs its own label.
    std::string label = c.text ? c.text : "(null)";
    EXPECT_EQ(a.zone, c.zone) << label;
    EXPECT_EQ(a.net, c.net) << label;
    EXPECT_EQ(a.node, c.node) << label;
    EXPECT_EQ(a.point, c.point) << label;
  }
}

TEST(FormatAddressTest, PointOnlyWhenNotZero) {
  EXPECT_EQ(formatAddress({2, 345, 67, 0}), "2:345/67");
  EXPECT_EQ(formatAddress({2, 345, 67, 8}), "2:345/67.8");
  EXPECT_EQ(formatAddress({2, -1, -1, -1}), "2:-1/-1.-1");
  // The longest possible text: 27 characters, which the formatter's buffer must hold together with
  // the terminator.
  EXPECT_EQ(formatAddress({-32768, -32768, -32768, -32768}), "-32768:-32768/-32768.-32768");
}

// Both results are kept before either is checked, so a buffer shared between calls would make the
// first read like the second.
TEST(FormatAddressTest, EachTextIsItsOwn) {
  std::string first = formatAddress({1, 100, 200, 3});
  std::string second = formatAddress({1, 100, 300, 0});
  EXPECT_EQ(first, "1:100/200.3");
  EXPECT_EQ(second, "1:100/300");
}

}  // namespace
}  // namespace nw
