# Findings of the shell suites: begin_test NAME, then any number of problem
# and measured lines, then end_test, which prints the verdict with them and
# returns non-zero when the test found a problem. report_summary ends the
# suite with the "N passed, N failed" line.
#
# PLIX_CASE, when set, runs only the cases whose name contains it: begin_test
# and skip_test answer false for any other, and a case returns at once then
# (begin_test NAME || return 0). A setup step that the cases need begins
# with begin_setup, which runs whatever PLIX_CASE says.

tests_passed=0
tests_failed=0
cases_begun=0

# case_selected NAME: NAME is among the cases PLIX_CASE selects.
case_selected() {
    [[ -z ${PLIX_CASE:-} || $1 == *"$PLIX_CASE"* ]]
}

# begin_test NAME: begins the test NAME; false when PLIX_CASE leaves it out.
begin_test() {
    case_selected "$1" || return 1
    cases_begun=$((cases_begun + 1))
    begin_setup "$1"
}

# begin_setup NAME: begins NAME, a step the selected cases depend on.
begin_setup() {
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

# skip_test NAME REASON: a case that cannot run here.
skip_test() {
    case_selected "$1" && echo "SKIP $1: $2"
    return 0
}

# expect_equal WHAT EXPECTED ACTUAL
expect_equal() {
    [ "$2" = "$3" ] || problem "$1: expected '$2', got '$3'"
}

# report_findings COMMAND...: runs an analysis that prints "measured:" and
# "problem:" lines and makes them the current test's; anything else it
# prints, such as an error, is a problem too, and so is a failure status
# with no problem said.
report_findings() {
    local output status line
    output=$("$@" 2>&1)
    status=$?
    while IFS= read -r line; do
        case $line in
            "measured: "*) measured "${line#measured: }" ;;
            "") ;;
            *) problem "${line#problem: }" ;;
        esac
    done <<<"$output"
    [ "$status" -eq 0 ] || [ -n "$test_problems" ] || problem "${*:1:2} ended with status $status"
}

# report_summary: the closing line; false when a test failed, or when
# PLIX_CASE named no case at all.
report_summary() {
    echo "$tests_passed passed, $tests_failed failed"
    if [ -n "${PLIX_CASE:-}" ] && [ "$cases_begun" -eq 0 ]; then
        echo "no case is named like '$PLIX_CASE'" >&2
        return 1
    fi
    [ "$tests_failed" -eq 0 ]
}
