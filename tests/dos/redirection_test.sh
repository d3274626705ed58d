# PLIX with standard input or output redirected by the batch file: the
# notice as code page 437 lines in a file, input bytes in place of keys,
# the NO87 text. Sourced by run.sh.

# redirected_case NAME START INPUT REDIRECTIONS EXPECTED LEAST MOST
# [CHECK...]: PLIX started at START (row,column) with REDIRECTIONS, IN.TXT
# holding INPUT (printf text) and the launcher feeding no key unless
# CHECK... starts with /K:. It must end with exit code 0 between LEAST and
# MOST clock ticks after its start, OUT.TXT must hold the bytes of the file
# EXPECTED ("-" when output is not redirected) and the screen what
# check_dump.py's CHECK options say.
redirected_case() {
    local name=$1 start=$2 input=$3 redirections=$4 expected=$5 least=$6 most=$7
    shift 7
    local keys=""
    case ${1:-} in /K:*) keys=$1; shift ;; esac
    begin_test "redirected: $name" || return 0
    dos_case "$test_name"
    dos_file IN.TXT "$input"
    dos_plix "$start" "$keys" "$redirections"
    if dos_run; then
        expect_exit 0
        expect_ticks "$least" "$most"
        [ "$expected" = - ] || expect_output "$expected"
        expect_screen_and_machine "$@"
    fi
    end_test
}

# no87_case NAME VALUE EXPECTED: PLIX run with NO87 set to VALUE in the
# environment and input and output redirected.
no87_case() {
    begin_test "redirected: $1" || return 0
    dos_case "$test_name"
    dos_do "set NO87=$2"
    dos_plix 10,1 "" "< NUL > OUT.TXT"
    if dos_run; then
        expect_exit 0
        expect_output "$3"
        expect_screen_and_machine --output-redirected
    fi
    end_test
}

# PLIX run straight from the batch file, with no launcher and none of its
# hooks in the way: the exit code as errorlevel, the vectors from the dumps.
direct_case() {
    begin_test "redirected: run straight from the batch file" || return 0
    dos_case "$test_name"
    dos_do "DUMP /F /C:10,1 /B BEFORE" "PLIX < NUL > OUT.TXT" "call ERRLEVEL" "DUMP AFTER"
    if dos_run; then
        expect_equal "exit code seen by the batch file" 0 "$(batch_errorlevel)"
        expect_output "$work/box"
        report_findings "$python" "$dos_dir/check_dump.py" "$(case_file BEFORE.DMP)" \
            "$(case_file AFTER.DMP)" --output-redirected
    fi
    end_test
}

redirection_tests() {
    direct_case
    redirected_case "input from NUL, output to a file: the box alone" 10,1 "" \
        "< NUL > OUT.TXT" "$work/box" 0 1 --output-redirected
    redirected_case "a file starting with a space: the box and the maker's line" 10,1 " x" \
        "< IN.TXT > OUT.TXT" "$work/box-and-copyright" 0 1 --output-redirected
    redirected_case "a file starting with another byte: the box after one note" 10,1 "xyz" \
        "< IN.TXT > OUT.TXT" "$work/box" 0 2 --output-redirected
    redirected_case "a first byte 00h is a key, not the end" 10,1 '\000 ' \
        "< IN.TXT > OUT.TXT" "$work/box" 0 2 --output-redirected
    redirected_case "input from NUL on the screen: the box alone" 10,1 "" "< NUL" - 0 1 \
        --lines "$work/box"
    redirected_case "a space from a file on the screen: the box and the maker's line" 10,1 " " \
        "< IN.TXT" - 0 1 --lines "$work/box-and-copyright"
    redirected_case "output to a file, the space bar from the keyboard" 10,1 "" "> OUT.TXT" \
        "$work/box-and-copyright" 4 8 /K:4,3920 --output-redirected
    redirected_case "output to a file from the last row: the window still scrolls" 25,1 "" \
        "< NUL > OUT.TXT" "$work/box" 0 1 --output-redirected
    redirected_case "keys at the keyboard are not read while input is redirected" 10,1 "xyz" \
        "< IN.TXT > OUT.TXT" "$work/box" 0 2 /K:0,3920 --output-redirected --keys-waiting 3920
    no87_case "the NO87 text is the first line written" "  from NO87" "$work/no87-and-box"
    no87_case "NO87 set to blanks writes nothing" "   " "$work/box"
    local long_text
    long_text=$(printf 'z%.0s' {1..600})
    { printf '%s\r\n' "$long_text"; box_bytes; } >"$work/long-no87-and-box"
    no87_case "a NO87 text of 600 bytes is written whole" "   $long_text" "$work/long-no87-and-box"
}
