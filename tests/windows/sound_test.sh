# The chime of plix.exe as a sound server hears it: WASAPI through Wine's
# PulseAudio driver to the null sink that the Linux suites record, analysed
# with the same oracle. Also the bell when there is no server, and the chime
# back after the server was killed and started again. Sourced by run.sh,
# after console_test.sh (console_open, expect_console_back).

# windows_sound_case NAME WHEN KEY ENDING MIN-NOTES: plix.exe chimes in a
# console while the sink is recorded; KEY (a tmux key name) is sent after
# WHEN seconds of chime, or before plix.exe starts when WHEN is "ahead".
windows_sound_case() {
    local name=$1 when=$2 key=$3 ending=$4 min_notes=$5
    begin_test "sound: $name" || return 0
    local recording
    recording=$work/$(slug "$test_name").wav
    if record_start "$recording"; then
        if [ "$when" = ahead ]; then
            console_open "$(slug "$test_name")" 1 - -
            wait_until 3 pane_ready && pane_keys "$key"
        else
            console_open "$(slug "$test_name")" 0 - -
            pane_wait_for_box && sleep "$when" && pane_keys "$key"
        fi
        if pane_wait_for_end 4; then
            expect_console_back 0
            sleep "$recording_tail"
            record_stop
            measured "plix.exe ran $(elapsed_ms "$result_start_us" "$result_end_us") ms"
            analyse "$recording" --ending "$ending" --min-notes "$min_notes" \
                --exit-before-end "$(elapsed_s "$result_end_us" "$record_stop_us")"
        else
            record_stop
        fi
        pane_close
    else
        problem "the monitor of the null sink delivers nothing"
        record_stop
    fi
    end_test
}

# Redirected input: its "x" is the first poll's key.
windows_sound_piped_case() {
    begin_test "sound: plix.exe <x: one 600 Hz note, cut in its last tick" || return 0
    local dir recording start_us end_us status
    dir=$(case_dir)
    recording=$dir/recording.wav
    printf x >"$dir/input"
    if record_start "$recording"; then
        start_us=$(epoch_us)
        timeout 10 wine "$plix_exe" <"$dir/input" >"$dir/output" 2>"$dir/wine-errors"
        status=$?
        end_us=$(epoch_us)
        expect_equal "exit status" 0 "$status"
        sleep "$recording_tail"
        record_stop
        measured "plix.exe ran $(elapsed_ms "$start_us" "$end_us") ms"
        analyse "$recording" --ending one-note --min-notes 1 \
            --exit-before-end "$(elapsed_s "$end_us" "$record_stop_us")"
    else
        problem "the monitor of the null sink delivers nothing"
        record_stop
    fi
    end_test
}

# With no sound server Wine has no audio endpoint (E_NOTFOUND): the engine
# rings the bell once a pass in the chime's place (plix_wasapi_chime.exe
# counts the rings), and plix.exe's bell is the console's.
windows_no_server_case() {
    begin_test "sound: with no sound server the bell stands in, once a pass" || return 0
    local dir
    dir=$(case_dir)
    if [ ! -f "$wasapi_chime" ]; then
        problem "no $wasapi_chime"
    else
        timeout 30 wine "$wasapi_chime" 1.7 >"$dir/figures" 2>"$dir/wine-errors" || problem "it failed: $(cat "$dir/figures")"
        measured "$(tr -d '\r' <"$dir/figures" | tr '\n' ' ')"
        local name value passes=0
        while read -r name value; do
            case $name in
                device) expect_equal "device" none "$value" ;;
                error) expect_equal "the open's error" 0x80070490 "$value" ;;
                passes) passes=$value ;;
                # One a pass heard: the pass queued last, with the stop, may
                # not have begun.
                bells) [ "$passes" -ge 10 ] && [ "$value" -ge $((passes - 1)) ] && [ "$value" -le "$passes" ] ||
                    problem "$value bells for $passes passes queued in 1.7 s and a pass, expected one a pass heard" ;;
            esac
        done < <(tr -d '\r' <"$dir/figures")
    fi
    end_test
    # Wine's console passes on no BEL: one written with WriteConsoleW (with
    # virtual-terminal processing on or off), WriteConsoleA or WriteFile,
    # and MessageBeep, all left tmux's bell flag unset. So plix.exe's bell,
    # the console's, never reaches the terminal here.
    skip_test "sound: with no sound server plix.exe rings the console's bell" \
        "Wine's console does not pass on a BEL, however it is written"
}

# The server killed mid-chime and a new one started a second later: the
# chime is heard again from the new server within 2 s, on the cadence of
# the ticks from before (chime/return_analysis.py), and a key then ends
# plix.exe after its pass.
windows_server_restart_case() {
    begin_test "sound: the server killed and started again: the chime comes back in step within 2 s" || return 0
    local dir before after return_us
    dir=$(case_dir)
    before=$dir/before.wav
    after=$dir/after.wav
    if ! record_start "$before"; then
        problem "the monitor of the null sink delivers nothing"
        record_stop
        end_test
        return
    fi
    console_open "$(slug "$test_name")" 0 - -
    if pane_wait_for_box && sleep 1.5 && record_stop && server_restart; then
        return_us=$(epoch_us)
        record_start "$after" || problem "the monitor of the null sink delivers nothing"
        sleep 3
        pane_keys Enter
        if pane_wait_for_end 4; then
            expect_console_back 0
            sleep "$recording_tail"
            record_stop
            report_findings "$python" "$tests_dir/lib/analyse_return.py" \
                "$before" "$after" "$return_us" "$result_end_us" 20
        else
            record_stop
        fi
    fi
    pane_close
    end_test
}

# server_restart: the server killed and a new one started a second later;
# false, with a problem, if that fails.
server_restart() {
    if ! sound_server_kill; then
        problem "the sound server did not die"
        return 1
    fi
    sleep 1
    sound_server_start && return 0
    problem "the new server: $sound_problem"
    return 1
}

# The engine on the device for longer than a run of plix.exe takes in the
# cases above (plix_wasapi_chime.exe, beside plix.exe's tests): every note
# whole and no gap for 10 s, and the engine's own figures, the underruns
# that the device counted among them.
windows_device_chime_case() {
    begin_test "sound: 10 s of chime on the WASAPI device, no underrun, no gap" || return 0
    # With one server for the whole suite, the server's registry save 30 s
    # after its start fell on this case in runs of the sound cases alone: a
    # gap of 5 to 15 ms heard with no underrun counted, in 6 of 6 runs, at
    # the save in the 4 that were timed. From a fresh server it passed in
    # 36 of 36 runs, 11 of them after other cases.
    wine_server_restart
    local dir recording
    dir=$(case_dir)
    recording=$dir/recording.wav
    if [ ! -f "$wasapi_chime" ]; then
        problem "no $wasapi_chime"
    elif record_start "$recording"; then
        timeout 30 wine "$wasapi_chime" 10 >"$dir/figures" 2>"$dir/wine-errors" || problem "it failed: $(cat "$dir/figures")"
        sleep "$recording_tail"
        record_stop
        measured "$(tr -d '\r' <"$dir/figures" | tr '\n' ' ')"
        local name value
        while read -r name value; do
            case $name in
                device) expect_equal "device" open "$value" ;;
                underruns | lost | bells) expect_equal "$name" 0 "$value" ;;
            esac
        done < <(tr -d '\r' <"$dir/figures")
        analyse "$recording" --ending key --min-notes 170
    else
        problem "the monitor of the null sink delivers nothing"
        record_stop
    fi
    end_test
}

sound_tests() {
    windows_no_server_case
    begin_setup "setup: $(sound_server_title) with a null sink rendering 10 ms blocks"
    sound_server_start || problem "$sound_problem"
    end_test
    # The program, redirection and console cases before take some 25 s of
    # the wineserver's life, so that its first registry save could fall on
    # this case: in one full run a 700 Hz note was lost, 40 ms of silence
    # in its place. Run alone on a server started 22 to 28 s before, it
    # failed so when started 24 s and 25 s after (a lost note, a broken
    # one), and passed at the five other offsets. So it starts on a fresh
    # wineserver, as the cases below do: 5 of 5 full runs since.
    wine_server_restart
    windows_sound_case "another key during the chime: the pass's 500 and 700 Hz notes, then a 600 Hz note cut in its last tick" \
        2 x key 27
    # After the space bar the 500 Hz note sounds until the engine's ending
    # sample: 3.7 to 8.8 ms in 9 runs of this case alone, in the build's
    # prefix and in prefixes made afresh. The wineserver's registry save, 30
    # s after its start, holds plix.exe's console calls between the poll and
    # the ending: on a server 26 s old one of three runs heard 54 ms of the
    # note, and six full runs of the suite 3.7 to 39 ms (one past the 30 ms
    # allowed). So the case starts on a fresh wineserver, as the 10 s chime
    # does: 3.7 to 9.9 ms in 5 of 5 full runs since.
    wine_server_restart
    windows_sound_case "the space bar during the chime: the 600 Hz note to its last tick, the 500 Hz note just begun cut" \
        1 Space space 12
    # A key typed before the start: Wine's console hands it to the program
    # 14 to 150 ms after the program's first console call has returned
    # (that call takes 30 to 50 ms itself, while the console starts; twelve
    # runs of a probe peeking at the input every 1 ms, waiting on the input
    # handle or asking for the number of events first changing nothing),
    # and 89 and 510 ms after its start in two runs where cmd ran a command
    # in the same console while the key was typed. plix.exe's first poll
    # comes before that, so the run ends after a pass: 16 of 16 full runs,
    # and 3 of 3 since.
    if [ -n "${PLIX_CASE:-}" ]; then
        windows_sound_case "a key typed ahead: one 600 Hz note, cut in its last tick" ahead x one-note 1
    else
        skip_test "sound: a key typed ahead: one 600 Hz note, cut in its last tick" \
            "Wine's console gives a key typed before the start 15 ms or more after the first poll: 19 of 19 full runs"
    fi
    # Redirected input: the first poll's key ends the run in the first
    # note's last tick. The stream's first write waits for the flow to run
    # its ticks that far, so the note is played to its sample and never
    # cut (a cut takes effect on a 5 ms grid of the stream under Wine's
    # PulseAudio): 54.92 to 55.00 ms in 23 of 23 runs, in the build's prefix,
    # in fresh ones and in full runs.
    windows_sound_piped_case
    # The chime comes back in step within 0.6 s, and the run that follows
    # ends as after another key: 15 of 15 runs, alone and in full runs, in
    # the build's prefix and in fresh ones. It starts on a fresh wineserver,
    # so that the registry's save does not hold the console's calls there.
    wine_server_restart
    windows_server_restart_case
    windows_device_chime_case
    sound_server_stop
}
