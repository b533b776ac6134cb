// The data-file reader over any bytes: it merges exactly the complete records
// of configured points and the stored CRC, changes nothing for a file shorter
// than its head, and what the register then writes is the expected file,
// which reads back to the same register.
#include <cstdint>
#include <map>
#include <string>

#include "fuzz/fuzz_support.h"
#include "register/data_file.h"
#include "register/point_table.h"

namespace {

std::string inPath;
std::string outPath;

// The configured points, in configuration order, and their start day.
const int16_t kNumbers[] = {7, 1, 32767, 300, 2};
constexpr int32_t kStartDay = 2460000;

uint32_t getU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putU16(std::string& out, uint16_t v) {
  out += char(v & 0xff);
  out += char(v >> 8);
}
void putU32(std::string& out, uint32_t v) {
  putU16(out, uint16_t(v));
  putU16(out, uint16_t(v >> 16));
}

// The register that each input is read into.
nw::PointRegister points;

void configure() {
  points.clear();
  for (int16_t number : kNumbers) {
    nw::DayNumber day(kStartDay);
    nw::PointEntry* entry = points.newPoint(number, number == 300, "pw", day);
    FUZZ_CHECK(entry != nullptr && points.addPoint(entry));
  }
}

std::map<int16_t, int32_t> days() {
  std::map<int16_t, int32_t> result;
  for (int16_t number : kNumbers)
    result[number] = points.findPoint(number)->lastSeen.n;
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  nw::fuzz::quietProgram();
  inPath = nw::fuzz::scratchPath("-in.dat");
  outPath = nw::fuzz::scratchPath("-out.dat");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  configure();
  nw::fuzz::writeBytes(inPath, data, size);
  bool done = nw::readDat(nw::DosStr(inPath.c_str()), points).done;

  std::map<int16_t, int32_t> expected;
  for (int16_t number : kNumbers)
    expected[number] = kStartDay;
  uint32_t expectedCrc = 0;
  if (size < nw::kDatHeadSize) {
    FUZZ_CHECK(!done);
  } else {
    FUZZ_CHECK(done);
    expectedCrc = getU32(data);
    size_t count = data[4] | data[5] << 8;
    for (size_t i = 0; i < count && nw::kDatHeadSize + (i + 1) * nw::kDatRecordSize <= size; ++i) {
      const uint8_t* record = data + nw::kDatHeadSize + i * nw::kDatRecordSize;
      int16_t number = static_cast<int16_t>(record[0] | record[1] << 8);
      if (expected.count(number)) expected[number] = static_cast<int32_t>(getU32(record + 12));
    }
  }
  FUZZ_CHECK(points.sentListCrc == expectedCrc);
  FUZZ_CHECK(days() == expected);
  FUZZ_CHECK(points.count() == 5);

  // The file the register writes, field by field.
  std::string file;
  putU32(file, expectedCrc);
  putU16(file, 5);
  for (int16_t number : kNumbers) {
    putU16(file, static_cast<uint16_t>(number));
    file.append(10, '\0');
    putU32(file, static_cast<uint32_t>(expected[number]));
  }
  FUZZ_CHECK(nw::writeDat(nw::DosStr(outPath.c_str()), points).done);
  FUZZ_CHECK(nw::fuzz::readBytes(outPath) == file);

  configure();
  FUZZ_CHECK(nw::readDat(nw::DosStr(outPath.c_str()), points).done);
  FUZZ_CHECK(points.sentListCrc == expectedCrc && days() == expected);
  return 0;
}
