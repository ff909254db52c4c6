// The way to a file that is written, removed or made: every folder on the
// path is opened in turn from the one before it (never by a whole path, so
// that no folder or link swapped in meanwhile counts, and no length limit
// of whole paths applies), and a symbolic link met on the way, at any
// folder or at the last name, is followed only when it belongs to the user
// running the program or to root. In a folder that others can write to,
// someone else's link could point at any file or folder of this user's;
// such a link is refused (error 70, naming the link and its owner) before
// anything is written or removed.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/files/open_file.h"

namespace willasm::platform {

// What is done at the end of the path.
enum class PathUse {
  Write,       // a link at the last name is followed (by the same rule)
  Remove,      // the last name is taken as it stands: a link there is itself removed
  MakeFolder,  // missing folders are made, the last name included
};

struct PathEnd {
  UniqueFd folder;   // the folder that holds the last name (O_PATH)
  std::string name;  // the last name in it; never a link with Write
  std::string shown; // the path as it was followed, for messages
  bool there = false;
  struct stat st {};  // of the last name, not following it, when there
  // The last name is a link of the kernel's own (/proc/self/fd/1, behind
  // /dev/stdout): it names no path, the kernel follows it to what it stands
  // for (st is of that), and it is only written in place.
  bool kernelLink = false;
};

// Walks path from the folder open at startFd (AT_FDCWD: the current one;
// an absolute path starts at the root). Failures (a folder missing on the
// way, no permission, too many links, a foreign link) raise RunError for
// subject, a foreign link for the link itself.
PathEnd walkPath(int startFd, const std::string& path, PathUse use, const std::string& subject);

// Opens the last name of end for writing in place (flags: O_WRONLY and
// the like) as the walk found it: the very file looked at when there was
// one (a regular one then emptied), else a new one made here. Anything put
// in its place meanwhile (a link, another file, one where there was none)
// is refused for what it is: error 70, nothing opened. Other failures come
// back as they are.
OpenOutcome openWalkedEnd(const PathEnd& end, int flags);

// "name (uid N)" of the user, or "uid N".
std::string userName(uid_t uid);

// The user running the program, or root.
bool ownOrRoot(uid_t uid);

}  // namespace willasm::platform
