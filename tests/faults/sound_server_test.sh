# The sound server killed, or stopped so that it answers nothing, while
# plix chimes through it or before it starts. Sourced by run.sh.

# Passes in 1.7 s at 170 ms a pass, one bell each once the sound is gone.
bells_expected_min=7
bells_expected_max=12

sound_server_killed_case() {
    begin_test "sound server killed while chiming: plix keeps its timing with the bell and ends on a key" || return 0
    if ! sound_server_start; then
        problem "$sound_problem"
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
        kill -KILL "$sound_server_pid"
        wait_until 3 process_gone "$sound_server_pid" || problem "the sound server did not die"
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
    sound_server_stop
    end_test
}

# sound_server_frozen_case WHEN: the sound server stopped (SIGSTOP) before
# plix starts or 1 s into the chime. Calls into the sound library then wait
# for ever; a key must still end plix within LIMIT seconds of it, the bell
# standing in once the sound is given up, and continuing the server later
# must change nothing.
sound_server_frozen_case() {
    local when=$1 limit=$2
    begin_test "sound server stopped $when: a key still ends plix" || return 0
    if ! sound_server_start; then
        problem "$sound_problem"
        end_test
        return
    fi
    [ "$when" = "before it starts" ] && kill -STOP "$sound_server_pid"
    pane_open "sound-server-frozen-${when// /-}" 10 0 -
    if pane_wait_for_box; then
        pane_record
        sleep 1
        [ "$when" = "while chiming" ] && kill -STOP "$sound_server_pid"
        # The sound given up after 2 s without progress, the bell once a
        # pass after that.
        sleep 5
        measured "$(bell_count) bells in the 5 s after the server stopped"
        [ "$(bell_count)" -gt 0 ] || problem "no bell once the stopped sound server was given up"
        local key_us
        key_us=$(epoch_us)
        pane_keys Enter
        if pane_wait_for_end "$limit"; then
            measured "plix ended $(elapsed_ms "$key_us" "$(epoch_us)") ms after the key"
            expect_restored 0
        fi
    fi
    kill -CONT "$sound_server_pid" 2>/dev/null
    pane_close
    sound_server_stop
    end_test
}

sound_server_frozen_tests() {
    sound_server_frozen_case "while chiming" 3
    sound_server_frozen_case "before it starts" 3
}
