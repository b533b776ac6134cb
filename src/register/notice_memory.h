// The notices to the SysOp that check has written about letters it could not
// record, so that a letter that keeps failing for one cause gives one notice,
// not one every time the tosser or the hook tries it again. The retries go to
// the log only.
//
// A letter is known by its sender, its MSGID and its header's date, which
// stay the same whatever name the letter has (the tosser's temporary copy,
// then N.msg in the netmail directory); only a hash of them is kept, so the
// file holds nothing of the letters. It lies in the netmail directory
// (nodeward.ntc), which stays writable when the node's own directory is not
// (the very case that makes the notice). A letter that is answered at last is
// forgotten. Losing the file costs at most one notice more.
//
// Layout: text, LF line ends: "nodeward notices 1", then one line a notice:
// 16 hexadecimal digits (the letter) and the cause's word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/outcome.h"

namespace nw {

// The key of a letter: a 64-bit hash of its sender's address, its MSGID and
// its date as the header holds them.
uint64_t letterKey(const std::string& sender, const char* msgId, const char* dateTime);

class NoticeMemory {
 public:
  // The most notices kept; the oldest goes first.
  static constexpr size_t kMostNotices = 256;

  bool has(uint64_t letter, const char* cause) const;
  void remember(uint64_t letter, const char* cause);
  // Forgets every notice about letter; true when there was one.
  bool forget(uint64_t letter);

  std::string text() const;
  void readText(const char* bytes, size_t size);

 private:
  struct Notice {
    uint64_t letter;
    std::string cause;
  };
  std::vector<Notice> notices_;  // oldest first
};

// Reads the memory at path (empty when it does not exist or cannot be read:
// then the outcome says why).
Outcome readNoticeMemory(const char* path, NoticeMemory& memory);

// Replaces the memory at path in one step, flushed to disk.
Outcome writeNoticeMemory(const char* path, const NoticeMemory& memory);

}  // namespace nw
