// Reads the result and parameter types of a callee. `signature_of` is only ever used in `decltype`.
#pragma once

#include <type_traits>

namespace binding {

template <class R, class... Params>
struct Signature {};

template <class R, class... Params>
Signature<R, Params...> signature_of_pointer(R (*)(Params...));

/// Of a function, or of a lambda that captures nothing.
template <class Function>
auto signature_of(Function function) -> decltype(signature_of_pointer(+function));

/// Of a member function, with its object as the first parameter.
template <class R, class Class, class... Params>
Signature<R, Class&, Params...> signature_of(R (Class::*)(Params...));
template <class R, class Class, class... Params>
Signature<R, const Class&, Params...> signature_of(R (Class::*)(Params...) const);

/// Of a data member, which is read in place.
template <class T, class Class>
requires std::is_object_v<T>
auto signature_of(T Class::*) -> Signature<T&, Class&>;

/// What is left for the arguments, when the first parameter is the object.
template <class R, class Self, class... Params>
Signature<R, Params...> without_object(Signature<R, Self&, Params...>);

template <class... Params>
struct Overload {
  template <class R, class Class>
  constexpr auto operator()(R (Class::*member)(Params...)) const {
    return member;
  }
  template <class R, class Class>
  constexpr auto operator()(R (Class::*member)(Params...) const) const {
    return member;
  }
};

/// Picks a member from an overload set by its parameters: `overload<const int&>(&Class::member)`.
template <class... Params>
inline constexpr Overload<Params...> overload;

}  // namespace binding
