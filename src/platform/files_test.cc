/*
 * Exercises the file services against real files in a scratch directory: exclusive opening,
 * message listing, replacement and publication of new files, clearing of leftovers, refusal of
 * directories, and deletion. A fixture makes the directory before a case and removes it
 * afterwards, and its helpers read results back through the standard library, so that an outcome
 * is judged by what is on disk as well as by return values. Cases built on NewFile run once for
 * each entry of kOpenWays, and check that a step not taken or failed leaves no file behind.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/temp_name.h"
#include "testing/open_ways_testing.h"

namespace nw {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  // The directory name joins the test's name, the clock reading and a counter. create_directory
  // returns false for a directory that is there already, and only then does the counter move on;
  // after the try numbered 1000 the assertion ends the setup.
  void SetUp() override {
    // Cases run side by side in separate processes: a name taken by another
    // one moves on to the next.
    const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    CalendarTime now = calendarNow();
    for (int attempt = 0;; ++attempt) {
      dir_ = fs::temp_directory_path() /
             ("nodeward-files-" + std::string(test) + "-" + std::to_string(now.seconds) + "-" +
              std::to_string(now.microseconds) + "-" + std::to_string(attempt));
      if (fs::create_directory(dir_)) break;
      ASSERT_LT(attempt, 1000);
    }
  }
  void TearDown() override {
    std::error_code ignored;
    // The listing case leaves 5.msg without write permission, and some systems refuse to delete
    // such a file. The error code keeps the call from throwing in cases that have no 5.msg.
    fs::permissions(dir_ / "5.msg", fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }

  std::string path(const char* name) const { return (dir_ / name).string(); }
  // The stream is a temporary, closed at the end of the statement, so the content is in the file
  // before the next call looks at it.
  void write(const char* name, const std::string& content) const {
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }
  // A missing file reads as an empty string too, so comparing with "" does not show that the file
  // exists.
  std::string read(const char* name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Sorted because a directory iterator gives no particular order. Subdirectories are included, so
  // a case that makes one must expect its name.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir_))
      out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // Passes the listing's own result out through ok, since an empty vector alone cannot tell an
  // empty directory from a failed listing.
  std::vector<std::string> listed(bool* ok) const {
    std::vector<std::string> out;
    *ok = listMsgFiles(
        withDirSeparator(dir_.string().c_str()),
        [](const char* name, void* context) {
          static_cast<std::vector<std::string>*>(context)->push_back(name);
        },
        &out);
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir_;
};

TEST_F(FilesTest, ExclusiveCreationRefusesATakenName) {
  FILE* first = openStream(path("1.msg").c_str(), "wbx");
  ASSERT_NE(first, nullptr);
  std::fputs("first", first);
  std::fclose(first);

  // Cleared so that the EEXIST checked below can only come from this open.
  errno = 0;
  EXPECT_EQ(openStream(path("1.msg").c_str(), "wbx"), nullptr);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read("1.msg"), "first");

  // Without "x" the same name is truncated, as the standard open does.
  FILE* plain = openStream(path("1.msg").c_str(), "wb");
  ASSERT_NE(plain, nullptr);
  std::fclose(plain);
  EXPECT_EQ(read("1.msg"), "");
}

TEST_F(FilesTest, ExclusiveCreationWritesBytesUnchanged) {
  FILE* stream = openStream(path("2.msg").c_str(), "wbx");
  ASSERT_NE(stream, nullptr);
  // Six bytes that a text mode could alter: a bare line feed, a carriage return with line feed,
  // and 0x1A, which Windows text streams take for the end of the file.
  std::fwrite("a\nb\r\n\x1a", 1, 6, stream);
  std::fclose(stream);
  EXPECT_EQ(read("2.msg"), std::string("a\nb\r\n\x1a", 6));
}

TEST_F(FilesTest, ListsOrdinaryMessageFilesInAnyCase) {
  write("1.msg", "");
  write("7.MSG", "");
  write("3.Msg", "");
  write("12abc.msg", "");
  write("notes.txt", "");
  write("4.msg.bak", "");
  write("6.msgx", "");
  write("5.msg", "");
  fs::permissions(dir_ / "5.msg", fs::perms::owner_read | fs::perms::group_read);
  // A directory with a message's name must not be listed.
  fs::create_directory(dir_ / "9.msg");

  bool ok = false;
  // In byte order, as listed() sorts: "1.msg" comes before "12abc.msg" because '.' (0x2E) is less
  // than '2' (0x32).
  std::vector<std::string> want = {"1.msg", "12abc.msg", "3.Msg", "5.msg", "7.MSG"};
  EXPECT_EQ(listed(&ok), want);
  EXPECT_TRUE(ok);
}

TEST_F(FilesTest, ListingAnEmptyOrMissingDirectory) {
  bool ok = false;
  EXPECT_TRUE(listed(&ok).empty());
  EXPECT_TRUE(ok);

  std::vector<std::string> none;
  EXPECT_FALSE(listMsgFiles(
      withDirSeparator((dir_ / "absent").string().c_str()), [](const char*, void*) {}, &none));
}

TEST_F(FilesTest, ReplacementTakesEffectOnlyOnCommit) {
  write("nodeward.dat", "old");
  {
    FileReplacement discarded(path("nodeward.dat").c_str());
    ASSERT_NE(discarded.stream(), nullptr);
    std::fputs("new", discarded.stream());
  }
  // Leaving the scope without commit ran the NewFile destructor, which closes the stream and
  // removes a temporary file that has a name.
  EXPECT_EQ(read("nodeward.dat"), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"nodeward.dat"});

  {
    FileReplacement replacement(path("nodeward.dat").c_str());
    ASSERT_NE(replacement.stream(), nullptr);
    // The count of 5 takes in the zero byte, which fputs would have stopped at.
    std::fwrite("new\n\0", 1, 5, replacement.stream());
    EXPECT_TRUE(replacement.commit());
  }
  EXPECT_EQ(read("nodeward.dat"), std::string("new\n\0", 5));
  EXPECT_EQ(names(), std::vector<std::string>{"nodeward.dat"});
}

TEST_F(FilesTest, ReplacementCreatesAMissingFile) {
  FileReplacement replacement(path("fresh.dat").c_str());
  ASSERT_NE(replacement.stream(), nullptr);
  std::fputs("x", replacement.stream());
  EXPECT_TRUE(replacement.commit());
  EXPECT_EQ(read("fresh.dat"), "x");
}

TEST_F(FilesTest, ReplacementInAMissingDirectoryFails) {
  FileReplacement replacement(path("absent/nodeward.dat").c_str());
  EXPECT_EQ(replacement.stream(), nullptr);
  // With neither a stream nor a temporary name, replace returns false before it tries to flush or
  // move anything.
  EXPECT_FALSE(replacement.commit());
}

TEST_F(FilesTest, NewFileIsPublishedWholeAndNeverOverAnotherFile) {
  for (const OpenWay& way : kOpenWays) {
    SCOPED_TRACE(way.name);
    write("5.msg", "older");
    {
      NewFile file;
      ASSERT_TRUE(file.create(path("nodeward"), way.open, "wbxu"));
      std::fwrite("new\0", 1, 4, file.stream());
      // While it is written no message is listed, and no file but a
      // temporary one of this run is there.
      bool ok = false;
      EXPECT_EQ(listed(&ok), std::vector<std::string>{"5.msg"});
      for (const std::string& name : names()) {
        unsigned long owner = 0;
        EXPECT_TRUE(name == "5.msg" ||
                    (isTempFileOf(name.c_str(), "nodeward", &owner) && owner == processId()))
            << name;
      }
      EXPECT_EQ(file.publish(path("5.msg").c_str()), NewFile::kNameTaken);
      EXPECT_EQ(read("5.msg"), "older");
      // A taken name leaves the stream or temporary name in place, so the same object can try
      // again. The bytes went to disk in the first try, and flushed_ makes the second skip that
      // step.
      EXPECT_EQ(file.publish(path("6.msg").c_str()), NewFile::kPublished);
    }
    EXPECT_EQ(read("6.msg"), std::string("new\0", 4));
    EXPECT_EQ(names(), (std::vector<std::string>{"5.msg", "6.msg"}));
    // Both names must be free for the next way of opening: a 6.msg left here would turn its
    // publication into kNameTaken.
    fs::remove(dir_ / "5.msg");
    fs::remove(dir_ / "6.msg");
  }
}

TEST_F(FilesTest, NewFileThatIsNeitherPublishedNorPutInPlaceLeavesNothing) {
  for (const OpenWay& way : kOpenWays) {
    SCOPED_TRACE(way.name);
    // Declared inside the loop, so each file is destroyed at the end of its pass, before the
    // directory is checked.
    NewFile file;
    ASSERT_TRUE(file.create(path("nodeward"), way.open, "wbxu"));
    std::fputs("never seen", file.stream());
  }
  EXPECT_TRUE(names().empty());
  NewFile missing;
  EXPECT_FALSE(missing.create(path("absent/nodeward"), openStream, "wbxu"));
  EXPECT_EQ(missing.publish(path("2.msg").c_str()), NewFile::kNotPublished);
}

TEST_F(FilesTest, NewFilePutInPlaceOfAnother) {
  for (const OpenWay& way : kOpenWays) {
    SCOPED_TRACE(way.name);
    write("seg.txt", "old");
    NewFile file;
    ASSERT_TRUE(file.create(path("seg.txt"), way.open, "w+bxu"));
    std::fputs("new", file.stream());
    // It reads back what was written before it is in place.
    char back[4] = {};
    // A stream open for both directions needs a repositioning between writing and reading; this
    // one also moves back to the first byte.
    std::rewind(file.stream());
    // Three bytes read into four zeroed ones leave the terminator that the string comparison
    // needs.
    EXPECT_EQ(std::fread(back, 1, 3, file.stream()), 3u);
    EXPECT_STREQ(back, "new");
    EXPECT_EQ(read("seg.txt"), "old");
    EXPECT_TRUE(file.replace(path("seg.txt").c_str()));
    EXPECT_EQ(read("seg.txt"), "new");
    EXPECT_EQ(names(), std::vector<std::string>{"seg.txt"});
  }
}

// A step that fails leaves the system's reason in errno for the report, and
// nothing behind.
TEST_F(FilesTest, NewFileStepThatFailsKeepsTheReason) {
  for (const OpenWay& way : kOpenWays) {
    SCOPED_TRACE(way.name);
    {
      NewFile file;
      ASSERT_TRUE(file.create(path("nodeward"), way.open, "wbxu"));
      std::fputs("message", file.stream());
      errno = 0;
      // The base directory exists, so creation and flushing succeed and it is the naming step that
      // meets the missing directory.
      EXPECT_EQ(file.publish(path("absent/2.msg").c_str()), NewFile::kNotPublished);
      EXPECT_EQ(errno, ENOENT);
    }
    {
      NewFile file;
      ASSERT_TRUE(file.create(path("seg.txt"), way.open, "w+bxu"));
      std::fputs("segment", file.stream());
      errno = 0;
      // An unnamed file has been given its temporary name by the time the move fails; the
      // destructor then removes that name, which the check after this block relies on.
      EXPECT_FALSE(file.replace(path("absent/seg.txt").c_str()));
      EXPECT_EQ(errno, ENOENT);
    }
    EXPECT_TRUE(names().empty());
  }
}

// Both ways of clearing: on their own, and on the way of a message listing.
TEST_F(FilesTest, StaleTempFilesOfEndedRunsGo) {
  // No process has the id 2147483646; this process is alive and has made
  // temporary files of its own already.
  NewFile own;
  ASSERT_TRUE(own.create(path("nodeward"), openStream, "wbxu"));
  // Carries this process's id, so its owner counts as alive and it must stay, although no NewFile
  // here made it.
  std::string live = "nodeward." + std::to_string(processId()) + "-7.tmp";
  // The first five each miss the form nodeward.PID-N.tmp in one point: another base, another
  // ending, letters for the id, an id of zero, no count. The last is the message that the listing
  // must still report.
  const char* kept[] = {"nodeward.dat.2147483646-0.tmp",
                        "nodeward.2147483646-0.txt",
                        "nodeward.x-0.tmp",
                        "nodeward.0-0.tmp",
                        "nodeward.2147483646-.tmp",
                        "5.msg"};
  for (bool listing : {false, true}) {
    SCOPED_TRACE(listing ? "listing" : "on its own");
    for (const char* name : kept)
      write(name, "");
    write(live.c_str(), "");
    write("nodeward.2147483646-0.tmp", "");
    write("nodeward.2147483646-12.tmp", "");
    if (listing) {
      std::vector<std::string> messages;
      EXPECT_TRUE(listMsgFiles(
          withDirSeparator(dir_.string().c_str()),
          [](const char* name, void* context) {
            static_cast<std::vector<std::string>*>(context)->push_back(name);
          },
          &messages, "nodeward"));
      EXPECT_EQ(messages, std::vector<std::string>{"5.msg"});
    } else {
      removeStaleTempFiles(path("nodeward"));
    }
    std::vector<std::string> want(std::begin(kept), std::end(kept));
    want.push_back(live);
    for (const std::string& name : names()) {
      // Set by isTempFileOf, and read only after that call has returned true.
      unsigned long owner;
      // This run's own file of the moment, when it has a name.
      if (isTempFileOf(name.c_str(), "nodeward", &owner) && name != live && owner == processId())
        want.push_back(name);
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names(), want);
  }
}

// Bases in one directory and in another, cleared at once: each base's
// leftovers go, in either directory, and a leftover of a base not asked for
// stays.
TEST_F(FilesTest, LeftoversOfSeveralBasesGoAtOnce) {
  fs::create_directory(dir_ / "sub");
  for (const char* name : {"a.dat.2147483646-0.tmp", "a.lck.2147483646-1.tmp",
                           "other.2147483646-0.tmp", "sub/seg.txt.2147483646-2.tmp"})
    write(name, "");
  removeStaleTempFiles(
      std::vector<std::string>{path("a.dat"), path("a.lck"), (dir_ / "sub" / "seg.txt").string()});
  // The directory sub is itself an entry here; the leftover inside it is checked separately below.
  EXPECT_EQ(names(), std::vector<std::string>({"other.2147483646-0.tmp", "sub"}));
  EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
}

// Only a regular file is opened: a directory is refused in every mode, with
// its own reason, and nothing is made in it.
TEST_F(FilesTest, ADirectoryIsNoFileToOpen) {
  fs::create_directory(dir_ / "sub");
  for (const char* mode : {"rb", "rt", "r+b", "wb", "wt", "ab"}) {
    errno = 0;
    FILE* stream = openStream(path("sub").c_str(), mode);
    EXPECT_EQ(stream, nullptr) << mode;
    if (stream) std::fclose(stream);
    EXPECT_EQ(errno, EISDIR) << mode;
    EXPECT_TRUE(isNotRegularFileError(errno));
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
  errno = 0;
  EXPECT_TRUE(isSpecialFile(path("sub").c_str()));
  EXPECT_EQ(errno, EISDIR);
  write("file", "x");
  EXPECT_FALSE(isSpecialFile(path("file").c_str()));
  // A missing path is not special, which lets FileReplacement go on to create a file that does not
  // exist yet.
  EXPECT_FALSE(isSpecialFile(path("missing").c_str()));
  EXPECT_STREQ(reasonText(kNotRegularFile), "not a regular file");
}

TEST_F(FilesTest, RemoveFile) {
  write("1.msg", "");
  EXPECT_TRUE(removeFile(path("1.msg").c_str()));
  // The file is already gone, and a deletion that finds nothing counts as a failure.
  EXPECT_FALSE(removeFile(path("1.msg").c_str()));
}

}  // namespace
}  // namespace nw
