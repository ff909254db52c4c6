// The parts of the package that stay out of the program until a run uses
// them: shared modules (the PDF renderer, the print service's client),
// each with the large libraries it brings, loaded on first use. A run that
// prints to neither never loads them, nor what they need.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace willasm::platform {

// The entry function named entry of the package's module file, loaded if
// it is not yet. The module is looked for in the package's own library
// folder relative to the program's executable (the install's
// lib/willasm/modules), and, for a program run from its build tree, in the
// build tree's module folder. A module found nowhere, or that will not load, is
// RunError 68 for subject, naming the file, where it was looked for and
// why; nothing of the run is lost by it. So is one that another user could
// have put or changed (the file or its folder another's than the user's or
// root's, or writable by others, a group other than the program's
// included), and a file cut short. So is a module of another version
// of the package than the program's (the tables they share could differ).
void* packageModuleEntry(const char* file, const char* entry, const std::string& subject);

// A module's table: what its entry function, given host (what the program
// hands the module, or nullptr), returns. Loaded by the first table() that
// asks for it, once for the process and its threads; a load that failed is
// tried again by the next.
class PackageModule {
 public:
  PackageModule(const char* file, const char* entry, const char* subject,
                const void* host = nullptr)
      : file_(file), entry_(entry), subject_(subject), host_(host) {}
  // With load false, nullptr while the module is not loaded.
  const void* table(bool load = true);

 private:
  const char* file_;
  const char* entry_;
  const char* subject_;
  const void* host_;
  std::atomic<const void*> table_{nullptr};
  std::mutex loading_;
};

// What every module holds beside its entry: the version of the package it
// was built for (module_version.cc).
constexpr const char* kModuleVersionSymbol = "willasmModuleVersion";

}  // namespace willasm::platform
