# The terminal as plix shares it with the user and other programs: its
# screen left alone when standard output goes elsewhere, raw mode to the
# last note, and colour on the notice's cells only, seen in tmux and in an
# xterm in its default colours under Xvfb. Sourced by run.sh, after
# shell_test.sh, whose helpers it uses.

# output_elsewhere_case NAME COMMAND: COMMAND (with PLIX for plix) prints the
# notice through another program; x ends plix, and the line echoed after it
# stands below the notice, as that program left it.
output_elsewhere_case() {
    begin_test "shared terminal: $1: the screen is left alone, the notice stays above the next line" || return 0
    if shell_open "$(slug "$test_name")"; then
        shell_type "clear; seq 1 3; ${2//PLIX/$(shell_plix)}; echo MARK"
        if pane_wait_for_box; then
            sleep 0.3
            pane_keys -l x
            if shell_wait_for_line MARK 3; then
                # The notice's bytes are code page 437, so only its words are
                # read: on rows 5 and 6, below "3" and above the box's last
                # row and MARK.
                local lines
                lines=$(shell_lines)
                [ "$(sed -n 3p <<<"$lines")" = 3 ] &&
                    [[ $(sed -n 5p <<<"$lines") == *"OPERATION COMPLETED"* ]] &&
                    [[ $(sed -n 6p <<<"$lines") == *"Press any key to continue"* ]] &&
                    [ "$(sed -n 8p <<<"$lines")" = MARK ] ||
                    problem "the notice is not between the job's lines and MARK: $(tr '\n' '|' <<<"$lines")"
            fi
        fi
    fi
    pane_close
    end_test
}

# watch_modes TTY PID FILE: until PID ends, a line "TIME MODES" in FILE for
# each reading of TTY's modes taken while PID ran.
watch_modes() {
    local modes time
    while [ -d "/proc/$2" ]; do
        time=$EPOCHREALTIME
        modes=$(stty -F "$1" -a 2>/dev/null | tr '\n' ' ')
        [ -d "/proc/$2" ] && echo "$time $modes"
    done >"$3"
}

# From the ending key to the exit the terminal stays raw: read from outside
# the pane, no reading while plix runs shows line editing, echo or signal
# keys, so keys typed during the last pass are neither echoed nor signals.
raw_to_last_note_case() {
    begin_test "shared terminal: raw mode holds until the last note has been heard" || return 0
    pane_open "$(slug "$test_name")" 10 0.3 -
    if pane_wait_for_box; then
        sleep 0.3
        local pid tty watcher
        pid=$(plix_pid)
        tty=$(pane_tty)
        watch_modes "$tty" "$pid" "$pane_dir/modes" &
        watcher=$!
        pane_keys x
        if pane_wait_for_end 4; then
            wait "$watcher"
            expect_restored 0
            # A reading in plix's last moments may see the modes it has just
            # put back.
            local last_us=$((result_end_us - 20000)) readings=0 time modes flag
            while read -r time modes; do
                [ "$(epoch_us "$time")" -gt "$last_us" ] && continue
                readings=$((readings + 1))
                for flag in -icanon -echo -isig; do
                    [[ " $modes " == *" $flag "* ]] ||
                        { problem "$(elapsed_ms "$(epoch_us "$time")" "$result_end_us") ms before the exit: $flag not set"; break 2; }
                done
            done <"$pane_dir/modes"
            measured "$readings readings of the terminal's modes while plix ran"
            [ "$readings" -gt 10 ] || problem "only $readings readings of the modes"
        fi
        kill "$watcher" 2>/dev/null
    fi
    pane_close
    end_test
}

# The status line, after the one key that the terminal may echo as plix
# exits.
status_line_shown() {
    shell_lines | grep -qxE "q?plix status 0"
}

# Keys typed during the last pass are not echoed under the box, and the
# shell reads them once plix has ended. A key typed just as plix exits may
# be echoed by the terminal before the shell takes it over.
typed_in_last_pass_case() {
    begin_test "shared terminal: keys typed during the last pass are not echoed and reach the shell" || return 0
    if shell_open typed-in-last-pass; then
        shell_type "clear; $(shell_plix); echo \"plix status \$?\""
        if pane_wait_for_box; then
            sleep 0.3
            pane_keys -l x
            local i
            for ((i = 0; i < 20; i++)); do
                pane_keys -l q
                sleep 0.02
            done
            if wait_until 3 status_line_shown; then
                local after prompt
                after=$(shell_lines | sed -n '/^  └/{n;p;q}')
                [[ $after =~ ^q?plix\ status\ 0$ ]] ||
                    problem "the line below the box is '$after', expected 'plix status 0': keys echoed"
                prompt=$(shell_lines | grep -A1 -xE "q?plix status 0" | tail -1)
                [[ $prompt =~ ^\$\ qqq ]] || problem "the shell's line is '$prompt', expected the q keys typed"
            else
                problem "no line 'plix status 0' within 3 s; the pane shows: $(shell_lines | tr '\n' '|')"
            fi
        fi
    fi
    pane_close
    end_test
}

# xterm_open DIR COMMAND: an xterm in its default colours on a private X
# server, running COMMAND; false, with a problem noted, when none started.
# Sets xterm_window and registers the X server's end.
xterm_open() {
    local dir=$1 display
    Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
    xvfb_pid=$!
    at_exit kill "$xvfb_pid"
    wait_until 5 test -s "$dir/display" || { problem "Xvfb did not start"; return 1; }
    display=:$(cat "$dir/display")
    DISPLAY=$display xterm -geometry 80x24+0+0 -e bash -c "$2" \
        2>"$dir/xterm.log" &
    xterm_pid=$!
    at_exit kill "$xterm_pid"
    xterm_window=$(DISPLAY=$display timeout 5 xdotool search --sync --class XTerm | head -1)
    [ -n "$xterm_window" ] || { problem "no xterm window"; return 1; }
    export xterm_display=$display
}

# On a light terminal the blanks that scrolling brings in keep the
# terminal's colours: after 40 lines plix starts on the last row, and each
# of the box's line breaks scrolls.
xterm_colours_case() {
    begin_test "shared terminal: xterm in black on white: no row black across the screen" || return 0
    if ! command -v Xvfb >/dev/null || ! command -v xterm >/dev/null; then
        skip_test "$test_name" "Xvfb or xterm missing (scripts/install-deps.sh test)"
        return 0
    fi
    local dir report
    dir=$(case_dir)
    if xterm_open "$dir" "seq 1 40; $(printf %q "$plix") </dev/null; echo \$? >$(printf %q "$dir/status"); exec sleep 600"; then
        if wait_until 5 test -s "$dir/status"; then
            expect_equal "exit status" 0 "$(cat "$dir/status")"
            sleep 0.3
            DISPLAY=$xterm_display xwd -id "$xterm_window" -silent >"$dir/screen.xwd"
            if report=$("$python" "$e2e_dir/screenshot_rows.py" "$dir/screen.xwd"); then
                measured "$report"
            else
                problem "$report"
            fi
        else
            problem "plix did not end in the xterm"
        fi
    fi
    kill "$xterm_pid" "$xvfb_pid" 2>/dev/null
    end_test
}

shared_terminal_tests() {
    output_elsewhere_case "plix | cat" "PLIX | cat"
    output_elsewhere_case "(plix) 2>&1 | tee" "(PLIX) 2>&1 | tee $(printf %q "$work/tee.log")"
    raw_to_last_note_case
    typed_in_last_pass_case
    xterm_colours_case
}
