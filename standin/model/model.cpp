#include "vdb/model.hpp"

#include <utility>

#include "standin/model/links.hpp"
#include "standin/model/value_members.hpp"

namespace Vantrel::VDB {

SpecimenGeometry::SpecimenGeometry(const std::string& name) : name_(name) {}
Microstructure::Microstructure(const std::string& name) : name_(name) {}

// StandardTest

StandardTest::StandardTest(const std::string& name) : name_(name) {}

std::string StandardTest::fullName() const {
  return geometry_ ? name_ + " (" + geometry_->name() + ")" : name_;
}

void StandardTest::associatedSpecimenGeometry(std::shared_ptr<SpecimenGeometry> geometry) {
  links::replace(*this, geometry_, std::move(geometry), &SpecimenGeometry::standardTest_,
                 "specimen geometry");
}
std::shared_ptr<SpecimenGeometry> StandardTest::associatedSpecimenGeometry() {
  return geometry_;
}
bool StandardTest::hasSpecimenGeometry() const {
  return geometry_ != nullptr;
}
void StandardTest::removeSpecimenGeometry() {
  links::remove(*this, geometry_, &SpecimenGeometry::standardTest_);
}

// Test

Test::Test(const std::string& name) : name_(name) {}
VDB_DEFAULT_VALUE_MEMBERS(Test);

Grade_ptr Test::associatedGrade() {
  return grade_.lock();
}

void Test::associatedMicrostructure(std::shared_ptr<Microstructure> microstructure) {
  links::replace(*this, microstructure_, std::move(microstructure), &Microstructure::test_,
                 "microstructure");
}
std::shared_ptr<Microstructure> Test::associatedMicrostructure() {
  return microstructure_;
}
bool Test::hasMicrostructure() const {
  return microstructure_ != nullptr;
}
void Test::removeMicrostructure() {
  links::remove(*this, microstructure_, &Microstructure::test_);
}

void Test::associatedStandardTest(std::shared_ptr<StandardTest> standardTest) {
  links::replace(*this, standardTest_, std::move(standardTest), &StandardTest::test_,
                 "standard test");
}
std::shared_ptr<StandardTest> Test::associatedStandardTest() {
  return standardTest_;
}
bool Test::hasStandardTest() const {
  return standardTest_ != nullptr;
}
void Test::removeStandardTest() {
  links::remove(*this, standardTest_, &StandardTest::test_);
}

// VantrelModel

VantrelModel::VantrelModel(const std::string& name) : name_(name) {}
VDB_DEFAULT_VALUE_MEMBERS(VantrelModel);

Grade VantrelModel::grade() const {
  return links::copy(grade_.lock(), name_, "grade");
}

// Material

Material::Material(const std::string& name) : name_(name) {}
VDB_DEFAULT_VALUE_MEMBERS(Material);

std::string Material::name() const {
  return name_;
}
std::vector<Grade> Material::grades() const {
  return links::copies(grades_);
}

// Supplier

Supplier::Supplier(const std::string& name) : name_(name) {}
VDB_DEFAULT_VALUE_MEMBERS(Supplier);

std::string Supplier::name() const {
  return name_;
}
std::vector<Grade> Supplier::grades() const {
  return links::copies(grades_);
}
std::vector<Hardware> Supplier::hardwares() const {
  return links::copies(hardwares_);
}

// Grade

Grade::Grade(const std::string& name) : name_(name) {}
VDB_DEFAULT_VALUE_MEMBERS(Grade);

std::string Grade::name() const {
  return name_;
}
void Grade::changeName(const std::string& name) {
  name_ = name;
}

void Grade::associatedMaterial(std::shared_ptr<Material> material, const double& proportion) {
  const double value = proportion;  // it may be an element of the list that is about to grow
  links::makeRoom(inclusion_proportions);
  links::append(*this, materials_, std::move(material), &Material::grades_, "material");
  inclusion_proportions.push_back(value);
}
std::vector<std::shared_ptr<Material>> Grade::associatedMaterials() {
  return materials_;
}
std::vector<Material> Grade::materials() const {
  return links::copies(materials_);
}

void Grade::associatedSupplier(std::shared_ptr<Supplier> supplier) {
  links::replace(*this, supplier_, std::move(supplier), &Supplier::grades_, "supplier");
}
std::shared_ptr<Supplier> Grade::associatedSupplier() {
  return supplier_;
}
Supplier Grade::supplier() const {
  return links::copy(supplier_, name_, "supplier");
}

void Grade::associatedVantrelModel(std::shared_ptr<VantrelModel> model) {
  links::append(*this, models_, std::move(model), &VantrelModel::grade_, "model");
}
std::vector<std::shared_ptr<VantrelModel>> Grade::associatedVantrelModels() {
  return models_;
}
std::vector<VantrelModel> Grade::VantrelModels() const {
  return links::copies(models_);
}
void Grade::removeVantrelModel(std::shared_ptr<VantrelModel> model) {
  VantrelModel& target = links::require(model, "model");
  if (std::erase(models_, model) == 0) {
    throw VDBexception("'" + name_ + "' has no model '" + target.name() + "'");
  }
  links::forget(target.grade_, weak_from_this());
}

void Grade::associatedTest(std::shared_ptr<Test> test) {
  links::append(*this, tests_, std::move(test), &Test::grade_, "test");
}
std::vector<std::shared_ptr<Test>> Grade::associatedTests() {
  return tests_;
}
std::vector<Test> Grade::tests() const {
  return links::copies(tests_);
}

std::vector<Hardware> Grade::hardwares() const {
  return links::copies(hardwares_);
}

// Process

Process::Process(const std::string& name) : name_(name) {}
VDB_DEFAULT_VALUE_MEMBERS(Process);

std::string Process::name() const {
  return name_;
}
Hardware Process::hardware() const {
  return links::copy(hardware_.lock(), name_, "hardware");
}

// Hardware

Hardware::Hardware(const std::string& name) : name_(name) {}
VDB_DEFAULT_VALUE_MEMBERS(Hardware);

std::string Hardware::name() const {
  return name_;
}

void Hardware::associatedGrade(Grade_ptr grade) {
  links::append(*this, grades_, std::move(grade), &Grade::hardwares_, "grade");
}
std::vector<Grade_ptr> Hardware::associatedGrade() {
  return grades_;
}
std::vector<Grade> Hardware::grades() const {
  return links::copies(grades_);
}

void Hardware::associatedProcess(std::shared_ptr<Process> process) {
  links::append(*this, processes_, std::move(process), &Process::hardware_, "process");
}
std::vector<std::shared_ptr<Process>> Hardware::associatedProcess() {
  return processes_;
}
std::vector<Process> Hardware::processes() const {
  return links::copies(processes_);
}

void Hardware::associatedSupplier(std::shared_ptr<Supplier> supplier) {
  links::replace(*this, supplier_, std::move(supplier), &Supplier::hardwares_, "supplier");
}
std::shared_ptr<Supplier> Hardware::associatedSupplier() {
  return supplier_;
}
Supplier Hardware::supplier() const {
  return links::copy(supplier_, name_, "supplier");
}

// Functions on models

std::string buildVantrelModelforKP(std::shared_ptr<VantrelModel> model) {
  const VantrelModel& source = links::require(model, "model");
  return source.name() + "\n" + displayProperties(source);
}

std::string updateVantrelModel(std::shared_ptr<VantrelModel> model, const std::string& text) {
  VantrelModel& target = links::require(model, "model");
  std::string replaced =
      target.hasProperty("model", "text") ? target.getProperty("model", "text").text() : "";
  Property property("text");
  property.text(text);
  target.updateOrInsertProperty("model", property);
  return replaced;
}

std::string initializeVantrelModelFromModelFile(std::shared_ptr<VantrelModel> model) {
  Property file = links::require(model, "model").getProperty("model", "file");
  file.convertToLOtext();
  std::string text = file.LOtext();
  updateVantrelModel(std::move(model), text);
  return text;
}

bool isProcess(std::shared_ptr<const VantrelModel> model) {
  return links::require(model, "model").hasSection("process");
}

}  // namespace Vantrel::VDB
