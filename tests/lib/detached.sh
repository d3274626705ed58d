# Detached runs: plix with no terminal at all (a new session, no
# controlling terminal), its input and output redirected, and what is
# expected of such a run. Needs process.sh and findings.sh; plix is the
# binary under test.

# run_detached DIR [VAR=value...]: plix run detached, killed after 5 s; its
# standard input and output are the caller's, its standard error goes to
# DIR/err. Sets run_status and run_ms.
run_detached() {
    local dir=$1 start_us
    shift
    start_us=$(epoch_us)
    setsid -w timeout -s KILL 5 env "$@" "$plix" 2>"$dir/err"
    run_status=$?
    run_ms=$(elapsed_ms "$start_us" "$(epoch_us)")
}

# expect_clean_end DIR LIMIT_MS [STATUS]: the run ended by itself with exit
# status STATUS (0 unless given) within LIMIT_MS and wrote nothing on
# standard error.
expect_clean_end() {
    measured "plix ran $run_ms ms"
    if [ "$run_status" -eq 137 ]; then
        problem "plix did not end within 5 s"
        return
    fi
    expect_equal "exit status" "${3:-0}" "$run_status"
    [ "$run_ms" -lt "$2" ] || problem "plix ran $run_ms ms, expected less than $2 ms"
    [ -s "$1/err" ] && problem "standard error: $(head -c 300 "$1/err")"
}

# expect_output EXPECTED ACTUAL: compares two files byte for byte.
expect_output() {
    cmp -s "$1" "$2" && return 0
    problem "standard output differs from the expected $(stat -c %s "$1") bytes:" \
        "$(stat -c %s "$2") bytes, $(cmp "$1" "$2" 2>&1 | head -1)"
    problem "got (hex): $(od -An -v -tx1 "$2" | tr -s ' \n' ' ' | head -c 600)"
}

# expect_one_note_run MS [buffered]: a key read by the first poll ends plix
# in the last player tick of the first note, 55 ms after it began; read by
# the second poll it would end plix after 226 ms. With a sound device
# ("buffered") the ticks run up to one device buffer (100 ms) ahead of what
# is heard, so the first note may be done almost at once, and the second
# pass would still end after 126 ms.
expect_one_note_run() {
    if [ "${2:-}" = buffered ]; then
        [ "$1" -lt 110 ] ||
            problem "plix ran $1 ms, expected one note, less than 110 ms with a sound device"
    else
        [ "$1" -ge 54 ] && [ "$1" -lt 150 ] ||
            problem "plix ran $1 ms, expected the 55 ms of the first note and less than 150 ms"
    fi
}
