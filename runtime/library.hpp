// The binding's one window on the library. VDB_UMBRELLA_HEADER comes from the build, so that the
// real library's headers can take the place of those under include/.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include VDB_UMBRELLA_HEADER
#include "runtime/spelling.hpp"

namespace binding {

namespace vdb = Vantrel::VDB;

/// Brings a class of the library into this namespace, with its spelling.
#define VDB_LIBRARY_CLASS(Class) \
  using vdb::Class;              \
  template <>                    \
  inline constexpr auto spelling<Class> = Literal("Vantrel::VDB::" #Class)

VDB_LIBRARY_CLASS(Grade);
VDB_LIBRARY_CLASS(Hardware);
VDB_LIBRARY_CLASS(KPDB);
VDB_LIBRARY_CLASS(Material);
VDB_LIBRARY_CLASS(Microstructure);
VDB_LIBRARY_CLASS(MultiPropertySet);
VDB_LIBRARY_CLASS(Process);
VDB_LIBRARY_CLASS(Property);
VDB_LIBRARY_CLASS(PropertyWithName);
VDB_LIBRARY_CLASS(PSQL);
VDB_LIBRARY_CLASS(PSserver);
VDB_LIBRARY_CLASS(SpecimenGeometry);
VDB_LIBRARY_CLASS(StandardTest);
VDB_LIBRARY_CLASS(Supplier);
VDB_LIBRARY_CLASS(Test);
VDB_LIBRARY_CLASS(TQDB);
VDB_LIBRARY_CLASS(VantrelModel);
VDB_LIBRARY_CLASS(VDBexception);
VDB_LIBRARY_CLASS(path_t);

#undef VDB_LIBRARY_CLASS

/// The library's `long`. Off Windows it is an `int`, but its vector is spelled the same everywhere.
using Long = decltype(std::declval<const Property&>().oid());
static_assert(sizeof(Long) == 4, "the library's long must cross as 32 bits");
template <>
inline constexpr auto spelling<std::vector<Long>> = Literal("std::vector< long >");

/// The classes that cross as shared handles: the property set and the ten model classes.
template <class T>
concept SharedClass = std::is_base_of_v<MultiPropertySet, T>;

/// The base that the handle of a model class converts to.
using SharedBase = MultiPropertySet;

}  // namespace binding
