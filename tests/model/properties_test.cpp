/*
 * Drives property values and property sets through the exports. Most value checks go through one
 * text: describe() asks the exports for a property's kind, value, unit and path, and the tests
 * compare the result with a literal. Sets are checked in a similar way through the text of
 * displayProperties. Errors are gathered aside and read with raised(), which returns what has come
 * in since the last reading, so a test must read them before provoking the next one it wants to
 * see alone.
 */
#include <fstream>
#include <sstream>

#include "tests/support/caller.hpp"
#include "tests/support/temporary_directory.hpp"
#include "vdb/vdb.hpp"

namespace caller {
namespace {

namespace vdb = Vantrel::VDB;

/// No export frees a path, so the tests do.
std::unique_ptr<vdb::path_t> path_of(const Owner& property) {
  // The export returns a bare pointer to a new path; the unique_ptr takes it over at once. On
  // failure the pointer is null.
  return std::unique_ptr<vdb::path_t>(invoke<vdb::path_t*>("Property_path", property));
}

/// All that the exports tell about a property's value.
std::string describe(const Owner& property) {
  const auto is = [&](const std::string& test) {
    return number("Property_" + test, property) == 1;
  };
  std::ostringstream out;
  // A property without a value gives just its type number, "0". One with a value gets a colon and
  // its details, as in "1: integer -7".
  out << invoke<int>("Property_type", property) << (is("isInitialized") ? ":" : "");
  // The kind is asked before each reading because reading a value of another kind raises an error.
  if (is("isInteger")) out << " integer " << invoke<int>("Property_integer__SWIG_1", property);
  if (is("isReal")) {
    // The unit's text is printed even when hasUnit says no, which shows the "NO_DIM" that stands
    // in its place.
    out << " real " << invoke<double>("Property_real__SWIG_2", property)
        << (is("hasUnit") ? " in " : " without unit, ") << text("Property_unit", property);
  }
  if (is("isText")) out << " text " << text("Property_text__SWIG_1", property);
  if (is("isLargeObject")) out << " object " << invoke<int>("Property_oid", property);
  // The temporary path lives until the end of this statement, long enough for its text to be
  // copied out.
  if (is("hasPath")) out << " at " << std::filesystem::path(path_of(property)->native()).string();
  return out.str();
}

// Every test starts with an unset property named "p" and an empty set.
class Properties : public ExportTest {
 protected:
  const Owner property = create("Property", "p");
  const Owner set = own("MultiPropertySet", "new_MultiPropertySet");

  template <class... Args>
  std::string after(const std::string& setter, const Args&... args) {
    // The same property is reused from call to call, so a setter must also clear what the previous
    // kind left behind, such as a unit or a path.
    invoke("Property_" + setter, property, args...);
    return describe(property);
  }

  template <class... Args>
  std::string inserted(const std::string& inserter, const Args&... args) {
    // The inserter's name doubles as the property's name. Each overload thus gets an entry of its
    // own in the section, and none collides with an earlier one.
    invoke("MultiPropertySet_" + inserter, set, "section", inserter, args...);
    return describe(own("Property", "MultiPropertySet_getProperty", set, "section", inserter));
  }
};

TEST_F(Properties, EachKindIsSetAndReadBack) {
  EXPECT_EQ(describe(property), "0");
  EXPECT_EQ(after("integer__SWIG_0", -7), "1: integer -7");
  EXPECT_EQ(after("real__SWIG_0", 2.5, "MPa"), "2: real 2.5 in MPa");
  EXPECT_EQ(after("real__SWIG_1", 0.5), "2: real 0.5 without unit, NO_DIM");
  EXPECT_EQ(after("text__SWIG_0", "words"), "3: text words");
  EXPECT_EQ(after("large_object__SWIG_0", -3), "4: object -3");
  EXPECT_EQ(after("large_object__SWIG_3", "a.txt", 4), "4: object 4 at a.txt");
  // The path is taken now, while it is still "a.txt". The next setter changes the property to
  // "b.txt", so finding "a.txt" again proves that the path argument was used.
  const auto path = path_of(property);
  // Without an object number the setter must give 0, not keep the 4 set before.
  EXPECT_EQ(after("large_object__SWIG_4", "b.txt"), "4: object 0 at b.txt");
  EXPECT_EQ(after("large_object__SWIG_1", path.get(), 5), "4: object 5 at a.txt");
  EXPECT_EQ(after("large_object__SWIG_2", path.get()), "4: object 0 at a.txt");
  // A reset takes away the value and its kind but leaves the name.
  EXPECT_EQ(after("reset"), "0");
  EXPECT_EQ(name_of(property), "p");
}

TEST_F(Properties, EachKindIsInsertedIntoASet) {
  invoke("Property_large_object__SWIG_4", property, "a.txt");
  const auto path = path_of(property);
  EXPECT_EQ(inserted("insertIntegerProperty", -7), "1: integer -7");
  EXPECT_EQ(inserted("insertRealProperty__SWIG_0", 2.5, "MPa"), "2: real 2.5 in MPa");
  EXPECT_EQ(inserted("insertRealProperty__SWIG_1", 0.5), "2: real 0.5 without unit, NO_DIM");
  EXPECT_EQ(inserted("insertTextProperty", "words"), "3: text words");
  EXPECT_EQ(inserted("insertLargeObjectProperty__SWIG_0", path.get(), 4), "4: object 4 at a.txt");
  EXPECT_EQ(inserted("insertLargeObjectProperty__SWIG_1", path.get()), "4: object 0 at a.txt");
  EXPECT_EQ(inserted("insertLargeObjectProperty__SWIG_2", "b.txt", 5), "4: object 5 at b.txt");
  EXPECT_EQ(inserted("insertLargeObjectProperty__SWIG_3", "b.txt"), "4: object 0 at b.txt");
  // Eight inserters ran under eight different names, so the set must count eight properties.
  EXPECT_EQ(number("MultiPropertySet_size", set), 8U);
}

TEST_F(Properties, ReadingAnotherKindGivesTheFailureValueAndNoText) {
  // The count of delivered texts is compared at the end, because a failed reading must not hand
  // over even an empty text.
  const int texts = texts_delivered();
  EXPECT_EQ(invoke<int>("Property_integer__SWIG_1", property), 0);
  EXPECT_EQ(raised(), application("property 'p' is not an integer"));
  EXPECT_EQ(invoke<double>("Property_real__SWIG_2", property), 0.0);
  EXPECT_EQ(raised(), application("property 'p' is not a real"));
  EXPECT_EQ(invoke<Handle>("Property_text__SWIG_1", property), nullptr);
  EXPECT_EQ(raised(), application("property 'p' is not a text"));
  EXPECT_EQ(invoke<Handle>("Property_path", property), nullptr);
  EXPECT_EQ(raised(), application("property 'p' has no path"));
  EXPECT_EQ(texts_delivered(), texts);
}

TEST_F(Properties, ALargeObjectIsReadOnlyWhenConvertedAndEndsAtItsFirstNul) {
  const TemporaryDirectory directory;
  const std::string file = directory / "data";
  // Storing a file's name does not read the file, which does not exist yet. Only the conversion
  // tries to open it, and fails.
  invoke("Property_large_object__SWIG_4", property, file);
  invoke("Property_convertToLOtext", property);
  EXPECT_EQ(raised(), application("property 'p': cannot read '" + file + "'"));

  // The file is written in binary mode so that "\r\n" reaches it unchanged. The NUL is inserted as
  // a single character, which a string literal would not pass on.
  std::ofstream(file, std::ios::binary) << "line\r\n" << '\0' << "rest";
  // The failed conversion left no text, and the file's existence alone does not supply one.
  EXPECT_EQ(text("Property_LOtext", property), "(null)");
  EXPECT_EQ(raised(), application("property 'p' has not been converted to text"));
  invoke("Property_convertToLOtext", property);
  // The line ending survives, while "rest" after the NUL is cut off.
  EXPECT_EQ(text("Property_LOtext", property), "line\r\n");
}

TEST_F(Properties, AreComparedWholeOrByName) {
  invoke("Property_real__SWIG_0", property, 1.0, "m");
  const Owner named = create("PropertyWithName", "p");
  // The last two fields are the answers of the whole comparison and of the one by name. A
  // different value or unit, 2.0 or "s", breaks only the first; the name "q" breaks both.
  const std::tuple<const char*, double, const char*, Unsigned, Unsigned> cases[] = {
      {"p", 1.0, "m", 1, 1}, {"p", 2.0, "m", 0, 1}, {"p", 1.0, "s", 0, 1}, {"q", 1.0, "m", 0, 0}};
  for (const auto& [name, value, unit, equal, same_name] : cases) {
    const Owner other = create("Property", name);
    invoke("Property_real__SWIG_0", other, value, unit);
    EXPECT_EQ(number("Property_vdb_property_equal", property, other), equal);
    EXPECT_EQ(number("PropertyWithName_vdb_propertywithname_operator", named, other), same_name);
  }
}

TEST_F(Properties, ASetIsEditedThroughItsMembers) {
  // Every edit is judged by its error, if any, followed by the set's whole text, so a refused edit
  // also shows that the set is unchanged.
  const auto edit = [&](const std::string& member, const auto&... args) {
    invoke("MultiPropertySet_" + member, set, args...);
    return raised() + text("displayProperties", set);
  };
  // An update needs an existing property. The refused call must not even create the section.
  EXPECT_EQ(edit("updateProperty", "b", property), application("no property 'p' in section 'b'"));
  EXPECT_EQ(edit("insertProperty", "b", property), "[b]\np\n");
  invoke("Property_real__SWIG_0", property, 0.1, "m");
  // The set still shows "p" without a value although the property now holds 0.1 m: it keeps its
  // own copy, which changes only through an update.
  EXPECT_EQ(edit("insertProperty", "b", property),
            application("section 'b' already has a property 'p'") + "[b]\np\n");
  EXPECT_EQ(edit("updateProperty", "b", property), "[b]\np = 0.1 m\n");
  invoke("Property_integer__SWIG_0", property, 3);
  EXPECT_EQ(edit("updateOrInsertProperty", "b", property), "[b]\np = 3\n");
  // The new section appears before "b", although it was added later.
  EXPECT_EQ(edit("updateOrInsertProperty", "a", property), "[a]\np = 3\n[b]\np = 3\n");
  // A section stays when its last property is removed; it goes only with removeSection or clear.
  EXPECT_EQ(edit("removeProperty", "a", "p"), "[a]\n[b]\np = 3\n");

  EXPECT_EQ(texts_in(own("string_vector", "MultiPropertySet_sectionList", set).get()),
            (Texts{"a", "b"}));
  EXPECT_EQ(number("MultiPropertySet_hasSection", set, "a"), 1U);
  EXPECT_EQ(number("MultiPropertySet_hasProperty", set, "a", "p"), 0U);
  EXPECT_EQ(number("MultiPropertySet_hasProperty", set, "b", "p"), 1U);
  std::ostringstream buffer;
  // The export receives a bare address, so the pointer must already be one to the ostream base.
  // The same address must come back, as the call returns its stream.
  std::ostream* const stream = &buffer;
  EXPECT_EQ(invoke<Handle>("MultiPropertySet_displayProperties", set, stream), stream);
  EXPECT_EQ(buffer.str(), "[a]\n[b]\np = 3\n");

  EXPECT_EQ(edit("removeSection", "a"), "[b]\np = 3\n");
  EXPECT_EQ(edit("removeSection", "a"), application("no section 'a'") + "[b]\np = 3\n");
  EXPECT_EQ(edit("clear"), "");
}

TEST_F(Properties, ASetIsEditedThroughItsRangeView) {
  const auto range = invoke<Handle>("MultiPropertySet_range", set);
  invoke("MultiPropertySet_insertIntegerProperty", set, "a", "count", 1);
  // This copy is taken before the edit, to show later that the edit does not reach it.
  const Owner earlier = own("Property", "MultiPropertySet_getProperty", set, "a", "count");

  // Both the section and its first property are reached in place, so setting the text changes the
  // set itself.
  const auto section = invoke<Handle>("range_getitem", range, "a");
  invoke("Property_text__SWIG_0", invoke<Handle>("property_vector_getitem", section, 0), "many");
  // Adding the section under "b" gives the set a second entry with the same contents.
  invoke("range_Add", range, "b", section);
  EXPECT_EQ(text("displayProperties", set), "[a]\ncount = many\n[b]\ncount = many\n");
  EXPECT_EQ(describe(earlier), "1: integer 1");
}

TEST_F(Properties, TheFreeFunctionsWorkOnTheCallersObjects) {
  invoke("Property_real__SWIG_0", property, 2.5, "MPa");
  invoke("MultiPropertySet_insertProperty", set, "a", property);
  // The property serves as the thing to look for and is found in "a" but not in "b". The other
  // overload names no section and finds it as well.
  EXPECT_EQ(number("findPropertyValue__SWIG_0", set, property, "a"), 1U);
  EXPECT_EQ(number("findPropertyValue__SWIG_0", set, property, "b"), 0U);
  EXPECT_EQ(number("findPropertyValue__SWIG_1", set, property), 1U);
  invoke("removeSectionIfExist", set, "b");
  invoke("removeSectionIfExist", set, "a");
  EXPECT_EQ(number("findPropertyValue__SWIG_1", set, property), 0U);

  const Owner names = container("string_vector");
  const Owner values = container("string_vector");
  // The two vectors belong to the caller and are filled side by side: the name "p" in one, and in
  // the other the value with its unit, "2.5 MPa".
  EXPECT_EQ(number("convert", property, names, values), 1U);
  EXPECT_EQ(texts_in(names.get()), Texts{"p"});
  EXPECT_EQ(texts_in(values.get()), Texts{"2.5 MPa"});
}

TEST_F(Properties, TheFreeFunctionsOnModelsLeaveTheReferenceCountAlone) {
  const TemporaryDirectory directory;
  std::ofstream(directory / "model") << "from file";
  const Owner model = create("VantrelModel", "elastic");
  // The update returns the text held before it, here none, and the model's own text then shows the
  // new one.
  EXPECT_EQ(text("updateVantrelModel", model, "by hand"), "");
  EXPECT_EQ(text("buildVantrelModelforKP", model), "elastic\n[model]\ntext = by hand\n");
  invoke("MultiPropertySet_insertLargeObjectProperty__SWIG_3", properties(model), "model", "file",
         directory / "model");
  // The text is loaded from the file named by the property "file" in section "model", and replaces
  // "by hand".
  EXPECT_EQ(text("initializeVantrelModelFromModelFile", model), "from file");
  EXPECT_EQ(text("updateVantrelModel", model, ""), "from file");

  EXPECT_EQ(number("isProcess", model), 0U);
  invoke("MultiPropertySet_insertProperty", properties(model), "process", property);
  EXPECT_EQ(number("isProcess", model), 1U);
  // A null model gives 0 and an error. That error is read below together with the one for the null
  // string, in the order of the calls.
  EXPECT_EQ(number("isProcess", nullptr), 0U);
  EXPECT_EQ(text("updateVantrelModel", model, nullptr), "(null)");
  EXPECT_EQ(raised(), application("no model was given") + null_argument("null string"));
  // Only the test's own handle may still own the model. A higher count would mean that one of the
  // calls kept a reference, and the model would outlive its handle.
  EXPECT_EQ(cell<vdb::VantrelModel>(model).use_count(), 1);
}

TEST_F(Properties, NullArgumentsAreReportedInParameterOrderAndTheObjectLast) {
  // Reading the errors straight after the call ties each message to its own case, as the list
  // below is evaluated from top to bottom.
  const auto refusal = [](const std::string& name, const auto&... args) {
    invoke(name, args...);
    return raised();
  };
  const auto null = nullptr;
  const Owner texts = container("string_vector");
  // Several arguments are null at once in some cases, so the message shows which is checked first.
  // In a member call the object comes last: with everything null the section's name is reported,
  // and "null object" only once the other arguments are good. A free function's set is an ordinary
  // first parameter, so it is reported before the property.
  const std::pair<std::string, std::string> cases[] = {
      {refusal("MultiPropertySet_insertProperty", null, null, null), "null string"},
      {refusal("MultiPropertySet_insertProperty", null, "a", null),
       "Vantrel::VDB::Property const & type is null"},
      {refusal("MultiPropertySet_insertProperty", null, "a", property), "null object"},
      {refusal("MultiPropertySet_insertLargeObjectProperty__SWIG_0", set, "a", null, null, 1),
       "null string"},
      {refusal("MultiPropertySet_insertLargeObjectProperty__SWIG_1", set, "a", "b", null),
       "Vantrel::VDB::path_t const & type is null"},
      {refusal("MultiPropertySet_displayProperties", set, null), "std::ostream & type is null"},
      {refusal("Property_real__SWIG_0", property, 1.0, null), "null string"},
      {refusal("convert", null, null, null), "Vantrel::VDB::Property & type is null"},
      {refusal("convert", property, texts, null), "std::vector< std::string > & type is null"},
      {refusal("findPropertyValue__SWIG_0", null, null, null),
       "Vantrel::VDB::MultiPropertySet const & reference is null"},
      {refusal("findPropertyValue__SWIG_0", set, null, null),
       "Vantrel::VDB::Property const & type is null"},
      {refusal("removeSectionIfExist", null, null),
       "Vantrel::VDB::MultiPropertySet & reference is null"},
  };
  for (const auto& [report, message] : cases) EXPECT_EQ(report, null_argument(message));
  // A refused call must change nothing: the property given a null unit still has no value, and the
  // set is still empty.
  EXPECT_EQ(describe(property), "0");
  EXPECT_EQ(text("displayProperties", set), "");
}

}  // namespace
}  // namespace caller
