#include "runtime/call.hpp"

namespace binding {

VDB_EXPORT Shared<Microstructure> CSharp_VDB_new_Microstructure__SWIG_0(Text name) {
  return call(constructor<Microstructure, std::string>, name);
}

VDB_EXPORT Shared<Microstructure> CSharp_VDB_new_Microstructure__SWIG_1() {
  return call(constructor<Microstructure>);
}

VDB_EXPORT void CSharp_VDB_delete_Microstructure(Shared<Microstructure> self) {
  destroy(self);
}

VDB_EXPORT Shared<MultiPropertySet> CSharp_VDB_Microstructure_SWIGSmartPtrUpcast(
    Shared<Microstructure> self) {
  return upcast(self);
}

VDB_EXPORT ManagedText CSharp_VDB_Microstructure_name(Shared<Microstructure> self) {
  return call_on(self, &Microstructure::name);
}

}  // namespace binding
