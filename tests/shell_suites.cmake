# The shell suites, each a ctest test with a label: ctest -L e2e, faults,
# dos or package runs that suite. They drive the built programs as a user would, take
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
    plix_shell_suite(e2e "e2e;pulseaudio" 900 ${suites}/e2e/run.sh $<TARGET_FILE:plix>)
    plix_shell_suite(faults "faults;pulseaudio" 900 ${suites}/faults/run.sh $<TARGET_FILE:plix>)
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
