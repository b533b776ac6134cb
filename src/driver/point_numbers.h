// Reading the numbers of many "Point," lines of a point list at once, with
// the widest integer vectors the processor has.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/chars.h"

namespace nw {

// The lines of the point list whose numbers are read here.
constexpr FoldedPrefix kPointPrefix = foldedPrefix("Point,");

// The shortest line that readPointNumbers reads: "Point," and 8 bytes.
constexpr size_t kShortestNumberedLine = kPointPrefix.length + 8;

// For the lines of data that end at ends[0] to ends[count - 1] (offsets into
// data, rising; the first line starts at first, each next one where the one
// before ends), numbers[i] receives the number of line i when that line is
// kShortestNumberedLine to longest bytes long, begins with kPointPrefix and
// has 1 to 5 digits and then another byte after it: the number that
// shortNumberAt (base/decimal.h) gives for them. Every other line, and one
// whose number is 0, receives 0. Reads no byte outside the lines.
void readPointNumbers(const char* data, uint32_t first, const uint32_t* ends, size_t count,
                      size_t longest, uint32_t* numbers);

// The ways of reading: one line at a time, or eight lines at once in the
// 64-bit lanes of AVX-512 registers.
enum class NumberScan { kNarrow, kWide };

// The widest way that the processor and the operating system support.
NumberScan bestNumberScan();

bool isNumberScanSupported(NumberScan way);

// readPointNumbers with the given way, which must be supported; the wide way
// leaves the upper register state clean. For the tests and the measurements.
void readPointNumbersWith(NumberScan way, const char* data, uint32_t first, const uint32_t* ends,
                          size_t count, size_t longest, uint32_t* numbers);

// The narrow way, which every build has (point_numbers.cc).
void readPointNumbersNarrow(const char* data, uint32_t first, const uint32_t* ends, size_t count,
                            size_t longest, uint32_t* numbers);

}  // namespace nw
