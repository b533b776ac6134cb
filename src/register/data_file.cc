#include "register/data_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/little_endian.h"
#include "platform/files.h"
#include "register/point_table.h"

namespace nw {

namespace {

// Where the fields lie: in the head, and in each record.
constexpr size_t kCrcAt = 0;
constexpr size_t kCountAt = 4;
constexpr size_t kNumberAt = 0;
constexpr size_t kPasswordAt = 2;
constexpr size_t kPasswordSize = 10;
constexpr size_t kLastSeenAt = 12;

// Records are read and written this many at a time: a call of the stream
// for each would cost more than the record itself.
constexpr size_t kRecordsAtOnce = 2048;

bool writeRegister(const PointRegister& points, FILE* file) {
  unsigned char head[kDatHeadSize];
  encodeDatHead({points.sentListCrc, static_cast<uint16_t>(points.count())}, head);
  if (std::fwrite(head, sizeof head, 1, file) != 1) return false;
  unsigned char records[kRecordsAtOnce * kDatRecordSize];
  for (int32_t i = 0; i < points.count();) {
    size_t count = 0;
    for (; count < kRecordsAtOnce && i < points.count(); ++count, ++i) {
      const PointEntry* entry = points[i];
      encodeDatRecord({entry->number, entry->lastSeen.n}, records + count * kDatRecordSize);
    }
    if (std::fwrite(records, kDatRecordSize, count, file) != count) return false;
  }
  return true;
}

}  // namespace

void encodeDatHead(const DatHead& head, unsigned char bytes[kDatHeadSize]) {
  putU32(bytes + kCrcAt, head.sentListCrc);
  putU16(bytes + kCountAt, head.count);
}

DatHead decodeDatHead(const unsigned char bytes[kDatHeadSize]) {
  return {getU32(bytes + kCrcAt), getU16(bytes + kCountAt)};
}

void encodeDatRecord(const DatRecord& record, unsigned char bytes[kDatRecordSize]) {
  putU16(bytes + kNumberAt, static_cast<uint16_t>(record.number));
  std::memset(bytes + kPasswordAt, 0, kPasswordSize);
  putU32(bytes + kLastSeenAt, static_cast<uint32_t>(record.lastSeen));
}

DatRecord decodeDatRecord(const unsigned char bytes[kDatRecordSize]) {
  DatRecord record;
  record.number = static_cast<int16_t>(getU16(bytes + kNumberAt));
  record.lastSeen = static_cast<int32_t>(getU32(bytes + kLastSeenAt));
  for (size_t i = 0; i < kPasswordSize; ++i)
    record.passwordClear = record.passwordClear && bytes[kPasswordAt + i] == 0;
  return record;
}

Outcome storeSentListCrc(const char* path, uint32_t crc) {
  if (isReadOnlyFile(path)) return Outcome::failure(errno);  // errno says why
  FILE* file = openStream(path, "r+b");
  if (!file) return Outcome::failure(errno);
  unsigned char old[4];
  unsigned char bytes[4];
  putU32(bytes, crc);
  // On disk before the command reports it stored: otherwise a power cut
  // could bring the old checksum back, and the next run would send again.
  bool ok = std::fseek(file, long(kCrcAt), SEEK_SET) == 0 &&
            std::fread(old, sizeof old, 1, file) == 1 &&
            std::fseek(file, long(kCrcAt), SEEK_SET) == 0 &&
            std::fwrite(bytes, sizeof bytes, 1, file) == 1;
  bool written = ok;
  ok = ok && flushStreamToDisk(file);
  int error = ok ? 0 : errno;
  if (written && !ok) {
    // A checksum that did not reach the disk is taken back, so that the
    // next run, which reads the file from the cache, sends again.
    if (std::fseek(file, long(kCrcAt), SEEK_SET) == 0 && std::fwrite(old, sizeof old, 1, file) == 1)
      flushStreamToDisk(file);
  }
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error = errno;
  }
  return ok ? Outcome::success() : Outcome::failure(error);
}

Outcome readDat(const DosStr& name, PointRegister& points, std::vector<int16_t>* recordNumbers) {
  errno = 0;
  FILE* file = name.isNull() ? nullptr : openStream(name.text, "rb");
  if (!file) return Outcome::failure(errno);
  unsigned char head[kDatHeadSize];
  if (std::fread(head, sizeof head, 1, file) != 1) {
    int error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    return Outcome::failure(error);
  }
  DatHead decoded = decodeDatHead(head);
  points.sentListCrc = decoded.sentListCrc;
  // The records the head counts, up to the first one that is not whole.
  unsigned char records[kRecordsAtOnce * kDatRecordSize];
  for (size_t left = decoded.count; left > 0;) {
    size_t want = left < kRecordsAtOnce ? left : kRecordsAtOnce;
    size_t got = std::fread(records, kDatRecordSize, want, file);
    for (size_t i = 0; i < got; ++i) {
      DatRecord record = decodeDatRecord(records + i * kDatRecordSize);
      if (recordNumbers) recordNumbers->push_back(record.number);
      if (PointEntry* entry = points.findPoint(record.number)) entry->lastSeen.n = record.lastSeen;
    }
    if (got < want) {
      // A read error is no end of the file: the register read so far
      // goes unused by every caller.
      if (std::ferror(file)) {
        int error = errno;
        std::fclose(file);
        return Outcome::failure(error);
      }
      break;
    }
    left -= got;
  }
  std::fclose(file);
  return Outcome::success();
}

Outcome writeDat(const DosStr& name, const PointRegister& points) {
  bool written = false;
  int error = 0;
  if (name.isNull()) {
    error = ENOMEM;
  } else if (isReadOnlyFile(name.text)) {
    // A file the user made read-only stays as it is (as does one on a file
    // system mounted read-only, which could not be replaced anyway).
    error = errno;
  } else {
    errno = 0;
    FileReplacement replacement(name.text);
    written =
        replacement.stream() && writeRegister(points, replacement.stream()) && replacement.commit();
    error = errno;
  }
  return written ? Outcome::success() : Outcome::failure(error);
}

}  // namespace nw
