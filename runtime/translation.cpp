#include "runtime/translation.hpp"

#include <stdexcept>
#include <typeinfo>

#include "runtime/callbacks.hpp"

namespace binding {
namespace {

/// The inner clauses of the index and range translations, through which the containers' own
/// checks fail. They come before the standard clauses, so that an exception with two standard
/// bases is taken by these first. Returns whether one of them took it.
bool report_check(Translation translation) {
  try {
    throw;
  } catch (const std::out_of_range& error) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentOutOfRangeException, nullptr,
                                           error.what());
    return true;
  } catch (const std::invalid_argument& error) {
    if (translation != Translation::range) return false;
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentException, error.what(), "");
    return true;
  } catch (...) {
    return false;
  }
}

/// Handles the exceptions that have a .NET class of their own, and lets the others pass.
void report_by_class() {
  try {
    throw;
  } catch (const std::invalid_argument& error) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentOutOfRangeException, error.what(),
                                           nullptr);
  } catch (const std::domain_error& error) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentOutOfRangeException, error.what(),
                                           nullptr);
  } catch (const std::overflow_error& error) {
    SWIG_CSharpSetPendingException(SWIG_CSharpOverflowException, error.what());
  } catch (const std::out_of_range& error) {
    SWIG_CSharpSetPendingException(SWIG_CSharpIndexOutOfRangeException, error.what());
  } catch (const std::length_error& error) {
    SWIG_CSharpSetPendingException(SWIG_CSharpIndexOutOfRangeException, error.what());
  }
}

}  // namespace

void SWIG_CSharpException(Translation translation) noexcept {
  try {
    if (translation == Translation::none) throw;
    if (translation != Translation::standard && report_check(translation)) return;
    report_by_class();
  } catch (const std::runtime_error& error) {
    // This clause and the next keep the text of a class that has `std::exception` twice as a base.
    SWIG_CSharpSetPendingException(SWIG_CSharpApplicationException, error.what());
  } catch (const std::bad_cast& error) {
    SWIG_CSharpSetPendingException(SWIG_CSharpApplicationException, error.what());
  } catch (const std::exception& error) {
    SWIG_CSharpSetPendingException(SWIG_CSharpApplicationException, error.what());
  } catch (...) {
    SWIG_CSharpSetPendingException(SWIG_CSharpApplicationException, "Unknown exception");
  }
}

void report_null(Text message) noexcept {
  SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, message, nullptr);
}

void throw_out_of_range(Text what) {
  throw std::out_of_range(what);
}

void throw_invalid_argument(Text what) {
  throw std::invalid_argument(what);
}

}  // namespace binding
