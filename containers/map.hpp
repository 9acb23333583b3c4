// The members of every map family.
#pragma once

#include <map>
#include <string>

#include "containers/container.hpp"
#include "runtime/call.hpp"

namespace binding {

// Looks up, changes and walks a map sorted by its text keys; the exports of the macro below hand
// their arguments to these functions through `call_on`. A walk keeps its position in an iterator
// object apart from the map: `begin` makes it, `next_key` moves it one entry at a time, and the
// export that destroys it ends the walk. Erasing the entry at that position, or clearing the map,
// leaves the iterator unusable, while insertions do not disturb it.
template <class T>
struct MapMembers {
  using Map = std::map<std::string, T>;
  using Iterator = typename Map::iterator;
  using Mapped = Spelled<const T, spelling<Map> + Literal("::mapped_type")>;

  static bool empty(const Map& map) { return map.empty(); }
  static bool contains(const Map& map, const std::string& key) { return map.contains(key); }
  // A missing key gives false and no error. Erasing an entry also ends every reference that `item`
  // returned to its value.
  static bool remove(Map& map, const std::string& key) { return map.erase(key) != 0; }

  // Looks the key up with `find`, so that reading a missing key throws and inserts nothing. The
  // result refers to the value inside the map, and stays valid through insertions and removals of
  // other keys.
  static const T& item(const Map& map, const std::string& key) {
    const auto found = map.find(key);
    if (found == map.end()) throw_out_of_range("key not found");
    return found->second;
  }

  // Inserts or overwrites: after `add` of "a" with 1, setting "a" to 2 leaves one entry, with 2.
  static void set_item(Map& map, const std::string& key, Mapped mapped) { map[key] = mapped.value; }

  static void add(Map& map, const std::string& key, Mapped mapped) {
    // `try_emplace` leaves an existing entry as it is and reports false, so adding "a" with 2 to a
    // map that holds "a" with 1 throws and the 1 stays.
    if (!map.try_emplace(key, mapped.value).second) throw_out_of_range("key already exists");
  }

  /// The iterator is the caller's, and valid while the entry at its position stays in the map.
  static Owned<Iterator> begin(Map& map) { return make<Iterator>(map.begin()); }

  /// An iterator does not know its map, so the walk needs the map to see where it ends.
  static const std::string& next_key(Iterator& iterator, Needed<const Map> map) {
    // Must come before the dereference, since the end has no entry. The comparison is defined only
    // if `map` is the one that the iterator came from.
    if (iterator == map.value.end()) throw_out_of_range("index");
    // Steps on before returning, so the caller may remove the key just read and go on walking. The
    // key lives in the map's entry, not in the iterator, so the reference outlasts the step. With
    // keys "a" and "b", two calls return them in that order and a third throws.
    return (iterator++)->first;
  }
};

}  // namespace binding

/// The 14 exports of the family `F`, a map from text to `T`.
#define VDB_MAP(F, T)                                                                     \
  using F = MapMembers<T>::Map;                                                           \
  using F##_iterator = MapMembers<T>::Iterator;                                           \
  VDB_CONTAINER(F)                                                                        \
  VDB_EXPORT Flag CSharp_VDB_##F##_empty(F* self) {                                       \
    return call_on(self, &MapMembers<T>::empty);                                          \
  }                                                                                       \
  VDB_EXPORT Flag CSharp_VDB_##F##_ContainsKey(F* self, Text key) {                       \
    return call_on(self, &MapMembers<T>::contains, key);                                  \
  }                                                                                       \
  VDB_EXPORT Flag CSharp_VDB_##F##_Remove(F* self, Text key) {                            \
    return call_on(self, &MapMembers<T>::remove, key);                                    \
  }                                                                                       \
  VDB_EXPORT Returned<const T&> CSharp_VDB_##F##_getitem(F* self, Text key) {             \
    return call_on<Translation::index>(self, &MapMembers<T>::item, key);                  \
  }                                                                                       \
  VDB_EXPORT void CSharp_VDB_##F##_setitem(F* self, Text key, Passed<const T&> value) {   \
    call_on(self, &MapMembers<T>::set_item, key, value);                                  \
  }                                                                                       \
  VDB_EXPORT void CSharp_VDB_##F##_Add(F* self, Text key, Passed<const T&> value) {       \
    call_on<Translation::index>(self, &MapMembers<T>::add, key, value);                   \
  }                                                                                       \
  VDB_EXPORT F##_iterator* CSharp_VDB_##F##_create_iterator_begin(F* self) {              \
    return call_on(self, &MapMembers<T>::begin);                                          \
  }                                                                                       \
  VDB_EXPORT ManagedText CSharp_VDB_##F##_get_next_key(F* map, F##_iterator* iterator) {  \
    return call_on(iterator, &MapMembers<T>::next_key, map);                              \
  }                                                                                       \
  VDB_EXPORT void CSharp_VDB_##F##_destroy_iterator(F* /*map*/, F##_iterator* iterator) { \
    destroy(iterator);                                                                    \
  }
