// The kinds of C++ type that cross the boundary, each in a way of its own.
#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>

#include "runtime/boundary.hpp"

namespace binding {

/// `T`, by value or by constant reference: the two forms in which a value is read.
template <class Form, class T>
concept Reads = std::same_as<std::remove_const_t<Form>, T> || std::same_as<Form, const T&>;

template <class T>
concept Number = std::is_arithmetic_v<T> || std::is_enum_v<T>;

/// A number that is only read. An `int&` is not one: it crosses as an address.
template <class Form>
concept Scalar = Number<std::remove_cvref_t<Form>> && Reads<Form, std::remove_cvref_t<Form>>;

template <class T>
concept SharedPointer = std::same_as<T, std::shared_ptr<typename T::element_type>>;

/// A type that crosses as a handle, rather than as its content.
template <class T>
concept Object = std::is_class_v<T> && !std::same_as<std::remove_const_t<T>, std::string> &&
                 !SharedPointer<std::remove_const_t<T>>;

/// What a number crosses as.
template <Number T>
struct Plain {
  static_assert(sizeof(T) <= sizeof(Int) && !std::is_floating_point_v<T>);
  using type = Int;
};
template <>
struct Plain<bool> {
  using type = Flag;
};
template <>
struct Plain<std::size_t> {
  using type = Size;
};
template <>
struct Plain<double> {
  using type = double;
};

}  // namespace binding
