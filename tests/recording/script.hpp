// The recording library is a `vdb` without a server. Its database members note how they were
// called, then throw or answer as the test has set.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "vdb/types.hpp"

namespace recording {

struct Script {
  /// Every call so far, as in `selectGrade('steel', true)`.
  std::string calls;
  /// If set, each call throws it.
  std::exception_ptr error;
  /// Every number in an answer. With 0, flags are false and pointers and containers are empty.
  std::uint64_t number = 0;
  /// Every text in an answer, and the name of every object.
  std::string text;
};

VDB_API Script& script();

}  // namespace recording
