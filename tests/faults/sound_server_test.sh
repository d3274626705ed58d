# The sound server killed while plix chimes through it. Sourced by run.sh.

# Passes in 1.7 s at 170 ms a pass, one bell each once the sound is gone.
bells_expected_min=7
bells_expected_max=12

sound_server_killed_case() {
    begin_test "sound server killed while chiming: plix keeps its timing with the bell and ends on a key"
    if ! pulse_start; then
        problem "$pulse_problem"
        end_test
        return
    fi
    pane_open sound-server-killed 10 0 -
    if pane_wait_for_box; then
        pane_record
        sleep 1
        local pid bells_with_sound from to
        pid=$(plix_pid)
        bells_with_sound=$(bell_count)
        [ "$bells_with_sound" -eq 0 ] ||
            problem "$bells_with_sound bells while the sound device worked, expected none"
        kill -KILL "$pulse_pid"
        wait_until 3 process_gone "$pulse_pid" || problem "the sound server did not die"
        # Time for the player to find its device gone.
        sleep 0.5
        from=$(bell_count)
        sleep 1.7
        to=$(bell_count)
        local bells=$((to - from))
        measured "$bells bells in the 1.7 s after the sound server died"
        if process_gone "$pid"; then
            problem "plix ended when the sound server died"
        else
            if [ "$bells" -lt $bells_expected_min ] || [ "$bells" -gt $bells_expected_max ]; then
                problem "$bells bells in 1.7 s, expected one a pass," \
                    "$bells_expected_min to $bells_expected_max"
            fi
            pane_keys Enter
            if pane_wait_for_end 3; then
                expect_restored 0
            fi
        fi
    fi
    pane_close
    pulse_stop
    end_test
}

sound_server_tests() {
    sound_server_killed_case
}
