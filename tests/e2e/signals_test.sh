# Signals sent to plix while it chimes in a terminal. Sourced by run.sh.

# The screen once plix has gone, the box drawn from row 10 and nothing after.
box_only_screen_args() {
    local row
    for ((row = 1; row < 10; row++)); do
        echo "--line=$row=line $row"
    done
    echo "--box-row=10"
    echo "--line=14=after"
    echo "--cursor-at=14,6"
}

# plix_chiming CASE: opens a pane with plix and waits until it chimes.
plix_chiming() {
    pane_open "$1" 10 0 -
    pane_wait_for_box || return 1
    sleep 0.3
}

# signal_case SIGNAL STATUS: the terminal is put back and plix dies by the
# signal, so the shell sees STATUS (128 + the signal's number).
signal_case() {
    begin_test "signals: SIG$1 puts the terminal back and ends plix by SIG$1" || return 0
    if plix_chiming "signal-$1"; then
        kill "-$1" "$(plix_pid)"
        if pane_wait_for_end 3; then
            expect_restored "$2"
            local args
            mapfile -t args < <(box_only_screen_args)
            expect_screen "${args[@]}"
        fi
    fi
    pane_close
    end_test
}

# Stopped and continued: while plix is stopped its shell puts its own modes
# back on the terminal, as a shell does for a stopped job; once continued,
# plix takes the terminal again and still ends on a key.
stop_and_continue_case() {
    begin_test "signals: after SIGSTOP and SIGCONT plix takes the terminal back" || return 0
    if plix_chiming signal-stop-continue; then
        local pid tty
        pid=$(plix_pid)
        tty=$(pane_format '#{pane_tty}')
        kill -STOP "$pid"
        if wait_until 2 process_stopped "$pid"; then
            stty -F "$tty" "$(cat "$pane_dir/stty-before")"
            kill -CONT "$pid"
            sleep 0.3
            local modes flag
            modes=" $(stty -F "$tty" -a | tr '\n' ' ') "
            for flag in -icanon -echo -isig; do
                [[ $modes == *" $flag "* ]] || problem "continued: terminal mode $flag not set again"
            done
            pane_keys Enter
            if pane_wait_for_end 3; then
                expect_restored 0
                local args
                mapfile -t args < <(box_only_screen_args)
                expect_screen "${args[@]}"
            fi
        else
            problem "plix did not stop on SIGSTOP"
            kill -CONT "$pid"
        fi
    fi
    pane_close
    end_test
}

signals_tests() {
    signal_case TERM 143
    signal_case HUP 129
    stop_and_continue_case
}
