// Fails the first allocation of a call, then the second, and so on until the call succeeds.
#include <array>
#include <cstring>
#include <functional>

#include "tests/recording/script.hpp"
#include "tests/support/graph.hpp"
#include "tests/support/heap.hpp"
#include "vdb/vdb.hpp"

namespace caller {
namespace {

// A text of this length needs heap storage, so each copy of it is one more allocation that can be
// made to fail.
constexpr char kLong[] = "too long to be stored inside a std::string";
// Differs from the first text, so that a lost or swapped element shows when the contents are
// compared.
constexpr char kOther[] = "another text, and also too long for a short one";

/// Something of every kind to call on, made anew for each attempt.
struct World : Graph {
  // Members are initialized from top to bottom after the base `Graph`. `property` and `texts`
  // therefore have to stand above the vectors that repeat them, and `grade` is ready for use from
  // the start.
  Owner property = create("Property", kLong);
  Owner set = properties(grade);
  Owner texts = own("string_vector", "string_vector_Repeat", kLong, 2);
  Owner table = own("string_vector_vector", "string_vector_vector_Repeat", texts, 2);
  Owner numbers = own("double_vector", "double_vector_Repeat", 1.0, 9);
  Owner values = own("property_vector", "property_vector_Repeat", property, 2);
  Owner text = own("string_vector", "string_vector_Repeat", kLong, 1);
  Owner row = own("string_vector_vector", "string_vector_vector_Repeat", texts, 1);
  Owner value = own("property_vector", "property_vector_Repeat", property, 1);
  Owner grades = own("grade_vector", "grade_vector_Repeat", grade, 2);
  Owner one_grade = own("grade_vector", "grade_vector_Repeat", grade, 1);
  Owner other_grade = create("Grade", kOther);
  // Holds two elements in a capacity of ten once the constructor has run, so an insertion works in
  // place instead of growing.
  Owner texts_with_room = own("string_vector", "new_string_vector__SWIG_2", 10);
  Owner grades_with_room = own("grade_vector", "new_grade_vector__SWIG_2", 10);
  Owner tests = own("test_vector", "test_vector_Repeat", test, 2);
  Owner pointers = own("grade_pt_vector", "grade_pt_vector_Repeat", grade, 2);
  Owner range = container("range");
  Owner tqdb = own("TQDB", "new_TQDB");
  Owner server = own("PSserver", "new_PSserver__SWIG_2");
  // Passed by address, as the row count that `execToVector` updates.
  int rows = 0;

  // Puts long texts into the objects, so that copying them has to allocate. The section added to
  // `set` is also the one that the `hasSection` sweep looks for, and that sweep needs an answer
  // other than 0.
  World() {
    invoke("Grade_changeName", grade, kLong);
    invoke("MultiPropertySet_insertProperty", set, kLong, property);
    invoke("Property_large_object__SWIG_4", property, kLong);
    for (const char* added : {kLong, kOther}) invoke("string_vector_Add", texts_with_room, added);
    for (const Owner* added : {&grade, &other_grade}) {
      invoke("grade_vector_Add", grades_with_room, *added);
    }
  }
};

class Allocation : public ExportTest {
 protected:
  using Release = std::function<void(Handle)>;
  using Observe = std::function<std::string(World&)>;

  // Frees a handle by giving it to an owner of the named type and resetting that at once. The name
  // is captured by value because the function outlives the argument.
  static Release as(const std::string& type) {
    return [type](Handle handle) { Owner(type, handle).reset(); };
  }

  /// `args` are values or members of `World`. `release` frees a result that is the caller's.
  template <class R, class... Args>
  static void sweep(const std::string& name, const Release& release, Args... args) {
    // The empty observer turns off the comparison of before and after.
    sweep_keeping<R>(name, release, {}, args...);
  }

  /// The same, and each failed call leaves what `kept` sees of the world as it was.
  template <class R, class... Args>
  static void sweep_keeping(const std::string& name, const Release& release, const Observe& kept,
                            Args... args) {
    // Looked up once, ahead of the loop, so that the search and the joined name stay out of the
    // counts.
    void* const address = find_export("CSharp_VDB_" + name);
    // Each round fails one allocation later than the last. A call that allocates twice fails in
    // rounds 0 and 1, succeeds in round 2 and ends the sweep there.
    for (int failing = 0;; ++failing) {
      SCOPED_TRACE(name + ", allocation " + std::to_string(failing));
      // Taken before the world exists and after the trace message is made, so the message counts
      // equally in both readings.
      const std::int64_t alive = heap::state.made - heap::state.freed;
      bool failed = false;
      {
        // Number 1 makes flags true and containers non-empty, and the long text makes the answers
        // allocate. With number 0 an `int` result would be 0 even on success, and the check on the
        // result would fail.
        recording::script() = {"", nullptr, 1, kLong};
        World world;
        // Has to be read before the fault is armed, since describing the world allocates too.
        const std::string before = kept ? kept(world) : "";
        const int texts = texts_delivered();
        // Armed last, so that the count starts at the call itself: with `failing` at 0, the very
        // next allocation fails.
        heap::state.fail_at = heap::state.made + failing;
        // The arguments are picked while the fault is armed, so `pick` must not allocate, or its
        // own allocations would be taken for the call's.
        const auto call = [&] { return invoke_at<R>(address, pick(world, args)...); };
        const auto finish = [&] {
          // Disarms before anything else here can allocate. A value that is already -1 means that
          // the fault was used up during the call; any other value means that the call ended
          // before reaching it.
          failed = std::exchange(heap::state.fail_at, -1) == -1;
          EXPECT_EQ(raised(), failed ? application(std::bad_alloc().what()) : "");
          // A failed call must not have handed a text to the caller, who would get no result to go
          // with it.
          EXPECT_TRUE(!failed || texts_delivered() == texts);
        };
        if constexpr (std::is_void_v<R>) {
          call();
          finish();
        } else {
          const R result = call();
          finish();
          // A failure must return the zero value and a success must not, so only calls that answer
          // with something else can be swept.
          EXPECT_EQ(result == R{}, failed);
          if constexpr (std::is_pointer_v<R>) {
            // An empty `release` is for results that need no owner here, such as texts.
            if (release && result) release(result);
          }
        }
        if (failed && kept) {
          EXPECT_EQ(kept(world), before);
        }
        // Moves the script's strings out, so that they are freed at the end of this block and do
        // not count as leaked. Assigning an empty string could keep the old buffer alive.
        [[maybe_unused]] const auto old = std::exchange(recording::script(), {});
      }
      // Read after the world, the old script and the result are gone, so a difference comes from
      // the call or from the objects it touched.
      EXPECT_EQ(heap::state.made - heap::state.freed, alive) << "leaked";
      if (failed) continue;
      // Success in round 0 would mean that no failure was ever tried.
      EXPECT_GT(failing, 0) << "it allocates nothing, so nothing was shown";
      return;
    }
  }

 private:
  // Takes plain values such as numbers and character pointers, which are passed on unchanged.
  template <class T>
  static T pick(World& /*world*/, T value) {
    return value;
  }
  // The class is a parameter because a member inherited from `Graph`, such as `&World::grade`, has
  // the type `Owner Graph::*`. Naming members instead of handles lets each round use its own new
  // world.
  template <class Class>
  static Handle pick(World& world, Owner Class::*member) {
    return (world.*member).get();
  }
  static int* pick(World& world, int World::*member) { return &(world.*member); }
};

TEST_F(Allocation, FailsInArguments) {
  sweep<void>("Grade_changeName", {}, &World::grade,
              "another name, and a longer one than the first");
  sweep<void>("Grade_associatedMaterial__SWIG_0", {}, &World::grade, &World::material, 0.5);
  // The world already has a section called `kLong`, so a new name is needed to make the set take
  // another entry.
  sweep<void>("MultiPropertySet_insertProperty", {}, &World::set, "a section that is new",
              &World::property);
  sweep<void>("PSQL_selectOwner", {}, &World::tqdb, kLong);
  sweep<void>("insertMAT", {}, kLong, kLong, kLong, kLong, kLong, kLong, kLong, &World::tqdb);
  sweep<Unsigned>("MultiPropertySet_hasSection", {}, &World::set, kLong);
  sweep<int>("TQDB_insertGrade", {}, &World::tqdb, &World::grade);
}

TEST_F(Allocation, FailsInResults) {
  sweep<Handle>("Grade_name", {}, &World::grade);
  // Returns a text, so no release is given.
  sweep<Handle>("TQDB_getValue", {}, &World::tqdb, 0, 0, kLong);
  sweep<Handle>("TQDB_selectGrade__SWIG_1", as("Grade"), &World::tqdb, kLong);
  sweep<Handle>("VantrelModel_grade", as("Grade"), &World::model);
  sweep<Handle>("Hardware_grades", as("grade_vector"), &World::hardware);
  sweep<Handle>("Grade_associatedTests", as("test_pt_vector"), &World::grade);
  sweep<Handle>("TQDB_getMatrixDensities", as("string_double_map"), &World::tqdb);
  sweep<Handle>("TQDB_readJsonData", as("Property"), &World::tqdb, kLong, kLong, 1, kLong);
  sweep<Handle>("PSserver_execToVector", as("string_vector"), &World::server, kLong, &World::rows);
  // The path is deleted through its C++ type instead of through an owner.
  sweep<Handle>(
      "Property_path", [](Handle path) { delete static_cast<Vantrel::VDB::path_t*>(path); },
      &World::property);
}

TEST_F(Allocation, FailsInConstructorsUpcastsAndDataMembers) {
  sweep<Handle>("new_Grade", as("Grade"), kLong);
  sweep<Handle>("new_Property__SWIG_1", as("Property"), kLong);
  sweep<Handle>("new_VDBexception", as("VDBexception"), kLong);
  sweep<Handle>("new_PSserver__SWIG_1", as("PSserver"), kLong);
  // The upcast yields a second handle to the same grade, which is released under the base type
  // while the world keeps its own.
  sweep<Handle>("Grade_SWIGSmartPtrUpcast", as("MultiPropertySet"), &World::grade);
  sweep<void>("Grade_inclusion_proportions_set", {}, &World::grade, &World::numbers);
  sweep<void>("TQDB_log_msg_set", {}, &World::tqdb, kLong);
}

TEST_F(Allocation, FailsInContainers) {
  sweep<Handle>("new_string_vector_vector__SWIG_1", as("string_vector_vector"), &World::table);
  sweep<Handle>("new_double_vector__SWIG_2", as("double_vector"), 5);
  sweep<Handle>("grade_vector_Repeat", as("grade_vector"), &World::grade, 2);
  sweep<Handle>("property_vector_GetRange", as("property_vector"), &World::values, 0, 2);
  sweep<Handle>("grade_vector_getitem", as("Grade"), &World::grades, 0);
  sweep<Handle>("test_vector_getitemcopy", as("Test"), &World::tests, 0);
  sweep<Handle>("grade_pt_vector_getitem", as("Grade"), &World::pointers, 0);
  // The elements are texts, so unlike the grades and tests above they come back without an owner.
  sweep<Handle>("string_vector_getitemcopy", {}, &World::texts, 0);
  sweep<void>("grade_pt_vector_Add", {}, &World::pointers, &World::grade);
  sweep<void>("grade_vector_Insert", {}, &World::grades, 1, &World::grade);
  // The vector is its own source, so elements being read may also be moved during the call.
  sweep<void>("string_vector_InsertRange", {}, &World::texts, 1, &World::texts);
  sweep<void>("range_Add", {}, &World::range, kLong, &World::values);
  // The iterator is released by the container's own export, which takes a leading argument that is
  // null here.
  sweep<Handle>(
      "range_create_iterator_begin",
      [](Handle iterator) { invoke("range_destroy_iterator", nullptr, iterator); }, &World::range);
}

/// What a vector holds: its size, its capacity, where its storage begins (the first of the pointers
/// that GCC's vector is made of) and what `element` makes of each `getitem`.
std::string held(const std::string& family, const Owner& vector,
                 const std::function<std::string(Handle)>& element) {
  // Size, capacity and address are part of the description, so moving equal elements into new
  // storage would count as a change too.
  const Unsigned size = number(family + "_size", vector);
  std::string held = std::to_string(size) + " of " +
                     std::to_string(number(family + "_capacity", vector)) + " at " +
                     std::to_string(*static_cast<const std::uintptr_t*>(vector.get()));
  for (int i = 0; i < static_cast<int>(size); ++i) {
    held += ", " + element(invoke<Handle>(family + "_getitem", vector, i));
  }
  return held;
}

// Ends each text with a semicolon, so that "ab" and "a", "b" read differently: `ab;` against
// `a;b;`.
std::string joined(Handle texts) {
  std::string joined;
  for (const std::string& text : texts_in(texts)) joined += text + ";";
  return joined;
}

TEST_F(Allocation, ARangeInsertionKeepsTheVectorAsItWasWhenACopyFails) {
  struct Case {
    std::string family;
    Owner World::*vector;  // full, as `Repeat` leaves it, or with room for eight more
    Owner World::*values;
    std::function<std::string(Handle)> element;
  };
  // The grade's handle goes to an owner, which frees it once the name is read. The other elements
  // are read without one.
  const auto grade_name = [](Handle view) { return name_of(Owner("Grade", view)); };
  // The first four vectors are full and must grow; the last two take new elements in place, where
  // existing ones have to shift. Both ways must undo a failed copy.
  const Case cases[] = {
      {"string_vector", &World::texts, &World::text, text_of},
      {"string_vector_vector", &World::table, &World::row, joined},
      {"property_vector", &World::values, &World::value,
       [](Handle property) { return text("Property_name", property); }},
      {"grade_vector", &World::grades, &World::one_grade, grade_name},
      {"string_vector", &World::texts_with_room, &World::text, text_of},
      {"grade_vector", &World::grades_with_room, &World::one_grade, grade_name},
  };
  for (const auto& [family, vector, values, element] : cases) {
    const Observe kept = [&](World& world) { return held(family, world.*vector, element); };
    sweep_keeping<void>(family + "_AddRange", {}, kept, vector, values);
    // Here the vector is appended to itself, so its old elements have to stay readable until all
    // the copies are made.
    sweep_keeping<void>(family + "_AddRange", {}, kept, vector, vector);
    // Index 0 shifts every element and index 1 only those after the first.
    for (const int index : {0, 1}) {
      sweep_keeping<void>(family + "_InsertRange", {}, kept, vector, index, values);
    }
    sweep_keeping<void>(family + "_InsertRange", {}, kept, vector, 1, vector);
  }
}

/// Whether a range insertion allocates what the standard insertion does on the same vector, from a
/// vector of values apart from it: the storage if it grows, and what each copy allocates.
template <class T>
void allocates_as_the_standard_insertion(const std::string& family, const T& element) {
  SCOPED_TRACE(family);
  struct Case {
    std::size_t capacity;  // of ten elements
    int at;                // or -1 for AddRange
    std::size_t added;     // or 0 for the vector itself
  };
  const Case cases[] = {
      {10, 5, 10}, {10, 0, 3}, {10, -1, 3}, {10, 5, 0}, {10, -1, 0},  // growing
      {20, 5, 3},  {20, 5, 0},                                        // with room
  };
  for (const auto& [capacity, at, added] : cases) {
    SCOPED_TRACE(std::to_string(capacity) + ", " + std::to_string(at) + ", " +
                 std::to_string(added));
    // Reserves first, so that the ten elements sit in exactly the capacity asked for. Both
    // insertions start from such a vector.
    const auto make = [&, capacity = capacity] {
      std::vector<T> vector;
      vector.reserve(capacity);
      vector.insert(vector.end(), 10, element);
      return vector;
    };
    // For self-insertion the standard vector gets ten equal elements from elsewhere, because its
    // `insert` does not accept iterators into itself.
    const std::vector<T> values(added == 0 ? 10 : added, element);
    const auto allocations = [](const auto& call) {
      const std::int64_t before = heap::state.made;
      call();
      return heap::state.made - before;
    };

    std::vector<T> vector = make();
    const std::vector<T>* const source = added == 0 ? &vector : &values;
    // Found beforehand, so that building the name is not counted as part of the insertion.
    void* const export_address =
        find_export("CSharp_VDB_" + family + (at < 0 ? "_AddRange" : "_InsertRange"));
    const std::int64_t ours = allocations([&, at = at] {
      if (at < 0) {
        invoke_at<void>(export_address, &vector, source);
      } else {
        invoke_at<void>(export_address, &vector, at, source);
      }
    });
    std::vector<T> standard = make();
    const std::int64_t theirs = allocations([&, at = at] {
      standard.insert(at < 0 ? standard.end() : standard.begin() + at, values.begin(),
                      values.end());
    });
    // With long strings and the case 10, 5, 10, both sides should count 11: one for the new
    // storage and ten for the copies, while the old elements move without allocating.
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(vector.size(), standard.size());
    EXPECT_EQ(vector.capacity(), standard.capacity());
  }
}

TEST_F(Allocation, ARangeInsertionAllocatesWhatTheStandardInsertionDoes) {
  // Elements that move into new storage, and one that is copied there; each copy allocates.
  allocates_as_the_standard_insertion<std::string>("string_vector", kLong);
  allocates_as_the_standard_insertion("property_vector", Vantrel::VDB::Property(kLong));
  allocates_as_the_standard_insertion("grade_vector", Vantrel::VDB::Grade(kLong));
}

/// A full vector of elements that are not there: its storage would begin at an address that no
/// process maps, so reading an element would crash. It is made of the three pointers that GCC's
/// vector holds: the begin, the end and the end of the storage.
template <class T>
class Unreal {
 public:
  using Pointers = std::array<std::uintptr_t, 3>;

  // The end and the end of storage coincide, so there is no spare room and an insertion would have
  // to grow.
  explicit Unreal(std::size_t size) {
    const std::uintptr_t begin = 4096;
    set({begin, begin + size * sizeof(T), begin + size * sizeof(T)});
  }
  // Runs before `vector_` is destroyed. Otherwise the vector would destroy elements that do not
  // exist and free storage that it never got.
  ~Unreal() { set({}); }  // an empty vector frees nothing

  std::vector<T>* get() { return &vector_; }

 private:
  // Overwrites the vector's own pointers. The size check stops the build if the vector is not made
  // of three pointers.
  void set(const Pointers& pointers) {
    static_assert(sizeof(vector_) == sizeof(pointers));
    std::memcpy(static_cast<void*>(&vector_), pointers.data(), sizeof(pointers));
  }

  std::vector<T> vector_;
};

template <class T>
void refuses_to_pass_the_largest_size(const std::string& family) {
  SCOPED_TRACE(family);
  // Just over half the largest size, in whole 2^32, which a 32-bit index takes for 0.
  constexpr std::size_t kStep = std::size_t{1} << 32;
  // For double the largest size is 2^60 - 1, which gives 2^59 here. One such vector is allowed,
  // but two together make 2^60, one too many. Cut to 32 bits, the size would be 0 and the source
  // would pass for empty.
  const std::size_t size = (std::vector<T>().max_size() / 2 / kStep + 1) * kStep;
  Unreal<T> vector(size);
  Unreal<T> values(size);
  // Cleared so that it reflects only the three calls below.
  heap::state.largest = 0;
  invoke(family + "_AddRange", vector.get(), values.get());
  invoke(family + "_InsertRange", vector.get(), 0, values.get());
  invoke(family + "_AddRange", vector.get(), vector.get());
  const std::string past = "IndexOutOfRange(vector::_M_range_insert)";
  // The messages are joined, so this shows one refusal for each call and nothing else.
  EXPECT_EQ(raised(), past + past + past);
  // Reporting the error may allocate a little; only a request as large as the elements would show
  // that storage was sought.
  EXPECT_LT(heap::state.largest, size * sizeof(T)) << "it asked for storage";
  EXPECT_EQ(vector.get()->size(), size);
}

TEST_F(Allocation, ARangePastTheLargestSizeIsRefusedBeforeAnythingIsAllocatedOrRead) {
  refuses_to_pass_the_largest_size<double>("double_vector");  // moves across
  refuses_to_pass_the_largest_size<Vantrel::VDB::Property>("property_vector");
  refuses_to_pass_the_largest_size<Vantrel::VDB::Grade>("grade_vector");  // copies across
}

}  // namespace
}  // namespace caller
