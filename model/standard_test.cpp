#include "runtime/call.hpp"

namespace binding {

VDB_EXPORT Shared<StandardTest> CSharp_VDB_new_StandardTest__SWIG_0(Text name) {
  return call(constructor<StandardTest, std::string>, name);
}

VDB_EXPORT Shared<StandardTest> CSharp_VDB_new_StandardTest__SWIG_1() {
  return call(constructor<StandardTest>);
}

VDB_EXPORT void CSharp_VDB_delete_StandardTest(Shared<StandardTest> self) {
  destroy(self);
}

VDB_EXPORT Shared<MultiPropertySet> CSharp_VDB_StandardTest_SWIGSmartPtrUpcast(
    Shared<StandardTest> self) {
  return upcast(self);
}

VDB_EXPORT ManagedText CSharp_VDB_StandardTest_name(Shared<StandardTest> self) {
  return call_on(self, &StandardTest::name);
}

VDB_EXPORT ManagedText CSharp_VDB_StandardTest_fullName(Shared<StandardTest> self) {
  return call_on(self, &StandardTest::fullName);
}

// Specimen geometry

VDB_EXPORT void CSharp_VDB_StandardTest_associatedSpecimenGeometry__SWIG_0(
    Shared<StandardTest> self, Shared<SpecimenGeometry> geometry) {
  call_on(self,
          overload<std::shared_ptr<SpecimenGeometry>>(&StandardTest::associatedSpecimenGeometry),
          geometry);
}

VDB_EXPORT Shared<SpecimenGeometry> CSharp_VDB_StandardTest_associatedSpecimenGeometry__SWIG_1(
    Shared<StandardTest> self) {
  return call_on(self, overload<>(&StandardTest::associatedSpecimenGeometry));
}

VDB_EXPORT Flag CSharp_VDB_StandardTest_hasSpecimenGeometry(Shared<StandardTest> self) {
  return call_on(self, &StandardTest::hasSpecimenGeometry);
}

VDB_EXPORT void CSharp_VDB_StandardTest_removeSpecimenGeometry(Shared<StandardTest> self) {
  call_on(self, &StandardTest::removeSpecimenGeometry);
}

}  // namespace binding
