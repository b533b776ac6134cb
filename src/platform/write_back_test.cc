#include "platform/write_back.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace nw {
namespace {

// Flushes asked for while the file grows, and after the last write, leave
// the file whole; a writer with no file flushes nothing.
TEST(EarlyFlushTest, FlushesAsTheFileGrows) {
  FILE* file = std::tmpfile();
  ASSERT_TRUE(file);
  std::setvbuf(file, nullptr, _IONBF, 0);
  std::string block(65536, 'x');
  {
    EarlyFlush flush(file);
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(std::fwrite(block.data(), 1, block.size(), file), block.size());
      flush.request();
    }
    EXPECT_TRUE(flush.finish());
    flush.request();  // after finish: nothing more
    EXPECT_TRUE(flush.finish());
  }
  EXPECT_EQ(std::ftell(file), 64L * 65536L);
  std::fclose(file);
  EarlyFlush none(nullptr);
  none.request();
  EXPECT_TRUE(none.finish());
}

}  // namespace
}  // namespace nw
