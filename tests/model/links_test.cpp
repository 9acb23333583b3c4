/*
 * Exercises the links between objects on a ready-made graph: lists read from both ends, single
 * links, removal, lifetime and the cost of linking. Links are made and read through the exports,
 * and results are compared by name with the graph's own objects, such as "blend" for the grade.
 * Where names cannot tell a shared object from a copy, or a freed object from a living one, the
 * tests look at the shared_ptr cells instead.
 */
#include <algorithm>
#include <random>

#include "tests/support/graph.hpp"
#include "tests/support/timing.hpp"
#include "vdb/vdb.hpp"

namespace caller {
namespace {

namespace vdb = Vantrel::VDB;

// Each test gets a new fixture and so a new graph, which it may change freely. ExportTest comes
// first among the bases, so it is constructed before the graph and destroyed after it.
class Links : public ExportTest, protected Graph {};

TEST_F(Links, ListsReadBackInBothDirections) {
  // The fields are the object asked, the export's name without its type prefix, the container type
  // that comes back, and the one object expected in it.
  const std::tuple<const Owner&, std::string, std::string, const Owner&> cases[] = {
      {hardware, "associatedGrade__SWIG_1", "grade_pt_vector", grade},
      {hardware, "grades", "grade_vector", grade},
      {hardware, "associatedProcess__SWIG_1", "process_pt_vector", process},
      {hardware, "processes", "process_vector", process},
      {grade, "associatedMaterials", "material_pt_vector", material},
      {grade, "materials", "material_vector", material},
      {grade, "associatedVantrelModels", "vantrel_model_pt_vector", model},
      {grade, "VantrelModels", "vantrel_model_vector", model},
      {grade, "associatedTests", "test_pt_vector", test},
      {grade, "tests", "test_vector", test},
      {grade, "hardwares", "hardware_vector", hardware},
      {material, "grades", "grade_vector", grade},
      {supplier, "grades", "grade_vector", grade},
      {supplier, "hardwares", "hardware_vector", hardware},
  };
  // The export's name is put together from the type and the member: the grade with "tests" calls
  // "Grade_tests" and expects a list of just the graph's test.
  for (const auto& [from, member, family, to] : cases) {
    const std::string name = from.type() + "_" + member;
    EXPECT_EQ(names_in(own(family, name, from), to.type()), Texts{name_of(to)}) << name;
    // An object without links must give an empty list rather than an error.
    EXPECT_EQ(names_in(own(family, name, create(from.type(), "bare")), to.type()), Texts{}) << name;
  }
}

TEST_F(Links, ASingleLinkIsSharedOrCopiedAndWhenAbsentNullOrAnError) {
  // The last field decides two things. When empty, the export hands out the linked object itself
  // and gives null without an error if there is none. Otherwise it hands out a copy, and the text
  // is the error raised when the link is absent.
  const std::tuple<const Owner&, std::string, const Owner&, std::string> cases[] = {
      {hardware, "associatedSupplier__SWIG_1", supplier, ""},
      {grade, "associatedSupplier__SWIG_1", supplier, ""},
      {test, "associatedGrade", grade, ""},
      {test, "associatedMicrostructure__SWIG_1", microstructure, ""},
      {test, "associatedStandardTest__SWIG_1", standard, ""},
      {standard, "associatedSpecimenGeometry__SWIG_1", geometry, ""},
      {hardware, "supplier", supplier, application("'bare' has no supplier")},
      {grade, "supplier", supplier, application("'bare' has no supplier")},
      {process, "hardware", hardware, application("'bare' has no hardware")},
      {model, "grade", grade, application("'bare' has no grade")},
  };
  for (const auto& [from, member, to, error] : cases) {
    const std::string name = from.type() + "_" + member;
    const Owner found = own(to.type(), name, from);
    EXPECT_EQ(name_of(found), name_of(to)) << name;
    // A copy has the same name as its source, so identity is judged by the address of the property
    // set inside each object: equal addresses mean one shared object.
    const bool shared = cell<vdb::MultiPropertySet>(properties(found)) ==
                        cell<vdb::MultiPropertySet>(properties(to));
    EXPECT_EQ(shared, error.empty()) << name;

    EXPECT_EQ(invoke<Handle>(name, create(from.type(), "bare")), nullptr) << name;
    EXPECT_EQ(raised(), error) << name;
  }
}

TEST_F(Links, TheGraphIsFreedInAnyOrder) {
  // The fixed seed makes the shuffled orders the same on every run, so a failure can be repeated.
  std::mt19937 random(1);
  for (int round = 0; round < 50; ++round) {
    Graph graph;
    std::vector<Owner*> objects = graph.all();
    std::ranges::shuffle(objects, random);
    std::vector<std::weak_ptr<void>> watches;
    for (Owner* object : objects) {
      // The handle returned by properties() is a temporary that ends with this statement, so it
      // does not prolong the object's life. The weak pointer is taken before the reset because the
      // cell cannot be reached afterwards.
      watches.emplace_back(cell<vdb::MultiPropertySet>(properties(*object)));
      object->reset();
    }
    // This is checked only once all handles are gone, since an object may rightly live on while
    // another one links to it. A cycle of owning links would leave some watch unexpired here.
    EXPECT_TRUE(std::ranges::all_of(watches, &std::weak_ptr<void>::expired));
  }
}

TEST_F(Links, AnUpwardLinkEndsWithItsOwnerOrItsReplacement) {
  invoke("Grade_associatedSupplier__SWIG_0", grade, supplier);  // again: still one link
  EXPECT_EQ(names_in(own("grade_vector", "Supplier_grades", supplier), "Grade"), Texts{"blend"});
  // Giving the grade another supplier must also take it off the first supplier's list.
  invoke("Grade_associatedSupplier__SWIG_0", grade, create("Supplier", "other"));
  EXPECT_EQ(names_in(own("grade_vector", "Supplier_grades", supplier), "Grade"), Texts{});

  invoke("Grade_removeVantrelModel", grade, model);
  // Removing the model from the grade clears the link back as well, so this call fails with the
  // first of the two messages expected below. raised() joins the messages gathered since it was
  // last read.
  EXPECT_EQ(invoke<Handle>("VantrelModel_grade", model), nullptr);
  invoke("Grade_removeVantrelModel", grade, model);
  EXPECT_EQ(raised(),
            application("'elastic' has no grade") + application("'blend' has no model 'elastic'"));

  // The hardware links to the grade too, so dropping the grade's handle alone need not end it.
  // With both gone, the test and the material must find no grade.
  hardware.reset();
  grade.reset();
  EXPECT_EQ(invoke<Handle>("Test_associatedGrade", test), nullptr);
  EXPECT_EQ(names_in(own("grade_vector", "Material_grades", material), "Grade"), Texts{});
}

TEST_F(Links, OwnersOfOneTargetAreKeptOnceEachAtACostInProportionToTheirNumber) {
  const Owner other = create("Grade", "other");
  // The graph has already linked "blend", and "other" is linked twice here, yet each may appear
  // only once. The cast gives the list one element type, as the grade's address is not a pointer
  // to const.
  for (const Owner* owner : {&other, static_cast<const Owner*>(&grade), &other}) {
    invoke("Grade_associatedSupplier__SWIG_0", *owner, supplier);
  }
  EXPECT_EQ(names_in(own("grade_vector", "Supplier_grades", supplier), "Grade"),
            (Texts{"blend", "other"}));

  // Many owners of one target cost what as many owners of a target each do. Looking through the
  // earlier owners at each link would make 40,000 of them cost several times more.
  const auto linking = [](bool shared) {
    return fastest(3, [shared] {
      const Owner one = create("Supplier", "shared");
      std::vector<Owner> owners;  // all alive, so that none of them expires
      std::vector<Owner> targets;
      for (int i = 0; i < 40'000; ++i) {
        owners.push_back(create("Grade", "g"));
        // A supplier is made for every grade even when the shared one is used, so both runs create
        // the same number of objects in the loop and differ in the target linked.
        targets.push_back(create("Supplier", "own"));
        invoke("Grade_associatedSupplier__SWIG_0", owners.back(), shared ? one : targets.back());
      }
    });
  };
  const double apart = linking(false);
  // The limit is a ratio, so the speed of the machine largely cancels out: if separate targets
  // take 100 ms, the shared one must stay under 200 ms.
  EXPECT_LT(linking(true), 2 * apart) << apart;
}

TEST_F(Links, SingleLinksAreTestedAndRemoved) {
  EXPECT_EQ(text("StandardTest_fullName", standard), "tension (bar)");
  // The standard test's full name carries its geometry's name in brackets, so it shows from
  // outside that the last removal took effect.
  for (const auto& [from, to] :
       {std::pair{&test, &microstructure}, {&test, &standard}, {&standard, &geometry}}) {
    EXPECT_EQ(number(from->type() + "_has" + to->type(), *from), 1U) << to->type();
    invoke(from->type() + "_remove" + to->type(), *from);
    EXPECT_EQ(number(from->type() + "_has" + to->type(), *from), 0U) << to->type();
  }
  EXPECT_EQ(text("StandardTest_fullName", standard), "tension");
}

TEST_F(Links, AMissingTargetReachesTheLibraryAsAnEmptyPointer) {
  std::shared_ptr<vdb::Material> empty_cell;
  // A cell holding null and, further down, a null handle must both reach the library, which words
  // the error itself; the export's own null check does not step in.
  invoke("Grade_associatedMaterial__SWIG_1", grade, &empty_cell);
  EXPECT_EQ(raised(), application("no material was given"));
  invoke("Grade_associatedSupplier__SWIG_0", grade, nullptr);
  EXPECT_EQ(raised(), application("no supplier was given"));

  // The refused material must leave no proportion behind, and the refused supplier must not
  // displace the present one.
  EXPECT_EQ(cell<vdb::Grade>(grade)->inclusion_proportions.size(), 1U);
  EXPECT_EQ(name_of(own("Supplier", "Grade_supplier", grade)), "works");
}

TEST_F(Links, AnOwnedCopyLinksOnItsOwn) {
  // The copy starts with the original's links, so its tests begin with "pull". Its new name and
  // the test "bend" must not show in the original.
  const Owner copy = own("Grade", "VantrelModel_grade", model);
  const Owner added = create("Test", "bend");
  invoke("Grade_changeName", copy, "copy");
  invoke("Grade_associatedTest", copy, added);

  EXPECT_EQ(name_of(own("Grade", "Test_associatedGrade", added)), "copy");
  EXPECT_EQ(names_in(own("test_vector", "Grade_tests", copy), "Test"), (Texts{"pull", "bend"}));
  EXPECT_EQ(names_in(own("test_vector", "Grade_tests", grade), "Test"), Texts{"pull"});
}

TEST_F(Links, InclusionProportionsAreEditedInPlace) {
  // This reference goes straight to the grade's own vector. It stays valid while the grade lives,
  // and lets the test see edits that are made through the exports.
  const std::vector<double>& proportions = cell<vdb::Grade>(grade)->inclusion_proportions;
  const auto view = invoke<Handle>("Grade_inclusion_proportions_get", grade);
  // Linking a second material adds a proportion of 0.0 after the graph's 0.7, and the view then
  // appends -0.5.
  invoke("Grade_associatedMaterial__SWIG_1", grade, create("Material", "fibre"));
  invoke("double_vector_Add", view, -0.5);
  // The view is the grade's own vector, so this assigns it to itself and must keep its elements.
  // The null that follows is refused and changes nothing either.
  invoke("Grade_inclusion_proportions_set", grade, view);
  invoke("Grade_inclusion_proportions_set", grade, nullptr);
  EXPECT_EQ(raised(), null_argument("std::vector< double > const & type is null"));
  EXPECT_EQ(proportions, (std::vector{0.7, 0.0, -0.5}));

  invoke("Grade_inclusion_proportions_set", grade,
         own("double_vector", "double_vector_Repeat", 0.25, 2));
  EXPECT_EQ(proportions, (std::vector{0.25, 0.25}));
}

}  // namespace
}  // namespace caller
