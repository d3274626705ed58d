# Standard input that is slow, empty at once, endless, or not readable at
# all. Sourced by run.sh.

# A byte that comes 0.5 s late: plix waits for it, then ends after the
# 55 ms of the first note, as for any key read by its first poll.
slow_pipe_case() {
    begin_test "input: a pipe whose first byte comes after 0.5 s" || return 0
    local dir
    dir=$(case_dir)
    run_detached "$dir" "$no_sound" < <(sleep 0.5; printf x) >"$dir/out"
    expect_clean_end "$dir" 1000
    expect_output "$work/box" "$dir/out"
    [ "$run_ms" -ge 500 ] || problem "plix ended after $run_ms ms, before the byte came"
    expect_one_note_run $((run_ms - 500))
    end_test
}

closed_pipe_case() {
    begin_test "input: a pipe closed at once" || return 0
    local dir
    dir=$(case_dir)
    run_detached "$dir" "$no_sound" < <(:) >"$dir/out"
    expect_clean_end "$dir" 150
    expect_output "$work/box" "$dir/out"
    end_test
}

# 1 MiB that starts with a key other than space: plix reads that one byte
# and leaves the rest. The file's offset, shared with plix's standard input,
# says how much it read.
endless_input_case() {
    begin_test "input: 1 MiB of random bytes, one read and the rest left" || return 0
    local dir
    dir=$(case_dir)
    { printf x; head -c $((1024 * 1024 - 1)) /dev/urandom; } >"$dir/in"
    exec {input}<"$dir/in"
    run_detached "$dir" "$no_sound" <&"$input" >"$dir/out"
    local offset
    offset=$(awk '$1 == "pos:" { print $2 }' "/proc/$BASHPID/fdinfo/$input")
    exec {input}<&-
    measured "plix read $offset bytes"
    expect_clean_end "$dir" 1000
    expect_equal "bytes read" 1 "$offset"
    expect_output "$work/box" "$dir/out"
    expect_one_note_run "$run_ms"
    end_test
}

# A directory cannot be read (EISDIR): the device error report follows the
# box, and plix ends with the run-time error's number, 57.
directory_case() {
    begin_test "input: a directory, the device error report and status 57" || return 0
    local dir
    dir=$(case_dir)
    { box_bytes; printf '\r\nDevice I/O error in module PLIX     at address 1000:0057\r\n'; } \
        >"$dir/expected"
    mkdir "$dir/a-directory"
    run_detached "$dir" "$no_sound" <"$dir/a-directory" >"$dir/out"
    expect_clean_end "$dir" 150 57
    expect_output "$dir/expected" "$dir/out"
    end_test
}

# The same with every write failing: the report is lost, the status says
# what went wrong all the same.
directory_to_full_device_case() {
    begin_test "input: a directory, output to /dev/full: status 57 with the report lost" || return 0
    local dir
    dir=$(case_dir)
    mkdir "$dir/a-directory"
    run_detached "$dir" "$no_sound" <"$dir/a-directory" >/dev/full
    expect_clean_end "$dir" 150 57
    end_test
}

input_tests() {
    box_bytes >"$work/box"
    slow_pipe_case
    closed_pipe_case
    endless_input_case
    directory_case
    directory_to_full_device_case
}
