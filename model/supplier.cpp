#include "runtime/call.hpp"

namespace binding {

VDB_EXPORT Shared<Supplier> CSharp_VDB_new_Supplier(Text name) {
  return call(constructor<Supplier, std::string>, name);
}

VDB_EXPORT void CSharp_VDB_delete_Supplier(Shared<Supplier> self) {
  destroy(self);
}

VDB_EXPORT Shared<MultiPropertySet> CSharp_VDB_Supplier_SWIGSmartPtrUpcast(Shared<Supplier> self) {
  return upcast(self);
}

VDB_EXPORT ManagedText CSharp_VDB_Supplier_name(Shared<Supplier> self) {
  return call_on(self, &Supplier::name);
}

VDB_EXPORT std::vector<Grade>* CSharp_VDB_Supplier_grades(Shared<Supplier> self) {
  return call_on(self, &Supplier::grades);
}

VDB_EXPORT std::vector<Hardware>* CSharp_VDB_Supplier_hardwares(Shared<Supplier> self) {
  return call_on(self, &Supplier::hardwares);
}

}  // namespace binding
