// FidoNet addresses: zone:net/node.point, four signed 16-bit numbers.
#pragma once

#include <cstdint>
#include <string>

namespace nw {

constexpr int16_t kAddrWildcard = -1;  // a "*" in the text form
constexpr int16_t kAddrInvalid = -2;   // the text does not follow the form

struct FtnAddress {
  int16_t zone = 0;
  int16_t net = 0;
  int16_t node = 0;
  int16_t point = 0;  // 0 is the node itself
};

inline bool operator==(const FtnAddress& a, const FtnAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

// Reads the text form into address; all four fields are always written.
// Parts the text does not reach stay 0; a null or malformed text gives -2 in
// every field; "*" gives -1 in the field it stands in and those after it.
void parseAddress(FtnAddress& address, const char* text);

// The text form, "zone:net/node" plus ".point" when the point is not 0.
std::string formatAddress(const FtnAddress& address);

}  // namespace nw
