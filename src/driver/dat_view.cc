/*
 * Prints a point data file as text in one forward pass: the head gives the count, the loop decodes
 * and prints up to that many fixed-size records, and only then is the file's length held against
 * the count. A cut-off file therefore still shows its complete records before the line that
 * reports it.
 */
#include "driver/dat_view.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "base/day_number.h"
#include "base/outside_text.h"
#include "platform/files.h"
#include "register/data_file.h"

namespace nw {

namespace {

// A negative age is a day after today and is printed with its sign turned: -2 gives "in 2 days".
void putAge(FILE* out, int64_t days) {
  if (days == 0) {
    std::fputs("today", out);
  } else if (days > 0) {
    std::fprintf(out, "%lld day%s ago", static_cast<long long>(days), days == 1 ? "" : "s");
  } else {
    std::fprintf(out, "in %lld day%s", static_cast<long long>(-days), days == -1 ? "" : "s");
  }
}

}  // namespace

int showDataFile(const char* path, FILE* out, int32_t today) {
  // The path as the viewer's own lines show it: each control as '?'.
  std::string shownPath = shownText(path);
  const char* name = shownPath.c_str();
  // Only a regular file is opened, and opening never waits (on a FIFO, say).
  FILE* file = openStream(path, "rb");
  if (!file) {
    std::fprintf(out, "Can not open data file %s: %s\n", name, reasonText(errno));
    return 1;
  }
  unsigned char head[kDatHeadSize];
  size_t got = std::fread(head, 1, sizeof head, file);
  if (got != sizeof head) {
    // A short read is either an error or an early end of file; ferror tells which, and must be
    // asked while the stream is open.
    bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError) {
      std::fprintf(out, "Can not read data file %s: %s\n", name, std::strerror(errno));
    } else {
      std::fprintf(out, "Not a point data file: %s holds %zu bytes, fewer than its 6-byte head\n",
                   name, got);
    }
    return 1;
  }
  DatHead decoded = decodeDatHead(head);
  uint32_t crc = decoded.sentListCrc;
  unsigned count = decoded.count;
  std::fprintf(out, "=== %s\n", name);
  if (crc == 0) {
    std::fputs("Stored CRC: 00000000 (no segment sent yet)\n", out);
  } else {
    std::fprintf(out, "Stored CRC: %08lX (the segment sent last)\n",
                 static_cast<unsigned long>(crc));
  }
  std::fprintf(out, "Points:     %u\n", count);

  unsigned shown = 0;
  unsigned char bytes[kDatRecordSize];
  // A partial record makes fread return 0 and ends the loop, so shown counts whole records.
  while (shown < count && std::fread(bytes, sizeof bytes, 1, file) == 1) {
    ++shown;
    DatRecord record = decodeDatRecord(bytes);
    int16_t number = record.number;
    int32_t day = record.lastSeen;
    std::fprintf(out, "  point %5d  last seen ", number);
    CalendarDate date;
    if (dateOfDayNumber(day, date)) {
      std::fprintf(out, "%04d-%02d-%02d (", date.year, date.month, date.day);
      // Subtracting in 64 bits keeps two 32-bit days far apart from overflowing.
      putAge(out, int64_t(today) - day);
      std::fputc(')', out);
    } else {
      std::fprintf(out, "day %ld (not a date)", static_cast<long>(day));
    }
    if (!record.passwordClear) std::fputs(", password field not zero", out);
    std::fputc('\n', out);
  }
  // Anything left after the records the count names: a cut-off record, or
  // bytes that do not belong to the file.
  bool readError = std::ferror(file) != 0;
  // Stays -1 when the seek is skipped or fails, which leads to the read error below.
  long length = -1;
  if (!readError && std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
  // Kept before fclose, which may change errno.
  int readErrno = errno;
  std::fclose(file);
  if (readError || length < 0) {
    std::fprintf(out, "Can not read data file %s: %s\n", name, std::strerror(readErrno));
    return 1;
  }
  // Two records take 6 + 2 * 16 = 38 bytes; a longer file is as malformed as a shorter one.
  unsigned long expected = static_cast<unsigned long>(kDatHeadSize + kDatRecordSize * count);
  if (static_cast<unsigned long>(length) != expected) {
    std::fprintf(out, "Malformed data file %s: %ld bytes, but %u records take %lu\n", name, length,
                 count, expected);
    return 1;
  }
  return 0;
}

}  // namespace nw
