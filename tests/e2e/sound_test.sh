# The chime as a sound server hears it: PulseAudio's null sink, reached
# through ALSA's default device, its monitor recorded and analysed. Sourced
# by run.sh, which starts the server.

# The recording itself, tried on a known chime played by aplay, so that a
# fault of the sound server or the recorder is not taken for one of plix.
sound_chain_check() {
    begin_test "sound: a chime played with aplay on ALSA's default device is recorded intact" || return 0
    local recording=$work/aplay-chime.wav
    if record_start "$recording"; then
        timeout 10 aplay -q -D default "$work/chime.wav" 2>>"$work/aplay.log" ||
            problem "aplay failed: $(tail -1 "$work/aplay.log")"
        # The file ends in silence, so aplay's exit says nothing of the cut.
        sleep "$recording_tail"
        record_stop
        analyse "$recording" --ending pass --min-notes 10
    else
        problem "the monitor of the null sink delivers nothing"
        record_stop
    fi
    end_test
}

# sound_case NAME WHEN KEY ENDING MIN-NOTES: plix runs in a terminal while
# the sink is recorded; KEY (a tmux key name) is sent after WHEN seconds of
# chime, or before plix starts when WHEN is "ahead".
sound_case() {
    local name=$1 when=$2 key=$3 ending=$4 min_notes=$5
    begin_test "sound: $name" || return 0
    local recording
    recording=$work/$(slug "$test_name").wav
    if record_start "$recording"; then
        if [ "$when" = ahead ]; then
            pane_open "$(slug "$test_name")" 10 0.5 -
            wait_until 3 pane_ready && pane_keys "$key"
        else
            pane_open "$(slug "$test_name")" 10 0 -
            pane_wait_for_box && sleep "$when" && pane_keys "$key"
        fi
        if pane_wait_for_end 4; then
            expect_equal "exit status" 0 "$result_status"
            sleep "$recording_tail"
            record_stop
            measured "plix ran $(elapsed_ms "$result_start_us" "$result_end_us") ms"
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

# sound_piped_case NAME: plix with "x" as its redirected input, while the
# sink is recorded: the byte is the first poll's key.
sound_piped_case() {
    begin_test "sound: $1" || return 0
    local recording start_us end_us status
    recording=$work/$(slug "$test_name").wav
    if record_start "$recording"; then
        start_us=$(epoch_us)
        printf x | timeout 5 "$plix" >"$work/$(slug "$test_name").out" 2>&1
        status=$?
        end_us=$(epoch_us)
        expect_equal "exit status" 0 "$status"
        sleep "$recording_tail"
        record_stop
        measured "plix ran $(elapsed_ms "$start_us" "$end_us") ms"
        analyse "$recording" --ending one-note --min-notes 1 \
            --exit-before-end "$(elapsed_s "$end_us" "$record_stop_us")"
    else
        problem "the monitor of the null sink delivers nothing"
        record_stop
    fi
    end_test
}

# The endings as the ticks decide them: what was decided is heard to its
# last tick and nothing after it.
sound_tests() {
    sound_chain_check
    sound_case "another key during the chime: the pass's 500 and 700 Hz notes, then a 600 Hz note cut in its last tick" \
        2 x key 27
    sound_case "Enter during the chime ends it the same way" 1.3 Enter key 15
    sound_case "the space bar during the chime: the 600 Hz note to its last tick, the 500 Hz note just begun cut" \
        1 Space space 12
    sound_case "a key typed ahead: one 600 Hz note, cut in its last tick" ahead x one-note 1
    sound_piped_case "printf x | plix: one 600 Hz note, cut in its last tick"
    sound_case "a space typed ahead gives no sound" ahead Space silent 0
}
