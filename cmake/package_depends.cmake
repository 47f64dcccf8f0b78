# Read by cpack (CPACK_PROJECT_CONFIG_FILE) in a cross build: the package's Depends,
# found by dpkg-shlibdeps in the cross libraries' folder. dpkg names them after the
# cross packages that hold them there ("libc6:armhf", "libgcc-s1-armhf-cross"); they
# are named as the target's own packages, and one whose entry gives no version (the
# cross libstdc++'s) takes the upstream version of the cross package it came from.
if(NOT CPACK_GENERATOR STREQUAL "DEB" OR NOT CPACK_WANDRICK_CROSS_LIBRARIES)
  return()
endif()
set(arch ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
set(work ${CPACK_PACKAGE_DIRECTORY}/_wandrick_depends)
file(MAKE_DIRECTORY ${work}/debian)
file(WRITE ${work}/debian/control "")
execute_process(COMMAND dpkg-shlibdeps -O -l${CPACK_WANDRICK_CROSS_LIBRARIES} ${CPACK_WANDRICK_PROGRAMS}
                WORKING_DIRECTORY ${work} OUTPUT_VARIABLE found ERROR_VARIABLE complaints
                RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
if(failed OR NOT found MATCHES "shlibs:Depends=(.*)")
  message(FATAL_ERROR "dpkg-shlibdeps found no dependencies for the ${arch} programs: ${complaints}")
endif()
string(REPLACE ", " ";" entries "${CMAKE_MATCH_1}")
set(depends "")
foreach(entry ${entries})
  string(REGEX REPLACE ":${arch}( |$)" "\\1" entry "${entry}")
  string(REGEX REPLACE "-${arch}-cross( |$)" "\\1" entry "${entry}")
  if(NOT entry MATCHES "\\(")
    execute_process(COMMAND dpkg-query -W -f=\${Version} ${entry}-${arch}-cross OUTPUT_VARIABLE version ERROR_QUIET)
    if(version MATCHES "^([0-9][^-]*)-")
      string(APPEND entry " (>= ${CMAKE_MATCH_1})")
    endif()
  endif()
  list(APPEND depends "${entry}")
endforeach()
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
message(STATUS "Depends of the ${arch} package: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
