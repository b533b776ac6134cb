// File services beyond the standard streams: exclusive creation, the listing
// of message files, safe replacement of a file, deletion.
#pragma once

#include <cstdio>
#include <string>

namespace nw {

// The standard open by name and mode ("rt", "wb", "r+b" and so on), with one
// addition on every build: an "x" in the mode ("wbx") creates the file only
// when no file of that name exists, and a failure for that reason leaves
// errno at EEXIST.
FILE* openStream(const char* name, const char* mode);

// Calls onName with the bare name of every ordinary file in dir (given with
// its separator, as withDirSeparator makes it) whose name ends in ".msg" in
// any letter case. False when the directory cannot be listed.
bool listMsgFiles(const std::string& dir, void (*onName)(const char* name, void* context),
                  void* context);

// True when path names an existing file that may not be written to.
bool isReadOnlyFile(const char* path);

// A file that replaces another in one step: written beside it, flushed to
// disk, then renamed over it; until commit the old file stays as it was.
class FileReplacement {
 public:
  explicit FileReplacement(const char* path);
  ~FileReplacement();  // discards an uncommitted replacement
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  FILE* stream() const { return stream_; }  // null when it could not be created
  // Flushes, closes and renames; false (and the old file intact) on any
  // failure, errno then holding the system's reason where it gives one.
  bool commit();

 private:
  std::string path_;
  std::string tempPath_;
  FILE* stream_ = nullptr;
};

// Deletes a file; false when it cannot be deleted, errno then holding the
// system's reason.
bool removeFile(const char* path);

}  // namespace nw
