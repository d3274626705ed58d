# plix stopped and continued while it chimes through the sound server: by
# SIGSTOP and SIGCONT, and by SIGTSTP with the shell's fg, as a job; and on
# PipeWire, another client forcing the graph's quantum up and back. A stop
# is recorded before and after (tests/lib/analyse_return.py): the chime must
# go on with whole notes, no gap and its pitches in order from a pass after
# the continue. The quantum changes are recorded in one go, from before the
# first to the ending, every note whole. Sourced by run.sh.

# A stop and continue puts the chime later by the stop, so its notes are not
# compared with the cadence from before.
stop_any_cadence_ms=1000
# The chime is whole again from at most a pass (170 ms) after the continue.
stop_settle_s=0.17

# stop_continue_case HOW: HOW is "SIGSTOP" (then SIGCONT) or "SIGTSTP" (then
# the shell's fg, plix being a job of an interactive shell).
stop_continue_case() {
    local how=$1 resumed
    [ "$how" = SIGSTOP ] && resumed="SIGCONT" || resumed="the shell's fg"
    begin_test "$how during the chime on $(sound_server_title), then $resumed: the chime goes on whole" || return 0
    local dir pid continue_us
    dir=$(case_dir)
    if ! sound_server_start; then
        problem "$sound_problem"
        end_test
        return
    fi
    if ! record_start "$dir/before.wav"; then
        problem "the monitor of the null sink delivers nothing"
        record_stop
        sound_server_stop
        end_test
        return
    fi
    if [ "$how" = SIGSTOP ]; then
        pane_open "$(slug "$test_name")" 10 0 -
    elif shell_pane_open "$(slug "$test_name")"; then
        shell_type "bash -c 'echo \$\$ >$(printf %q "$pane_dir/pid"); exec $(printf %q "$plix")'"
    else
        problem "no shell prompt within 3 s"
    fi
    if pane_wait_for_box && sleep 1.5 && record_stop; then
        pid=$(plix_pid)
        kill -"$how" "$pid"
        wait_until 3 process_stopped "$pid" || problem "$how did not stop plix"
        sleep 1
        if [ "$how" = SIGSTOP ]; then
            kill -CONT "$pid"
        else
            shell_type fg
        fi
        wait_until 2 process_resumed "$pid" || problem "plix not running again after $resumed"
        # What is judged begins a pass after the continue.
        sleep "$stop_settle_s"
        record_start "$dir/after.wav" || problem "the monitor of the null sink delivers nothing"
        continue_us=$(epoch_us)
        sleep 3
        pane_keys Enter
        if wait_until 3 process_gone "$pid"; then
            local end_us
            end_us=$(epoch_us)
            sleep "$recording_tail"
            record_stop
            report_findings "$python" "$tests_dir/lib/analyse_return.py" \
                "$dir/before.wav" "$dir/after.wav" "$continue_us" "$end_us" "$stop_any_cadence_ms"
        else
            problem "plix still running 3 s after the key"
            record_stop
        fi
    fi
    pane_close
    sound_server_stop
    end_test
}

# force_quantum FRAMES: as another client of PipeWire does (0: the graph's
# own choice again).
force_quantum() {
    pw-metadata -n settings 0 clock.force-quantum "$1" >>"$work/pw-metadata.log" 2>&1 ||
        problem "pw-metadata could not set the quantum to $1"
}

# The changes are recorded in one recording, not two placed side by side:
# a recording's blocks arrive earlier or later while the quantum changes, by
# tens of milliseconds, also for a player whose stream is whole through it
# (aplay with a 500 ms buffer), so placing a second recording on the wall
# clock by them says nothing of the cadence. Within one recording every
# note whole and right after the one before is the cadence kept.
quantum_change_case() {
    begin_test "PipeWire's quantum forced to 2048, back, to 1024 and back during the chime: every note whole" || return 0
    local recording
    recording=$(case_dir)/chime.wav
    if ! sound_server_start; then
        problem "$sound_problem"
        end_test
        return
    fi
    if ! record_start "$recording"; then
        problem "the monitor of the null sink delivers nothing"
        record_stop
        sound_server_stop
        end_test
        return
    fi
    pane_open "$(slug "$test_name")" 10 0 -
    if pane_wait_for_box && sleep 1.5; then
        local frames
        for frames in 2048 0 1024 0; do
            force_quantum "$frames"
            sleep 0.7
        done
        sleep 0.3
        pane_keys Enter
        if pane_wait_for_end 3; then
            expect_restored 0
            sleep "$recording_tail"
            record_stop
            analyse "$recording" --ending key --min-notes 40 \
                --exit-before-end "$(elapsed_s "$result_end_us" "$record_stop_us")"
        else
            record_stop
        fi
    else
        record_stop
    fi
    force_quantum 0
    pane_close
    sound_server_stop
    end_test
}

stop_continue_tests() {
    stop_continue_case SIGSTOP
    stop_continue_case SIGTSTP
    if [ "$sound_server" = pipewire ]; then
        quantum_change_case
    fi
    return 0
}
