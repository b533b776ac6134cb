#include "driver/comma_scan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nw {
namespace {

// Every length up to past four 16-byte chunks and across a 64-byte word of
// places, at every offset, in a buffer of exactly the line's bytes (so that
// a read past them is caught by the sanitizers): the commas and the verdict
// on the bytes are those that a look at each byte gives.
TEST(ListCommasTest, FindsEveryCommaAndEveryUnusualByte) {
  const std::string alphabet = std::string(",,,,abcXYZ019_-:!~") + ' ' + '\t' + '\x7F' + '\x80' +
                               '\xFF' + '\x01' + '\0' + '\x20' + '\x21' + '\x7E';
  uint32_t seed = 11;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (size_t length = 0; length <= 200; ++length) {
    for (int round = 0; round < 12; ++round) {
      std::unique_ptr<char[]> text(new char[length ? length : 1]);
      // Most rounds are printable but for one byte, placed anywhere.
      for (size_t i = 0; i < length; ++i) {
        char c = alphabet[next() % alphabet.size()];
        text[i] = round < 6 && static_cast<unsigned char>(c - 0x21) > 0x5D ? 'q' : c;
      }
      if (round % 3 == 1 && length > 0) text[next() % length] = round < 6 ? ',' : '\x80';
      std::vector<uint16_t> expected;
      bool expectedUnusual = false;
      for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ',') expected.push_back(static_cast<uint16_t>(i));
        if (c < 0x21 || c > 0x7E) expectedUnusual = true;
      }
      std::vector<uint16_t> commas(length + 1, 0xFFFF);
      bool unusual = !expectedUnusual;
      size_t count = listCommas(text.get(), length, commas.data(), &unusual);
      ASSERT_EQ(std::vector<uint16_t>(commas.begin(), commas.begin() + count), expected)
          << "length " << length << ", round " << round;
      ASSERT_EQ(unusual, expectedUnusual) << "length " << length << ", round " << round;
      EXPECT_EQ(commas[length], 0xFFFF) << "written past the room";
    }
  }
}

}  // namespace
}  // namespace nw
