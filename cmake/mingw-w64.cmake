# Cross-builds for 64-bit Windows with Debian's MinGW-w64, and runs the programs under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine.sh")

# The host's Boost and JSON headers serve, but only these two folders may be on the include path:
# the rest of /usr/include would hide the target's own headers.
set(host_headers "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${host_headers}")
foreach(package boost nlohmann)
  file(CREATE_LINK "/usr/include/${package}" "${host_headers}/${package}" SYMBOLIC)
endforeach()
set(CMAKE_INCLUDE_PATH "${host_headers}")
