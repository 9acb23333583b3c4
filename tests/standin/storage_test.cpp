#include <bit>
#include <fstream>
#include <limits>

#include "tests/standin/copies.hpp"
#include "tests/standin/server.hpp"
#include "tests/support/graph.hpp"
#include "tests/support/timing.hpp"
#include "vdb/vdb.hpp"

namespace caller {
namespace {

namespace vdb = Vantrel::VDB;

std::string shown(const Owner& object) {
  return name_of(object) + " " + text("displayProperties", properties(object));
}

Owner first(const std::string& type, const Owner& vector) {
  return own(type, vector.type() + "_getitem", vector, 0);
}

/// The graph, with one property on each object.
class Storage : public DatabaseTest, protected Graph {
 protected:
  Storage() {
    for (const Owner* object : all()) {
      invoke("MultiPropertySet_insertTextProperty", properties(*object), "about", "class",
             object->type());
    }
  }

  /// Calls a member of the `TQDB` that returns an identifier.
  template <class... Args>
  int id(const std::string& member, const Args&... args) {
    return invoke<int>("TQDB_" + member, db, args...);
  }

  template <class... Args>
  Texts grades(const std::string& overload, const Args&... args) {
    return names_in(own("grade_pt_vector", "TQDB_selectAllGrades__SWIG_" + overload, db, args...),
                    "Grade");
  }

  const Owner kpdb = connect("KPDB");
};

TEST_F(Storage, TheWholeGraphReadsBackFromANewConnection) {
  EXPECT_GT(invoke<int>("KPDB_insertHardware", kpdb, hardware), 0);
  EXPECT_EQ(stored().size(), 10U);  // the supplier once

  Owner press = own("Hardware", "KPDB_selectHardware", connect("KPDB"), "press");
  const Owner blend =
      first("Grade", own("grade_pt_vector", "Hardware_associatedGrade__SWIG_1", press));
  const Owner pull = first("Test", own("test_pt_vector", "Grade_associatedTests", blend));
  const Owner tension = own("StandardTest", "Test_associatedStandardTest__SWIG_1", pull);
  const std::pair<std::string, const Owner&> cases[] = {
      {shown(press), hardware},
      {shown(first("Process", own("process_vector", "Hardware_processes", press))), process},
      {shown(own("Supplier", "Hardware_supplier", press)), supplier},
      {shown(blend), grade},
      {shown(own("Supplier", "Grade_supplier", blend)), supplier},
      {shown(first("Material", own("material_vector", "Grade_materials", blend))), material},
      {shown(first("VantrelModel", own("vantrel_model_vector", "Grade_VantrelModels", blend))),
       model},
      {shown(pull), test},
      {shown(own("Microstructure", "Test_associatedMicrostructure__SWIG_1", pull)), microstructure},
      {shown(tension), standard},
      {shown(own("SpecimenGeometry", "StandardTest_associatedSpecimenGeometry__SWIG_1", tension)),
       geometry},
  };
  for (const auto& [read, original] : cases) EXPECT_EQ(read, shown(original));
  EXPECT_EQ(cell<vdb::Grade>(blend)->inclusion_proportions, std::vector{0.7});

  EXPECT_EQ(names_in(own("hardware_vector", "Grade_hardwares", blend), "Hardware"), Texts{"press"});
  press.reset();
  EXPECT_EQ(names_in(own("hardware_vector", "Grade_hardwares", blend), "Hardware"), Texts{});
  EXPECT_EQ(invoke<Handle>("Grade_associatedSupplier__SWIG_1",
                           own("Grade", "TQDB_selectGrade__SWIG_0", db, "blend", 0U)),
            nullptr);
  EXPECT_EQ(invoke<Handle>("TQDB_selectGrade__SWIG_1", db, "absent"), nullptr);
}

TEST_F(Storage, EveryKindOfPropertyAndAnyNameReadsBackExactly) {
  const std::string name = "Robert'); DROP TABLE objects; -- \"$1\" \\ St\xc3\xa4hle \xe9\x8b\xbc";
  const Owner original = create("Grade", name);
  vdb::Grade& source = *cell<vdb::Grade>(original);
  using limits = std::numeric_limits<double>;
  source.inclusion_proportions = {0.1 + 0.2, -0.0, limits::denorm_min(), -limits::infinity(),
                                  limits::signaling_NaN()};
  for (const double value : source.inclusion_proportions) {
    source.insertRealProperty("reals", std::to_string(source.size()), value, "\xc2\xb5m");
  }
  const TemporaryDirectory directory;
  std::ofstream(directory / "binary") << '\0' << "\xff";
  source.insertLargeObjectProperty("files", "read", directory / "binary", -5);
  source.range()["files"][0].convertToLOtext();
  source.insertLargeObjectProperty("files", "unread", name);
  source.insertIntegerProperty(name, "integer", std::numeric_limits<int>::min());
  source.insertTextProperty(name, name, name);
  source.insertProperty(name, vdb::Property("nothing"));
  source.range()["empty section"];
  id("insertGrade", original);

  const Owner read = own("Grade", "TQDB_selectGrade__SWIG_1", connect(), name);
  ASSERT_EQ(name_of(read), name);
  const vdb::Grade& copy = *cell<vdb::Grade>(read);
  ASSERT_EQ(copy.range(), source.range());
  const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
  for (std::size_t i = 0; i < source.inclusion_proportions.size(); ++i) {
    EXPECT_EQ(bits(copy.range().at("reals")[i].real()), bits(source.inclusion_proportions[i]));
    EXPECT_EQ(bits(copy.inclusion_proportions.at(i)), bits(source.inclusion_proportions[i]));
  }
}

TEST_F(Storage, ARefusedStoreLeavesNothingInsideAnActionOrOutside) {
  id("insertSpecimenGeometry__SWIG_1", create("SpecimenGeometry", "bar"));
  const Owner bad_name = create("Grade", "bad name");
  invoke("Grade_associatedTest", bad_name, create("Test", "\xff"));
  const Owner bad_text = create("Grade", "bad text");
  invoke("MultiPropertySet_insertTextProperty", properties(bad_text), "a", "b", "\xff");

  for (const bool in_action : {false, true}) {
    if (in_action) number("PSQL_beginAction", db);
    for (const auto& [refused, reason] :
         {std::pair<Handle, const char*>{grade.get(), "'bar' is already stored with other content"},
          {bad_name.get(), "invalid byte sequence"},
          {bad_text.get(), "not UTF-8"},
          {nullptr, "no grade"}}) {
      EXPECT_EQ(id("insertGrade", refused), 0);
      EXPECT_TRUE(failed_with(reason));
    }
  }
  id("insertGrade", create("Grade", "good"));
  id("insertGrade", create("Grade", "good"));
  EXPECT_TRUE(failed_with("grade 'good' is already stored"));
  EXPECT_EQ(number("PSQL_endAction", db), 1U);
  EXPECT_EQ(stored(), (Texts{"grade good", "specimen geometry bar"}));
}

TEST_F(Storage, DeletingLeavesWhatOthersStillLinkTo) {
  const Owner other = create("Grade", "other");
  invoke("Grade_associatedMaterial__SWIG_1", other, material);
  invoke<int>("KPDB_insertHardware", kpdb, hardware);
  id("insertGrade", other);

  invoke("TQDB_deleteGrade", db, grade);
  EXPECT_EQ(stored(), (Texts{"grade other", "hardware press", "material resin", "process moulding",
                             "specimen geometry bar", "standard test tension", "supplier works"}));
  invoke("TQDB_deleteGrade", db, grade);
  EXPECT_TRUE(failed_with("no grade 'blend' is stored"));

  invoke("TQDB_deleteAllGrades", db);
  invoke("TQDB_deleteAllStandardTests", db);
  invoke("TQDB_deleteSpecimenGeometry", db, "bar");
  EXPECT_EQ(stored(), (Texts{"hardware press", "process moulding", "supplier works"}));
  invoke("KPDB_deleteAllHardwares", kpdb);
  EXPECT_EQ(stored(), Texts{});
}

TEST_F(Storage, HardwareAndItsLinksAreDeletedWithoutTheGrades) {
  id("insertGrade", grade);  // the hardware then links to this stored one
  invoke("Hardware_associatedGrade__SWIG_0", hardware, create("Grade", "second"));
  invoke<int>("KPDB_insertHardware", kpdb, hardware);
  const auto linked = [&] {
    const Owner press =
        first("Hardware", own("hardware_pt_vector", "KPDB_selectAllHardwares", kpdb));
    return names_in(own("grade_vector", "Hardware_grades", press), "Grade");
  };
  for (const Unsigned found : {1U, 0U}) {
    EXPECT_EQ(number("KPDB_deleteHardwareGradeAssociation", kpdb, hardware, "blend"), found);
    EXPECT_EQ(linked(), Texts{"second"});
  }
  for (const Unsigned found : {1U, 0U}) {
    EXPECT_EQ(number("KPDB_deleteAllHardwareGradeAssociations", kpdb, hardware), found);
    EXPECT_EQ(linked(), Texts{});
  }
  for (const Unsigned found : {1U, 0U}) {
    EXPECT_EQ(number("KPDB_deleteHardware", kpdb, hardware), found);
  }
  EXPECT_EQ(grades("1"), (Texts{"blend", "second"}));
}

TEST_F(Storage, GradesAreFoundByPropertyAndLookedUp) {
  invoke("MultiPropertySet_insertRealProperty__SWIG_1", properties(material), "any", "density",
         1.14);
  const auto verdict = [&] {
    invoke("TQDB_checkIfGradeMatchingExisting", db, grade);
    return text("TQDB_log_msg_get", db);
  };
  EXPECT_EQ(verdict(), "grade 'blend' is new");
  const int blend = id("insertGrade", grade);
  id("insertGrade", create("Grade", "plain"));
  EXPECT_EQ(verdict(), "grade 'blend' matches the stored one");
  invoke("MultiPropertySet_clear", properties(geometry));
  EXPECT_EQ(verdict(), "grade 'blend' differs from the stored one");

  const Owner wanted =
      own("Property", "MultiPropertySet_getProperty", properties(grade), "about", "class");
  EXPECT_EQ(grades("0", 0U), (Texts{"blend", "plain"}));
  EXPECT_EQ(grades("2", wanted, 0U), Texts{"blend"});
  EXPECT_EQ(grades("3", create("Property", "class")), Texts{});
  EXPECT_EQ(grades("4", wanted, "about", 1U), Texts{"blend"});
  EXPECT_EQ(grades("5", wanted, "elsewhere"), Texts{});
  const Owner found = container("grade_pt_vector");
  const Owner elsewhere = server->connect("TQDB", "elsewhere");
  invoke("TQDB_selectAllGrades_for_defined_schema__SWIG_0", elsewhere, found, wanted, schema(), 0U);
  invoke("TQDB_selectAllGrades_for_defined_schema__SWIG_1", elsewhere, found, wanted, schema());
  EXPECT_EQ(names_in(found, "Grade"), (Texts{"blend", "blend"}));

  EXPECT_EQ(id("component_id_from_Tradename", "blend"), blend);
  EXPECT_EQ(invoke<double>("string_double_map_getitem",
                           own("string_double_map", "TQDB_getMatrixDensities", db), "blend"),
            1.14);
  const int aligned = invoke<int>(
      "string_int_map_getitem",
      own("string_int_map", "TQDB_getMicrostructureIdForGrade", db, "blend"), "aligned");
  EXPECT_EQ(shown(own("Microstructure", "TQDB_selectMicrostructure", db, aligned)),
            shown(microstructure));
}

TEST_F(Storage, StandardTestsAndGeometriesAreKnownByNameAndIdentifier) {
  const int tension = id("insertStandardTest", standard);
  EXPECT_EQ(shown(own("StandardTest", "TQDB_selectStandardTest__SWIG_0", db, "tension")),
            shown(standard));
  EXPECT_EQ(shown(own("SpecimenGeometry", "TQDB_selectSpecimenGeometry__SWIG_0", db, "bar")),
            shown(geometry));

  const Owner plate = create("SpecimenGeometry", "plate");
  invoke("MultiPropertySet_insertLargeObjectProperty__SWIG_2", properties(plate), "a", "drawing",
         "", 77);
  const int number_of_plate =
      id("insertSpecimenGeometry__SWIG_0", plate, tension);  // replaces "bar"
  EXPECT_EQ(id("id_from_SpecimenGeometryName", "plate"), number_of_plate);
  EXPECT_EQ(text("TQDB_getSpecimenGeometryLoid", db, "plate"), "77");
  EXPECT_EQ(
      shown(own("SpecimenGeometry", "TQDB_selectSpecimenGeometry__SWIG_1", db, number_of_plate)),
      shown(plate));
  EXPECT_EQ(text("StandardTest_fullName",
                 own("StandardTest", "TQDB_selectStandardTest__SWIG_1", db, tension)),
            "tension (plate)");
  EXPECT_EQ(invoke<Handle>("TQDB_selectStandardTest__SWIG_1", db, number_of_plate), nullptr);
  EXPECT_EQ(id("isNormSpecimenGeometryExist", "tension", "plate"), 1);
  EXPECT_EQ(id("isNormSpecimenGeometryExist", "tension", "bar"), 0);

  const auto geometries = [&](Handle of) {
    return names_in(own("specimen_geometry_pt_vector", "TQDB_selectAllSpecimenGeometries", db, of),
                    "SpecimenGeometry");
  };
  EXPECT_EQ(geometries(standard.get()), Texts{"plate"});
  id("insertStandardTest", create("StandardTest", "bending"));
  invoke("TQDB_deleteStandardTest", db, standard);
  EXPECT_EQ(
      names_in(own("standard_test_pt_vector", "TQDB_selectAllStandardTests", db), "StandardTest"),
      Texts{"bending"});
  EXPECT_EQ(geometries(nullptr), (Texts{"bar", "plate"}));
}

TEST_F(Storage, TestsAndMicrostructuresAreStoredAloneOrUnderAnOwner) {
  const int owner = id("insertGrade", create("Grade", "owner"));
  const int pull = id("insertTest__SWIG_0", test, owner);
  id("insertMicrostructure__SWIG_0", create("Microstructure", "random"),
     pull);  // replaces "aligned"
  id("insertMicrostructure__SWIG_1", create("Microstructure", "alone"));
  const int alone = id("insertTest__SWIG_1", create("Test", "alone"));
  id("insertTest__SWIG_0", test, alone);
  EXPECT_TRUE(failed_with("no grade has the identifier"));

  EXPECT_EQ(
      invoke<int>("long_vector_getitem", own("long_vector", "TQDB_selectAllTests", db, "owner"), 0),
      pull);
  EXPECT_EQ(shown(own("Test", "TQDB_selectTest__SWIG_0", db, pull)), shown(test));
  const Owner filled = create("Test", "pull");
  invoke("TQDB_selectTest__SWIG_1", db, filled);
  EXPECT_EQ(shown(filled), shown(test));
  EXPECT_EQ(name_of(own("Microstructure", "Test_associatedMicrostructure__SWIG_1", filled)),
            "random");

  invoke("TQDB_deleteAllGrades", db);
  EXPECT_EQ(stored(), (Texts{"microstructure alone", "specimen geometry bar",
                             "standard test tension", "test alone"}));
}

TEST_F(Storage, OfEqualModelsOnlyTheOneMeantIsDeleted) {
  const int others =
      id("insertVantrelModel__SWIG_0", model, id("insertGrade", create("Grade", "other")));
  id("insertGrade", grade);
  const Owner without_grade = own("VantrelModel", "TQDB_selectVantrelModel", db, others);
  invoke("TQDB_deleteVantrelModel", db, without_grade);
  EXPECT_TRUE(failed_with("several owners"));

  invoke("TQDB_deleteVantrelModel", db, model);
  EXPECT_EQ(shown(own("VantrelModel", "TQDB_selectVantrelModel", db, others)), shown(model));
  invoke("TQDB_deleteVantrelModel", db, without_grade);
  id("insertVantrelModel__SWIG_1", model);
  invoke("TQDB_deleteVantrelModel", db, model);
  EXPECT_EQ(raised(), "");
  invoke("TQDB_deleteVantrelModel", db, model);
  EXPECT_TRUE(failed_with("no such model"));
}

TEST_F(Storage, PropertySetsAreStoredSelectedAndDeleted) {
  const int blend = id("insertGrade", grade);
  invoke("PSQL_insertJson", db, properties(model), "notes", blend);
  invoke("PSQL_insertJson", db, properties(test), "notes", blend);
  invoke("PSQL_insertJson", db, properties(process), "notes", -1);
  const Owner set = own("MultiPropertySet", "new_MultiPropertySet");
  const auto selected = [&](const std::string& member, const auto&... args) {
    invoke("PSQL_" + member, db, set, args...);
    return text("displayProperties", set);
  };
  EXPECT_EQ(selected("select", blend), "[about]\nclass = Grade\n");
  EXPECT_EQ(selected("selectJson", "notes", blend), "[about]\nclass = Test\n");

  invoke("PSQL_deleteData", db, blend);
  EXPECT_EQ(selected("select", blend), "");
  selected("selectJson", "notes", blend);
  EXPECT_TRUE(failed_with("no property set 'notes'"));
  EXPECT_EQ(text("Property_text__SWIG_1",
                 own("Property", "TQDB_readJsonData", db, "notes", "about", -1, "class")),
            "Process");

  invoke("PSQL_deleteAllPropertiesFromDB", db);
  EXPECT_EQ(shown(own("StandardTest", "TQDB_selectStandardTest__SWIG_0", db, "tension")),
            "tension ");
  invoke("PSQL_deleteData", db, -1);
  EXPECT_TRUE(failed_with("nothing is stored"));
}

TEST_F(Storage, ImportsReachTheResultTables) {
  const int blend = id("insertGrade", grade);
  const auto import = [&](double value, Unsigned replace) {
    invoke("insertGrade", "new", "works", "iron", "", "bend", "a", "b", value, replace, "m", db);
  };
  import(1.0, 0U);
  import(2.0, 1U);
  import(3.0, 0U);
  EXPECT_TRUE(failed_with("already stored"));
  invoke("insertMAT", "new", "carbon", "a", "form", "powder", "", "", db);
  const Owner imported = own("Grade", "TQDB_selectGrade__SWIG_1", db, "new");
  EXPECT_EQ(shown(imported), "new [a]\nb = 2 m\n");
  EXPECT_EQ(cell<vdb::Grade>(imported)->inclusion_proportions, (std::vector{0.0, 0.0}));
  EXPECT_EQ(displayProperties(cell<vdb::Grade>(imported)->materials().at(1)),
            "[a]\nform = powder\n");

  invoke("TQDB_runFilter__SWIG_2", db);
  EXPECT_EQ(id("getFilterSize"), 2);
  invoke("TQDB_runFilter__SWIG_0", db, -1, blend);
  EXPECT_EQ(texts_in(invoke<Handle>("string_vector_vector_getitem",
                                    invoke<Handle>("TQDB_getResults", db, 0), 0)),
            (Texts{std::to_string(blend), "blend", "blend"}));
  EXPECT_EQ(id("getFilterSize"), 1);
  invoke("TQDB_runFilter__SWIG_1", db, blend + 1);
  EXPECT_EQ(id("getResultSize", 1), 2);
  EXPECT_EQ(text("TQDB_getValue", db, 2, 0, text("TQDB_getKey", db, 1)), "bend");

  for (const auto& [table, row, key, reason] : {std::tuple{3, 0, "id", "no result table 3"},
                                                {0, -1, "id", "no row -1"},
                                                {0, 0, "x", "no key 'x'"}}) {
    text("TQDB_getValue", db, table, row, key);
    EXPECT_TRUE(failed_with(reason));
  }
  text("TQDB_getKey", db, 3);
  EXPECT_TRUE(failed_with("no column 3"));
}

TEST_F(Storage, ACallCostsInProportionToWhatItTouchesOnceTheServerHasItsStatistics) {
  const int owner = id("insertGrade", create("Grade", "owner"));
  const int first = id("insertTest__SWIG_0", create("Test", "pull 0"), owner);
  id("insertGrade", create("Grade", "beside"));
  const Owner extra = create("Test", "extra");
  const Owner lone = create("Grade", "lone");
  invoke<int>("KPDB_insertHardware", kpdb, hardware);  // with its grade
  const std::string in = quoted(schema()) + ".objects WHERE kind = ";
  const std::string press = server->query("SELECT id FROM " + in + "'hardware'").at(0);
  const int blend =
      std::stoi(server->query("SELECT id FROM " + in + "'grade' AND name = 'blend'").at(0));
  // As tables that an older stand-in made have them; a connection mends them.
  server->query("ALTER TABLE " + quoted(schema()) +
                ".links ALTER owner RESET (n_distinct), ALTER target RESET (n_distinct)");
  const Owner mended = connect();
  // The load of what is linked, the check of an owner and the collection of what a deletion leaves
  // (an unlink's too) once cost as much as all that was stored, or more; the deletion of one
  // association, as much as all that its owner held.
  const struct {
    const char* call;
    std::function<void()> run;
    std::function<void()> prepare;
    double growth;  // with 50 times as many tests
  } cases[] = {
      {"selectGrade", [&] { own("Grade", "TQDB_selectGrade__SWIG_1", mended, "owner"); }, [] {},
       50},
      {"selectGrade beside", [&] { own("Grade", "TQDB_selectGrade__SWIG_1", mended, "beside"); },
       [] {}, 1},
      {"insertTest", [&] { invoke<int>("TQDB_insertTest__SWIG_0", mended, extra, owner); }, [] {},
       1},
      {"deleteGrade", [&] { invoke("TQDB_deleteGrade", mended, lone); },
       [&] { invoke<int>("TQDB_insertGrade", mended, lone); }, 1},
      {"deleteHardwareGradeAssociation",
       [&] {
         EXPECT_EQ(number("KPDB_deleteHardwareGradeAssociation", kpdb, hardware, "blend 1"), 1U);
       },
       [&] {
         server->query("INSERT INTO " + quoted(schema()) + ".links (owner, target) SELECT " +
                       press + ", id FROM " + in + "'grade' AND name = 'blend 1'");
       },
       1},
  };
  std::vector<double> seconds[std::size(cases)];
  int stored = 1;
  for (const int size : {400, 20'000}) {
    server->query(copies(schema(), first, "pull ", stored, size - stored, owner));
    server->query(copies(schema(), blend, "blend ", stored, size - stored, std::stoi(press)));
    server->query("ANALYZE");
    stored = size;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      seconds[i].push_back(fastest(5, cases[i].run, cases[i].prepare));
      EXPECT_EQ(raised(), "") << cases[i].call;
    }
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_LT(seconds[i][1], 3 * cases[i].growth * seconds[i][0])
        << cases[i].call << " took " << seconds[i][0] << " s, then " << seconds[i][1] << " s";
  }
  // Each size's rows, and the five tests that each size added.
  EXPECT_EQ(number("long_vector_size", own("long_vector", "TQDB_selectAllTests", db, "owner")),
            20'000U + 2 * 5);
}

TEST_F(Storage, StoredContentIsDecodedFromHexadecimalDigitsOfEitherCaseOnly) {
  const TemporaryDirectory directory;
  std::ofstream(directory / "drawing") << "drawn";
  vdb::Grade& source = *cell<vdb::Grade>(grade);
  source.insertLargeObjectProperty("files", "drawing", directory / "drawing");
  source.range()["files"][0].convertToLOtext();
  id("insertGrade", grade);
  for (const auto& [stored, content] :
       {std::pair{"0aFf", "\n\xff"}, {"", ""}, {"0g", ""}, {"abc", ""}, {"-1", ""}, {" f", ""}}) {
    server->query("UPDATE " + quoted(schema()) +
                  ".objects SET properties = jsonb_set(properties, '{files,0,content}', '\"" +
                  stored + "\"') WHERE kind = 'grade'");
    const Owner read = own("Grade", "TQDB_selectGrade__SWIG_1", db, "blend");
    if (*stored && !*content) {
      EXPECT_EQ(read.get(), nullptr) << stored;
      EXPECT_TRUE(raised().starts_with("ArgumentOutOfRange(a hexadecimal text")) << stored;
      continue;
    }
    EXPECT_EQ(text("Property_LOtext", own("Property", "MultiPropertySet_getProperty",
                                          properties(read), "files", "drawing")),
              content)
        << stored;
  }
}

}  // namespace
}  // namespace caller
