#include "runtime/call.hpp"

namespace binding {

VDB_EXPORT Shared<Hardware> CSharp_VDB_new_Hardware(Text name) {
  return call(constructor<Hardware, std::string>, name);
}

VDB_EXPORT void CSharp_VDB_delete_Hardware(Shared<Hardware> self) {
  destroy(self);
}

VDB_EXPORT Shared<MultiPropertySet> CSharp_VDB_Hardware_SWIGSmartPtrUpcast(Shared<Hardware> self) {
  return upcast(self);
}

VDB_EXPORT ManagedText CSharp_VDB_Hardware_name(Shared<Hardware> self) {
  return call_on(self, &Hardware::name);
}

// Grades

VDB_EXPORT void CSharp_VDB_Hardware_associatedGrade__SWIG_0(Shared<Hardware> self,
                                                            Shared<Grade> grade) {
  call_on(self, overload<std::shared_ptr<Grade>>(&Hardware::associatedGrade), grade);
}

VDB_EXPORT Pointers<Grade>* CSharp_VDB_Hardware_associatedGrade__SWIG_1(Shared<Hardware> self) {
  return call_on(self, overload<>(&Hardware::associatedGrade));
}

VDB_EXPORT std::vector<Grade>* CSharp_VDB_Hardware_grades(Shared<Hardware> self) {
  return call_on(self, &Hardware::grades);
}

// Processes

VDB_EXPORT void CSharp_VDB_Hardware_associatedProcess__SWIG_0(Shared<Hardware> self,
                                                              Shared<Process> process) {
  call_on(self, overload<std::shared_ptr<Process>>(&Hardware::associatedProcess), process);
}

VDB_EXPORT Pointers<Process>* CSharp_VDB_Hardware_associatedProcess__SWIG_1(Shared<Hardware> self) {
  return call_on(self, overload<>(&Hardware::associatedProcess));
}

VDB_EXPORT std::vector<Process>* CSharp_VDB_Hardware_processes(Shared<Hardware> self) {
  return call_on(self, &Hardware::processes);
}

// Supplier

VDB_EXPORT void CSharp_VDB_Hardware_associatedSupplier__SWIG_0(Shared<Hardware> self,
                                                               Shared<Supplier> supplier) {
  call_on(self, overload<std::shared_ptr<Supplier>>(&Hardware::associatedSupplier), supplier);
}

VDB_EXPORT Shared<Supplier> CSharp_VDB_Hardware_associatedSupplier__SWIG_1(Shared<Hardware> self) {
  return call_on(self, overload<>(&Hardware::associatedSupplier));
}

VDB_EXPORT Shared<Supplier> CSharp_VDB_Hardware_supplier(Shared<Hardware> self) {
  return call_on(self, &Hardware::supplier);
}

}  // namespace binding
