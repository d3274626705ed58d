# PASS and FAIL lines for the shell test suites: begin_test NAME, then any
# number of problem and measured lines, then end_test, which prints the
# verdict and returns non-zero when the test found a problem.

tests_passed=0
tests_failed=0

begin_test() {
    test_name=$1
    test_problems=""
    test_measured=""
}

problem() {
    test_problems+="    $*"$'\n'
}

measured() {
    test_measured+="    measured: $*"$'\n'
}

end_test() {
    if [ -z "$test_problems" ]; then
        echo "PASS $test_name"
        tests_passed=$((tests_passed + 1))
    else
        echo "FAIL $test_name"
        printf '%s' "$test_problems"
        tests_failed=$((tests_failed + 1))
    fi
    printf '%s' "$test_measured"
    [ -z "$test_problems" ]
}

# expect_equal WHAT EXPECTED ACTUAL
expect_equal() {
    [ "$2" = "$3" ] || problem "$1: expected '$2', got '$3'"
}
