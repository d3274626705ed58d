# PipeWire for sound_server.sh: a session bus, the pipewire daemon with the
# configuration of pipewire.conf beside this file (the sink "capture"),
# and WirePlumber linking the streams, all in the suite's runtime folder.
# ALSA's default device reaches it through PipeWire's ALSA plugin, which
# conflicts with pulseaudio as a Debian package: scripts/install-deps.sh
# unpacks it into build/pipewire-alsa, and ALSA_CONFIG_PATH points the
# suite's own processes at it. What reaches the sink is recorded with pw-cat.

pipewire_alsa=$tests_dir/../build/pipewire-alsa
pipewire_alsa_plugins=""
session_bus_pid=""
session_manager_pid=""

# pipewire_start: the session bus unless it runs, the daemon and the session
# manager; ready once the null sink is the default sink.
pipewire_start() {
    pipewire_alsa_reached && session_bus_start && pipewire_daemon_start || return 1
    wireplumber >>"$work/wireplumber.log" 2>&1 &
    session_manager_pid=$!
    disown "$session_manager_pid"
    wait_until 5 pipewire_sink_is_default && return 0
    sound_problem="PipeWire's null sink is not the default sink after 5 s: $(tail -3 "$work/pipewire.log" "$work/wireplumber.log")"
    return 1
}

# pipewire_alsa_reached: ALSA_CONFIG_PATH leads ALSA's default device to
# PipeWire through the plugin unpacked for the tests.
pipewire_alsa_reached() {
    pipewire_alsa_plugins=$(dirname "$(find "$pipewire_alsa" -name libasound_module_pcm_pipewire.so 2>/dev/null | head -1)")
    if [ ! -e "$pipewire_alsa_plugins/libasound_module_pcm_pipewire.so" ]; then
        sound_problem="no PipeWire ALSA plugin in $pipewire_alsa: run scripts/install-deps.sh test"
        return 1
    fi
    pipewire_alsa_config >"$work/pipewire-alsa.conf"
    export ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:$work/pipewire-alsa.conf
}

# session_bus_start: a session bus in the runtime folder, unless one runs.
session_bus_start() {
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
    [ -z "$session_bus_pid" ] || return 0
    session_bus_pid=$(dbus-daemon --session --fork --print-pid \
        --address="$DBUS_SESSION_BUS_ADDRESS" 2>>"$work/dbus.log") && return 0
    sound_problem="dbus-daemon did not start: $(tail -3 "$work/dbus.log")"
    return 1
}

# pipewire_daemon_start: the daemon, up once its socket is there.
pipewire_daemon_start() {
    # A daemon killed before leaves its socket behind.
    rm -f "$XDG_RUNTIME_DIR/pipewire-0"
    pipewire -c "$tests_dir/lib/pipewire.conf" >>"$work/pipewire.log" 2>&1 &
    sound_server_pid=$!
    # Killed by a fault test, it is no job of the suite's to report.
    disown "$sound_server_pid"
    wait_until 3 test -S "$XDG_RUNTIME_DIR/pipewire-0" && return 0
    sound_problem="pipewire did not start: $(tail -3 "$work/pipewire.log")"
    return 1
}

# The ALSA configuration read after the system's: the PipeWire plugin
# unpacked for the tests, and the default device on it.
pipewire_alsa_config() {
    cat <<CONF
pcm_type.pipewire.lib "$pipewire_alsa_plugins/libasound_module_pcm_pipewire.so"
ctl_type.pipewire.lib "$pipewire_alsa_plugins/libasound_module_ctl_pipewire.so"
pcm.!default {
    type pipewire
    playback_node "-1"
    capture_node "-1"
}
ctl.!default {
    type pipewire
}
CONF
}

pipewire_sink_is_default() {
    wpctl inspect @DEFAULT_AUDIO_SINK@ 2>/dev/null | grep -q 'node.name = "capture"'
}

# pipewire_stop: the session manager and the daemon; the session bus too
# unless "keep-bus" is given, for a server started again on it.
pipewire_stop() {
    stop_process "$session_manager_pid"
    stop_process "$sound_server_pid"
    session_manager_pid=""
    sound_server_pid=""
    if [ "${1:-}" != keep-bus ]; then
        stop_process "$session_bus_pid"
        session_bus_pid=""
    fi
}

# The recorder of what reaches the sink: the output stream of its loopback,
# "capture-out" (pipewire.conf says why not the null sink's monitor), on
# standard output, 48 kHz mono 16-bit samples, written a quantum at a time
# (unbuffered: its own buffer would hand them on 42.7 ms at a time). It asks
# for quanta of 512 samples (10.7 ms), which the graph then runs at, so that
# the sound is heard at most that long past the end of a stream. (A graph
# forced to quanta of 480 samples dropped a few milliseconds of sound now
# and then.)
pipewire_recorder=(stdbuf -o0 pw-cat --record --target capture-out
    --latency 512 --rate 48000 --channels 1 --format s16 -)
