#include "platform/process/package_module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/error.h"
#include "platform/files/path_walk.h"
#include "platform/files/open_file.h"

namespace willasm::platform {
namespace {

// The folder of the running executable ("" when it cannot be told).
std::string executableFolder() {
  std::string path(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/'));
}

// Where a module may be, in the order looked at. Never the program's own
// folder (a bin folder holds programs, and a copy of the program in a
// shared folder would load what anyone put beside it).
std::vector<std::string> moduleFolders() {
  std::vector<std::string> folders;
  std::string exe = executableFolder();
  if (exe.empty()) return folders;
  folders.push_back(exe + "/" WILLASM_MODULE_DIR_FROM_BIN);
  const std::string tree = WILLASM_BUILD_TREE;
  if (exe.compare(0, tree.size() + 1, tree + "/") == 0) folders.push_back(WILLASM_BUILD_MODULE_DIR);
  return folders;
}

// Why what st tells of (at) may not be trusted with code to run, or "": it
// is the user's own or root's, and nobody else may change it (writable by
// its group only when that is the group the program runs in, as a user's
// own group is under a umask of 002).
std::string notTrusted(const std::string& at, const struct stat& st) {
  if (!ownOrRoot(st.st_uid)) return at + " belongs to " + userName(st.st_uid) + ", not loaded";
  if ((st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_gid != ::getegid()))
    return at + " may be changed by others, not loaded";
  return {};
}

// Why the module at path in folder (open as fd) is not to be loaded, or ""
// when it may be: it and its folder are trusted, and the file holds every
// part its header says it has (the loader would crash on a cut-off one
// instead of failing).
std::string whyNotLoaded(const std::string& folder, const std::string& path, int fd) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) return folder + ": " + std::strerror(errno);
  if (std::string why = notTrusted(folder, st); !why.empty()) return why;
  if (::fstat(fd, &st) != 0) return path + ": " + std::strerror(errno);
  if (std::string why = notTrusted(path, st); !why.empty()) return why;
  ElfW(Ehdr) header;
  if (::pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_phentsize != sizeof(ElfW(Phdr)))
    return path + " is not a shared module";
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) part;
    off_t at = static_cast<off_t>(header.e_phoff + i * sizeof part);
    if (::pread(fd, &part, sizeof part, at) != static_cast<ssize_t>(sizeof part) ||
        (part.p_type == PT_LOAD && part.p_offset + part.p_filesz > static_cast<std::uint64_t>(st.st_size)))
      return path + " is cut short (" + std::to_string(st.st_size) + " bytes)";
  }
  return {};
}

}  // namespace

void* packageModuleEntry(const char* file, const char* entry, const std::string& subject) {
  std::vector<std::string> folders = moduleFolders();
  std::string looked;
  for (const std::string& folder : folders) {
    std::string path = folder + "/" + file;
    if (::access(path.c_str(), F_OK) != 0) {
      looked += (looked.empty() ? "" : ", ") + folder;
      continue;
    }
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string why = fd ? whyNotLoaded(folder, path, fd.get()) : path + ": " + std::strerror(errno);
    if (!why.empty())
      raiseError(kErrDeviceUnavailable, subject,
                 std::string("the module ") + file + " does not load: " + why);
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* err = ::dlerror();
      raiseError(kErrDeviceUnavailable, subject,
                 std::string("the module ") + file + " does not load: " + (err ? err : path));
    }
    const char* version = static_cast<const char*>(::dlsym(module, kModuleVersionSymbol));
    if (!version || std::strcmp(version, WILLASM_VERSION) != 0)
      raiseError(kErrDeviceUnavailable, subject,
                 path + " belongs to " + (version ? std::string("willasm ") + version
                                                  : std::string("no version of willasm")) +
                     ", not to this willasm " WILLASM_VERSION);
    void* found = ::dlsym(module, entry);
    if (!found)
      raiseError(kErrDeviceUnavailable, subject,
                 path + " is not this package's module (it has no " + entry + ")");
    return found;
  }
  raiseError(kErrDeviceUnavailable, subject,
             std::string("the module ") + file + " is not installed (looked in " +
                 (looked.empty() ? "no folder: the program's own is unknown" : looked) + ")");
}

const void* PackageModule::table(bool load) {
  if (const void* t = table_.load()) return t;
  if (!load) return nullptr;
  std::lock_guard<std::mutex> hold(loading_);
  if (const void* t = table_.load()) return t;
  auto entry = reinterpret_cast<const void* (*)(const void*)>(
      packageModuleEntry(file_, entry_, subject_));
  const void* t = entry(host_);
  table_.store(t);
  return t;
}

}  // namespace willasm::platform
