# plix_sound_bench: the chime on the sound side of the Linux host alone, with
# its CPU time, wake-ups, cadence and start-up latency.
#   plix_sound_bench [DEVICE|none] [SECONDS]
add_executable(plix_sound_bench ${CMAKE_CURRENT_LIST_DIR}/sound_chime.cpp)
target_link_libraries(plix_sound_bench PRIVATE plix_core plix_linux_terminal plix_linux_sound plix_test_support)
