// What vectors and maps have in common.
#pragma once

#include <cstddef>

#include "runtime/call.hpp"

namespace binding {

// Gives the macro below plain functions over a container reference, whose addresses `call_on` can
// take; portable code may not take the address of a standard container's own members. The macro
// pastes `F` into the name of each export, so `F` must be a single identifier, such as an alias
// for a longer type, and it must be expanded where `call`, `call_on` and `destroy` can be found
// unqualified.
template <class Container>
struct ContainerMembers {
  static std::size_t size(const Container& container) { return container.size(); }
  static void clear(Container& container) { container.clear(); }
};

}  // namespace binding

/// The five exports that every family `F` has.
#define VDB_CONTAINER(F)                                 \
  VDB_EXPORT F* CSharp_VDB_new_##F##__SWIG_0() {         \
    return call(constructor<F>);                         \
  }                                                      \
  VDB_EXPORT F* CSharp_VDB_new_##F##__SWIG_1(F* other) { \
    return call(constructor<F, F>, other);               \
  }                                                      \
  VDB_EXPORT void CSharp_VDB_delete_##F(F* self) {       \
    destroy(self);                                       \
  }                                                      \
  VDB_EXPORT Size CSharp_VDB_##F##_size(F* self) {       \
    return call_on(self, &ContainerMembers<F>::size);    \
  }                                                      \
  VDB_EXPORT void CSharp_VDB_##F##_Clear(F* self) {      \
    call_on(self, &ContainerMembers<F>::clear);          \
  }
