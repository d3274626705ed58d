# The sound server and the recording: a private server with a null sink,
# "capture", which plix reaches through ALSA's default device, its output
# recorded and analysed. sound_server names the server: pulseaudio (the
# default) or pipewire. Needs process.sh and findings.sh; work is the
# suite's folder, with the private environment of suite.sh.

sound_server=${sound_server:-pulseaudio}
# The server's daemon, the process a fault test kills or stops.
sound_server_pid=""
# What went wrong when sound_server_start failed.
sound_problem=""
block_keeper_pid=""
recorder_pid=""

# sound_server_start: starts the server; false, with sound_problem said,
# when it does not come up with its null sink.
sound_server_start() {
    [ -e "$work/silence.wav" ] ||
        "$python" "$tests_dir/e2e/synthetic_chime.py" silence "$work/silence.wav"
    "${sound_server}_start"
}

# The server's name as its makers write it.
sound_server_title() {
    case $sound_server in
        pulseaudio) echo PulseAudio ;;
        pipewire) echo PipeWire ;;
    esac
}

# sound_server_stop: stops whatever sound_server_start started.
sound_server_stop() {
    stop_process "$recorder_pid" INT
    recorder_pid=""
    "${sound_server}_stop"
}

# --- PulseAudio -----------------------------------------------------------

# pulseaudio_start: the server with the null sink. Left to itself the null
# sink renders in blocks of 2 s, so a stream's clock moves in jumps of 2 s;
# a recorder on its monitor asking for 10 ms keeps the blocks at 10 ms for
# as long as the server runs. Without rewinds a new stream starts at the
# next block instead of being mixed into one already rendered, which the
# monitor, having passed that block on, would miss the start of.
pulseaudio_start() {
    if ! pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit -n \
        --log-target="file:$work/pulseaudio.log" \
        --load="module-null-sink sink_name=capture norewinds=1" \
        --load=module-native-protocol-unix; then
        sound_problem="pulseaudio did not start: $(tail -3 "$work/pulseaudio.log" 2>/dev/null)"
        return 1
    fi
    sound_server_pid=$(cat "$XDG_RUNTIME_DIR/pulse/pid" 2>/dev/null)
    parec --latency-msec=10 -d capture.monitor --raw >/dev/null 2>>"$work/parec.log" &
    block_keeper_pid=$!
    wait_until 3 sink_blocks_short && return 0
    sound_problem="the null sink's blocks stay long: $(pactl list sinks 2>&1 | grep -m1 configured)"
    return 1
}

# The null sink's configured latency, its block, is 25 ms or less.
sink_blocks_short() {
    local usec
    usec=$(pactl list sinks 2>/dev/null | sed -n 's/.*configured \([0-9]*\) usec.*/\1/p' | head -1)
    [ -n "$usec" ] && [ "$usec" -le 25000 ]
}

pulseaudio_stop() {
    stop_process "$block_keeper_pid"
    stop_process "$sound_server_pid"
    block_keeper_pid=""
    sound_server_pid=""
}

# pulseaudio_record FILE: the monitor of the null sink into FILE, as WAV.
pulseaudio_record() {
    parec --latency-msec=10 -d capture.monitor --rate=48000 --channels=1 \
        --file-format=wav "$1" 2>>"$work/parec.log" &
    recorder_pid=$!
}

# --- The recording ----------------------------------------------------------

recording_flows() {
    local before
    before=$(file_size "$1")
    sleep 0.05
    [ "$(file_size "$1")" -gt "$before" ]
}

# record_start FILE: records what the null sink plays into FILE. The
# monitor hands over nothing until a stream has played into the sink after
# the recording began, so a short silence is played first and the recording
# is running once the file grows.
record_start() {
    "${sound_server}_record" "$1"
    timeout 5 aplay -q -D default "$work/silence.wav" 2>>"$work/aplay.log" &&
        wait_until 3 recording_flows "$1"
}

# record_stop: stops the recording; record_stop_us is when, by the wall clock.
record_stop() {
    record_stop_us=$(epoch_us)
    stop_process "$recorder_pid" INT
    recorder_pid=""
}

# analyse RECORDING ARGS...: analyse_chime.py's findings on RECORDING become
# the current test's.
analyse() {
    report_findings "$python" "$tests_dir/e2e/analyse_chime.py" "$@"
}
