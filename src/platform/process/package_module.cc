#include "platform/process/package_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/error.h"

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

// Where a module may be, in the order looked at.
std::vector<std::string> moduleFolders() {
  std::vector<std::string> folders;
  std::string exe = executableFolder();
  if (exe.empty()) return folders;
  folders.push_back(exe);
  folders.push_back(exe + "/" WILLASM_MODULE_DIR_FROM_BIN);
  const std::string tree = WILLASM_BUILD_TREE;
  if (exe.compare(0, tree.size() + 1, tree + "/") == 0) folders.push_back(WILLASM_BUILD_MODULE_DIR);
  return folders;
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
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* why = ::dlerror();
      raiseError(kErrDeviceUnavailable, subject,
                 std::string("the module ") + file + " does not load: " + (why ? why : path));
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
