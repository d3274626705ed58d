# The time of day while PLIX chimes: the timer then interrupts 32 times as
# often, and the BIOS must still get one clock tick per 65536 counts of the
# timer. The chime is recorded and stopped by the space bar; the clock ticks
# the launcher counted while PLIX ran are measured against the length of
# the chime heard (analyse_chime.py --dosbox --clock-ticks). Sourced by run.sh.

# The clock tick the space bar comes at: 11 s of chime, over which a clock
# passed one player tick in 31 or 33 would gain or lose some 6 ticks.
clock_rate_key_tick=200

clock_rate_tests() {
    begin_test "timer: the clock keeps its rate while PLIX chimes" || return 0
    dos_case "$test_name"
    case_sound=true
    dos_plix 10,1 "/K:$clock_rate_key_tick,3920"
    dos_do "TONE 0,$sound_tail_ticks"
    if dos_run; then
        expect_exit 0
        expect_ticks "$clock_rate_key_tick" $((clock_rate_key_tick + 4))
        report_findings "$python" "$tests_dir/lib/analyse_chime.py" "$case_dir/audio.raw" --dosbox \
            --rate "$audio_rate" --ending space --min-notes 190 --clock-ticks "${launch_ticks:-0}"
        expect_screen_and_machine --lines "$work/box-and-copyright"
    fi
    end_test
}
