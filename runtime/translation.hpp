// From a C++ failure to one pending .NET exception.
#pragma once

#include <type_traits>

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

/// Reports an ArgumentNullException, and gives the failure value `R()`. Defined for `void`,
/// `void*`, the 32-bit integers and `double`.
template <class R>
VDB_COLD R report_null_as(Text message) noexcept;

/// The same for an export that returns `R`: every pointer shares the `void*` one, so that the
/// export ends by a jump.
template <class R>
VDB_INLINE R refuse(Text message) noexcept {
  if constexpr (std::is_pointer_v<R>) {
    return static_cast<R>(report_null_as<void*>(message));
  } else {
    return report_null_as<R>(message);
  }
}

// The containers' own checks fail through these.
[[noreturn]] VDB_COLD void throw_out_of_range(Text what);
[[noreturn]] VDB_COLD void throw_invalid_argument(Text what);

}  // namespace binding
