# The installer's source files but its main(): the one list of them, read by this folder's build and by the fuzz build.
set(WANDRICK_INSTALLER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/dos_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install_module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install_screens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/installer_menu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registry_lines.cpp
)
