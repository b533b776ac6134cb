#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/lock.h"
#include "platform/regular_file-posix.h"
#include "platform/temp_name.h"

// The steps that keep the lock to one run while the lock file is replaced.
// Every run takes a write lock of the whole file at the name and then
// checks that the name still leads to the file it locked; only a run that
// holds the lock of the file at the name (or, see takeOver, keeps every run
// from it) puts another file there, and it locks that file before it gives
// it the name and drops the old one's lock only after. So a run that gets
// the lock of a file that has lost its name finds another file at the name,
// and tries again on that one.

namespace nw {

namespace {

// Opens or creates the file at path for reading and writing; a file
// created here admits its owner only (the mode is the umask's part of
// 0666, so the umask takes all but the owner's rights for the moment).
int openLockFile(const char* path, int flags) {
  mode_t mask = umask(077);
  int fd = openRegularFile(path, O_RDWR | O_CREAT | flags);
  int error = errno;
  umask(mask);
  errno = error;
  return fd;
}

// Sets a record lock of type on the whole file; false with errno
// EWOULDBLOCK while another process holds a lock in its way. A process's
// record lock rather than the open file's own one, so that a run kept out
// can name the process that holds the lock; the run opens each lock file
// once, so no other descriptor of its could drop the lock.
bool setLock(int fd, short type) {
  struct flock whole = {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  if (fcntl(fd, F_SETLK, &whole) == 0) return true;
  if (errno == EAGAIN || errno == EACCES) errno = EWOULDBLOCK;
  return false;
}

// The lock in the way of a write lock of the whole file: its type (F_UNLCK
// when none) and the process that holds it (0 when the system does not say).
short lockInTheWay(int fd, long* pid) {
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  *pid = 0;
  if (fcntl(fd, F_GETLK, &whole) != 0) return F_UNLCK;
  if (whole.l_type != F_UNLCK && whole.l_pid > 0) *pid = whole.l_pid;
  return whole.l_type;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the file open at fd is the one at path now (false too when path
// leads nowhere); *opened takes what fd is.
bool atName(int fd, const char* path, struct stat* opened) {
  struct stat named;
  return fstat(fd, opened) == 0 && lstat(path, &named) == 0 && sameFile(*opened, named);
}

// A lock file that only the run's user can have opened: of that user and
// of no rights for anyone else.
bool ownersOnly(const struct stat& file) {
  return file.st_uid == effectiveUser() && (file.st_mode & 077) == 0;
}

// Makes a new lock file, of the run's user and mode 600, under a temporary
// name beside path and takes its lock; its descriptor and name, or -1.
int newLockedFile(const char* path, std::string* name) {
  *name = nextTempFileName(path);
  int fd = openLockFile(name->c_str(), O_EXCL);
  if (fd < 0) return -1;
  struct stat made;
  if (fstat(fd, &made) != 0 || !ownersOnly(made) || !setLock(fd, F_WRLCK)) {
    int error = errno == EWOULDBLOCK ? EACCES : errno;
    ::close(fd);
    unlink(name->c_str());
    errno = error;
    return -1;
  }
  return fd;
}

// Gives the locked file fd under name the name path; false when it cannot.
bool putInPlace(int fd, const std::string& name, const char* path) {
  if (rename(name.c_str(), path) == 0) return true;
  int error = errno;
  ::close(fd);
  unlink(name.c_str());
  errno = error;
  return false;
}

}  // namespace

long long RegisterLock::openFile(const char* path) {
  // Opening never waits, not even on a FIFO or a device put in its place.
  int fd = openLockFile(path, 0);
  return fd < 0 ? -1 : fd;
}

void RegisterLock::closeFile(long long handle) {
  ::close(static_cast<int>(handle));
}

RegisterLock::Attempt RegisterLock::tryLock(const char* path) {
  int fd = static_cast<int>(handle_);
  if (!setLock(fd, F_WRLCK)) {
    if (errno != EWOULDBLOCK) return kRefused;
    long pid;
    short type = lockInTheWay(fd, &pid);
    holder_ = pid;
    // A run of the program holds a write lock; a read lock is someone
    // else's, on a file that others could open once.
    if (type == F_RDLCK) return takeOver(path);
    return kWait;
  }
  struct stat locked;
  if (!atName(fd, path, &locked)) return open(path) ? kAgain : kReopenFailed;
  if (ownersOnly(locked)) return kTaken;
  // Others may have opened the file, now or while its mode let them: a new
  // lock file takes its place, locked before it has the name.
  std::string name;
  int fresh = newLockedFile(path, &name);
  if (fresh < 0 || !putInPlace(fresh, name, path)) {
    // No new file can be put beside it (a directory that takes no new
    // names): the lock held is sound all the same, and the file at least
    // admits no one new.
    if (locked.st_uid == effectiveUser()) fchmod(fd, 0600);
    return kTaken;
  }
  close();
  handle_ = fresh;
  return atName(fresh, path, &locked) ? kTaken : (open(path) ? kAgain : kReopenFailed);
}

// The lock file at path is kept by a read lock of another user's: a new one
// takes its place. Without the lock of the old file, two steps keep the
// runs apart: a run may replace the old file only while it holds the lock of
// the successor's name (path with "-next"), so only one run at a time
// replaces; and it holds a read lock of the old file meanwhile, which keeps
// every run from the write lock of it, so no run can take the old file for
// the lock just before it loses its name.
RegisterLock::Attempt RegisterLock::takeOver(const char* path) {
  std::string next = std::string(path) + "-next";
  int successor = openLockFile(next.c_str(), 0);
  if (successor < 0) return kRefused;
  struct stat own;
  if (!setLock(successor, F_WRLCK) || !atName(successor, next.c_str(), &own)) {
    // Another run replaces the file now, or has just done so.
    ::close(successor);
    return kWait;
  }
  int old = static_cast<int>(handle_);
  struct stat named;
  bool replace = ownersOnly(own) && setLock(old, F_RDLCK) && atName(old, path, &named);
  if (!replace || rename(next.c_str(), path) != 0) {
    int error = errno;
    // The successor's name is given up while this run holds its lock, so
    // that no run counts on it.
    unlink(next.c_str());
    ::close(successor);
    if (replace) {
      errno = error;
      return kRefused;
    }
    if (!ownersOnly(own)) return kAgain;
    // A run has the lock of the old file now, or it has lost its name.
    return atName(old, path, &named) ? kWait : (open(path) ? kAgain : kReopenFailed);
  }
  close();  // drops the read lock of the old file
  handle_ = successor;
  holder_ = 0;
  return atName(successor, path, &own) ? kTaken : (open(path) ? kAgain : kReopenFailed);
}

}  // namespace nw
