// The point data file: the CRC of the segment sent last and every configured
// point's last-seen day, between runs. This file owns its layout; the
// commands and the viewer encode and decode it only through what is declared
// here.
//
// Layout, little-endian, no signature:
//   offset 0  4 bytes  sentListCrc, unsigned
//   offset 4  2 bytes  N, the number of records, unsigned
//   offset 6  N records of 16 bytes:
//     0  2 bytes   point number, signed
//     2  10 bytes  password field: written as zeros, never read
//     12 4 bytes   last-seen day number, signed
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/outcome.h"
#include "base/str.h"
#include "register/point_table.h"

namespace nw {

constexpr size_t kDatHeadSize = 6;
constexpr size_t kDatRecordSize = 16;

struct DatHead {
  uint32_t sentListCrc;
  uint16_t count;  // the number of records that follow
};

struct DatRecord {
  int16_t number;
  int32_t lastSeen;           // a day number
  bool passwordClear = true;  // decoding: the password field holds zeros only
};

// A set of the point numbers that records hold: any 16-bit number, as a
// record may hold one that no configuration would give.
class RecordNumberSet {
 public:
  bool has(int16_t number) const { return bits_[static_cast<uint16_t>(number)]; }
  void add(int16_t number) { bits_.set(static_cast<uint16_t>(number)); }
  void remove(int16_t number) { bits_.reset(static_cast<uint16_t>(number)); }

 private:
  std::bitset<65536> bits_;
};

// The head as its 6 bytes, and back.
void encodeDatHead(const DatHead& head, unsigned char bytes[kDatHeadSize]);
DatHead decodeDatHead(const unsigned char bytes[kDatHeadSize]);

// A record as its 16 bytes (the password field zeros, whatever passwordClear
// says), and back.
void encodeDatRecord(const DatRecord& record, unsigned char bytes[kDatRecordSize]);
DatRecord decodeDatRecord(const unsigned char bytes[kDatRecordSize]);

// Overwrites the stored CRC, the first four bytes of the data file at path,
// in place, and flushes it to disk; the count and the records stay as they
// are. Not done when the file cannot be opened for update, written or
// flushed, or is read-only (it is left alone then: EACCES when the user made
// it so, EROFS on a file system mounted read-only), with the system's reason.
Outcome storeSentListCrc(const char* path, uint32_t crc);

// Merges the data file `name` into the register points: its sentListCrc,
// and the last-seen day of every configured point that has a record. Records of
// points that are not configured are passed over; a cut-off last record is
// ignored. When recordNumbers is given, the point number of every record read
// is appended to it, in the file's order. Not done when the file cannot be
// opened, is shorter than its 6-byte head (nothing changed then), or cannot
// be read to its end (what was read may have been merged), with the system's
// reason: ENOENT for a file that does not exist, EISDIR or kNotRegularFile
// (platform/files.h) for something that is no regular file, 0 for a file cut
// short within its head.
Outcome readDat(const DosStr& name, PointRegister& points,
                std::vector<int16_t>* recordNumbers = nullptr);

// Writes the register points to the data file `name`: a complete new file is
// written beside the old one, flushed to disk and put in its place in one
// step. Not done, with the system's reason and the old file as it was, when
// it cannot be written (ENOMEM for a name that could not be made); a data
// file that is read-only is not replaced.
Outcome writeDat(const DosStr& name, const PointRegister& points);

}  // namespace nw
