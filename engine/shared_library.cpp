/*
 * Opens a shared library through the dynamic loader and looks up its symbols, keeping the first
 * failure, whether a load or a lookup, as the library's error.
 */
#include "engine/shared_library.h"

#include <dlfcn.h>

SharedLibrary::SharedLibrary(const std::string& name) : name_(name) {
  // RTLD_LOCAL: the library's symbols serve only the lookups made here.
  handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* reason = dlerror();
    error_ = "cannot load " + name + ": " + (reason ? reason : "not found");
  }
}

void* SharedLibrary::Lookup(const char* symbol) {
  if (!handle_) return nullptr;
  dlerror();
  void* address = dlsym(handle_, symbol);
  // Only the first failure is kept, so an earlier load or lookup message is never overwritten.
  if (!address && error_.empty()) error_ = name_ + " has no " + symbol;
  return address;
}
