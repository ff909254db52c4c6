#include "platform/files/path_walk.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/error.h"

namespace willasm::platform {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

// The names of path onto todo, the first one last (taken from the back).
void pushNames(std::vector<std::string>& todo, const std::string& path) {
  // Empty names are dropped: "a//b/" gives a and b, pushed as b, a, so that a is taken first.
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    if (slash > at) names.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  todo.insert(todo.end(), names.rbegin(), names.rend());
}

// O_PATH needs no read permission on the folder; the descriptor only serves as the starting point
// of later calls.
UniqueFd openFolderAt(int at, const char* name, const std::string& subject) {
  int fd;
  do fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) raiseErrno(errno, subject);
  return UniqueFd(fd);
}

// Whether the folder open at fd is of the kernel's process files, whose
// links (a process's descriptors, its current folder) name no path.
bool onProcessFiles(int fd) {
  struct statfs fs;
  return ::fstatfs(fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// The end of a walk: name in the folder open at folder; st of what is
// there, or null for nothing there.
PathEnd endAt(UniqueFd folder, std::string name, std::string shown, const struct stat* st,
              bool kernelLink = false) {
  PathEnd end;
  end.folder = std::move(folder);
  end.name = std::move(name);
  end.shown = std::move(shown);
  end.there = st != nullptr;
  if (st) end.st = *st;
  end.kernelLink = kernelLink;
  return end;
}

std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

std::string userName(uid_t uid) {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when the uid has no entry, leaving found null, so both are tested.
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found)
    return std::string(found->pw_name) + " (uid " + std::to_string(uid) + ")";
  return "uid " + std::to_string(uid);
}

bool ownOrRoot(uid_t uid) { return uid == ::geteuid() || uid == 0; }

OpenOutcome openWalkedEnd(const PathEnd& end, int flags) {
  // With O_EXCL a name that was missing must still be missing, and with O_NOFOLLOW a link put
  // there since gives ELOOP. A kernel link has to be followed, so it goes without.
  flags |= (end.kernelLink ? 0 : O_NOFOLLOW) | (end.there ? 0 : O_CREAT | O_EXCL);
  OpenOutcome o = tryOpenAt(end.folder.get(), end.name, flags, FileKind::Any);
  struct stat opened;
  bool swapped = (o.err == ELOOP && !end.kernelLink) || (!end.there && o.err == EEXIST) ||
                 (o.err == 0 && end.there &&
                  (::fstat(o.fd.get(), &opened) != 0 || opened.st_ino != end.st.st_ino ||
                   opened.st_dev != end.st.st_dev));
  if (swapped) raiseError(kErrPermission, end.shown, "changed while it was opened, not written");
  // Emptying waits until the file is known to be the one the walk saw; O_TRUNC at the open would
  // already have emptied a swapped one.
  if (o.err == 0 && end.there && S_ISREG(end.st.st_mode) && ::ftruncate(o.fd.get(), 0) != 0) {
    o.err = errno;
    o.fd.reset();
  }
  return o;
}

PathEnd walkPath(int startFd, const std::string& path, PathUse use, const std::string& subject) {
  if (path.empty()) raiseErrno(ENOENT, subject);
  std::vector<std::string> todo;
  pushNames(todo, path);
  bool absolute = path[0] == '/';
  UniqueFd here = absolute ? openFolderAt(AT_FDCWD, "/", subject)
                           : openFolderAt(startFd, ".", subject);
  std::string shown = absolute ? "/" : "";
  if (todo.empty()) todo.push_back(".");  // the root itself
  int links = 0, madeAgain = 0;
  while (!todo.empty()) {
    std::string name = todo.back();
    todo.pop_back();
    // Judged anew for each name: when a link at the end pushes its target, the final name of that
    // target becomes the last one.
    const bool last = todo.empty();
    const std::string at = joined(shown, name);
    int fd;
    do fd = ::openat(here.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      int err = errno;
      if (err == ENOENT && last && use != PathUse::MakeFolder)
        return endAt(std::move(here), name, at, nullptr);
      if (err == ENOENT && use == PathUse::MakeFolder && madeAgain < kMaxLinks) {
        // Made, or made by someone else meanwhile: looked at again either way.
        if (::mkdirat(here.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
          raiseErrno(errno, at);
        ++madeAgain;
        todo.push_back(name);
        continue;
      }
      raiseErrno(err, subject);
    }
    UniqueFd step(fd);
    struct stat st;
    if (::fstat(step.get(), &st) != 0) raiseErrno(errno, subject);
    if (S_ISLNK(st.st_mode)) {
      // Comes before the owner check: the link is not followed here, so it does not matter whose
      // it is.
      if (last && use == PathUse::Remove)
        return endAt(std::move(here), name, at, &st);
      if (!ownOrRoot(st.st_uid))
        raiseError(kErrPermission, at,
                   "a symbolic link that belongs to " + userName(st.st_uid) + ", not followed");
      if (++links > kMaxLinks) raiseErrno(ELOOP, subject);
      if (onProcessFiles(here.get())) {
        int to;
        do to = ::openat(here.get(), name.c_str(), O_PATH | O_CLOEXEC);
        while (to < 0 && errno == EINTR);
        if (to < 0) raiseErrno(errno, subject);
        UniqueFd through(to);
        // From here st describes what the link leads to, and the folder check and the PathEnd use
        // that instead of the link.
        if (::fstat(through.get(), &st) != 0) raiseErrno(errno, subject);
        if (last && use == PathUse::Write)
          return endAt(std::move(here), name, at, &st, true);
        if (!S_ISDIR(st.st_mode)) raiseErrno(ENOTDIR, last ? at : subject);
        if (last)
          return endAt(std::move(through), ".", at, &st);
        here = std::move(through);
        shown = at;
        continue;
      }
      // The link read is the one whose owner was looked at.
      char target[PATH_MAX];
      // The empty name makes readlinkat read the link that step is open on, not whatever bears the
      // name by now.
      ssize_t n = ::readlinkat(step.get(), "", target, sizeof target);
      if (n < 0) raiseErrno(errno, subject);
      // readlinkat cuts a long target off without an error, so a full buffer may hold only part of
      // it and is refused.
      if (n == 0 || static_cast<std::size_t>(n) >= sizeof target) raiseErrno(ENOENT, subject);
      std::string to(target, static_cast<std::size_t>(n));
      std::size_t before = todo.size();
      pushNames(todo, to);
      if (to[0] == '/') {
        here = openFolderAt(AT_FDCWD, "/", subject);
        shown = "/";
        if (todo.size() == before) todo.push_back(".");
      }
      continue;
    }
    if (last) {
      if (use == PathUse::MakeFolder && !S_ISDIR(st.st_mode)) raiseErrno(ENOTDIR, at);
      // The folder itself is the result, so it is returned open with "." as the name in it.
      if (use == PathUse::MakeFolder) return endAt(std::move(step), ".", at, &st);
      return endAt(std::move(here), name, at, &st);
    }
    if (!S_ISDIR(st.st_mode)) raiseErrno(ENOTDIR, subject);
    here = std::move(step);
    shown = at;
  }
  raiseErrno(ENOENT, subject);  // not reached: the last name returns
}

}  // namespace willasm::platform
