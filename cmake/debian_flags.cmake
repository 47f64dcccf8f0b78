# WANDRICK_DEBIAN_FLAGS: the flags Debian builds its packages with, as dpkg-buildflags
# gives them with every hardening feature (hardening=+all: stack protector, fortified
# calls, format checks, read-only relocations bound at start), for the target's
# architecture (WANDRICK_DEBIAN_ARCH of a cross build's toolchain file). The package's
# build takes them (make package, tests/package/check-package, tests/cross/run-cross).
option(WANDRICK_DEBIAN_FLAGS "Build with the flags of Debian's packages (dpkg-buildflags, hardening=+all)" OFF)

if(WANDRICK_DEBIAN_FLAGS)
  find_program(WANDRICK_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT WANDRICK_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "WANDRICK_DEBIAN_FLAGS needs dpkg-buildflags (Debian's dpkg-dev)")
  endif()
  set(environment DEB_BUILD_MAINT_OPTIONS=hardening=+all)
  if(WANDRICK_DEBIAN_ARCH)
    list(APPEND environment DEB_HOST_ARCH=${WANDRICK_DEBIAN_ARCH})
  endif()
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    # From the source folder, so that its path is mapped to "." (-ffile-prefix-map) and
    # the programs' bytes do not name where they were built.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${WANDRICK_DPKG_BUILDFLAGS} --get ${kind}
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE ${kind}
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  string(APPEND CMAKE_CXX_FLAGS " ${CPPFLAGS} ${CXXFLAGS}")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " ${LDFLAGS}")
  message(STATUS "Debian's flags: ${CPPFLAGS} ${CXXFLAGS}; linked with ${LDFLAGS}")
endif()
