// For the POSIX files of this directory only: the one way they open a file
// of the node, and the way they find its name.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace nw {

// Opens path with the open(2) flags given (O_NOCTTY and O_CLOEXEC added) as
// a regular file only, and so that opening never waits: the descriptor is
// opened non-blocking (a FIFO without a reader or writer, a device), its
// type checked on it (and, for a run held to root's rules, whether root
// may use it), and only then made blocking. The descriptor, or -1
// with errno holding the reason: EISDIR for a directory, kNotRegularFile
// (platform/files.h) for anything else that is no regular file, else the
// system's own. The name is found as NodeName finds it, its last link
// followed.
int openRegularFile(const char* path, int flags);

// The effective user of the run. The system is asked once: the user changes
// only in takeOnNodeUser, which asks again when it has changed it.
uid_t effectiveUser();

// From this call on, the run acts as root on a node of root's: every name of
// the node is found through the directories that the root rules judged
// (NodeName). takeOnNodeUser calls it; nothing undoes it.
void holdNodeNamesToRootRules();

// What finding a name judges at its last step.
enum class NameJudge {
  kNone,    // nothing: the name is only made, replaced or removed
  kEntry,   // the file there, its link followed: the rules of a walk with followLast
  kOpened,  // in a held directory, the caller's: what it opens (NodeName::findToOpen)
};

// A name of the node as the run uses it: an open directory and a name within
// it, for the *at calls. A run on a node of root's (holdNodeNamesToRootRules)
// walks to the name one directory at a time, each opened without following
// a link and judged on its descriptor by the rules of changeableByOthers
// (platform/run_as.h): what was judged is what the call uses, and a name that
// changes after a check cannot lead the run elsewhere. A link that root owns
// is followed where root's rules allow it (at the last step only with
// followLast), so the name is then the file that it leads to, in its own
// directory; noFollow() then gives O_NOFOLLOW for the call. Without
// followLast the name is one to make, replace or remove: the file there, of
// whomever, is not judged, only the directory that holds it. The directory
// that holds a name, when nobody but root may write it, stays open for the
// run: a later name in it (the next number of a message, a temporary file
// beside the file it becomes), or the directory itself, is found in that
// directory without a walk, the directory judged again on it (it must still
// be root's alone) and a file to open there too (fit for root). Any other
// run uses path as the system finds it: dir() is AT_FDCWD, name() the path,
// and noFollow() 0, so links are followed as they always were.
class NodeName {
 public:
  NodeName() = default;
  ~NodeName();
  NodeName(const NodeName&) = delete;
  NodeName& operator=(const NodeName&) = delete;

  // False, with errno holding the reason, when the name may not be used:
  // EPERM when another user could change a part of its way, else the
  // system's reason (ENOENT for a missing directory on the way).
  bool find(const char* path, bool followLast);
  // As find with followLast, for a file that the caller opens with
  // noFollow() and then judges with fitOpened on the descriptor opened: in a
  // held directory only the directory is judged here. An open that fails
  // there (ELOOP for a link, which only find follows) is for find to judge.
  bool findToOpen(const char* path);
  // Whether the file opened at the name, described by info, may be used:
  // fit for root where findToOpen left it to what is opened, else judged.
  bool fitOpened(const struct stat& info) const;
  // Whether findToOpen left the file to fitOpened.
  bool leftToOpen() const { return entryLeft_; }

  int dir() const { return dir_; }
  const char* name() const { return name_.c_str(); }
  int noFollow() const { return anchored_ ? O_NOFOLLOW : 0; }
  // The path of the name found: with its links resolved where the walk
  // resolved them, else the path as given.
  const std::string& path() const { return path_; }
  // Whether the name is where a link at the last step of path led.
  bool followedLink() const { return followedLink_; }

  // The listing of the directory that the name is (a directory path found
  // with find); null with errno set when it cannot be opened.
  DIR* openListing() const;

 private:
  int dir_ = AT_FDCWD;
  std::string name_;
  std::string path_;
  bool anchored_ = false;
  bool owned_ = false;  // dir_ is this name's own to close
  bool followedLink_ = false;
  bool entryLeft_ = false;  // the entry is judged on what is opened (fitOpened)

  bool search(const char* path, NameJudge judge);
};

}  // namespace nw
