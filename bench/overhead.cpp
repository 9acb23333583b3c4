// Times exports beside their hand-written twins, each called through its own shared library.
#include <benchmark/benchmark.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/heap.hpp"
#include "tests/support/load.hpp"
#include "vdb/vdb.hpp"

namespace {

using benchmark::DoNotOptimize;
using benchmark::State;
using Vantrel::VDB::Grade;
using Vantrel::VDB::Grade_ptr;
using Handle = void*;
using Text = const char*;

template <class Signature>
Signature* find(Text library, const std::string& name) {
  return reinterpret_cast<Signature*>(caller::load_function(library, "CSharp_VDB_" + name));
}

/// Times `operation`, which makes `calls` calls, and counts its allocations.
template <class Operation>
void measure(State& state, Operation operation, int calls = 1) {
  operation();  // the first may set up what the others reuse
  const std::int64_t before = heap::state.made;
  for ([[maybe_unused]] auto _ : state) operation();
  const auto allocations = static_cast<double>(heap::state.made - before);
  state.counters["allocations"] = allocations / static_cast<double>(state.iterations()) / calls;
  state.counters["calls"] = calls;
}

void double_item(State& state, Text library) {
  auto* const item = find<double(Handle, int)>(library, "double_vector_getitem");
  std::vector<double> numbers(16);
  measure(state, [&] { DoNotOptimize(item(&numbers, 7)); });
}

void string_item(State& state, Text library) {
  auto* const item = find<Handle(Handle, int)>(library, "string_vector_getitem");
  std::vector<std::string> texts(16, "a text too long for a short string");
  measure(state, [&] { DoNotOptimize(item(&texts, 7)); });
}

/// Takes a handle of each grade in a list, and releases it.
template <int size>
void grade_items(State& state, Text library) {
  auto* const item = find<Handle(Handle, int)>(library, "grade_pt_vector_getitem");
  auto* const release = find<void(Handle)>(library, "delete_Grade");
  std::vector<Grade_ptr> grades(size, std::make_shared<Grade>("steel"));
  const auto walk = [&] {
    for (int i = 0; i < size; ++i) release(item(&grades, i));
  };
  measure(state, walk, size);
}

/// Fills an empty vector, whose storage must grow, with ten texts.
void add_texts(State& state, Text library) {
  using Texts = std::vector<std::string>;
  auto* const add_range = find<void(Handle, Handle)>(library, "string_vector_AddRange");
  const Texts ten(10, "a text too long for a short string");
  Texts texts;
  measure(state, [&] {
    Texts().swap(texts);
    add_range(&texts, const_cast<Texts*>(&ten));
  });
}

/// Inserts ten texts into the middle of a vector with room for them, and erases them again.
void insert_texts(State& state, Text library) {
  using Texts = std::vector<std::string>;
  auto* const insert_range = find<void(Handle, int, Handle)>(library, "string_vector_InsertRange");
  const Texts ten(10, "a text too long for a short string");
  Texts texts(20, "another text too long for a short string");
  texts.reserve(64);
  measure(state, [&] {
    insert_range(&texts, 10, const_cast<Texts*>(&ten));
    texts.erase(texts.begin() + 10, texts.begin() + 20);
  });
}

/// Inserts ten texts into the middle of a full vector of ten, which must grow, and shrinks it to
/// ten again.
void insert_texts_growing(State& state, Text library) {
  using Texts = std::vector<std::string>;
  auto* const insert_range = find<void(Handle, int, Handle)>(library, "string_vector_InsertRange");
  const Texts ten(10, "a text too long for a short string");
  Texts texts(10, "another text too long for a short string");
  measure(state, [&] {
    insert_range(&texts, 5, const_cast<Texts*>(&ten));
    texts.erase(texts.begin() + 5, texts.begin() + 15);
    texts.shrink_to_fit();
  });
}

/// Inserts three grades near the front of 200, with room for them, and erases them again.
void insert_grades(State& state, Text library) {
  using Grades = std::vector<Grade>;
  auto* const insert_range = find<void(Handle, int, Handle)>(library, "grade_vector_InsertRange");
  const Grades three(3, Grade("PA6-GF30"));
  Grades grades(200, Grade("PP-T20"));
  grades.reserve(256);
  measure(state, [&] {
    insert_range(&grades, 5, const_cast<Grades*>(&three));
    grades.erase(grades.begin() + 5, grades.begin() + 8);
  });
}

void map_item(State& state, Text library) {
  auto* const item = find<int(Handle, Text)>(library, "string_int_map_getitem");
  std::map<std::string, int> map;
  for (int i = 0; i < 100; ++i) map["key " + std::to_string(i)] = i;
  measure(state, [&] { DoNotOptimize(item(&map, "key 42")); });
}

void grade_name(State& state, Text library) {
  auto* const name = find<Handle(Handle)>(library, "Grade_name");
  auto grade = std::make_shared<Grade>("PA6-GF30");
  measure(state, [&] { DoNotOptimize(name(&grade)); });
}

void insert_property(State& state, Text library) {
  auto* const insert = find<void(Handle, Text, Text, double, Text)>(
      library, "MultiPropertySet_insertRealProperty__SWIG_0");
  auto* const remove = find<void(Handle, Text, Text)>(library, "MultiPropertySet_removeProperty");
  auto set = std::make_shared<Vantrel::VDB::MultiPropertySet>();
  measure(state, [&] {
    insert(&set, "mechanical", "modulus of elasticity", 9500, "MPa");
    remove(&set, "mechanical", "modulus of elasticity");
  });
}

struct Case {
  std::string name;
  void (*run)(State&, Text);
};

/// On a terminal, shows which repetition of how many runs, on one line as the build shows its
/// progress, and clears that line at the end; elsewhere it shows nothing. Only the first repetition
/// of a benchmark tries out counts of iterations; each later one is a single run of the count that
/// the first settled on. So a run begins a repetition if it is a benchmark's first, or if it has
/// the same count as the run of that benchmark before it.
class Progress {
 public:
  Progress(std::size_t benchmarks, std::size_t repetitions)
      : last_(benchmarks), total_(benchmarks * repetitions), shown_(isatty(STDOUT_FILENO) == 1) {}

  void run(std::size_t which, benchmark::IterationCount iterations, const std::string& name) {
    if (last_[which] == 0 || last_[which] == iterations) ++begun_;
    last_[which] = iterations;
    if (!shown_) return;
    winsize terminal{};
    const bool sized = ioctl(STDOUT_FILENO, TIOCGWINSZ, &terminal) == 0 && terminal.ws_col > 0;
    const int width = sized ? terminal.ws_col : 80;
    const std::string line =
        "[" + std::to_string(begun_) + "/" + std::to_string(total_) + "] " + name;
    std::printf("\r\033[K%.*s", std::max(width - 1, 0), line.c_str());
    std::fflush(stdout);
  }

  void end() const {
    if (shown_) std::printf("\r\033[K");
  }

 private:
  std::vector<benchmark::IterationCount> last_;
  std::size_t total_;
  std::size_t begun_ = 0;
  bool shown_;
};

/// The repetitions that the command line asks for: the flag's value, or one.
std::size_t repetitions(int argc, char** argv) {
  constexpr std::string_view flag = "--benchmark_repetitions=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with(flag)) return std::stoul(std::string(argument.substr(flag.size())));
  }
  return 1;
}

/// Keeps the fastest repetition of each benchmark: the others differ from it only by noise.
class Fastest : public benchmark::BenchmarkReporter {
 public:
  struct Figures {
    double nanoseconds = std::numeric_limits<double>::infinity();
    double allocations = 0;
  };
  std::map<std::string, Figures> figures;

  bool ReportContext(const Context& /*context*/) override { return true; }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      Figures& best = figures[run.run_name.function_name];
      best.nanoseconds =
          std::min(best.nanoseconds, run.GetAdjustedCPUTime() / run.counters.at("calls"));
      best.allocations = run.counters.at("allocations");
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  const Case cases[] = {
      {"double_vector_getitem", double_item},
      {"string_vector_getitem", string_item},
      {"grade_pt_vector_getitem + release", grade_items<1>},
      {"string_vector_AddRange of ten texts", add_texts},
      {"string_vector_InsertRange of ten, with room", insert_texts},
      {"string_vector_InsertRange of ten, growing", insert_texts_growing},
      {"grade_vector_InsertRange of three, with room", insert_grades},
      {"string_int_map_getitem", map_item},
      {"Grade_name", grade_name},
      {"insertRealProperty + removal", insert_property},
      {"walk 1,000 grades, per element", grade_items<1'000>},
      {"walk 1,000,000 grades, per element", grade_items<1'000'000>},
  };
  const Text libraries[] = {VDBSWIG_FILE, BY_HAND_FILE};
  Progress progress(std::size(libraries) * std::size(cases), repetitions(argc, argv));
  std::size_t registered = 0;
  for (const Text library : libraries) {
    using Callback = Handle (*)(Text) noexcept;
    reinterpret_cast<void (*)(Callback)>(
        caller::load_function(library, "SWIGRegisterStringCallback_vdbSwig"))(
        [](Text text) noexcept -> Handle { return const_cast<char*>(text); });
    for (const Case& each : cases) {
      benchmark::RegisterBenchmark((each.name + library).c_str(),
                                   [&progress, &each, library, index = registered++](State& state) {
                                     progress.run(index, state.max_iterations, each.name);
                                     each.run(state, library);
                                   });
    }
  }

  benchmark::Initialize(&argc, argv);
  Fastest fastest;
  benchmark::RunSpecifiedBenchmarks(&fastest);
  progress.end();

  std::printf("%-44s%12s%12s%8s%14s\n", "", "vdbSwig", "by hand", "ratio", "allocations");
  for (const auto& [name, run] : cases) {
    const Fastest::Figures& ours = fastest.figures[name + VDBSWIG_FILE];
    const Fastest::Figures& twin = fastest.figures[name + BY_HAND_FILE];
    std::printf("%-44s%9.2f ns%9.2f ns%8.2f%8.1f / %.1f\n", name.c_str(), ours.nanoseconds,
                twin.nanoseconds, ours.nanoseconds / twin.nanoseconds, ours.allocations,
                twin.allocations);
  }
}
