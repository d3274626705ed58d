# Tests of the terminal and process side of the Linux host. The terminal
# tests run the host in child processes that have a pseudo-terminal of their
# own, which the test plays.
add_executable(plix_terminal_tests
    ${CMAKE_CURRENT_LIST_DIR}/cp437_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/key_decoder_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_console_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_hand_back_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_modes_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_process_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_pty.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_screen_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_sound_stubs.cpp
)
target_link_libraries(plix_terminal_tests PRIVATE plix_linux_terminal GTest::gtest_main util)
gtest_discover_tests(plix_terminal_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)
