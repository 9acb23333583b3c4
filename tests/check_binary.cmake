# Holds the built library against what a host process relies on. Run with `cmake -P` and
#   LIBRARY, NAMES   the built file, and the list of the names that it must export
#   OBJDUMP, NM      the binary tools for its platform
#   INSTRUMENTED     true if sanitizers have added start-up code of their own
#   PROCESSOR        the processor that it is built for, and COMPILER the compiler that built it
cmake_minimum_required(VERSION 3.25)

function(run output)
  execute_process(COMMAND ${ARGN} "${LIBRARY}" OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

function(refuse text pattern complaint)
  if(text MATCHES "${pattern}")
    message(SEND_ERROR "${complaint}: ${CMAKE_MATCH_0}")
  endif()
endfunction()

run(headers "${OBJDUMP}" --private-headers)
if(LIBRARY MATCHES "\\.dll$")
  string(REGEX MATCH "Name Pointer\\] Table[^\n]*\n(\t[^\n]+\n)*" table "${headers}")
  string(REGEX REPLACE "^[^\n]*\n(.*)" "\\1" table "${table}")
  string(REGEX REPLACE "\t[^\n]* ([^ \n]+)\n" "\\1;" exported "${table}")
  set(dependency "DLL Name: vdb.dll")
else()
  run(table "${NM}" --dynamic --defined-only --just-symbols)
  string(REPLACE "\n" ";" exported "${table}")
  set(dependency "NEEDED +libvdb.so")
  refuse("${headers}" " TLS " "It has per-thread state")
endif()

file(STRINGS "${NAMES}" expected)
set(missing ${expected})
set(extra ${exported})
list(REMOVE_ITEM missing "" ${exported})
list(REMOVE_ITEM extra "" ${expected})
refuse("${missing}" ".+" "It does not export")
refuse("${extra}" ".+" "It also exports")

if(NOT headers MATCHES "${dependency}")
  message(SEND_ERROR "It does not import the library vdb")
endif()
refuse("${headers}" "libpq" "It depends on PostgreSQL's client")
if(NOT INSTRUMENTED)
  run(symbols "${NM}")
  refuse("${symbols}" "_GLOBAL__sub_I[^\n]*" "It has start-up code")
  # Boost's error categories come with its path header, and nothing calls them.
  string(REGEX REPLACE "_ZGVZN5boost6system" "" symbols "${symbols}")
  refuse("${symbols}" "_ZGV[^\n]*" "It has a static object with a constructor")
endif()

# Where the code is x86-64 from GCC: a text result reads the string callback straight from its
# variable, not through the table of addresses that a shared library keeps for what a program
# might replace.
set(plain NOT INSTRUMENTED AND NOT LIBRARY MATCHES "\\.dll$")
if(${plain} AND PROCESSOR MATCHES "^(x86_64|AMD64)$" AND COMPILER STREQUAL "GNU")
  run(code "${OBJDUMP}" --disassemble --no-show-raw-insn)
  refuse("${code}" "lea[^\n]*<_ZN7binding27SWIG_csharp_string_callbackE>"
    "It reaches the string callback through its address")
elseif(${plain})
  message(STATUS "The code of a text result is checked for GCC on x86-64 only")
endif()

list(LENGTH expected count)
message(STATUS "Checked ${count} exported names")
