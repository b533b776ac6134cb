#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <map>
#include <string_view>
#include <vector>

#include "platform/paths.h"
#include "platform/regular_file-posix.h"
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

// Adds the parts of path to the parts still to walk, which are kept last
// first: the first part of path ends at the back, to be walked next.
void pushParts(const std::string& path, std::vector<std::string>& parts) {
  size_t end = path.size();
  while (end > 0) {
    size_t slash = path.rfind('/', end - 1);
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (end > start) parts.emplace_back(path, start, end - start);
    if (slash == std::string::npos) break;
    end = slash;
  }
}

// Whether a user other than root could make, remove or rename a name in the
// directory described by info: sticky or not, as a member of a group may
// still make a name there that nobody has made yet, as a link of his.
bool othersMayWriteIn(const struct stat& info) {
  return info.st_uid != 0 || (info.st_mode & S_IWOTH) ||
         ((info.st_mode & S_IWGRP) && info.st_gid != 0);
}

bool nodeNamesHeld = false;  // see holdNodeNamesToRootRules

// The effective user that the system gave, or -1 before it was asked (and
// after takeOnNodeUser changed it).
std::atomic<long long> knownUser{-1};

// Where a walk to a name ended.
struct Walk {
  int dir = -1;             // the directory that holds the last name, open
  std::string name;         // the last name in it
  std::string path;         // the path of that name, links resolved
  bool linkAtLast = false;  // the name is where a link at the last step led
  bool changeable = false;
  ChangeablePart part;  // when changeable: the first part another user could change
  int error = 0;        // a walk that could not go on: the system's reason
  // dir is the descriptor that judgedWays() holds, which stays open for the
  // run: not the caller's to close.
  bool shared = false;
  // Nobody but root may write dir (the rule for the directory of a last
  // name that is no directory; one that is was judged on itself).
  bool holderAlone = false;
};

// The directories that walks of this run judged fit on the way to a name, by
// their path, links resolved (so that spelling it names them again), each
// open. Every part above one of them was judged with it, and none of those
// can be changed by a user other than root: a later walk resumes from the
// deepest of them, judged again on its descriptor, and needs no call for the
// parts above it. Fit on the way only: the directory that holds a last name
// is judged again by the stricter rule on every walk.
std::map<std::string, int, std::less<>>& judgedWays() {
  static std::map<std::string, int, std::less<>> judged;
  return judged;
}

// Walks to path from the root, one part at a time, each opened without
// following a link and judged on its own descriptor: a part is fit for root
// when root owns it and neither its group (unless that is root's) nor other
// users may write it, or, for a directory on the way, when it is sticky (an
// entry of root's there stays root's). The directory that holds the last
// name, and the last name when it is a directory, may be written by nobody
// but root, sticky or not. Links of root's are followed, each counted as a
// part, and at the last step only with followLast; without it, the entry at
// the last step is not judged, only the directory that holds it. A last
// name that does not exist yet is root's to make.
//
// Each directory is judged once in a walk, on the status taken when the walk
// entered it: the rule for a directory on the way and, when it holds the
// last name, the stricter one, on the same status. Root owns every
// directory that the walk goes on from, and only root may change the owner,
// the group or the mode of a file of root's: no other user can change that
// status while the walk goes on.
void walkPath(const std::string& path, bool followLast, Walk& walk, bool resume = true) {
  std::vector<std::string> parts;  // still to walk, the next one last
  pushParts(absolutePath(path.c_str()), parts);
  // The directories passed, open, each with its status as judged; the last
  // one is where the walk is.
  struct Passed {
    int fd;
    bool held;  // judgedWays() holds fd
    struct stat info;
  };
  std::vector<Passed> dirs;
  std::string at;        // their path, links resolved; "" is the root
  bool fromRoot = true;  // dirs starts at the root, not at a directory judged before
  auto closeFrom = [&dirs](size_t keep) {
    while (dirs.size() > keep) {
      if (!dirs.back().held) close(dirs.back().fd);
      dirs.pop_back();
    }
  };
  // Ends the walk in the directory that it is in, with name in it.
  auto endHere = [&dirs, &walk](std::string name, std::string found) {
    const Passed& here = dirs.back();
    walk.dir = here.fd;
    walk.shared = here.held;
    walk.holderAlone = !othersMayWriteIn(here.info);
    walk.name = std::move(name);
    walk.path = std::move(found);
    dirs.pop_back();
  };
  auto changeable = [&walk](const std::string& part, const struct stat& info) {
    walk.changeable = true;
    walk.part = {part.empty() ? std::string("/") : part, userName(info.st_uid)};
  };
  // Starting again from the root: a link or ".." led above the directory
  // that the walk resumed from.
  auto again = [&]() {
    closeFrom(0);
    walk = Walk();
    walkPath(path, followLast, walk, false);
  };
  struct stat info;
  if (resume && std::find(parts.begin(), parts.end(), "..") == parts.end()) {
    // The deepest directory on the way that this run judged before, when it
    // is still fit: the parts above it were judged with it.
    auto& judged = judgedWays();
    std::string spelled;       // the parts above the last name, "/" before each
    std::vector<size_t> ends;  // the length of spelled after each of them
    for (size_t i = parts.size(); i-- > 1;) {
      if (parts[i] != ".") spelled += "/" + parts[i];
      ends.push_back(spelled.size());
    }
    auto found = judged.end();
    size_t from = 0;  // the parts that found stands for
    for (size_t n = ends.size(); n > 0 && found == judged.end(); --n) {
      if (ends[n - 1] == 0) break;
      found = judged.find(std::string_view(spelled).substr(0, ends[n - 1]));
      from = n;
    }
    if (found == judged.end()) {
      found = judged.find("/");
      from = 0;
    }
    if (found != judged.end() && fstat(found->second, &info) == 0 && S_ISDIR(info.st_mode) &&
        !othersMayChange(info)) {
      dirs.push_back({found->second, true, info});
      at = found->first == "/" ? std::string() : found->first;
      fromRoot = at.empty();
      parts.resize(parts.size() - from);
    }
  }
  if (dirs.empty()) {
    int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0 || fstat(root, &info) != 0) {
      walk.error = errno;
      if (root >= 0) close(root);
      return;
    }
    dirs.push_back({root, false, info});
    if (othersMayChange(info)) {
      changeable("/", info);
      closeFrom(0);
      return;
    }
    if (judgedWays().emplace("/", root).second) dirs.back().held = true;
  }
  int links = 0;
  while (true) {
    std::string name(".");
    if (!parts.empty()) {
      name = std::move(parts.back());
      parts.pop_back();
    }
    if (name == "..") {
      if (dirs.size() == 1 && !fromRoot) {
        again();
        return;
      }
      if (dirs.size() > 1) {
        closeFrom(dirs.size() - 1);
        at.erase(at.find_last_of('/'));
      }
      name = ".";
    }
    bool last = parts.empty();
    if (name == "." && !last) continue;
    int here = dirs.back().fd;
    // The path names the directory that the walk is in: "." names it there.
    if (name == ".") {
      if (othersMayWriteIn(dirs.back().info)) {
        changeable(at, dirs.back().info);
      } else {
        endHere(name, at.empty() ? std::string("/") : at);
      }
      break;
    }
    std::string next = at + "/" + name;
    int fd = openat(here, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && !(errno == ENOENT && last)) {
      walk.error = errno;
      break;
    }
    if (fd >= 0 && fstat(fd, &info) != 0) {
      walk.error = errno;
      close(fd);
      break;
    }
    // A last name that is not followed is only made, replaced or removed:
    // whose file was there does not matter, but its directory does.
    if (fd >= 0 && othersMayChange(info) && (followLast || !last)) {
      changeable(next, info);
      close(fd);
      break;
    }
    // The last name is made or replaced in the directory that holds it, or,
    // when it is a directory, names are made in it.
    bool directory = fd >= 0 && S_ISDIR(info.st_mode);
    if (last && othersMayWriteIn(directory ? info : dirs.back().info)) {
      changeable(directory ? next : at, directory ? info : dirs.back().info);
      if (fd >= 0) close(fd);
      break;
    }
    if (fd < 0) {
      // Not there yet: this run would make it.
      endHere(name, next);
      break;
    }
    if (S_ISLNK(info.st_mode) && (!last || followLast)) {
      walk.linkAtLast = walk.linkAtLast || last;
      char target[PATH_MAX];
      ssize_t length = readlinkat(fd, "", target, sizeof target - 1);
      close(fd);
      // The system gives up on as many links as this as well.
      if (length <= 0 || ++links > 40) {
        walk.error = length < 0 ? errno : ELOOP;
        break;
      }
      std::string link(target, static_cast<size_t>(length));
      if (link[0] == '/' && !fromRoot) {
        again();
        return;
      }
      if (link[0] == '/') {
        closeFrom(1);
        at.clear();
      }
      pushParts(link, parts);
      continue;
    }
    if (last) {
      close(fd);
      endHere(name, next);
      break;
    }
    if (!S_ISDIR(info.st_mode)) {
      close(fd);
      walk.error = ENOTDIR;
      break;
    }
    // Judged on the way: a later walk of this run resumes from it.
    dirs.push_back({fd, judgedWays().emplace(next, fd).second, info});
    at = next;
  }
  closeFrom(0);
}

}  // namespace

uid_t effectiveUser() {
  long long user = knownUser.load(std::memory_order_relaxed);
  if (user < 0) {
    user = geteuid();
    knownUser.store(user, std::memory_order_relaxed);
  }
  return static_cast<uid_t>(user);
}

NodeUser takeOnNodeUser(const std::string& programPath) {
  NodeUser result;
  if (effectiveUser() != 0) return result;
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
    holdNodeNamesToRootRules();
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
  bool became = becomeUser(copy);
  // Whatever part of the change was made, the system tells the user now.
  knownUser.store(-1, std::memory_order_relaxed);
  if (!became) {
    result.error = errno;
    return result;
  }
  result.outcome = NodeUser::kTakenOn;
  return result;
}

void holdNodeNamesToRootRules() {
  nodeNamesHeld = true;
}

namespace {

// The directories that hold names of the node, by the path they were named
// by (as absolutePath gives it), each open and with its path, links
// resolved: the names of a directory that the run uses again, such as a
// message's in the netmail directory, are found in the directory judged
// before. Each was judged writable by nobody but root when it was held, and
// is judged again on every name found in it.
struct HeldDirectory {
  int fd;
  std::string path;
};
std::map<std::string, HeldDirectory, std::less<>>& heldDirectories() {
  static std::map<std::string, HeldDirectory, std::less<>> held;
  return held;
}

// The path of name in the directory at path.
std::string pathIn(const std::string& path, const std::string& name) {
  std::string in;
  in.reserve(path.size() + 1 + name.size());
  if (path != "/") in = path;
  in += '/';
  in += name;
  return in;
}

// A name found as NodeName gives it.
struct Found {
  int dir = AT_FDCWD;
  std::string name;
  std::string path;
  bool owned = false;       // dir is the finder's to close
  bool linkAtLast = false;  // see NodeName::followedLink
  bool entryLeft = false;   // the entry is to be judged on what is opened
  bool changeable = false;  // refused (EPERM), part filled
  ChangeablePart part;
};

// Judges a name in a held directory as a walk resumed there would, in the
// same order (the directory as one on the way, the entry, the directory as
// the one that holds the name), and fills found when it fits. False, errno
// set, when it does not or a call failed; true with found.dir left AT_FDCWD
// where only a walk can go on: the entry is a link of root's, which the walk
// follows. The name "." is the directory itself, judged by the rule of a
// directory that names are made in. A directory entry that nobody but root
// may write is held under holdAs (unless null) for the names in it.
bool judgeHeld(const HeldDirectory& dir, const std::string& name, NameJudge judge, Found& found,
               const std::string* holdAs) {
  auto changeable = [&found](const std::string& part, const struct stat& info) {
    found.changeable = true;
    found.part = {part, userName(info.st_uid)};
    errno = EPERM;
    return false;
  };
  auto fits = [&found, &dir, &name, judge]() {
    found.dir = dir.fd;
    found.name = name;
    found.path = name == "." ? dir.path : pathIn(dir.path, name);
    // Without an entry judged here, the caller judges what it opens: in a
    // directory that only root may write, only root can have put it there
    // or can replace it before the caller opens it.
    found.entryLeft = judge == NameJudge::kOpened && name != ".";
    return true;
  };
  // A name only made, replaced or removed is given to calls that follow no
  // link at it: whatever could be there is replaced or removed, never used,
  // and a file to open there later is judged with its directory again.
  if (judge == NameJudge::kNone) return fits();
  struct stat holder;
  if (fstat(dir.fd, &holder) != 0) return false;
  if (othersMayChange(holder)) return changeable(dir.path, holder);
  bool link = false;
  if (judge == NameJudge::kEntry && name != ".") {
    // The entry by its name in the directory held: what the caller then
    // uses by that name there, which only root can change.
    struct stat info;
    if (fstatat(dir.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return false;
    } else {
      if (othersMayChange(info) || (S_ISDIR(info.st_mode) && othersMayWriteIn(info)))
        return changeable(pathIn(dir.path, name), info);
      link = S_ISLNK(info.st_mode);
      if (holdAs && S_ISDIR(info.st_mode) && !othersMayWriteIn(holder)) {
        // Held as a walk would hold it: opened without following a link,
        // and judged on that descriptor.
        int fd = openat(dir.fd, name.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && !othersMayWriteIn(info)) {
          heldDirectories()[*holdAs] = {fd, pathIn(dir.path, name)};
        } else if (fd >= 0) {
          close(fd);
        }
      }
    }
  }
  if (othersMayWriteIn(holder)) return changeable(dir.path, holder);
  return link ? true : fits();
}

// Finds path for the node's rules (holdNodeNamesToRootRules): through a
// held directory where it can (the directory that holds the name, or, for a
// file judged, the directory that path itself names), else by a walk, after
// which the directory that holds the name is held for later names. False,
// errno set, when the name may not be used.
bool findName(const char* path, NameJudge judge, Found& found) {
  std::string whole = absolutePath(path);
  // "dir/" names dir as "dir" does: the walk takes neither slash as a part.
  while (whole.size() > 1 && whole.back() == '/')
    whole.pop_back();
  size_t slash = whole.find_last_of('/');
  std::string directory;
  std::string name;
  if (slash != std::string::npos) {
    directory = slash == 0 ? std::string("/") : whole.substr(0, slash);
    name = whole.substr(slash + 1);
  }
  // Only a path that ends in a name has a directory that holds it.
  bool named = !name.empty() && name != "." && name != "..";
  auto& heldDirs = heldDirectories();
  auto itself = heldDirs.find(whole);
  if (judge != NameJudge::kNone) {
    // A held directory named by path as it was held (no link on its way, so
    // the name found is path itself): its entry is the directory, judged
    // on the descriptor held.
    if (itself != heldDirs.end() && itself->second.path == whole) {
      if (!judgeHeld(itself->second, ".", judge, found, nullptr)) return false;
      if (found.dir != AT_FDCWD) return true;
    }
  }
  auto held = named ? heldDirs.find(directory) : heldDirs.end();
  if (held != heldDirs.end()) {
    bool known = itself != heldDirs.end();
    if (!judgeHeld(held->second, name, judge, found, known ? nullptr : &whole)) return false;
    if (found.dir != AT_FDCWD) return true;
  }
  Walk walk;
  walkPath(path, judge != NameJudge::kNone, walk);
  if (walk.dir < 0) {
    found.changeable = walk.changeable;
    found.part = walk.part;
    errno = walk.changeable ? EPERM : walk.error;
    return false;
  }
  found.dir = walk.dir;
  found.name = walk.name;
  found.path = walk.path;
  found.owned = !walk.shared;
  found.linkAtLast = walk.linkAtLast;
  // Held only where nobody but root may write: a directory that is only
  // fit on the way (one that others may write, sticky) holds no name of the
  // node, and a directory in it is judged on itself by a walk.
  if (named && !walk.linkAtLast && walk.name == name && walk.holderAlone &&
      held == heldDirs.end()) {
    // The directory stays open for the run's later names in it.
    std::string dirPath = walk.path.substr(0, walk.path.find_last_of('/'));
    heldDirs[directory] = {walk.dir, dirPath.empty() ? "/" : dirPath};
    found.owned = false;
  }
  return true;
}

}  // namespace

bool changeableByOthers(const std::string& path, ChangeablePart* part) {
  if (effectiveUser() != 0) return false;
  if (nodeNamesHeld) {
    // The run's names are found through what this judges: a later name in
    // the same directory needs no walk.
    Found found;
    if (findName(path.c_str(), NameJudge::kEntry, found)) {
      if (found.owned) close(found.dir);
      return false;
    }
    if (found.changeable) *part = found.part;
    return found.changeable;
  }
  Walk walk;
  walkPath(path, true, walk);
  if (walk.dir >= 0 && !walk.shared) close(walk.dir);
  if (walk.changeable) *part = walk.part;
  return walk.changeable;
}

NodeName::~NodeName() {
  if (owned_) close(dir_);
}

bool NodeName::find(const char* path, bool followLast) {
  return search(path, followLast ? NameJudge::kEntry : NameJudge::kNone);
}

bool NodeName::findToOpen(const char* path) {
  return search(path, NameJudge::kOpened);
}

bool NodeName::search(const char* path, NameJudge judge) {
  if (owned_) close(dir_);
  owned_ = anchored_ = followedLink_ = entryLeft_ = false;
  dir_ = AT_FDCWD;
  name_ = path;
  path_ = path;
  if (!nodeNamesHeld) return true;
  Found found;
  if (!findName(path, judge, found)) return false;
  dir_ = found.dir;
  name_ = std::move(found.name);
  path_ = std::move(found.path);
  anchored_ = true;
  owned_ = found.owned;
  followedLink_ = found.linkAtLast;
  entryLeft_ = found.entryLeft;
  return true;
}

bool NodeName::fitOpened(const struct stat& info) const {
  return !entryLeft_ ||
         !(othersMayChange(info) || (S_ISDIR(info.st_mode) && othersMayWriteIn(info)));
}

DIR* NodeName::openListing() const {
  int fd = openat(dir_, name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | noFollow());
  if (fd < 0) return nullptr;
  DIR* listing = fdopendir(fd);
  if (!listing) {
    int error = errno;
    close(fd);
    errno = error;
  }
  return listing;
}

}  // namespace nw
