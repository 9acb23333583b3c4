// Times calls of the stand-in's store through the exports, as a .NET caller makes them, with 1,000,
// 10,000 and 100,000 stored rows, and shows how much each grows from one size to the next.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/standin/copies.hpp"
#include "tests/standin/server.hpp"
#include "tests/support/timing.hpp"

namespace {

using namespace caller;

constexpr int kSizes[] = {1'000, 10'000, 100'000};
constexpr int kLargeObjectBytesPerRow = 640;  // so 64 MB at the largest size

/// As many runs at each size but the last, whose runs take seconds, so that the fastest of them is
/// seldom one that the rest of the machine held up, and no size gains from having more.
int runs(int size) {
  return size < 100'000 ? 15 : 5;
}

/// Throws with what an export raised, if anything.
void check(const std::string& what) {
  const std::string report = raised();
  if (!report.empty()) throw std::runtime_error(what + ": " + report);
}

/// The first column of a statement; throws if it fails.
Texts run(const Server& server, const std::string& sql) {
  Texts found = server.query(sql);
  check(sql);
  return found;
}

/// A new model object of that name with a property, as stored objects have.
Owner made(const std::string& type, const std::string& name) {
  Owner object = create(type, name);
  invoke("MultiPropertySet_insertTextProperty", properties(object), "about", "class", type);
  return object;
}

struct Call {
  std::string name;
  std::function<void()> run;
  std::function<void()> prepare = [] {};
  std::vector<double> seconds = {};
};

/// On a terminal, which call of how many runs, on one line that is cleared at the end.
class Progress {
 public:
  explicit Progress(std::size_t total) : total_(total), shown_(isatty(STDOUT_FILENO) == 1) {}
  void next(const std::string& what) {
    if (!shown_) return;
    std::printf("\r\033[K[%zu/%zu] %s", ++done_, total_, what.c_str());
    std::fflush(stdout);
  }
  void end() const {
    if (shown_) std::printf("\r\033[K");
  }

 private:
  std::size_t total_;
  std::size_t done_ = 0;
  bool shown_;
};

std::string milliseconds(double seconds) {
  const double ms = seconds * 1e3;
  char text[32];
  std::snprintf(text, sizeof text, ms < 10 ? "%.2f ms" : ms < 100 ? "%.1f ms" : "%.0f ms", ms);
  return text;
}

void measure() {
  // The server's folder goes into the build's, where nobody else may write.
  const std::filesystem::path folder = VDB_BENCH_FOLDER;
  std::filesystem::create_directories(folder);
  setenv("TMPDIR", folder.c_str(), 1);
  register_callbacks();
  const Server server("store");
  server.start();

  // A grade with tests, each linked to one standard test; and grades of one supplier, all held
  // by one hardware.
  const Owner db = server.connect("TQDB", "tests");
  check("connecting");
  const int owner = invoke<int>("TQDB_insertGrade", db, made("Grade", "owner"));
  const Owner pull = made("Test", "pull 0");
  const Owner tension = made("StandardTest", "tension");
  invoke("StandardTest_associatedSpecimenGeometry__SWIG_0", tension,
         made("SpecimenGeometry", "bar"));
  invoke("Test_associatedStandardTest__SWIG_0", pull, tension);
  const int test = invoke<int>("TQDB_insertTest__SWIG_0", db, pull, owner);
  check("storing a test");

  const Owner grades = server.connect("TQDB", "grades");
  const Owner kpdb = server.connect("KPDB", "grades");
  const Owner press = made("Hardware", "press");
  const Owner first = made("Grade", "grade 0");
  invoke("Grade_associatedSupplier__SWIG_0", first, made("Supplier", "works"));
  invoke("Hardware_associatedGrade__SWIG_0", press, first);
  invoke<int>("KPDB_insertHardware", kpdb, press);
  check("storing hardware");
  const int grade = invoke<int>("TQDB_component_id_from_Tradename", grades, "grade 0");
  const std::string hardware =
      run(server, "SELECT id FROM grades.objects WHERE kind = 'hardware'").at(0);

  const Owner extra = made("Test", "extra");
  const Owner lone = made("Grade", "lone");
  std::string content;
  int object = 0;
  const auto forget_object = [&] {
    if (object != 0) run(server, "SELECT lo_unlink(" + std::to_string(object) + ")");
    object = 0;
  };
  std::vector<Call> calls = {
      {"selectGrade of a grade with that many tests",
       [&] { own("Grade", "TQDB_selectGrade__SWIG_1", db, "owner"); }},
      {"selectAllTests of that grade",
       [&] { own("long_vector", "TQDB_selectAllTests", db, "owner"); }},
      {"insertTest of one more test under it",
       [&] { invoke<int>("TQDB_insertTest__SWIG_0", db, extra, owner); }},
      {"deleteGrade of a lone grade beside it", [&] { invoke("TQDB_deleteGrade", db, lone); },
       [&] { invoke<int>("TQDB_insertGrade", db, lone); }},
      {"selectAllGrades of as many, one supplier",
       [&] { own("grade_pt_vector", "TQDB_selectAllGrades__SWIG_0", grades, 1U); }},
      {"selectAllGrades of them without links",
       [&] { own("grade_pt_vector", "TQDB_selectAllGrades__SWIG_0", grades, 0U); }},
      {"selectHardware that holds them all",
       [&] { own("Hardware", "KPDB_selectHardware", kpdb, "press"); }},
      {"deleteHardwareGradeAssociation of one",
       [&] { number("KPDB_deleteHardwareGradeAssociation", kpdb, press, "grade 1"); },
       [&] {
         run(server, "INSERT INTO grades.links (owner, target) SELECT " + hardware +
                         ", id FROM grades.objects WHERE kind = 'grade' AND name = 'grade 1' "
                         "AND NOT EXISTS (SELECT FROM grades.links WHERE owner = " +
                         hardware + " AND target = id)");
       }},
      {"writeLargeObject of 640 bytes a row",
       [&] { object = invoke<int>("PSQL_writeLargeObject__SWIG_1", db, content); }, forget_object},
      {"readLargeObject of it",
       [&] {
         if (text("PSQL_readLargeObject", db, object).size() != content.size()) {
           throw std::runtime_error("the large object reads back with another size");
         }
       }},
  };

  std::size_t rounds = 0;
  for (const int size : kSizes) rounds += static_cast<std::size_t>(runs(size));
  Progress progress(rounds);
  int stored = 1;  // of each: the test and the grade above
  for (const int size : kSizes) {
    run(server, copies("tests", test, "pull ", stored, size - stored, owner));
    run(server, copies("grades", grade, "grade ", stored, size - stored, std::stoi(hardware)));
    stored = size;
    content.assign(static_cast<std::size_t>(size) * kLargeObjectBytesPerRow, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
    // As autovacuum would have, before any call, and with nothing of it left for the server to do
    // while the calls run.
    run(server, "VACUUM ANALYZE");
    run(server, "CHECKPOINT");
    // Round after round of every call, so that a spell in which the machine is busy slows a run of
    // each, not every run of one.
    for (Call& call : calls) call.seconds.push_back(std::numeric_limits<double>::infinity());
    for (int round = 0; round < runs(size); ++round) {
      progress.next("round " + std::to_string(round + 1) + " at " + std::to_string(size));
      for (Call& call : calls) {
        const double seconds = fastest(
            1,
            [&] {
              call.run();
              check(call.name);
            },
            call.prepare);
        call.seconds.back() = std::min(call.seconds.back(), seconds);
      }
    }
    forget_object();
  }
  progress.end();

  std::printf("%-44s%12s%12s%7s%12s\n", "", "1,000", "10,000", "", "100,000");
  for (const Call& call : calls) {
    std::printf("%-44s%12s", call.name.c_str(), milliseconds(call.seconds[0]).c_str());
    for (std::size_t i = 1; i < call.seconds.size(); ++i) {
      std::printf("%12s%6.1fx", milliseconds(call.seconds[i]).c_str(),
                  call.seconds[i] / call.seconds[i - 1]);
    }
    std::printf("\n");
  }
}

}  // namespace

int main() {
  try {
    measure();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "\n%s\n", error.what());
    return 1;
  }
}
