// How results go out. `Result<R>` serves a callee that returns `R`:
//
//   Result()       the export's local, made before any argument is tested
//   hold(value)    takes the callee's result, inside the translation
//   convert()      what the export returns, made after the translation
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "runtime/boundary.hpp"
#include "runtime/callbacks.hpp"
#include "runtime/kinds.hpp"
#include "runtime/library.hpp"
#include "runtime/ownership.hpp"

namespace binding {

/// Holds a value in a local that starts empty and is then assigned.
template <class T>
class LocalHolder {
 public:
  void hold(T&& value) { value_ = std::move(value); }
  T&& held() { return std::move(value_); }

 private:
  T value_{};
};

/// Holds a heap copy of a value whose class cannot start empty.
template <class T>
class SwigValueWrapper {
 public:
  void hold(const T& value) { copy_ = make<T>(value); }
  const T& held() const { return *copy_; }

 private:
  Owned<T> copy_;
};

/// Holds the address of what a reference refers to.
template <class T>
class ReferenceHolder {
 public:
  void hold(T& referent) { referent_ = &referent; }
  T& held() const { return *referent_; }

 private:
  T* referent_ = nullptr;
};

template <class R>
using Holder = std::conditional_t<
    std::is_reference_v<R>, ReferenceHolder<std::remove_reference_t<R>>,
    std::conditional_t<std::is_default_constructible_v<R>, LocalHolder<R>, SwigValueWrapper<R>>>;

/// An object by value: a new copy that the caller owns.
template <class R>
struct Result : Holder<R> {
  static_assert(Object<R>, "this type has no way across the boundary");
  auto convert() { return hand_over(make<R>(this->held())); }
};

/// An object by reference: a view, valid while the object stays in place. The view of a shared
/// class is a new cell that owns nothing, and the caller frees it; any other is just the address.
template <Object T>
struct Result<T&> : Holder<T&> {
  auto convert() {
    // Handles know no `const`.
    auto* object = const_cast<std::remove_const_t<T>*>(&this->held());
    if constexpr (SharedClass<T>) {
      return new std::shared_ptr<std::remove_const_t<T>>(object, SWIG_null_deleter{});
    } else {
      return object;
    }
  }
};

/// A new object: the caller's from now on.
template <class T>
struct Result<Owned<T>> : Holder<Owned<T>> {
  auto convert() { return hand_over(this->held()); }
};

/// A shared pointer: a new cell with a reference of its own, or null if there is no object.
template <class R>
requires SharedPointer<std::remove_cvref_t<R>>
struct Result<R> : Holder<R> {
  auto convert() { return this->held() ? new std::remove_cvref_t<R>(this->held()) : nullptr; }
};

/// A text: what the string callback makes of it, up to its first NUL.
template <class R>
requires std::same_as<std::remove_cvref_t<R>, std::string>
struct Result<R> : Holder<R> {
  ManagedText convert() {
    const auto callback = SWIG_csharp_string_callback;
    return callback ? callback(this->held().c_str()) : nullptr;
  }
};

template <Scalar R>
struct Result<R> : Holder<R> {
  auto convert() { return static_cast<typename Plain<std::remove_cvref_t<R>>::type>(this->held()); }
};

template <>
struct Result<void> {
  void convert() {}
};

/// The type that an export returns for a result `R`. Its zero value is the failure value.
template <class R>
using Returned = decltype(std::declval<Result<R>&>().convert());

}  // namespace binding
