// All that the binding needs of a particular compiler or system.
#pragma once

/// Marks a function of the flat interface.
#if defined(_WIN32)
#define VDB_EXPORT extern "C" __declspec(dllexport)
#else
#define VDB_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#if defined(__GNUC__) && !defined(_WIN32)
/// Marks a variable that only this library reads and writes, so that its code reaches the variable
/// itself rather than its address in the table that a shared library keeps for what a program
/// might replace.
#define VDB_INTERNAL __attribute__((visibility("hidden")))
#else
#define VDB_INTERNAL  // a DLL's code reaches its own variables directly
#endif

#if defined(__GNUC__)

/// Marks a function that only failures reach, so that its call sites leave the hot path.
#define VDB_COLD [[gnu::cold]]

/// Marks a layer of the call frame. Within its export the callee is a constant: a direct call.
#define VDB_INLINE [[gnu::always_inline]] inline

/// Deletes an object whose class may have virtual members but no virtual destructor.
// clang-format off
#define VDB_DELETE_AS_DECLARED(object)                            \
  _Pragma("GCC diagnostic push")                                  \
  _Pragma("GCC diagnostic ignored \"-Wdelete-non-virtual-dtor\"") \
  delete (object);                                                \
  _Pragma("GCC diagnostic pop")
// clang-format on

#else

#define VDB_COLD
#define VDB_INLINE inline
#define VDB_DELETE_AS_DECLARED(object) delete (object);

#endif
