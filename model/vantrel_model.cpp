#include "runtime/call.hpp"

namespace binding {

VDB_EXPORT Shared<VantrelModel> CSharp_VDB_new_VantrelModel__SWIG_0(Text name) {
  return call(constructor<VantrelModel, std::string>, name);
}

VDB_EXPORT Shared<VantrelModel> CSharp_VDB_new_VantrelModel__SWIG_1() {
  return call(constructor<VantrelModel>);
}

VDB_EXPORT void CSharp_VDB_delete_VantrelModel(Shared<VantrelModel> self) {
  destroy(self);
}

VDB_EXPORT Shared<MultiPropertySet> CSharp_VDB_VantrelModel_SWIGSmartPtrUpcast(
    Shared<VantrelModel> self) {
  return upcast(self);
}

VDB_EXPORT ManagedText CSharp_VDB_VantrelModel_name(Shared<VantrelModel> self) {
  return call_on(self, &VantrelModel::name);
}

VDB_EXPORT Shared<Grade> CSharp_VDB_VantrelModel_grade(Shared<VantrelModel> self) {
  return call_on(self, &VantrelModel::grade);
}

// Free functions on models

VDB_EXPORT ManagedText CSharp_VDB_buildVantrelModelforKP(Shared<VantrelModel> model) {
  return call(&vdb::buildVantrelModelforKP, model);
}

VDB_EXPORT ManagedText CSharp_VDB_initializeVantrelModelFromModelFile(Shared<VantrelModel> model) {
  return call(&vdb::initializeVantrelModelFromModelFile, model);
}

VDB_EXPORT ManagedText CSharp_VDB_updateVantrelModel(Shared<VantrelModel> model, Text text) {
  return call(&vdb::updateVantrelModel, model, text);
}

VDB_EXPORT Flag CSharp_VDB_isProcess(Shared<VantrelModel> model) {
  return call(&vdb::isProcess, model);
}

}  // namespace binding
