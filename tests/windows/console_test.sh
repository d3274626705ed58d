# plix.exe in a console: Wine's console in a tmux pane. The box read back
# from the pane, the keys that end the run and those that do not, Ctrl+C as a
# key and as the end of a run with redirected input, and the console and
# terminal as plix.exe leaves them. Sourced by run.sh.

# One pass of the chime: three notes of 33 player ticks, in milliseconds.
pass_ms=170
# Slack for Wine's console to take a key from the terminal and plix.exe to
# wake, on a busy machine.
wake_slack_ms=120
# The status after Ctrl+C, STATUS_CONTROL_C_EXIT (C000013Ah), as the shell
# sees it: modulo 256.
control_c_status=58

# console_open CASE PRE_DELAY STDIN STDOUT [PROGRAM ARGUMENT...]: a detached
# 80x24 session named CASE whose pane runs PROGRAM (plix.exe) under Wine
# through pane_run.sh, with its files in $work/CASE (pane_dir).
console_open() {
    pane_case=$1
    pane_dir=$work/$1
    mkdir -p "$pane_dir"
    local command program=("${@:5}")
    [ $# -gt 4 ] || program=("$plix_exe")
    command=$(printf '%q ' /bin/bash "$windows_dir/pane_run.sh" "$pane_dir" "$2" "$3" "$4" "${program[@]}")
    tmux_e2e new-session -d -s "$pane_case" -x 80 -y 24 "$command"
}

# batch_open CASE LINE...: a console whose cmd runs a batch file of LINEs,
# in which %PLIX% is plix.exe.
batch_open() {
    local batch=$work/$1.bat line
    mkdir -p "$work/$1"
    {
        echo "@echo off"
        echo "set PLIX=$(winepath -w "$plix_exe" 2>/dev/null)"
        for line in "${@:2}"; do
            echo "$line"
        done
    } | sed 's/$/\r/' >"$batch"
    console_open "$1" 0 - - cmd /c "$(winepath -w "$batch" 2>/dev/null)"
}

# expect_console_drawn LINES: the box at the top of the pane (and the
# copyright line below it when LINES is 5), bright white as Wine's console
# draws attribute 0Fh, and the wrapper's "after" where the cursor ended.
expect_console_drawn() {
    local args=(--style=bright --box-row=1 "--line=$(($1 + 1))=after" "--cursor-at=$(($1 + 1)),6")
    [ "$1" -eq 5 ] && args+=(--copyright)
    expect_screen "${args[@]}"
}

# expect_console_back STATUS: the exit status, the terminal's modes as
# before, the cursor shown again.
expect_console_back() {
    expect_equal "exit status" "$1" "$result_status"
    cmp -s "$pane_dir/stty-before" "$pane_dir/stty-after" ||
        problem "terminal modes changed: before $(cat "$pane_dir/stty-before"), after $(cat "$pane_dir/stty-after")"
    pane_state=$(pane_cursor_state)
    [[ $pane_state == "visible:1 "* ]] || problem "after the end: $pane_state (expected the cursor visible)"
}

# expect_latency KEY SENT_US: the space bar ends the run within a pass, any
# other key after the notes of the pass in which it was read: one to two
# passes.
expect_latency() {
    local latency_ms
    latency_ms=$(elapsed_ms "$2" "$result_end_us")
    measured "key to exit: $latency_ms ms"
    if [ "$1" = Space ]; then
        [ "$latency_ms" -le $((pass_ms + wake_slack_ms)) ] ||
            problem "the space bar took $latency_ms ms, expected at most one pass"
    elif [ "$latency_ms" -lt $((pass_ms - 5)) ] || [ "$latency_ms" -gt $((2 * pass_ms + wake_slack_ms)) ]; then
        problem "the key took $latency_ms ms, expected one to two passes"
    fi
}

# key_case NAME KEY...: plix.exe chimes with its cursor hidden, the keys
# (tmux key names) end it; Space gives the copyright line.
key_case() {
    local name=$1 lines=4
    shift
    [ "$1" = Space ] && lines=5
    begin_test "console: $name" || return 0
    console_open "$(slug "$test_name")" 0 - -
    if pane_wait_for_box; then
        sleep 0.3
        pane_state=$(pane_cursor_state)
        [[ $pane_state == "visible:0 "* ]] || problem "while chiming: $pane_state (expected the cursor hidden)"
        local sent_us
        sent_us=$(epoch_us)
        pane_keys "$@"
        if pane_wait_for_end 4; then
            expect_console_back 0
            expect_latency "$1" "$sent_us"
            expect_console_drawn "$lines"
        fi
    fi
    pane_close
    end_test
}

# dropped_key_case NAME KEY: KEY does not end the run; x then does.
dropped_key_case() {
    begin_test "console: $1 does not end the run" || return 0
    console_open "$(slug "$test_name")" 0 - -
    if pane_wait_for_box; then
        pane_keys "$2"
        sleep 0.6
        pane_finished && problem "the run ended after $2"
        pane_keys x
        pane_wait_for_end 4 && expect_console_back 0
    fi
    pane_close
    end_test
}

typed_ahead_case() {
    begin_test "console: a key typed before the start ends the run after one pass" || return 0
    console_open "$(slug "$test_name")" 1 - -
    wait_until 3 pane_ready
    pane_keys x
    if pane_wait_for_box && pane_wait_for_end 4; then
        expect_console_back 0
        expect_console_drawn 4
    fi
    pane_close
    end_test
}

# With redirected input the keyboard is not read: Ctrl+C ends the run as it
# ends any console program, with the console put back. Under Wine the
# terminal then echoes what is typed, at the end of the box, so only the
# rows that hold no echo are compared.
control_c_redirected_case() {
    begin_test "console: Ctrl+C with redirected input ends the run with STATUS_CONTROL_C_EXIT" || return 0
    console_open "$(slug "$test_name")" 0 pipe -
    if pane_wait_for_box; then
        pane_keys x
        sleep 0.5
        pane_finished && problem "a key ended the run, though the keyboard is not read"
        pane_keys C-c
        if pane_wait_for_end 4; then
            expect_console_back "$control_c_status"
            local rows
            mapfile -t rows < <(tmux_e2e capture-pane -p -t "$pane_case")
            expect_equal "row 2" "  │  ► OPERATION COMPLETED ◄   │" "${rows[1]}"
            expect_equal "row 5, where the console's cursor was left" after "${rows[4]}"
        fi
    fi
    pane_close
    end_test
}

redirected_input_case() {
    begin_test "console: a space from redirected input, the box and the copyright line on the console" || return 0
    local input=$work/space
    printf ' ' >"$input"
    console_open "$(slug "$test_name")" 0 "$input" -
    if pane_wait_for_end 4; then
        expect_console_back 0
        expect_console_drawn 5
    fi
    pane_close
    end_test
}

# Output redirected, keys from the console: the bytes go to the file and
# the console's screen is left alone.
redirected_output_case() {
    begin_test "console: keys from the console, the box to a file, nothing on the screen" || return 0
    local output=$work/output
    console_open "$(slug "$test_name")" 0 - "$output"
    if wait_until 3 test -s "$output"; then
        sleep 0.3
        pane_keys Enter
        if pane_wait_for_end 4; then
            expect_console_back 0
            box_bytes | cmp -s - "$output" || problem "output: $(wc -c <"$output") bytes, expected the box's 136"
            expect_screen "--line=1=after" "--cursor-at=1,6"
        fi
    else
        problem "no output within 3 s"
    fi
    pane_close
    end_test
}

# On the last row, the text window scrolls before the first line and at
# every line break; the last row is never written.
last_row_case() {
    begin_test "console: started on the last row, the box ends above it" || return 0
    batch_open "$(slug "$test_name")" "for /L %%i in (1,1,30) do echo line %%i" "%PLIX%"
    if pane_wait_for_box; then
        pane_keys x
        if pane_wait_for_end 4; then
            expect_console_back 0
            local args=(--style=bright --box-row=19 "--line=23=after" "--cursor-at=23,6") row
            for ((row = 1; row <= 18; row++)); do
                args+=("--line=$row=line $((row + 12))")
            done
            expect_screen "${args[@]}"
        fi
    fi
    pane_close
    end_test
}

# The keys that no poll took stay in the console for the next program.
keys_left_case() {
    begin_test "console: the keys after the one that ends the run are left for the next program" || return 0
    batch_open "$(slug "$test_name")" "%PLIX%" "set /p TYPED=" "echo next program read [%TYPED%]"
    if pane_wait_for_box; then
        pane_keys -l xyz
        pane_keys Enter
        if pane_wait_for_end 4; then
            expect_console_back 0
            pane_shows "next program read [yz]" ||
                problem "the next program read: $(tmux_e2e capture-pane -p -t "$pane_case" | grep -m1 'next program')"
        fi
    fi
    pane_close
    end_test
}

console_tests() {
    key_case "Enter ends the run after its pass" Enter
    key_case "the space bar ends the run at once, with the copyright line" Space
    key_case "a letter" x
    key_case "Escape" Escape
    key_case "F1" F1
    key_case "F12" F12
    key_case "Up" Up
    key_case "Alt+X" M-x
    key_case "Ctrl+C, a key while the keyboard is read" C-c
    dropped_key_case "Alt+Enter, an enhanced keyboard's combination" M-Enter
    typed_ahead_case
    control_c_redirected_case
    redirected_input_case
    redirected_output_case
    last_row_case
    keys_left_case
}
