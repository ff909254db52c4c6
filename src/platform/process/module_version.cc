// Linked into each of the package's shared modules: the version it was
// built for, which the program checks before it uses the module
// (package_module.h).
#include "platform/process/package_module.h"

extern "C" __attribute__((visibility("default"))) const char willasmModuleVersion[] =
    WILLASM_VERSION;
