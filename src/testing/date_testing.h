// For tests only: a day number written as the date it stands for.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "base/day_number.h"

namespace nw {

// The day number of a date written YYYY-MM-DD; the case fails on another text.
inline int32_t dayOf(const char* text) {
  int32_t number = 0;
  EXPECT_TRUE(parseDateText(text, number)) << text;
  return number;
}

}  // namespace nw
