# plix with standard input and output redirected: the notice as code page
# 437 lines on standard output, input bytes in place of keys. Sourced by
# run.sh.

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
    begin_test "redirected: $name" || return 0
    local dir
    dir=$(case_dir)
    case $input in
        null) run_detached "$dir" "$@" </dev/null >"$dir/out" ;;
        file:*)
            printf '%s' "${input#file:}" >"$dir/in"
            run_detached "$dir" "$@" <"$dir/in" >"$dir/out"
            ;;
        pipe:*) run_detached "$dir" "$@" < <(printf '%s' "${input#pipe:}") >"$dir/out" ;;
    esac
    expect_clean_end "$dir" 5000
    expect_output "$expected" "$dir/out"
    if [ "$run" = one-note ]; then
        expect_one_note_run "$run_ms"
    elif [ "$run" = one-note-buffered ]; then
        expect_one_note_run "$run_ms" buffered
    elif [ "$run_ms" -ge 150 ]; then
        problem "plix ran $run_ms ms, expected it to end at its first poll"
    fi
    end_test
}

box_written_to() {
    [ "$(file_size "$1")" -eq "$(file_size "$work/box")" ]
}

# With the output redirected and the terminal on standard input, keys come
# from the terminal and nothing is drawn on it.
output_to_file_case() {
    begin_test "redirected: output to a file, keys from the terminal" || return 0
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
