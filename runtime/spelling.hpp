// How null-argument messages spell a type. All of it is put together at compile time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace binding {

/// A text that can be a template argument. `N` counts the final NUL.
template <std::size_t N>
struct Literal {
  char text[N]{};

  constexpr Literal() = default;
  constexpr Literal(const char (&source)[N]) { std::copy_n(source, N, text); }
};

template <std::size_t A, std::size_t B>
constexpr Literal<A + B - 1> operator+(const Literal<A>& left, const Literal<B>& right) {
  Literal<A + B - 1> sum;
  std::copy_n(right.text, B, std::copy_n(left.text, A - 1, sum.text));
  return sum;
}

/// A type that has no spelling cannot be taken by reference: its message does not compile.
template <class T>
inline constexpr auto spelling = nullptr;

template <>
inline constexpr auto spelling<int> = Literal("int");
template <>
inline constexpr auto spelling<double> = Literal("double");
template <>
inline constexpr auto spelling<std::string> = Literal("std::string");
template <>
inline constexpr auto spelling<std::ostream> = Literal("std::ostream");

template <class T>
inline constexpr auto spelling<std::shared_ptr<T>> = Literal("std::shared_ptr< ") + spelling<T> +
                                                     Literal(" >");

template <class T>
inline constexpr auto spelling<std::vector<T>> = Literal("std::vector< ") + spelling<T> +
                                                 Literal(" >");

template <class T>
inline constexpr auto spelling<std::map<std::string, T>> =
    Literal("std::map< std::string,") + spelling<T> + Literal(" >");

}  // namespace binding
