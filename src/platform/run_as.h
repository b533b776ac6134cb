// Whose rights a run uses. The node's files belong to its user (the mailer's,
// on a real node), who owns the directory that holds the configuration; that
// user, and every system that writes to the node's spool, must not be able to
// make a run started by root do what the user could not do itself.
#pragma once

#include <string>

namespace nw {

// What takeOnNodeUser did.
struct NodeUser {
  enum Result {
    kOwnRights,  // not started as root (or no such thing here): nothing to do
    kTakenOn,    // started as root, now runs as the owner of the directory
    kRoot,       // started as root, and root owns the directory: stays root
    kFailed,     // started as root, and could not take the owner's identity
  };
  Result outcome = kOwnRights;
  std::string name;       // kTakenOn, kFailed: the user's name (its number when it has none)
  std::string directory;  // the node's directory, whose owner that is
  int error = 0;          // for kFailed: the system's reason, 0 for no such user
};

// For a run started as root: takes on the identity of the owner of the
// directory of programPath (user, group and supplementary groups, for good),
// unless that owner is root (then the run stays root, its names held to the
// rules of changeableByOthers). Must come before the run opens any file of
// the node.
NodeUser takeOnNodeUser(const std::string& programPath);

// The first part of a path that a user other than root could change: the
// file, a directory on its way (symbolic links followed, each link counted
// as a part), and who owns it.
struct ChangeablePart {
  std::string path;
  std::string owner;
};

// True, with *part filled, when this run acts as root and a user other than
// root could change path or a directory on its way, or put another file in
// its place: a part is safe only when root owns it and neither its group
// (unless that is root's) nor other users may write it; a directory on the
// way that others may write is safe for the entries root owns in it only
// when it is sticky (as /tmp is). The directory that holds the last name (or
// the last name itself, when it is a directory that the run makes names in)
// may be written by nobody but root, sticky or not: there another user could
// make a name that root has not made yet, as a link of his. A last name that
// does not exist yet counts as root's, as this run would make it. Links of
// root's are followed and their targets judged alike. False for a run that
// does not act as root: the system holds it to its user's rights.
//
// From takeOnNodeUser's kRoot on, the run opens, creates, replaces and
// removes each file of the node through the directories that these rules
// judge as it uses them, never following a link at the last step: a name
// that changes after this check cannot lead the run elsewhere.
bool changeableByOthers(const std::string& path, ChangeablePart* part);

}  // namespace nw
