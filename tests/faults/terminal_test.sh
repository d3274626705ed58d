# The terminal closed under plix, and plix stopped and continued. Sourced by
# run.sh.

# hangup_case [--hangup-ignored]: the pane's terminal goes away: plix dies
# by SIGHUP, or ends by itself at its next poll when it ignores SIGHUP
# (status 129 either way) at once, and nothing of its session is left
# running.
hangup_case() {
    local ignored=${1:-} how="dies by SIGHUP"
    [ -n "$ignored" ] && how="with SIGHUP ignored, ends by itself"
    begin_test "terminal closed: plix $how at once, leaving no process" || return 0
    pane_case=terminal-closed${ignored:+-hangup-ignored}
    pane_dir=$work/$pane_case
    mkdir -p "$pane_dir"
    # The pane's shell runs the script as a child, not by exec, and leads
    # the session as a login shell does.
    local script
    script=$(printf '%q ' /bin/bash "$faults_dir/hangup_pane.sh" $ignored "$pane_dir" "$plix" "$no_sound")
    tmux_e2e new-session -d -s "$pane_case" -x 80 -y 24 "$(printf '/bin/bash -c %q' "$script; exit")"
    if pane_wait_for_box; then
        sleep 0.3
        local pid sid closed_us
        pid=$(plix_pid)
        sid=$(ps -o sid= -p "$pid" | tr -d ' ')
        closed_us=$(epoch_us)
        tmux_e2e kill-session -t "$pane_case"
        if wait_until 3 pane_finished; then
            local status end
            read -r status end <"$pane_dir/result"
            expect_equal "exit status (128 + SIGHUP)" 129 "$status"
            measured "plix ended $(elapsed_ms "$closed_us" "$(epoch_us "$end")") ms after the terminal closed"
            [ "$(elapsed_ms "$closed_us" "$(epoch_us "$end")")" -lt 500 ] ||
                problem "plix took 500 ms or more to end after the hangup"
        else
            problem "plix still running 3 s after its terminal closed"
            kill -KILL "$pid" 2>/dev/null
        fi
        [ -n "$sid" ] && ! wait_until 2 session_empty "$sid" &&
            problem "left running in plix's session: $(session_processes "$sid" | xargs ps -o pid=,args= -p)"
    fi
    tmux_e2e kill-session -t "$pane_case" 2>/dev/null
    end_test
}

# The same under an interactive shell, which passes the hangup on to its
# foreground job: plix is gone at once, and its session with it.
shell_hangup_case() {
    begin_test "terminal closed under a shell with job control: plix gone at once, no process left" || return 0
    if shell_pane_open shell-terminal-closed; then
        shell_type "bash -c 'echo \$\$ >\"\$0\"; exec env \"\$@\"' $(printf '%q ' "$pane_dir/pid" "$no_sound" "$plix")"
        if pane_wait_for_box; then
            sleep 0.3
            local pid sid closed_us
            pid=$(plix_pid)
            sid=$(ps -o sid= -p "$pid" | tr -d ' ')
            closed_us=$(epoch_us)
            tmux_e2e kill-session -t "$pane_case"
            if wait_until 3 process_ended "$pid"; then
                local ended_ms
                ended_ms=$(elapsed_ms "$closed_us" "$(epoch_us)")
                measured "plix gone $ended_ms ms after the terminal closed"
                [ "$ended_ms" -lt 500 ] || problem "plix took 500 ms or more to end after the hangup"
            else
                problem "plix still running 3 s after its terminal closed"
                kill -KILL "$pid" 2>/dev/null
            fi
            [ -n "$sid" ] && ! wait_until 2 session_empty "$sid" &&
                problem "left running in plix's session: $(session_processes "$sid" | xargs ps -o pid=,args= -p)"
        fi
    else
        problem "no shell prompt within 3 s"
    fi
    tmux_e2e kill-session -t "$pane_case" 2>/dev/null
    end_test
}

# Ctrl+Z in the pane while plix runs: signal keys are off, so it is a key
# like any other and ends plix after the pass; plix never stops.
ctrl_z_case() {
    begin_test "Ctrl+Z while chiming: a key that ends plix, not a stop" || return 0
    pane_open ctrl-z 10 0 - "$no_sound"
    if pane_wait_for_box; then
        sleep 0.3
        local pid
        pid=$(plix_pid)
        pane_keys C-z
        if pane_wait_for_end 3; then
            measured "plix ended $(elapsed_ms "$result_start_us" "$result_end_us") ms after it started"
            expect_restored 0
        elif process_stopped "$pid"; then
            problem "plix stopped on Ctrl+Z"
        fi
    fi
    pane_close
    end_test
}

# SIGTSTP and SIGCONT from outside while plix chimes as the last command of
# a script (no job control): it goes on, and a key still ends it.
tstp_cont_case() {
    begin_test "SIGTSTP then SIGCONT while chiming: plix goes on and ends on a key" || return 0
    pane_open tstp-cont 10 0 - "$no_sound"
    if pane_wait_for_box; then
        sleep 0.3
        local pid
        pid=$(plix_pid)
        kill -TSTP "$pid"
        sleep 0.3
        # With no job control the kernel may leave plix running: its
        # process group has no shell to hand the terminal back to.
        if process_stopped "$pid"; then
            measured "stopped on SIGTSTP"
        else
            measured "not stopped on SIGTSTP"
        fi
        kill -CONT "$pid"
        sleep 0.5
        if process_gone "$pid"; then
            problem "plix ended on SIGTSTP and SIGCONT"
        else
            expect_raw_modes "continued"
            pane_keys Enter
            pane_wait_for_end 3 && expect_restored 0
        fi
    fi
    pane_close
    end_test
}

# shell_job_open CASE [&]: an interactive shell in a pane, its terminal's
# modes saved, then plix as its job, in the background with "&"; false when
# no prompt came.
shell_job_open() {
    if ! shell_pane_open "$1"; then
        problem "no shell prompt within 3 s"
        return 1
    fi
    shell_type "stty -g >$(printf %q "$pane_dir/stty-before")"
    shell_type "bash -c 'echo \$\$ >\"\$0\"; exec env \"\$@\"' $(printf '%q ' "$pane_dir/pid" "$no_sound" "$plix") ${2:-}"
}

# expect_job_ended_by KEY PID: KEY typed to the job PID ends it, and the
# shell then finds its terminal as it was and the job's status 0.
expect_job_ended_by() {
    pane_keys "$1"
    if ! wait_until 3 process_gone "$2"; then
        problem "plix still running 3 s after the key $1"
        kill -KILL "$2" 2>/dev/null
        return
    fi
    shell_type "echo \$? >$(printf %q "$pane_dir/status"); stty -g >$(printf %q "$pane_dir/stty-after")"
    if wait_until 2 test -s "$pane_dir/stty-after"; then
        result_status=$(cat "$pane_dir/status")
        expect_restored 0
    else
        problem "the shell did not run a command after plix"
    fi
}

# plix the foreground job of an interactive shell, stopped by SIGTSTP and
# brought back with fg: while stopped, the shell has a usable terminal (the
# cursor shown); once back, plix has its modes again and ends on a key.
job_stop_fg_case() {
    begin_test "stopped as a shell's job and resumed with fg: plix takes the terminal back" || return 0
    if shell_job_open job-stop-fg && pane_wait_for_box; then
        sleep 0.3
        local pid
        pid=$(plix_pid)
        kill -TSTP "$pid"
        if wait_until 2 process_stopped "$pid"; then
            wait_until 2 pane_shows Stopped || problem "the shell did not report the job stopped"
            case $(pane_cursor_state) in
                visible:1*) ;;
                *) problem "stopped: the cursor is hidden" ;;
            esac
            shell_type fg
            wait_until 2 process_resumed "$pid" || problem "plix not running after fg"
            sleep 0.3
            expect_raw_modes "after fg"
            expect_job_ended_by Enter "$pid"
        else
            problem "plix did not stop on SIGTSTP in a shell with job control"
            kill -KILL "$pid" 2>/dev/null
        fi
    fi
    pane_close
    end_test
}

# plix started as a background job of an interactive shell: the cursor
# stays the shell's. Brought to the foreground with fg, which continues
# nothing since the job is running, plix takes its modes and hides the
# cursor at its next poll, and a single key ends it.
job_background_fg_case() {
    begin_test "started in the background and brought forward with fg: a single key ends plix" || return 0
    if shell_job_open job-background-fg "&" && pane_wait_for_box; then
        sleep 0.3
        local pid state
        pid=$(plix_pid)
        state=$(pane_cursor_state)
        [[ $state == "visible:1 "* ]] || problem "in the background: $state (expected the shell's cursor shown)"
        shell_type fg
        sleep 0.5
        expect_raw_modes "after fg"
        state=$(pane_cursor_state)
        [[ $state == "visible:0 "* ]] || problem "after fg: $state (expected the cursor hidden)"
        expect_job_ended_by x "$pid"
    fi
    pane_close
    end_test
}

terminal_tests() {
    hangup_case
    hangup_case --hangup-ignored
    shell_hangup_case
    ctrl_z_case
    tstp_cont_case
    job_stop_fg_case
    job_background_fg_case
}
