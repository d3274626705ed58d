# PipeWire for sound_server.sh: a session bus, the pipewire daemon with the
# configuration of pipewire.conf beside this file (a null sink, "capture"),
# and WirePlumber linking the streams, all in the suite's runtime folder.
# ALSA's default device reaches it through PipeWire's ALSA plugin, which
# conflicts with pulseaudio as a Debian package: scripts/install-deps.sh
# unpacks it into build/pipewire-alsa, and ALSA_CONFIG_PATH points the
# suite's own processes at it. The sink's monitor is recorded with pw-cat.

pipewire_alsa_plugins=$tests_dir/../build/pipewire-alsa/usr/lib/x86_64-linux-gnu/alsa-lib
session_bus_pid=""
session_manager_pid=""

# pipewire_start: the session bus unless it runs, the daemon and the session
# manager; ready once the null sink is the default sink.
pipewire_start() {
    if [ ! -e "$pipewire_alsa_plugins/libasound_module_pcm_pipewire.so" ]; then
        sound_problem="no PipeWire ALSA plugin in $pipewire_alsa_plugins: run scripts/install-deps.sh test"
        return 1
    fi
    pipewire_alsa_config >"$work/pipewire-alsa.conf"
    export ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:$work/pipewire-alsa.conf
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
    if [ -z "$session_bus_pid" ]; then
        session_bus_pid=$(dbus-daemon --session --fork --print-pid \
            --address="$DBUS_SESSION_BUS_ADDRESS" 2>>"$work/dbus.log") || {
            sound_problem="dbus-daemon did not start: $(tail -3 "$work/dbus.log")"
            return 1
        }
    fi
    # A daemon killed before leaves its socket behind.
    rm -f "$XDG_RUNTIME_DIR/pipewire-0"
    pipewire -c "$tests_dir/lib/pipewire.conf" >>"$work/pipewire.log" 2>&1 &
    sound_server_pid=$!
    # Killed by a fault test, it is no job of the suite's to report.
    disown "$sound_server_pid"
    if ! wait_until 3 test -S "$XDG_RUNTIME_DIR/pipewire-0"; then
        sound_problem="pipewire did not start: $(tail -3 "$work/pipewire.log")"
        return 1
    fi
    wireplumber >>"$work/wireplumber.log" 2>&1 &
    session_manager_pid=$!
    disown "$session_manager_pid"
    wait_until 5 pipewire_sink_is_default && return 0
    sound_problem="PipeWire's null sink is not the default sink after 5 s: $(tail -3 "$work/pipewire.log" "$work/wireplumber.log")"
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

# pipewire_record FILE: the monitor of the null sink into FILE, as WAV.
pipewire_record() {
    pw-cat --record --target capture -P '{ stream.capture.sink = true }' \
        --rate 48000 --channels 1 --format s16 "$1" 2>>"$work/pw-cat.log" &
    recorder_pid=$!
}
