# The sound side of the Linux host: the timer seam (platform/timer.h) on the
# ALSA default device, and the sound half of host.h. It rings the terminal's
# bell through the hooks that main wires when there is no device.
find_package(ALSA REQUIRED)
find_package(Threads REQUIRED)

add_library(plix_linux_sound STATIC
    ${CMAKE_CURRENT_LIST_DIR}/sound_engine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tick_thread.cpp
    ${CMAKE_CURRENT_LIST_DIR}/timer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/alsa_stream.cpp
    ${CMAKE_CURRENT_LIST_DIR}/square_wave.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tick_schedule.cpp
)
target_include_directories(plix_linux_sound PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../..)
target_link_libraries(plix_linux_sound PUBLIC ALSA::ALSA Threads::Threads)
