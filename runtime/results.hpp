// How results go out. For a callee that returns `R`:
//
//   Result<R>::convert   makes of it what the export returns, after the translation
//   Holder<R>            keeps it until then; made before any argument is tested
//   Outgoing<R>          carries it past the end of the export's try, and delivers it
#pragma once

#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "runtime/boundary.hpp"
#include "runtime/callbacks.hpp"
#include "runtime/kinds.hpp"
#include "runtime/library.hpp"
#include "runtime/ownership.hpp"

namespace binding {

/// An object by value: a new copy that the caller owns.
template <class R>
struct Result {
  static_assert(Object<R>, "this type has no way across the boundary");
  static auto convert(const R& value) { return hand_over(make<R>(value)); }
};

/// An object by reference: a view, valid while the object stays in place. The view of a shared
/// class is a new cell that owns nothing, and the caller frees it; any other is just the address.
template <Object T>
struct Result<T&> {
  static auto convert(T& referent) {
    auto* const object = const_cast<std::remove_const_t<T>*>(&referent);  // handles know no const
    if constexpr (SharedClass<T>) {
      return new std::shared_ptr<std::remove_const_t<T>>(object, SWIG_null_deleter{});
    } else {
      return object;
    }
  }
};

/// A new object: the caller's from now on.
template <class T>
struct Result<Owned<T>> {
  static auto convert(Owned<T> object) { return hand_over(std::move(object)); }
};

/// A shared pointer: a new cell with a reference of its own, or null if there is no object.
template <class R>
requires SharedPointer<std::remove_cvref_t<R>>
struct Result<R> {
  static auto convert(R&& pointer) {
    return pointer ? new std::remove_cvref_t<R>(std::forward<R>(pointer)) : nullptr;
  }
};

/// A text: what the string callback makes of it, up to its first NUL.
template <class R>
requires std::same_as<std::remove_cvref_t<R>, std::string>
struct Result<R> {
  static ManagedText convert(const std::string& text) {
    const auto callback = SWIG_csharp_string_callback;
    return callback ? callback(text.c_str()) : nullptr;
  }
};

template <Scalar R>
struct Result<R> {
  static auto convert(R value) {
    return static_cast<typename Plain<std::remove_cvref_t<R>>::type>(value);
  }
};

template <class R>
struct ReturnedFor {
  using type = decltype(Result<R>::convert(std::declval<R>()));
};
template <>
struct ReturnedFor<void> {
  using type = void;
};

/// The type that an export returns for a result `R`. Its zero value is the failure value.
template <class R>
using Returned = typename ReturnedFor<R>::type;

/// Holds an object in a local that starts empty and is then assigned.
template <class T>
class LocalHolder {
 public:
  void hold(T&& value) { value_ = std::move(value); }
  const T& held() const { return value_; }

 private:
  T value_{};
};

/// Holds a heap copy of an object whose class cannot start empty.
template <class T>
class SwigValueWrapper {
 public:
  void hold(const T& value) { copy_ = make<T>(value); }
  const T& held() const { return *copy_; }

 private:
  Owned<T> copy_;
};

struct NoHolder {};

/// Only an object that will be copied is held. Any other result is converted where it stands.
template <class R>
using Holder = std::conditional_t<
    Object<R> && std::is_copy_constructible_v<R>,
    std::conditional_t<std::is_default_constructible_v<R>, LocalHolder<R>, SwigValueWrapper<R>>,
    NoHolder>;

/// What the export returns, converted where a failed allocation is still reported.
template <class R>
class Outgoing {
 public:
  template <class Value>
  void take(Value&& result) {
    returned_ = Result<R>::convert(std::forward<Value>(result));
  }
  Returned<R> deliver() const { return returned_; }

 private:
  Returned<R> returned_{};
};

template <>
class Outgoing<void> {
 public:
  void deliver() const {}
};

/// A text that the callee returned by value: made in the export's own local, and destroyed once the
/// string callback has returned. It is made as the last act of the export's try, so it exists if
/// and only if the export goes on to deliver it, and needs no flag, as `Later` does.
template <class R>
requires std::same_as<std::remove_const_t<R>, std::string>
class Outgoing<R> {
 public:
  Outgoing() noexcept {}  // the text is made later, in place
  Outgoing(const Outgoing&) = delete;
  Outgoing& operator=(const Outgoing&) = delete;
  ~Outgoing() {}  // `deliver` destroys the text

  /// Makes the text where it stays, straight from the call: no move.
  template <class Call>
  void make(const Call& call) {
    new (&text_) std::string(call());
  }
  ManagedText deliver() {
    const ManagedText delivered = Result<R>::convert(text_);
    text_.~basic_string();
    return delivered;
  }

 private:
  union {
    std::string text_;
  };
};

/// A text that the library holds, and that lives on after the call: the string callback reads it in
/// place, as the export's last act.
template <class R>
requires std::same_as<std::remove_cvref_t<R>, std::string> && std::is_reference_v<R>
class Outgoing<R> {
 public:
  void take(const std::string& text) noexcept { text_ = &text; }
  ManagedText deliver() const { return Result<R>::convert(*text_); }

 private:
  const std::string* text_ = nullptr;
};

}  // namespace binding
