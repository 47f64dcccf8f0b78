# The trivia editor's source files but its main(): the one list of them, read by this folder's build and by the fuzz build.
set(WANDRICK_EDITOR_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/browser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bulk_common.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bulk_export.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bulk_import.cpp
  ${CMAKE_CURRENT_LIST_DIR}/editor_menu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/export_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/import_plan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_editing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_lines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trivia_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trivia_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trivia_text.cpp
)
