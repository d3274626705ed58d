# The frame of a shell suite: its private temporary folder, what it undoes
# at the end, its environment, and where a case keeps its files. The suite's
# run.sh sets tests_dir (the tests folder) and sources this first.

python=/usr/bin/python3
suite_exit_commands=()

# use_libraries NAME...: sources tests/lib/NAME.sh for each NAME.
use_libraries() {
    local name
    for name in "$@"; do
        # shellcheck source=/dev/null
        source "$tests_dir/lib/$name.sh"
    done
}

# suite_begin NAME: makes $work, a private folder for NAME's files, removed
# at the end with everything registered with at_exit, also when the suite
# is interrupted.
suite_begin() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/plix-$1.XXXXXX")
    trap suite_end_commands EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap 'exit 129' HUP
    export PYTHONDONTWRITEBYTECODE=1
    # The chime oracle, tests/lib/chime, for the analyses and the bench.
    export PYTHONPATH=$tests_dir/lib
}

# at_exit COMMAND...: run at the end of the suite, the last one given first.
at_exit() {
    suite_exit_commands=("$(printf '%q ' "$@")" "${suite_exit_commands[@]}")
}

suite_end_commands() {
    local command
    for command in "${suite_exit_commands[@]}"; do
        eval "$command"
    done
    rm -rf "$work"
}

# use_private_environment: a home, runtime folder and locale of $work's own:
# the sound server, ALSA and tmux see none of the user's settings, and plix
# none of the user's choices about colour.
use_private_environment() {
    export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime TMUX_TMPDIR=$work LC_ALL=C.UTF-8 \
        TERM=xterm-256color
    unset PULSE_SERVER PULSE_SINK PULSE_COOKIE ALSA_CONFIG_PATH PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR \
        DBUS_SESSION_BUS_ADDRESS TMUX NO_COLOR NO87
    mkdir -m 700 "$HOME" "$XDG_RUNTIME_DIR"
}

# A name for a test's files and tmux session, from its name.
slug() {
    echo "$1" | tr -cs 'a-zA-Z0-9' - | head -c 60
}

# case_dir: a folder for the current test's files.
case_dir() {
    local dir
    dir=$work/$(slug "$test_name")
    mkdir -p "$dir"
    echo "$dir"
}
