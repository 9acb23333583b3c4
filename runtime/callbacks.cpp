#include "runtime/callbacks.hpp"

namespace binding {
namespace {

struct SWIG_CSharpException_t {
  SWIG_CSharpExceptionCodes code;
  SWIG_CSharpExceptionCallback_t callback;
};

struct SWIG_CSharpExceptionArgument_t {
  SWIG_CSharpExceptionArgumentCodes code;
  SWIG_CSharpExceptionArgumentCallback_t callback;
};

constinit SWIG_CSharpException_t SWIG_csharp_exceptions[] = {
    {SWIG_CSharpApplicationException, nullptr},  {SWIG_CSharpArithmeticException, nullptr},
    {SWIG_CSharpDivideByZeroException, nullptr}, {SWIG_CSharpIndexOutOfRangeException, nullptr},
    {SWIG_CSharpInvalidCastException, nullptr},  {SWIG_CSharpInvalidOperationException, nullptr},
    {SWIG_CSharpIOException, nullptr},           {SWIG_CSharpNullReferenceException, nullptr},
    {SWIG_CSharpOutOfMemoryException, nullptr},  {SWIG_CSharpOverflowException, nullptr},
    {SWIG_CSharpSystemException, nullptr},
};

constinit SWIG_CSharpExceptionArgument_t SWIG_csharp_exceptions_argument[] = {
    {SWIG_CSharpArgumentException, nullptr},
    {SWIG_CSharpArgumentNullException, nullptr},
    {SWIG_CSharpArgumentOutOfRangeException, nullptr},
};

}  // namespace

constinit SWIG_CSharpStringHelperCallback SWIG_csharp_string_callback = nullptr;

void SWIG_CSharpSetPendingException(SWIG_CSharpExceptionCodes code, Text message) noexcept {
  if (const auto callback = SWIG_csharp_exceptions[code].callback) callback(message);
}

void SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpExceptionArgumentCodes code, Text message,
                                            Text parameter) noexcept {
  if (const auto callback = SWIG_csharp_exceptions_argument[code].callback) {
    callback(message, parameter);
  }
}

VDB_EXPORT void SWIGRegisterExceptionCallbacks_vdbSwig(
    SWIG_CSharpExceptionCallback_t application, SWIG_CSharpExceptionCallback_t arithmetic,
    SWIG_CSharpExceptionCallback_t divide_by_zero,
    SWIG_CSharpExceptionCallback_t index_out_of_range, SWIG_CSharpExceptionCallback_t invalid_cast,
    SWIG_CSharpExceptionCallback_t invalid_operation, SWIG_CSharpExceptionCallback_t io,
    SWIG_CSharpExceptionCallback_t null_reference, SWIG_CSharpExceptionCallback_t out_of_memory,
    SWIG_CSharpExceptionCallback_t overflow, SWIG_CSharpExceptionCallback_t system) {
  SWIG_csharp_exceptions[SWIG_CSharpApplicationException].callback = application;
  SWIG_csharp_exceptions[SWIG_CSharpArithmeticException].callback = arithmetic;
  SWIG_csharp_exceptions[SWIG_CSharpDivideByZeroException].callback = divide_by_zero;
  SWIG_csharp_exceptions[SWIG_CSharpIndexOutOfRangeException].callback = index_out_of_range;
  SWIG_csharp_exceptions[SWIG_CSharpInvalidCastException].callback = invalid_cast;
  SWIG_csharp_exceptions[SWIG_CSharpInvalidOperationException].callback = invalid_operation;
  SWIG_csharp_exceptions[SWIG_CSharpIOException].callback = io;
  SWIG_csharp_exceptions[SWIG_CSharpNullReferenceException].callback = null_reference;
  SWIG_csharp_exceptions[SWIG_CSharpOutOfMemoryException].callback = out_of_memory;
  SWIG_csharp_exceptions[SWIG_CSharpOverflowException].callback = overflow;
  SWIG_csharp_exceptions[SWIG_CSharpSystemException].callback = system;
}

VDB_EXPORT void SWIGRegisterExceptionArgumentCallbacks_vdbSwig(
    SWIG_CSharpExceptionArgumentCallback_t argument,
    SWIG_CSharpExceptionArgumentCallback_t argument_null,
    SWIG_CSharpExceptionArgumentCallback_t argument_out_of_range) {
  SWIG_csharp_exceptions_argument[SWIG_CSharpArgumentException].callback = argument;
  SWIG_csharp_exceptions_argument[SWIG_CSharpArgumentNullException].callback = argument_null;
  SWIG_csharp_exceptions_argument[SWIG_CSharpArgumentOutOfRangeException].callback =
      argument_out_of_range;
}

VDB_EXPORT void SWIGRegisterStringCallback_vdbSwig(SWIG_CSharpStringHelperCallback callback) {
  SWIG_csharp_string_callback = callback;
}

}  // namespace binding
