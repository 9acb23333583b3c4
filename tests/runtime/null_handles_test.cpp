#include <fstream>
#include <regex>

#include "tests/support/caller.hpp"

namespace caller {
namespace {

using NullHandles = ExportTest;

// In the 64-bit calling conventions a function ignores arguments beyond its own, so one call with
// enough zeros fits every export.
TEST_F(NullHandles, EveryMemberAndDestructorSurvivesThem) {
  const std::regex has_object("CSharp_VDB_((?!new_)[A-Za-z]+_[A-Za-z](?!.*Repeat).*)");
  const std::regex null_has_a_meaning(
      "delete_.*|.*(Upcast|destroy_iterator|inclusion_proportions_.et)|MultiPropertySet_range");
  const std::regex one_null_report(R"(ArgumentNull\([^()]*null[^()]*, null\))");

  std::ifstream names(EXPORTED_NAMES_FILE);
  int called = 0;
  for (std::string line; names >> line;) {
    std::smatch match;
    if (!std::regex_match(line, match, has_object)) continue;
    const std::string name = match[1];
    const Handle zero = nullptr;
    invoke(name, zero, zero, zero, zero, zero, zero, zero, zero);
    ++called;

    const std::string report = raised();
    if (std::regex_match(name, null_has_a_meaning)) {
      EXPECT_EQ(report, "") << name;
    } else {
      EXPECT_TRUE(std::regex_match(report, one_null_report)) << name << ": " << report;
    }
  }
  EXPECT_GT(called, 600);
}

}  // namespace
}  // namespace caller
