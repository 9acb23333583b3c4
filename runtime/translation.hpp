// From a C++ failure to one pending .NET exception.
#pragma once

#include "runtime/boundary.hpp"
#include "runtime/compiler.hpp"

namespace binding {

/// Which catch clauses stand around a piece of work.
enum class Translation {
  none,      ///< Every failure is an ApplicationException.
  standard,  ///< The class of the standard exception chooses the .NET exception.
  index,     ///< As `standard`, but the text of `std::out_of_range` names a bad parameter.
  range,     ///< As `index`, and `std::invalid_argument` is an ArgumentException.
};

/// Reports the exception in flight. Call it only from a catch clause.
VDB_COLD void SWIG_CSharpException(Translation translation) noexcept;

/// Reports an ArgumentNullException.
VDB_COLD void report_null(Text message) noexcept;

// The containers' own checks fail through these.
[[noreturn]] VDB_COLD void throw_out_of_range(Text what);
[[noreturn]] VDB_COLD void throw_invalid_argument(Text what);

}  // namespace binding
