# plix run from an interactive bash in a terminal (a tmux pane), typed at as
# a user types: commands typed ahead of plix or behind its ending key reach
# the shell, the terminal's signal keys work while standard input is a pipe,
# a resize before the space bar, and a terminal at the far end of a slow
# link. Sourced by run.sh.

# The pane's lines, wrapped lines joined, trailing blanks dropped.
shell_lines() {
    tmux_e2e capture-pane -p -J -t "$pane_case" | sed 's/ *$//'
}

shell_has_line() {
    shell_lines | grep -qxF -- "$1"
}

# shell_wait_for_line LINE SECONDS: the pane shows LINE, whole, in time.
shell_wait_for_line() {
    wait_until "$2" shell_has_line "$1" && return 0
    problem "no line '$1' within $2 s; the pane shows: $(shell_lines | tr '\n' '|')"
    return 1
}

# shell_open CASE: shell_pane_open, noting a problem when no prompt came.
shell_open() {
    shell_pane_open "$1" && return 0
    problem "no shell prompt within 3 s"
    return 1
}

# shell_plix: plix as the shell types its path.
shell_plix() {
    printf %q "$plix"
}

# expect_box_then LINE...: the lines from the box's first on are the box and
# then exactly these, blank lines left out.
expect_box_then() {
    local expected actual
    expected=$(printf '%s\n' "  ┌────────────────────────────┐" "  │  ► OPERATION COMPLETED ◄   │" \
        "  │ Press any key to continue  │" "  └────────────────────────────┘" "$@")
    actual=$(shell_lines | sed -n '/^  ┌/,$p' | grep -v '^$')
    [ "$actual" = "$expected" ] ||
        problem "from the box on: $(tr '\n' '|' <<<"$actual") expected $(tr '\n' '|' <<<"$expected")"
}

# x ends the chime, and a command typed at once behind it is the shell's.
typed_behind_case() {
    begin_test "shell: a command typed behind the ending key during the chime reaches the shell" || return 0
    if shell_open typed-behind; then
        shell_type "$(shell_plix); echo \"plix status \$?\""
        if pane_wait_for_box; then
            sleep 0.3
            pane_keys -l x
            shell_type "echo typed during the chime"
            shell_wait_for_line "plix status 0" 3 &&
                shell_wait_for_line "typed during the chime" 3
        fi
    fi
    pane_close
    end_test
}

# x and a command typed while the job before plix runs: x ends plix, which
# read the command along with the terminal's cursor report, and the shell
# runs the command.
typed_ahead_shell_case() {
    begin_test "shell: a command typed ahead during the job before plix reaches the shell" || return 0
    if shell_open typed-ahead; then
        shell_type "sleep 1; $(shell_plix); echo \"plix status \$?\""
        sleep 0.3
        pane_keys -l x
        shell_type "echo typed during the sleep"
        shell_wait_for_line "plix status 0" 5 &&
            shell_wait_for_line "typed during the sleep" 3
    fi
    pane_close
    end_test
}

# shell_record_terminal FILE: the terminal's modes as the shell gives them
# to a command, in pane_dir/FILE.
shell_record_terminal() {
    shell_type "stty -g >$(printf %q "$pane_dir/$1")"
    wait_until 3 test -s "$pane_dir/$1" || problem "the shell did not run stty"
}

# shell_expect_status STATUS: the last command's status, as $? shows it.
shell_expect_status() {
    shell_type 'echo "status $?"'
    shell_wait_for_line "status $1" 3
}

# With standard input a pipe plix reads no keys: Ctrl+C ends it with 130,
# the terminal as it was.
pipe_interrupt_case() {
    begin_test "shell: Ctrl+C ends sleep 30 | plix with status 130 and the terminal as before" || return 0
    if shell_open pipe-interrupt; then
        shell_record_terminal stty-before
        shell_type "sleep 30 | $(shell_plix)"
        if pane_wait_for_box; then
            sleep 0.3
            pane_keys C-c
            shell_expect_status 130
            shell_record_terminal stty-after
            cmp -s "$pane_dir/stty-before" "$pane_dir/stty-after" ||
                problem "terminal modes changed: $(cat "$pane_dir/stty-before") then $(cat "$pane_dir/stty-after" 2>/dev/null)"
            local state
            state=$(pane_cursor_state)
            [[ $state == "visible:1 "* ]] || problem "after the end: $state (expected the cursor visible)"
        fi
    fi
    pane_close
    end_test
}

# Ctrl+Z stops sleep 30 | plix, fg takes it up again, and Ctrl+C ends it.
pipe_stop_case() {
    begin_test "shell: Ctrl+Z stops sleep 30 | plix and fg takes it up again" || return 0
    if shell_open pipe-stop; then
        shell_type "sleep 30 | { echo \$BASHPID >$(printf %q "$pane_dir/pid"); exec $(shell_plix); }"
        if pane_wait_for_box; then
            sleep 0.3
            local pid
            pid=$(plix_pid)
            pane_keys C-z
            if wait_until 3 process_stopped "$pid"; then
                shell_type fg
                wait_until 2 process_resumed "$pid" || problem "plix not running again after fg"
                sleep 0.3
                pane_keys C-c
                shell_expect_status 130
            else
                problem "Ctrl+Z did not stop plix"
            fi
        fi
    fi
    pane_close
    end_test
}

# A narrower and lower terminal reflows the box and moves it up; the
# copyright line still follows it, wrapped at the new width.
resize_case() {
    begin_test "shell: after a resize the space bar's copyright line follows the box at the new width" || return 0
    if shell_open resize; then
        shell_type "clear; seq 15; $(shell_plix)"
        if pane_wait_for_box; then
            sleep 0.3
            tmux_e2e resize-window -t "$pane_case" -x 20 -y 12
            sleep 0.3
            pane_keys Space
            wait_until 3 shell_has_line '$'
            expect_box_then " Copyright (C) 2026 PLIX project." '$'
        fi
    fi
    pane_close
    end_test
}

# Over a link with a 300 ms round trip the cursor report comes after 300
# ms; the box still starts at the cursor, on the row below the job's output.
slow_link_case() {
    begin_test "shell: over a 300 ms round trip the box starts at the cursor" || return 0
    if shell_open slow-link; then
        shell_type "clear; echo the job; $python $(printf %q "$e2e_dir/slow_link.py") 150 $(shell_plix); echo \"plix status \$?\""
        if wait_until 5 pane_shows "OPERATION COMPLETED"; then
            [ "$(shell_lines | grep -B1 -xF "  ┌────────────────────────────┐" | head -1)" = "the job" ] ||
                problem "the box does not start on the cursor's row: $(shell_lines | tr '\n' '|')"
            pane_keys Space
            shell_wait_for_line "plix status 0" 5 &&
                expect_box_then " Copyright (C) 2026 PLIX project." "plix status 0" '$'
        else
            problem "no box on the screen within 5 s"
        fi
    fi
    pane_close
    end_test
}

shell_tests() {
    typed_behind_case
    typed_ahead_shell_case
    pipe_interrupt_case
    pipe_stop_case
    resize_case
    slow_link_case
}
