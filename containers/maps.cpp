// Maps keyed by text. `getitem` of `range` returns a member view, valid while its entry exists.
#include "containers/map.hpp"

namespace binding {

VDB_MAP(string_int_map, int)
VDB_MAP(string_double_map, double)
VDB_MAP(range, std::vector<Property>)

}  // namespace binding
