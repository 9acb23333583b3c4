#include <atomic>
#include <latch>
#include <thread>

#include "tests/support/caller.hpp"
#include "vdb/vdb.hpp"

namespace caller {
namespace {

using Vantrel::VDB::Grade;
using Threads = ExportTest;

TEST_F(Threads, CopyUpcastAndReleaseHandlesAndTheObjectDiesOnce) {
  constexpr int kThreads = 8;
  // Looked up first: the loader's lock would make the threads take turns.
  void* const item = find_export("CSharp_VDB_grade_pt_vector_getitem");
  void* const upcast = find_export("CSharp_VDB_Grade_SWIGSmartPtrUpcast");
  void* const delete_grade = find_export("CSharp_VDB_delete_Grade");
  void* const delete_set = find_export("CSharp_VDB_delete_MultiPropertySet");

  std::atomic<int> deaths = 0;
  std::shared_ptr<Grade> grade(new Grade("shared"), [&](const Grade* dying) {
    ++deaths;
    delete dying;
  });
  Owner grades = own("grade_pt_vector", "grade_pt_vector_Repeat", &grade, 1);
  grade.reset();

  std::latch done_with_vector(kThreads);
  std::latch last_release(1);
  std::vector<std::jthread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, vector = grades.get()] {
      Handle set = nullptr;
      for (int round = 0; round < 20'000; ++round) {
        const auto copy = invoke_at<Handle>(item, vector, 0);
        invoke_at<void>(delete_set, std::exchange(set, invoke_at<Handle>(upcast, copy)));
        invoke_at<void>(delete_grade, copy);
      }
      done_with_vector.count_down();
      last_release.wait();
      invoke_at<void>(delete_set, set);
    });
  }
  done_with_vector.wait();
  grades.reset();
  EXPECT_EQ(deaths, 0);
  last_release.count_down();
  threads.clear();
  EXPECT_EQ(deaths, 1);
}

}  // namespace
}  // namespace caller
