# Tests of the sound side of the Linux host: the renderer, the tick
# arithmetic, the guard and the wait, and whole sessions of the sound service
# on ALSA's "null" device and without a device. None needs a sound card or a
# sound server.
add_executable(plix_linux_sound_tests
    ${CMAKE_CURRENT_LIST_DIR}/sound_square_wave_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound_tick_schedule_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sound_timer_test.cpp
)
target_link_libraries(plix_linux_sound_tests PRIVATE plix_core plix_linux_terminal plix_linux_sound GTest::gtest_main)
gtest_discover_tests(plix_linux_sound_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)
