# Helpers shared by the end-to-end tests; sourced by run.sh, which sets
# e2e_dir (this folder), plix (the binary under test) and work (a private
# temporary folder, removed at the end).

python=/usr/bin/python3
tmux_socket=plix-e2e-$$
pulse_pid=""
block_keeper_pid=""
recorder_pid=""

# shellcheck source=../lib/report.sh
source "$e2e_dir/../lib/report.sh"
# shellcheck source=../lib/notice_bytes.sh
source "$e2e_dir/../lib/notice_bytes.sh"

# A name for a test's files and tmux session, from its name.
slug() {
    echo "$1" | tr -cs 'a-zA-Z0-9' - | head -c 60
}

# --- Time --------------------------------------------------------------------

# Microseconds since the epoch, from an EPOCHREALTIME value or now.
epoch_us() {
    local t=${1:-$EPOCHREALTIME}
    echo $((${t%.*} * 1000000 + 10#${t#*.}))
}

# wait_until SECONDS COMMAND...: runs COMMAND every 20 ms until it succeeds;
# fails once SECONDS have passed.
wait_until() {
    local deadline=$(($(epoch_us) + $1 * 1000000))
    shift
    until "$@"; do
        [ "$(epoch_us)" -ge "$deadline" ] && return 1
        sleep 0.02
    done
}

# elapsed_ms FROM TO: whole milliseconds between two epoch_us times.
elapsed_ms() {
    echo $((($2 - $1) / 1000))
}

# elapsed_s FROM TO: the same in seconds, to a tenth of a millisecond.
elapsed_s() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", (b - a) / 1000000 }'
}

process_gone() {
    ! kill -0 "$1" 2>/dev/null
}

# stop_process PID [SIGNAL]: signals PID, waits up to 5 s, then kills it.
stop_process() {
    [ -n "$1" ] && ! process_gone "$1" || return 0
    kill "-${2:-TERM}" "$1" 2>/dev/null
    wait_until 5 process_gone "$1" || kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    return 0
}

# expect_one_note_run MS [buffered]: a key read by the first poll ends plix
# in the last player tick of the first note, 55 ms after it began; read by
# the second poll it would end plix after 226 ms. With a sound device
# ("buffered") the ticks run up to one device buffer (100 ms) ahead of what
# is heard, so the first note may be done almost at once, and the second
# pass would still end after 126 ms.
expect_one_note_run() {
    if [ "${2:-}" = buffered ]; then
        [ "$1" -lt 110 ] ||
            problem "plix ran $1 ms, expected one note, less than 110 ms with a sound device"
    else
        [ "$1" -ge 54 ] && [ "$1" -lt 150 ] ||
            problem "plix ran $1 ms, expected the 55 ms of the first note and less than 150 ms"
    fi
}

# use_private_environment: a home, runtime folder and locale of $work's own:
# the sound server, ALSA and tmux see none of the user's settings, and plix
# none of the user's choices about colour.
use_private_environment() {
    export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime TMUX_TMPDIR=$work LC_ALL=C.UTF-8 \
        TERM=xterm-256color
    export PYTHONDONTWRITEBYTECODE=1
    unset PULSE_SERVER PULSE_SINK PULSE_COOKIE ALSA_CONFIG_PATH TMUX NO_COLOR NO87
    mkdir -m 700 "$HOME" "$XDG_RUNTIME_DIR"
}

# --- The terminal: plix in a tmux pane ---------------------------------------

tmux_e2e() {
    tmux -L "$tmux_socket" -f /dev/null "$@"
}

# pane_open CASE START_ROW PRE_DELAY STDOUT [VAR=value...]: a detached 80x24
# session named CASE whose pane runs plix through pane_wrapper.sh, with its
# files in $work/CASE (pane_dir). STDOUT is - for the terminal or a file.
pane_open() {
    pane_case=$1
    pane_dir=$work/$1
    mkdir -p "$pane_dir"
    local command
    command=$(printf '%q ' /bin/bash "$e2e_dir/pane_wrapper.sh" "$pane_dir" "$2" "$3" "$4" \
        "$plix" "${@:5}")
    tmux_e2e new-session -d -s "$pane_case" -x 80 -y 24 "$command"
}

pane_ready() {
    [ -e "$pane_dir/ready" ]
}

pane_shows() {
    tmux_e2e capture-pane -p -t "$pane_case" | grep -qF -- "$1"
}

pane_finished() {
    [ -e "$pane_dir/result" ]
}

pane_capture() {
    tmux_e2e capture-pane -p -e -t "$pane_case" >"$1"
}

# pane_format FORMAT: a tmux format expanded for the pane.
pane_format() {
    tmux_e2e display-message -p -t "$pane_case" "$1"
}

pane_keys() {
    tmux_e2e send-keys -t "$pane_case" "$@"
}

# The cursor and the terminal modes as "visible:0|1 row:N column:N
# scroll:TOP-BOTTOM alternate:0|1", rows and columns counted from 1.
pane_cursor_state() {
    pane_format 'visible:#{cursor_flag} row:#{e|+:#{cursor_y},1} column:#{e|+:#{cursor_x},1} scroll:#{e|+:#{scroll_region_upper},1}-#{e|+:#{scroll_region_lower},1} alternate:#{alternate_on}'
}

plix_pid() {
    cat "$pane_dir/pid" 2>/dev/null
}

# Reads the wrapper's result into result_status, result_start_us and
# result_end_us.
pane_result() {
    local start end
    read -r result_status start end <"$pane_dir/result"
    result_start_us=$(epoch_us "$start")
    result_end_us=$(epoch_us "$end")
}

# pane_wait_for_box: waits for the box to be drawn; notes a problem if not.
pane_wait_for_box() {
    wait_until 3 pane_shows "OPERATION COMPLETED" && return 0
    problem "no box on the screen within 3 s"
    return 1
}

# pane_wait_for_end SECONDS: waits for plix to end; if it does not, notes a
# problem and kills it.
pane_wait_for_end() {
    wait_until "$1" pane_finished && { pane_result; return 0; }
    problem "plix still running $1 s after it should have ended"
    local pid
    pid=$(plix_pid)
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    return 1
}

pane_close() {
    local pid
    pid=$(plix_pid)
    if ! pane_finished && [ -n "$pid" ]; then
        kill -KILL "$pid" 2>/dev/null
    fi
    tmux_e2e kill-session -t "$pane_case" 2>/dev/null
    return 0
}

# expect_restored STATUS: plix ended with STATUS and left the terminal as it
# found it: the same modes, the cursor visible, the scroll region the whole
# screen, the main screen shown. pane_state is the cursor's state after.
expect_restored() {
    expect_equal "exit status" "$1" "$result_status"
    cmp -s "$pane_dir/stty-before" "$pane_dir/stty-after" ||
        problem "terminal modes changed: before $(cat "$pane_dir/stty-before"), after $(cat "$pane_dir/stty-after")"
    pane_state=$(pane_cursor_state)
    case $pane_state in
        "visible:1 "*"scroll:1-24 alternate:0") ;;
        *) problem "after the end: $pane_state (expected the cursor visible, scroll region 1-24, main screen)" ;;
    esac
}

# screen_matches ARGS...: the screen and the cursor as screen_check.py ARGS
# say; its report is in screen_report.
screen_matches() {
    pane_capture "$pane_dir/screen"
    screen_report=$("$python" "$e2e_dir/screen_check.py" "$pane_dir/screen" --cursor "$pane_state" "$@")
}

expect_screen() {
    screen_matches "$@" || problem "$screen_report"
}

# --- The sound server and the recording --------------------------------------

# pulse_start: the sound server with a null sink, "capture". Left to
# itself the null sink renders in blocks of 2 s, so a stream's clock moves in
# jumps of 2 s; a recorder on its monitor asking for 10 ms keeps the blocks
# at 10 ms for as long as the server runs. Without rewinds a new stream
# starts at the next block instead of being mixed into one already rendered,
# which the monitor, having passed that block on, would miss the start of.
# On failure, pulse_problem says what went wrong.
pulse_start() {
    if ! pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit -n \
        --log-target="file:$work/pulseaudio.log" \
        --load="module-null-sink sink_name=capture norewinds=1" \
        --load=module-native-protocol-unix; then
        pulse_problem="pulseaudio did not start: $(tail -3 "$work/pulseaudio.log" 2>/dev/null)"
        return 1
    fi
    pulse_pid=$(cat "$XDG_RUNTIME_DIR/pulse/pid" 2>/dev/null)
    parec --latency-msec=10 -d capture.monitor --raw >/dev/null 2>>"$work/parec.log" &
    block_keeper_pid=$!
    wait_until 3 sink_blocks_short && return 0
    pulse_problem="the null sink's blocks stay long: $(pactl list sinks 2>&1 | grep -m1 configured)"
    return 1
}

# The null sink's configured latency, its block, is 25 ms or less.
sink_blocks_short() {
    local usec
    usec=$(pactl list sinks 2>/dev/null | sed -n 's/.*configured \([0-9]*\) usec.*/\1/p' | head -1)
    [ -n "$usec" ] && [ "$usec" -le 25000 ]
}

pulse_stop() {
    stop_process "$block_keeper_pid"
    stop_process "$pulse_pid"
    block_keeper_pid=""
    pulse_pid=""
}

file_size() {
    stat -c %s "$1" 2>/dev/null || echo 0
}

recording_flows() {
    local before
    before=$(file_size "$1")
    sleep 0.05
    [ "$(file_size "$1")" -gt "$before" ]
}

# record_start FILE: records the null sink's monitor into FILE. The monitor
# hands over nothing until a stream has played into the sink after the
# recording began, so a short silence is played first and the recording is
# running once the file grows.
record_start() {
    parec --latency-msec=10 -d capture.monitor --rate=48000 --channels=1 \
        --file-format=wav "$1" 2>>"$work/parec.log" &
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
