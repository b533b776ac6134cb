#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "platform/paths.h"
#include "platform/run_as.h"

namespace nw {

namespace {

std::string userName(uid_t uid) {
  const struct passwd* user = getpwuid(uid);
  return user ? std::string(user->pw_name) : std::to_string(uid);
}

std::string directoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Becomes user for good: its groups first, while the run may still set them.
bool becomeUser(const struct passwd& user) {
  if (initgroups(user.pw_name, user.pw_gid) != 0) return false;
  if (setresgid(user.pw_gid, user.pw_gid, user.pw_gid) != 0) return false;
  if (setresuid(user.pw_uid, user.pw_uid, user.pw_uid) != 0) return false;
  // A system that kept a way back to root would leave the run its rights.
  if (setuid(0) == 0 || geteuid() != user.pw_uid || getegid() != user.pw_gid) {
    errno = EPERM;
    return false;
  }
  return true;
}

// Whether a user other than root could change the part described by info
// (see changeableByOthers). For a symbolic link only its owner counts, and
// so for a device: its permission bits give the use of a device, such as
// /dev/null, not the bytes of a file.
bool othersMayChange(const struct stat& info) {
  if (info.st_uid != 0) return true;
  if (S_ISLNK(info.st_mode) || S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return false;
  bool othersWrite = (info.st_mode & S_IWOTH) || ((info.st_mode & S_IWGRP) && info.st_gid != 0);
  return othersWrite && !(S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX));
}

void splitInto(const std::string& path, std::deque<std::string>& parts) {
  std::deque<std::string> front;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) front.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  parts.insert(parts.begin(), front.begin(), front.end());
}

}  // namespace

NodeUser takeOnNodeUser(const std::string& programPath) {
  NodeUser result;
  if (geteuid() != 0) return result;
  result.directory = directoryOf(programPath);
  struct stat info;
  if (stat(result.directory.c_str(), &info) != 0) {
    result.outcome = NodeUser::kFailed;
    result.error = errno;
    return result;
  }
  // A node of root's needs no lookup of the user database, which takes
  // longer than the rest of a short run's start.
  if (info.st_uid == 0) {
    result.outcome = NodeUser::kRoot;
    return result;
  }
  const struct passwd* user = getpwuid(info.st_uid);
  result.name = user ? std::string(user->pw_name) : std::to_string(info.st_uid);
  result.outcome = NodeUser::kFailed;
  if (!user) return result;  // no groups to take: no such user
  struct passwd copy = *user;
  std::string name = user->pw_name;
  copy.pw_name = &name[0];
  if (!becomeUser(copy)) {
    result.error = errno;
    return result;
  }
  result.outcome = NodeUser::kTakenOn;
  return result;
}

bool changeableByOthers(const std::string& path, ChangeablePart* part) {
  if (geteuid() != 0) return false;
  std::deque<std::string> parts;
  splitInto(absolutePath(path.c_str()), parts);
  std::string at;  // the parts passed so far, links resolved; "" is the root
  struct stat info;
  int links = 0;
  if (lstat("/", &info) == 0 && othersMayChange(info)) {
    *part = {"/", userName(info.st_uid)};
    return true;
  }
  while (!parts.empty()) {
    std::string name = parts.front();
    parts.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      at.erase(at.empty() ? 0 : at.find_last_of('/'));
      continue;
    }
    std::string next = at + "/" + name;
    if (lstat(next.c_str(), &info) != 0) {
      // What does not exist yet, this run would make; but in a directory
      // that every user may write, such as /tmp, another user could make
      // it first, as a link of his.
      struct stat directory;
      if (lstat(at.empty() ? "/" : at.c_str(), &directory) != 0) return false;
      if (!(directory.st_mode & S_IWOTH)) return false;
      *part = {next, userName(directory.st_uid)};
      return true;
    }
    if (othersMayChange(info)) {
      *part = {next, userName(info.st_uid)};
      return true;
    }
    if (!S_ISLNK(info.st_mode)) {
      at = next;
      continue;
    }
    // The system gives up on as many links as this as well.
    if (++links > 40) return false;
    char target[PATH_MAX];
    ssize_t length = readlink(next.c_str(), target, sizeof target - 1);
    if (length <= 0) return false;
    std::string link(target, static_cast<size_t>(length));
    if (link[0] == '/') at.clear();
    splitInto(link, parts);
  }
  return false;
}

}  // namespace nw
