# PulseAudio for sound_server.sh: the daemon with a null sink and its
# native protocol, ALSA's default device reaching it through the pulse
# plugin, the sink's monitor recorded with parec.

block_keeper_pid=""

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

# The recorder of the null sink's monitor, on standard output, 48 kHz mono
# 16-bit samples.
pulseaudio_recorder=(parec --latency-msec=10 -d capture.monitor --rate=48000 --channels=1
    --format=s16le --raw)
