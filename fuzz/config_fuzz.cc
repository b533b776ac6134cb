// The configuration reader over whole configuration texts: whatever the text,
// the register it leaves holds unique points numbered 1 to 32767, each with a
// password of 1 to 9 characters, each found by its number; a successful
// reading has a complete own address.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "register/config.h"
#include "register/node_state.h"

namespace {

std::string configPath;

bool isUsable(int16_t field) {
  return field != nw::kAddrWildcard && field != nw::kAddrInvalid;
}

// What the reading handed over: a fatal finding is the last of them.
struct Seen {
  int fatal = 0;
  bool afterFatal = false;
};

void noteFinding(const nw::ConfigFinding& finding, void* context) {
  Seen& seen = *static_cast<Seen*>(context);
  if (seen.fatal > 0) seen.afterFatal = true;
  if (finding.fatal) ++seen.fatal;
  FUZZ_CHECK(finding.format.find('%') == finding.format.rfind('%'));  // one %s at most
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  nw::fuzz::quietProgram();
  configPath = nw::fuzz::scratchPath(".cfg");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A fresh state for each input, as each run of the program has.
  nw::NodeState node;
  nw::fuzz::writeBytes(configPath, data, size);
  Seen seen;
  bool done = nw::readCfg(nw::DosStr(configPath.c_str()), node, noteFinding, &seen).done;
  FUZZ_CHECK(done == (seen.fatal == 0) && !seen.afterFatal);

  for (int32_t i = 0; i < node.points.count(); ++i) {
    const nw::PointEntry* entry = node.points[i];
    FUZZ_CHECK(entry != nullptr);
    FUZZ_CHECK(entry->number >= 1 && entry->number <= nw::kMaxPointNumber);
    // Unique: the lookup by number finds this very entry.
    FUZZ_CHECK(node.points.findPoint(entry->number) == entry);
    FUZZ_CHECK(entry->alwaysListed == 0 || entry->alwaysListed == 1);
    size_t length = std::strlen(entry->password);
    FUZZ_CHECK(length >= 1 && length <= 9);
    FUZZ_CHECK(!nw::isBlank(entry->password[0]) && !nw::isBlank(entry->password[length - 1]));
  }
  if (done) {
    const nw::FtnAddress& own = node.settings.ownAddress;
    FUZZ_CHECK(own.zone != 0);
    FUZZ_CHECK(isUsable(own.zone) && isUsable(own.net) && isUsable(own.node) &&
               isUsable(own.point));
  }
  return 0;
}
