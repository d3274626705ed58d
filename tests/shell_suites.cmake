# The shell suites, each a ctest test with a label: ctest -L e2e, faults,
# dos or package runs that suite, -L pulseaudio or -L pipewire the runs on
# that sound server. server-loss labels the cases of a sound server that
# dies or comes back, which need a sound stream that gets over the loss of
# its server. They drive the built programs as a user would, take
# minutes, and time what they hear and see, so each runs alone. One case of
# a suite: PLIX_CASE=TEXT in the environment runs only the cases whose name
# contains TEXT.

# plix_shell_suite(NAME LABELS TIMEOUT COMMAND...)
function(plix_shell_suite name labels timeout)
    add_test(NAME ${name} COMMAND ${ARGN})
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${timeout} RUN_SERIAL ON)
endfunction()

set(suites ${CMAKE_CURRENT_SOURCE_DIR})

if(PLIX_BUILD_LINUX AND NOT PLIX_SANITIZE)
    foreach(server pulseaudio pipewire)
        set(suffix "")
        if(server STREQUAL pipewire)
            set(suffix _pipewire)
        endif()
        set(server_option --sound-server ${server})
        plix_shell_suite(e2e${suffix} "e2e;${server}" 900
            ${suites}/e2e/run.sh ${server_option} $<TARGET_FILE:plix>)
        plix_shell_suite(faults${suffix} "faults;${server}" 900
            ${suites}/faults/run.sh ${server_option} $<TARGET_FILE:plix>)
        plix_shell_suite(server_loss${suffix} "server-loss;${server}" 300
            ${suites}/faults/run.sh ${server_option} --server-loss $<TARGET_FILE:plix>)
    endforeach()
    plix_shell_suite(package package 1800 ${suites}/package/run.sh ${CMAKE_BINARY_DIR}/package)
elseif(PLIX_BUILD_LINUX AND PLIX_SANITIZE MATCHES thread)
    # A plix built with ThreadSanitizer: only the end-to-end session that
    # looks for races.
    plix_shell_suite(e2e_threads "e2e;pulseaudio" 300
        ${suites}/e2e/run.sh $<TARGET_FILE:plix> $<TARGET_FILE:plix>)
    set_tests_properties(e2e_threads PROPERTIES ENVIRONMENT "PLIX_CASE=threads:")
endif()

if(PLIX_BUILD_DOS AND NOT PLIX_SANITIZE)
    plix_shell_suite(dos dos 1800 ${suites}/dos/run.sh ${CMAKE_BINARY_DIR})
endif()
