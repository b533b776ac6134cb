// Microbenchmarks of the hot paths of send and of every command's start: the
// CRC, the segment filter, the check of the segment's lines, the
// configuration reader.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "base/day_number.h"
#include "driver/segment_check.h"
#include "driver/segment_filter.h"
#include "platform/crc_accel.h"
#include "register/config.h"
#include "register/node_state.h"
#include "testing/crc_testing.h"
#include "testing/memory_stream_testing.h"

namespace {

// A fixed day rather than the clock's, so that the ages in the register, and the work of the
// filter, are the same in every run.
constexpr int32_t kToday = 2460000;

// The seed is fixed, so equal sizes give equal bytes and timings of different runs compare.
std::vector<unsigned char> randomBytes(size_t size) {
  std::mt19937 random(7);
  std::vector<unsigned char> bytes(size);
  for (auto& b : bytes)
    b = static_cast<unsigned char>(random());
  return bytes;
}

// The process-wide table: many bytes per step.
void BM_Crc(benchmark::State& state) {
  auto bytes = randomBytes(static_cast<size_t>(state.range(0)));
  uint32_t crc = 0xFFFFFFFFu;
  for (auto _ : state) {
    // The result feeds the next call, so each call waits for the one before it and none can be
    // dropped as a repeat.
    crc = nw::updateCrc(crc, nw::crcTable.data(), bytes.data(), static_cast<int32_t>(bytes.size()));
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Crc)->Arg(64)->Arg(64000);

// Any other table goes byte by byte: what the CRC cost before.
void BM_CrcByteWise(benchmark::State& state) {
  auto bytes = randomBytes(static_cast<size_t>(state.range(0)));
  std::vector<uint32_t> bytewise = nw::byteWiseCrcTable(nw::kCrcPolynomial);
  // Points into bytewise, which has to outlive the loop.
  const uint32_t* table = bytewise.data();
  uint32_t crc = 0xFFFFFFFFu;
  for (auto _ : state) {
    crc = nw::updateCrc(crc, table, bytes.data(), static_cast<int32_t>(bytes.size()));
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CrcByteWise)->Arg(64000);

// Each way of folding this processor has, over a block of the segment's size.
void BM_CrcFold(benchmark::State& state) {
  auto way = static_cast<nw::CrcFold>(state.range(0));
  // Asked before the loop, so that foldCrcWith is never called with a way this processor lacks;
  // such a run shows as an error, not as a time.
  if (!nw::isCrcFoldSupported(way)) {
    state.SkipWithError("not supported here");
    return;
  }
  // The same size stands in SetBytesProcessed below; change both together, or the reported rate is
  // wrong.
  auto bytes = randomBytes(131072);
  unsigned char folded[nw::kCrcFoldBlock];
  for (auto _ : state) {
    benchmark::DoNotOptimize(nw::foldCrcWith(way, 0xFFFFFFFFu, bytes.data(), bytes.size(), folded));
    benchmark::DoNotOptimize(folded);
  }
  state.SetBytesProcessed(state.iterations() * 131072);
}
// Runs once for each of 1, 2 and 3, which the benchmark casts to CrcFold.
BENCHMARK(BM_CrcFold)->DenseRange(1, 3);

// A point list of boss sections whose point numbers overlap the register.
std::string pointList(size_t lines) {
  std::mt19937 random(11);
  std::string text;
  int number = 0;
  for (size_t i = 0; i < lines; ++i) {
    if (i == 0 || random() % 40 == 0) {
      text += "Boss,2:" + std::to_string(100 + random() % 900) + "/" +
              std::to_string(random() % 9999) + "\r\n";
      number = 0;
      continue;
    }
    if (random() % 60 == 0) {
      text += "; a comment\r\n";
      continue;
    }
    // Lines differ as those of a real list do: in their names and in the
    // count and kind of their flags, so that no branch on them is learned.
    static const char* const kNames[] = {"Ivan_Petrov", "Eva_Virtanen", "Jan_Lindqvist",
                                         "Mikko_Kowalski", "Nina_Berg"};
    static const char* const kPlaces[] = {"Moscow_Center", "Riga", "Tallinn_South",
                                          "Stockholm_North", "Kyiv"};
    static const char* const kFlags[] = {"XA", "XX", "V32B", "V42B", "V34",  "CM",
                                         "MO", "LO", "H16",  "ZYX",  "V32T", "U,PNT"};
    number += 1 + static_cast<int>(random() % 3);
    const char* name = kNames[random() % 5];
    text += "Point," + std::to_string(number) + "," + name + "," + kPlaces[random() % 5] + "," +
            name + ",7-" + std::to_string(100 + random() % 900) + "-" +
            std::to_string(100 + random() % 900) + "-" + std::to_string(1000 + random() % 9000) +
            ",9600";
    size_t first = random() % 12;
    size_t count = 1 + random() % 3;
    for (size_t k = 0; k < count; ++k)
      text += std::string(",") + kFlags[(first + k * 5) % 12];
    text += "\r\n";
  }
  return text;
}

// The register: points 1..count, every third seen long ago, every tenth
// always listed.
void fillRegister(nw::PointRegister& points, int32_t count) {
  points.clear();
  // The counter is wider than the int16_t point number: with a count of 32767 it must reach 32768
  // to end the loop.
  for (int32_t n = 1; n <= count; ++n) {
    // Point 3 gets day 2459900 and point 4 gets 2460000; point 30 is both long unseen and always
    // listed.
    nw::DayNumber day(n % 3 == 0 ? kToday - 100 : kToday);
    points.addPoint(points.newPoint(static_cast<int16_t>(n), n % 10 == 0, "secret", day));
  }
}

void BM_FilterPointList(benchmark::State& state) {
  std::string list = pointList(static_cast<size_t>(state.range(0)));
  nw::PointRegister points;
  fillRegister(points, 32767);
  FILE* in = nw::streamOf(list);
  FILE* out = std::tmpfile();
  for (auto _ : state) {
    std::rewind(in);
    std::rewind(out);
    nw::ListScan scan;
    benchmark::DoNotOptimize(
        nw::scanPointList(points, {kToday, 15}, in, out, nw::ListLineWatch(), scan));
    benchmark::DoNotOptimize(scan.crc);
  }
  std::fclose(in);
  std::fclose(out);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(list.size()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FilterPointList)->Arg(10000)->Arg(100000);

// The check of every line that the segment holds, over the lines of the
// list above (clean Point lines; the Boss lines of other nodes give a
// warning each, counted as findings). Items are lines, so the time per item
// is the check's cost for one line.
void BM_CheckSegmentLines(benchmark::State& state) {
  std::string list = pointList(static_cast<size_t>(state.range(0)));
  struct Line {
    size_t start;
    size_t length;
    bool boss;
  };
  std::vector<Line> lines;
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find("\r\n", start);
    if (list[start] != ';') lines.push_back({start, end - start, list[start] == 'B'});
    start = end + 2;
  }
  nw::PointNumberSet configured;
  int64_t findings = 0;
  for (auto _ : state) {
    nw::SegmentChecker checker(
        nw::FtnAddress{2, 345, 67, 0}, configured,
        [](const nw::SegmentFinding&, void* count) { ++*static_cast<int64_t*>(count); }, &findings);
    int64_t number = 0;
    for (const Line& line : lines) {
      if (line.boss) {
        checker.checkBossLine(++number, list.data() + line.start, line.length);
      } else {
        checker.checkPointLine(++number, list.data() + line.start, line.length);
      }
    }
    benchmark::DoNotOptimize(checker.fatalCount());
  }
  state.counters["findings"] =
      benchmark::Counter(static_cast<double>(findings), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(list.size()));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_CheckSegmentLines)->Arg(1000)->Arg(100000);

void BM_ReadCfg(benchmark::State& state) {
  std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                     "/nodeward-micro-" + std::to_string(state.range(0)) + ".cfg";
  std::string text = "ADDR 2:345/67\r\nNMAIL /tmp/netmail\r\nPL list\r\nSPL segment\r\n";
  for (int32_t n = 1; n <= state.range(0); ++n) {
    if (n % 500 == 1) text += "; points\r\n";
    text += std::string(n % 10 == 0 ? "!Point " : "Point ") + std::to_string(n) + " PASS" +
            std::to_string(n % 1000) + "\r\n";
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  nw::DosStr name(path.c_str());
  for (auto _ : state) {
    nw::NodeState node;
    // The configuration holds no line to report.
    benchmark::DoNotOptimize(nw::readCfg(
        name, node, [](const nw::ConfigFinding&, void*) {}, nullptr));
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadCfg)->Arg(3277)->Arg(32767);

}  // namespace

BENCHMARK_MAIN();
