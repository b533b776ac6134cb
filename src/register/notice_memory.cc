/*
 * Remembers pairs of a letter's key and a cause, and keeps them between runs in a text file. The
 * key is a 64-bit hash of three texts; the pairs stand in a plain list that is searched from the
 * front and written one pair to a line. Reading a file back goes through the same remember as a
 * new pair, so the duplicate check and the size limit hold there too.
 */
#include "register/notice_memory.h"

#include <cstdio>

#include "register/state_file.h"

namespace nw {

namespace {

constexpr char kFirstLine[] = "nodeward notices 1";
constexpr size_t kMaxMemorySize = 64 * 1024;

// FNV-1a over each text and a NUL after it, so that no two splits of the
// same bytes give one key.
void hashText(uint64_t& hash, const char* text) {
  for (const char* at = text; *at; ++at) {
    hash ^= static_cast<unsigned char>(*at);
    hash *= 0x100000001b3ull;
  }
  // The NUL's step is the multiplication alone, as XOR with 0 changes nothing. It keeps ab, c
  // apart from a, bc.
  hash *= 0x100000001b3ull;
}

bool isCauseWord(const std::string& word) {
  if (word.empty()) return false;
  for (char c : word) {
    if (!((c >= 'a' && c <= 'z') || c == '-')) return false;
  }
  return true;
}

}  // namespace

uint64_t letterKey(const std::string& sender, const char* msgId, const char* dateTime) {
  uint64_t hash = 0xcbf29ce484222325ull;
  hashText(hash, sender.c_str());
  hashText(hash, msgId);
  hashText(hash, dateTime);
  return hash;
}

bool NoticeMemory::has(uint64_t letter, const char* cause) const {
  for (const Notice& notice : notices_) {
    if (notice.letter == letter && notice.cause == cause) return true;
  }
  return false;
}

void NoticeMemory::remember(uint64_t letter, const char* cause) {
  if (has(letter, cause)) return;
  // A full list gives up its oldest entry, the one at the front.
  if (notices_.size() >= kMostNotices) notices_.erase(notices_.begin());
  notices_.push_back({letter, cause});
}

bool NoticeMemory::forget(uint64_t letter) {
  size_t kept = 0;
  for (const Notice& notice : notices_) {
    // Entries to keep move towards the front in their order; resize then cuts off what lies behind
    // them.
    if (notice.letter != letter) notices_[kept++] = notice;
  }
  bool forgot = kept < notices_.size();
  notices_.resize(kept);
  return forgot;
}

std::string NoticeMemory::text() const {
  std::string text = std::string(kFirstLine) + "\n";
  for (const Notice& notice : notices_) {
    char key[17];
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(notice.letter));
    text += std::string(key) + " " + notice.cause + "\n";
  }
  return text;
}

bool NoticeMemory::readText(const char* bytes, size_t size) {
  notices_.clear();
  std::vector<std::string> lines;
  if (!stateLines(bytes, size, kFirstLine, lines)) return false;
  for (const std::string& line : lines) {
    // 16 digits, a blank and at least one character of cause make 18. A line that does not fit is
    // skipped and the reading goes on.
    if (line.size() < 18 || line[16] != ' ') continue;
    uint64_t letter = 0;
    bool hex = true;
    for (size_t i = 0; i < 16 && hex; ++i) {
      char c = line[i];
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      hex = digit >= 0;
      letter = letter << 4 | static_cast<uint64_t>(hex ? digit : 0);
    }
    std::string cause = line.substr(17);
    if (hex && isCauseWord(cause)) remember(letter, cause.c_str());
  }
  return true;
}

Outcome readNoticeMemory(const char* path, NoticeMemory& memory) {
  // Emptied first, so that a failed read leaves no old entries.
  memory = NoticeMemory();
  std::string text;
  Outcome read = readStateFile(path, kMaxMemorySize, text);
  if (read.done && !memory.readText(text.data(), text.size())) return Outcome::failure(0);
  return read;
}

Outcome writeNoticeMemory(const char* path, const NoticeMemory& memory) {
  return replaceStateFile(path, memory.text());
}

}  // namespace nw
