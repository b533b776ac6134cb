#include "register/data_file.h"

#include <cstdio>

#include "base/little_endian.h"
#include "base/report.h"
#include "platform/files.h"
#include "register/point_table.h"

namespace nw {

namespace {

bool writeRegister(FILE* file) {
  unsigned char head[kDatHeadSize];
  putU32(head, sentListCrc);
  putU16(head + 4, static_cast<uint16_t>(pointTable.count));
  if (std::fwrite(head, sizeof head, 1, file) != 1) return false;
  for (int32_t i = 0; i < pointTable.count; ++i) {
    const PointEntry* entry = pointTable[i];
    unsigned char record[kDatRecordSize] = {};
    putU16(record, static_cast<uint16_t>(entry->number));
    putU32(record + 12, static_cast<uint32_t>(entry->lastSeen.n));
    if (std::fwrite(record, sizeof record, 1, file) != 1) return false;
  }
  return true;
}

}  // namespace

int readDat(const DosStr& name) {
  FILE* file = name.isNull() ? nullptr : openStream(name.text, "rb");
  if (!file) return 1;
  unsigned char head[kDatHeadSize];
  if (std::fread(head, sizeof head, 1, file) != 1) {
    std::fclose(file);
    return 1;
  }
  sentListCrc = getU32(head);
  uint16_t count = getU16(head + 4);
  unsigned char record[kDatRecordSize];
  for (uint16_t i = 0; i < count && std::fread(record, sizeof record, 1, file) == 1; ++i) {
    if (PointEntry* entry = findPoint(static_cast<int16_t>(getU16(record)))) {
      entry->lastSeen.n = static_cast<int32_t>(getU32(record + 12));
    }
  }
  std::fclose(file);
  return 0;
}

int writeDat(const DosStr& name) {
  bool written = false;
  // A file the user made read-only stays as it is.
  if (!name.isNull() && !isReadOnlyFile(name.text)) {
    FileReplacement replacement(name.text);
    written = replacement.stream() && writeRegister(replacement.stream()) && replacement.commit();
  }
  if (written) return 0;
  reportFailure("Can not create data file %s\n", name.c_str());
  return 1;
}

}  // namespace nw
