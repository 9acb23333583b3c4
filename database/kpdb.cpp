#include "runtime/call.hpp"

namespace binding {

VDB_EXPORT KPDB* CSharp_VDB_new_KPDB() {
  return call(constructor<KPDB>);
}

VDB_EXPORT void CSharp_VDB_delete_KPDB(KPDB* self) {
  destroy(self);
}

/// A view of the same object, never freed on its own.
VDB_EXPORT PSQL* CSharp_VDB_KPDB_SWIGUpcast(KPDB* self) {
  return self;
}

VDB_EXPORT Int CSharp_VDB_KPDB_insertHardware(KPDB* self, Shared<Hardware> hardware) {
  return call_on(self, &KPDB::insertHardware, hardware);
}

VDB_EXPORT Shared<Hardware> CSharp_VDB_KPDB_selectHardware(KPDB* self, Text name) {
  return call_on(self, &KPDB::selectHardware, name);
}

VDB_EXPORT Pointers<Hardware>* CSharp_VDB_KPDB_selectAllHardwares(KPDB* self) {
  return call_on(self, &KPDB::selectAllHardwares);
}

VDB_EXPORT Flag CSharp_VDB_KPDB_deleteHardware(KPDB* self, Shared<Hardware> hardware) {
  return call_on(self, &KPDB::deleteHardware, hardware);
}

VDB_EXPORT void CSharp_VDB_KPDB_deleteAllHardwares(KPDB* self) {
  call_on(self, &KPDB::deleteAllHardwares);
}

VDB_EXPORT Flag CSharp_VDB_KPDB_deleteHardwareGradeAssociation(KPDB* self,
                                                               Shared<Hardware> hardware,
                                                               Text grade) {
  return call_on(self, &KPDB::deleteHardwareGradeAssociation, hardware, grade);
}

VDB_EXPORT Flag CSharp_VDB_KPDB_deleteAllHardwareGradeAssociations(KPDB* self,
                                                                   Shared<Hardware> hardware) {
  return call_on(self, &KPDB::deleteAllHardwareGradeAssociations, hardware);
}

}  // namespace binding
