# The terminal: plix in a detached tmux pane on the suite's own tmux server,
# driven with send-keys and read with capture-pane. Needs process.sh and
# findings.sh; plix is the binary under test, work the suite's folder.

tmux_socket=plix-tests-$$

tmux_e2e() {
    tmux -L "$tmux_socket" -f /dev/null "$@"
}

# tmux_stop: ends the suite's tmux server and every pane on it.
tmux_stop() {
    tmux_e2e kill-server 2>/dev/null
    return 0
}

# pane_open CASE START_ROW PRE_DELAY STDOUT [VAR=value...]: a detached 80x24
# session named CASE whose pane runs plix through pane_wrapper.sh, with its
# files in $work/CASE (pane_dir). STDOUT is - for the terminal or a file.
pane_open() {
    pane_case=$1
    pane_dir=$work/$1
    mkdir -p "$pane_dir"
    local command
    command=$(printf '%q ' /bin/bash "$tests_dir/lib/pane_wrapper.sh" "$pane_dir" "$2" "$3" "$4" \
        "$plix" "${@:5}")
    tmux_e2e new-session -d -s "$pane_case" -x 80 -y 24 "$command"
}

# shell_pane_open CASE: a detached 80x24 session named CASE running an
# interactive shell with job control, as a user's terminal does; its files
# are in $work/CASE (pane_dir). False when no prompt came within 3 s.
shell_pane_open() {
    pane_case=$1
    pane_dir=$work/$1
    mkdir -p "$pane_dir"
    tmux_e2e new-session -d -s "$pane_case" -x 80 -y 24 \
        "env PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile -i"
    wait_until 3 pane_shows '$'
}

# shell_type LINE: types LINE and Enter at the shell's prompt.
shell_type() {
    pane_keys -l "$1"
    pane_keys Enter
}

# The wrapper is about to start plix (after its PRE_DELAY).
pane_ready() {
    [ -e "$pane_dir/ready" ]
}

# pane_shows TEXT: the pane's screen holds TEXT.
pane_shows() {
    tmux_e2e capture-pane -p -t "$pane_case" | grep -qF -- "$1"
}

# plix has ended and the wrapper has written its result.
pane_finished() {
    [ -e "$pane_dir/result" ]
}

# pane_capture FILE: the screen, with its attributes, into FILE.
pane_capture() {
    tmux_e2e capture-pane -p -e -N -t "$pane_case" >"$1"
}

# pane_format FORMAT: a tmux format expanded for the pane.
pane_format() {
    tmux_e2e display-message -p -t "$pane_case" "$1"
}

# pane_keys KEY...: tmux send-keys to the pane.
pane_keys() {
    tmux_e2e send-keys -t "$pane_case" "$@"
}

pane_tty() {
    pane_format '#{pane_tty}'
}

# pane_record: from now on the pane's output is appended to pane_dir/output.
pane_record() {
    : >"$pane_dir/output"
    tmux_e2e pipe-pane -t "$pane_case" -o "cat >>$(printf %q "$pane_dir/output")"
}

# The terminal bells in what the pane has recorded so far.
bell_count() {
    tr -cd '\a' <"$pane_dir/output" | wc -c
}

# The cursor and the terminal modes as "visible:0|1 row:N column:N
# scroll:TOP-BOTTOM alternate:0|1", rows and columns counted from 1.
pane_cursor_state() {
    pane_format 'visible:#{cursor_flag} row:#{e|+:#{cursor_y},1} column:#{e|+:#{cursor_x},1} scroll:#{e|+:#{scroll_region_upper},1}-#{e|+:#{scroll_region_lower},1} alternate:#{alternate_on}'
}

# plix's process id, as the wrapper wrote it.
plix_pid() {
    cat "$pane_dir/pid" 2>/dev/null
}

# Reads the wrapper's result into result_status, result_start_us and
# result_end_us.
pane_result() {
    local start end
    read -r result_status start end <"$pane_dir/result"
    result_start_us=$(epoch_us "$start")
    result_end_us=$(epoch_us "$end")
}

# pane_wait_for_box: waits for the box to be drawn; notes a problem if not.
pane_wait_for_box() {
    wait_until 3 pane_shows "OPERATION COMPLETED" && return 0
    problem "no box on the screen within 3 s"
    return 1
}

# pane_wait_for_end SECONDS: waits for plix to end; if it does not, notes a
# problem and kills it.
pane_wait_for_end() {
    wait_until "$1" pane_finished && { pane_result; return 0; }
    problem "plix still running $1 s after it should have ended"
    local pid
    pid=$(plix_pid)
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    return 1
}

# pane_close: kills plix if it still runs, and the pane's session.
pane_close() {
    local pid
    pid=$(plix_pid)
    if ! pane_finished && [ -n "$pid" ]; then
        kill -KILL "$pid" 2>/dev/null
    fi
    tmux_e2e kill-session -t "$pane_case" 2>/dev/null
    return 0
}

# expect_raw_modes WHEN: the pane's terminal has the modes plix runs in.
expect_raw_modes() {
    local modes flag
    modes=" $(stty -F "$(pane_tty)" -a | tr '\n' ' ') "
    for flag in -icanon -echo -isig; do
        [[ $modes == *" $flag "* ]] || problem "$1: terminal mode $flag not set"
    done
}

# expect_restored STATUS: plix ended with STATUS and left the terminal as it
# found it: the same modes, the cursor visible, the scroll region the whole
# screen, the main screen shown. pane_state is the cursor's state after.
expect_restored() {
    expect_equal "exit status" "$1" "$result_status"
    cmp -s "$pane_dir/stty-before" "$pane_dir/stty-after" ||
        problem "terminal modes changed: before $(cat "$pane_dir/stty-before"), after $(cat "$pane_dir/stty-after")"
    pane_state=$(pane_cursor_state)
    case $pane_state in
        "visible:1 "*"scroll:1-24 alternate:0") ;;
        *) problem "after the end: $pane_state (expected the cursor visible, scroll region 1-24, main screen)" ;;
    esac
}

# screen_matches ARGS...: the screen and the cursor as screen_check.py ARGS
# say; its report is in screen_report.
screen_matches() {
    pane_capture "$pane_dir/screen"
    screen_report=$("$python" "$tests_dir/lib/screen_check.py" "$pane_dir/screen" --cursor "$pane_state" "$@")
}

# expect_screen ARGS...: notes a problem unless screen_matches ARGS.
expect_screen() {
    screen_matches "$@" || problem "$screen_report"
}
