# A whole session with sound by a plix built with ThreadSanitizer: the flow,
# the tick thread and the sound server's client threads, against a real
# sound server, with no race reported. Sourced by run.sh.

# threads_test PLIX_BUILT_WITH_THREAD_SANITIZER
threads_test() {
    begin_test "threads: a session with sound, built with ThreadSanitizer, reports no race" || return 0
    local plain=$plix
    plix=$(realpath "$1")
    pane_open threads 10 0 - \
        "TSAN_OPTIONS=log_path=$work/threads/race exitcode=66 suppressions=$e2e_dir/thread_sanitizer.supp"
    if pane_wait_for_box; then
        sleep 2
        pane_keys Enter
        pane_wait_for_end 8 && expect_equal "exit status" 0 "$result_status"
    fi
    pane_close
    plix=$plain
    local report
    for report in "$work"/threads/race.*; do
        [ -e "$report" ] && problem "$(grep -m1 -A3 'WARNING: ThreadSanitizer' "$report" | tr '\n' ' ')"
    done
    end_test
}
