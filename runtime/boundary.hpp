// The plain values that cross between .NET and the exports. Beside these aliases there are
// `double` and `T*`, the object handle or member view of a `T`.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace binding {

/// An `int`, an enumeration or the library's `long`.
using Int = std::int32_t;

/// A `bool`. Coming in, anything but 0 is true; going out, it is 0 or 1.
using Flag = std::uint32_t;

/// The low 32 bits of a `size_t`.
using Size = std::uint32_t;

/// A text coming in: NUL-terminated bytes, in whatever encoding the caller uses.
using Text = const char*;

/// A text going out: whatever the caller's string callback made of it.
using ManagedText = void*;

/// A shared handle: a heap cell that holds one reference to a `T`. A null handle and an empty cell
/// both stand for no object.
template <class T>
using Shared = std::shared_ptr<T>*;

/// A vector of shared pointers: the container behind a `..._pt_vector` handle.
template <class T>
using Pointers = std::vector<std::shared_ptr<T>>;

}  // namespace binding
