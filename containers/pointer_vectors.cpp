// Vectors of shared pointers to model objects. An element may be empty; one that is read becomes a
// new shared handle, which outlives the vector.
#include "containers/vector.hpp"

namespace binding {

VDB_VECTOR(grade_pt_vector, std::shared_ptr<Grade>)
VDB_VECTOR(hardware_pt_vector, std::shared_ptr<Hardware>)
VDB_VECTOR(material_pt_vector, std::shared_ptr<Material>)
VDB_VECTOR(process_pt_vector, std::shared_ptr<Process>)
VDB_VECTOR(specimen_geometry_pt_vector, std::shared_ptr<SpecimenGeometry>)
VDB_VECTOR(standard_test_pt_vector, std::shared_ptr<StandardTest>)
VDB_VECTOR(test_pt_vector, std::shared_ptr<Test>)
VDB_VECTOR(vantrel_model_pt_vector, std::shared_ptr<VantrelModel>)

}  // namespace binding
