#include "register/point_memory.h"

#include <algorithm>
#include <string_view>

#include "base/day_number.h"
#include "base/decimal.h"
#include "register/state_file.h"

namespace nw {

namespace {

constexpr char kFirstLine[] = "nodeward point memory 1";
// Far more than a memory of 32767 points takes; a larger file is no memory
// of this program's.
constexpr size_t kMaxMemorySize = 1 << 20;

bool isPointNumber(int64_t number) {
  return number >= 1 && number <= kMaxPointNumber;
}

// Reads the decimal point number at text; false for anything else.
bool readPointNumber(const std::string& text, int16_t& point) {
  int32_t number = wholeNumberOf(text.c_str(), 5);
  if (!isPointNumber(number)) return false;
  point = static_cast<int16_t>(number);
  return true;
}

constexpr std::string_view kSentKeyword = "sent";

// Where the words after the first one begin when the first word of line
// (its words parted by blanks, as wordsOf parts them) is "sent"; npos when
// it is another.
size_t afterSentKeyword(const std::string& line) {
  size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos || line.compare(first, kSentKeyword.size(), kSentKeyword) != 0)
    return std::string::npos;
  size_t after = first + kSentKeyword.size();
  return after == line.size() || line[after] == ' ' ? after : std::string::npos;
}

// The point numbers of the words of line from `from` on, parted by blanks;
// false when any of them is no point number.
bool readSentPoints(const std::string& line, size_t from,
                    std::bitset<kMaxPointNumber + 1>& points) {
  const char* at = line.data() + from;
  const char* end = line.data() + line.size();
  while (at < end) {
    if (*at == ' ') {
      ++at;
      continue;
    }
    const char* word = at;
    while (at < end && *at != ' ')
      ++at;
    int32_t number = wholeNumberOf(word, at, 5);
    if (!isPointNumber(number)) return false;
    points.set(static_cast<size_t>(number));
  }
  return true;
}

std::vector<std::string> wordsOf(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

}  // namespace

bool PointMemory::wasSent(int32_t point) const {
  return isPointNumber(point) && sentPoints_[static_cast<size_t>(point)];
}

void PointMemory::rememberSentSegment(const std::bitset<kMaxPointNumber + 1>& points) {
  sentPoints_ = points;
  sentPoints_.reset(0);
  knowsSentSegment_ = true;
}

const PointReminder* PointMemory::reminderOf(int32_t point) const {
  auto found = std::lower_bound(
      reminders_.begin(), reminders_.end(), point,
      [](const PointReminder& reminder, int32_t number) { return reminder.point < number; });
  return found != reminders_.end() && found->point == point ? &*found : nullptr;
}

bool PointMemory::remindedIn(int32_t point, int32_t lastSeen) const {
  const PointReminder* reminder = reminderOf(point);
  return reminder && reminder->lastSeen == lastSeen;
}

void PointMemory::rememberReminder(const PointReminder& reminder) {
  auto at = std::lower_bound(
      reminders_.begin(), reminders_.end(), reminder.point,
      [](const PointReminder& held, int32_t number) { return held.point < number; });
  if (at != reminders_.end() && at->point == reminder.point) {
    *at = reminder;
  } else {
    reminders_.insert(at, reminder);
  }
}

void PointMemory::forgetCopy(const std::string& copy) {
  size_t kept = 0;
  for (const SentCopy& held : copies_) {
    if (held.copy != copy) copies_[kept++] = held;
  }
  copies_.resize(kept);
}

std::string PointMemory::text() const {
  std::string text = kFirstLine;
  text += '\n';
  if (knowsSentSegment_) {
    text += "sent";
    // The set is walked a word at a time, to its points alone (0 is never
    // one of them).
    for (size_t point = sentPoints_._Find_first(); point < sentPoints_.size();
         point = sentPoints_._Find_next(point)) {
      text += ' ';
      text += std::to_string(point);
    }
    text += '\n';
  }
  for (const PointReminder& reminder : reminders_) {
    char lastSeen[11];
    char sentOn[11];
    formatDateText(reminder.lastSeen, lastSeen);
    formatDateText(reminder.sentOn, sentOn);
    text += "reminded " + std::to_string(reminder.point) + ' ' + lastSeen + ' ' + sentOn + '\n';
  }
  if (lastCopyNumber_ >= 0) text += "copied " + std::to_string(lastCopyNumber_) + '\n';
  for (const SentCopy& copy : copies_)
    text += "attached " + copy.copy + ' ' + copy.letter + '\n';
  return text;
}

void PointMemory::readText(const char* bytes, size_t size) {
  *this = PointMemory();
  std::vector<std::string> lines;
  if (!stateLines(bytes, size, kFirstLine, lines)) return;
  for (const std::string& line : lines) {
    // The sent segment's line names every point listed: it is read where
    // it lies, without a word of its own for each number.
    size_t sentPoints = afterSentKeyword(line);
    if (sentPoints != std::string::npos) {
      std::bitset<kMaxPointNumber + 1> points;
      if (readSentPoints(line, sentPoints, points)) rememberSentSegment(points);
      continue;
    }
    std::vector<std::string> words = wordsOf(line);
    if (words.empty()) continue;
    if (words[0] == "copied" && words.size() == 2) {
      int16_t number;
      if (words[1] == "0") {
        lastCopyNumber_ = 0;
      } else if (readPointNumber(words[1], number) && number < 1000) {
        lastCopyNumber_ = number;
      }
    } else if (words[0] == "attached" && words.size() >= 3) {
      // The letter's path is the rest of the line, blanks and all.
      size_t letter = line.find(' ', std::string("attached ").size()) + 1;
      rememberCopy({words[1], line.substr(letter)});
    } else if (words[0] == "reminded" && words.size() == 4) {
      PointReminder reminder;
      if (readPointNumber(words[1], reminder.point) &&
          parseDateText(words[2].c_str(), reminder.lastSeen) &&
          parseDateText(words[3].c_str(), reminder.sentOn))
        rememberReminder(reminder);
    }
  }
}

Outcome readPointMemory(const char* path, PointMemory& memory) {
  memory = PointMemory();
  std::string text;
  Outcome read = readStateFile(path, kMaxMemorySize, text);
  if (read.done) memory.readText(text.data(), text.size());
  return read;
}

Outcome writePointMemory(const char* path, const PointMemory& memory) {
  // Losing the memory costs a repeated reminder at most: it is not worth a
  // flush of its own in every send.
  return replaceStateFile(path, memory.text(), false);
}

}  // namespace nw
