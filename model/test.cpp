#include "runtime/call.hpp"

namespace binding {

VDB_EXPORT Shared<Test> CSharp_VDB_new_Test__SWIG_0(Text name) {
  return call(constructor<Test, std::string>, name);
}

VDB_EXPORT Shared<Test> CSharp_VDB_new_Test__SWIG_1() {
  return call(constructor<Test>);
}

VDB_EXPORT void CSharp_VDB_delete_Test(Shared<Test> self) {
  destroy(self);
}

VDB_EXPORT Shared<MultiPropertySet> CSharp_VDB_Test_SWIGSmartPtrUpcast(Shared<Test> self) {
  return upcast(self);
}

VDB_EXPORT ManagedText CSharp_VDB_Test_name(Shared<Test> self) {
  return call_on(self, &Test::name);
}

VDB_EXPORT Shared<Grade> CSharp_VDB_Test_associatedGrade(Shared<Test> self) {
  return call_on(self, &Test::associatedGrade);
}

// Microstructure

VDB_EXPORT void CSharp_VDB_Test_associatedMicrostructure__SWIG_0(
    Shared<Test> self, Shared<Microstructure> microstructure) {
  call_on(self, overload<std::shared_ptr<Microstructure>>(&Test::associatedMicrostructure),
          microstructure);
}

VDB_EXPORT Shared<Microstructure> CSharp_VDB_Test_associatedMicrostructure__SWIG_1(
    Shared<Test> self) {
  return call_on(self, overload<>(&Test::associatedMicrostructure));
}

VDB_EXPORT Flag CSharp_VDB_Test_hasMicrostructure(Shared<Test> self) {
  return call_on(self, &Test::hasMicrostructure);
}

VDB_EXPORT void CSharp_VDB_Test_removeMicrostructure(Shared<Test> self) {
  call_on(self, &Test::removeMicrostructure);
}

// Standard test

VDB_EXPORT void CSharp_VDB_Test_associatedStandardTest__SWIG_0(Shared<Test> self,
                                                               Shared<StandardTest> standard) {
  call_on(self, overload<std::shared_ptr<StandardTest>>(&Test::associatedStandardTest), standard);
}

VDB_EXPORT Shared<StandardTest> CSharp_VDB_Test_associatedStandardTest__SWIG_1(Shared<Test> self) {
  return call_on(self, overload<>(&Test::associatedStandardTest));
}

VDB_EXPORT Flag CSharp_VDB_Test_hasStandardTest(Shared<Test> self) {
  return call_on(self, &Test::hasStandardTest);
}

VDB_EXPORT void CSharp_VDB_Test_removeStandardTest(Shared<Test> self) {
  call_on(self, &Test::removeStandardTest);
}

}  // namespace binding
