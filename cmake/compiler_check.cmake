# What the code needs of the compiler and its standard library, found out before
# anything is built: C++20 with std::source_location, which names the call site in the
# run-time error report. Two pieces give it: the library's <source_location> header
# (libc++ has it from 16 on, libstdc++ from 11) and the compiler's
# __builtin_source_location (clang from 15 on, g++ from 11), which libstdc++'s header
# needs. A build that lacks either is refused, in one line that names the missing piece
# and says which compilers will do, before anything is compiled. The tests need no more
# than the programs.
include(CheckCXXSourceCompiles)

set(WANDRICK_SUPPORTED_COMPILERS "g++ 11 or later, clang 15 or later; with libc++, clang and libc++ 16 or later")

check_cxx_source_compiles([=[
#if !__has_include(<source_location>)
#error no <source_location>
#endif
int main() { return 0; }
]=] WANDRICK_LIBRARY_HAS_SOURCE_LOCATION_HEADER)

if(WANDRICK_LIBRARY_HAS_SOURCE_LOCATION_HEADER)
  check_cxx_source_compiles([=[
#include <source_location>
int main() { return static_cast<int>(std::source_location::current().line()) == __LINE__ ? 0 : 1; }
]=] WANDRICK_COMPILER_HAS_SOURCE_LOCATION)
endif()

# The standard library in use and its version, from its own macros: "libc++ 15.0.6".
function(wandrick_standard_library out)
  set(probe ${CMAKE_BINARY_DIR}/CMakeFiles/wandrick_library_probe.cpp)
  file(WRITE ${probe} "#include <version>\n")
  separate_arguments(flags NATIVE_COMMAND "${CMAKE_CXX_FLAGS}")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${flags} -std=c++20 -E -dM ${probe}
                  OUTPUT_VARIABLE macros ERROR_QUIET)
  if(macros MATCHES "#define _LIBCPP_VERSION ([0-9]+)")
    math(EXPR major "${CMAKE_MATCH_1} / 1000")
    set(${out} "libc++ ${major}" PARENT_SCOPE)
  elseif(macros MATCHES "#define _GLIBCXX_RELEASE ([0-9]+)")
    set(${out} "libstdc++ ${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "its C++ standard library" PARENT_SCOPE)
  endif()
endfunction()

set(compiler "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} (${CMAKE_CXX_COMPILER})")
if(NOT WANDRICK_LIBRARY_HAS_SOURCE_LOCATION_HEADER)
  wandrick_standard_library(library)
  message(NOTICE
    "wdkedit and wdkins need C++20 with std::source_location (${WANDRICK_SUPPORTED_COMPILERS}): "
    "${compiler} uses ${library}, which has no <source_location> header")
  message(FATAL_ERROR
    "No standard library for the programs (the line above): configure a new build directory with "
    "the compiler's libstdc++ (without -stdlib=libc++), or with clang and libc++ 16 or later")
elseif(NOT WANDRICK_COMPILER_HAS_SOURCE_LOCATION)
  message(NOTICE
    "wdkedit and wdkins need C++20 with std::source_location (${WANDRICK_SUPPORTED_COMPILERS}): "
    "${compiler} has not")
  message(FATAL_ERROR
    "No compiler for the programs (the line above): configure a new build directory with "
    "-DCMAKE_CXX_COMPILER=g++ or a clang++ of version 15 or later")
endif()
