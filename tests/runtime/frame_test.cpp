// What no library can be made to do through the exports is shown on the frame itself, which this
// program links with a callback table of its own.
#include <functional>
#include <stdexcept>
#include <typeinfo>

#include "containers/vector.hpp"
#include "runtime/call.hpp"
#include "tests/support/caller.hpp"

// Declared without parameters because only the addresses are used. They must not be called through
// these declarations.
extern "C" void SWIGRegisterExceptionCallbacks_vdbSwig();
extern "C" void SWIGRegisterExceptionArgumentCallbacks_vdbSwig();
extern "C" void SWIGRegisterStringCallback_vdbSwig();

namespace {

/// What has happened to the `Traced` objects, and which of their copies is to fail.
struct Trace {
  std::string events;
  int alive = 0;
  // Counts down at each copy: 0 fails the next one and 1 the one after. At -1 no copy fails, as
  // the count only moves further from 0.
  int copies_until_failure = -1;
};
// Global, because the copies are made deep inside the code under test, where no object could be
// passed along.
Trace trace;

/// Notes its special members as: Name, Copy, move-Assign, Destroy.
struct Traced {
  explicit Traced(const std::string& /*name*/) { born('N'); }
  // Throws before it counts, as no destructor runs for an object whose constructor threw. No move
  // constructor is declared, so constructing from a temporary lands here too and may fail.
  Traced(const Traced& /*other*/) {
    if (trace.copies_until_failure-- == 0) throw std::overflow_error("no copy");
    born('C');
  }
  Traced& operator=(const Traced&) = default;
  // Changes no count, because both objects go on living. Copy assignment is defaulted and leaves
  // no event.
  Traced& operator=(Traced&& /*other*/) noexcept {
    trace.events += 'A';
    return *this;
  }
  ~Traced() {
    trace.events += 'D';
    --trace.alive;
  }

  static void born(char event) {
    trace.events += event;
    ++trace.alive;
  }
};

// One class for each way in which a result by value is held.
struct NeedsName : binding::MultiPropertySet, Traced {
  using Traced::Traced;
};
// Can be made without arguments, unlike `NeedsName`, so an empty one can exist first and be
// assigned to.
struct NameByDefault : binding::MultiPropertySet, Traced {
  explicit NameByDefault(const std::string& name = "") : Traced(name) {}
};
// Lacks the `MultiPropertySet` base, but is expected to show the same events as `NameByDefault`.
struct Unshared : Traced {
  explicit Unshared(const std::string& name = "") : Traced(name) {}
};

/// An exception of two standard classes: only the order of the clauses decides which one counts.
template <class First, class Second>
struct Both : First, Second {
  // Gives each base its own message, so the reported text reveals which one was caught.
  Both() : First("first"), Second("second") {}
};

}  // namespace

namespace binding {

template <>
inline constexpr auto spelling<NeedsName> = Literal("NeedsName");

namespace {

using caller::application;
using caller::raised;

class Frame : public testing::Test {
 protected:
  // Starts each test with a clean record and fills the callback slots of this program, not those
  // of a loaded library.
  Frame() {
    trace = {};
    caller::register_callbacks(
        reinterpret_cast<void*>(&::SWIGRegisterExceptionCallbacks_vdbSwig),
        reinterpret_cast<void*>(&::SWIGRegisterExceptionArgumentCallbacks_vdbSwig),
        reinterpret_cast<void*>(&::SWIGRegisterStringCallback_vdbSwig));
  }
};

// Throws the given exception from inside a call and returns what reached the slots. The call must
// yield null and deliver no text.
template <Translation translation>
std::string translated(std::exception_ptr error) {
  const auto fail = [](std::exception_ptr* thrown) -> std::string {
    std::rethrow_exception(*thrown);
  };
  const int texts = caller::texts_delivered();
  EXPECT_EQ(call<translation>(fail, &error), nullptr);
  EXPECT_EQ(caller::texts_delivered(), texts);
  return raised();
}

TEST_F(Frame, EachClauseOfEachTranslationReachesItsSlot) {
  struct Case {
    std::exception_ptr error;
    std::string standard, index, range;  // empty: as in the column before
  };
  const auto thrown = [](auto error) { return std::make_exception_ptr(error); };
  // In the last three rows both bases derive from std::exception, which makes that base ambiguous,
  // so a clause for it cannot match and a specific one has to. Under `standard` the row of
  // `out_of_range` with `invalid_argument` reports "second", under `index` it reports "first".
  const Case cases[] = {
      {thrown(std::invalid_argument("x")), "ArgumentOutOfRange(x, null)", "", "Argument(x, )"},
      {thrown(std::domain_error("x")), "ArgumentOutOfRange(x, null)", "", ""},
      {thrown(std::overflow_error("x")), "Overflow(x)", "", ""},
      {thrown(std::out_of_range("x")), "IndexOutOfRange(x)", "ArgumentOutOfRange(null, x)", ""},
      {thrown(std::length_error("x")), "IndexOutOfRange(x)", "", ""},
      {thrown(VDBexception("x")), application("x"), "", ""},
      {thrown(std::logic_error("x")), application("x"), "", ""},
      {thrown(std::bad_cast()), application(std::bad_cast().what()), "", ""},
      {thrown(std::bad_alloc()), application(std::bad_alloc().what()), "", ""},
      {thrown(42), application("Unknown exception"), "", ""},
      {thrown(Both<std::out_of_range, std::invalid_argument>()), "ArgumentOutOfRange(second, null)",
       "ArgumentOutOfRange(null, first)", ""},
      {thrown(Both<std::overflow_error, std::out_of_range>()), "Overflow(first)",
       "ArgumentOutOfRange(null, second)", ""},
      {thrown(Both<std::invalid_argument, std::domain_error>()), "ArgumentOutOfRange(first, null)",
       "", "Argument(first, )"},
  };
  for (const auto& [error, standard, index, range] : cases) {
    // Blanks are filled from the left: for `domain_error` all three translations expect the first
    // column, and for `out_of_range` the range column takes the one for index.
    const std::string& under_index = index.empty() ? standard : index;
    EXPECT_EQ(translated<Translation::standard>(error), standard);
    EXPECT_EQ(translated<Translation::index>(error), under_index);
    EXPECT_EQ(translated<Translation::range>(error), range.empty() ? under_index : range);
  }
  // Without a translation even a known class is reported as a general error that carries its
  // message.
  EXPECT_EQ(translated<Translation::none>(thrown(std::out_of_range("x"))), application("x"));
  EXPECT_EQ(translated<Translation::none>(thrown(42)), application("Unknown exception"));
}

TEST_F(Frame, AResultMayReferToAnArgument) {
  const Text text = "long enough to live on the heap";
  // The function returns its own parameter, so the text made from the argument must live until the
  // result has been handed over.
  EXPECT_EQ(caller::text_of(call([](String same) -> String { return same; }, text)), text);
}

TEST_F(Frame, APointerThatOwnsSomethingButPointsAtNothingIsNull) {
  // This pointer shares ownership of an int while holding a null address, so the result has to be
  // judged by the address and not by the owner count.
  EXPECT_EQ(call([] { return std::shared_ptr<Grade>(std::make_shared<int>(), nullptr); }), nullptr);
  EXPECT_EQ(raised(), "");
}

/// Runs `getitemcopy` with its first copy failing, then its second, and so on until it succeeds.
/// Returns what each run raised and, last, what the successful one did.
template <class T>
caller::Texts copy_out_under_faults() {
  trace = {};
  std::vector<T> vector(1, T("element"));
  caller::Texts outcomes;
  for (int failing = 0;; ++failing) {
    // Reset after the vector is filled, so `alive` counts only what the call makes and may end at
    // 0 while the element still exists.
    trace = {.events = "", .alive = 0, .copies_until_failure = failing};
    auto* const handle = call_on<Translation::index>(&vector, &VectorMembers<T>::item_copy, 0);
    // The events are read before the result is destroyed, so its last D is missing from them.
    outcomes.push_back(raised() + (handle ? trace.events : ""));
    const bool succeeded = handle != nullptr;
    destroy(handle);
    EXPECT_EQ(trace.alive, 0);
    if (succeeded) return outcomes;
  }
}

TEST_F(Frame, AResultByValueIsHeldThenCopiedAndEachCopyMayFail) {
  // The last copy stands outside the translation, which alone knows Overflow.
  const std::string inside = "Overflow(no copy)";
  const std::string outside = application("no copy");
  // Without a default constructor there are three copies: the element, the holder and the final
  // result. With one, the holder is made first (N), the copy is assigned to it (A) and its source
  // destroyed (D); then the result is copied (C) and the holder destroyed (D).
  EXPECT_EQ(copy_out_under_faults<NeedsName>(), (caller::Texts{inside, inside, outside, "CCDCD"}));
  EXPECT_EQ(copy_out_under_faults<NameByDefault>(), (caller::Texts{inside, outside, "NCADCD"}));
  EXPECT_EQ(copy_out_under_faults<Unshared>(), (caller::Texts{inside, outside, "NCADCD"}));
}

TEST_F(Frame, ACopyThatFailsAnywhereInAContainerLeavesNothing) {
  using Members = VectorMembers<NeedsName>;
  using Vector = Members::Vector;
  auto value = std::make_shared<NeedsName>("value");
  // Takes ownership of the result, so a successful round frees it again.
  const auto made = []<class T>(T* vector) { return Owned<T>(vector) != nullptr; };
  // The vector starts with three elements, so `add` has to leave four and `insert_range` six.
  const auto grew = [](const Vector& vector) { return vector.size() > 3; };
  const std::string inside = "Overflow(no copy)";

  // Each entry runs one operation and says whether it succeeded, next to the report expected when
  // a copy fails.
  const std::pair<std::function<bool(Vector&)>, std::string> cases[] = {
      {[&](Vector& v) { return made(call(constructor<Vector, Vector>, &v)); }, inside},
      {[&](Vector& v) { return made(call_on(&v, &Members::get_range, 1, 2)); }, inside},
      {[&](Vector&) { return made(call(&Members::repeat, &value, 3)); }, inside},
      {[&](Vector& v) { return call_on(&v, &Members::add, &value), grew(v); }, inside},
      {[&](Vector& v) { return call_on(&v, &Members::insert_range, 1, &v), grew(v); }, inside},
      {[&](Vector&) { return made(call([] { return std::vector<NameByDefault>(3); })); },
       application("no copy")},
  };
  for (const auto& [succeeds, report] : cases) {
    int failing = 0;
    for (bool succeeded = false; !succeeded; ++failing) {
      // Turned off while the vector is filled, so that only copies made by the operation can fail.
      trace.copies_until_failure = -1;
      {
        Vector vector(3, *value);
        trace.copies_until_failure = failing;
        succeeded = succeeds(vector);
      }
      ASSERT_EQ(raised(), succeeded ? "" : report);
      // The vector is gone by now, so only `value` may be left, whether or not the round failed.
      EXPECT_EQ(trace.alive, 1);
    }
    // The successful round is counted too, so 1 would mean that no copy failed.
    EXPECT_GT(failing, 1) << "no copy was failed";
  }
}

TEST_F(Frame, TheHolderIsMadeBeforeAnyTestAndMayFailItself) {
  // N and D are the holder alone: the null text is refused before the function runs, which would
  // have added events of its own.
  EXPECT_EQ(call([](String) { return Unshared(); }, Text{nullptr}), nullptr);
  EXPECT_EQ(raised(), caller::null_argument("null string"));
  EXPECT_EQ(trace.events, "ND");

  struct Unmakeable {
    Unmakeable() { throw std::out_of_range("no holder"); }
  };
  // The holder's failure comes ahead of the null text. It is reported as a general error and not
  // as an index error, because the holder is made outside the translation.
  EXPECT_EQ(call([](String) { return Unmakeable(); }, Text{nullptr}), nullptr);
  EXPECT_EQ(raised(), application("no holder"));
}

}  // namespace
}  // namespace binding
