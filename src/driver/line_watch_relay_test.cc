#include "driver/line_watch_relay.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace nw {
namespace {

// What a watch saw, and on which thread.
struct Seen {
  std::vector<std::string> lines;
  std::thread::id thread;
  bool oneThread = true;
};

void see(Seen& seen, const char* kind, const ListLine& line) {
  if (seen.lines.empty()) seen.thread = std::this_thread::get_id();
  seen.oneThread = seen.oneThread && seen.thread == std::this_thread::get_id();
  seen.lines.push_back(std::string(kind) + std::to_string(line.number) + ":" +
                       std::to_string(line.point) + ":" + std::string(line.text, line.length));
}

ListLineWatch watchOf(Seen& seen) {
  ListLineWatch watch;
  watch.context = &seen;
  watch.keptLine = [](const ListLine& line, void* context) {
    see(*static_cast<Seen*>(context), "k", line);
  };
  watch.droppedLine = [](const ListLine& line, void* context) {
    see(*static_cast<Seen*>(context), "d", line);
  };
  return watch;
}

// Kept and dropped lines of every length up to the longest piece, enough of
// them to go round the batches many times, each made from its number.
std::string textOf(uint64_t number) {
  size_t length = number % 7 == 0 ? kMaxListPiece : number % 97;
  std::string text(length, '\0');
  for (size_t i = 0; i < length; ++i)
    text[i] = static_cast<char>('!' + (number + i) % 90);
  return text;
}

void handLines(const ListLineWatch& watch, uint64_t count, std::vector<std::string>& expected) {
  for (uint64_t number = 1; number <= count; ++number) {
    std::string text = textOf(number);
    ListLine line{number, text.data(), text.size(), static_cast<int32_t>(number % 32768)};
    bool dropped = number % 5 == 0;
    (dropped ? watch.droppedLine : watch.keptLine)(line, watch.context);
    expected.push_back((dropped ? "d" : "k") + std::to_string(number) + ":" +
                       std::to_string(line.point) + ":" + text);
    // The caller's text is gone once the call returns.
    text.assign(text.size(), '#');
  }
}

// Every line reaches the watch whole, in the order handed on, on one thread:
// on the scan's own for a short list, on another once the list is long.
TEST(LineWatchRelayTest, HandsEveryLineOnInOrder) {
  struct Case {
    uint64_t lines;
    uint64_t inlineLines;
    bool relayed;
  };
  for (const Case& c : {Case{100, LineWatchRelay::kInlineLines, false}, Case{30000, 0, true},
                        Case{30000, 1000, true}, Case{1000, 1000, false}}) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines, " + std::to_string(c.inlineLines) + " inline");
    Seen seen;
    std::vector<std::string> expected;
    {
      LineWatchRelay relay(watchOf(seen), c.inlineLines);
      handLines(relay.watch(), c.lines, expected);
      relay.finish();
      EXPECT_EQ(relay.relayed(), c.relayed);
    }
    EXPECT_EQ(seen.lines, expected);
    EXPECT_TRUE(seen.oneThread || c.inlineLines > 0);
    if (!c.relayed) {
      EXPECT_EQ(seen.thread, std::this_thread::get_id());
    }
  }
}

// The lines go on the scan's own thread, as they are met, until the list
// has proved long; the relay's watch has the kinds of lines the caller's has.
TEST(LineWatchRelayTest, AShortListIsWatchedAsItIsMet) {
  Seen seen;
  ListLineWatch keptOnly = watchOf(seen);
  keptOnly.droppedLine = nullptr;
  LineWatchRelay relay(keptOnly);
  EXPECT_EQ(relay.watch().droppedLine, nullptr);
  std::string text = "Boss,2:345/67";
  relay.watch().keptLine({1, text.data(), text.size(), 0}, relay.watch().context);
  EXPECT_EQ(seen.lines, std::vector<std::string>{"k1:0:Boss,2:345/67"});
  relay.finish();
  EXPECT_FALSE(relay.relayed());
}

}  // namespace
}  // namespace nw
