# Standard output that cannot be written: the writes fail, plix still ends
# at once with exit status 0. Sourced by run.sh.

# A pipe with no reader: written by plix from a FIFO whose reading end is
# closed before plix starts, so every write fails with EPIPE.
readerless_pipe_case() {
    begin_test "output: a pipe whose reader has gone" || return 0
    local dir
    dir=$(case_dir)
    mkfifo "$dir/fifo"
    exec {keep}<>"$dir/fifo"
    exec {writer}>"$dir/fifo"
    exec {keep}<&-
    run_detached "$dir" "$no_sound" </dev/null >&"$writer"
    exec {writer}>&-
    expect_clean_end "$dir" 1000
    end_test
}

# pipeline_case NAME READER...: plix </dev/null | READER, the reader ending
# before or while plix writes.
pipeline_case() {
    begin_test "output: $1" || return 0
    shift
    local dir
    dir=$(case_dir)
    {
        run_detached "$dir" "$no_sound" </dev/null
        echo "$run_status $run_ms" >"$dir/run"
    } | "$@"
    read -r run_status run_ms <"$dir/run"
    expect_clean_end "$dir" 1000
    end_test
}

dev_full_case() {
    begin_test "output: /dev/full" || return 0
    local dir
    dir=$(case_dir)
    run_detached "$dir" "$no_sound" </dev/null >/dev/full
    expect_clean_end "$dir" 1000
    end_test
}

filesystem_filled() {
    dd if=/dev/zero of="$1/filler" bs=1k count=64 2>/dev/null
    ! printf x >>"$1/filler" 2>/dev/null
}

full_filesystem_case() {
    local name="output: a file on a full filesystem"
    if [ "$(id -u)" -ne 0 ]; then
        skip_test "$name" "mounting a small tmpfs needs root"
        return
    fi
    begin_test "$name" || return 0
    local dir
    dir=$(case_dir)
    mkdir "$dir/full"
    if ! mount -t tmpfs -o size=4k tmpfs "$dir/full"; then
        problem "could not mount a 4 KiB tmpfs on $dir/full"
        end_test
        return
    fi
    tmpfs_mount=$dir/full
    if filesystem_filled "$dir/full"; then
        run_detached "$dir" "$no_sound" </dev/null >"$dir/full/out"
        expect_clean_end "$dir" 1000
    else
        problem "the 4 KiB tmpfs still takes writes after 64 KiB"
    fi
    umount "$dir/full"
    tmpfs_mount=""
    end_test
}

output_tests() {
    readerless_pipe_case
    pipeline_case "piped to true" true
    pipeline_case "piped to head -c 0" head -c 0
    dev_full_case
    full_filesystem_case
}
