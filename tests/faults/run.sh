#!/bin/bash
# Fault and bad-input tests of plix: the sound server killed under it, the
# terminal closed, stopped and continued, standard output that cannot be
# written, and standard input that is slow, empty, endless or not readable.
# Prints a PASS or FAIL line per test, with what it measured; exit status 1
# if any test failed.
#
# usage: tests/faults/run.sh PATH_TO_PLIX
#
# Needs what tests/e2e needs (tmux, pulseaudio, pulseaudio-utils,
# alsa-utils, libasound2-plugins), and root for the full-filesystem case.
# Everything it starts (the tmux server on its own socket, the sound
# server, a tmpfs it mounts) and its temporary folder are removed at the
# end, also when it is interrupted.
set -u

if [ $# -ne 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 PATH_TO_PLIX" >&2
    exit 2
fi
plix=$(realpath "$1")
faults_dir=$(cd "$(dirname "$0")" && pwd)
e2e_dir=$(cd "$faults_dir/../e2e" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/plix-faults.XXXXXX")
tmpfs_mount=""

source "$e2e_dir/lib.sh"
tmux_socket=plix-faults-$$
source "$faults_dir/faults_lib.sh"
source "$faults_dir/sound_server_test.sh"
source "$faults_dir/terminal_test.sh"
source "$faults_dir/output_test.sh"
source "$faults_dir/input_test.sh"

cleanup() {
    tmux_e2e kill-server 2>/dev/null
    pulse_stop
    [ -n "$tmpfs_mount" ] && umount "$tmpfs_mount" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

use_private_environment

# A sound server that is not there, for the cases that need no sound.
no_sound=PULSE_SERVER=unix:$work/no-sound/native

sound_server_tests
terminal_tests
output_tests
input_tests

echo "$tests_passed passed, $tests_failed failed"
[ "$tests_failed" -eq 0 ]
