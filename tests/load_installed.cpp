// Loads vdbSwig.dll from the folder given, where the DLL search looks only in that folder and in
// Windows' own, and makes a call that fails in the library beside it: the exception must cross from
// one DLL to the other, and arrive through a callback.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "tests/support/load.hpp"

namespace {

std::string raised = "nothing";

void on_exception(const char* message) {
  raised = message;
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 2) throw std::runtime_error("usage: load_installed <folder>");
  const std::string file = std::string(argv[1]) + "\\vdbSwig.dll";
  if (!LoadLibraryExA(file.c_str(), nullptr,
                      LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    throw std::runtime_error("cannot load " + file + ": error " + std::to_string(GetLastError()));
  }
  auto find = [&](const char* name) { return caller::load_function(file.c_str(), name); };

  using Callback = void (*)(const char*);
  const Callback c = on_exception;
  reinterpret_cast<void (*)(Callback, Callback, Callback, Callback, Callback, Callback, Callback,
                            Callback, Callback, Callback, Callback)>(
      find("SWIGRegisterExceptionCallbacks_vdbSwig"))(c, c, c, c, c, c, c, c, c, c, c);
  void* grade = reinterpret_cast<void* (*)(const char*)>(find("CSharp_VDB_new_Grade"))("bare");
  void* supplier = reinterpret_cast<void* (*)(void*)>(find("CSharp_VDB_Grade_supplier"))(grade);
  reinterpret_cast<void (*)(void*)>(find("CSharp_VDB_delete_Grade"))(grade);

  std::printf("Loaded %s; a failure in vdb.dll arrived as: %s\n", file.c_str(), raised.c_str());
  return supplier == nullptr && raised == "'bare' has no supplier" ? 0 : 1;
} catch (const std::exception& error) {
  std::fprintf(stderr, "%s\n", error.what());
  return 1;
}
