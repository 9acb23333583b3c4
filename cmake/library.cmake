# Defines `vdb_headers` and `vdb`: the library that vdbSwig binds, the user's own or one of ours.

add_library(vdb_headers INTERFACE)

# The library's headers need two header-only packages.
find_path(VDB_BOOST_INCLUDE_DIR boost/filesystem/path.hpp REQUIRED)
find_path(VDB_JSON_INCLUDE_DIR nlohmann/json.hpp REQUIRED)
target_include_directories(vdb_headers SYSTEM INTERFACE
  "${VDB_BOOST_INCLUDE_DIR}" "${VDB_JSON_INCLUDE_DIR}")

if(VDB_LIBRARY)
  target_include_directories(vdb_headers SYSTEM INTERFACE "${VDB_INCLUDE_DIR}")
  add_library(vdb UNKNOWN IMPORTED)
  set_target_properties(vdb PROPERTIES IMPORTED_LOCATION "${VDB_LIBRARY}")
else()
  target_include_directories(vdb_headers INTERFACE "${VDB_INCLUDE_DIR}")
  add_subdirectory(standin)
endif()
