# PLIX's timer interrupt when the clock tick it passes on to the BIOS
# handler returns late: the BIOS's end-of-interrupt then lets the next timer
# interrupt in while PLIX's interrupt entry is on its way out. The launcher
# makes the chained clock ticks return at one instruction after another
# across the next timer interrupt (tick_sweep.h), so that interrupt meets
# every instruction PLIX runs between that end-of-interrupt and its return
# to the interrupted code; PLIX must end normally and put everything back.
# Then a clock tick that acknowledges the interrupt and works on a stack of
# its own with interrupts enabled (open_tick.h): PLIX's next timer interrupt
# must wait until it returns, the chime keep its cadence. Sourced by run.sh.

# Rounds of the launcher's coarse wait, and steps, of one instruction each,
# swept across them. Under DOSBox at the suite's speed a round is about 60
# instructions and the BIOS's end-of-interrupt follows the sweep's last
# look at the interrupt request by about 75: the first step's
# end-of-interrupt comes about 70 instructions before the next timer
# interrupt (PLIX's way out after it is some 15), and the sweep goes on
# until that interrupt is requested before the last look (before-request
# in LAUNCH.TXT), so that its end-of-interrupt comes after the request.
# Each round more of lead makes 60 steps more, 3.3 s of chime.
chained_tick_lead=3
chained_tick_steps=160
# A sweep of fewer steps before the request would leave part of the stretch
# before the end-of-interrupt untried.
chained_tick_least_before_request=120

# Reads the sweep's words from LAUNCH.TXT into sweep_swept, sweep_early and
# sweep_before_request.
read_sweep_report() {
    local word
    sweep_swept="" sweep_early="" sweep_before_request=""
    for word in $(tr -d '\r' 2>/dev/null <"$(case_file LAUNCH.TXT)"); do
        case $word in
            swept=*) sweep_swept=${word#swept=} ;;
            early=*) sweep_early=${word#early=} ;;
            before-request=*) sweep_before_request=${word#before-request=} ;;
        esac
    done
    if [ -z "$sweep_swept" ] || [ -z "$sweep_before_request" ]; then
        problem "LAUNCH.TXT has no report of the clock-tick sweep"
        return 1
    fi
}

# The sweep made every step, and they reached from well before the next
# timer interrupt's request to after it.
expect_whole_sweep() {
    read_sweep_report || return 1
    expect_equal "clock ticks swept" "$chained_tick_steps" "$sweep_swept"
    if [ "$sweep_before_request" -ge "$chained_tick_steps" ]; then
        problem "no step returned after the next timer interrupt was requested: the sweep fell short of it"
    elif [ "$sweep_before_request" -lt "$chained_tick_least_before_request" ]; then
        problem "only steps 0 to $sweep_before_request returned before the next timer interrupt" \
            "was requested, expected at least $chained_tick_least_before_request"
    fi
    measured "steps 0 to $sweep_before_request of $chained_tick_steps returned before the next" \
        "timer interrupt was requested; $sweep_early chained ticks came too late for their step"
}

# The words held= and missed= of LAUNCH.TXT: every chained clock tick saw
# the next timer interrupt held back until it returned.
expect_timer_interrupt_held() {
    local word held="" missed=""
    for word in $(tr -d '\r' 2>/dev/null <"$(case_file LAUNCH.TXT)"); do
        case $word in
            held=*) held=${word#held=} ;;
            missed=*) missed=${word#missed=} ;;
        esac
    done
    if [ -z "$held" ] || [ -z "$missed" ]; then
        problem "LAUNCH.TXT has no report of the clock ticks that let the timer interrupt in"
        return
    fi
    measured "$held chained clock ticks saw the next timer interrupt held until they returned, $missed did not"
    [ "$missed" -eq 0 ] ||
        problem "$missed chained clock ticks met PLIX's timer interrupt while they ran on a stack of their own"
    [ "$held" -gt 0 ] || problem "no chained clock tick ran"
}

chained_sweep_case() {
    # The key comes once the sweep is over: 4 ticks measure the wait, a
    # few come too late for their step.
    local key_tick=$((chained_tick_steps + 24))
    begin_test "timer: chained clock ticks returning at every instruction before the next timer interrupt" || return 0
    dos_case "$test_name"
    dos_plix 10,1 "/S:$chained_tick_lead,$chained_tick_steps /K:$key_tick,1C0D"
    if dos_run; then
        expect_exit 0
        expect_ticks "$key_tick" $((key_tick + 7))
        expect_whole_sweep
        expect_screen_and_machine --lines "$work/box" --keys-waiting
    fi
    end_test
}

chained_own_stack_case() {
    begin_test "timer: a chained clock tick that enables interrupts on a stack of its own" || return 0
    dos_case "$test_name"
    case_sound=true
    dos_plix 10,1 "/O /K:40,1C0D"
    dos_do "TONE 0,$sound_tail_ticks"
    if dos_run; then
        expect_exit 0
        expect_timer_interrupt_held
        report_findings "$python" "$tests_dir/lib/analyse_chime.py" "$case_dir/audio.raw" --dosbox \
            --rate "$audio_rate" --ending key --min-notes 30
        expect_screen_and_machine --lines "$work/box"
    fi
    end_test
}

chained_tick_tests() {
    chained_sweep_case
    chained_own_stack_case
}
