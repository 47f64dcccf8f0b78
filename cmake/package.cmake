# What `make install` puts where, and the Debian package (cpack -G DEB): the programs
# stripped as Debian strips them, the manual pages and the changelog gzipped, the
# copyright. A cross build's toolchain file names the target's Debian architecture
# (WANDRICK_DEBIAN_ARCH) and its libraries' folder, from which the package's
# dependencies are found (package_depends.cmake).
include(GNUInstallDirs)
install(TARGETS wdkedit wdkins RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package's) also drops the sections no program needs: the
# compilers' names (.comment) and the old notes (.note), as Debian's own packages do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program wdkedit wdkins)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

# Manual pages and the changelog go out gzipped (-n: no name or time stamp, so the bytes
# repeat).
set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/wandrick-tools)
set(gzipped "")
foreach(file man/wdkedit.1 man/wdkins.1 changelog)
  get_filename_component(name ${file} NAME)
  set(out ${PROJECT_BINARY_DIR}/gzipped/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/gzipped
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/docs/${file} > ${out}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/${file} VERBATIM)
  list(APPEND gzipped ${out})
endforeach()
add_custom_target(gzipped_docs ALL DEPENDS ${gzipped})
install(FILES ${PROJECT_BINARY_DIR}/gzipped/wdkedit.1.gz ${PROJECT_BINARY_DIR}/gzipped/wdkins.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/gzipped/changelog.gz docs/copyright DESTINATION ${doc_dir})

# The changelog's newest entry is this version: a release that forgets it is stopped here.
file(STRINGS ${PROJECT_SOURCE_DIR}/docs/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^wandrick-tools \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "docs/changelog's newest entry (${newest}) is not version ${PROJECT_VERSION}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wandrick-tools)
set(CPACK_PACKAGE_CONTACT "Wandrick maintainers <maintainers@wandrick.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Trivia editor and installer for The Wandrick, an add-on module for Vorn")
set(CPACK_PACKAGE_DESCRIPTION "wdkedit browses and edits the module's trivia file, trivia.dat;\nwdkins registers the module in the host's 3rdparty.dat.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(CMAKE_CROSSCOMPILING AND WANDRICK_DEBIAN_ARCH)
  # dpkg knows the host's libraries only: the target's dependencies are found by cpack
  # from the cross libraries' folder and named as the target's packages.
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${WANDRICK_DEBIAN_ARCH})
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_WANDRICK_CROSS_LIBRARIES ${CMAKE_FIND_ROOT_PATH}/lib)
  set(CPACK_WANDRICK_PROGRAMS ${PROJECT_BINARY_DIR}/wdkedit ${PROJECT_BINARY_DIR}/wdkins)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_depends.cmake)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
