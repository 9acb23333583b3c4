#include "runtime/call.hpp"

namespace binding {

VDB_EXPORT PropertyWithName* CSharp_VDB_new_PropertyWithName(Text name) {
  return call(constructor<PropertyWithName, std::string>, name);
}

VDB_EXPORT void CSharp_VDB_delete_PropertyWithName(PropertyWithName* self) {
  destroy(self);
}

VDB_EXPORT Flag CSharp_VDB_PropertyWithName_vdb_propertywithname_operator(PropertyWithName* self,
                                                                          Property* property) {
  return call_on(self, &PropertyWithName::operator(), property);
}

}  // namespace binding
