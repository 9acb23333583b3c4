/*
 * Puts the same checks to three exported map families, calling the flat functions by names made of
 * the family and the operation. `Map` hides the differing value types behind small numbers, so one
 * test body serves them all, and the tests of `Range` add what concerns vectors as values.
 * Failures don't come back as exceptions: `raised()` gives what was reported since it was last
 * asked, so it has to be read after each expected failure.
 */
#include "tests/support/caller.hpp"

namespace caller {
namespace {

// `name` is the prefix of the exported functions, and `spelling` is the C++ type as the error
// messages write it.
struct Family {
  std::string name;
  std::string spelling;
};

void PrintTo(const Family& family, std::ostream* stream) {
  *stream << family.name;
}

/// Values are small numbers; in a `range`, the length of the entry's vector.
class Map : public ExportTest, public testing::WithParamInterface<Family> {
 protected:
  // Declared before `map`, which is made from it; members are initialised in the order of their
  // declaration.
  const std::string family = GetParam().name;
  const Owner map = container(family);

  template <class R = void, class... Args>
  R member(const std::string& name, const Args&... args) {
    return invoke<R>(family + "_" + name, args...);
  }

  // For a `range` the number becomes a vector of that many properties, so 3 is stored as three of
  // them.
  void put(const std::string& name, const char* key, int value) {
    if (family == "string_int_map") return member(name, map, key, value);
    if (family == "string_double_map") return member(name, map, key, static_cast<double>(value));
    member(name, map, key,
           own("property_vector", "property_vector_Repeat", create("Property", "p"), value));
  }

  // A missing key gives 0 in each family: the number functions return it themselves, and for a
  // `range` the null view is turned into it.
  int get(const Owner& from, const char* key) {
    if (family == "string_int_map") return member<int>("getitem", from, key);
    if (family == "string_double_map") {
      return static_cast<int>(member<double>("getitem", from, key));
    }
    const auto view = member<Handle>("getitem", from, key);
    return view ? invoke<int>("property_vector_size", view) : 0;
  }
};

TEST_P(Map, IsFilledEditedCopiedAndCleared) {
  EXPECT_EQ(member<int>("empty", map), 1);
  put("Add", "a", 1);
  // `setitem` adds a key that is missing, here the empty one, and in the next line replaces the
  // value of one that is there.
  put("setitem", "", 2);
  put("setitem", "a", 3);
  // Taken before the removals, to show at the end that the copy shares nothing with the map.
  const Owner copy = own(family, "new_" + family + "__SWIG_1", map);

  EXPECT_EQ(member<int>("Remove", map, "a"), 1);
  // Removing a missing key is answered with 0 and isn't an error.
  EXPECT_EQ(member<int>("Remove", map, "a"), 0);
  EXPECT_EQ(member<int>("ContainsKey", map, "a"), 0);
  EXPECT_EQ(member<int>("ContainsKey", map, ""), 1);
  EXPECT_EQ(member<int>("empty", map), 0);
  member("Clear", map);
  EXPECT_EQ(member<int>("size", map), 0);

  EXPECT_EQ(member<int>("size", copy), 2);
  EXPECT_EQ(get(copy, ""), 2);
  EXPECT_EQ(get(copy, "a"), 3);
}

TEST_P(Map, RefusesABadKeyAndStaysAsItWas) {
  put("Add", "a", 1);
  // Unlike `setitem`, `Add` refuses a key that is there, and the first value stays, as the last
  // line of the test confirms.
  put("Add", "a", 2);
  EXPECT_EQ(raised(), bad_parameter("key already exists"));
  // Keys are compared exactly, so "A" doesn't find "a".
  EXPECT_EQ(get(map, "A"), 0);
  EXPECT_EQ(raised(), bad_parameter("key not found"));
  put("setitem", nullptr, 2);
  EXPECT_EQ(raised(), null_argument("null string"));
  EXPECT_EQ(invoke<Handle>("new_" + family + "__SWIG_1", nullptr), nullptr);
  EXPECT_EQ(raised(), null_argument(GetParam().spelling + " const & type is null"));

  EXPECT_EQ(member<int>("size", map), 1);
  EXPECT_EQ(get(map, "a"), 1);
}

TEST_P(Map, WalksItsKeysInByteOrderAndStopsAtTheEnd) {
  // Added out of order. The two bytes of "\xc3\xa4" count as unsigned, so that key comes after "b"
  // and not before the letters.
  for (const char* key : {"b", "\xc3\xa4", "B", "ab", "", "a"}) put("Add", key, 1);
  const auto iterator = member<Handle>("create_iterator_begin", map);
  const auto next = [&](Handle of) { return text(family + "_get_next_key", of, iterator); };
  // Without its map the walk cannot see its end, so it is refused and stays where it is.
  const auto refused_without_map = [&] {
    EXPECT_EQ(next(nullptr), "(null)");
    EXPECT_EQ(raised(), null_argument("null object"));
  };

  refused_without_map();
  for (const char* key : {"", "B", "a", "ab", "b", "\xc3\xa4"}) {
    EXPECT_EQ(next(map.get()), key);
    refused_without_map();
  }
  EXPECT_EQ(next(map.get()), "(null)");
  EXPECT_EQ(raised(), "IndexOutOfRange(index)");
  // A null iterator is refused in the same way with the map and without it.
  for (const Handle of : {map.get(), Handle{}}) {
    EXPECT_EQ(member<Handle>("get_next_key", of, nullptr), nullptr);
    EXPECT_EQ(raised(), null_argument("null object"));
  }

  // The iterator is a bare handle that no `Owner` frees, so the test has to.
  member("destroy_iterator", nullptr, iterator);
}

const std::string kRange = "std::map< std::string,std::vector< Vantrel::VDB::Property > >";

// The tests are named after the families, through `PrintTo`.
INSTANTIATE_TEST_SUITE_P(, Map,
                         testing::Values(Family{"string_int_map", "std::map< std::string,int >"},
                                         Family{"string_double_map",
                                                "std::map< std::string,double >"},
                                         Family{"range", kRange}),
                         testing::PrintToStringParamName());

using Range = ExportTest;

// With both arguments null only the key is reported, and neither call leaves an entry behind.
TEST_F(Range, ReportsItsKeyBeforeItsValue) {
  const Owner range = container("range");
  for (const char* name : {"range_Add", "range_setitem"}) {
    invoke(name, range, nullptr, nullptr);
    EXPECT_EQ(raised(), null_argument("null string"));
    invoke(name, range, "key", nullptr);
    EXPECT_EQ(raised(), null_argument(kRange + "::mapped_type const & type is null"));
  }
  EXPECT_EQ(number("range_size", range), 0U);
}

TEST_F(Range, AViewOfAnEntryLastsWhileTheEntryDoes) {
  const Owner range = container("range");
  invoke("range_Add", range, "key", container("property_vector"));
  const auto view = invoke<Handle>("range_getitem", range, "key");
  invoke("property_vector_Add", view, create("Property", "p"));
  // Assigns the entry to itself through its own view, which must neither empty it nor end the
  // view.
  invoke("range_setitem", range, "key", view);
  invoke("range_setitem", range, "other", view);
  // Reaches the entry "key" alone, since "other" got a copy when it held one property: hence 2 and
  // 1 below.
  invoke("property_vector_Add", view, create("Property", "q"));

  EXPECT_EQ(number("property_vector_size", invoke<Handle>("range_getitem", range, "key")), 2U);
  EXPECT_EQ(number("property_vector_size", invoke<Handle>("range_getitem", range, "other")), 1U);
}

}  // namespace
}  // namespace caller
