# Processes and time: the clock in microseconds, waiting for a condition,
# and the state of a process or of a session, its processor time and memory.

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

# The process's state, the field after its name in /proc/PID/stat, is T.
process_stopped() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    [[ ${stat##*) } == T* ]]
}

# PID has ended: gone, or dead and not yet reaped by its parent, a shell
# that is itself going down.
process_ended() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    [[ ${stat##*) } == Z* ]]
}

process_resumed() {
    ! process_gone "$1" && ! process_stopped "$1"
}

# The live processes in session SID; a dead one its parent has not yet
# reaped (a zombie) is not counted.
session_processes() {
    ps -e -o pid=,sid=,stat= | awk -v sid="$1" '$2 == sid && $3 !~ /^Z/ { print $1 }'
}

session_empty() {
    [ -z "$(session_processes "$1")" ]
}

file_size() {
    stat -c %s "$1" 2>/dev/null || echo 0
}

# process_cpu_ticks PID: the processor time PID's threads have used, user
# and system, in clock ticks (getconf CLK_TCK a second).
process_cpu_ticks() {
    local stat fields
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    read -ra fields <<<"${stat##*) }"
    echo $((fields[11] + fields[12]))
}

# process_memory_kb PID FIELD: a size from /proc/PID/status in KiB, such as
# VmRSS (resident now) or VmHWM (the most it has been resident).
process_memory_kb() {
    awk -v field="$2:" '$1 == field { print $2 }' "/proc/$1/status" 2>/dev/null
}
