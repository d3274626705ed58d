# Helpers of the fault tests, beside those of tests/e2e/lib.sh; sourced by
# run.sh. The e2e files sourced here only define functions: box_bytes and
# expect_output (redirection), process_stopped and box_only_screen_args
# (signals).

source "$e2e_dir/redirection_test.sh"
source "$e2e_dir/signals_test.sh"

skip_test() {
    echo "SKIP $1: $2"
}

# case_dir: a folder for the current test's files.
case_dir() {
    local dir
    dir=$work/$(slug "$test_name")
    mkdir -p "$dir"
    echo "$dir"
}

# run_detached DIR [VAR=value...] -- plix with no terminal at all (a new
# session, no controlling terminal), killed after 5 s; its standard input
# and output are the caller's, its standard error goes to DIR/err. Sets
# run_status and run_ms.
run_detached() {
    local dir=$1 start_us
    shift
    start_us=$(epoch_us)
    setsid -w timeout -s KILL 5 env "$@" "$plix" 2>"$dir/err"
    run_status=$?
    run_ms=$(elapsed_ms "$start_us" "$(epoch_us)")
}

# expect_clean_end DIR LIMIT_MS [STATUS]: the run ended by itself with exit
# status STATUS (0 unless given) within LIMIT_MS and wrote nothing on
# standard error.
expect_clean_end() {
    measured "plix ran $run_ms ms"
    if [ "$run_status" -eq 137 ]; then
        problem "plix did not end within 5 s"
        return
    fi
    expect_equal "exit status" "${3:-0}" "$run_status"
    [ "$run_ms" -lt "$2" ] || problem "plix ran $run_ms ms, expected less than $2 ms"
    [ -s "$1/err" ] && problem "standard error: $(head -c 300 "$1/err")"
}

# --- The terminal -------------------------------------------------------------

# pane_record: from now on the pane's output is appended to pane_dir/output.
pane_record() {
    : >"$pane_dir/output"
    tmux_e2e pipe-pane -t "$pane_case" -o "cat >>$(printf %q "$pane_dir/output")"
}

# The terminal bells in what the pane has recorded so far.
bell_count() {
    tr -cd '\a' <"$pane_dir/output" | wc -c
}

pane_tty() {
    pane_format '#{pane_tty}'
}

# expect_raw_modes WHEN: the pane's terminal has the modes plix runs in.
expect_raw_modes() {
    local modes flag
    modes=" $(stty -F "$(pane_tty)" -a | tr '\n' ' ') "
    for flag in -icanon -echo -isig; do
        [[ $modes == *" $flag "* ]] || problem "$1: terminal mode $flag not set"
    done
}

# shell_pane_open CASE: a detached 80x24 session named CASE running an
# interactive shell with job control, as a user's terminal does; its files
# are in $work/CASE (pane_dir).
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
