# The calls beyond plain POSIX that the console uses where the system has them, each
# found out here: pipe2, CLOCK_MONOTONIC_COARSE, open file description locks
# (F_OFD_SETLK), F_FULLFSYNC and folders opened for lookups only (O_PATH). Where one is missing the code takes the plain POSIX
# form (console/platform_config.h.in says which). WANDRICK_PLAIN_POSIX builds those
# forms, and F_FULLFSYNC's, on any system: the check that the forms FreeBSD and macOS
# take compile, with the calls only Linux has hidden.
include(CheckCXXSymbolExists)

option(WANDRICK_PLAIN_POSIX "Build the plain POSIX forms (and F_FULLFSYNC's) even where the system has more" OFF)

set(WANDRICK_F_FULLFSYNC_STAND_IN "")
if(WANDRICK_PLAIN_POSIX)
  set(WANDRICK_HAVE_PIPE2 OFF)
  set(WANDRICK_HAVE_CLOCK_MONOTONIC_COARSE OFF)
  set(WANDRICK_HAVE_OFD_LOCKS OFF)
  set(WANDRICK_HAVE_O_PATH OFF)
  set(WANDRICK_HAVE_F_FULLFSYNC ON)
  check_cxx_symbol_exists(F_FULLFSYNC "fcntl.h" WANDRICK_SYSTEM_HAS_F_FULLFSYNC)
  if(NOT WANDRICK_SYSTEM_HAS_F_FULLFSYNC)
    # macOS's number, so that its form compiles here; this system refuses the call, and
    # the file is forced with fsync.
    set(WANDRICK_F_FULLFSYNC_STAND_IN "#define F_FULLFSYNC 51")
  endif()
  # What glibc has and the others lack is hidden from every source of this build, so
  # that a use of it fails here as it would there (linux_only_hidden.h).
  add_compile_options(-include ${CMAKE_CURRENT_LIST_DIR}/linux_only_hidden.h)
else()
  check_cxx_symbol_exists(pipe2 "fcntl.h;unistd.h" WANDRICK_HAVE_PIPE2)
  check_cxx_symbol_exists(CLOCK_MONOTONIC_COARSE "time.h" WANDRICK_HAVE_CLOCK_MONOTONIC_COARSE)
  check_cxx_symbol_exists(F_OFD_SETLK "fcntl.h" WANDRICK_HAVE_OFD_LOCKS)
  check_cxx_symbol_exists(O_PATH "fcntl.h" WANDRICK_HAVE_O_PATH)
  check_cxx_symbol_exists(F_FULLFSYNC "fcntl.h" WANDRICK_HAVE_F_FULLFSYNC)
endif()

# The header goes beside the build's other generated files; `wandrick_platform_config`
# is the one target that carries it.
set(WANDRICK_PLATFORM_CONFIG_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/../console/platform_config.h.in
               ${WANDRICK_PLATFORM_CONFIG_DIR}/console/platform_config.h @ONLY)
add_library(wandrick_platform_config INTERFACE)
target_include_directories(wandrick_platform_config INTERFACE ${WANDRICK_PLATFORM_CONFIG_DIR})

set(found "")
set(plain "")
foreach(call PIPE2 CLOCK_MONOTONIC_COARSE OFD_LOCKS O_PATH F_FULLFSYNC)
  if(WANDRICK_HAVE_${call})
    list(APPEND found ${call})
  else()
    list(APPEND plain ${call})
  endif()
endforeach()
list(JOIN found ", " found)
list(JOIN plain ", " plain)
message(STATUS "Calls beyond plain POSIX: ${found}; plain forms for: ${plain}")
