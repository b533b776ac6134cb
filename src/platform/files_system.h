// For the files of this directory only: the system's part of the file
// services of files.h. files.cc holds the steps that every system takes in
// the same order; files-posix.cc and files-win32.cc give the calls below.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace nw {

// The directory part of path with its separator, as the system takes it for
// a directory ("./" on POSIX when path has none, "" on Windows).
std::string directoryOf(const std::string& path);

// Whether the system moves a file only when nobody has it open (Windows): a
// new file is then closed once it is flushed, before it is given its name.
extern const bool kCloseBeforeMove;

// Flushes the bytes of the file open as stream (the stream's own buffer
// flushed already) to the disk; false with errno holding the reason.
bool syncFileToDisk(FILE* stream);

// Whether the file just created as stream has a name (an unnamed file of
// Linux O_TMPFILE has none yet).
bool fileHasName(FILE* stream);

// Gives the unnamed file open as stream the name name, which never replaces
// a file: kPublished when it has it, kNameTaken when a file has that name
// already, kNotPublished (errno the reason) otherwise.
NewFile::Publication nameUnnamedFile(FILE* stream, const char* name);

// Gives the new file the name path in one step that never replaces a file
// of that name: the file named tempPath, or the unnamed file open as stream
// when tempPath is empty. The temporary name is gone afterwards. kNameTaken
// when a file has that name, kNotPublished (errno the reason) on any other
// failure; either way the file stays as it was.
NewFile::Publication giveNewName(FILE* stream, const std::string& tempPath, const char* path);

// Puts the file named tempPath in place of path in one step, replacing the
// file there or creating it; false (errno the reason, the old file as it
// was) when it cannot. With durable, the system's own way of making the step
// durable with it is used where it has one (Windows).
bool putInPlaceOf(const std::string& tempPath, const char* path, bool durable);

// Removes the temporary file at tempPath, which nothing relies on.
void removeTempFile(const std::string& tempPath);

// The hard link newPath of the file at path: 1 when made, 0 when it failed
// (errno the reason), -1 when the file system has no hard links there.
int linkFileName(const char* path, const char* newPath);

// Takes back the name path that a new file has just been given (its
// directory could not be flushed, so that nothing may rely on the name).
void withdrawName(const char* path);

// Makes the entries of the directory dir (with its separator) durable; false
// with errno holding the reason when it cannot be opened or flushed. True at
// once where every change of a directory is on disk when the call that made
// it returns (Windows).
bool syncDirectory(const std::string& dir);

// The system's identity of a directory (device and node), which tells the
// same directory apart from its paths.
using DirectoryIdentity = std::pair<unsigned long long, unsigned long long>;

// Flushes the directory dir (with its separator) as syncDirectory does,
// unless it is one of synced, which then gets it once it has been flushed.
// False with errno holding the reason when it cannot be opened or flushed.
bool syncDirectoryOnce(const std::string& dir, std::vector<DirectoryIdentity>& synced);

// The file that path leads to when it is a symbolic link, where the system
// has them (see FileReplacement); path otherwise.
std::string followLink(const char* path);

}  // namespace nw
