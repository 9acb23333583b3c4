// Vectors of numbers, texts and properties. For an element that is an object, `getitem` returns a
// member view, which the caller never frees, and `getitemcopy` a new object.
#include "containers/vector.hpp"

namespace binding {

VDB_SEARCHABLE_VECTOR(double_vector, double)
VDB_SEARCHABLE_VECTOR(long_vector, Long)
VDB_SEARCHABLE_VECTOR(string_vector, std::string)
VDB_VECTOR(string_vector_vector, string_vector)
VDB_VECTOR(property_vector, Property)

}  // namespace binding
