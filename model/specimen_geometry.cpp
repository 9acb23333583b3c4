#include "runtime/call.hpp"

namespace binding {

VDB_EXPORT Shared<SpecimenGeometry> CSharp_VDB_new_SpecimenGeometry__SWIG_0(Text name) {
  return call(constructor<SpecimenGeometry, std::string>, name);
}

VDB_EXPORT Shared<SpecimenGeometry> CSharp_VDB_new_SpecimenGeometry__SWIG_1() {
  return call(constructor<SpecimenGeometry>);
}

VDB_EXPORT void CSharp_VDB_delete_SpecimenGeometry(Shared<SpecimenGeometry> self) {
  destroy(self);
}

VDB_EXPORT Shared<MultiPropertySet> CSharp_VDB_SpecimenGeometry_SWIGSmartPtrUpcast(
    Shared<SpecimenGeometry> self) {
  return upcast(self);
}

VDB_EXPORT ManagedText CSharp_VDB_SpecimenGeometry_name(Shared<SpecimenGeometry> self) {
  return call_on(self, &SpecimenGeometry::name);
}

}  // namespace binding
