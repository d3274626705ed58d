# plix run from an interactive bash in a terminal (a tmux pane), typed at as
# a user types: keys typed ahead or behind the ending key reach the shell,
# the terminal's signal keys work while standard input is a pipe, a resize
# before the space bar, and a terminal at the far end of a slow link.
# Sourced by run.sh.

shell_prompt='plix-test$ '

# shell_open CASE [COLUMNS ROWS]: a detached session named CASE whose pane
# runs an interactive bash with no start-up files, its prompt $shell_prompt,
# and plix on its PATH; its files in $work/CASE (pane_dir).
shell_open() {
    pane_case=$1
    pane_dir=$work/$1
    mkdir -p "$pane_dir/bin"
    ln -sf "$plix" "$pane_dir/bin/plix"
    local command
    command=$(printf '%q ' env "PATH=$pane_dir/bin:/usr/bin:/bin" "PS1=$shell_prompt" HISTFILE=/dev/null \
        /bin/bash --norc --noprofile -i)
    tmux_e2e new-session -d -s "$pane_case" -x "${2:-80}" -y "${3:-24}" "$command"
    wait_until 3 shell_prompt_shown || problem "no shell prompt within 3 s"
}

# The pane's lines, wrapped lines joined, trailing blanks dropped.
shell_lines() {
    tmux_e2e capture-pane -p -J -t "$pane_case" | sed 's/ *$//'
}

shell_has_line() {
    shell_lines | grep -qxF -- "$1"
}

shell_prompt_shown() {
    shell_lines | grep -q "^${shell_prompt% }\$\?\$"
}

# shell_type TEXT...: types each TEXT literally, then Enter.
shell_type() {
    local text
    for text in "$@"; do
        tmux_e2e send-keys -t "$pane_case" -l -- "$text"
    done
    tmux_e2e send-keys -t "$pane_case" Enter
}

shell_wait_for_line() {
    wait_until "$2" shell_has_line "$1" && return 0
    problem "no line '$1' within $2 s; the pane shows: $(shell_lines | grep -v '^$' | tr '\n' '|')"
    return 1
}

shell_wait_for_box() {
    wait_until "${1:-3}" shell_has_line "  │  ► OPERATION COMPLETED ◄   │" && return 0
    problem "no box on the screen within ${1:-3} s"
    return 1
}

# The lines from the box's first on: the box, the copyright line if any, and
# what came after.
shell_lines_from_box() {
    shell_lines | sed -n '/^  ┌/,$p' | grep -v '^$'
}

# expect_box_then LINE...: below the box come exactly these lines, blank
# lines left out.
expect_box_then() {
    local expected actual
    expected=$(printf '%s\n' "  ┌────────────────────────────┐" "  │  ► OPERATION COMPLETED ◄   │" \
        "  │ Press any key to continue  │" "  └────────────────────────────┘" "$@")
    actual=$(shell_lines_from_box)
    [ "$actual" = "$expected" ] ||
        problem "below the cursor: $(echo "$actual" | tr '\n' '|'), expected $(echo "$expected" | tr '\n' '|')"
}

# typed_behind_case: x ends the chime and a command typed at once behind it
# is run by the shell.
typed_behind_case() {
    begin_test "shell: a command typed behind the ending key during the chime reaches the shell"
    shell_open typed-behind
    shell_type 'plix; echo "plix status $?"'
    if shell_wait_for_box; then
        sleep 0.3
        shell_type x 'echo typed during the chime'
        shell_wait_for_line "plix status 0" 3 &&
            shell_wait_for_line "typed during the chime" 3
    fi
    pane_close
    end_test
}

# typed_ahead_shell_case: x and a command typed while the job before plix
# runs: x ends plix, which read the command along with the terminal's cursor
# report, and the shell runs the command.
typed_ahead_shell_case() {
    begin_test "shell: a command typed ahead during the job before plix reaches the shell"
    shell_open typed-ahead
    shell_type 'sleep 1; plix; echo "plix status $?"'
    sleep 0.3
    shell_type x 'echo typed during the sleep'
    shell_wait_for_line "plix status 0" 5 &&
        shell_wait_for_line "typed during the sleep" 3
    pane_close
    end_test
}

# The terminal's modes and the cursor as the shell gives them to a command.
shell_record_terminal() {
    shell_type "stty -g >$(printf %q "$pane_dir/$1")"
    wait_until 3 test -s "$pane_dir/$1"
}

# shell_wait_for_status STATUS: the last command's status, as $? shows it.
shell_expect_status() {
    shell_type 'echo "status $?"'
    shell_wait_for_line "status $1" 3
}

# With standard input a pipe plix reads no keys: Ctrl+C ends it with 130 and
# the terminal as it was.
pipe_interrupt_case() {
    begin_test "shell: Ctrl+C ends sleep 30 | plix with status 130 and the terminal as before"
    shell_open pipe-interrupt
    shell_record_terminal stty-before
    shell_type 'sleep 30 | plix'
    if shell_wait_for_box; then
        sleep 0.3
        tmux_e2e send-keys -t "$pane_case" C-c
        shell_expect_status 130
        shell_record_terminal stty-after
        cmp -s "$pane_dir/stty-before" "$pane_dir/stty-after" ||
            problem "terminal modes changed: $(cat "$pane_dir/stty-before") then $(cat "$pane_dir/stty-after")"
        local state
        state=$(pane_cursor_state)
        [[ $state == "visible:1 "* ]] || problem "after the end: $state (expected the cursor visible)"
    fi
    pane_close
    end_test
}

# Ctrl+Z stops sleep 30 | plix, fg takes it up again, and Ctrl+C then ends it.
pipe_stop_case() {
    begin_test "shell: Ctrl+Z stops sleep 30 | plix and fg takes it up again"
    shell_open pipe-stop
    shell_type "sleep 30 | { echo \$BASHPID >$(printf %q "$pane_dir/pid"); exec plix; }"
    if shell_wait_for_box; then
        sleep 0.3
        tmux_e2e send-keys -t "$pane_case" C-z
        local pid
        pid=$(plix_pid)
        if wait_until 3 process_stopped "$pid"; then
            shell_type fg
            sleep 0.5
            if process_stopped "$pid" || process_gone "$pid"; then
                problem "plix is not running again after fg"
            fi
            tmux_e2e send-keys -t "$pane_case" C-c
            shell_expect_status 130
        else
            problem "Ctrl+Z did not stop plix"
        fi
    fi
    pane_close
    end_test
}

# A narrower and lower terminal reflows the box and moves it up; the
# copyright line still follows it.
resize_case() {
    begin_test "shell: after a resize the space bar's copyright line follows the box at the new width"
    shell_open resize
    shell_type 'clear; seq 15; plix'
    if shell_wait_for_box; then
        sleep 0.3
        tmux_e2e resize-window -t "$pane_case" -x 20 -y 12
        sleep 0.3
        tmux_e2e send-keys -t "$pane_case" Space
        wait_until 3 shell_prompt_shown
        expect_box_then " Copyright (C) 2026 PLIX project." "${shell_prompt% }"
    fi
    pane_close
    end_test
}

# Over a link with a 300 ms round trip the cursor report comes late; the
# box still starts at the cursor, on the row below the command.
slow_link_case() {
    begin_test "shell: over a 300 ms round trip the box starts at the cursor"
    shell_open slow-link 120 24
    local relay
    relay=$(printf %q "$e2e_dir/slow_link.py")
    shell_type "clear; echo the job; $python $relay 150 plix; echo \"plix status \$?\""
    if shell_wait_for_box 5; then
        [ "$(shell_lines | grep -B1 -xF "  ┌────────────────────────────┐" | head -1)" = "the job" ] ||
            problem "the box does not start on the cursor's row: $(shell_lines | tr '\n' '|')"
        tmux_e2e send-keys -t "$pane_case" Space
        shell_wait_for_line "plix status 0" 5 &&
            expect_box_then " Copyright (C) 2026 PLIX project." "plix status 0" "${shell_prompt% }"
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
