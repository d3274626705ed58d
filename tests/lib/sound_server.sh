# The sound server and the recording: a private server with a null sink,
# "capture", which plix reaches through ALSA's default device, its output
# recorded and analysed. sound_server names the server: pulseaudio (the
# default) or pipewire, each with its own file here. Needs process.sh and
# findings.sh; work is the suite's folder, with the private environment of
# suite.sh.

use_libraries pulseaudio pipewire

sound_server=${sound_server:-pulseaudio}
# The server's daemon, the process a fault test kills or stops.
sound_server_pid=""
# What went wrong when sound_server_start failed.
sound_problem=""
recorder_pid=""
# Seconds to keep recording after the end, to hear that nothing follows.
recording_tail=0.6

# sound_server_start: starts the server; false, with sound_problem said,
# when it does not come up with its null sink.
sound_server_start() {
    [ -e "$work/silence.wav" ] ||
        "$python" "$tests_dir/lib/synthetic_chime.py" silence "$work/silence.wav"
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

# sound_server_kill: the daemon killed, as by a crash, and what depended on
# it stopped (the recorder, the session manager), so that sound_server_start
# can start a new one.
sound_server_kill() {
    kill -KILL "$sound_server_pid" 2>/dev/null
    wait_until 3 process_gone "$sound_server_pid" || return 1
    stop_process "$recorder_pid" INT
    recorder_pid=""
    "${sound_server}_stop" keep-bus
}

# --- The recording ----------------------------------------------------------

recording_flows() {
    local before
    before=$(file_size "$1")
    sleep 0.05
    [ "$(file_size "$1")" -gt "$before" ]
}

# record_start FILE: records what the null sink plays into FILE, a WAV
# file, and when its blocks arrived into FILE.arrivals (timed_recording.py).
# The monitor hands over nothing until a stream has played into the sink
# after the recording began, so a short silence is played first and the
# recording is running once the file grows.
record_start() {
    local -n recorder=${sound_server}_recorder
    "$python" "$tests_dir/lib/timed_recording.py" 48000 "$1" "${recorder[@]}" \
        2>>"$work/recorder.log" &
    recorder_pid=$!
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
    report_findings "$python" "$tests_dir/lib/analyse_chime.py" "$@"
}
