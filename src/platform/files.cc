#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/temp_name.h"

namespace nw {

namespace {

// Makes the name path, just given to a file, durable: by deferredSyncs's
// flush when given, else now. A name that may not survive the power is
// withdrawn (false): whatever would rely on it must not go on, and a retry
// gives the file again.
bool keepNewName(const char* path, DirectorySyncs* deferredSyncs) {
  if (deferredSyncs) {
    deferredSyncs->add(directoryOf(path));
    return true;
  }
  if (syncDirectory(directoryOf(path))) return true;
  int error = errno;
  withdrawName(path);
  errno = error;
  return false;
}

}  // namespace

const char* reasonText(int error) {
  // Checked before strerror, which knows only the system's own numbers.
  if (error == kNotRegularFile) return "not a regular file";
  return std::strerror(error);
}

bool isNotRegularFileError(int error) {
  return error == kNotRegularFile || error == EISDIR;
}

bool addFileName(const char* path, const char* newPath, DirectorySyncs* deferredSyncs) {
  int linked = linkFileName(path, newPath);
  if (linked >= 0) return linked == 1 && keepNewName(newPath, deferredSyncs);
  // A file system without hard links: a copy of the bytes.
  errno = 0;
  FILE* from = openStream(path, "rb");
  if (!from) return false;
  NewFile copy;
  bool copied = copy.create(newPath, openStream, "wbxu");
  char block[65536];
  size_t got;
  while (copied && (got = std::fread(block, 1, sizeof block, from)) > 0)
    copied = std::fwrite(block, 1, got, copy.stream()) == got;
  int error = errno;
  if (copied && std::ferror(from)) copied = false;
  std::fclose(from);
  if (!copied) {
    errno = error != 0 ? error : EIO;
    return false;
  }
  NewFile::Publication published = copy.publish(newPath, deferredSyncs);
  if (published == NewFile::kNameTaken) errno = EEXIST;
  return published == NewFile::kPublished;
}

// Keeps errno: a failure that left the file unpublished has its reason there.
NewFile::~NewFile() {
  int error = errno;
  if (stream_) std::fclose(stream_);
  if (!tempPath_.empty()) removeTempFile(tempPath_);
  errno = error;
}

bool NewFile::create(const std::string& base, FILE* (*open)(const char*, const char*),
                     const char* mode) {
  base_ = base;
  for (int attempt = 0; attempt < 100 && !stream_; ++attempt) {
    std::string name = nextTempFileName(base);
    errno = 0;
    stream_ = open(name.c_str(), mode);
    if (!stream_) {
      if (errno == EEXIST) continue;  // left by an ended run with this id
      return false;
    }
    if (fileHasName(stream_)) tempPath_ = name;
  }
  return stream_ != nullptr;
}

bool NewFile::flushToDisk() {
  if (flushed_) return true;
  if (!stream_) return false;
  bool ok =
      std::fflush(stream_) == 0 && !std::ferror(stream_) && (!durable_ || syncFileToDisk(stream_));
  if (kCloseBeforeMove) {
    ok = std::fclose(stream_) == 0 && ok;
    stream_ = nullptr;
  }
  flushed_ = ok;
  return ok;
}

bool NewFile::nameTemp() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = nextTempFileName(base_);
    Publication named = nameUnnamedFile(stream_, name.c_str());
    if (named == kPublished) {
      tempPath_ = name;
      return true;
    }
    if (named != kNameTaken) return false;
  }
  return false;
}

NewFile::Publication NewFile::publish(const char* path, DirectorySyncs* deferredSyncs) {
  // The file is there while it is open or named (closed once flushed where
  // the system moves only closed files).
  if ((!stream_ && tempPath_.empty()) || !flushToDisk()) return kNotPublished;
  Publication named = giveNewName(stream_, tempPath_, path);
  if (named != kPublished) return named;
  tempPath_.clear();
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  return keepNewName(path, deferredSyncs) ? kPublished : kNotPublished;
}

bool NewFile::replace(const char* path, DirectorySyncs* deferredSyncs) {
  if ((!stream_ && tempPath_.empty()) || !flushToDisk()) return false;
  if (tempPath_.empty() && !nameTemp()) return false;
  // The step puts the file in place of the name, a link there included.
  if (!putInPlaceOf(tempPath_, path, durable_)) return false;
  tempPath_.clear();
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!durable_) return true;
  if (deferredSyncs) {
    deferredSyncs->add(directoryOf(path));
    return true;
  }
  return syncDirectory(directoryOf(path));
}

FileReplacement::FileReplacement(const char* path) : path_(followLink(path)) {
  if (isSpecialFile(path_.c_str())) return;
  if (file_.create(path_, openStream, "w+bxu")) file_.takeOwnerOf(path_.c_str());
}

bool FileReplacement::commit(DirectorySyncs* deferredSyncs) {
  return file_.replace(path_.c_str(), deferredSyncs);
}

DirectorySyncs::~DirectorySyncs() {
  // What is left when the run has given up on it: nothing relies on it.
  int error = errno;
  flush();
  errno = error;
}

void DirectorySyncs::add(const std::string& dir) {
  for (const std::string& held : dirs_) {
    if (held == dir) return;
  }
  dirs_.push_back(dir);
}

bool DirectorySyncs::flush() {
  // A directory named twice in other words is flushed once. Every directory
  // is flushed even after one has failed; the first failure is kept.
  std::vector<DirectoryIdentity> flushed;
  failedDir_.clear();
  int failure = 0;
  for (const std::string& dir : dirs_) {
    if (!syncDirectoryOnce(dir, flushed) && failedDir_.empty()) {
      failedDir_ = dir;
      failure = errno;
    }
  }
  dirs_.clear();
  errno = failure;
  return failedDir_.empty();
}

bool flushStreamToDisk(FILE* stream) {
  return std::fflush(stream) == 0 && syncFileToDisk(stream);
}

}  // namespace nw
