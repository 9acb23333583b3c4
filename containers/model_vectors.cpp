// Vectors of model objects by value. `getitem` returns a view handle on a place in the vector,
// `getitemcopy` a handle that owns a copy. The caller frees both.
#include "containers/vector.hpp"

namespace binding {

VDB_VECTOR(grade_vector, Grade)
VDB_VECTOR(hardware_vector, Hardware)
VDB_VECTOR(material_vector, Material)
VDB_VECTOR(process_vector, Process)
VDB_VECTOR(test_vector, Test)
VDB_VECTOR(vantrel_model_vector, VantrelModel)

}  // namespace binding
