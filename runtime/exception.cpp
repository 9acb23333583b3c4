// The library's exception as an object. When it is thrown, it arrives through the translation.
#include "runtime/call.hpp"

namespace binding {

VDB_EXPORT VDBexception* CSharp_VDB_new_VDBexception(Text message) {
  return call(constructor<VDBexception, std::string>, message);
}

VDB_EXPORT void CSharp_VDB_delete_VDBexception(VDBexception* self) {
  destroy(self);
}

}  // namespace binding
