#include "platform/write_back.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

namespace nw {
namespace {

// A flush the system refuses is a failure of the file, told once the flushes
// are waited for: the system reports a lost write once, to the flush that
// met it, so the file's own flush later could not.
TEST(EarlyFlushTest, AFailedFlushIsTold) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  FILE* pipeFile = fdopen(ends[1], "wb");
  ASSERT_TRUE(pipeFile);
  EarlyFlush flush(pipeFile);
  flush.request();
  errno = 0;
  EXPECT_FALSE(flush.finish());
  EXPECT_EQ(errno, EINVAL);  // a pipe cannot be flushed to a disk
  std::fclose(pipeFile);
  close(ends[0]);
}

}  // namespace
}  // namespace nw
