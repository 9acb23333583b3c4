// What a database export owes is exact forwarding, which the recording library makes visible.
#include <functional>

#include "tests/recording/script.hpp"
#include "tests/support/caller.hpp"
#include "vdb/vdb.hpp"

namespace caller {
namespace {

namespace vdb = Vantrel::VDB;
using recording::script;

constexpr std::uint64_t kNumber = 0x1'FFFF'FFF9;  // -7 once it is cut to 32 bits

/// A kind of result: how to read it, and what it reads as.
struct Returns {
  enum { nothing, integer, pointer } crosses_as;
  std::string full;   // when the library answers with `kNumber` and "answer"
  std::string empty;  // when it answers with 0 and the empty text
  std::function<std::string(Handle)> read = nullptr;  // and frees what is the caller's
};

std::string joined(const Texts& texts) {
  std::string all;
  for (const std::string& text : texts) all += text;
  return "[" + all + "]";
}

const Returns kNothing{Returns::nothing, "", ""};
const Returns kInt{Returns::integer, "-7", "0"};
const Returns kFlag{Returns::integer, "1", "0"};
const Returns kText{Returns::pointer, "answer", "", text_of};

Returns object(const std::string& type, const std::string& empty = "null") {
  return {Returns::pointer, "answer", empty, [=](Handle h) { return name_of(Owner(type, h)); }};
}

Returns list(const std::string& family, const std::string& type) {
  return {Returns::pointer, "[answer]", "[]",
          [=](Handle h) { return joined(names_in(Owner(family, h), type)); }};
}

/// A container of at most one number, found at `key`.
template <class Number, class Key>
Returns numbers(const std::string& family, Key key) {
  return {Returns::pointer, "[-7]", "[]", [=](Handle h) {
            const Owner owner(family, h);
            if (number(family + "_size", owner) == 0) return joined({});
            return joined({std::to_string(
                static_cast<int>(invoke<Number>(family + "_getitem", owner, key)))});
          }};
}

Returns made(const std::string& type) {
  return {Returns::pointer, type, type, [=](Handle h) { return Owner(type, h).type(); }};
}

/// An argument that must not be null.
struct Needed {
  Handle handle;
  std::string message;
};

/// Passes arguments on, but makes null all those with a null test from the `first` such on.
struct Nulls {
  std::size_t first;
  Texts messages = {};

  template <class T>
  T* tested(T* value, const std::string& message) {
    messages.push_back(message);
    return messages.size() > first ? nullptr : value;
  }
  const char* operator()(const char* text) { return tested(text, "null string"); }
  Handle operator()(const Needed& needed) { return tested(needed.handle, needed.message); }
  template <class T>
  auto operator()(const T& value) {
    return plain(value);
  }
};

class Forwarding : public ExportTest {
 protected:
  static constexpr std::size_t kNone = SIZE_MAX;

  Forwarding() { script() = {}; }

  static Owner fresh(const std::string& type, const std::string& suffix = "") {
    script() = {};
    return own(type, "new_" + type + suffix);
  }

  const Owner psql = fresh("PSQL");
  const Owner server = fresh("PSserver", "__SWIG_2");
  const Owner tqdb = fresh("TQDB");
  const Owner kpdb = fresh("KPDB");

  /// Calls a member export in every way: answered, throwing, and with each argument null.
  template <class... Args>
  void member(const Owner& self, const std::string& name, const Returns& returns,
              const std::string& received, const Args&... args) {
    check(self.type() + "_" + name, returns, received,
          [&](const std::string& full_name, Nulls& nulls) {
            auto values = std::tuple{nulls(args)...};
            const Handle handle = nulls(Needed{self.get(), "null object"});
            return result_of(full_name, returns, std::tuple_cat(std::tuple{handle}, values));
          });
  }

  /// The same for a free function or a constructor.
  template <class... Args>
  void function(const std::string& name, const Returns& returns, const std::string& received,
                const Args&... args) {
    check(name, returns, received, [&](const std::string& full_name, Nulls& nulls) {
      return result_of(full_name, returns, std::tuple<decltype(nulls(args))...>{nulls(args)...});
    });
  }

 private:
  template <class Tuple>
  static std::string result_of(const std::string& name, const Returns& returns, Tuple values) {
    return std::apply(
        [&](auto... args) -> std::string {
          if (returns.crosses_as == Returns::integer) {
            return std::to_string(invoke<int>(name, args...));
          }
          if (returns.crosses_as == Returns::pointer) {
            const auto handle = invoke<Handle>(name, args...);
            return handle ? returns.read(handle) : "null";
          }
          invoke(name, args...);
          return "";
        },
        values);
  }

  static void check(const std::string& name, const Returns& returns, const std::string& received,
                    const std::function<std::string(const std::string&, Nulls&)>& call) {
    SCOPED_TRACE(name);
    const auto run = [&](recording::Script setting, Nulls& nulls) {
      script() = std::move(setting);
      const std::string result = call(name, nulls);
      return Texts{script().calls, raised(), result};
    };
    const recording::Script answering{"", nullptr, kNumber, "answer"};
    const recording::Script throwing{"", std::make_exception_ptr(std::length_error("no")), 1, "x"};
    const std::string failure = Texts{"", "0", "null"}[returns.crosses_as];

    Nulls none{kNone};
    EXPECT_EQ(run(answering, none), (Texts{received, "", returns.full}));
    const Texts messages = none.messages;
    EXPECT_EQ(run({}, none).back(), returns.empty);

    const int texts = texts_delivered();
    const Texts thrown = run(throwing, none);
    EXPECT_EQ(thrown[1] + thrown[2], "IndexOutOfRange(no)" + failure);
    for (std::size_t first = 0; first < messages.size(); ++first) {
      Nulls nulls{first};
      EXPECT_EQ(run(answering, nulls), (Texts{"", null_argument(messages[first]), failure}));
    }
    EXPECT_EQ(texts_delivered(), texts);
  }
};

TEST_F(Forwarding, Constructors) {
  function("new_PSQL", made("PSQL"), "PSQL()");
  function("new_TQDB", made("TQDB"), "PSQL()TQDB()");
  function("new_KPDB", made("KPDB"), "PSQL()KPDB()");
  function("new_PSserver__SWIG_0", made("PSserver"), "PSserver('a', 'b')", "a", "b");
  function("new_PSserver__SWIG_1", made("PSserver"), "PSserver('a', '5431')", "a");
  function("new_PSserver__SWIG_2", made("PSserver"), "PSserver('', '5431')");
}

// clang-format off

TEST_F(Forwarding, Connection) {
  for (const auto& [flag, meaning] : {std::pair{0U, "false"}, {1U, "true"}, {0x100U, "true"}, {~0U, "true"}}) {
    member(psql, "connectToDatabase__SWIG_0", kText, "connectToDatabase('a', 'b', '', 'd', 'e', 'f', " + std::string(meaning) + ")", "a", "b", "", "d", "e", "f", flag);
  }
  member(psql, "connectToDatabase__SWIG_1", kText, "connectToDatabase('a', 'b', 'c', 'd', 'e', 'f', true)", "a", "b", "c", "d", "e", "f");
  member(psql, "connectToDatabase__SWIG_2", kText, "connectToDatabase('a', 'b', 'c', 'd', 'e', 'Vantrel', true)", "a", "b", "c", "d", "e");
  member(psql, "connectToDatabase__SWIG_3", kText, "connectToDatabase('a', 'b', 'c', 'd', '5430', 'Vantrel', true)", "a", "b", "c", "d");
  member(psql, "connectToDatabase__SWIG_4", kText, "connectToDatabase('a', 'b', 'c', 'localhost', '5430', 'Vantrel', true)", "a", "b", "c");
  member(psql, "connectToDatabase__SWIG_5", kText, "connectToDatabase(64)", std::uintptr_t{64});
  member(psql, "connectToDatabase__SWIG_5", kText, "connectToDatabase(0)", nullptr);
  member(psql, "closeConnection", kNothing, "closeConnection()");
  member(psql, "exitnicely", kInt, "exitnicely()");
  member(psql, "isConnected", kFlag, "isConnected()");
  member(psql, "checkConnectionStatus", kText, "checkConnectionStatus()");
  member(psql, "checkDatabaseComptability", kFlag, "PSQL::checkDatabaseComptability()");
  member(psql, "getDBsetting", kText, "getDBsetting('a')", "a");
  member(psql, "getHost", kText, "getHost()");
  member(psql, "getUser", kText, "getUser()");
  member(psql, "getPostgresSQLVersion", kInt, "getPostgresSQLVersion()");
  member(psql, "selectOwner", kNothing, "selectOwner('a')", "a");
  member(psql, "selectSchema__SWIG_0", kNothing, "selectSchema()");
  member(psql, "selectSchema__SWIG_1", kNothing, "selectSchema('a')", "a");
  member(psql, "selectedSchema", kText, "selectedSchema()");
}

TEST_F(Forwarding, ActionsLargeObjectsAndPropertySets) {
  const Owner set = own("MultiPropertySet", "new_MultiPropertySet");
  invoke("MultiPropertySet_insertIntegerProperty", set, "section", "name", 1);
  const Needed to_fill{set.get(), "Vantrel::VDB::MultiPropertySet & reference is null"};
  const Needed to_read{set.get(), "Vantrel::VDB::MultiPropertySet const & reference is null"};

  member(psql, "beginAction", kFlag, "beginAction()");
  member(psql, "endAction", kFlag, "endAction()");
  member(psql, "exitAction", kFlag, "exitAction()");
  member(psql, "readLargeObject", kText, "readLargeObject(-3)", -3);
  member(psql, "writeLargeObject__SWIG_0", kInt, "writeLargeObject('a', -3)", "a", -3);
  member(psql, "writeLargeObject__SWIG_1", kInt, "writeLargeObject('a', 0)", "a");
  member(psql, "select", kNothing, "select(<1 items>, 3)", to_fill, 3);
  member(psql, "selectJson", kNothing, "selectJson(<1 items>, 'a', 3)", to_fill, "a", 3);
  member(psql, "insertJson", kNothing, "insertJson(<1 items>, 'a', 3)", to_read, "a", 3);
  member(psql, "deleteData", kNothing, "deleteData(3)", 3);
  member(psql, "deleteAllPropertiesFromDB", kNothing, "deleteAllPropertiesFromDB()");
  EXPECT_EQ(cell<vdb::MultiPropertySet>(set).use_count(), 1);
}

TEST_F(Forwarding, Server) {
  for (const std::string name : {"startLocalServer", "stopLocalServer", "killLocalServer", "numberOfConnections"}) {
    member(server, name + "__SWIG_0", kInt, name + "('a')", "a");
    member(server, name + "__SWIG_1", kInt, name + "('')");
  }
  member(server, "startRemoteServer", kInt, "startRemoteServer('a')", "a");
  member(server, "restoreSchemaTQDB", kInt, "restoreSchemaTQDB()");
  member(server, "isALocalServerRunning", kFlag, "isALocalServerRunning()");
  member(server, "isServerRunning", kFlag, "isServerRunning()");
  member(server, "error", kText, "error()");
  member(server, "usedPortNumber", kText, "usedPortNumber()");
  function("getServerPort", kText, "getServerPort('a')", "a");
  function("compareVersionNumber", kInt, "compareVersionNumber('a', 'b')", "a", "b");

  const Returns texts{Returns::pointer, "[answer]", "[]", [](Handle h) { return joined(texts_in(Owner("string_vector", h).get())); }};
  int rows = 10;
  const Needed counter{&rows, "int & type is null"};
  member(server, "execToVector", texts, "execToVector('a', 10)", std::string("a"), counter);
  EXPECT_EQ(rows, 13);  // the library counts up, and was reached three times
  member(server, "execToVector", texts, "execToVector(null, 13)", nullptr, counter);
}

TEST_F(Forwarding, Grades) {
  const Owner grade = create("Grade", "g");
  const Owner filter = create("Property", "p");
  const Needed property{filter.get(), "Vantrel::VDB::Property const & type is null"};
  const Returns grades = list("grade_pt_vector", "Grade");

  member(tqdb, "insertGrade", kInt, "insertGrade(<g>)", grade);
  member(tqdb, "insertGrade", kInt, "insertGrade(empty)", nullptr);
  member(tqdb, "selectGrade__SWIG_0", object("Grade"), "selectGrade('a', false)", "a", 0U);
  member(tqdb, "selectGrade__SWIG_1", object("Grade"), "selectGrade('a', true)", "a");
  member(tqdb, "selectAllGrades__SWIG_0", grades, "selectAllGrades(false)", 0U);
  member(tqdb, "selectAllGrades__SWIG_1", grades, "selectAllGrades(true)");
  member(tqdb, "selectAllGrades__SWIG_2", grades, "selectAllGrades(<p>, false)", property, 0U);
  member(tqdb, "selectAllGrades__SWIG_3", grades, "selectAllGrades(<p>, true)", property);
  member(tqdb, "selectAllGrades__SWIG_4", grades, "selectAllGrades(<p>, 'a', false)", property, "a", 0U);
  member(tqdb, "selectAllGrades__SWIG_5", grades, "selectAllGrades(<p>, 'a', true)", property, "a");
  member(tqdb, "deleteGrade", kNothing, "deleteGrade(<g>)", grade);
  member(tqdb, "deleteAllGrades", kNothing, "deleteAllGrades()");
  member(tqdb, "isGradenameExist", kFlag, "isGradenameExist('a')", "a");
  member(tqdb, "checkIfGradeMatchingExisting", kNothing, "checkIfGradeMatchingExisting(<g>)", grade);
  member(tqdb, "component_id_from_Tradename", kInt, "component_id_from_Tradename('a')", "a");
  member(tqdb, "getMicrostructureIdForGrade", numbers<int>("string_int_map", "answer"), "getMicrostructureIdForGrade('a')", "a");
  member(tqdb, "getMatrixDensities", numbers<double>("string_double_map", "answer"), "getMatrixDensities()");
  EXPECT_EQ(cell<vdb::Grade>(grade).use_count(), 1);

  const Owner found = own("grade_pt_vector", "grade_pt_vector_Repeat", grade, 1);
  const Needed to_fill{found.get(), "std::vector< Vantrel::VDB::Grade_ptr > & type is null"};
  const std::string name = "selectAllGrades_for_defined_schema";
  member(tqdb, name + "__SWIG_0", kNothing, name + "(<1 items>, <p>, 'a', false)", to_fill, property, "a", 0U);
  member(tqdb, name + "__SWIG_1", kNothing, name + "(<2 items>, <p>, 'a', true)", to_fill, property, "a");
  EXPECT_EQ(names_in(found, "Grade"), (Texts{"g", "answer", "answer"}));
}

TEST_F(Forwarding, StandardTestsAndSpecimenGeometries) {
  const Owner standard = create("StandardTest", "s");
  const Owner geometry = create("SpecimenGeometry", "g");

  member(tqdb, "insertStandardTest", kInt, "insertStandardTest(<s>)", standard);
  member(tqdb, "selectStandardTest__SWIG_0", object("StandardTest"), "selectStandardTest('a')", "a");
  member(tqdb, "selectStandardTest__SWIG_1", object("StandardTest"), "selectStandardTest(3)", 3);
  member(tqdb, "selectAllStandardTests", list("standard_test_pt_vector", "StandardTest"), "selectAllStandardTests()");
  member(tqdb, "deleteStandardTest", kNothing, "deleteStandardTest(<s>)", standard);
  member(tqdb, "deleteAllStandardTests", kNothing, "deleteAllStandardTests()");
  member(tqdb, "insertSpecimenGeometry__SWIG_0", kInt, "insertSpecimenGeometry(<g>, -3)", geometry, -3);
  member(tqdb, "insertSpecimenGeometry__SWIG_1", kInt, "insertSpecimenGeometry(<g>, 0)", geometry);
  member(tqdb, "selectSpecimenGeometry__SWIG_0", object("SpecimenGeometry"), "selectSpecimenGeometry('a')", "a");
  member(tqdb, "selectSpecimenGeometry__SWIG_1", object("SpecimenGeometry"), "selectSpecimenGeometry(3)", 3);
  member(tqdb, "selectAllSpecimenGeometries", list("specimen_geometry_pt_vector", "SpecimenGeometry"), "selectAllSpecimenGeometries(<s>)", standard);
  member(tqdb, "deleteSpecimenGeometry", kNothing, "deleteSpecimenGeometry('a')", "a");
  member(tqdb, "id_from_SpecimenGeometryName", kInt, "id_from_SpecimenGeometryName('a')", "a");
  member(tqdb, "getSpecimenGeometryLoid", kText, "getSpecimenGeometryLoid('a')", "a");
  member(tqdb, "isNormSpecimenGeometryExist", kFlag, "isNormSpecimenGeometryExist('a', 'b')", "a", "b");
  EXPECT_EQ(cell<vdb::StandardTest>(standard).use_count(), 1);
  EXPECT_EQ(cell<vdb::SpecimenGeometry>(geometry).use_count(), 1);
}

TEST_F(Forwarding, TestsMicrostructuresAndModels) {
  const Owner test = create("Test", "t");
  const Owner microstructure = create("Microstructure", "m");
  const Owner model = create("VantrelModel", "v");
  const Needed the_test{test.get(), "Vantrel::VDB::Test const & reference is null"};
  const Needed the_model{model.get(), "Vantrel::VDB::VantrelModel const & reference is null"};

  member(tqdb, "insertTest__SWIG_0", kInt, "insertTest(<t>, 3)", the_test, 3);
  member(tqdb, "insertTest__SWIG_1", kInt, "insertTest(<t>, 0)", the_test);
  member(tqdb, "selectTest__SWIG_0", object("Test"), "selectTest(3)", 3);
  member(tqdb, "selectTest__SWIG_1", kNothing, "selectTest(<t>)", test);
  member(tqdb, "selectAllTests", numbers<int>("long_vector", 0), "selectAllTests('a')", "a");
  member(tqdb, "insertMicrostructure__SWIG_0", kInt, "insertMicrostructure(<m>, 3)", microstructure, 3);
  member(tqdb, "insertMicrostructure__SWIG_1", kInt, "insertMicrostructure(<m>, 0)", microstructure);
  member(tqdb, "selectMicrostructure", object("Microstructure"), "selectMicrostructure(3)", 3);
  member(tqdb, "insertVantrelModel__SWIG_0", kInt, "insertVantrelModel(<v>, 3)", the_model, 3);
  member(tqdb, "insertVantrelModel__SWIG_1", kInt, "insertVantrelModel(<v>, 0)", the_model);
  member(tqdb, "selectVantrelModel", object("VantrelModel"), "selectVantrelModel(3)", 3);
  member(tqdb, "deleteVantrelModel", kNothing, "deleteVantrelModel(<v>)", model);
  EXPECT_EQ(cell<vdb::Test>(test).use_count(), 1);
  EXPECT_EQ(cell<vdb::Microstructure>(microstructure).use_count(), 1);
  EXPECT_EQ(cell<vdb::VantrelModel>(model).use_count(), 1);
}

TEST_F(Forwarding, VersionsResultTablesAndImports) {
  const Returns view{Returns::pointer, "0", "0", [](Handle h) { return std::to_string(number("string_vector_vector_size", h)); }};
  member(tqdb, "checkDatabaseComptability", kFlag, "TQDB::checkDatabaseComptability()");
  member(tqdb, "getVantrelVersion", kText, "getVantrelVersion()");
  member(tqdb, "getSchemeVersion", kInt, "getSchemeVersion()");
  member(tqdb, "readJsonData", object("Property", ""), "readJsonData('a', 'b', 3, 'c')", "a", "b", 3, "c");
  member(tqdb, "getResults", view, "getResults(-99)", -99);
  member(tqdb, "runFilter__SWIG_0", kNothing, "runFilter(3, 4)", 3, 4);
  member(tqdb, "runFilter__SWIG_1", kNothing, "runFilter(3, -1)", 3);
  member(tqdb, "runFilter__SWIG_2", kNothing, "runFilter(-1, -1)");
  member(tqdb, "getFilterSize", kInt, "getFilterSize()");
  member(tqdb, "getResultSize", kInt, "getResultSize(99)", 99);
  member(tqdb, "getValue", kText, "getValue(2, 3, 'a')", 2, 3, "a");
  member(tqdb, "getKey", kText, "getKey(-3)", -3);

  invoke("TQDB_log_msg_set", tqdb, "db");
  const Needed database{tqdb.get(), "Vantrel::VDB::TQDB & type is null"};
  function("insertGrade", kNothing, "insertGrade('a', 'b', 'c', 'd', 'e', 'f', 'g', -0.500000, true, 'h', <db>)", "a", "b", "c", "d", "e", "f", "g", -0.5, 2U, "h", database);
  function("insertMAT", kNothing, "insertMAT('a', 'b', 'c', 'd', 'e', 'f', 'g', <db>)", "a", "b", "c", "d", "e", "f", "g", database);
}

TEST_F(Forwarding, Hardware) {
  const Owner hardware = create("Hardware", "h");
  std::shared_ptr<vdb::Hardware> empty_cell;

  member(kpdb, "insertHardware", kInt, "insertHardware(<h>)", hardware);
  member(kpdb, "insertHardware", kInt, "insertHardware(empty)", &empty_cell);
  member(kpdb, "selectHardware", object("Hardware"), "selectHardware('a')", "a");
  member(kpdb, "selectAllHardwares", list("hardware_pt_vector", "Hardware"), "selectAllHardwares()");
  member(kpdb, "deleteHardware", kFlag, "deleteHardware(<h>)", hardware);
  member(kpdb, "deleteAllHardwares", kNothing, "deleteAllHardwares()");
  member(kpdb, "deleteHardwareGradeAssociation", kFlag, "deleteHardwareGradeAssociation(<h>, 'a')", hardware, "a");
  member(kpdb, "deleteAllHardwareGradeAssociations", kFlag, "deleteAllHardwareGradeAssociations(<h>)", hardware);
  EXPECT_EQ(cell<vdb::Hardware>(hardware).use_count(), 1);
}

// clang-format on

TEST_F(Forwarding, AnUpcastIsTheSameObjectWithItsOwnVirtualMember) {
  for (const Owner* derived : {&tqdb, &kpdb}) {
    const auto base = invoke<Handle>(derived->type() + "_SWIGUpcast", *derived);
    EXPECT_EQ(base, derived->get());
    invoke<Unsigned>("PSQL_checkDatabaseComptability", base);
  }
  EXPECT_EQ(script().calls, "TQDB::checkDatabaseComptability()PSQL::checkDatabaseComptability()");
}

TEST_F(Forwarding, ResultTablesAndHeadersAreViews) {
  const auto table = invoke<Handle>("TQDB_getResults", tqdb, 0);
  const auto headers = invoke<Handle>("TQDB_getHeaders", tqdb);
  script() = {"", nullptr, 1, "later"};
  invoke("TQDB_runFilter__SWIG_2", tqdb);
  EXPECT_EQ(texts_in(invoke<Handle>("string_vector_vector_getitem", table, 0)), Texts{"later"});
  EXPECT_EQ(texts_in(headers), Texts{"later"});
}

TEST_F(Forwarding, InlineMembersReadTheObjectItself) {
  for (const Unsigned bits : {1U, 2U}) {
    script().number = bits;
    const Owner connection = own("PSQL", "new_PSQL");
    const Owner control = own("PSserver", "new_PSserver__SWIG_2");
    EXPECT_EQ(number("PSQL_isActionStarted", connection), bits & 1);
    EXPECT_EQ(number("PSQL_isLocalDB", connection), bits >> 1);
    EXPECT_EQ(number("PSserver_isWellDefined", control), bits & 1);
  }
}

TEST_F(Forwarding, TheLogTextIsReadAndAssigned) {
  invoke("TQDB_log_msg_set", tqdb, "more than fifteen characters");
  invoke("TQDB_log_msg_set", nullptr, "passed over");
  EXPECT_EQ(raised(), "");
  for (const Handle self : {tqdb.get(), Handle{}}) {
    invoke("TQDB_log_msg_set", self, nullptr);
    EXPECT_EQ(raised(), null_argument("null string"));
  }
  EXPECT_EQ(text("TQDB_log_msg_get", tqdb), "more than fifteen characters");
}

}  // namespace
}  // namespace caller
