// The point-list filter of send over whole point lists: its segment is
// exactly what a plain line-by-line reading of the list (2048-byte lines, as
// the standard line reader gives them) keeps, so every kept line is a
// prepared input line that begins with "Boss," or "Point," (letters folded)
// and ends with CR LF, in the order of the list.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "base/str.h"
#include "driver/segment_filter.h"
#include "fuzz/fuzz_support.h"
#include "register/point_table.h"
#include "testing/crc_testing.h"
#include "testing/segment_reference.h"

namespace {

constexpr int32_t kToday = 2460000;
constexpr int32_t kActiveDays = 15;

// The register that every input is filtered by.
nw::PointRegister points;

void configure() {
  points.clear();
  // Points 1 to 60 seen 0 to 29 days ago, every seventh always listed, and
  // the highest number; a second entry of point 3 that the lookup must not find.
  for (int n = 1; n <= 61; ++n) {
    nw::DayNumber day(kToday - (n % 30));
    int16_t number = n == 61 ? 32767 : static_cast<int16_t>(n);
    nw::PointEntry* entry = points.newPoint(number, n % 7 == 0, "pw", day);
    FUZZ_CHECK(entry != nullptr && points.addPoint(entry));
  }
}

bool startsFolded(const std::string& line, const char* prefix) {
  return nw::strFoldNCmp(line.c_str(), prefix, std::strlen(prefix)) == 0;
}

// The segment as the plain reading keeps it.
std::string expectedSegment(const uint8_t* data, size_t size) {
  FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  FUZZ_CHECK(in != nullptr);
  std::string segment = nw::segmentByLineReads(points, in, kToday, kActiveDays);
  std::fclose(in);
  return segment;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  nw::fuzz::quietProgram();
  configure();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // fmemopen needs at least one byte of buffer; an empty list is an empty file.
  static const uint8_t nothing = 0;
  FILE* in = fmemopen(const_cast<uint8_t*>(size ? data : &nothing), size ? size : 1, "rb");
  FUZZ_CHECK(in != nullptr);
  if (size == 0) FUZZ_CHECK(std::fgetc(in) == 0 && std::fgetc(in) == EOF);
  char* written = nullptr;
  size_t writtenSize = 0;
  FILE* out = open_memstream(&written, &writtenSize);
  FUZZ_CHECK(out != nullptr);
  nw::ListScan scan;
  bool ok =
      nw::scanPointList(points, {kToday, kActiveDays}, in, out, nw::ListLineWatch(), scan).done;
  uint32_t crc = scan.crc;
  std::fclose(in);
  std::fclose(out);
  std::string segment(written, writtenSize);
  std::free(written);
  FUZZ_CHECK(ok);
  // The CRC handed back is the byte-wise one of the bytes written, whatever
  // way the processor folded it.
  static const std::vector<uint32_t> byteWise = nw::byteWiseCrcTable(nw::kCrcPolynomial);
  FUZZ_CHECK(crc == nw::updateCrc(0xFFFFFFFFu, byteWise.data(), segment.data(),
                                  static_cast<int32_t>(segment.size())));

  // Every kept line ends with CR LF and begins with one of the two prefixes.
  size_t start = 0;
  while (start < segment.size()) {
    size_t end = segment.find("\r\n", start);
    FUZZ_CHECK(end != std::string::npos);
    std::string line = segment.substr(start, end - start);
    FUZZ_CHECK(startsFolded(line, "Boss,") || startsFolded(line, "Point,"));
    FUZZ_CHECK(line.find('\n') == std::string::npos && line.find('\t') == std::string::npos);
    start = end + 2;
  }
  if (size > 0)
    FUZZ_CHECK(segment == expectedSegment(data, size));
  else
    FUZZ_CHECK(segment.empty());
  return 0;
}
