// What all 19 vector families have in common. Elements are told apart by a small number, the label.
#include <algorithm>
#include <climits>
#include <stdexcept>
#include <utility>

#include "containers/vector.hpp"
#include "tests/support/caller.hpp"

namespace caller {
namespace {

using Labels = std::vector<int>;

// Tells how an element crosses the boundary, and so what `getitem` gives: a number or a text as a
// copy, a row or a property as its address in the vector, a value as a handle to its place, and a
// pointer as a handle that shares the object.
enum class Kind { real, integer, text, row, property, value, pointer };

// `name` is the prefix of the exported functions, and `spelling` is the element type as the error
// messages write it.
struct Family {
  std::string name;
  Kind kind;
  std::string element;  // its class, or for a row its family
  std::string spelling;
};

void PrintTo(const Family& family, std::ostream* stream) {
  *stream << family.name;
}

// For "grade" and "Grade" this gives the family `grade_vector`, whose elements are the objects
// themselves.
Family by_value(const std::string& prefix, const std::string& type) {
  return {prefix + "_vector", Kind::value, type, "Vantrel::VDB::" + type};
}

// For "grade" and "Grade" this gives `grade_pt_vector`, whose elements are shared pointers.
Family by_pointer(const std::string& prefix, const std::string& type) {
  return {prefix + "_pt_vector", Kind::pointer, type,
          "std::shared_ptr< Vantrel::VDB::" + type + " >"};
}

const Family kFamilies[] = {
    {"double_vector", Kind::real, "", "double"},
    {"long_vector", Kind::integer, "", "long"},
    {"string_vector", Kind::text, "", "std::string"},
    {"string_vector_vector", Kind::row, "string_vector", "std::vector< std::string >"},
    {"property_vector", Kind::property, "Property", "Vantrel::VDB::Property"},
    by_value("grade", "Grade"),
    by_value("hardware", "Hardware"),
    by_value("material", "Material"),
    by_value("process", "Process"),
    by_value("test", "Test"),
    by_value("vantrel_model", "VantrelModel"),
    by_pointer("grade", "Grade"),
    by_pointer("hardware", "Hardware"),
    by_pointer("material", "Material"),
    by_pointer("process", "Process"),
    by_pointer("specimen_geometry", "SpecimenGeometry"),
    by_pointer("standard_test", "StandardTest"),
    by_pointer("test", "Test"),
    by_pointer("vantrel_model", "VantrelModel"),
};

// Lets one test body serve every family: elements are made from labels on the way in and turned
// back into labels on the way out. Labels start at 1, because `get` uses 0 for a failed call.
class Vector : public ExportTest, public testing::WithParamInterface<Family> {
 protected:
  const Family& family = GetParam();

  template <class R = void, class... Args>
  R member(const std::string& name, const Args&... args) {
    return invoke<R>(family.name + "_" + name, args...);
  }

  /// Hands `use` the element of that label, as it crosses the boundary.
  template <class Use>
  auto with_element(int label, Use use) {
    // The number stands first, so that `std::stoi` reads the label back and stops at the comma.
    // The length makes the string keep its text on the heap, where a wrong copy or a double free
    // shows.
    const std::string name = std::to_string(label) + ", too long for a short string";
    // Each branch must give the same type, since the return type is deduced. An element made here
    // ends with the call, so `use` must not keep it.
    if (family.kind == Kind::real) return use(static_cast<double>(label));
    if (family.kind == Kind::integer) return use(label);
    if (family.kind == Kind::text) return use(name);
    if (family.kind != Kind::row) return use(create(family.element, name));
    const Owner row = container("string_vector");
    invoke("string_vector_Add", row, name);
    return use(row);
  }

  void put(const std::string& name, const Owner& vector, int index, int label) {
    with_element(label, [&](const auto& element) { member(name, vector, index, element); });
  }

  // On failure the `Owner` holds null, which the callers can compare.
  Owner repeat(int label, int count) {
    return {family.name, with_element(label, [&](const auto& element) {
              return member<Handle>("Repeat", element, count);
            })};
  }

  // Fills by single `Add` calls, so the capacity is whatever that growth leads to. Tests that
  // depend on the capacity make their vector in another way.
  Owner make(const Labels& labels) {
    Owner vector = container(family.name);
    for (const int label : labels) {
      with_element(label, [&](const auto& element) { member("Add", vector, element); });
    }
    return vector;
  }

  /// The label that `getter` finds; 0 for the failure value.
  int get(const std::string& getter, const Owner& vector, int index) {
    if (family.kind == Kind::real) return static_cast<int>(member<double>(getter, vector, index));
    if (family.kind == Kind::integer) return member<int>(getter, vector, index);
    const auto element = member<Handle>(getter, vector, index);
    if (!element) return 0;
    if (family.kind == Kind::text) return std::stoi(text_of(element));
    // Frees the handle after the label has been read, unless it is the address of an element,
    // which belongs to the vector. A handle from `getitemcopy` is the caller's for a row and a
    // property too.
    const Owner freed(family.element, getter == "getitem" && is_address() ? nullptr : element);
    return label_of(element);
  }

  /// Whether `getitem` gives the address of the element: a row or a property.
  bool is_address() const { return family.kind == Kind::row || family.kind == Kind::property; }

  /// The label of a row, a property or a model object, through its handle.
  int label_of(Handle element) {
    return std::stoi(family.kind == Kind::row ? texts_in(element).at(0)
                                              : text(family.element + "_name", element));
  }

  /// What `getitem` gave for an element, to be read again later: the label of a number or a text,
  /// which cross as copies, or else the handle, which `owner` frees if it is the caller's.
  struct Kept {
    int label;
    Handle handle;
    Owner owner;
  };

  // For a number or a text the label is read at once and the handle stays null, which is how
  // `read` tells the two cases apart.
  Kept keep(const Owner& vector, int index) {
    if (family.kind == Kind::real || family.kind == Kind::integer || family.kind == Kind::text) {
      return {get("getitem", vector, index), nullptr, {family.name, nullptr}};
    }
    const auto handle = member<Handle>("getitem", vector, index);
    return {0, handle, {family.element, is_address() ? nullptr : handle}};
  }

  int read(const Kept& kept) { return kept.handle ? label_of(kept.handle) : kept.label; }

  Labels labels(const Owner& vector, const std::string& getter = "getitem") {
    Labels found;
    for (int i = 0; i < member<int>("size", vector); ++i) found.push_back(get(getter, vector, i));
    return found;
  }
};

TEST_P(Vector, IsFilledEditedAndRead) {
  const Owner vector = make({1, 2});
  put("Insert", vector, 0, 3);
  // Position 3 is the size at this point, so this inserts at the end: {3, 1, 2, 4} before the next
  // line replaces the 1.
  put("Insert", vector, 3, 4);
  put("setitem", vector, 1, 5);
  EXPECT_EQ(labels(vector), (Labels{3, 5, 2, 4}));

  member("AddRange", vector, make({6, 7}));
  member("InsertRange", vector, 1, make({8, 9}));
  // Overwrites the 6 and the 7 in the last two places; the size stays 8.
  member("SetRange", vector, 6, make({1, 3}));
  EXPECT_EQ(labels(vector, "getitemcopy"), (Labels{3, 8, 9, 5, 2, 4, 1, 3}));

  member("RemoveAt", vector, 0);
  // Works on {8, 9, 5, 2, 4, 1, 3} and takes out the 9 and the 5, as the second number is a count
  // and not an end.
  member("RemoveRange", vector, 1, 2);
  EXPECT_EQ(labels(vector), (Labels{8, 2, 4, 1, 3}));

  member("Reverse__SWIG_0", vector);
  // The whole reversal gave {3, 1, 4, 2, 8}; this one swaps the two elements from position 1 on.
  member("Reverse__SWIG_1", vector, 1, 2);
  EXPECT_EQ(labels(vector), (Labels{3, 4, 1, 2, 8}));
}

TEST_P(Vector, NewVectorsAreIndependentAndHaveExactlyTheCapacityAskedFor) {
  const Owner source = make({1, 2, 3});
  member("reserve", source, 10U);
  // Asking for less than there is changes nothing, so the capacity stays at 10.
  member("reserve", source, 4U);
  const Owner copy = own(family.name, "new_" + family.name + "__SWIG_1", source);
  const Owner slice(family.name, member<Handle>("GetRange", source, 1, 2));
  // Empties the source but keeps its room, while the copy and the slice made before must be
  // unaffected.
  member("Clear", source);

  const auto expect = [&](const Owner& vector, const Labels& content, Unsigned capacity) {
    EXPECT_EQ(labels(vector), content);
    EXPECT_EQ(member<Unsigned>("capacity", vector), capacity);
  };
  expect(source, {}, 10);
  // A copy gets room for its elements, not the 10 of its source.
  expect(copy, {1, 2, 3}, 3);
  expect(slice, {2, 3}, 2);
  // A start at the size is valid for a range of no elements.
  expect(Owner(family.name, member<Handle>("GetRange", copy, 3, 0)), {}, 0);
  expect(repeat(7, 3), {7, 7, 7}, 3);
  expect(repeat(7, 0), {}, 0);
  expect(make({}), {}, 0);
  expect(own(family.name, "new_" + family.name + "__SWIG_2", 5), {}, 5);
}

TEST_P(Vector, TakesItselfAsTheSourceOfARange) {
  // Reserving 0 leaves the vector as it was filled, so it has to grow on the way to 12 elements;
  // 32 places hold them all from the start.
  for (const Unsigned capacity : {0U, 32U}) {  // with and without growing
    const Owner vector = make({1, 2, 3});
    member("reserve", vector, capacity);
    // The source changes while it is read. What goes in must be the three elements from before the
    // call, giving 1, then 1, 2, 3, then 2, 3.
    member("InsertRange", vector, 1, vector);
    EXPECT_EQ(labels(vector), (Labels{1, 1, 2, 3, 2, 3}));
    member("AddRange", vector, vector);
    member("SetRange", vector, 0, vector);
    EXPECT_EQ(labels(vector), (Labels{1, 1, 2, 3, 2, 3, 1, 1, 2, 3, 2, 3}));
  }
}

// A standard vector with the same start and capacity goes through the same insertion, and its
// capacity is the expected one. No growth factor is written down here.
TEST_P(Vector, GrowsForARangeAsTheStandardVectorDoes) {
  struct Case {
    Labels start;
    Unsigned capacity;
    int at;  // or -1 for AddRange
    Labels added;
  };
  // The last two cases fit, with 3 + 2 elements in 5 and in 6 places; the others have to grow,
  // some by less than double and some by more.
  const Case cases[] = {
      {{1, 2, 3}, 3, -1, {4}},
      {{1, 2, 3}, 3, -1, {4, 5, 6, 7, 8}},
      {{1, 2, 3}, 3, 1, {4, 5, 6, 7}},
      {{1, 2, 3}, 4, 0, {4, 5}},
      {{}, 0, -1, {4, 5}},
      {{1, 2, 3}, 5, 3, {4, 5}},  // fits
      {{1, 2, 3}, 6, 1, {4, 5}},
  };
  for (const auto& [start, capacity, at, added] : cases) {
    Labels expected = start;
    expected.reserve(capacity);
    expected.insert(at < 0 ? expected.end() : expected.begin() + at, added.begin(), added.end());

    const Owner vector =
        own(family.name, "new_" + family.name + "__SWIG_2", static_cast<int>(capacity));
    member("AddRange", vector, make(start));
    // The start fits in the room asked for, so it must not have changed the capacity; otherwise
    // the comparison below would begin from different states.
    ASSERT_EQ(member<Unsigned>("capacity", vector), capacity);
    if (at < 0) {
      member("AddRange", vector, make(added));
    } else {
      member("InsertRange", vector, at, make(added));
    }
    EXPECT_EQ(labels(vector), expected);
    EXPECT_EQ(member<Unsigned>("capacity", vector), expected.capacity()) << labels(vector).size();
  }
}

TEST_P(Vector, RefusesABadPositionAndStaysAsItWas) {
  const Owner vector = make({1, 2, 3});
  const Owner pair = make({8, 9});
  const std::string index = bad_parameter("index");

  // 3 is the size: no element stands there, so reading, replacing and removing refuse it.
  for (const int position : {-1, 3, INT_MIN}) {
    EXPECT_EQ(get("getitem", vector, position), 0);
    EXPECT_EQ(get("getitemcopy", vector, position), 0);
    put("setitem", vector, position, 9);
    member("RemoveAt", vector, position);
    // One report for each of the four calls, joined in the order of the calls.
    EXPECT_EQ(raised(), index + index + index + index) << position;
  }
  // For inserting, the size itself is a valid position, so the first bad one is 4.
  for (const int position : {-1, 4, INT_MAX}) {
    put("Insert", vector, position, 9);
    member("InsertRange", vector, position, pair);
    // A bad position is refused even if there is nothing to write.
    member("SetRange", vector, position, make({}));
    EXPECT_EQ(raised(), index + index + index) << position;
  }
  // Position 2 is valid, but two elements from there would need four places. `SetRange` doesn't
  // lengthen the vector, and it refuses before it writes the first element.
  member("SetRange", vector, 2, pair);
  EXPECT_EQ(raised(), index);
  EXPECT_EQ(labels(vector), (Labels{1, 2, 3}));
}

TEST_P(Vector, ChecksIndexThenCountThenRange) {
  const Owner vector = make({1, 2, 3});
  const std::string invalid = "Argument(invalid range, )";
  // An index of 4 is past the end but not negative, so it counts as a bad range and not as a bad
  // index, and a negative count is reported before it. With 1 and `INT_MAX` the sum of index and
  // count doesn't fit in an int, so the check must not depend on that sum.
  const std::tuple<int, int, std::string> cases[] = {
      {-1, -1, bad_parameter("index")},
      {4, -1, bad_parameter("count")},
      {4, 0, invalid},
      {0, 4, invalid},
      {1, INT_MAX, invalid},
  };
  for (const auto& [index, count, report] : cases) {
    EXPECT_EQ(member<Handle>("GetRange", vector, index, count), nullptr);
    member("RemoveRange", vector, index, count);
    member("Reverse__SWIG_1", vector, index, count);
    EXPECT_EQ(raised(), report + report + report) << index << ", " << count;
  }
  // Ranges of no elements are accepted, at the very end too, and change nothing.
  member("RemoveRange", vector, 1, 0);
  member("Reverse__SWIG_1", vector, 3, 0);
  member("SetRange", vector, 3, make({}));
  EXPECT_EQ(labels(vector), (Labels{1, 2, 3}));

  EXPECT_EQ(repeat(1, -1).get(), nullptr);
  EXPECT_EQ(raised(), bad_parameter("count"));
  EXPECT_EQ(invoke<Handle>("new_" + family.name + "__SWIG_2", -1), nullptr);
  EXPECT_EQ(raised(), bad_parameter("capacity"));
}

TEST_P(Vector, ReportsANullSourceBeforeANullVectorOrABadIndex) {
  const std::string null =
      null_argument("std::vector< " + family.spelling + " > const & type is null");
  EXPECT_EQ(invoke<Handle>("new_" + family.name + "__SWIG_1", nullptr), nullptr);
  // Vector and source are both null here, and the source is the one reported.
  member("AddRange", nullptr, nullptr);
  member("InsertRange", make({}), -1, nullptr);
  member("SetRange", make({}), -1, nullptr);
  EXPECT_EQ(raised(), null + null + null + null);

  // With a valid source the null vector comes next, before the index of -1.
  member("InsertRange", nullptr, -1, make({}));
  EXPECT_EQ(raised(), null_argument("null object"));
}

TEST_P(Vector, KeepsItsViewsWhenARangeFitsInItsRoom) {
  for (const bool itself : {false, true}) {
    SCOPED_TRACE(itself ? "inserting itself" : "inserting another vector");
    // Room for 16 is exactly what the self-insertions need, as each doubles the vector: 2, 4, 8,
    // 16. The other vectors bring it to 6.
    const Owner vector = own(family.name, "new_" + family.name + "__SWIG_2", 16);
    member("AddRange", vector, make({1, 2}));
    const Kept first = keep(vector, 0);
    // Replaces the element after it was kept, to find out whether the kept thing is a view.
    put("setitem", vector, 0, 3);
    // A view shows whatever stands in its place; a copy, or a handle that shares the element,
    // stays as it was and has no place in the storage to keep.
    const bool is_view = family.kind == Kind::value || is_address();
    ASSERT_EQ(read(first), is_view ? 3 : 1);
    // The rest is about views, so families whose `getitem` gives copies or shared objects end
    // here.
    if (!is_view) continue;

    // The storage of the element, and a member view into it where the element has one.
    const auto place = [&](const Kept& kept) {
      return kept.owner.get() ? cell<void>(kept.owner).get() : kept.handle;
    };
    const void* const storage = place(first);
    // A grade has a vector as a member, with a view of its own, so it can also show whether the
    // object in the place was rebuilt.
    const bool has_proportions = family.element == "Grade";
    const auto proportions =
        has_proportions ? invoke<Handle>("Grade_inclusion_proportions_get", first.handle) : nullptr;
    // Written through the member view before the insertions and read through it after them.
    if (has_proportions) invoke("double_vector_Add", proportions, 0.5);

    // At the end, in the middle and again at the end, the last time into the last of the room.
    const Owner six = make({6});
    const Owner four_five = make({4, 5});
    const Owner seven = make({7});
    // Evaluated anew for each insertion, so that with `itself` the source is the vector as it then
    // is.
    const auto values = [&](const Owner& other) { return itself ? vector.get() : other.get(); };
    // After each, since storage that was freed may come back.
    member("AddRange", vector, values(six));
    ASSERT_EQ(place(keep(vector, 0)), storage);  // else the views below would read freed memory
    member("InsertRange", vector, 1, values(four_five));
    ASSERT_EQ(place(keep(vector, 0)), storage);
    member("InsertRange", vector, member<int>("size", vector), values(seven));
    ASSERT_EQ(place(keep(vector, 0)), storage);
    // With itself, {3, 2} becomes {3, 2, 3, 2}, then {3, 3, 2, 3, 2, 2, 3, 2} by the insertion at
    // 1, and the last step appends those eight once more.
    const Labels expected =
        itself ? Labels{3, 3, 2, 3, 2, 2, 3, 2, 3, 3, 2, 3, 2, 2, 3, 2} : Labels{3, 4, 5, 2, 6, 7};

    // The insertions start at position 1 or later, so the first element must not be moved or
    // assigned, and both views still read what was written.
    EXPECT_EQ(read(first), 3);
    if (has_proportions) {
      EXPECT_EQ(invoke<double>("double_vector_getitem", proportions, 0), 0.5);
    }
    EXPECT_EQ(labels(vector), expected);
    EXPECT_EQ(member<Unsigned>("capacity", vector), 16U);
  }
}

INSTANTIATE_TEST_SUITE_P(, Vector, testing::ValuesIn(kFamilies), testing::PrintToStringParamName());

// Keeps the order of `kFamilies`.
std::vector<Family> families_of(std::initializer_list<Kind> kinds) {
  std::vector<Family> found;
  for (const Family& family : kFamilies) {
    if (std::ranges::count(kinds, family.kind) != 0) found.push_back(family);
  }
  return found;
}

using SearchableVector = Vector;

TEST_P(SearchableVector, FindsTheFirstOrLastAndRemovesOnlyTheFirst) {
  const Owner vector = make({1, 2, 1, 3});
  // `Remove` is last in the list because it changes the vector that the other three search.
  const auto search = [&](int label) {
    Labels answers;
    for (const char* name : {"Contains", "IndexOf", "LastIndexOf", "Remove"}) {
      answers.push_back(with_element(
          label, [&](const auto& element) { return member<int>(name, vector, element); }));
    }
    return answers;
  };
  EXPECT_EQ(search(4), (Labels{0, -1, -1, 0}));
  // The label 1 stands at 0 and 2. Each call gets a newly made element, so it is found by its
  // value. Only the one at 0 is removed.
  EXPECT_EQ(search(1), (Labels{1, 0, 2, 1}));
  EXPECT_EQ(labels(vector), (Labels{2, 1, 3}));

  // On a null vector the answer is 0, which would also be a valid position, so only the report
  // shows the failure.
  EXPECT_EQ(with_element(
                1, [&](const auto& element) { return member<int>("IndexOf", nullptr, element); }),
            0);
  EXPECT_EQ(raised(), null_argument("null object"));
}

INSTANTIATE_TEST_SUITE_P(, SearchableVector,
                         testing::ValuesIn(families_of({Kind::real, Kind::integer, Kind::text})),
                         testing::PrintToStringParamName());

using VectorOfCopies = Vector;

TEST_P(VectorOfCopies, ReportsAMissingElementBeforeABadIndex) {
  const Owner vector = make({1});
  // Model objects held by value cross as handles to shared pointers, and their message speaks of a
  // reference where that for rows and properties speaks of a type.
  const bool shared = family.kind == Kind::value;
  const std::string null = null_argument(
      family.kind == Kind::text
          ? "null string"
          : family.spelling + (shared ? " const & reference is null" : " const & type is null"));
  std::shared_ptr<void> empty_cell;
  // For model objects a handle to an empty cell must count as missing, just like a null handle.
  // The other kinds go through the null handle twice.
  for (const Handle missing : {Handle{}, shared ? Handle{&empty_cell} : Handle{}}) {
    member("Add", vector, missing);
    // The position is bad too, as is the count of `Repeat` below, but the missing element must be
    // the one reported.
    member("Insert", vector, -1, missing);
    member("setitem", vector, -1, missing);
    EXPECT_EQ(member<Handle>("Repeat", missing, -1), nullptr);
    EXPECT_EQ(raised(), null + null + null + null);
  }
  EXPECT_EQ(labels(vector), Labels{1});
}

INSTANTIATE_TEST_SUITE_P(, VectorOfCopies,
                         testing::ValuesIn(families_of({Kind::text, Kind::row, Kind::property,
                                                        Kind::value})),
                         testing::PrintToStringParamName());

using VectorWithViews = Vector;

TEST_P(VectorWithViews, TakesAViewOfItsOwnElementEvenWhenItGrows) {
  for (const std::string name : {"Add", "Insert"}) {
    // A copy has no spare room, so the next element makes it grow. The argument then lies in the
    // storage being replaced, and has to be copied before that storage goes.
    const Owner vector = own(family.name, "new_" + family.name + "__SWIG_1", make({1, 2}));  // full
    const auto view = member<Handle>("getitem", vector, 1);
    // A view of a model object is a handle that the caller frees; the address of a row or a
    // property is not.
    const Owner freed(family.element, family.kind == Kind::value ? view : nullptr);
    // Assigns the element to itself, which must leave it whole.
    member("setitem", vector, 1, view);
    if (name == "Add") {
      member(name, vector, view);
      EXPECT_EQ(labels(vector), (Labels{1, 2, 2}));
    } else {
      // Position 0 lies before the viewed element, so a shift could put another element under the
      // view before it is copied.
      member(name, vector, 0, view);
      EXPECT_EQ(labels(vector), (Labels{2, 1, 2}));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, VectorWithViews,
                         testing::ValuesIn(families_of({Kind::row, Kind::property, Kind::value})),
                         testing::PrintToStringParamName());

/// An element that notes how it came to be: C4 for a copy of the element labelled 4, M4 for a move,
/// and c4 and m4 for the same as an assignment. A move leaves 0 behind. Copies may be made to fail,
/// and so may the moves that are not declared `noexcept`, by construction or assignment; a failure
/// changes nothing.
template <bool kMovesWithoutFailing>
struct Noted {
  // Static, so one record covers all elements of a test, with a separate one for each of the two
  // variants. It has to be cleared before the part that is to be observed.
  static inline std::string events;
  // Counts down with each copy, and the copy that finds 0 fails: with 2, two succeed and the third
  // throws. At -1 it never meets 0 on the way down, so nothing fails, which also holds for the
  // copies after a failure.
  static inline int copies_until_failure = -1;
  static inline int moves_until_failure = -1;

  explicit Noted(int labelled) : label(labelled) {}
  Noted(const Noted& other) : label(other.label) {
    // Throws before noting, so the events show completed copies only.
    if (copies_until_failure-- == 0) throw std::overflow_error("no copy");
    note('C');
  }
  Noted(Noted&& other) noexcept(kMovesWithoutFailing) : label(other.label) {
    // Must come before the source is set to 0, or a failed move would have changed it.
    fail_to_move();
    other.label = 0;
    note('M');
  }
  Noted& operator=(const Noted& other) {
    // Checked before the label is touched, so the target of a failed assignment keeps its own.
    if (copies_until_failure-- == 0) throw std::overflow_error("no copy");
    label = other.label;
    note('c');
    return *this;
  }
  Noted& operator=(Noted&& other) noexcept(kMovesWithoutFailing) {
    fail_to_move();
    label = std::exchange(other.label, 0);
    note('m');
    return *this;
  }

  // Puts a space before each event, the first included; `insert` cuts that one off.
  void note(char event) const { events += " " + (event + std::to_string(label)); }

  static void fail_to_move() {
    // The variant whose moves are declared `noexcept` has no throw in them at all, since one there
    // would end the program.
    if constexpr (!kMovesWithoutFailing) {
      if (moves_until_failure-- == 0) throw std::underflow_error("no move");
    }
  }

  int label;
};

// One insertion with the events expected of it: `moving` where moves are `noexcept`, and `copying`
// where they may throw.
struct Insertion {
  Labels start;  // full but for `room` more places
  int at;        // or -1 for AddRange
  Labels added;  // or empty for the vector itself
  std::string moving, copying;
  std::size_t room = 0;
};

template <bool kMovesWithoutFailing>
using NotedMembers = binding::VectorMembers<Noted<kMovesWithoutFailing>>;

// Reserves before it fills, so that no element is moved while the vector is built and exactly
// `room` places stay free.
template <bool kMovesWithoutFailing>
typename NotedMembers<kMovesWithoutFailing>::Vector noted(const Labels& labels,
                                                          std::size_t room = 0) {
  typename NotedMembers<kMovesWithoutFailing>::Vector vector;
  vector.reserve(labels.size() + room);
  for (const int label : labels) vector.emplace_back(label);
  return vector;
}

template <class Vector>
Labels labels_in(const Vector& vector) {
  Labels labels;
  for (const auto& element : vector) labels.push_back(element.label);
  return labels;
}

// `source` may be `vector` itself, which is how the cases with an empty `added` use it.
template <class Vector>
void insert_range(Vector& vector, int at, const Vector& source) {
  using Members = binding::VectorMembers<typename Vector::value_type>;
  if (at < 0) {
    Members::add_range(vector, source);
  } else {
    Members::insert_range(vector, at, source);
  }
}

/// What a range insertion did, and that each failed copy left the vector as it was, its storage
/// too. The storage stays unless the vector had to grow.
template <bool kMovesWithoutFailing>
std::string insert(const Insertion& insertion) {
  using Element = Noted<kMovesWithoutFailing>;
  // Lets the first copy fail, then the second, and so on, until a pass gets through without a
  // failure. For "C1 C2 C3" three passes fail and the fourth gives the result. Each pass starts
  // from new vectors.
  for (int failing = 0;; ++failing) {
    auto vector = noted<kMovesWithoutFailing>(insertion.start, insertion.room);
    const auto values = noted<kMovesWithoutFailing>(insertion.added);
    const auto* const storage = vector.data();
    const std::size_t capacity = vector.capacity();
    Element::events.clear();
    // Set last, when the vectors are ready, so that it counts only the copies of the insertion.
    Element::copies_until_failure = failing;
    try {
      insert_range(vector, insertion.at, insertion.added.empty() ? vector : values);
    } catch (const std::overflow_error&) {
      EXPECT_EQ(labels_in(vector), insertion.start) << Element::events;
      EXPECT_EQ(vector.capacity(), capacity);
      EXPECT_EQ(vector.data(), storage);
      continue;
    }
    Labels expected = insertion.start;
    expected.reserve(capacity);
    const Labels& added = insertion.added.empty() ? insertion.start : insertion.added;
    // The standard vector of labels, with the same capacity, tells both the contents and the
    // growth to expect.
    expected.insert(insertion.at < 0 ? expected.end() : expected.begin() + insertion.at,
                    added.begin(), added.end());
    EXPECT_EQ(labels_in(vector), expected);
    EXPECT_EQ(vector.capacity(), expected.capacity());
    // The storage must be the same if the elements fit and another one if they don't.
    EXPECT_EQ(vector.data() == storage, expected.size() <= capacity);
    return Element::events.substr(1);
  }
}

TEST(VectorMembers, GrowMovingEachElementOnceOrCopyingIt) {
  // Where no move can fail, as the standard insertion does, but that a failed copy is undone. Where
  // one can, by copies alone.
  const Insertion cases[] = {
      {{1}, -1, {2, 3}, "M1 C2 C3", "C1 C2 C3"},
      {{1, 2, 3}, 1, {4, 5}, "M1 C4 C5 M2 M3", "C1 C4 C5 C2 C3"},
      {{1, 2, 3}, 0, {4, 5}, "C4 C5 M1 M2 M3", "C4 C5 C1 C2 C3"},
      {{}, -1, {4, 5}, "C4 C5", "C4 C5"},
      {{1, 2}, 1, {}, "M1 C1 C2 M2", "C1 C1 C2 C2"},
  };
  // In the last case the vector is its own source. With moves, its 1 is already in the new storage
  // when its copy is due, so "M1 C1" means that the copy is taken from the new place; from the old
  // one it would be C0.
  for (const Insertion& insertion : cases) {
    EXPECT_EQ(insert<true>(insertion), insertion.moving);
    EXPECT_EQ(insert<false>(insertion), insertion.copying);
  }
}

TEST(VectorMembers, FillTheirRoomMovingEachLaterElementOnce) {
  // Where no move can fail, as the standard insertion does, but that a failed copy is undone. Where
  // one can, by copies at the end, which move into place: a cycle of places begins by moving a
  // copy aside, and ends by moving it into the last place.
  const Insertion cases[] = {
      {{1, 2, 3, 4}, 1, {5, 6}, "M3 M4 m2 c5 c6", "C5 C6 M5 m3 m6 m4 m2 m5", 2},
      {{1, 2, 3}, 1, {4, 5}, "M2 M3 c4 c5", "C4 C5 M4 m2 m4 M5 m3 m5", 2},
      {{1, 2, 3}, 0, {4}, "M3 m2 m1 c4", "C4 M4 m3 m2 m1 m4", 3},
      {{1, 2}, 1, {}, "C2 M2 c1", "C1 C2 M1 m2 m2 m1", 2},
      {{1, 2}, 2, {3}, "C3", "C3", 1},
  };
  // In the first case with moves, 3 and 4 go to the free places, 2 is assigned to the place behind
  // the gap, and 5 and 6 are assigned into the gap. With copies, 5 and 6 are first made at the
  // end, where a failure can be undone by dropping them, and then one cycle brings five elements
  // into place. The second case has four elements to shift by two, which takes two cycles: "M4 m2
  // m4" and "M5 m3 m5".
  for (const Insertion& insertion : cases) {
    EXPECT_EQ(insert<true>(insertion), insertion.moving);
    EXPECT_EQ(insert<false>(insertion), insertion.copying);
  }
}

TEST(VectorMembers, LoseAtMostACopyWhenAMoveFailsInTheirRoom) {
  using Element = Noted<false>;
  // The counter is static, and an earlier test may leave it at 0, in which case the first copy
  // here would fail.
  Element::copies_until_failure = -1;
  const Labels before{3, 4, 5, 6};  // from the insertion point on, once the copies are made
  const Labels after{5, 6, 3, 4};
  // Fails the first move, then the second, and so on, until the insertion completes.
  for (int failing = 0;; ++failing) {
    auto vector = noted<false>({1, 2, 3, 4}, 2);
    const auto* const storage = vector.data();
    Element::events.clear();
    Element::moves_until_failure = failing;
    try {
      insert_range(vector, 2, noted<false>({5, 6}));
    } catch (const std::underflow_error&) {
      SCOPED_TRACE(std::to_string(failing) + ":" + Element::events);
      EXPECT_EQ(vector.data(), storage);
      EXPECT_EQ(vector.capacity(), 6U);
      const Labels labels = labels_in(vector);
      // The copies are already part of the vector when a move fails, so the size is 6 and not 4.
      ASSERT_EQ(labels.size(), 6U);
      // The elements before the insertion point are never touched.
      EXPECT_EQ(Labels(labels.begin(), labels.begin() + 2), (Labels{1, 2}));
      // Each place holds what stood there, what belongs there, or what a move left behind.
      for (std::size_t i = 2; i < 6; ++i) {
        EXPECT_TRUE(labels[i] == before[i - 2] || labels[i] == after[i - 2] || labels[i] == 0) << i;
      }
      // Every former element is there once, and a copy may be missing, replaced by what a move
      // left behind.
      Labels held(labels.begin() + 2, labels.end());
      // Sorting puts a 0 first. If the 5 has been moved aside and the next move fails, the places
      // hold 3, 4, 0, 6: the 5 is lost, and sorting gives {0, 3, 4, 6}.
      std::sort(held.begin(), held.end());
      EXPECT_TRUE(held == (Labels{3, 4, 5, 6}) || held == (Labels{0, 3, 4, 5}) ||
                  held == (Labels{0, 3, 4, 6}))
          << testing::PrintToString(labels);
      continue;
    }
    // Disarmed before leaving, since the counter outlives this test.
    Element::moves_until_failure = -1;
    EXPECT_EQ(labels_in(vector), (Labels{1, 2, 5, 6, 3, 4}));
    EXPECT_GT(failing, 0) << "nothing moved, so no failure was shown";
    return;
  }
}

}  // namespace
}  // namespace caller
