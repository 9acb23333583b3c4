// The members of every vector family. All checks come before any change.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "containers/container.hpp"
#include "runtime/call.hpp"

namespace binding {

template <class T>
class VectorMembers {
 public:
  using Vector = std::vector<T>;

  static Owned<Vector> with_capacity(int capacity) {
    if (capacity < 0) throw_out_of_range("capacity");
    auto vector = make<Vector>();
    vector->reserve(static_cast<std::size_t>(capacity));
    return vector;
  }

  static Owned<Vector> repeat(const T& value, int count) {
    if (count < 0) throw_out_of_range("count");
    return make<Vector>(static_cast<std::size_t>(count), value);
  }

  static std::size_t capacity(const Vector& vector) { return vector.capacity(); }
  static void reserve(Vector& vector, std::size_t capacity) { vector.reserve(capacity); }

  static const T& item(Vector& vector, int index) { return *element(vector, index); }
  static T item_copy(Vector& vector, int index) { return *element(vector, index); }
  static void set_item(Vector& vector, int index, const T& value) {
    *element(vector, index) = value;
  }

  static void add(Vector& vector, const T& value) { vector.push_back(value); }
  static void insert(Vector& vector, int index, const T& value) {
    vector.insert(gap(vector, index), value);
  }
  static void remove_at(Vector& vector, int index) { vector.erase(element(vector, index)); }

  static void add_range(Vector& vector, const Vector& values) {
    insert_copies(vector, vector.end(), values);
  }
  static void insert_range(Vector& vector, int index, const Vector& values) {
    insert_copies(vector, gap(vector, index), values);
  }

  /// Assigns the values in order. A failed assignment leaves the targets before it set, those after
  /// it as they were, and every other element untouched: this one does not undo what it did.
  static void set_range(Vector& vector, int index, const Vector& values) {
    if (index < 0 || static_cast<std::size_t>(index) + values.size() > vector.size()) {
      throw_out_of_range("index");
    }
    auto target = vector.begin() + index;
    for (const T& value : values) *target++ = value;  // `std::copy` forbids a range onto itself
  }

  static Owned<Vector> get_range(Vector& vector, int index, int count) {
    const auto [first, last] = slice(vector, index, count);
    return make<Vector>(first, last);
  }
  static void remove_range(Vector& vector, int index, int count) {
    const auto [first, last] = slice(vector, index, count);
    vector.erase(first, last);
  }
  static void reverse_range(Vector& vector, int index, int count) {
    const auto [first, last] = slice(vector, index, count);
    std::reverse(first, last);
  }
  static void reverse(Vector& vector) { std::reverse(vector.begin(), vector.end()); }

  // Only the vectors of texts and numbers export the searches.

  static bool contains(const Vector& vector, const T& value) {
    return std::find(vector.begin(), vector.end(), value) != vector.end();
  }
  static int index_of(const Vector& vector, const T& value) {
    const auto found = std::find(vector.begin(), vector.end(), value);
    return found == vector.end() ? -1 : static_cast<int>(found - vector.begin());
  }
  static int last_index_of(const Vector& vector, const T& value) {
    return static_cast<int>(vector.rend() - std::find(vector.rbegin(), vector.rend(), value) - 1);
  }
  static bool remove(Vector& vector, const T& value) {
    const auto found = std::find(vector.begin(), vector.end(), value);
    if (found == vector.end()) return false;
    vector.erase(found);
    return true;
  }

 private:
  using Position = typename Vector::iterator;

  struct Slice {
    Position first;
    Position last;
  };

  /// The size as the caller's signed 32-bit indices see it.
  static int length(const Vector& vector) { return static_cast<int>(vector.size()); }

  static Position element(Vector& vector, int index) {
    if (index < 0 || index >= length(vector)) throw_out_of_range("index");
    return vector.begin() + index;
  }

  /// The place before an element, or the end.
  static Position gap(Vector& vector, int index) {
    if (index < 0 || index > length(vector)) throw_out_of_range("index");
    return vector.begin() + index;
  }

  static Slice slice(Vector& vector, int index, int count) {
    if (index < 0) throw_out_of_range("index");
    if (count < 0) throw_out_of_range("count");
    if (std::int64_t{index} + count > length(vector)) throw_invalid_argument("invalid range");
    return {vector.begin() + index, vector.begin() + index + count};
  }

  /// The standard insertion moves elements before it copies the values: with room, it moves the
  /// later elements up and then copies over them; growing, it moves the elements into the new
  /// storage and then copies the values there. A copy that failed then would lose elements or leave
  /// them twice. Here a failed copy leaves the vector as it was, its capacity and its storage too:
  /// where a move could fail, every copy exists before an element moves; where none can, the moves
  /// are undone. The values may be the vector itself. Only growth builds new storage: with room,
  /// the elements stay where they are, and so does whatever points at those before the insertion
  /// point. Each element moves once, as in the standard insertion.
  static void insert_copies(Vector& vector, Position position, const Vector& values) {
    if (values.empty()) return;
    if (values.size() > vector.capacity() - vector.size()) {
      rebuild(vector, position, values, grown_capacity(vector, values.size()));
    } else {
      insert_in_room(vector, static_cast<std::size_t>(position - vector.begin()), values);
    }
  }

  /// The storage stays where it is, and so do the values, which may be the vector itself.
  static void insert_in_room(Vector& vector, std::size_t index, const Vector& values) {
    if constexpr (kMovesAcross) {
      insert_moving_first(vector, index, values);
    } else {
      // The copies are made at the end, then move into place unless they were appended.
      const std::size_t later = vector.size() - index;
      const std::size_t count = values.size();  // before it grows, if it is the vector
      append_copies(vector, values.data(), values.data() + count);
      move_in_front(vector.data() + index, later, count);
    }
  }

  /// Where no move can fail: the standard insertion, undone if a copy fails. The copies that go
  /// past the places of the later elements are made first, at the end; then the later elements move
  /// up, each once, the last of them into the room, and the other copies are assigned to the places
  /// that they left. A failed copy moves them back, which cannot fail either, so the vector is as
  /// it was.
  static void insert_moving_first(Vector& vector, std::size_t index, const Vector& values) {
    const std::size_t size = vector.size();
    const std::size_t count = values.size();
    const std::size_t assigned = std::min(size - index, count);  // to the places of later elements
    T* const data = vector.data();
    const T* const source = values.data();
    append_copies(vector, source + assigned, source + count);
    for (T* later = data + size - assigned; later != data + size; ++later) {
      vector.push_back(std::move(*later));
    }
    std::move_backward(data + index, data + size - assigned, data + size - assigned + count);
    // A value of the vector itself that stood at `index` or after it now stands `count` further on.
    const T* const moved = &values == &vector ? data + count : source;
    try {
      std::size_t i = 0;
      for (; i < std::min(index, assigned); ++i) data[index + i] = source[i];
      for (; i < assigned; ++i) data[index + i] = moved[i];
    } catch (...) {
      std::move(data + index + count, data + size + count, data + index);
      while (vector.size() > size) vector.pop_back();
      throw;
    }
  }

  /// Appends copies of the elements from `first` to `last`, or none if one fails.
  static void append_copies(Vector& vector, const T* first, const T* last) {
    const std::size_t size = vector.size();
    try {
      for (; first != last; ++first) vector.push_back(*first);
    } catch (...) {
      while (vector.size() > size) vector.pop_back();
      throw;
    }
  }

  /// Where a move could fail, once the copies exist. Of the `later` elements at `first` and the
  /// `count` after them, moves those `count` to the front and the `later` up behind them, each
  /// element by one move assignment into its new place. This is a rotation by cycles of places:
  /// each begins by moving one of the `count` aside, moves into every place the element that
  /// belongs there, and ends by moving the one aside into the last place that it frees. (A rotation
  /// by swaps would take three moves and a destruction for each element, of a class without a swap
  /// of its own.)
  ///
  /// A move that throws, as none of the stand-in's do, stops the rotation. Each place then holds
  /// the element that stood there before or the one that belongs there, but the place that the
  /// failed move was to fill, and the element that it moved from, hold what that move left, and the
  /// element moved aside is destroyed. So every element and every copy is there once, but for the
  /// copy moved aside and the two of the failed move.
  static void move_in_front(T* first, std::size_t later, std::size_t count) {
    if (later == 0) return;
    const std::size_t cycles = std::gcd(later + count, count);
    for (std::size_t start = later; start < later + cycles; ++start) {
      T aside(std::move(first[start]));
      std::size_t place = start;
      for (;;) {
        // The element that belongs in `place` stands `count` places before it, round the circle.
        for (; place >= count; place -= count) first[place] = std::move(first[place - count]);
        if (place + later == start) break;
        first[place] = std::move(first[place + later]);
        place += later;
      }
      first[place] = std::move(aside);
    }
  }

  /// Builds new storage of `capacity`, then swaps it in. Where a move could fail, the elements are
  /// copied across, and the vector stays as it was until the swap. Where none can, as in the
  /// standard insertion, the elements before the insertion point move across first, and back if a
  /// copy fails, which cannot fail either.
  static void rebuild(Vector& vector, Position position, const Vector& values,
                      std::size_t capacity) {
    Vector built;
    built.reserve(capacity);
    if constexpr (kMovesAcross) {
      append(built, std::make_move_iterator(vector.begin()), std::make_move_iterator(position));
      try {
        if (&values == &vector) {
          // The values before the insertion point have moved, and are copied where they stand.
          for (std::size_t i = 0, moved = built.size(); i < moved; ++i) built.push_back(built[i]);
          append(built, position, vector.end());
        } else {
          append(built, values.begin(), values.end());
        }
      } catch (...) {
        std::move(built.begin(), built.begin() + (position - vector.begin()), vector.begin());
        throw;
      }
    } else {
      append(built, vector.begin(), position);
      append(built, values.begin(), values.end());
    }
    append(built, relocated(position), relocated(vector.end()));
    vector.swap(built);
  }

  /// An empty range is passed over, since the standard insertion may be a call of its own.
  template <class Iterator>
  static void append(Vector& built, Iterator first, Iterator last) {
    if (first != last) built.insert(built.end(), first, last);
  }

  /// The capacity to which GCC's standard vector grows for `added` more elements: the new size, but
  /// at least twice the old one, and at most the largest. A size past the largest is refused
  /// before anything is allocated, with the error that that vector throws.
  static std::size_t grown_capacity(const Vector& vector, std::size_t added) {
    const std::size_t size = vector.size();
    if (added > vector.max_size() - size) throw std::length_error("vector::_M_range_insert");
    const std::size_t capacity = size + std::max(size, added);
    return capacity < size || capacity > vector.max_size() ? vector.max_size() : capacity;
  }

  /// An element leaves for new storage by a move, or by a copy where a move could fail.
  static constexpr bool kMovesAcross =
      std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>;

  static auto relocated(Position position) {
    if constexpr (kMovesAcross) {
      return std::make_move_iterator(position);
    } else {
      return position;
    }
  }
};

}  // namespace binding

/// The 22 exports of the family `F`, a vector of `T`.
#define VDB_VECTOR(F, T)                                                                  \
  using F = std::vector<T>;                                                               \
  VDB_CONTAINER(F)                                                                        \
  VDB_EXPORT F* CSharp_VDB_new_##F##__SWIG_2(Int capacity) {                              \
    return call<Translation::index>(&VectorMembers<T>::with_capacity, capacity);          \
  }                                                                                       \
  VDB_EXPORT F* CSharp_VDB_##F##_Repeat(Passed<const T&> value, Int count) {              \
    return call<Translation::index>(&VectorMembers<T>::repeat, value, count);             \
  }                                                                                       \
  VDB_EXPORT Size CSharp_VDB_##F##_capacity(F* self) {                                    \
    return call_on(self, &VectorMembers<T>::capacity);                                    \
  }                                                                                       \
  VDB_EXPORT void CSharp_VDB_##F##_reserve(F* self, Size capacity) {                      \
    call_on(self, &VectorMembers<T>::reserve, capacity);                                  \
  }                                                                                       \
  VDB_EXPORT Returned<const T&> CSharp_VDB_##F##_getitem(F* self, Int index) {            \
    return call_on<Translation::index>(self, &VectorMembers<T>::item, index);             \
  }                                                                                       \
  VDB_EXPORT Returned<T> CSharp_VDB_##F##_getitemcopy(F* self, Int index) {               \
    return call_on<Translation::index>(self, &VectorMembers<T>::item_copy, index);        \
  }                                                                                       \
  VDB_EXPORT void CSharp_VDB_##F##_setitem(F* self, Int index, Passed<const T&> value) {  \
    call_on<Translation::index>(self, &VectorMembers<T>::set_item, index, value);         \
  }                                                                                       \
  VDB_EXPORT void CSharp_VDB_##F##_Add(F* self, Passed<const T&> value) {                 \
    call_on(self, &VectorMembers<T>::add, value);                                         \
  }                                                                                       \
  VDB_EXPORT void CSharp_VDB_##F##_Insert(F* self, Int index, Passed<const T&> value) {   \
    call_on<Translation::index>(self, &VectorMembers<T>::insert, index, value);           \
  }                                                                                       \
  VDB_EXPORT void CSharp_VDB_##F##_RemoveAt(F* self, Int index) {                         \
    call_on<Translation::index>(self, &VectorMembers<T>::remove_at, index);               \
  }                                                                                       \
  VDB_EXPORT void CSharp_VDB_##F##_AddRange(F* self, F* values) {                         \
    call_on(self, &VectorMembers<T>::add_range, values);                                  \
  }                                                                                       \
  VDB_EXPORT void CSharp_VDB_##F##_InsertRange(F* self, Int index, F* values) {           \
    call_on<Translation::index>(self, &VectorMembers<T>::insert_range, index, values);    \
  }                                                                                       \
  VDB_EXPORT void CSharp_VDB_##F##_SetRange(F* self, Int index, F* values) {              \
    call_on<Translation::index>(self, &VectorMembers<T>::set_range, index, values);       \
  }                                                                                       \
  VDB_EXPORT F* CSharp_VDB_##F##_GetRange(F* self, Int index, Int count) {                \
    return call_on<Translation::range>(self, &VectorMembers<T>::get_range, index, count); \
  }                                                                                       \
  VDB_EXPORT void CSharp_VDB_##F##_RemoveRange(F* self, Int index, Int count) {           \
    call_on<Translation::range>(self, &VectorMembers<T>::remove_range, index, count);     \
  }                                                                                       \
  VDB_EXPORT void CSharp_VDB_##F##_Reverse__SWIG_0(F* self) {                             \
    call_on(self, &VectorMembers<T>::reverse);                                            \
  }                                                                                       \
  VDB_EXPORT void CSharp_VDB_##F##_Reverse__SWIG_1(F* self, Int index, Int count) {       \
    call_on<Translation::range>(self, &VectorMembers<T>::reverse_range, index, count);    \
  }

/// The same, and the four searches.
#define VDB_SEARCHABLE_VECTOR(F, T)                                              \
  VDB_VECTOR(F, T)                                                               \
  VDB_EXPORT Flag CSharp_VDB_##F##_Contains(F* self, Passed<const T&> value) {   \
    return call_on(self, &VectorMembers<T>::contains, value);                    \
  }                                                                              \
  VDB_EXPORT Int CSharp_VDB_##F##_IndexOf(F* self, Passed<const T&> value) {     \
    return call_on(self, &VectorMembers<T>::index_of, value);                    \
  }                                                                              \
  VDB_EXPORT Int CSharp_VDB_##F##_LastIndexOf(F* self, Passed<const T&> value) { \
    return call_on(self, &VectorMembers<T>::last_index_of, value);               \
  }                                                                              \
  VDB_EXPORT Flag CSharp_VDB_##F##_Remove(F* self, Passed<const T&> value) {     \
    return call_on(self, &VectorMembers<T>::remove, value);                      \
  }
