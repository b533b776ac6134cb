// The address reader over any text: nothing after the first blank counts, a
// text of digits and separators only is read as its numbers modulo 65536,
// and an address of ordinary numbers survives formatting and reading back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "netmail/address.h"

namespace {

bool isOrdinary(const nw::FtnAddress& a) {
  return a.zone >= 0 && a.net >= 0 && a.node >= 0 && a.point >= 0;
}

// The parts of a text of the full form "Z:N/F.P" made of digits only (each
// part one to five digits), read modulo 65536; false for any other text.
bool plainParts(const std::string& text, nw::FtnAddress& out) {
  int16_t* fields[4] = {&out.zone, &out.net, &out.node, &out.point};
  const char separators[] = ":/.";
  size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != separators[part - 1]) return false;
      ++pos;
    }
    size_t start = pos;
    uint32_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
      value = value * 10 + uint32_t(text[pos++] - '0');
    if (pos == start || pos - start > 5) return false;
    *fields[part] = static_cast<int16_t>(static_cast<uint16_t>(value & 0xffff));
  }
  return pos == text.size();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  nw::fuzz::quietProgram();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The text in a heap block of its own length, up to the first NUL.
  std::string text(reinterpret_cast<const char*>(data),
                   strnlen(reinterpret_cast<const char*>(data), size));
  char* block = static_cast<char*>(std::malloc(text.size() + 1));
  FUZZ_CHECK(block != nullptr);
  std::memcpy(block, text.c_str(), text.size() + 1);
  nw::FtnAddress address{99, 99, 99, 99};
  nw::parseAddress(address, block);
  std::free(block);

  nw::FtnAddress head{99, 99, 99, 99};
  nw::parseAddress(head, text.substr(0, text.find(' ')).c_str());
  FUZZ_CHECK(head == address);

  nw::FtnAddress plain;
  if (plainParts(text, plain)) FUZZ_CHECK(address == plain);

  bool invalid = address.zone == nw::kAddrInvalid && address.net == nw::kAddrInvalid &&
                 address.node == nw::kAddrInvalid && address.point == nw::kAddrInvalid;
  if (!text.empty() && text[0] == '*') {
    FUZZ_CHECK(address.zone == nw::kAddrWildcard && address.point == nw::kAddrWildcard);
  }

  std::string shown = nw::formatAddress(address);
  const char* formatted = shown.c_str();
  size_t length = std::strlen(formatted);
  FUZZ_CHECK(length <= 27);
  if (isOrdinary(address) && !invalid) {
    nw::FtnAddress again{99, 99, 99, 99};
    nw::parseAddress(again, formatted);
    FUZZ_CHECK(again == address);
    // The text form is canonical: formatting what was read back gives it again.
    std::string first(formatted);
    FUZZ_CHECK(first == nw::formatAddress(again));
  }
  return 0;
}
