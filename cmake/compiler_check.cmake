# What the code needs of the compiler, found out before anything is built: C++20 with
# std::source_location, which names the call site in the run-time error report. A
# compiler without it is refused in one line that says which compilers will do.
include(CheckCXXSourceCompiles)

check_cxx_source_compiles([=[
#include <source_location>
int main() { return static_cast<int>(std::source_location::current().line()) == __LINE__ ? 0 : 1; }
]=] WANDRICK_COMPILER_HAS_SOURCE_LOCATION)

if(NOT WANDRICK_COMPILER_HAS_SOURCE_LOCATION)
  message(FATAL_ERROR
    "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} cannot build wdkedit and wdkins: "
    "they need C++20 with std::source_location (g++ 11 or later, clang 15 or later)")
endif()
