/*
 * Serves the library's database calls by making a short-lived `Store` for each one from the
 * current connection and schema, and letting it run the queries. Going in, model objects become
 * records through `toRecord`; coming out, `Builder` turns records back into objects. Tests on
 * properties are mostly made here, in memory, after the records have been loaded and decoded.
 * `runFilter` is the step that must come before the result getters, since they read what it left
 * in `results_`. The two imports at the end group their steps with `Store::atomically`, so that a
 * failure half way leaves nothing behind.
 */
#include "vdb/tqdb.hpp"

#include <algorithm>
#include <optional>

#include "standin/model/links.hpp"
#include "standin/postgres/store.hpp"

namespace Vantrel::VDB {
namespace {

using links::require;

// Hands over the whole list for the name, which may be empty or hold several records in the order
// of storing. It has no check of its own for an empty list, unlike the calls that go through
// `Store::require`, which throws.
template <class T>
std::shared_ptr<T> selectOne(const PSQL& database, const std::string& name, bool links = true) {
  return Builder().buildFirst<T>(Store(database).named(kKind<T>, name, links));
}

// The kind goes into the query beside the number, so a number that belongs to an object of another
// kind finds no record.
template <class T>
std::shared_ptr<T> selectOne(const PSQL& database, long_t id) {
  return Builder().buildFirst<T>(Store(database).numbered(kKind<T>, id));
}

// The property is looked for here and not in the query, so each call loads all grades of the
// schema, with their links if asked, before it drops those without the property.
std::vector<Grade_ptr> gradesWith(const Store& store, const Property& property,
                                  const std::string& section, bool links) {
  std::vector<Record> grades = store.all(kKind<Grade>, links);
  std::erase_if(grades, [&](const Record& grade) {
    return !findPropertyValue(decode(grade.properties), property, section);
  });
  return Builder().buildAll<Grade>(grades);
}

/// The first property of the record, in any section, for which `wanted` holds.
template <class Predicate>
std::optional<Property> firstProperty(const Record& record, Predicate wanted) {
  // Kept in a named variable, because the loop walks what `range()` gives of it; a temporary in
  // the loop's head could end before the first pass.
  const MultiPropertySet set = decode(record.properties);
  for (const auto& [section, properties] : set.range()) {
    const auto found = std::ranges::find_if(properties, wanted);
    // Returned as a copy, since the set that holds the property ends with this call.
    if (found != properties.end()) return *found;
  }
  return std::nullopt;
}

// Works for a built-in array such as `results_` and for a vector alike. The index stays signed, so
// that -1 is refused and doesn't turn into a huge position. The result is a reference into `list`
// and lasts no longer than the element does.
template <class List>
const auto& at(const List& list, int index, const std::string& what) {
  if (index < 0 || index >= std::ssize(list)) {
    throw VDBexception("there is no " + what + " " + std::to_string(index));
  }
  return std::begin(list)[index];
}

}  // namespace

// The order here is the order of the cells that `runFilter` writes into each row; `getValue`
// relies on it to turn a key into a column.
TQDB::TQDB() : headers_{"id", "name", "grade"} {}

// The version is read only once the check of the base class has passed.
bool TQDB::checkDatabaseComptability() {
  return PSQL::checkDatabaseComptability() && getSchemeVersion() == Store::kVersion;
}

std::string TQDB::getVantrelVersion() const {
  return "1.0.0";
}
int TQDB::getSchemeVersion() {
  return Store(*this).version();
}

Property TQDB::readJsonData(const std::string& label, const std::string& section, int id,
                            const std::string& name) {
  MultiPropertySet set;
  selectJson(set, label, id);
  return set.getProperty(section, name);
}

// Grades

long_t TQDB::insertGrade(std::shared_ptr<const Grade> grade) {
  // No owner is given, so the grade is stored without a link leading to it.
  return Store(*this).insert(toRecord(require(grade, "grade")));
}

Grade_ptr TQDB::selectGrade(const std::string& name, bool links) {
  return selectOne<Grade>(*this, name, links);
}

std::vector<Grade_ptr> TQDB::selectAllGrades(bool links) {
  return Builder().buildAll<Grade>(Store(*this).all(kKind<Grade>, links));
}

std::vector<Grade_ptr> TQDB::selectAllGrades(const Property& property, bool links) {
  return selectAllGrades(property, "", links);
}

std::vector<Grade_ptr> TQDB::selectAllGrades(const Property& property, const std::string& section,
                                             bool links) {
  return gradesWith(Store(*this), property, section, links);
}

// Adds to `found` without clearing it, so that calls for several schemas collect into one vector.
// The new grades are complete before the first is added; if the query throws, `found` is
// unchanged.
void TQDB::selectAllGrades_for_defined_schema(std::vector<Grade_ptr>& found,
                                              const Property& property, const std::string& schema,
                                              bool links) {
  const std::vector<Grade_ptr> more = gradesWith(Store(*this, schema), property, "", links);
  found.insert(found.end(), more.begin(), more.end());
}

// Only the name of the object passed in counts, not its contents. Of several stored grades with
// that name the one stored first goes, and a name that is not stored throws.
void TQDB::deleteGrade(std::shared_ptr<const Grade> grade) {
  Store(*this).removeNamed(kKind<Grade>, require(grade, "grade").name());
}

void TQDB::deleteAllGrades() {
  Store(*this).removeAll(kKind<Grade>);
}

// Asks through `named` and not `require`, so that a missing grade is an empty list and not an
// exception. The links aren't needed for that, so they aren't loaded.
bool TQDB::isGradenameExist(const std::string& name) {
  return !Store(*this).named(kKind<Grade>, name, false).empty();
}

// Gives its answer in `log_msg` alone. The comparison is with the first stored grade of that name,
// loaded with its links; later ones of the same name are not looked at.
void TQDB::checkIfGradeMatchingExisting(std::shared_ptr<const Grade> grade) {
  const Record record = toRecord(require(grade, "grade"));
  const std::vector<Record> stored = Store(*this).named(record.kind, record.name);
  const char* verdict = "is new";
  if (!stored.empty()) {
    verdict = stored.front() == record ? "matches the stored one" : "differs from the stored one";
  }
  log_msg = "grade '" + record.name + "' " + verdict;
}

// Throws for an unknown name, which `insertMAT` relies on to stop before it stores anything.
long_t TQDB::component_id_from_Tradename(const std::string& name) {
  return Store(*this).require(kKind<Grade>, name, false).id;
}

std::map<std::string, int> TQDB::getMicrostructureIdForGrade(const std::string& grade) {
  std::map<std::string, int> ids;
  for (const Record& test : Store(*this).require(kKind<Grade>, grade).linked(kKind<Test>)) {
    for (const Record& found : test.linked(kKind<Microstructure>)) {
      // `emplace` keeps the first entry for a name: if two tests have a microstructure "M" with
      // the numbers 5 and 9, in that order, the map holds 5.
      ids.emplace(found.name, found.id);
    }
  }
  return ids;
}

std::map<std::string, double> TQDB::getMatrixDensities() const {
  // Both conditions matter: a property called "density" that isn't a real number is passed over,
  // and the search goes on in the later sections.
  const auto isDensity = [](const Property& p) { return p.name() == "density" && p.isReal(); };
  std::map<std::string, double> densities;
  // Loaded with links, as the materials are read from the records and not by further queries. Of
  // two grades with one name the later one sets the value.
  for (const Record& grade : Store(*this).all(kKind<Grade>)) {
    const std::vector<Record> parts = grade.linked(kKind<Material>);
    if (parts.empty()) continue;
    // Only the first linked material is asked. A grade without a material, or whose first material
    // has no such density, gets no entry in the map, not even a 0.
    if (const auto density = firstProperty(parts.front(), isDensity)) {
      densities[grade.name] = density->real();
    }
  }
  return densities;
}

// Standard tests

long_t TQDB::insertStandardTest(std::shared_ptr<const StandardTest> standardTest) {
  return Store(*this).insert(toRecord(require(standardTest, "standard test")));
}

std::shared_ptr<StandardTest> TQDB::selectStandardTest(const std::string& name) {
  return selectOne<StandardTest>(*this, name);
}

std::shared_ptr<StandardTest> TQDB::selectStandardTest(const long_t& id) {
  return selectOne<StandardTest>(*this, id);
}

std::vector<std::shared_ptr<StandardTest>> TQDB::selectAllStandardTests() {
  return Builder().buildAll<StandardTest>(Store(*this).all(kKind<StandardTest>));
}

void TQDB::deleteStandardTest(std::shared_ptr<const StandardTest> standardTest) {
  Store(*this).removeNamed(kKind<StandardTest>, require(standardTest, "standard test").name());
}

void TQDB::deleteAllStandardTests() {
  Store(*this).removeAll(kKind<StandardTest>);
}

// Specimen geometries

long_t TQDB::insertSpecimenGeometry(std::shared_ptr<const SpecimenGeometry> geometry,
                                    const long_t& standardTest) {
  // A `standardTest` of 0 stores the geometry without linking it to a test.
  return Store(*this).insert(toRecord(require(geometry, "specimen geometry")), kKind<StandardTest>,
                             standardTest);
}

std::shared_ptr<SpecimenGeometry> TQDB::selectSpecimenGeometry(const std::string& name) {
  return selectOne<SpecimenGeometry>(*this, name);
}

std::shared_ptr<SpecimenGeometry> TQDB::selectSpecimenGeometry(const long_t& id) {
  return selectOne<SpecimenGeometry>(*this, id);
}

// A null test is a valid argument here and asks for the geometries of the whole schema. Otherwise
// the test serves for its name alone, and the result comes from the links of the stored test.
std::vector<std::shared_ptr<SpecimenGeometry>> TQDB::selectAllSpecimenGeometries(
    std::shared_ptr<const StandardTest> standardTest) {
  const Store store(*this);
  return Builder().buildAll<SpecimenGeometry>(
      standardTest ? store.require(kKind<StandardTest>, standardTest->name()).links
                   : store.all(kKind<SpecimenGeometry>));
}

void TQDB::deleteSpecimenGeometry(const std::string& name) {
  Store(*this).removeNamed(kKind<SpecimenGeometry>, name);
}

long_t TQDB::id_from_SpecimenGeometryName(const std::string& name) {
  return Store(*this).require(kKind<SpecimenGeometry>, name, false).id;
}

// Gives the identifier as decimal text, taken from the first large object in any section. Throws
// for an unknown name as well as for a geometry without a large object.
std::string TQDB::getSpecimenGeometryLoid(const std::string& name) {
  const auto found =
      firstProperty(Store(*this).require(kKind<SpecimenGeometry>, name), &Property::isLargeObject);
  if (!found) throw VDBexception("specimen geometry '" + name + "' has no large object");
  return std::to_string(found->oid());
}

bool TQDB::isNormSpecimenGeometryExist(const std::string& standardTest,
                                       const std::string& geometry) {
  const auto found = selectStandardTest(standardTest);
  // The order of the conditions guards the later ones: the geometry is asked for its name only if
  // there is a test and the test has one.
  return found && found->hasSpecimenGeometry() &&
         found->associatedSpecimenGeometry()->name() == geometry;
}

// Tests, microstructures and models

long_t TQDB::insertTest(const Test& test, long_t grade) {
  return Store(*this).insert(toRecord(test), kKind<Grade>, grade);
}

std::shared_ptr<Test> TQDB::selectTest(const long_t& id) {
  return selectOne<Test>(*this, id);
}

// Reloads an object in place, so those who share it see the change. The stored record is found by
// the object's name and read first; if there is none, this throws with the object untouched.
void TQDB::selectTest(std::shared_ptr<Test> test) {
  const Record record = Store(*this).require(kKind<Test>, require(test, "test").name());
  // Assigns through the base class, so the properties are replaced while the rest of the test,
  // such as its name, stays.
  static_cast<MultiPropertySet&>(*test) = decode(record.properties);
  // The old links go before the stored ones are made, or a link that the stored test doesn't have
  // would survive the reload.
  test->removeMicrostructure();
  test->removeStandardTest();
  Builder().link(*test, record);
}

std::vector<long_t> TQDB::selectAllTests(const std::string& grade) {
  const Store store(*this);
  return store.targets(store.require(kKind<Grade>, grade, false).id, kKind<Test>);
}

long_t TQDB::insertMicrostructure(std::shared_ptr<const Microstructure> microstructure,
                                  const long_t& test) {
  return Store(*this).insert(toRecord(require(microstructure, "microstructure")), kKind<Test>,
                             test);
}

std::shared_ptr<Microstructure> TQDB::selectMicrostructure(const long_t& id) {
  return selectOne<Microstructure>(*this, id);
}

long_t TQDB::insertVantrelModel(const VantrelModel& model, long_t grade) {
  return Store(*this).insert(toRecord(model), kKind<Grade>, grade);
}

std::shared_ptr<VantrelModel> TQDB::selectVantrelModel(const long_t& id) {
  return selectOne<VantrelModel>(*this, id);
}

// A model carries no number to go by, so the stored one is found by its kind, name and properties,
// and by its grade where it has one.
void TQDB::deleteVantrelModel(std::shared_ptr<const VantrelModel> model) {
  const Store store(*this);
  const Record record = toRecord(require(model, "model"));
  // A grade that no longer exists counts the same as none, and then the owner isn't compared in
  // the query.
  const Grade_ptr grade = model->grade_.lock();
  // The left joins keep a model that nothing links to, with a null owner. `NOT $4` switches the
  // comparison of the grade's name off when there is no grade. With a grade, unlinked models match
  // too, but `NULLS LAST` puts them behind those that the grade owns, so the first row is the
  // better match.
  const sql::Rows found = store.run(
      "SELECT model.id, owner FROM @objects model LEFT JOIN @links ON target = model.id "
      "LEFT JOIN @objects grade ON grade.id = owner "
      "WHERE (model.kind, model.name, model.properties) = ($1, $2, $3::jsonb) "
      "AND (NOT $4 OR owner IS NULL OR grade.name = $5) ORDER BY owner NULLS LAST",
      {record.kind, record.name, toText(record.properties), grade ? "true" : "false",
       grade ? grade->name() : ""});
  if (found.empty()) throw VDBexception("no such model '" + record.name + "' is stored");
  // The rows are sorted by owner, so comparing the first with the last is enough: for the owners
  // 3, 3, 7 it finds 3 and 7 and refuses to choose.
  if (!grade && found.at(0, 1) != found.at(found.size() - 1, 1)) {
    throw VDBexception("model '" + record.name + "' is stored for several owners");
  }
  // Removes the model of the first row alone, even where identical ones are stored.
  store.remove(store.numbered(record.kind, std::stoi(found.at(0))));
}

// The filter and its result tables

void TQDB::runFilter(int first, int last) {
  // The rows are gathered in local tables, so an exception on the way leaves the previous results
  // in place.
  Table tables[3];
  for (const Record& grade : Store(*this).all(kKind<Grade>)) {
    // Both bounds belong to the range, and -1 as `last` means no upper bound: 2 and 4 keep the
    // grades 2, 3 and 4, while 2 and -1 keep everything from 2 on.
    if (grade.id < first || (last != -1 && grade.id > last)) continue;
    // The third cell names the grade through which the object was reached, so a material that two
    // grades link to gives two rows.
    const auto add = [&](db_type table, const Record& object) {
      tables[table].push_back({std::to_string(object.id), object.name, grade.name});
    };
    add(grades, grade);
    for (const Record& material : grade.linked(kKind<Material>)) add(materials, material);
    for (const Record& test : grade.linked(kKind<Test>)) add(tests, test);
  }
  std::swap(results_, tables);
}

// The size of the filter is its number of grades, not the sum over the three tables.
std::size_t TQDB::getFilterSize() const {
  return getResultSize(grades);
}
std::size_t TQDB::getResultSize(db_type table) const {
  return getResults(table).size();
}
// The reference is into `results_`, so what it shows changes with the next `runFilter`.
const TQDB::Table& TQDB::getResults(db_type table) const {
  return at(results_, table, "result table");
}
const std::string& TQDB::getKey(int column) const {
  return at(headers_, column, "column");
}

// Goes from table to row to cell, and throws at the first step that has no answer. The key "grade"
// is found at position 2 of the headers, so the third cell of the row is returned.
const std::string& TQDB::getValue(db_type table, int row, const std::string& key) const {
  const auto& cells = at(getResults(table), row, "row");
  const auto header = std::ranges::find(headers_, key);
  if (header == headers_.end()) throw VDBexception("there is no key '" + key + "'");
  return at(cells, static_cast<int>(header - headers_.begin()), "column");
}

// Imports

void insertGrade(const std::string& grade, const std::string& supplier, const std::string& material,
                 const std::string& model, const std::string& test, const std::string& section,
                 const std::string& property, const double& value, bool replace,
                 const std::string& unit, TQDB& database) {
  // The grade is put together before the transaction begins, so a failure here touches nothing
  // stored. An empty name leaves that part out.
  const auto made = std::make_shared<Grade>(grade);
  if (!supplier.empty()) made->associatedSupplier(std::make_shared<Supplier>(supplier));
  if (!material.empty()) made->associatedMaterial(std::make_shared<Material>(material));
  if (!model.empty()) made->associatedVantrelModel(std::make_shared<VantrelModel>(model));
  if (!test.empty()) made->associatedTest(std::make_shared<Test>(test));
  made->insertRealProperty(section, property, value, unit);

  const Store store(database);
  // Removal and insertion belong together: if storing the new grade fails, the old ones must come
  // back. `database` works on the same connection, so its insertion is part of this transaction.
  store.atomically([&] {
    // `named` gives an empty list for a grade that isn't stored yet, so replacing then simply
    // inserts. Where several have the name, they all go.
    if (replace) store.remove(store.named(kKind<Grade>, grade, false));
    database.insertGrade(made);
  });
}

void insertMAT(const std::string& grade, const std::string& material, const std::string& section,
               const std::string& firstName, const std::string& firstText,
               const std::string& secondName, const std::string& secondText, TQDB& database) {
  Material made(material);
  // An empty name skips the property, whatever its text.
  if (!firstName.empty()) made.insertTextProperty(section, firstName, firstText);
  if (!secondName.empty()) made.insertTextProperty(section, secondName, secondText);

  const Store store(database);
  // The new material and the longer list of proportions must appear together or not at all.
  store.atomically([&] {
    const long_t owner = database.component_id_from_Tradename(grade);
    store.insert(toRecord(made), kKind<Grade>, owner);
    // Appends a proportion of 0 for the new material at the end of the grade's list, so `[0.5]`
    // becomes `[0.5, 0]`.
    store.run("UPDATE @objects SET proportions = proportions || '[0]' WHERE id = $1",
              {std::to_string(owner)});
  });
}

}  // namespace Vantrel::VDB
