# plix.exe with standard input and output redirected, no console at all:
# the bytes written, compared byte for byte, and the exit status. Sourced by
# run.sh.

# run_redirected INPUT_FILE [VAR=value...]: plix.exe's output in $dir/out,
# its status in run_status, its time in run_ms.
run_redirected() {
    local start_us input=$1
    shift
    start_us=$(epoch_us)
    env "$@" timeout 10 wine "$plix_exe" <"$input" >"$dir/out" 2>"$dir/wine-errors"
    run_status=$?
    run_ms=$(elapsed_ms "$start_us" "$(epoch_us)")
}

# redirection_case NAME INPUT_BYTES EXPECTED_KIND: INPUT_BYTES (printf
# format) as standard input; the output is the box, or the box and the
# copyright line.
redirection_case() {
    begin_test "redirected: $1" || return 0
    dir=$(case_dir)
    printf "$2" >"$dir/in"
    case $3 in
    box) box_bytes >"$dir/expected" ;;
    box-and-copyright) { box_bytes; copyright_bytes; } >"$dir/expected" ;;
    esac
    run_redirected "$dir/in"
    expect_equal "exit status" 0 "$run_status"
    cmp -s "$dir/expected" "$dir/out" ||
        problem "output: $(wc -c <"$dir/out") bytes, expected $(wc -c <"$dir/expected"): $(cmp "$dir/expected" "$dir/out" 2>&1 | head -1)"
    measured "start to exit: $run_ms ms"
    end_test
}

redirection_tests() {
    redirection_case "empty input: the box, 136 bytes" "" box
    redirection_case "a space: the box and the copyright line, 171 bytes" " " box-and-copyright
    redirection_case "another byte first: the box after one pass" "x " box
    redirection_case "bytes 00h, FDh and FEh are keys too" '\000\375\376' box
    if begin_test "redirected: input from NUL, output to a file"; then
        dir=$(case_dir)
        box_bytes >"$dir/expected"
        run_redirected /dev/null
        expect_equal "exit status" 0 "$run_status"
        cmp -s "$dir/expected" "$dir/out" || problem "output: $(wc -c <"$dir/out") bytes, expected 136"
        end_test
    fi
    if begin_test "redirected: NO87's text, blanks skipped, is the first line"; then
        dir=$(case_dir)
        { printf 'coprocessor off\r\n'; box_bytes; } >"$dir/expected"
        run_redirected /dev/null "NO87=  coprocessor off"
        expect_equal "exit status" 0 "$run_status"
        cmp -s "$dir/expected" "$dir/out" ||
            problem "output: $(head -c 40 "$dir/out" | od -An -c | head -2 | tr -s ' ')"
        end_test
    fi
}
