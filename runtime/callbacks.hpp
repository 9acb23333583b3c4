// The caller's callbacks: the only state that outlives a call. They are registered before any other
// export runs and only read afterwards, so nothing here is synchronised.
#pragma once

#include <cstdint>

#include "runtime/boundary.hpp"
#include "runtime/compiler.hpp"

namespace binding {

enum SWIG_CSharpExceptionCodes : std::int32_t {
  SWIG_CSharpApplicationException,
  SWIG_CSharpArithmeticException,
  SWIG_CSharpDivideByZeroException,
  SWIG_CSharpIndexOutOfRangeException,
  SWIG_CSharpInvalidCastException,
  SWIG_CSharpInvalidOperationException,
  SWIG_CSharpIOException,
  SWIG_CSharpNullReferenceException,
  SWIG_CSharpOutOfMemoryException,
  SWIG_CSharpOverflowException,
  SWIG_CSharpSystemException,
};

enum SWIG_CSharpExceptionArgumentCodes : std::int32_t {
  SWIG_CSharpArgumentException,
  SWIG_CSharpArgumentNullException,
  SWIG_CSharpArgumentOutOfRangeException,
};

// A callback must return, never throw, and must copy what it keeps: its texts die when it does. The
// types say that it cannot throw, so that an export can end by jumping to the string callback.
using SWIG_CSharpExceptionCallback_t = void (*)(Text message) noexcept;
using SWIG_CSharpExceptionArgumentCallback_t = void (*)(Text message, Text parameter) noexcept;
using SWIG_CSharpStringHelperCallback = ManagedText (*)(Text text) noexcept;

extern VDB_INTERNAL SWIG_CSharpStringHelperCallback SWIG_csharp_string_callback;

// These leave an exception pending on the caller's side and return. An empty slot is not called.
VDB_COLD void SWIG_CSharpSetPendingException(SWIG_CSharpExceptionCodes code, Text message) noexcept;
VDB_COLD void SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpExceptionArgumentCodes code,
                                                     Text message, Text parameter) noexcept;

}  // namespace binding
