# The sound server lost while plix chimes through it: its daemon killed,
# and killed and started again. A stream that does not get over the loss
# spins, grows or never sounds again, so these cases are run apart (run.sh
# --server-loss). Sourced by run.sh.

# One pass of the chime, three notes of 33 player ticks, in microseconds.
loss_pass_us=169930
# Slack for the time a bell takes to reach the pane's output through tmux.
loss_bell_slack_us=20000
# The first bell comes within a pass of the loss, with slack for waking on
# a busy machine.
loss_first_bell_max_us=$((loss_pass_us + 60000))
# Seconds the lost server is watched for, and its limits: a share of one
# core, and growth of the most memory ever resident.
loss_watch_s=3
loss_cpu_max_percent=5
loss_growth_max_kb=8192
# How far from the cadence before, in ms, the notes after the recording
# changed may lie: with no loss, what placing two recordings side by side
# allows; after a restart, also where the new server's stream starts to
# play, which plix can only estimate (0 to 13 ms late measured).
declare -gA loss_cadence_ms=([none]=10 [restart]=20)

# bell_times SECONDS: the times (epoch_us) at which bells reach the pane
# in the next SECONDS, one line each.
bell_times() {
    "$python" "$faults_dir/bell_times.py" "$pane_dir/output" "$1"
}

# expect_bell_rhythm LOST_US TIMES...: the first bell within a pass of the
# loss, at LOST_US, then one a pass.
expect_bell_rhythm() {
    local lost_us=$1
    shift
    if [ $# -eq 0 ]; then
        problem "no bell in the ${loss_watch_s} s after the server died"
        return
    fi
    local first_ms=$((($1 - lost_us) / 1000))
    measured "first bell $first_ms ms after the server died, $# bells in ${loss_watch_s} s"
    [ $(($1 - lost_us)) -le "$loss_first_bell_max_us" ] ||
        problem "the first bell came $first_ms ms after the server died, expected within a pass"
    [ $# -ge 2 ] || return
    local previous=$1 time intervals=() short=$loss_pass_us long=$loss_pass_us
    shift
    for time in "$@"; do
        intervals+=($(((time - previous) / 1000)))
        [ $((time - previous)) -lt "$short" ] && short=$((time - previous))
        [ $((time - previous)) -gt "$long" ] && long=$((time - previous))
        previous=$time
    done
    measured "bell intervals (ms): ${intervals[*]}"
    [ $((loss_pass_us - short)) -le "$loss_bell_slack_us" ] &&
        [ $((long - loss_pass_us)) -le "$loss_bell_slack_us" ] ||
        problem "bells $((short / 1000)) to $((long / 1000)) ms apart, expected one a pass (170 ms) within $((loss_bell_slack_us / 1000)) ms"
}

# The daemon killed mid-chime: the bell stands in within a pass, one a pass,
# plix uses almost no processor time and no more memory, and a key ends it.
server_killed_case() {
    begin_test "server loss: the $(sound_server_title) daemon killed mid-chime costs no processor time or memory, the bell stands in and a key ends plix" ||
        return 0
    if ! sound_server_start; then
        problem "$sound_problem"
        end_test
        return
    fi
    pane_open "$(slug "$test_name")" 10 0 -
    if pane_wait_for_box; then
        pane_record
        sleep 1
        local pid lost_us cpu_before rss_before cpu_after peak_after times
        pid=$(plix_pid)
        cpu_before=$(process_cpu_ticks "$pid")
        rss_before=$(process_memory_kb "$pid" VmRSS)
        # The bells are watched from before the kill: stopping what depended
        # on the server takes a while, and the first bell may come meanwhile.
        local bells watcher
        bells=$(case_dir)/bells
        bell_times "$loss_watch_s" >"$bells" &
        watcher=$!
        sleep 0.1
        lost_us=$(epoch_us)
        sound_server_kill || problem "the sound server did not die"
        wait "$watcher"
        mapfile -t times <"$bells"
        cpu_after=$(process_cpu_ticks "$pid")
        peak_after=$(process_memory_kb "$pid" VmHWM)
        if process_gone "$pid"; then
            problem "plix ended when the sound server died"
        else
            local watched_us cpu_percent growth
            watched_us=$(($(epoch_us) - lost_us))
            cpu_percent=$(awk -v ticks=$((cpu_after - cpu_before)) -v hz="$(getconf CLK_TCK)" \
                -v us="$watched_us" 'BEGIN { printf "%.1f", 100 * ticks / hz / (us / 1e6) }')
            growth=$((peak_after - rss_before))
            measured "plix used $cpu_percent % of a core; resident memory $rss_before KiB, at most $peak_after KiB since"
            awk -v p="$cpu_percent" -v max="$loss_cpu_max_percent" 'BEGIN { exit !(p <= max) }' ||
                problem "plix used $cpu_percent % of a core once the server died, expected at most $loss_cpu_max_percent %"
            [ "$growth" -le "$loss_growth_max_kb" ] ||
                problem "plix's memory grew by $growth KiB once the server died"
            expect_bell_rhythm "$lost_us" "${times[@]}"
            pane_keys Enter
            pane_wait_for_end 3 && expect_restored 0
        fi
    fi
    pane_close
    sound_server_stop
    end_test
}

# recorded_across_case NAME LOSS: plix chimes while the sink is recorded;
# the recording is stopped after 1.5 s and another begun, and LOSS between
# the two: "restart" kills the server and starts a new one a second later,
# "none" changes nothing. The chime must be heard in the second recording
# within 2 s of its start, its notes on the cadence of the ticks from the
# first, and a key then ends plix after its pass. With "none" this tries
# the way the recordings are placed side by side, so that a fault of it is
# not taken for one of plix.
recorded_across_case() {
    local loss=$2
    begin_test "server loss: $1" || return 0
    local dir before after return_us
    dir=$(case_dir)
    before=$dir/before.wav
    after=$dir/after.wav
    if ! sound_server_start; then
        problem "$sound_problem"
        end_test
        return
    fi
    if ! record_start "$before"; then
        problem "the monitor of the null sink delivers nothing"
        record_stop
        sound_server_stop
        end_test
        return
    fi
    pane_open "$(slug "$test_name")" 10 0 -
    if pane_wait_for_box && sleep 1.5 && record_stop && restart_after_recording "$loss"; then
        return_us=$(epoch_us)
        record_start "$after" || problem "the monitor of the null sink delivers nothing"
        sleep 3
        pane_keys Enter
        if pane_wait_for_end 3; then
            expect_restored 0
            sleep "$recording_tail"
            record_stop
            report_findings "$python" "$tests_dir/lib/analyse_return.py" \
                "$before" "$after" "$return_us" "$result_end_us" "${loss_cadence_ms[$loss]}"
        else
            record_stop
        fi
    fi
    pane_close
    sound_server_stop
    end_test
}

# restart_after_recording LOSS: for "restart", the server killed and a new
# one started a second later; false, with a problem, if that fails.
restart_after_recording() {
    [ "$1" = restart ] || return 0
    if ! sound_server_kill; then
        problem "the sound server did not die"
        return 1
    fi
    sleep 1
    sound_server_start && return 0
    problem "the new server: $sound_problem"
    return 1
}

server_loss_tests() {
    # On PulseAudio the plain case of the killed server is among the faults
    # that pass.
    [ "$sound_server" = pipewire ] && sound_server_killed_case
    local in_a_row="two recordings in a row on $(sound_server_title) keep the chime's cadence"
    recorded_across_case "$in_a_row" none
    server_killed_case
    recorded_across_case "the $(sound_server_title) server killed and started again: the chime comes back in step within 2 s and a key ends plix" restart
}
