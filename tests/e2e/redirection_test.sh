# plix with standard input and output redirected: the notice as code page
# 437 lines on standard output, input bytes in place of keys. Sourced by
# run.sh.

# expect_output EXPECTED ACTUAL: compares two files byte for byte.
expect_output() {
    cmp -s "$1" "$2" && return 0
    problem "standard output differs from the expected $(stat -c %s "$1") bytes:" \
        "$(stat -c %s "$2") bytes, $(cmp "$1" "$2" 2>&1 | head -1)"
    problem "got (hex): $(od -An -v -tx1 "$2" | tr -s ' \n' ' ' | head -c 600)"
}

# redirected_case NAME INPUT EXPECTED RUN [VAR=value...]: plix run with no
# terminal at all (a new session, no controlling terminal); INPUT is null
# (/dev/null), file:BYTES or pipe:BYTES; EXPECTED is a file of the bytes
# standard output must hold; RUN is "at-once" when the input ends plix at
# its first poll, "one-note" when the first byte read is a key other than
# space and there is no sound device, "one-note-buffered" for the same with
# one. It must end by itself, with exit status 0 and nothing on standard
# error.
redirected_case() {
    local name=$1 input=$2 expected=$3 run=$4
    shift 4
    begin_test "redirected: $name"
    local dir
    dir=$work/$(slug "$test_name")
    mkdir -p "$dir"
    local command=(setsid -w timeout -s KILL 5 env "$@" "$plix")
    local start_us status ran_ms
    start_us=$(epoch_us)
    case $input in
        null) "${command[@]}" </dev/null >"$dir/out" 2>"$dir/err" ;;
        file:*)
            printf '%s' "${input#file:}" >"$dir/in"
            "${command[@]}" <"$dir/in" >"$dir/out" 2>"$dir/err"
            ;;
        pipe:*) printf '%s' "${input#pipe:}" | "${command[@]}" >"$dir/out" 2>"$dir/err" ;;
    esac
    status=$?
    ran_ms=$(elapsed_ms "$start_us" "$(epoch_us)")
    measured "plix ran $ran_ms ms"
    if [ "$status" -eq 137 ]; then
        problem "plix did not end within 5 s"
    else
        expect_equal "exit status" 0 "$status"
    fi
    expect_output "$expected" "$dir/out"
    [ -s "$dir/err" ] && problem "standard error: $(head -c 300 "$dir/err")"
    if [ "$run" = one-note ]; then
        expect_one_note_run "$ran_ms"
    elif [ "$run" = one-note-buffered ]; then
        expect_one_note_run "$ran_ms" buffered
    elif [ "$ran_ms" -ge 150 ]; then
        problem "plix ran $ran_ms ms, expected it to end at its first poll"
    fi
    end_test
}

box_written_to() {
    [ "$(file_size "$1")" -eq "$(file_size "$work/box")" ]
}

# With the output redirected and the terminal on standard input, keys come
# from the terminal and nothing is drawn on it.
output_to_file_case() {
    begin_test "redirected: output to a file, keys from the terminal"
    pane_open "$(slug "$test_name")" 10 0 "$work/output-to-file"
    if wait_until 3 box_written_to "$work/output-to-file"; then
        sleep 0.3
        pane_keys Space
        if pane_wait_for_end 3; then
            local args=() row
            for ((row = 1; row < 10; row++)); do
                args+=("--line=$row=line $row")
            done
            expect_restored 0
            expect_screen "${args[@]}" --line=10=after --cursor-at=10,6
            expect_output "$work/box-and-copyright" "$work/output-to-file"
        fi
    else
        problem "the box was not written to the file within 3 s"
    fi
    pane_close
    end_test
}

redirection_tests() {
    box_bytes >"$work/box"
    { box_bytes; copyright_bytes; } >"$work/box-and-copyright"
    { printf 'from NO87\r\n'; box_bytes; } >"$work/no87-and-box"

    redirected_case "input from /dev/null: the box alone" null "$work/box" at-once
    redirected_case "a space piped in: the box and the copyright line" "pipe: " \
        "$work/box-and-copyright" at-once
    redirected_case "a file starting with another byte: the box and one note" file:xyz \
        "$work/box" one-note-buffered
    redirected_case "the NO87 text is printed above the box" null "$work/no87-and-box" at-once \
        "NO87=  from NO87"
    # A sound server that is not there: ALSA's default device cannot open.
    redirected_case "no sound device: the note still takes its time" pipe:x "$work/box" one-note \
        "PULSE_SERVER=unix:$work/no-sound/native"
    output_to_file_case
}
