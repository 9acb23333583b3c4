#include "runtime/call.hpp"

namespace binding {

VDB_EXPORT Shared<Grade> CSharp_VDB_new_Grade(Text name) {
  return call(constructor<Grade, std::string>, name);
}

VDB_EXPORT void CSharp_VDB_delete_Grade(Shared<Grade> self) {
  destroy(self);
}

VDB_EXPORT Shared<MultiPropertySet> CSharp_VDB_Grade_SWIGSmartPtrUpcast(Shared<Grade> self) {
  return upcast(self);
}

VDB_EXPORT ManagedText CSharp_VDB_Grade_name(Shared<Grade> self) {
  return call_on(self, &Grade::name);
}

VDB_EXPORT void CSharp_VDB_Grade_changeName(Shared<Grade> self, Text name) {
  call_on(self, &Grade::changeName, name);
}

// Materials

VDB_EXPORT void CSharp_VDB_Grade_associatedMaterial__SWIG_0(Shared<Grade> self,
                                                            Shared<Material> material,
                                                            double proportion) {
  call_on(self, &Grade::associatedMaterial, material, proportion);
}

VDB_EXPORT void CSharp_VDB_Grade_associatedMaterial__SWIG_1(Shared<Grade> self,
                                                            Shared<Material> material) {
  const auto link = [](Grade& grade, std::shared_ptr<Material> m) {
    grade.associatedMaterial(std::move(m));
  };
  call_on(self, link, material);
}

VDB_EXPORT Pointers<Material>* CSharp_VDB_Grade_associatedMaterials(Shared<Grade> self) {
  return call_on(self, &Grade::associatedMaterials);
}

VDB_EXPORT std::vector<Material>* CSharp_VDB_Grade_materials(Shared<Grade> self) {
  return call_on(self, &Grade::materials);
}

/// A member view, valid while the grade lives.
VDB_EXPORT std::vector<double>* CSharp_VDB_Grade_inclusion_proportions_get(Shared<Grade> self) {
  return call_if_present(self, &Grade::inclusion_proportions);
}

VDB_EXPORT void CSharp_VDB_Grade_inclusion_proportions_set(Shared<Grade> self,
                                                           std::vector<double>* proportions) {
  const auto assign = [](Grade& grade, const std::vector<double>& values) {
    grade.inclusion_proportions = values;
  };
  call_if_present(self, assign, proportions);
}

// Supplier

VDB_EXPORT void CSharp_VDB_Grade_associatedSupplier__SWIG_0(Shared<Grade> self,
                                                            Shared<Supplier> supplier) {
  call_on(self, overload<std::shared_ptr<Supplier>>(&Grade::associatedSupplier), supplier);
}

VDB_EXPORT Shared<Supplier> CSharp_VDB_Grade_associatedSupplier__SWIG_1(Shared<Grade> self) {
  return call_on(self, overload<>(&Grade::associatedSupplier));
}

VDB_EXPORT Shared<Supplier> CSharp_VDB_Grade_supplier(Shared<Grade> self) {
  return call_on(self, &Grade::supplier);
}

// Models

VDB_EXPORT void CSharp_VDB_Grade_associatedVantrelModel(Shared<Grade> self,
                                                        Shared<VantrelModel> model) {
  call_on(self, &Grade::associatedVantrelModel, model);
}

VDB_EXPORT Pointers<VantrelModel>* CSharp_VDB_Grade_associatedVantrelModels(Shared<Grade> self) {
  return call_on(self, &Grade::associatedVantrelModels);
}

VDB_EXPORT std::vector<VantrelModel>* CSharp_VDB_Grade_VantrelModels(Shared<Grade> self) {
  return call_on(self, &Grade::VantrelModels);
}

VDB_EXPORT void CSharp_VDB_Grade_removeVantrelModel(Shared<Grade> self,
                                                    Shared<VantrelModel> model) {
  call_on(self, &Grade::removeVantrelModel, model);
}

// Tests and hardware

VDB_EXPORT void CSharp_VDB_Grade_associatedTest(Shared<Grade> self, Shared<Test> test) {
  call_on(self, &Grade::associatedTest, test);
}

VDB_EXPORT Pointers<Test>* CSharp_VDB_Grade_associatedTests(Shared<Grade> self) {
  return call_on(self, &Grade::associatedTests);
}

VDB_EXPORT std::vector<Test>* CSharp_VDB_Grade_tests(Shared<Grade> self) {
  return call_on(self, &Grade::tests);
}

VDB_EXPORT std::vector<Hardware>* CSharp_VDB_Grade_hardwares(Shared<Grade> self) {
  return call_on(self, &Grade::hardwares);
}

}  // namespace binding
