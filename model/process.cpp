#include "runtime/call.hpp"

namespace binding {

VDB_EXPORT Shared<Process> CSharp_VDB_new_Process__SWIG_0(Text name) {
  return call(constructor<Process, std::string>, name);
}

VDB_EXPORT Shared<Process> CSharp_VDB_new_Process__SWIG_1() {
  return call(constructor<Process>);
}

VDB_EXPORT void CSharp_VDB_delete_Process(Shared<Process> self) {
  destroy(self);
}

VDB_EXPORT Shared<MultiPropertySet> CSharp_VDB_Process_SWIGSmartPtrUpcast(Shared<Process> self) {
  return upcast(self);
}

VDB_EXPORT ManagedText CSharp_VDB_Process_name(Shared<Process> self) {
  return call_on(self, &Process::name);
}

VDB_EXPORT Shared<Hardware> CSharp_VDB_Process_hardware(Shared<Process> self) {
  return call_on(self, &Process::hardware);
}

}  // namespace binding
