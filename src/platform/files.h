// File services beyond the standard streams: exclusive creation, the listing
// of message files, new files that appear whole, safe replacement of a file,
// deletion.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace nw {

// The reason a file is refused that is no regular file: a FIFO, a device, a
// socket (a directory gives EISDIR). No system has an error number of its
// own for it, so this one lies above all of theirs.
constexpr int kNotRegularFile = 0x10000;

// The text of a reason that errno may hold, kNotRegularFile among them.
const char* reasonText(int error);

// True when error says that a file was refused for not being a regular file
// (kNotRegularFile, or EISDIR for a directory).
bool isNotRegularFileError(int error);

// The standard open by name and mode ("rt", "wb", "r+b" and so on), for
// regular files only: anything else (a directory, a FIFO, a device) is
// refused, with errno EISDIR for a directory and kNotRegularFile otherwise.
// The type is checked on the opened handle, and opening never waits (on a
// FIFO without a writer, say); reads and writes wait as they always do. One
// addition on every build: an "x" in the mode ("wbx") creates the file only
// when no file of that name exists, and a failure for that reason leaves
// errno at EEXIST. A "u" as well ("wbxu") allows the file to be made with no
// name, in name's directory, where the system can (see NewFile); elsewhere
// it is created as with "x" alone.
FILE* openStream(const char* name, const char* mode);

// True when path names something that exists and is no regular file (a
// symbolic link is followed); errno then holds EISDIR or kNotRegularFile.
// Nothing is opened, so asking never waits.
bool isSpecialFile(const char* path);

// Calls onName with the bare name of every ordinary file in dir (given with
// its separator, as withDirSeparator makes it) whose name ends in ".msg" in
// any letter case. False when the directory cannot be listed. With
// staleStem, the temporary files staleStem.PID-N.tmp of ended runs in dir go
// on the way, as removeStaleTempFiles removes them, at no cost of a listing
// of its own where the system allows.
bool listMsgFiles(const std::string& dir, void (*onName)(const char* name, void* context),
                  void* context, const char* staleStem = nullptr);

// True when path names an existing file that may not be written to; errno
// then holds the reason: EACCES for a file that its permissions or
// attributes make read-only, or the system's own (EROFS for a file system
// mounted read-only, for instance).
bool isReadOnlyFile(const char* path);

// Temporary files. A file that is being written before it takes its place
// has no name at all where the system allows it (Linux O_TMPFILE, on file
// systems that support it), so that a run killed meanwhile leaves nothing;
// elsewhere it is named BASE.PID-N.tmp beside the file it becomes, where
// BASE is that file's name ("nodeward" in a netmail directory), PID the
// process id of the run that made it and N a count within the run. No tosser
// takes such a name for a message (nor its short 8.3 alias, which ends in
// .TMP). With NODEWARD_NAMED_TEMP_FILES set in the environment the named form
// is used everywhere, so that it can be tested where the other one works.

// Removes the temporary files BASE.PID-N.tmp beside base that belong to runs
// that have ended: no process with their id is alive. A live run's files are
// never touched, nor are this run's own once it has made one. A process id
// that answers is taken for the owner: a file whose run has ended while its
// id went to another process stays until that process has ended too. Files
// that cannot be removed stay; nothing is reported. A symbolic link at base
// is followed, as FileReplacement follows it.
void removeStaleTempFiles(const std::string& base);

// The same for each of bases, the ones that lie in one directory found in
// one listing of it where the system lists a directory whole.
void removeStaleTempFiles(const std::vector<std::string>& bases);

// Directory flushes put off to one point, so that the names that a run gives
// in one directory become durable together with a single flush of it: a step
// of NewFile or FileReplacement given a DirectorySyncs leaves the flush of its
// directory to flush(), which flushes each directory once, however many names
// it got and however its path was spelt. Whatever relies on those names
// being on disk comes after flush(), and only when it returned true. The
// destructor flushes what is left, for a run that gave up before flush().
class DirectorySyncs {
 public:
  DirectorySyncs() = default;
  ~DirectorySyncs();
  DirectorySyncs(const DirectorySyncs&) = delete;
  DirectorySyncs& operator=(const DirectorySyncs&) = delete;

  void add(const std::string& dir);  // dir with its separator
  // False when a directory could not be opened or flushed: its names may be
  // lost with the power. errno then holds the system's reason and
  // failedDir() the first such directory, as it was added; the others are
  // flushed all the same.
  bool flush();
  const std::string& failedDir() const { return failedDir_; }

 private:
  std::vector<std::string> dirs_;
  std::string failedDir_;
};

// A new file that appears whole or not at all. It is created in the
// directory of base (unnamed or as BASE.PID-N.tmp, see above), written
// through stream(), then either published under a name that no file has yet
// or put in place of a file; until then nobody sees it, and the destructor
// removes a file that was neither. Either step first flushes the bytes to the
// disk, and afterwards the directory entry too, so that nothing written
// before it returns true is lost with the power.
//
// The file belongs to the user the run acts as: a run started as root acts
// as the node's user (platform/run_as.h), so its files are that user's.
class NewFile {
 public:
  NewFile() = default;
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Creates the file through open (the standard open or one that stands for
  // it) with mode, which holds "x" and "u": "wbxu" to write, "w+bxu" to read
  // back too (see openStream). False when it cannot be created.
  bool create(const std::string& base, FILE* (*open)(const char* name, const char* mode),
              const char* mode);
  FILE* stream() const { return stream_; }  // null before create and after a step

  // Flushes what has been written to the disk, as the first of the steps
  // below does when it has not been done; nothing may be written after it.
  // False when not all of it went, errno then holding the system's reason.
  bool flushToDisk();

  // Gives the file the name path (in the directory of base) in one step that
  // never replaces a file of that name. kNameTaken when one exists: the file
  // stays unpublished and may be published under another name. With deferredSyncs,
  // the directory is flushed by deferredSyncs's flush (here and in replace).
  // Without it, a name whose directory cannot be flushed is taken back
  // (kNotPublished, errno the reason): nothing may rely on it.
  enum Publication { kPublished, kNameTaken, kNotPublished };
  Publication publish(const char* path, DirectorySyncs* deferredSyncs = nullptr);

  // Puts the file in place of path in one step, replacing the file there or
  // creating it; false (the old file as it was) on any failure, but for one:
  // false also when, without deferredSyncs, the directory cannot be flushed after
  // the step, the new file then in place but not sure to survive the power.
  bool replace(const char* path, DirectorySyncs* deferredSyncs = nullptr);

  // Makes the steps below leave the bytes and the name to the system's own
  // time to reach the disk: for a file that may be lost with the power (what
  // the program remembers only to spare some work), where a flush costs more
  // than losing it.
  void skipFlushes() { durable_ = false; }

  // Gives the file the group and permission bits of the file at path (the
  // group where the system lets this run set it: one of its user's); nothing
  // when there is none. Used before replace, so that a replacement keeps them
  // and, being this user's file as the old one was, its owner too.
  void takeOwnerOf(const char* path);

 private:
  bool nameTemp();  // gives an unnamed file its BASE.PID-N.tmp name

  std::string base_;
  std::string tempPath_;  // empty while the file has no name
  FILE* stream_ = nullptr;
  bool flushed_ = false;
  bool durable_ = true;
};

// A file that replaces another in one step: written beside it, flushed to
// disk, then renamed over it; until commit the old file stays as it was. The
// replacement keeps the old file's group and permission bits; a new file
// takes those that creating it with the standard open gives. The
// stream may be read back before commit. A symbolic link at path stays: the
// file it leads to is replaced. A path that names something other than an
// ordinary file is not replaced.
class FileReplacement {
 public:
  explicit FileReplacement(const char* path);
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  FILE* stream() const { return file_.stream(); }  // null when it could not be created
  // Flushes, syncs and renames; false (and the old file intact) on any
  // failure, errno then holding the system's reason where it gives one.
  // With deferredSyncs, the directory is flushed by deferredSyncs's flush; without it, false
  // also when that flush fails after the rename (see NewFile::replace).
  bool commit(DirectorySyncs* deferredSyncs = nullptr);
  // The file may be lost with the power (see NewFile::skipFlushes).
  void skipFlushes() { file_.skipFlushes(); }

 private:
  std::string path_;
  NewFile file_;
};

// Gives the file at path a second name, newPath, in one step that never
// replaces a file of that name (EEXIST): a hard link where the file system
// has them, else a copy of its bytes, written whole and flushed before it
// gets the name. With deferredSyncs, newPath's directory is flushed by
// deferredSyncs.flush(); without it, before the call returns. False with
// errno holding the reason.
bool addFileName(const char* path, const char* newPath, DirectorySyncs* deferredSyncs = nullptr);

// Deletes a file, and makes the deletion durable where the system lets a
// directory be flushed. False when it cannot be deleted, errno then holding
// the system's reason. True when the file is gone; *flushed (when given)
// then says whether the deletion is on disk: false, errno the reason, when
// the directory could not be flushed, so that the file may come back with
// the power.
bool removeFile(const char* path, bool* flushed = nullptr);

// Flushes what has been written to stream, and the file's bytes under it, to
// the disk. False when not all of it went, errno then holding the system's
// reason.
bool flushStreamToDisk(FILE* stream);

}  // namespace nw
