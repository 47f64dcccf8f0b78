# What the code needs of the compiler, found out before anything is built: C++20 with
# std::source_location, which names the call site in the run-time error report. A
# compiler without it is refused, in one line that says which compilers will do,
# before anything is compiled.
include(CheckCXXSourceCompiles)

check_cxx_source_compiles([=[
#include <source_location>
int main() { return static_cast<int>(std::source_location::current().line()) == __LINE__ ? 0 : 1; }
]=] WANDRICK_COMPILER_HAS_SOURCE_LOCATION)

if(NOT WANDRICK_COMPILER_HAS_SOURCE_LOCATION)
  message(NOTICE
    "wdkedit and wdkins need C++20 with std::source_location (g++ 11 or later, clang 15 or later): "
    "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} (${CMAKE_CXX_COMPILER}) has not")
  message(FATAL_ERROR
    "No compiler for the programs (the line above): configure a new build directory with "
    "-DCMAKE_CXX_COMPILER=g++ or a clang++ of version 15 or later")
endif()
