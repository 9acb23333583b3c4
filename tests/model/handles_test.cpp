/*
 * Checks what a handle stands for at the border of the exports: an object with a default name, a
 * second handle to the same object made by an upcast, or a cell that holds nothing. Objects are
 * made and used through exported calls, while the tests look into the shared_ptr cells directly to
 * judge identity and lifetime.
 */
#include "tests/support/caller.hpp"
#include "vdb/vdb.hpp"

namespace caller {
namespace {

namespace vdb = Vantrel::VDB;
using Handles = ExportTest;

TEST_F(Handles, TheShortConstructorsPassTheEmptyName) {
  for (const std::string type :
       {"VantrelModel", "Microstructure", "Process", "SpecimenGeometry", "StandardTest", "Test"}) {
    EXPECT_EQ(name_of(own(type, "new_" + type + "__SWIG_1")), "") << type;
  }
  EXPECT_EQ(name_of(own("Property", "new_Property__SWIG_0")), "");
}

TEST_F(Handles, AnUpcastReachesTheSamePropertiesAndKeepsTheObjectAlive) {
  const auto check = []<class T>(const char* type, std::type_identity<T>) {
    Owner object = create(type, "a name that lives on the heap");
    // A weak pointer adds no owner, so the count below shows only what the handles hold.
    const std::weak_ptr<T> watch = cell<T>(object);
    Owner set = properties(object);
    object.reset();

    invoke("MultiPropertySet_insertIntegerProperty", set, "section", "count", 3);
    // The upcast handle is now the sole owner. The assertion is fatal because the next line
    // dereferences the locked pointer.
    ASSERT_EQ(watch.use_count(), 1) << type;
    EXPECT_EQ(watch.lock()->getProperty("section", "count").integer(), 3) << type;
    set.reset();
    EXPECT_TRUE(watch.expired()) << type;
  };
  check("Material", std::type_identity<vdb::Material>());  // the set is the first base
  check("Grade", std::type_identity<vdb::Grade>());        // the set is the second
}

TEST_F(Handles, AnEmptyCellIsNoObject) {
  // This cell exists but holds a null pointer, unlike a null handle; both are tried below.
  std::shared_ptr<vdb::Grade> empty_cell;
  const Owner set = own("MultiPropertySet", "Grade_SWIGSmartPtrUpcast", &empty_cell);
  ASSERT_NE(set.get(), nullptr);
  EXPECT_EQ(cell<vdb::MultiPropertySet>(set), nullptr);
  EXPECT_EQ(invoke<Handle>("Grade_SWIGSmartPtrUpcast", nullptr), nullptr);
  EXPECT_EQ(invoke<Handle>("MultiPropertySet_range", set), nullptr);
  EXPECT_EQ(invoke<Handle>("Grade_inclusion_proportions_get", &empty_cell), nullptr);
  invoke("Grade_inclusion_proportions_set", &empty_cell, container("double_vector"));
  // None of the calls so far reports an error; those that follow must.
  EXPECT_EQ(raised(), "");

  EXPECT_EQ(text("Grade_name", &empty_cell), "(null)");
  EXPECT_EQ(raised(), null_argument("null object"));
  EXPECT_EQ(text("displayProperties", set), "(null)");
  EXPECT_EQ(raised(), null_argument("Vantrel::VDB::MultiPropertySet const & reference is null"));
}

}  // namespace
}  // namespace caller
