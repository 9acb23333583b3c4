// How arguments come in. `Argument<Param>` serves a parameter that the callee declares as `Param`:
//
//   Boundary          the type that the export receives
//   is_null(value)    whether to refuse it, with `null_message`; absent where every value passes
//   Argument(value)   the export's local, made before the translation
//   get()             what the callee receives
#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "runtime/boundary.hpp"
#include "runtime/kinds.hpp"
#include "runtime/library.hpp"
#include "runtime/spelling.hpp"

namespace binding {

/// The object behind a handle, or null.
template <class T>
T* object_of(T* handle) {
  return handle;
}

template <class T>
T* object_of(Shared<T> handle) {
  return handle ? handle->get() : nullptr;
}

/// The message for a missing `T&`, where `name` spells `T` without its `const`.
template <class T, Literal name = spelling<std::remove_const_t<T>>>
constexpr auto null_reference_message() {
  constexpr auto declared = [] {
    if constexpr (std::is_const_v<T>) {
      return name + Literal(" const &");
    } else {
      return name + Literal(" &");
    }
  }();
  if constexpr (SharedClass<T>) {
    return declared + Literal(" reference is null");
  } else {
    return declared + Literal(" type is null");
  }
}

template <class Param>
class Argument;

/// A number, by value or as a reference to the export's own copy.
template <Scalar Param>
class Argument<Param> {
  using Value = std::remove_cvref_t<Param>;

 public:
  using Boundary = typename Plain<Value>::type;

  explicit Argument(Boundary value) : value_(static_cast<Value>(value)) {}
  const Value& get() const { return value_; }

 private:
  Value value_;
};

/// A text, copied byte for byte.
template <Reads<std::string> Param>
class Argument<Param> {
 public:
  using Boundary = Text;

  static bool is_null(Text text) { return text == nullptr; }
  static constexpr Literal null_message = "null string";

  explicit Argument(Text text) : text_(text) {}
  const std::string& get() const { return text_; }

 private:
  std::string text_;
};

/// A pointer that the callee takes as such: it passes untested.
template <class T>
class Argument<T*> {
 public:
  using Boundary = T*;

  explicit Argument(T* pointer) : pointer_(pointer) {}
  T* get() const { return pointer_; }

 private:
  T* pointer_;
};

/// The caller's own object, or an integer that the callee writes back.
template <class T>
requires Object<T> || std::same_as<T, int>
class Argument<T&> {
  using Class = std::remove_const_t<T>;

 public:
  using Boundary = std::conditional_t<SharedClass<Class>, Shared<Class>, Class*>;

  static bool is_null(Boundary handle) { return object_of(handle) == nullptr; }
  static constexpr auto null_message = null_reference_message<T>();

  explicit Argument(Boundary handle) : object_(object_of(handle)) {}
  T& get() const { return *object_; }

 private:
  T* object_;
};

/// A reference that the callee may keep. No object means an empty pointer.
template <class T>
class Argument<std::shared_ptr<T>> {
 public:
  using Boundary = Shared<std::remove_const_t<T>>;

  explicit Argument(Boundary handle) : pointer_(handle ? *handle : nullptr) {}
  const std::shared_ptr<T>& get() const { return pointer_; }

 private:
  std::shared_ptr<T> pointer_;
};

/// The caller's own cell, or an empty pointer for a null handle.
template <class T>
class Argument<const std::shared_ptr<T>&> {
 public:
  using Boundary = Shared<T>;

  explicit Argument(Boundary handle) : handle_(handle) {}
  const std::shared_ptr<T>& get() const { return handle_ ? *handle_ : empty_; }

 private:
  Boundary handle_;
  std::shared_ptr<T> empty_;
};

/// Declares a parameter `T&` that is refused, when missing, with `message`.
template <class T, Literal message>
struct Checked {
  T& value;
};

template <class T, Literal message>
class Argument<Checked<T, message>> : public Argument<T&> {
 public:
  static constexpr auto null_message = message;

  using Argument<T&>::Argument;
  Checked<T, message> get() const { return {Argument<T&>::get()}; }
};

/// Declares a parameter `T&` whose null message calls the type `name`.
template <class T, Literal name>
using Spelled = Checked<T, null_reference_message<T, name>()>;

/// What a member without its object reports.
inline constexpr Literal missing_object = "null object";

/// Declares a parameter `T&` that a member needs as much as its own object: without it, the member
/// is refused as if its object were missing.
template <class T>
using Needed = Checked<T, missing_object>;

/// The type that an export receives for a parameter `Param`.
template <class Param>
using Passed = typename Argument<Param>::Boundary;

}  // namespace binding
