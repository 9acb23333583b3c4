#include "runtime/call.hpp"

namespace binding {

VDB_EXPORT TQDB* CSharp_VDB_new_TQDB() {
  return call(constructor<TQDB>);
}

VDB_EXPORT void CSharp_VDB_delete_TQDB(TQDB* self) {
  destroy(self);
}

/// A view of the same object, never freed on its own.
VDB_EXPORT PSQL* CSharp_VDB_TQDB_SWIGUpcast(TQDB* self) {
  return self;
}

VDB_EXPORT Flag CSharp_VDB_TQDB_checkDatabaseComptability(TQDB* self) {
  return call_on(self, &TQDB::checkDatabaseComptability);
}

VDB_EXPORT ManagedText CSharp_VDB_TQDB_getVantrelVersion(TQDB* self) {
  return call_on(self, &TQDB::getVantrelVersion);
}

VDB_EXPORT Int CSharp_VDB_TQDB_getSchemeVersion(TQDB* self) {
  return call_on(self, &TQDB::getSchemeVersion);
}

VDB_EXPORT ManagedText CSharp_VDB_TQDB_log_msg_get(TQDB* self) {
  return call_on<Translation::none>(self, &TQDB::log_msg);
}

/// Without an object nothing is assigned, but a null text is refused all the same.
VDB_EXPORT void CSharp_VDB_TQDB_log_msg_set(TQDB* self, Text message) {
  const auto assign = [](TQDB* db, String m) {
    if (db) db->log_msg = m;
  };
  call<Translation::none>(assign, self, message);
}

VDB_EXPORT Property* CSharp_VDB_TQDB_readJsonData(TQDB* self, Text label, Text section, Int id,
                                                  Text name) {
  return call_on(self, &TQDB::readJsonData, label, section, id, name);
}

// Grades

VDB_EXPORT Int CSharp_VDB_TQDB_insertGrade(TQDB* self, Shared<Grade> grade) {
  return call_on(self, &TQDB::insertGrade, grade);
}

VDB_EXPORT Shared<Grade> CSharp_VDB_TQDB_selectGrade__SWIG_0(TQDB* self, Text name, Flag links) {
  return call_on(self, &TQDB::selectGrade, name, links);
}

VDB_EXPORT Shared<Grade> CSharp_VDB_TQDB_selectGrade__SWIG_1(TQDB* self, Text name) {
  const auto select = [](TQDB& db, String n) { return db.selectGrade(n); };
  return call_on(self, select, name);
}

VDB_EXPORT Pointers<Grade>* CSharp_VDB_TQDB_selectAllGrades__SWIG_0(TQDB* self, Flag links) {
  return call_on(self, overload<bool>(&TQDB::selectAllGrades), links);
}

VDB_EXPORT Pointers<Grade>* CSharp_VDB_TQDB_selectAllGrades__SWIG_1(TQDB* self) {
  return call_on(self, [](TQDB& db) { return db.selectAllGrades(); });
}

VDB_EXPORT Pointers<Grade>* CSharp_VDB_TQDB_selectAllGrades__SWIG_2(TQDB* self, Property* property,
                                                                    Flag links) {
  return call_on(self, overload<const Property&, bool>(&TQDB::selectAllGrades), property, links);
}

VDB_EXPORT Pointers<Grade>* CSharp_VDB_TQDB_selectAllGrades__SWIG_3(TQDB* self,
                                                                    Property* property) {
  const auto select = [](TQDB& db, const Property& p) { return db.selectAllGrades(p); };
  return call_on(self, select, property);
}

VDB_EXPORT Pointers<Grade>* CSharp_VDB_TQDB_selectAllGrades__SWIG_4(TQDB* self, Property* property,
                                                                    Text section, Flag links) {
  const auto select = overload<const Property&, String, bool>(&TQDB::selectAllGrades);
  return call_on(self, select, property, section, links);
}

VDB_EXPORT Pointers<Grade>* CSharp_VDB_TQDB_selectAllGrades__SWIG_5(TQDB* self, Property* property,
                                                                    Text section) {
  const auto select = [](TQDB& db, const Property& p, String s) {
    return db.selectAllGrades(p, s);
  };
  return call_on(self, select, property, section);
}

/// The caller's own vector, which the library fills; its declaration says `Grade_ptr`.
using GradesToFill = Spelled<Pointers<Grade>, "std::vector< Vantrel::VDB::Grade_ptr >">;

VDB_EXPORT void CSharp_VDB_TQDB_selectAllGrades_for_defined_schema__SWIG_0(
    TQDB* self, Pointers<Grade>* grades, Property* property, Text schema, Flag links) {
  const auto select = [](TQDB& db, GradesToFill g, const Property& p, String s, bool l) {
    db.selectAllGrades_for_defined_schema(g.value, p, s, l);
  };
  call_on(self, select, grades, property, schema, links);
}

VDB_EXPORT void CSharp_VDB_TQDB_selectAllGrades_for_defined_schema__SWIG_1(TQDB* self,
                                                                           Pointers<Grade>* grades,
                                                                           Property* property,
                                                                           Text schema) {
  const auto select = [](TQDB& db, GradesToFill g, const Property& p, String s) {
    db.selectAllGrades_for_defined_schema(g.value, p, s);
  };
  call_on(self, select, grades, property, schema);
}

VDB_EXPORT void CSharp_VDB_TQDB_deleteGrade(TQDB* self, Shared<Grade> grade) {
  call_on(self, &TQDB::deleteGrade, grade);
}

VDB_EXPORT void CSharp_VDB_TQDB_deleteAllGrades(TQDB* self) {
  call_on(self, &TQDB::deleteAllGrades);
}

VDB_EXPORT Flag CSharp_VDB_TQDB_isGradenameExist(TQDB* self, Text name) {
  return call_on(self, &TQDB::isGradenameExist, name);
}

VDB_EXPORT void CSharp_VDB_TQDB_checkIfGradeMatchingExisting(TQDB* self, Shared<Grade> grade) {
  call_on(self, &TQDB::checkIfGradeMatchingExisting, grade);
}

VDB_EXPORT Int CSharp_VDB_TQDB_component_id_from_Tradename(TQDB* self, Text name) {
  return call_on(self, &TQDB::component_id_from_Tradename, name);
}

VDB_EXPORT std::map<std::string, int>* CSharp_VDB_TQDB_getMicrostructureIdForGrade(TQDB* self,
                                                                                   Text grade) {
  return call_on(self, &TQDB::getMicrostructureIdForGrade, grade);
}

VDB_EXPORT std::map<std::string, double>* CSharp_VDB_TQDB_getMatrixDensities(TQDB* self) {
  return call_on(self, &TQDB::getMatrixDensities);
}

// Standard tests

VDB_EXPORT Int CSharp_VDB_TQDB_insertStandardTest(TQDB* self, Shared<StandardTest> standard) {
  return call_on(self, &TQDB::insertStandardTest, standard);
}

VDB_EXPORT Shared<StandardTest> CSharp_VDB_TQDB_selectStandardTest__SWIG_0(TQDB* self, Text name) {
  return call_on(self, overload<String>(&TQDB::selectStandardTest), name);
}

VDB_EXPORT Shared<StandardTest> CSharp_VDB_TQDB_selectStandardTest__SWIG_1(TQDB* self, Int id) {
  return call_on(self, overload<const Long&>(&TQDB::selectStandardTest), id);
}

VDB_EXPORT Pointers<StandardTest>* CSharp_VDB_TQDB_selectAllStandardTests(TQDB* self) {
  return call_on(self, &TQDB::selectAllStandardTests);
}

VDB_EXPORT void CSharp_VDB_TQDB_deleteStandardTest(TQDB* self, Shared<StandardTest> standard) {
  call_on(self, &TQDB::deleteStandardTest, standard);
}

VDB_EXPORT void CSharp_VDB_TQDB_deleteAllStandardTests(TQDB* self) {
  call_on(self, &TQDB::deleteAllStandardTests);
}

// Specimen geometries

VDB_EXPORT Int CSharp_VDB_TQDB_insertSpecimenGeometry__SWIG_0(TQDB* self,
                                                              Shared<SpecimenGeometry> geometry,
                                                              Int owner) {
  return call_on(self, &TQDB::insertSpecimenGeometry, geometry, owner);
}

VDB_EXPORT Int CSharp_VDB_TQDB_insertSpecimenGeometry__SWIG_1(TQDB* self,
                                                              Shared<SpecimenGeometry> geometry) {
  const auto insert = [](TQDB& db, std::shared_ptr<const SpecimenGeometry> g) {
    return db.insertSpecimenGeometry(std::move(g));
  };
  return call_on(self, insert, geometry);
}

VDB_EXPORT Shared<SpecimenGeometry> CSharp_VDB_TQDB_selectSpecimenGeometry__SWIG_0(TQDB* self,
                                                                                   Text name) {
  return call_on(self, overload<String>(&TQDB::selectSpecimenGeometry), name);
}

VDB_EXPORT Shared<SpecimenGeometry> CSharp_VDB_TQDB_selectSpecimenGeometry__SWIG_1(TQDB* self,
                                                                                   Int id) {
  return call_on(self, overload<const Long&>(&TQDB::selectSpecimenGeometry), id);
}

VDB_EXPORT Pointers<SpecimenGeometry>* CSharp_VDB_TQDB_selectAllSpecimenGeometries(
    TQDB* self, Shared<StandardTest> standard) {
  return call_on(self, &TQDB::selectAllSpecimenGeometries, standard);
}

VDB_EXPORT void CSharp_VDB_TQDB_deleteSpecimenGeometry(TQDB* self, Text name) {
  call_on(self, &TQDB::deleteSpecimenGeometry, name);
}

VDB_EXPORT Int CSharp_VDB_TQDB_id_from_SpecimenGeometryName(TQDB* self, Text name) {
  return call_on(self, &TQDB::id_from_SpecimenGeometryName, name);
}

VDB_EXPORT ManagedText CSharp_VDB_TQDB_getSpecimenGeometryLoid(TQDB* self, Text name) {
  return call_on(self, &TQDB::getSpecimenGeometryLoid, name);
}

VDB_EXPORT Flag CSharp_VDB_TQDB_isNormSpecimenGeometryExist(TQDB* self, Text standard,
                                                            Text geometry) {
  return call_on(self, &TQDB::isNormSpecimenGeometryExist, standard, geometry);
}

// Tests

VDB_EXPORT Int CSharp_VDB_TQDB_insertTest__SWIG_0(TQDB* self, Shared<Test> test, Int owner) {
  return call_on(self, &TQDB::insertTest, test, owner);
}

VDB_EXPORT Int CSharp_VDB_TQDB_insertTest__SWIG_1(TQDB* self, Shared<Test> test) {
  const auto insert = [](TQDB& db, const Test& t) { return db.insertTest(t); };
  return call_on(self, insert, test);
}

VDB_EXPORT Shared<Test> CSharp_VDB_TQDB_selectTest__SWIG_0(TQDB* self, Int id) {
  return call_on(self, overload<const Long&>(&TQDB::selectTest), id);
}

VDB_EXPORT void CSharp_VDB_TQDB_selectTest__SWIG_1(TQDB* self, Shared<Test> test) {
  call_on(self, overload<std::shared_ptr<Test>>(&TQDB::selectTest), test);
}

VDB_EXPORT std::vector<Long>* CSharp_VDB_TQDB_selectAllTests(TQDB* self, Text grade) {
  return call_on(self, &TQDB::selectAllTests, grade);
}

// Microstructures

VDB_EXPORT Int CSharp_VDB_TQDB_insertMicrostructure__SWIG_0(TQDB* self,
                                                            Shared<Microstructure> microstructure,
                                                            Int owner) {
  return call_on(self, &TQDB::insertMicrostructure, microstructure, owner);
}

VDB_EXPORT Int CSharp_VDB_TQDB_insertMicrostructure__SWIG_1(TQDB* self,
                                                            Shared<Microstructure> microstructure) {
  const auto insert = [](TQDB& db, std::shared_ptr<const Microstructure> m) {
    return db.insertMicrostructure(std::move(m));
  };
  return call_on(self, insert, microstructure);
}

VDB_EXPORT Shared<Microstructure> CSharp_VDB_TQDB_selectMicrostructure(TQDB* self, Int id) {
  return call_on(self, &TQDB::selectMicrostructure, id);
}

// Models

VDB_EXPORT Int CSharp_VDB_TQDB_insertVantrelModel__SWIG_0(TQDB* self, Shared<VantrelModel> model,
                                                          Int owner) {
  return call_on(self, &TQDB::insertVantrelModel, model, owner);
}

VDB_EXPORT Int CSharp_VDB_TQDB_insertVantrelModel__SWIG_1(TQDB* self, Shared<VantrelModel> model) {
  const auto insert = [](TQDB& db, const VantrelModel& m) { return db.insertVantrelModel(m); };
  return call_on(self, insert, model);
}

VDB_EXPORT Shared<VantrelModel> CSharp_VDB_TQDB_selectVantrelModel(TQDB* self, Int id) {
  return call_on(self, &TQDB::selectVantrelModel, id);
}

VDB_EXPORT void CSharp_VDB_TQDB_deleteVantrelModel(TQDB* self, Shared<VantrelModel> model) {
  call_on(self, &TQDB::deleteVantrelModel, model);
}

// The filter and its result tables

VDB_EXPORT void CSharp_VDB_TQDB_runFilter__SWIG_0(TQDB* self, Int first, Int last) {
  call_on(self, &TQDB::runFilter, first, last);
}

VDB_EXPORT void CSharp_VDB_TQDB_runFilter__SWIG_1(TQDB* self, Int first) {
  const auto run = [](TQDB& db, int f) { db.runFilter(f); };
  call_on(self, run, first);
}

VDB_EXPORT void CSharp_VDB_TQDB_runFilter__SWIG_2(TQDB* self) {
  call_on(self, [](TQDB& db) { db.runFilter(); });
}

VDB_EXPORT Size CSharp_VDB_TQDB_getFilterSize(TQDB* self) {
  return call_on(self, &TQDB::getFilterSize);
}

VDB_EXPORT Size CSharp_VDB_TQDB_getResultSize(TQDB* self, Int table) {
  return call_on(self, &TQDB::getResultSize, table);
}

/// A member view, valid while the `TQDB` lives.
VDB_EXPORT std::vector<std::vector<std::string>>* CSharp_VDB_TQDB_getResults(TQDB* self,
                                                                             Int table) {
  return call_on(self, &TQDB::getResults, table);
}

/// A member view, valid while the `TQDB` lives.
VDB_EXPORT std::vector<std::string>* CSharp_VDB_TQDB_getHeaders(TQDB* self) {
  return call_on(self, &TQDB::getHeaders);
}

VDB_EXPORT ManagedText CSharp_VDB_TQDB_getValue(TQDB* self, Int table, Int row, Text key) {
  return call_on(self, &TQDB::getValue, table, row, key);
}

VDB_EXPORT ManagedText CSharp_VDB_TQDB_getKey(TQDB* self, Int index) {
  return call_on(self, &TQDB::getKey, index);
}

// Free functions that import into a `TQDB`. What the texts mean is the library's.

VDB_EXPORT void CSharp_VDB_insertGrade(Text text1, Text text2, Text text3, Text text4, Text text5,
                                       Text text6, Text text7, double value, Flag flag, Text text8,
                                       TQDB* db) {
  call(&vdb::insertGrade, text1, text2, text3, text4, text5, text6, text7, value, flag, text8, db);
}

VDB_EXPORT void CSharp_VDB_insertMAT(Text text1, Text text2, Text text3, Text text4, Text text5,
                                     Text text6, Text text7, TQDB* db) {
  call(&vdb::insertMAT, text1, text2, text3, text4, text5, text6, text7, db);
}

}  // namespace binding
