// The call frame on which every export rests. An export names its callee (a function, a member or a
// lambda) and passes on what it received; the callee's own signature picks every conversion.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "runtime/arguments.hpp"
#include "runtime/boundary.hpp"
#include "runtime/compiler.hpp"
#include "runtime/later.hpp"
#include "runtime/library.hpp"
#include "runtime/ownership.hpp"
#include "runtime/results.hpp"
#include "runtime/signature.hpp"
#include "runtime/translation.hpp"

namespace binding {
namespace frame {

/// Whether an argument passes its null test. If not, that has been reported.
template <class Param>
VDB_INLINE bool accept([[maybe_unused]] Passed<Param> value) {
  if constexpr (requires { Argument<Param>::is_null(value); }) {
    if (Argument<Param>::is_null(value)) {
      report_null(Argument<Param>::null_message.text);
      return false;
    }
  }
  return true;
}

/// The callee's call, with the export's locals for its parameters.
template <class R, class Callee, class... Arguments>
struct Call {
  VDB_INLINE R operator()() const { return with(std::index_sequence_for<Arguments...>()); }

  template <std::size_t... index>
  VDB_INLINE R with(std::index_sequence<index...> /*of the parameters*/) const {
    return callee(std::get<index>(arguments).get()...);
  }

  const Callee& callee;
  const std::tuple<Arguments...>& arguments;
};

/// The call, with its translation in force, and then the result's conversion.
template <Translation translation, class R, class Callee, class... Arguments>
VDB_INLINE void complete(Translation& in_force, Holder<R>& holder, Outgoing<R>& outgoing,
                         const Callee& callee, const std::tuple<Arguments...>& arguments) {
  const Call<R, Callee, Arguments...> call{callee, arguments};
  in_force = translation;
  if constexpr (std::is_void_v<R>) {
    call();
  } else if constexpr (requires { outgoing.make(call); }) {
    outgoing.make(call);  // a text by value, made where it waits for the string callback
  } else if constexpr (std::is_same_v<Holder<R>, NoHolder>) {
    R result = call();
    in_force = Translation::none;
    outgoing.take(std::forward<R>(result));
  } else {
    holder.hold(call());
    in_force = Translation::none;
    outgoing.take(holder.held());
  }
}

/// One export, from first to last. Whatever fails, there is one report and the failure value, and
/// nothing is handed over.
template <Translation translation, class R, class... Params, class Callee, class... Values>
VDB_INLINE Returned<R> run(Signature<R, Params...> /*of the callee*/, bool object_missing,
                           Callee callee, Values... values) noexcept {
  static_assert((std::is_same_v<Values, Passed<Params>> && ...),
                "the export's parameters do not match the callee's");
  static_assert(std::is_nothrow_default_constructible_v<Outgoing<R>>);

  // Made within the try, the arguments outlive it, since a text result may refer to one of them.
  Later<std::tuple<Argument<Params>...>> arguments;
  Outgoing<R> outgoing;
  Translation in_force = Translation::none;
  try {
    Holder<R> holder;
    if (!(accept<Params>(values) && ...)) return Returned<R>();
    if (object_missing) {
      report_null(missing_object.text);
      return Returned<R>();
    }
    complete<translation, R>(in_force, holder, outgoing, callee, arguments.make(values...));
  } catch (...) {
    SWIG_CSharpException(in_force);
    return Returned<R>();
  }
  return outgoing.deliver();  // a text goes to the string callback here, after the try
}

/// A callee together with the object that it is called on.
template <class Pointer, class Callee>
struct OnObject {
  template <class... Args>
  VDB_INLINE decltype(auto) operator()(Args&&... args) const {
    if constexpr (std::is_member_pointer_v<Callee>) {
      return std::invoke(callee, *object, args...);
    } else {
      return callee(*object, args...);  // through `std::invoke`, a function would not be inlined
    }
  }

  Pointer object;
  Callee callee;
};

}  // namespace frame

/// Calls a free function or a constructor.
template <Translation translation = Translation::standard, class Callee, class... Values>
VDB_INLINE auto call(Callee callee, Values... values) noexcept {
  return frame::run<translation>(decltype(signature_of(callee))(), false, callee, values...);
}

/// Calls a member of the object behind the handle `self`, or a function that takes that object
/// first. A missing object is reported, unless one of the other arguments is refused.
template <Translation translation = Translation::standard, class Self, class Callee,
          class... Values>
VDB_INLINE auto call_on(Self* self, Callee callee, Values... values) noexcept {
  auto* const object = object_of(self);
  return frame::run<translation>(
      decltype(without_object(signature_of(callee)))(), object == nullptr,
      frame::OnObject<decltype(object), Callee>{object, callee}, values...);
}

/// Reads or writes a data member, like `call_on`. But without an object nothing is tested, done or
/// reported, and the result is null.
template <class Self, class Callee, class... Values>
VDB_INLINE auto call_if_present(Self* self, Callee callee, Values... values) noexcept {
  using Boundary = decltype(call_on(self, callee, values...));
  return object_of(self) ? call_on<Translation::none>(self, callee, values...) : Boundary();
}

/// How a callee takes a `Text`. An export that drops a default argument calls through a lambda, so
/// that the default is the one in the library's declaration.
using String = const std::string&;

/// The callee of a `new_` export: `call(constructor<Class, std::string>, name)`.
template <class T, class... Params>
inline constexpr auto constructor = [](const Params&... params) { return make<T>(params...); };

/// Frees an object handle, or a shared handle with its one reference. Null is passed over.
template <class T>
void destroy(T* handle) noexcept {
  call([](T* object) { Delete()(object); }, handle);
}

/// A new handle of the base class that shares the object. Null stays null; an empty cell gives a
/// new empty cell.
template <SharedClass T>
Shared<SharedBase> upcast(Shared<T> handle) noexcept {
  if (!handle) return nullptr;
  return call<Translation::none>(constructor<std::shared_ptr<SharedBase>, std::shared_ptr<T>>,
                                 handle);
}

}  // namespace binding
