# The terminal and process side of the Linux host, and the plix program.
add_library(plix_linux_terminal STATIC
    ${CMAKE_CURRENT_LIST_DIR}/console.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cp437.cpp
    ${CMAKE_CURRENT_LIST_DIR}/display.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dos.cpp
    ${CMAKE_CURRENT_LIST_DIR}/floating_point.cpp
    ${CMAKE_CURRENT_LIST_DIR}/key_decoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/keyboard_input.cpp
    ${CMAKE_CURRENT_LIST_DIR}/keystrokes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/machine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/output_buffer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pc_keys.cpp
    ${CMAKE_CURRENT_LIST_DIR}/process.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screen_writer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sgr.cpp
    ${CMAKE_CURRENT_LIST_DIR}/signals.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_input.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_style.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_typed_ahead.cpp
    ${CMAKE_CURRENT_LIST_DIR}/traps.cpp
)
# The seam headers are included as "platform/...".
target_include_directories(plix_linux_terminal PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../..)

add_executable(plix ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
set_target_properties(plix PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_libraries(plix PRIVATE plix_core plix_linux_terminal plix_linux_sound)
