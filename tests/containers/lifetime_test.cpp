// How long the things live that containers hand out. The sanitizers watch for the rest.
#include "tests/support/caller.hpp"
#include "vdb/vdb.hpp"

namespace caller {
namespace {

using Vantrel::VDB::Grade;
using Lifetime = ExportTest;

TEST_F(Lifetime, AViewShowsItsPlaceAndACopyOutlivesTheVector) {
  Owner grades = container("grade_vector");
  const Owner original = create("Grade", "first");
  invoke("grade_vector_Add", grades, original);
  const Owner view = own("Grade", "grade_vector_getitem", grades, 0);
  const Owner copy = own("Grade", "grade_vector_getitemcopy", grades, 0);
  // The handle is a cell of its own, which `Owner` frees, but the object it leads to is the
  // vector's first element itself.
  EXPECT_EQ(cell<Grade>(view).get(), static_cast<std::vector<Grade>*>(grades.get())->data());

  // Assigns into the element's place, so the view sees it; the original was copied by `Add` and
  // doesn't.
  invoke("grade_vector_setitem", grades, 0, create("Grade", "second"));
  EXPECT_EQ(name_of(view), "second");
  EXPECT_EQ(name_of(original), "first");

  grades.reset();  // the view handle is freed after its vector
  // From here on the view leads to a destroyed element and must not be read.
  EXPECT_EQ(name_of(copy), "first");
}

// The second `getitem` is there because a view of an element that already had one, since freed,
// must bind again.
TEST_F(Lifetime, ViewsAndCopiesBindTheWeakSelfReference) {
  const Owner grades = own("grade_vector", "grade_vector_Repeat", create("Grade", "steel"), 1);
  for (const char* getter :
       {"grade_vector_getitem", "grade_vector_getitem", "grade_vector_getitemcopy"}) {
    const Owner handle = own("Grade", getter, grades, 0);
    const auto self = cell<Grade>(handle)->weak_from_this().lock();
    // One count is the handle's and one is `self`; an unbound reference would give 1.
    EXPECT_EQ(cell<Grade>(handle).use_count(), 2) << getter;
  }
}

TEST_F(Lifetime, PointerVectorsShareTheirObjects) {
  Owner grade = create("Grade", "steel");
  const std::weak_ptr<Grade> watch = cell<Grade>(grade);
  Owner grades = own("grade_pt_vector", "grade_pt_vector_Repeat", grade, 2);
  // The handle and the two elements.
  EXPECT_EQ(watch.use_count(), 3);

  grade.reset();
  Owner element = own("Grade", "grade_pt_vector_getitem", grades, 0);
  Owner again = own("Grade", "grade_pt_vector_getitemcopy", grades, 0);
  // The two elements and the two new handles; the first handle is gone.
  EXPECT_EQ(watch.use_count(), 4);

  grades.reset();
  again.reset();
  EXPECT_EQ(name_of(element), "steel");
  element.reset();
  EXPECT_TRUE(watch.expired());
}

// A null handle and a handle to an empty cell both become an empty element.
TEST_F(Lifetime, APointerVectorKeepsEmptyElementsAndReadsThemAsNull) {
  std::shared_ptr<Grade> empty_cell;
  const Owner grades = own("grade_pt_vector", "grade_pt_vector_Repeat", nullptr, 1);
  invoke("grade_pt_vector_Add", grades, &empty_cell);
  invoke("grade_pt_vector_Add", grades, create("Grade", "steel"));
  EXPECT_EQ(names_in(grades, "Grade"), (Texts{"(none)", "(none)", "steel"}));
  // The result is a null handle, not a cell with nothing in it.
  EXPECT_EQ(invoke<Handle>("grade_pt_vector_getitemcopy", grades, 1), nullptr);
}

// `getitem` gives the address of the row inside the table, so it isn't owned; the copy is.
TEST_F(Lifetime, MemberViewsEditInPlaceAndCopiesDoNot) {
  const Owner table =
      own("string_vector_vector", "string_vector_vector_Repeat", container("string_vector"), 1);
  const Owner copy = own("string_vector", "string_vector_vector_getitemcopy", table, 0);
  invoke("string_vector_Add", invoke<Handle>("string_vector_vector_getitem", table, 0), "view");
  invoke("string_vector_Add", copy, "copy");
  EXPECT_EQ(texts_in(invoke<Handle>("string_vector_vector_getitem", table, 0)), Texts{"view"});
  EXPECT_EQ(texts_in(copy.get()), Texts{"copy"});
}

}  // namespace
}  // namespace caller
