// The ten model classes. A constructor's text is the object's name.
//
// Links own downwards and are weak upwards, so both directions read back and no cycle leaks:
//
//   Hardware     -> Grade, Process, Supplier
//   Grade        -> Material, Supplier, VantrelModel, Test
//   Test         -> Microstructure, StandardTest
//   StandardTest -> SpecimenGeometry
//
// `associated...` with a pointer makes a link: it appends to a list or replaces a single link, and
// throws for an empty pointer. Without a pointer it reads the linked objects themselves. The other
// readers return copies, and throw if a single link is not there. A copy of an object has its own
// name and properties, and links to the same objects as its source.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vdb/property_set.hpp"

namespace Vantrel::VDB {

class Grade;
class Hardware;
class StandardTest;
class Test;

using Grade_ptr = std::shared_ptr<Grade>;

class VDB_API SpecimenGeometry : public MultiPropertySet {
 public:
  explicit SpecimenGeometry(const std::string& name = "");

  const std::string& name() const { return name_; }

 private:
  friend class StandardTest;
  std::string name_;
  std::weak_ptr<StandardTest> standardTest_;
};

class VDB_API StandardTest : public std::enable_shared_from_this<StandardTest>,
                             public MultiPropertySet {
 public:
  explicit StandardTest(const std::string& name = "");

  const std::string& name() const { return name_; }
  /// The name, and after it that of the specimen geometry in brackets, if there is one.
  std::string fullName() const;

  void associatedSpecimenGeometry(std::shared_ptr<SpecimenGeometry> geometry);
  std::shared_ptr<SpecimenGeometry> associatedSpecimenGeometry();
  bool hasSpecimenGeometry() const;
  void removeSpecimenGeometry();

 private:
  friend class Test;
  std::string name_;
  std::shared_ptr<SpecimenGeometry> geometry_;
  std::weak_ptr<Test> test_;
};

class VDB_API Microstructure : public MultiPropertySet {
 public:
  explicit Microstructure(const std::string& name = "");

  const std::string& name() const { return name_; }

 private:
  friend class Test;
  std::string name_;
  std::weak_ptr<Test> test_;
};

class VDB_API Test : public std::enable_shared_from_this<Test>, public MultiPropertySet {
 public:
  explicit Test(const std::string& name = "");
  VDB_VALUE_MEMBERS(Test);

  const std::string& name() const { return name_; }
  /// The grade that linked this test last, while it lives; else empty.
  Grade_ptr associatedGrade();

  void associatedMicrostructure(std::shared_ptr<Microstructure> microstructure);
  std::shared_ptr<Microstructure> associatedMicrostructure();
  bool hasMicrostructure() const;
  void removeMicrostructure();

  void associatedStandardTest(std::shared_ptr<StandardTest> standardTest);
  std::shared_ptr<StandardTest> associatedStandardTest();
  bool hasStandardTest() const;
  void removeStandardTest();

 private:
  friend class Grade;
  std::string name_;
  std::shared_ptr<Microstructure> microstructure_;
  std::shared_ptr<StandardTest> standardTest_;
  std::weak_ptr<Grade> grade_;
};

class VDB_API VantrelModel : public MultiPropertySet {
 public:
  explicit VantrelModel(const std::string& name = "");
  VDB_VALUE_MEMBERS(VantrelModel);

  const std::string& name() const { return name_; }
  /// The grade that linked this model last.
  Grade grade() const;

 private:
  friend class Grade;
  friend class TQDB;
  std::string name_;
  std::weak_ptr<Grade> grade_;
};

class VDB_API Material : public MultiPropertySet {
 public:
  explicit Material(const std::string& name);
  VDB_VALUE_MEMBERS(Material);

  std::string name() const;
  /// The living grades that contain this material.
  std::vector<Grade> grades() const;

 private:
  friend class Grade;
  std::string name_;
  std::vector<std::weak_ptr<Grade>> grades_;
};

class VDB_API Supplier : public MultiPropertySet {
 public:
  explicit Supplier(const std::string& name);
  VDB_VALUE_MEMBERS(Supplier);

  std::string name() const;
  /// The living grades and hardware of this supplier.
  std::vector<Grade> grades() const;
  std::vector<Hardware> hardwares() const;

 private:
  friend class Grade;
  friend class Hardware;
  std::string name_;
  std::vector<std::weak_ptr<Grade>> grades_;
  std::vector<std::weak_ptr<Hardware>> hardwares_;
};

class VDB_API Grade : public std::enable_shared_from_this<Grade>, public MultiPropertySet {
 public:
  /// The proportion of each material, in the order of linking.
  std::vector<double> inclusion_proportions;

  explicit Grade(const std::string& name);
  VDB_VALUE_MEMBERS(Grade);

  std::string name() const;
  void changeName(const std::string& name);

  /// Also appends `proportion` to `inclusion_proportions`.
  void associatedMaterial(std::shared_ptr<Material> material, const double& proportion = 0.0);
  std::vector<std::shared_ptr<Material>> associatedMaterials();
  std::vector<Material> materials() const;

  void associatedSupplier(std::shared_ptr<Supplier> supplier);
  std::shared_ptr<Supplier> associatedSupplier();
  Supplier supplier() const;

  void associatedVantrelModel(std::shared_ptr<VantrelModel> model);
  std::vector<std::shared_ptr<VantrelModel>> associatedVantrelModels();
  std::vector<VantrelModel> VantrelModels() const;
  /// Throws unless this very object is linked.
  void removeVantrelModel(std::shared_ptr<VantrelModel> model);

  void associatedTest(std::shared_ptr<Test> test);
  std::vector<std::shared_ptr<Test>> associatedTests();
  std::vector<Test> tests() const;

  /// The living hardware that links this grade.
  std::vector<Hardware> hardwares() const;

 private:
  friend class Hardware;
  std::string name_;
  std::vector<std::shared_ptr<Material>> materials_;
  std::shared_ptr<Supplier> supplier_;
  std::vector<std::shared_ptr<VantrelModel>> models_;
  std::vector<std::shared_ptr<Test>> tests_;
  std::vector<std::weak_ptr<Hardware>> hardwares_;
};

class VDB_API Process : public MultiPropertySet {
 public:
  explicit Process(const std::string& name = "");
  VDB_VALUE_MEMBERS(Process);

  std::string name() const;
  /// The hardware that linked this process last.
  Hardware hardware() const;

 private:
  friend class Hardware;
  std::string name_;
  std::weak_ptr<Hardware> hardware_;
};

class VDB_API Hardware : public std::enable_shared_from_this<Hardware>, public MultiPropertySet {
 public:
  explicit Hardware(const std::string& name);
  VDB_VALUE_MEMBERS(Hardware);

  std::string name() const;

  void associatedGrade(Grade_ptr grade);
  std::vector<Grade_ptr> associatedGrade();
  std::vector<Grade> grades() const;

  void associatedProcess(std::shared_ptr<Process> process);
  std::vector<std::shared_ptr<Process>> associatedProcess();
  std::vector<Process> processes() const;

  void associatedSupplier(std::shared_ptr<Supplier> supplier);
  std::shared_ptr<Supplier> associatedSupplier();
  Supplier supplier() const;

 private:
  std::string name_;
  std::vector<Grade_ptr> grades_;
  std::vector<std::shared_ptr<Process>> processes_;
  std::shared_ptr<Supplier> supplier_;
};

// The functions on models throw for an empty pointer.

/// The model's name and then its properties, as text.
VDB_API std::string buildVantrelModelforKP(std::shared_ptr<VantrelModel> model);

/// Makes `text` the property "text" of the section "model", and returns the text that it replaces.
VDB_API std::string updateVantrelModel(std::shared_ptr<VantrelModel> model,
                                       const std::string& text);

/// Reads the large object "file" of the section "model", updates the model with it and returns it.
VDB_API std::string initializeVantrelModelFromModelFile(std::shared_ptr<VantrelModel> model);

/// Whether the model has a section "process".
VDB_API bool isProcess(std::shared_ptr<const VantrelModel> model);

}  // namespace Vantrel::VDB
