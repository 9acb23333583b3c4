# Defines `vdb_headers` and `vdb`: the library that vdbSwig binds, the user's own or one of ours.

add_library(vdb_headers INTERFACE)

# The library's headers need two header-only packages.
find_path(VDB_BOOST_INCLUDE_DIR boost/filesystem/path.hpp REQUIRED)
find_path(VDB_JSON_INCLUDE_DIR nlohmann/json.hpp REQUIRED)
target_include_directories(vdb_headers SYSTEM INTERFACE
  "${VDB_BOOST_INCLUDE_DIR}" "${VDB_JSON_INCLUDE_DIR}")

set(own_headers "${PROJECT_SOURCE_DIR}/include")
if(VDB_LIBRARY)
  # What would go wrong only later is refused here: a missing library once the build links, and
  # headers other than the library's own at run time, since vdbSwig allocates the library's objects
  # with the sizes that its headers give.
  if(NOT EXISTS "${VDB_LIBRARY}" OR IS_DIRECTORY "${VDB_LIBRARY}")
    message(FATAL_ERROR "VDB_LIBRARY is ${VDB_LIBRARY}, which is no file")
  endif()
  if(NOT VDB_INCLUDE_DIR)
    message(FATAL_ERROR "VDB_LIBRARY is ${VDB_LIBRARY}, but VDB_INCLUDE_DIR, the folder of that "
      "library's own headers, is not set")
  endif()
  file(REAL_PATH "${VDB_INCLUDE_DIR}" given)
  file(REAL_PATH "${own_headers}" own)
  if(given STREQUAL own)
    message(FATAL_ERROR "VDB_LIBRARY is ${VDB_LIBRARY}, but VDB_INCLUDE_DIR is ${VDB_INCLUDE_DIR}, "
      "the stand-in's headers, not that library's own")
  endif()
  target_include_directories(vdb_headers SYSTEM INTERFACE "${VDB_INCLUDE_DIR}")
  add_library(vdb UNKNOWN IMPORTED)
  set_target_properties(vdb PROPERTIES IMPORTED_LOCATION "${VDB_LIBRARY}")
else()
  target_include_directories(vdb_headers INTERFACE "${own_headers}")
  add_subdirectory(standin)
endif()
