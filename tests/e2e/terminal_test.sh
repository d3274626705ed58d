# plix in a real terminal (a tmux pane): where the box is drawn and how, the
# keys that end it and when, and the terminal as plix leaves it. Sourced by
# run.sh.

# One pass of the chime: three notes of 33 player ticks, in milliseconds.
pass_ms=170
# Slack for the time a key takes to reach plix and plix to wake, on a busy
# machine.
wake_slack_ms=60

# screen_args START_ROW LINES [SKIPPED]: screen_check.py arguments for the
# screen after plix has written LINES lines (4 for the box, 5 with the
# copyright line) from START_ROW, SKIPPED rows (default 0) below it, and the
# wrapper its "after". On the last row, the rows above scroll: once before
# the first line and once per line, the last row staying as it was.
screen_args() {
    local start_row=$1 lines=$2 skipped=${3:-0} box_row row
    if [ "$start_row" -lt 24 ]; then
        box_row=$((start_row + skipped))
        for ((row = 1; row < start_row; row++)); do
            echo "--line=$row=line $row"
        done
    else
        box_row=$((23 - lines))
        for ((row = 1; row + 1 + lines <= 23; row++)); do
            echo "--line=$row=line $((row + 1 + lines))"
        done
        echo "--line=24=line 24"
    fi
    echo "--box-row=$box_row"
    [ "$lines" -eq 5 ] && echo "--copyright"
    echo "--line=$((box_row + lines))=after"
    echo "--cursor-at=$((box_row + lines)),6"
}

# key_latency KEY SENT_US TIMING: the time from KEY to plix's end, checked
# when TIMING is "timed": the space bar ends plix within a pass; any other
# key only after the notes of the pass in which it was read, so no sooner
# than one pass and no later than two.
key_latency() {
    local latency_ms
    latency_ms=$(elapsed_ms "$2" "$result_end_us")
    measured "key to exit: $latency_ms ms"
    if [ "$3" != timed ]; then
        return
    elif [ "$1" = Space ]; then
        [ "$latency_ms" -le $((pass_ms + wake_slack_ms)) ] ||
            problem "the space bar took $latency_ms ms to end plix, expected at most one pass ($pass_ms ms)"
    elif [ "$latency_ms" -lt $((pass_ms - 5)) ] || [ "$latency_ms" -gt $((2 * pass_ms + wake_slack_ms)) ]; then
        problem "the key took $latency_ms ms to end plix, expected one to two passes ($pass_ms to $((2 * pass_ms)) ms)"
    fi
}

# terminal_case NAME KEY START_ROW STYLE GLYPHS TIMING [VAR=value...]: plix
# chimes, KEY (a tmux key name) ends it, Space giving the copyright line;
# TIMING is "timed" when the time from the key to the end is checked.
terminal_case() {
    local name=$1 key=$2 start_row=$3 style=$4 glyphs=$5 timing=$6
    shift 6
    local lines=4
    [ "$key" = Space ] && lines=5
    begin_test "terminal: $name" || return 0
    pane_open "$(slug "$test_name")" "$start_row" 0.3 - "$@"
    tmux_e2e pipe-pane -O -t "$pane_case" "cat >$(printf %q "$pane_dir/output")"
    if pane_wait_for_box; then
        sleep 0.3
        if [ "$glyphs" = utf8 ]; then
            local state
            state=$(pane_cursor_state)
            [[ $state == "visible:0 "* ]] || problem "while chiming: $state (expected the cursor hidden)"
        fi
        local sent_us
        sent_us=$(epoch_us)
        pane_keys "$key"
        if pane_wait_for_end 4; then
            expect_restored 0
            key_latency "$key" "$sent_us" "$timing"
            expect_drawn "$start_row" "$lines" "$style" "$glyphs"
            check_plix_output "$style" "$glyphs"
        fi
    fi
    pane_close
    end_test
}

# expect_drawn START_ROW LINES STYLE GLYPHS: the screen shows the notice.
# Plain ASCII is for terminals that cannot report the cursor's column, so
# plix may begin with a line break there, and the box a row lower.
expect_drawn() {
    local args
    mapfile -t args < <(screen_args "$1" "$2")
    screen_matches --style="$3" --glyphs="$4" "${args[@]}" && return
    if [ "$4" = ascii ]; then
        local first_report=$screen_report
        mapfile -t args < <(screen_args "$1" "$2" 1)
        if screen_matches --style="$3" --glyphs="$4" "${args[@]}"; then
            measured "the box begins one row below the cursor, after a line break"
            return
        fi
        screen_report=$first_report
    fi
    problem "$screen_report"
}

# check_plix_output STYLE GLYPHS: without colours, plix writes no colour
# sequences; with plain ASCII, no escape sequences at all.
check_plix_output() {
    local report
    report=$("$python" "$e2e_dir/output_check.py" "$pane_dir/output" --style="$1" --glyphs="$2") ||
        problem "$report"
}

# A key typed before plix starts is read by the first poll: plix ends after
# that poll's pass, in which the first note sounds; had it been missed, plix
# would run a second pass.
typed_ahead_case() {
    begin_test "terminal: a key typed ahead ends plix after one pass" || return 0
    pane_open "$(slug "$test_name")" 10 0.5 -
    if wait_until 3 pane_ready; then
        pane_keys x
        if pane_wait_for_end 4; then
            expect_restored 0
            local args
            mapfile -t args < <(screen_args 10 4)
            expect_screen "${args[@]}"
            local ran_ms
            ran_ms=$(elapsed_ms "$result_start_us" "$result_end_us")
            measured "plix ran $ran_ms ms"
            expect_one_note_run "$ran_ms" buffered
        fi
    else
        problem "the pane did not start"
    fi
    pane_close
    end_test
}

terminal_tests() {
    terminal_case "space prints the copyright line below the box and ends plix at once" \
        Space 10 colour utf8 timed
    terminal_case "Enter ends plix after the pass" Enter 10 colour utf8 timed
    terminal_case "F1 ends plix" F1 10 colour utf8 measured
    terminal_case "Ctrl+C ends plix like any key" C-c 10 colour utf8 measured
    terminal_case "α (E0h in code page 437) ends plix" α 10 colour utf8 measured
    terminal_case "≡ (F0h in code page 437) ends plix" ≡ 10 colour utf8 measured
    terminal_case "a box started on the last row scrolls the rows above" Enter 24 colour utf8 measured
    terminal_case "space on the last row" Space 24 colour utf8 measured
    terminal_case "NO_COLOR draws the box without colours" Enter 10 plain utf8 measured NO_COLOR=1
    terminal_case "TERM=dumb draws the box in plain ASCII" Space 10 plain ascii measured TERM=dumb
    typed_ahead_case
}
