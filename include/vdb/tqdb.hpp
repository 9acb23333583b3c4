#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "vdb/model.hpp"
#include "vdb/psql.hpp"

namespace Vantrel::VDB {

/// The front end for grades and all that they link to.
///
/// An insert stores an object with everything below it, whole or not at all, and returns its
/// identifier. A select builds new objects; it gives an empty pointer for what is not stored, where
/// a lookup or a delete throws.
///
/// Grades, standard tests and specimen geometries are known by name: inserting a stored name
/// throws, and so does linking to one whose stored content differs. They stay until they are
/// deleted themselves. Any other object that was stored through a link goes with its last link.
class VDB_API TQDB : public PSQL {
 public:
  /// The result tables.
  enum db_type : int { grades, materials, tests };
  using Table = std::vector<std::vector<std::string>>;

  /// The verdict of `checkIfGradeMatchingExisting`, or whatever the caller put here.
  std::string log_msg;

  TQDB();

  /// Whether the selected schema has the tables, and in the version that this library writes.
  bool checkDatabaseComptability() override;
  /// The version of this library.
  std::string getVantrelVersion() const;
  /// The version of the tables in the selected schema.
  int getSchemeVersion();
  /// One property of the set that `insertJson` stored under `label` and `id`.
  Property readJsonData(const std::string& label, const std::string& section, int id,
                        const std::string& name);

  // Without `links`, a grade comes alone, with nothing linked to it.

  long_t insertGrade(std::shared_ptr<const Grade> grade);
  Grade_ptr selectGrade(const std::string& name, bool links = true);
  /// In the order of storing.
  std::vector<Grade_ptr> selectAllGrades(bool links = true);
  /// Those that hold an equal property, in any section or in the named one.
  std::vector<Grade_ptr> selectAllGrades(const Property& property, bool links = true);
  std::vector<Grade_ptr> selectAllGrades(const Property& property, const std::string& section,
                                         bool links = true);
  /// Appends to `found` the grades of another schema that hold an equal property.
  void selectAllGrades_for_defined_schema(std::vector<Grade_ptr>& found, const Property& property,
                                          const std::string& schema, bool links = true);
  void deleteGrade(std::shared_ptr<const Grade> grade);
  void deleteAllGrades();
  bool isGradenameExist(const std::string& name);
  /// Writes to `log_msg` whether the grade is new, or matches or differs from the stored one.
  void checkIfGradeMatchingExisting(std::shared_ptr<const Grade> grade);
  /// The identifier of the grade of that name.
  long_t component_id_from_Tradename(const std::string& name);
  /// The identifiers of the microstructures of the grade's tests, by name.
  std::map<std::string, int> getMicrostructureIdForGrade(const std::string& grade);
  /// By the name of each grade, the real property "density" of its first material, if it has one.
  std::map<std::string, double> getMatrixDensities() const;

  long_t insertStandardTest(std::shared_ptr<const StandardTest> standardTest);
  std::shared_ptr<StandardTest> selectStandardTest(const std::string& name);
  std::shared_ptr<StandardTest> selectStandardTest(const long_t& id);
  std::vector<std::shared_ptr<StandardTest>> selectAllStandardTests();
  void deleteStandardTest(std::shared_ptr<const StandardTest> standardTest);
  void deleteAllStandardTests();

  // An insert that takes the identifier of an owner also links the new object to it, as
  // `associated...` would; 0 stands for no owner.

  long_t insertSpecimenGeometry(std::shared_ptr<const SpecimenGeometry> geometry,
                                const long_t& standardTest = 0);
  std::shared_ptr<SpecimenGeometry> selectSpecimenGeometry(const std::string& name);
  std::shared_ptr<SpecimenGeometry> selectSpecimenGeometry(const long_t& id);
  /// Those of the stored standard test of that name; all of them for an empty pointer.
  std::vector<std::shared_ptr<SpecimenGeometry>> selectAllSpecimenGeometries(
      std::shared_ptr<const StandardTest> standardTest);
  void deleteSpecimenGeometry(const std::string& name);
  long_t id_from_SpecimenGeometryName(const std::string& name);
  /// The identifier, as text, of the geometry's first large-object property.
  std::string getSpecimenGeometryLoid(const std::string& name);
  /// Whether a standard test of that name is stored with a geometry of that name.
  bool isNormSpecimenGeometryExist(const std::string& standardTest, const std::string& geometry);

  long_t insertTest(const Test& test, long_t grade = 0);
  std::shared_ptr<Test> selectTest(const long_t& id);
  /// Gives `test` the properties and links of the first stored test of its name; throws if none.
  void selectTest(std::shared_ptr<Test> test);
  /// The identifiers of the tests of the grade of that name.
  std::vector<long_t> selectAllTests(const std::string& grade);

  long_t insertMicrostructure(std::shared_ptr<const Microstructure> microstructure,
                              const long_t& test = 0);
  std::shared_ptr<Microstructure> selectMicrostructure(const long_t& id);

  long_t insertVantrelModel(const VantrelModel& model, long_t grade = 0);
  std::shared_ptr<VantrelModel> selectVantrelModel(const long_t& id);
  /// Deletes the stored model that is equal to this one, under the same grade if this one has a
  /// grade. Throws if that leaves the models of several owners to choose from.
  void deleteVantrelModel(std::shared_ptr<const VantrelModel> model);

  /// Fills the result tables from the grades whose identifiers lie from `first` to `last`; -1
  /// leaves that end open. A row holds an object's "id" and "name" and the name of its "grade".
  void runFilter(int first = -1, int last = -1);
  /// How many grades passed the filter.
  std::size_t getFilterSize() const;
  // These throw for a bad table, row, key or index.
  std::size_t getResultSize(db_type table) const;
  const Table& getResults(db_type table) const;
  const std::string& getValue(db_type table, int row, const std::string& key) const;
  /// The header of a column, which is its key.
  const std::string& getKey(int column) const;
  std::vector<std::string>& getHeaders() { return headers_; }

 private:
  // The order of the members is the library's. The stand-in has no use for the reserved ones.
  [[maybe_unused]] std::size_t reservedFirstWord_ = 0;
  nlohmann::json reservedJson_;
  std::string reservedTexts_[3];
  Table results_[3];
  std::vector<std::string> headers_;
  [[maybe_unused]] std::size_t reservedSecondWord_ = 0;
  std::string reservedText_;
};

/// Stores a new grade, linked to a new supplier, material, model and test of those names (none for
/// an empty name), with one real property. With `replace`, a stored grade of that name gives way.
VDB_API void insertGrade(const std::string& grade, const std::string& supplier,
                         const std::string& material, const std::string& model,
                         const std::string& test, const std::string& section,
                         const std::string& property, const double& value, bool replace,
                         const std::string& unit, TQDB& database);

/// Adds a material, with the proportion 0, to the stored grade of that name. The material gets two
/// text properties in `section` (none for an empty name).
VDB_API void insertMAT(const std::string& grade, const std::string& material,
                       const std::string& section, const std::string& firstName,
                       const std::string& firstText, const std::string& secondName,
                       const std::string& secondText, TQDB& database);

}  // namespace Vantrel::VDB
