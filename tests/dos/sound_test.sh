# The chime as DOSBox's speaker sounds it, recorded by SDL's disk driver and
# analysed: pitches, 33 player ticks a note, no gaps, and how each ending
# cuts it. Sourced by run.sh.

# Clock ticks of silence recorded after the last program, so that the end
# of the sound is heard and DOSBox's mixer has passed all of it on.
sound_tail_ticks=10

# The capture itself, tried on steady tones of the chime's pitches sounded
# by TONE.COM, so that a fault of DOSBox's sound or of its capture is not
# taken for one of PLIX.
sound_chain_check() {
    begin_test "sound: known tones are captured with their pitches and no gap" || return 0
    dos_case "$test_name"
    case_sound=true
    dos_do "TONE 1988,9 2386,9 1704,9 1988,9 0,$sound_tail_ticks"
    if dos_run; then
        report_findings "$python" "$tests_dir/lib/analyse_chime.py" "$case_dir/audio.raw" --dosbox \
            --rate "$audio_rate" --ending tones --min-notes 4
    fi
    end_test
}

# sound_case NAME KEYS ENDING MIN_NOTES LINES: PLIX chimes with KEYS
# (launcher /K options) fed in; the sound must end as ENDING says
# (analyse_chime.py) and the screen hold LINES.
sound_case() {
    local name=$1 keys=$2 ending=$3 min_notes=$4 lines=$5
    begin_test "sound: $name" || return 0
    dos_case "$test_name"
    case_sound=true
    dos_plix 10,1 "$keys"
    dos_do "TONE 0,$sound_tail_ticks"
    if dos_run; then
        expect_exit 0
        report_findings "$python" "$tests_dir/lib/analyse_chime.py" "$case_dir/audio.raw" --dosbox \
            --rate "$audio_rate" --ending "$ending" --min-notes "$min_notes"
        expect_screen_and_machine --lines "$lines"
    fi
    end_test
}

sound_tests() {
    if begin_test "sound: the analysis tells right and faulty recordings apart"; then
        report_findings "$python" "$tests_dir/lib/check_chime_analysis.py" dosbox
        end_test
    fi

    sound_chain_check
    sound_case "the chime, then Enter ends it after its pass" /K:36,1C0D key 30 "$work/box"
    sound_case "the space bar stops the chime at once" /K:18,3920 space 15 \
        "$work/box-and-copyright"
    sound_case "a key typed ahead gives one note" /K:0,2D78 one-note 1 "$work/box"
    sound_case "a space typed ahead gives no sound" /K:0,3920 silent 0 "$work/box-and-copyright"
}
