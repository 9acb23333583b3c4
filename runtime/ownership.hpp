// Heap objects on their way to the caller.
#pragma once

#include <memory>

#include "runtime/boundary.hpp"
#include "runtime/compiler.hpp"
#include "runtime/library.hpp"

namespace binding {

/// Deletes an object as the class that its handle names. The database classes have virtual members
/// but no virtual destructor, so each is freed only through the export of its own class.
struct Delete {
  template <class T>
  void operator()(T* object) const {
    VDB_DELETE_AS_DECLARED(object)
  }
};

/// A new object that the export still owns. As a callee's result, it becomes the caller's.
template <class T>
using Owned = std::unique_ptr<T, Delete>;

template <class T, class... Args>
Owned<T> make(const Args&... args) {
  return Owned<T>(new T(args...));
}

/// The handle through which the caller owns the object from now on.
template <class T>
auto hand_over(Owned<T> object) {
  if constexpr (SharedClass<T>) {
    // The cell is allocated before the object is released, and `shared_ptr` deletes the object if
    // its control block fails: nothing leaks.
    return new std::shared_ptr<T>(object.release());
  } else {
    return object.release();
  }
}

/// The deleter of a view handle, which owns nothing.
struct SWIG_null_deleter {
  void operator()(const void* /*element*/) const noexcept {}
};

}  // namespace binding
