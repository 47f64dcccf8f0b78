# The record store's source files: the one list of them, read by this folder's build and by the fuzz build.
set(WANDRICK_STORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/change_steps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/checksum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/undo_file.cpp
)
