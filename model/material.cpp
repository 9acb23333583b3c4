#include "runtime/call.hpp"

namespace binding {

VDB_EXPORT Shared<Material> CSharp_VDB_new_Material(Text name) {
  return call(constructor<Material, std::string>, name);
}

VDB_EXPORT void CSharp_VDB_delete_Material(Shared<Material> self) {
  destroy(self);
}

VDB_EXPORT Shared<MultiPropertySet> CSharp_VDB_Material_SWIGSmartPtrUpcast(Shared<Material> self) {
  return upcast(self);
}

VDB_EXPORT ManagedText CSharp_VDB_Material_name(Shared<Material> self) {
  return call_on(self, &Material::name);
}

VDB_EXPORT std::vector<Grade>* CSharp_VDB_Material_grades(Shared<Material> self) {
  return call_on(self, &Material::grades);
}

}  // namespace binding
