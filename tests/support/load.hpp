#pragma once

#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace caller {

/// The address of a function in a shared library, which is loaded if need be and then stays.
inline void* load_function(const char* library, const std::string& name) {
#if defined(_WIN32)
  const HMODULE module = LoadLibraryA(library);
  void* address = module ? reinterpret_cast<void*>(GetProcAddress(module, name.c_str())) : nullptr;
#else
  void* const module = dlopen(library, RTLD_NOW);
  if (!module) throw std::runtime_error(dlerror());
  void* address = dlsym(module, name.c_str());
#endif
  if (!address) throw std::runtime_error("cannot load " + name + " from " + library);
  return address;
}

}  // namespace caller
