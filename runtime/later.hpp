// Room in an export's frame for an object that is made later, if at all.
#pragma once

#include <new>
#include <utility>

namespace binding {

/// Like `std::optional`, which would clear its storage first: on the path of every call, that is
/// work for nothing.
template <class T>
class Later {
 public:
  Later() noexcept {}  // the object is made later, in place
  Later(const Later&) = delete;
  Later& operator=(const Later&) = delete;
  ~Later() {
    if (made_) object_.~T();
  }

  template <class... Args>
  T& make(Args&&... args) {
    new (&object_) T(std::forward<Args>(args)...);
    made_ = true;
    return object_;
  }

 private:
  union {
    T object_;
  };
  bool made_ = false;
};

}  // namespace binding
